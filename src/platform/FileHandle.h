#pragma once
// Raw byte file access for writers that must leave a complete file behind after every call: open,
// positioned reads and writes, close. No buffering, no text conversion.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class FileHandle {
public:
    FileHandle() = default;
    ~FileHandle() { Close(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    // Opens for reading and writing, creating an empty file when none exists. Only the file that
    // bears the name is opened, checked on the open handle: a symbolic link (on Windows a reparse
    // point whose tag is a name surrogate) is refused, whatever it points to, and so is a folder or
    // a device, so that whoever may write to the folder cannot make the writer write elsewhere.
    // Other reparse points (cloud-file placeholders) are ordinary files.
    bool OpenReadWrite(const std::string& path);
    // The same, emptying the file in place: it is never deleted, so a file that another program
    // holds open stays usable (on Windows a deleted one would stay "delete pending").
    bool Create(const std::string& path);
    // Opens an existing file for reading, to give it another name or copy it; refused as above,
    // never created.
    bool OpenExisting(const std::string& path);
    // Gives the open file another name in the same folder, replacing a file of that name; a link
    // there is replaced, never followed. False when the file is no longer under its old name.
    bool MoveTo(const std::string& path);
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
    std::string path_;           // the name it was opened by
};

}  // namespace platform
