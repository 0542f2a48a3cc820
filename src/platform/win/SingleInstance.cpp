/*
 * Keeps the mutex from win::CreateFolderMutex only when its state is 0 (first copy), and closes it
 * in the destructor. Any other state closes the handle at once and records a running copy (1) or
 * no guard.
 */
#include "platform/SingleInstance.h"

#include "platform/win/Native.h"

namespace platform {

SingleInstance::SingleInstance(const std::string& applicationFolder) {
    int state = 2;
    const std::intptr_t handle = win::CreateFolderMutex(applicationFolder, state);
    if (state == 0) {
        m_handle = handle;
        m_state = State::First;
        return;
    }
    win::CloseHandleValue(handle);
    m_state = state == 1 ? State::AlreadyRunning : State::Unguarded;
}

SingleInstance::~SingleInstance() {
    if (m_state == State::First) win::CloseHandleValue(m_handle);
}

bool ActivateRunningCopy(const std::string& applicationFolder) { return win::ActivateWindowOfFolder(applicationFolder); }

}  // namespace platform
