// The bytes of the trace file: header, items and footer as an XML reader and the old tools see them.
#include "TraceFixture.h"

namespace tracetest {
namespace {

// The declaration line with its CR LF, the exact literal ReadTrace expects at byte 0.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"windows-1252\" ?>\r\n";

class TraceFormat : public TraceTest {};

// Both items carry 09:05:03,007 because the fixture's clock stands at At(9, 5, 3, 7). The CR LF
// inside the second text is written verbatim within its CDATA.
TEST_F(TraceFormat, FileIsByteForByteTheDocumentedLayout) {
    FixedFileSettings(6);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    Trace::WriteTrace(3, "ProtectionManager.Broadcast()", "Inizio");
    Trace::WriteTrace(5, "CEventSocket", "riga uno\r\nriga due");

    const std::string header = "<trace program=\"lumora\" version=\"" LUMORA_EXPECTED_VERSION
                               "\" date=\"2024/03/07\" time=\"09:05:03\" ModuleFileName=\"" +
                               (app.Path() / "lumora").string() + "\" Elevated=\"False\" >";
    const std::string expected = kDecl + header + "\r\n" +
                                 "\t<item time=\"09:05:03,007\" date=\"2024/03/07\" type=\"3\" "
                                 "source=\"ProtectionManager.Broadcast()\" >\r\n"
                                 "\t\t<![CDATA[Inizio]]>\r\n"
                                 "\t</item>\r\n"
                                 "\t<item time=\"09:05:03,007\" date=\"2024/03/07\" type=\"5\" source=\"CEventSocket\" >\r\n"
                                 "\t\t<![CDATA[riga uno\r\nriga due]]>\r\n"
                                 "\t</item>\r\n"
                                 "</trace>\r\n";
    EXPECT_EQ(Bytes(FixedFile()), expected);
    // The header length counts the declaration with its CR LF plus the <trace ...> line without
    // its own CR LF. It is cast because TraceHeaderLength returns a 16-bit value.
    EXPECT_EQ(Trace::TraceHeaderLength(), static_cast<std::int16_t>(kDecl.size() + header.size()));
    EXPECT_EQ(Trace::BuildTraceHeader(), kDecl + header);
    EXPECT_EQ(Trace::TraceFooter(), "</trace>");
}

// Each write must leave exactly one footer, at the very end, and keep every byte before the old
// footer. The new item takes the old footer's place.
TEST_F(TraceFormat, LevelSixFileIsWellFormedAfterEveryItem) {
    FixedFileSettings(6);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    EXPECT_EQ(XmlLint(FixedFile()), "");
    const std::vector<std::pair<std::string, std::string>> items = {
        {"CEventSocket.Connect()", "stato 6"},
        {"modEventSocket.WindowProc", "linea 1\r\nlinea 2\r\n"},
        {"CEventSocket::SendData()", std::string("citt\xE0 e perch\xE9")},
        {"ProtectionManager.TrattaRispostaTCP()", ""},
        {"CEventSocket.CloseSck()", "<tag> & 'apici' \"doppi\""},
    };
    std::string previous = Bytes(FixedFile());
    for (const auto& [source, text] : items) {
        Trace::WriteTrace(6, source, text);
        const std::string now = Bytes(FixedFile());
        // 10 is the length of "</trace>\r\n".
        ASSERT_GE(now.size(), 10u);
        EXPECT_EQ(now.substr(now.size() - 10), "</trace>\r\n");
        EXPECT_EQ(now.find("</trace>"), now.size() - 10) << "the previous footer must be gone";
        // Everything before the old footer is kept as it was.
        EXPECT_EQ(now.substr(0, previous.size() - 10), previous.substr(0, previous.size() - 10));
        EXPECT_EQ(XmlLint(FixedFile()), "") << "after item " << source;
        previous = now;
    }
    // The empty text, the trailing CR LF and the bytes 0xE0 and 0xE9 must all come back unchanged.
    const auto read = testsupport::ReadTraceItems(FixedFile());
    ASSERT_EQ(read.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(read[i].level, 6);
        EXPECT_EQ(read[i].source, items[i].first);
        EXPECT_EQ(read[i].text, items[i].second);
    }
}

// A text holding "]]>" and a source holding markup characters must still give a document that an
// XML reader accepts and reads back unchanged.
TEST_F(TraceFormat, MarkupInTextAndSourceReadsBackExactly) {
    FixedFileSettings(6);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    const std::string source = "Obj.Run(\"a\" & <b>)";
    // Holds "]]>" twice, once inside "]]]]>", so a single CDATA section could not carry it.
    const std::string text = "x]]>y]]]]>z<&>";
    Trace::WriteTrace(2, source, text);

    ASSERT_EQ(XmlLint(FixedFile()), "");
#ifndef _WIN32
    // An independent XML reader agrees (a Linux tool; the Windows build has our reader only).
    EXPECT_EQ(XPath(FixedFile(), "string(/trace/item[1]/@source)"), source);
    // normalize-space drops the indentation and line breaks around the CDATA. The text has no
    // blanks of its own, so the result equals it exactly.
    EXPECT_EQ(XPath(FixedFile(), "normalize-space(/trace/item[1])"), text);
#endif
    const auto read = testsupport::ReadTraceItems(FixedFile());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].source, source);
    EXPECT_EQ(read[0].text, text);
}

