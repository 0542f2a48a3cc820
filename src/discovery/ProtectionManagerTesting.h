#pragma once
// The way of the tests, fuzz targets and benchmarks to the discovery client's private steps (a
// friend of the class). Defined here once: two suites linked into one program must agree on it.
// The extended query needs none of it: ExtendedQuery's own face serves its tests.
#include <string>
#include <vector>

#include "discovery/ProtectionManager.h"

struct ProtectionManagerAccess {
    static std::string TrimAtNul(const std::string& s) { return ProtectionManager::TrimAtNul(s); }
    static std::vector<std::string> SortEntries(const ReplyCollection& c) { return ProtectionManager::SortEntries(c); }
    static void ProbeLocalServer(ProtectionManager& pm, const std::string& brand, const std::string& host) {
        pm.ProbeLocalServer(brand, host);
    }
    static std::string GetLocalComputerName() { return ProtectionManager::GetLocalComputerName(); }
    static CEventSocket& SocketUDP(ProtectionManager& pm) { return *pm.SocketUDP; }
    static ReplyCollection& Replies(ProtectionManager& pm) { return pm.m_colReplies; }
};
