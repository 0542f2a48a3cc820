#pragma once
// Module modAdapterChoice: which adapters the discovery asks. A site leaves out the adapters it never
// wants asked (a VPN, a virtual switch) in the program's settings file, section "DISCOVERY":
//
//   ADAPTERS=eth0, 10.78.0.0/16   use only the adapters these entries name
//   SKIP=vpn0                     use every adapter but these
//
// An entry is an adapter name (the interface name on Linux, the connection name on Windows; letter
// case ignored) or an IPv4 network in CIDR form, which names every adapter whose address lies
// inside. Missing or empty lists leave every adapter in, as without the settings.
#include <string>
#include <vector>

#include "platform/NetworkAdapters.h"

namespace modAdapterChoice {

struct AdapterChoice {
    std::vector<std::string> Adapters;  // empty: every adapter
    std::vector<std::string> Skip;

    bool Empty() const { return Adapters.empty() && Skip.empty(); }
};

// Why an adapter is not asked.
enum class LeftOutBy { None, Adapters, Skip };

// The entries of a comma-separated list, blanks around each removed, empty ones dropped.
std::vector<std::string> SplitList(const std::string& text);

// true when the entry is usable; otherwise false and what is wrong with it (a "/" that is not a
// dotted IPv4 address followed by a prefix length of 0 to 32).
bool CheckEntry(const std::string& entry, std::string& problem);

// Whether the entry names the adapter. An entry that CheckEntry refuses names no adapter.
bool EntryMatches(const std::string& entry, const platform::AdapterConfiguration& adapter);

LeftOutBy LeftOut(const AdapterChoice& choice, const platform::AdapterConfiguration& adapter);

// The choice of the settings file; both lists empty when it has none.
AdapterChoice ReadAdapterChoice();

}  // namespace modAdapterChoice
