/*
 * Reads a trace file back for tests by loading its bytes whole and walking a single cursor through
 * them in the writer's fixed layout. ReadTrace drives Parser in a strict order: the XML
 * declaration with "<trace", the header attributes, one item at a time until "</trace>", then the
 * footer and the end of the file. Parser records only the first failure, with its byte offset, and
 * ReadTrace copies that into the result. Items completed before a fault stay in the result. The
 * free helpers then filter or search the items they are given.
 */
#include "support/TraceReader.h"

#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// A cursor pos_ over bytes it owns; each method advances past what it matched or returns false
// through Fail.
class Parser {
public:
    explicit Parser(std::string bytes) : s_(std::move(bytes)) {}

    // substr clamps its length at the end of the bytes, so a literal running past the end compares
    // unequal and fails instead of throwing.
    bool Expect(std::string_view literal) {
        if (std::string_view(s_).substr(pos_, literal.size()) != literal) return Fail("expected \"" + Printable(literal) + "\"");
        pos_ += literal.size();
        return true;
    }
    // Lookahead only: neither moves the cursor nor records an error.
    bool At(std::string_view literal) const { return std::string_view(s_).substr(pos_, literal.size()) == literal; }
    bool AtEnd() const { return pos_ == s_.size(); }

    // Reads attributes up to " >" CR LF, in order.
    bool Attributes(std::vector<std::pair<std::string, std::string>>& out) {
        // Each attribute must follow exactly one space. For example, ` type="3"` gives the name
        // "type" and the value "3". The loop ends only when " >" CR LF is next.
        while (!At(" >\r\n")) {
            if (!Expect(" ")) return false;
            // The search runs over the whole rest of the file, so it may find an =" on a later
            // line; the name check below then fails on the CR, LF or '>' caught in between.
            const auto eq = s_.find("=\"", pos_);
            if (eq == std::string::npos) return Fail("attribute without =\"");
            std::string name = s_.substr(pos_, eq - pos_);
            if (name.empty() || name.find_first_of(" \t\r\n>") != std::string::npos) return Fail("bad attribute name");
            pos_ = eq + 2;
            // A value ends at its first '"', so a quote inside it can only arrive as &quot;.
            const auto close = s_.find('"', pos_);
            if (close == std::string::npos) return Fail("unterminated attribute");
            std::string value = Decode(s_.substr(pos_, close - pos_));
            pos_ = close + 1;
            out.emplace_back(std::move(name), std::move(value));
        }
        return Expect(" >\r\n");
    }

    // One or more adjacent CDATA sections, joined.
    bool CData(std::string& out) {
        // At least one section is required. Adjacent sections are joined, so
        // "<![CDATA[x]]]]><![CDATA[>y]]>" reads "x]]" then ">y", giving "x]]>y".
        do {
            if (!Expect("<![CDATA[")) return false;
            const auto end = s_.find("]]>", pos_);
            if (end == std::string::npos) return Fail("unterminated CDATA");
            out += s_.substr(pos_, end - pos_);
            pos_ = end + 3;
        } while (At("<![CDATA["));
        return true;
    }

    const std::string& Error() const { return error_; }

private:
    // Makes CR, LF and tab visible in error messages, so " >\r\n" prints as " >\\r\\n".
    static std::string Printable(std::string_view t) {
        std::string r;
        for (char c : t) {
            if (c == '\r') r += "\\r";
            else if (c == '\n') r += "\\n";
            else if (c == '\t') r += "\\t";
            else r += c;
        }
        return r;
    }
    // Each entity is decoded once, so "&amp;lt;" gives "&lt;". An '&' that starts none of the five
    // is kept as it is.
    static std::string Decode(const std::string& v) {
        std::string r;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (v[i] == '&') {
                static const std::pair<std::string_view, char> entities[] = {
                    {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
                bool matched = false;
                for (const auto& [entity, c] : entities) {
                    if (std::string_view(v).substr(i, entity.size()) == entity) {
                        r += c;
                        // Minus one because the loop's ++i steps over the entity's last character.
                        i += entity.size() - 1;
                        matched = true;
                        break;
                    }
                }
                if (matched) continue;
            }
            r += v[i];
        }
        return r;
    }
    // Keeps the first message only, so an outer step failing afterwards cannot hide the cause. It
    // always returns false, so callers can return its result directly.
    bool Fail(const std::string& what) {
        if (error_.empty()) error_ = "at byte " + std::to_string(pos_) + ": " + what;
        return false;
    }

    std::string s_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

TraceContents ReadTrace(const std::filesystem::path& file) {
    TraceContents result;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        result.error = "cannot open " + file.string();
        return result;
    }
    // The whole file is read in binary, so CR LF and bytes above 0x7F reach the parser unchanged.
    std::ostringstream bytes;
    bytes << in.rdbuf();
    Parser p(bytes.str());

    std::vector<std::pair<std::string, std::string>> attrs;
    if (!p.Expect("<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n<trace") || !p.Attributes(attrs)) {
        result.error = p.Error();
        return result;
    }
    // emplace keeps the first value of a repeated name, while headerOrder lists every name in file
    // order.
    for (auto& [name, value] : attrs) {
        result.headerOrder.push_back(name);
        result.header.emplace(name, value);
    }
    while (!p.At("</trace>")) {
        attrs.clear();
        TraceItem item;
        // An item is exactly: a tab and "<item", its attributes, two tabs, the CDATA, then CR LF,
        // a tab and "</item>" with CR LF.
        if (!p.Expect("\t<item") || !p.Attributes(attrs) || !p.Expect("\t\t") || !p.CData(item.text) ||
            !p.Expect("\r\n\t</item>\r\n")) {
            result.error = p.Error();
            return result;
        }
        for (auto& [name, value] : attrs) {
            // Attributes of other names are ignored.
            if (name == "time") item.time = value;
            else if (name == "date") item.date = value;
            else if (name == "type") item.level = std::stoi(value);
            else if (name == "source") item.source = value;
        }
        result.items.push_back(std::move(item));
    }
    // AtEnd records no error, so an empty Error() here means the footer matched and bytes follow
    // it.
    if (!p.Expect("</trace>\r\n") || !p.AtEnd()) {
        if (p.Error().empty()) result.error = "bytes after the closing element";
        else result.error = p.Error();
        return result;
    }
    result.ok = true;
    return result;
}

std::vector<TraceItem> ReadTraceItems(const std::filesystem::path& file) {
    TraceContents contents = ReadTrace(file);
    // EXPECT rather than ASSERT, so the test goes on with whatever items were read.
    EXPECT_TRUE(contents.ok) << file << ": " << contents.error;
    return std::move(contents.items);
}

std::vector<TraceItem> ItemsOf(const std::vector<TraceItem>& items, const std::string& source) {
    std::vector<TraceItem> out;
    for (const auto& item : items)
        if (item.source == source) out.push_back(item);
    return out;
}

bool HasItem(const std::vector<TraceItem>& items, int level, const std::string& source, const std::string& text) {
    for (const auto& item : items)
        if (item.level == level && item.source == source && item.text == text) return true;
    return false;
}

}  // namespace testsupport
