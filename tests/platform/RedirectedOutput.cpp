/*
 * Points standard output at a temporary file or a pipe while the object lives: the constructor
 * saves the current target and installs the new one, and the destructor restores it, closes what
 * was opened and deletes any file. Windows swaps the standard output handle; elsewhere descriptor
 * 1 itself is replaced.
 */
#include "RedirectedOutput.h"

#include <cstdio>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

struct RedirectedOutput::Saved {
#ifdef _WIN32
    HANDLE saved = nullptr, handle = nullptr, other = nullptr;
    std::wstring path;
#else
    int saved = -1, other = -1;
    std::string path;
#endif
};

RedirectedOutput::RedirectedOutput(To to) : saved_(std::make_unique<Saved>()) {
    Saved& s = *saved_;
#ifdef _WIN32
    s.saved = GetStdHandle(STD_OUTPUT_HANDLE);
    if (to == To::File) {
        s.path = (std::filesystem::temp_directory_path() / "lumora-console-test.txt").wstring();
        s.handle = CreateFileW(s.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY,
                               nullptr);
    } else {
        CreatePipe(&s.other, &s.handle, nullptr, 0);
    }
    SetStdHandle(STD_OUTPUT_HANDLE, s.handle);
#else
    // Flushes first, so output already buffered goes to the old target rather than into the file
    // or pipe.
    std::fflush(stdout);
    s.saved = dup(STDOUT_FILENO);
    int fds[2] = {-1, -1};
    if (to == To::File) {
        // The process id in the name keeps test processes that run at once apart.
        s.path = (std::filesystem::temp_directory_path() / ("lumora-console-test-" + std::to_string(getpid()))).string();
        fds[1] = open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else {
        (void)pipe(fds);
    }
    // Stays -1 for a file, so the destructor skips closing it.
    s.other = fds[0];
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
#endif
}

RedirectedOutput::~RedirectedOutput() {
    Saved& s = *saved_;
#ifdef _WIN32
    SetStdHandle(STD_OUTPUT_HANDLE, s.saved);
    CloseHandle(s.handle);
    if (s.other) CloseHandle(s.other);
    if (!s.path.empty()) DeleteFileW(s.path.c_str());
#else
    dup2(s.saved, STDOUT_FILENO);
    close(s.saved);
    if (s.other >= 0) close(s.other);
    if (!s.path.empty()) unlink(s.path.c_str());
#endif
}
