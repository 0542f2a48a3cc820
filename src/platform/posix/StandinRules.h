#pragma once
// Which rules the stand-ins follow where Windows documents a rule of its own that Linux (and Wine,
// whose sockets and files are Linux's) does not share. Chosen once per process, at the first
// question, from LUMORA_STANDIN_RULES: "windows" for Windows' rules, anything else (or nothing) for
// the stand-ins' usual behaviour. Only the stand-ins ask; the program never knows which is in force.
namespace platform::standin {

bool WindowsRules();

// The thread's last-error slot. Under Windows' rules the socket calls and the file calls share it,
// as they share GetLastError there; otherwise only the socket calls use it.
int& LastErrorSlot();

}  // namespace platform::standin
