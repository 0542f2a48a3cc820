#pragma once
// One copy of the program per application folder. Two copies of one folder share its Lumora.sel:
// the one that ends last would overwrite the other's choice (a cancel emptying a confirmed name).
// The first copy holds the folder's guard until it ends; the system lets go of it when the process
// ends in any way, a crash included, so a dead copy never blocks the next start.
// Windows: a named mutex in the Global\ namespace, its name derived from the folder as the file
// system names it, so that the users of one shared folder, each in a session of their own, see
// each other. Linux: an advisory lock (flock) on the file Lumora.lock in the folder.
#include <cstdint>
#include <string>

namespace platform {

class SingleInstance {
public:
    enum class State {
        First,           // this copy holds the folder's guard
        AlreadyRunning,  // another copy (or another guard of this process) holds it
        Unguarded,       // no guard could be made (a folder without write access, ...): the start
                         // goes on, as it did before there was a guard
    };

    // Takes the guard of the folder (the program's form of a path, see System.h).
    explicit SingleInstance(const std::string& applicationFolder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    State GetState() const { return m_state; }

private:
    std::intptr_t m_handle = -1;
    State m_state = State::Unguarded;
};

// Brings the window of the copy of this program that runs from the folder to the front (restored
// if it was minimised). false when none could be found or brought forward: a copy without a window
// (the terminal form), one in another user's session, or a system where this is not done (Linux).
bool ActivateRunningCopy(const std::string& applicationFolder);

}  // namespace platform