// Whatever bytes a station, the command line or the settings bring, the file stays well-formed in
// its declared encoding: the controls XML forbids and the five bytes windows-1252 leaves undefined
// are written as \xNN, in the text and in the source alike; every other byte as it is.
TEST_F(TraceFormat, EveryByteOfTextAndSourceGivesAWellFormedFile) {
    FixedFileSettings(6);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    std::string all;
    // Every byte value from 0 to 255, put into both the text and the source.
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    Trace::WriteTrace(1, "Src(" + all + ")", all);
    ASSERT_EQ(XmlLint(FixedFile()), "");

    std::string escaped;
    for (int b = 0; b < 256; ++b) {
        static constexpr char hex[] = "0123456789ABCDEF";
        // For example, 0x1B is written as "\x1B" (hex[1] then hex[0xB]), and 0x81 as "\x81". Tab,
        // LF, CR and every byte from 0x20 up, apart from the five listed, stay as they are.
        const bool forbidden = (b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x81 || b == 0x8D ||
                               b == 0x8F || b == 0x90 || b == 0x9D;
        if (forbidden) escaped += std::string("\\x") + hex[b >> 4] + hex[b & 0xF];
        else escaped += static_cast<char>(b);
    }
    const auto read = testsupport::ReadTraceItems(FixedFile());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].text, escaped);
    EXPECT_EQ(read[0].source, "Src(" + escaped + ")");
}

// The six header names must appear in this order, and a fresh start writes no items.
TEST_F(TraceFormat, HeaderAttributesInOrder) {
    FixedFileSettings(6);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    const auto trace = testsupport::ReadTrace(FixedFile());
    ASSERT_TRUE(trace.ok) << trace.error;
    EXPECT_EQ(trace.headerOrder,
              (std::vector<std::string>{"program", "version", "date", "time", "ModuleFileName", "Elevated"}));
    EXPECT_EQ(trace.header.at("program"), "lumora");
    EXPECT_EQ(trace.header.at("version"), LUMORA_EXPECTED_VERSION);
    EXPECT_TRUE(trace.items.empty());
}

// nt6 left empty keeps the fixture's own answer. expected is the text of the Elevated attribute.
struct ElevationCase {
    std::optional<bool> nt6;
    bool admin;
    const char* expected;
};

class TraceElevation : public TraceTest, public ::testing::WithParamInterface<ElevationCase> {};

TEST_P(TraceElevation, ElevatedAttribute) {
    // Set before InitTrace because the header, with Elevated, is written at the start.
    app.nt6 = GetParam().nt6;
    app.admin = GetParam().admin;
    FixedFileSettings(1);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    const auto trace = testsupport::ReadTrace(FixedFile());
    ASSERT_TRUE(trace.ok) << trace.error;
    EXPECT_EQ(trace.header.at("Elevated"), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TraceElevation,
                         ::testing::Values(ElevationCase{true, true, "True"}, ElevationCase{true, false, "False"},
                                           // Without user account control every process counts as elevated.
                                           ElevationCase{false, false, "True"}));

// local feeds the item's date, hours, minutes and seconds; utc feeds only its milliseconds.
struct TimeCase {
    platform::DateTime local;
    platform::DateTime utc;
    const char* time;
    const char* date;
};

class TraceItemTime : public TraceTest, public ::testing::WithParamInterface<TimeCase> {};

TEST_P(TraceItemTime, LocalClockWithUtcMilliseconds) {
    FixedFileSettings(6);
    ASSERT_TRUE(Trace::InitTrace(0, "", "", -1));
    // Cleared after the start, so the header keeps the fixture's time and only the item takes the
    // scripted local time.
    app.clock.reset();
    app.localTimes = {GetParam().local};
    app.utc = GetParam().utc;
    Trace::WriteTrace(1, "S", "T");
    const auto items = testsupport::ReadTraceItems(FixedFile());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].time, GetParam().time);
    EXPECT_EQ(items[0].date, GetParam().date);
}

// In the third case, UTC is already the next day and year, yet the item shows 1999/12/31 23:59:59.
// In the fourth, local milliseconds 111 give way to UTC's 42.
INSTANTIATE_TEST_SUITE_P(
    Cases, TraceItemTime,
    ::testing::Values(TimeCase{At(9, 5, 3, 7), At(9, 5, 3, 7), "09:05:03,007", "2024/03/07"},
                      TimeCase{At(0, 0, 0, 0), At(0, 0, 0, 0), "00:00:00,000", "2024/03/07"},
                      TimeCase{{1999, 12, 31, 23, 59, 59, 999}, {2000, 1, 1, 0, 59, 59, 999}, "23:59:59,999",
                               "1999/12/31"},
                      // Hours, minutes, seconds and date are local; only the milliseconds are UTC.
                      TimeCase{At(14, 30, 0, 111), {2024, 3, 7, 13, 30, 0, 42}, "14:30:00,042", "2024/03/07"}));

}  // namespace
}  // namespace tracetest
