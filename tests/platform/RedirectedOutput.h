// Makes standard output a file or a pipe for a test's time, as a redirection does. Kept apart from
// the tests, which include the platform's contracts: this file needs the system's own headers.
#pragma once

#include <memory>

class RedirectedOutput {
public:
    enum class To { File, Pipe };
    explicit RedirectedOutput(To to);
    ~RedirectedOutput();
    RedirectedOutput(const RedirectedOutput&) = delete;
    RedirectedOutput& operator=(const RedirectedOutput&) = delete;

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};
