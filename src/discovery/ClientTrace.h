#pragma once
// The trace texts the discovery client's parts share: every item names the client as its source
// ("ProtectionManager" + the routine's text), and a caught error reads "Errore = <n> - <text>".
#include <string>

#include "platform/ErrorValue.h"

namespace clienttrace {

inline constexpr const char* CLASS_NAME = "ProtectionManager";

inline std::string Src(const char* routine) { return std::string(CLASS_NAME) + routine; }

inline std::string ErrorText(const ErrorValue& e) {
    return "Errore = " + std::to_string(e.Number) + " - " + e.Description;
}

}  // namespace clienttrace
