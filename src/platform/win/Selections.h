#pragma once
// Which sockets have notifications selected on this thread: Winsock keeps the selection itself,
// this is only the count tests read.
#include <cstdint>

namespace platform::win {

void NoteSelection(std::uintptr_t s, bool selected);
void ForgetSelection(std::uintptr_t s);

}  // namespace platform::win
