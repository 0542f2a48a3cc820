#pragma once
// Stand-in for GetPrivateProfileStringA: INI reading with the same rules. Section and key names
// match without regard to case, the first match wins, a missing file, section or key gives the
// default, and the value is cut to bufferSize - 1 characters.
#include <cstddef>
#include <string>

namespace platform {

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                     const std::string& defaultValue, const std::string& path,
                                     std::size_t bufferSize = 255);

}  // namespace platform
