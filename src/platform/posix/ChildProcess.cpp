/*
 * Runs a callable in a forked child with core files disabled and standard streams pointed at
 * /dev/null, then waits for it. The result is the child's exit code, or -1 if fork or waitpid
 * fails or the child ended by a signal.
 */
#include "platform/ChildProcess.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

int RunInChildProcess(const std::function<int()>& body) {
    std::fflush(nullptr);  // nothing buffered here may be written twice
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // A child that aborts leaves no core file behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            // If devNull itself got 0, 1 or 2, closing it would close a standard stream.
            if (devNull > STDERR_FILENO) close(devNull);
        }
        int status = 1;
        try {
            status = body();
        } catch (...) {
            status = 1;
        }
        // _exit skips the copied atexit handlers and stdio buffers. Only the low byte reaches the
        // parent, so 257 arrives as 1.
        _exit(status & 0xFF);
    }
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace platform
