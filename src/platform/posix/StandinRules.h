#pragma once
// Which rules the stand-ins follow where Windows documents a rule of its own that Linux (and Wine,
// whose sockets and files are Linux's) does not share. Chosen once per process, at the first
// question, from LUMORA_STANDIN_RULES: "windows" for Windows' rules, anything else (or nothing) for
// the stand-ins' usual behaviour. Only the stand-ins ask; the program never knows which is in force.
#include <chrono>

namespace platform::standin {

bool WindowsRules();

// Windows ends a timed sleep or wait at a timer tick, 15.625 ms apart by default (Sleep's
// reference: a wait "can be anywhere between one and two ticks" for a length between the two), so
// a 10 ms wait lasts a whole tick. Under Windows' rules the stand-ins' timed waits last whole
// ticks: the length asked rounded up to the next multiple of the tick. 0 stays 0 (a bare yield).
inline constexpr std::chrono::microseconds TIMER_TICK{15625};
std::chrono::microseconds TimedWaitLength(std::chrono::microseconds asked);

// The thread's last-error slot. Under Windows' rules the socket calls and the file calls share it,
// as they share GetLastError there; otherwise only the socket calls use it.
int& LastErrorSlot();

}  // namespace platform::standin
