#include "discovery/ReplyCollection.h"

#include <algorithm>

#include "discovery/ReplyBudgetTesting.h"
#include "platform/Conversions.h"

namespace {

ReplyCollection::Budget g_udtProcessBudget = ReplyCollection::DEFAULT_BUDGET;

}  // namespace

ReplyCollection::Budget ReplyCollection::ProcessBudget() { return g_udtProcessBudget; }

namespace replytesting {
ReplyCollection::Budget SetProcessBudget(ReplyCollection::Budget budget) {
    const ReplyCollection::Budget previous = g_udtProcessBudget;
    g_udtProcessBudget = budget;
    return previous;
}
}  // namespace replytesting

bool ReplyCollection::Add(std::string strText, ReplyOrigin origin) {
    const std::uint64_t hash = HashOf(strText);
    if (Contains(strText, hash)) return false;

    // The shared limit first; past it, only a sender with nothing stored yet gets in, once, on the
    // reserve. A sender that floods can thus fill the shared limit, but never the place of the
    // first answer of a station it did not send.
    const std::size_t bytes = strText.size();
    const bool firstOfSender = !m_colSenders.contains(origin.From);
    Usage* account = nullptr;
    if (m_udtShared.Fits(m_udtBudget.Shared, bytes)) account = &m_udtShared;
    else if (firstOfSender && m_udtFirstAnswers.Fits(m_udtBudget.FirstAnswers, bytes)) account = &m_udtFirstAnswers;
    if (!account) {
        ++m_sizDropped;
        if (m_colDroppedSenders.size() < DROPPED_SENDERS_COUNTED) m_colDroppedSenders.insert(HashOf(origin.From));
        return false;
    }
    account->Bytes += bytes;
    ++account->Entries;
    if (firstOfSender) m_colSenders.emplace(origin.From);
    m_colItems.push_back(std::move(strText));
    m_colHashes.push_back(hash);
    m_colOrigins.push_back(std::move(origin));
    IndexKey(static_cast<std::uint32_t>(m_colItems.size() - 1));
    return true;
}

void ReplyCollection::AddWithoutKey(std::string strText, ReplyOrigin origin) {
    m_colItems.push_back(std::move(strText));
    m_colHashes.push_back(0);
    m_colOrigins.push_back(std::move(origin));
}

void ReplyCollection::IndexKey(std::uint32_t position) {
    if ((m_sizKeyed + 1) * 2 > m_colKeys.size()) {
        // Grown to twice the size, every keyed position placed again by its hash.
        std::vector<std::uint32_t> old(std::max<std::size_t>(64, m_colKeys.size() * 2), 0);
        old.swap(m_colKeys);
        m_sizKeyed = 0;
        for (const std::uint32_t slot : old)
            if (slot != 0) IndexKey(slot - 1);
    }
    const std::size_t mask = m_colKeys.size() - 1;
    std::size_t i = m_colHashes[position] & mask;
    while (m_colKeys[i] != 0) i = (i + 1) & mask;
    m_colKeys[i] = position + 1;
    ++m_sizKeyed;
}

void ReplyCollection::Clear() {
    m_colItems.clear();
    m_colOrigins.clear();
    m_colKeys.clear();
    m_colHashes.clear();
    m_sizKeyed = 0;
    m_colSenders.clear();
    m_udtShared = {};
    m_udtFirstAnswers = {};
    m_sizDropped = 0;
    m_colDroppedSenders.clear();
}

bool ReplyCollection::Contains(std::string_view strText, std::uint64_t hash) const {
    if (m_colKeys.empty()) return false;
    const std::size_t mask = m_colKeys.size() - 1;
    for (std::size_t i = hash & mask; m_colKeys[i] != 0; i = (i + 1) & mask) {
        const std::uint32_t position = m_colKeys[i] - 1;
        if (m_colHashes[position] == hash && platform::CompareText(m_colItems[position], strText) == 0) return true;
    }
    return false;
}

// FNV-1a over the text's key under the comparison's own rule: texts it calls equal hash alike
// (upper-casing would not do on Windows, where the user's locale may call texts with different
// capitals equal, or ignore a character altogether).
std::uint64_t ReplyCollection::HashOf(std::string_view strText) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : platform::TextKey(strText)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}
