#pragma once
// A lumora-station process for tests: started with the given arguments, awaited on its "ready"
// line, stopped with SIGTERM. Its listening ports are read from the line it writes to stderr.
#include <csignal>
#include <string>
#include <sys/types.h>
#include <vector>

namespace e2e {

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

class StationProcess {
public:
    explicit StationProcess(const std::vector<std::string>& args);
    ~StationProcess();
    StationProcess(const StationProcess&) = delete;
    StationProcess& operator=(const StationProcess&) = delete;

    bool Ready() const { return ready_; }
    int UdpPort() const { return udpPort_; }
    int TcpPort() const { return tcpPort_; }
    // Sends `signal` and waits up to limitMs for the end; returns the exit status, or -1 when it
    // did not end by itself in time (it is killed then). Keeps stderr in Err().
    int Stop(int signal = SIGTERM, int limitMs = 10000);
    // Waits up to timeoutMs for `text` on stderr.
    bool WaitForErr(const std::string& text, int timeoutMs);
    const std::string& Err() const { return err_; }

    // Runs the station to its end (for option errors and --help), 10 s at most.
    static ProgramRun Run(const std::vector<std::string>& args);

private:
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    bool ready_ = false;
    int udpPort_ = 0, tcpPort_ = 0;
    std::string err_;
};

}  // namespace e2e
