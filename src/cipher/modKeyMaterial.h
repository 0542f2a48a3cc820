#pragma once
// Module modKeyMaterial: reading the key file Lumora.keys (INI format) of the application folder.
// Section CIPHER holds the cipher's default IV and KEY as hex; one section per short brand code
// holds KEY (32 values) and IV (16 values) as decimal numbers from 0 to 255 separated by commas.
// Nothing here traces, prints or returns key bytes in a message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Profile.h"

namespace modKeyMaterial {

inline constexpr const char* KEY_FILE_NAME = "Lumora.keys";
inline constexpr const char* CIPHER_SECTION = "CIPHER";

// The application folder's key file: platform::System().ApplicationFolder() + "/Lumora.keys".
std::string KeyFilePath();

// The key file, read once for all the values a caller takes from it. One that is there but not
// read (not a regular file, too large) is traced at level 1 and counts as missing.
platform::ProfileFile ReadKeyFile(const std::string& path);

// The cipher's default IV and key texts from section CIPHER, or "" when the file, the section or
// the value is missing.
std::string DefaultIvHex(const platform::ProfileFile& keys);
std::string DefaultKeyHex(const platform::ProfileFile& keys);

enum class KeyListStatus {
    Loaded,     // every value is there and well formed
    Missing,    // no file, no section or no (or an empty) value
    Malformed,  // a value that is not a whole number from 0 to 255, or the wrong number of values
};

// Reads one list of byte values (for instance section "MPS", key "KEY", 32 values). values is
// filled only when the result is Loaded.
KeyListStatus ReadByteList(const std::string& section, const std::string& key, std::size_t count,
                           std::vector<std::uint8_t>& values, const platform::ProfileFile& keys);

// Upper-case hex text of the values, two digits each.
std::string BytesToHex(const std::vector<std::uint8_t>& values);

}  // namespace modKeyMaterial
