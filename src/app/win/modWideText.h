#pragma once
// Module modWideText: the program's fixed texts (windows-1252 bytes, as modServerList and
// modSearchProgress hold them) in UTF-16 for the wide calls, so that "è" reads "è" whatever the
// system's ANSI code page. The A calls would read the same bytes in that code page ("č" in 1250).
#include <string>
#include <string_view>

namespace modWideText {

std::wstring Wide(std::string_view windows1252);

}  // namespace modWideText
