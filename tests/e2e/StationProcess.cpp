/*
 * Starts the station program at LUMORA_STATION_PATH as a child process, with its standard output
 * and error on pipes. The StationProcess constructor waits for "ready" on stdout, then reads the
 * UDP and TCP ports from stderr. Stop signals the child, drains stderr and reaps it, killing it if
 * the time limit runs out. Run starts a one-off process and collects its output and exit code.
 */
#include "StationProcess.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {

namespace {

pid_t Spawn(const std::vector<std::string>& args, int& outFd, int& errFd) {
    int out[2], err[2];
    // O_CLOEXEC keeps every pipe end out of the child except the two that dup2 puts on descriptors
    // 1 and 2.
    if (pipe2(out, O_CLOEXEC) != 0) return -1;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::vector<std::string> argv{LUMORA_STATION_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (auto& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write ends so that reads see end of file once the child exits.
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
    return pid;
}

// Reads what fd has until it closes or timeoutMs pass without anything new; stops early at
// `until` when that text shows up.
void ReadInto(int fd, std::string& text, int timeoutMs, const std::string& until = {}) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (fd >= 0) {
        if (!until.empty() && text.find(until) != std::string::npos) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) return;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) return;
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

// Returns -1 if waitpid fails or if the child ended on a signal rather than exiting.
int WaitExit(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

StationProcess::StationProcess(const std::vector<std::string>& args) {
    pid_ = Spawn(args, outFd_, errFd_);
    if (pid_ < 0) return;
    std::string out;
    ReadInto(outFd_, out, 10000, "\n");
    // The first read must be exactly "ready\n"; anything more arriving with it counts as not
    // ready.
    ready_ = out == "ready\n";
    if (!ready_) return;
    // The listening line is written (and flushed) before "ready".
    ReadInto(errFd_, err_, 2000, "\n");
    std::smatch m;
    if (std::regex_search(err_, m, std::regex("udp [0-9.]+:([0-9]+)"))) udpPort_ = std::stoi(m[1]);
    if (std::regex_search(err_, m, std::regex("tcp [0-9.]+:([0-9]+)"))) tcpPort_ = std::stoi(m[1]);
}

StationProcess::~StationProcess() {
    Stop();
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

int StationProcess::Stop(int signal, int limitMs) {
    if (pid_ < 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    kill(pid_, signal);
    // Its stderr closes as it ends; the exit itself follows a moment later.
    ReadInto(errFd_, err_, limitMs);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid_, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        poll(nullptr, 0, 10);
    int code = -1;
    if (ended == pid_) {
        code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        kill(pid_, SIGKILL);
        WaitExit(pid_);
    }
    // Setting pid_ to -1 makes a later Stop, including the destructor's, return at once.
    pid_ = -1;
    return code;
}

bool StationProcess::WaitForErr(const std::string& text, int timeoutMs) {
    ReadInto(errFd_, err_, timeoutMs, text);
    return err_.find(text) != std::string::npos;
}

ProgramRun StationProcess::Run(const std::vector<std::string>& args) {
    ProgramRun run;
    int outFd = -1, errFd = -1;
    const pid_t pid = Spawn(args, outFd, errFd);
    if (pid < 0) return run;
    // stdout is read until end of file or 10 s, and only then stderr.
    ReadInto(outFd, run.out, 10000);
    ReadInto(errFd, run.err, 10000);
    close(outFd);
    close(errFd);
    kill(pid, SIGTERM);  // only matters when it did not end by itself
    run.exitCode = WaitExit(pid);
    return run;
}

}  // namespace e2e
