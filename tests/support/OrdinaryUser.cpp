/*
 * Runs test code with an ordinary user's file permissions. When this process is root,
 * HandOverToOrdinaryUser chowns the folder tree to ORDINARY_ID. RunAsOrdinaryUser then forks a
 * child that drops its groups, group and user and runs the body, sending the body's text back
 * through a pipe. The parent reads the pipe to its end, reaps the child and classifies the outcome
 * by exit status and a leading '+'. When not root, nothing is chowned and the body runs in this
 * process.
 */
#include "support/OrdinaryUser.h"

#include <cerrno>
#include <cstring>
#include <exception>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// Exit status of a child that could not become the ordinary user.
constexpr int kCannotSwitch = 3;

// Retries after EINTR and after short writes; any other failure gives up silently, so the parent
// may receive a cut-off report.
void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

bool HandOverToOrdinaryUser(const fs::path& folder) {
    // Not root: the body will run as this same user, so ownership needs no change.
    if (::geteuid() != 0) return true;
    std::error_code ec;
    // The ordinary user must be able to reach the folder through its parent.
    const fs::path parent = folder.parent_path();
    const fs::perms up = fs::status(parent, ec).permissions();
    if (!ec && (up & fs::perms::others_exec) == fs::perms::none)
        fs::permissions(parent, fs::perms::others_exec, fs::perm_options::add, ec);
    // The folder itself first, since the walk below yields only its contents; lchown changes
    // symbolic links themselves, not their targets.
    if (::chown(folder.c_str(), ORDINARY_ID, ORDINARY_ID) != 0) return false;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (::lchown(it->path().c_str(), ORDINARY_ID, ORDINARY_ID) != 0) return false;
    }
    // Also false when the walk stopped on an error.
    return !ec;
}

ChildOutcome RunAsOrdinaryUser(const std::function<std::string()>& body) {
    ChildOutcome outcome;
    if (::geteuid() != 0) {
        outcome.switched = true;
        try {
            outcome.report = body();
        } catch (const std::exception& e) {
            outcome.report = std::string("exception: ") + e.what();
        }
        return outcome;
    }
    int fds[2];
    if (::pipe(fds) != 0) {
        outcome.problem = "no pipe: " + std::string(std::strerror(errno));
        return outcome;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        outcome.problem = "no child process: " + std::string(std::strerror(errno));
        return outcome;
    }
    if (child == 0) {
        ::close(fds[0]);
        // Groups, then gid, then uid: once setuid drops root the others can no longer be changed.
        // The geteuid check catches a switch that left the child as root.
        if (::setgroups(0, nullptr) != 0 || ::setgid(ORDINARY_ID) != 0 || ::setuid(ORDINARY_ID) != 0 ||
            ::geteuid() == 0) {
            WriteAll(fds[1], std::strerror(errno));
            ::_exit(kCannotSwitch);
        }
        std::string report;
        try {
            report = body();
        } catch (const std::exception& e) {
            report = std::string("exception: ") + e.what();
        } catch (...) {
            report = "exception of an unknown kind";
        }
        // A marker first, so that a child that died half-way is told from one that reported nothing.
        WriteAll(fds[1], "+" + report);
        ::close(fds[1]);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    // Reads until every write end is closed; the parent closed its own copy above, or this loop
    // would never see end of file.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    // Retried on EINTR so the child is always reaped.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotSwitch) {
        outcome.problem = "cannot become user " + std::to_string(ORDINARY_ID) + " in a child process: " + text;
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && !text.empty() && text[0] == '+') {
        outcome.switched = true;
        outcome.report = text.substr(1);
    } else {
        outcome.switched = true;
        outcome.crashed = true;
        outcome.problem = WIFSIGNALED(status) ? "the child was killed by signal " + std::to_string(WTERMSIG(status))
                                              : "the child ended with status " + std::to_string(WEXITSTATUS(status));
    }
    return outcome;
}

}  // namespace testsupport
