#pragma once
// A lumora-station process for tests: started with the given arguments, awaited on its "ready"
// line, stopped with SIGTERM. Its listening ports are read from the line it writes to stderr.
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
    // SIGTERM, then waits; returns the exit status (-1 when killed) and keeps stderr in Err().
    int Stop();
    const std::string& Err() const { return err_; }

    // Runs the station to its end (for option errors and --help), 10 s at most.
    static ProgramRun Run(const std::vector<std::string>& args);

private:
    void DrainErr(int timeoutMs);
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    bool ready_ = false;
    int udpPort_ = 0, tcpPort_ = 0;
    std::string err_;
};

}  // namespace e2e
