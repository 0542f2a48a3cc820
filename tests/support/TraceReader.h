#pragma once
// Reads a trace file back for tests. The file must have the writer's exact layout: the XML
// declaration, the <trace ...> line, items of three lines each and the closing "</trace>" CR LF.
// Entities in attributes (&amp; &lt; &gt; &quot;) are decoded, and adjacent CDATA sections of
// one item are joined, so `text` and `source` are exactly what WriteTrace was given.
//
//   auto trace = testsupport::ReadTrace(Trace::TraceFileName());
//   ASSERT_TRUE(trace.ok) << trace.error;
//   EXPECT_EQ(trace.items.back().source, "CEventSocket.CloseSck()");
//
// `ok` is false (with `error` naming the offset) for a missing file or any layout fault; the
// items read before the fault are still returned.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct TraceItem {
    std::string time;  // "hh:mm:ss,mmm"
    std::string date;  // "yyyy/mm/dd"
    std::int32_t level = 0;
    std::string source;
    std::string text;
};

struct TraceContents {
    bool ok = false;
    std::string error;
    std::map<std::string, std::string> header;  // attributes of <trace>: program, version, date ...
    std::vector<std::string> headerOrder;       // their names in file order
    std::vector<TraceItem> items;
};

TraceContents ReadTrace(const std::filesystem::path& file);

// The items only; a fault in the file fails the calling test.
std::vector<TraceItem> ReadTraceItems(const std::filesystem::path& file);

// The items of one source, in file order.
std::vector<TraceItem> ItemsOf(const std::vector<TraceItem>& items, const std::string& source);
// Whether an item of exactly this level, source and text is among them.
bool HasItem(const std::vector<TraceItem>& items, int level, const std::string& source, const std::string& text);

}  // namespace testsupport
