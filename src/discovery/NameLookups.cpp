/*
 * Resolves station names to dotted addresses on at most PARALLEL worker threads; a name that
 * already reads as an address is its own result. Workers claim the next unfinished index under one
 * mutex, look it up outside the lock, then store the result and its done flag and wake waiters.
 * Get blocks on the condition variable until that flag is set, while Done only peeks. The
 * destructor stops further claims and joins the threads, so look-ups under way finish first.
 */
#include "discovery/NameLookups.h"

#include <algorithm>

#include "platform/Winsock.h"

namespace {

bool IsAddressText(const std::string& text) {
    // The limited broadcast text is accepted by comparison because inet_addr returns its all-ones
    // value as INADDR_NONE.
    return !text.empty() && (platform::inet_addr(text) != platform::INADDR_NONE_VALUE || text == "255.255.255.255");
}

}  // namespace

NameLookups::NameLookups(std::vector<std::string> names)
    : m_colNames(std::move(names)), m_colResults(m_colNames.size()), m_colDone(m_colNames.size(), false) {
    std::size_t toLookUp = 0;
    for (std::size_t i = 0; i < m_colNames.size(); ++i) {
        if (IsAddressText(m_colNames[i])) {
            m_colResults[i].Address = m_colNames[i];
            m_colDone[i] = true;
        } else {
            ++toLookUp;
        }
    }
    // One thread per name to look up, capped: 3 names start 3 threads, 20 start 8; with none, no
    // thread starts.
    for (std::size_t i = 0; i < std::min(toLookUp, PARALLEL); ++i) m_colThreads.emplace_back([this] { Work(); });
}

NameLookups::~NameLookups() {
    {
        std::lock_guard lock(m_Lock);
        m_blnStopping = true;
    }
    for (auto& thread : m_colThreads) thread.join();
}

void NameLookups::Work() {
    for (;;) {
        std::string name;
        std::size_t index = 0;
        {
            std::lock_guard lock(m_Lock);
            while (m_sizNext < m_colNames.size() && m_colDone[m_sizNext]) ++m_sizNext;
            // Stopping is seen only between look-ups, never during one.
            if (m_blnStopping || m_sizNext >= m_colNames.size()) return;
            index = m_sizNext++;
            name = m_colNames[index];
        }
        Result result;
        std::vector<std::uint32_t> addresses;
        if (platform::gethostbyname(name, addresses) == 0 && !addresses.empty()) {
            result.Address = platform::inet_ntoa(addresses.front());
        } else {
            result.Error = platform::WSAGetLastError();
            // A failure with no error code set still gets a non-zero Error.
            if (result.Error == 0) result.Error = platform::WSANO_DATA;
        }
        {
            std::lock_guard lock(m_Lock);
            m_colResults[index] = std::move(result);
            m_colDone[index] = true;
        }
        m_Changed.notify_all();
    }
}

bool NameLookups::Done(std::size_t index) const {
    std::lock_guard lock(m_Lock);
    return m_colDone[index];
}

NameLookups::Result NameLookups::Get(std::size_t index) const {
    std::unique_lock lock(m_Lock);
    m_Changed.wait(lock, [&] { return m_colDone[index]; });
    return m_colResults[index];
}

std::string NameLookups::AddressAsRead(const std::string& text) {
    if (!IsAddressText(text)) return std::string();
    const std::string read = platform::inet_ntoa(platform::inet_addr(text));
    return read == text || text == "255.255.255.255" ? std::string() : read;
}

std::string NameLookups::ReadingNote(const std::string& text) {
    const std::string read = AddressAsRead(text);
    if (read.empty()) return std::string();
    std::string why = "an address of fewer than four parts is filled in with zeros";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '0' || (i > 0 && text[i - 1] != '.') || i + 1 >= text.size() || text[i + 1] == '.') continue;
        why = text[i + 1] == 'x' || text[i + 1] == 'X' ? "a part that starts with 0x is hexadecimal"
                                                       : "a part that starts with 0 is octal";
        break;
    }
    return "is read as " + read + " (" + why + ")";
}
