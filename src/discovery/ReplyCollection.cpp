#include "discovery/ReplyCollection.h"

#include <algorithm>

#include "discovery/ReplyBudgetTesting.h"

namespace {

// Upper case of one byte of the single-byte (windows-1252) code page.
unsigned char FoldCase(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 'a' + 'A');
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 0x20);
    switch (c) {
    case 0x9A: return 0x8A;
    case 0x9C: return 0x8C;
    case 0x9E: return 0x8E;
    case 0xFF: return 0x9F;
    default: return c;
    }
}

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

bool ReplyCollection::Add(std::string strText, std::string_view strSender) {
    const std::uint64_t hash = HashOf(strText);
    if (Contains(strText, hash)) return false;

    // The shared limit first; past it, only a sender with nothing stored yet gets in, once, on the
    // reserve. A sender that floods can thus fill the shared limit, but never the place of the
    // first answer of a station it did not send.
    const std::size_t bytes = strText.size();
    const bool firstOfSender = !m_colSenders.contains(std::string(strSender));
    Usage* account = nullptr;
    if (m_udtShared.Fits(m_udtBudget.Shared, bytes)) account = &m_udtShared;
    else if (firstOfSender && m_udtFirstAnswers.Fits(m_udtBudget.FirstAnswers, bytes)) account = &m_udtFirstAnswers;
    if (!account) {
        ++m_lngDropped;
        return false;
    }
    account->Bytes += bytes;
    ++account->Entries;
    if (firstOfSender) m_colSenders.emplace(strSender);
    m_colKeys.emplace(hash, static_cast<std::uint32_t>(m_colItems.size()));
    m_colItems.push_back(std::move(strText));
    return true;
}

void ReplyCollection::AddWithoutKey(std::string strText) { m_colItems.push_back(std::move(strText)); }

void ReplyCollection::Clear() {
    m_colItems.clear();
    m_colKeys.clear();
    m_colSenders.clear();
    m_udtShared = {};
    m_udtFirstAnswers = {};
    m_lngDropped = 0;
}

bool ReplyCollection::Contains(std::string_view strText, std::uint64_t hash) const {
    const auto [first, last] = m_colKeys.equal_range(hash);
    return std::any_of(first, last, [&](const auto& key) { return CompareText(m_colItems[key.second], strText) == 0; });
}

// FNV-1a over the folded bytes: texts equal without regard to case hash alike.
std::uint64_t ReplyCollection::HashOf(std::string_view strText) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : strText) {
        hash ^= FoldCase(static_cast<unsigned char>(c));
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string ReplyCollection::KeyOf(std::string_view strText) {
    std::string key(strText);
    for (char& c : key) c = static_cast<char>(FoldCase(static_cast<unsigned char>(c)));
    return key;
}

int ReplyCollection::CompareText(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char ca = FoldCase(static_cast<unsigned char>(a[i]));
        const unsigned char cb = FoldCase(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}
