/*
 * Turns a host name into an upper-cased computer name: its first label, cut to 15 characters.
 */
#include "platform/CodePage.h"
#include "platform/System.h"

namespace platform {

std::string ComputerNameOfHost(std::string_view hostName) {
    constexpr std::size_t NETBIOS_NAME_LENGTH = 15;  // MAX_COMPUTERNAME_LENGTH
    // With no dot, find gives npos and the whole name is used.
    const std::string_view label = hostName.substr(0, hostName.find('.'));
    return CharUpper(std::string(label.substr(0, NETBIOS_NAME_LENGTH)));
}

}  // namespace platform
