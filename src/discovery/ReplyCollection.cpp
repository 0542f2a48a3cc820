#include "discovery/ReplyCollection.h"

#include <algorithm>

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

}  // namespace

bool ReplyCollection::Add(const std::string& strText) {
    if (!m_colKeys.insert(KeyOf(strText)).second) return false;
    m_colItems.push_back(strText);
    return true;
}

void ReplyCollection::AddWithoutKey(const std::string& strText) { m_colItems.push_back(strText); }

void ReplyCollection::Clear() {
    m_colItems.clear();
    m_colKeys.clear();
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
