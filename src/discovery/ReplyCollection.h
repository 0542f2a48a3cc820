#pragma once
// The keyed collection of server entries: texts in order of arrival, each keyed by its own text
// without regard to letter case, so that a station heard twice (or two stations sending the same
// text) count once. Refusing a duplicate is a hash look-up, so a flood of equal answers stays cheap.
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class ReplyCollection {
public:
    // Adds the text under its own text as key; false (and nothing added) when an equal key is there.
    bool Add(const std::string& strText);
    // Adds the text without a key: it never blocks a later add.
    void AddWithoutKey(const std::string& strText);
    void Clear();

    std::size_t Count() const { return m_colItems.size(); }
    const std::vector<std::string>& Items() const { return m_colItems; }

    // The key of a text: letters folded to upper case in the single-byte code page.
    static std::string KeyOf(std::string_view strText);
    // Text comparison without regard to case: negative, 0 or positive.
    static int CompareText(std::string_view a, std::string_view b);

private:
    std::vector<std::string> m_colItems;
    std::unordered_set<std::string> m_colKeys;
};
