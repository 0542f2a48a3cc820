#pragma once
// Raw byte file access for writers that must leave a complete file behind after every call: open,
// positioned reads and writes, close. No buffering, no text conversion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// A regular file, reached by no symbolic link (reparse point) at its last part: what the trace's
// rotation may copy and delete.
bool IsPlainFile(const std::string& path);

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens for reading and writing, creating an empty file when none exists. A path whose last
    // part is a symbolic link (a reparse point on Windows) is refused, whatever it points to:
    // whoever may write to the folder must not make the writer write elsewhere.
    bool OpenReadWrite(const std::string& path);
    // Creates the file anew for writing, emptying one that exists; a link refused as above, and
    // left as it is.
    bool Create(const std::string& path);
    bool IsOpen() const { return handle_ != -1; }
    // Length in bytes, or -1 when it cannot be taken.
    std::int64_t Length();
    // Reads up to size bytes at offset; returns the count read, or -1 on failure.
    std::int64_t ReadAt(std::int64_t offset, char* buffer, std::size_t size);
    // Writes every byte at offset; false when any could not be written.
    bool WriteAt(std::int64_t offset, std::string_view bytes);
    // Cuts the file to length bytes; false when it could not be cut.
    bool Truncate(std::int64_t length);
    // Closes; false when the close reported an error (data may not have reached the file).
    bool Close();

private:
    std::intptr_t handle_ = -1;  // the descriptor or handle; -1 when closed
};

}  // namespace platform
