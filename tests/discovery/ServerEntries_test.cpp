// Server entries without the network: the keyed reply collection, the sort, the cut at NUL, the
// settings of a new client and the request text of the extended query.
#include "DiscoveryFixture.h"
#include "platform/Conversions.h"

using namespace discoverytest;

namespace {

ReplyCollection Collect(const std::vector<std::string>& texts) {
    ReplyCollection c;
    for (const auto& t : texts) c.Add(t);
    return c;
}

// The insertion the sort must reproduce: each entry goes before the first greater one.
std::vector<std::string> InsertionOrder(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts) {
        auto pos = std::find_if(out.begin(), out.end(),
                                [&](const std::string& e) { return platform::CompareText(e, t) > 0; });
        out.insert(pos, t);
    }
    return out;
}

}  // namespace

TEST(ReplyCollectionTest, KeepsTheFirstOfTextsEqualWithoutRegardToCase) {
    struct Case {
        std::vector<std::string> arrivals;
        std::vector<std::string> kept;
    } cases[] = {
        {{"KPS|A", "KPS|A"}, {"KPS|A"}},
        {{"kps|server|x", "KPS|SERVER|X", "Kps|Server|x"}, {"kps|server|x"}},
        {{"a", "b", "A", "B", "c"}, {"a", "b", "c"}},
        // Letters of the single-byte code page fold too; other bytes stay apart.
        {{"citt\xE0", "CITT\xC0", "citt\xE1"}, {"citt\xE0", "citt\xE1"}},
        {{"", ""}, {""}},
        {{"x\xF7", "x\xD7"}, {"x\xF7", "x\xD7"}},
    };
    for (const auto& c : cases) {
        ReplyCollection col = Collect(c.arrivals);
        EXPECT_EQ(col.Items(), c.kept);
        EXPECT_EQ(col.Count(), c.kept.size());
    }
}

// Whatever the comparison calls equal is one entry, also where the user's locale on Windows calls
// texts equal whose capitals differ (ß and "ss") or ignores a character (a soft hyphen).
TEST(ReplyCollectionTest, TextsTheComparisonCallsEqualAreOneEntry) {
    const std::vector<std::string> pairs[] = {
        {"KPS|SERVER|Stra\xDF" "e||", "kps|server|STRASSE||"},
        {"KPS|SERVER|co\xAD" "op||", "kps|server|COOP||"},
        {"KPS|SERVER|\xE6" "on||", "kps|server|AEON||"},
        {"KPS|SERVER|citt\xE0||", "kps|server|CITT\xC0||"},
    };
    for (const auto& pair : pairs) {
        SCOPED_TRACE(pair[0] + " and " + pair[1]);
        ReplyCollection col = Collect(pair);
        EXPECT_EQ(col.Count(), platform::CompareText(pair[0], pair[1]) == 0 ? 1u : 2u);
    }
}

TEST(ReplyCollectionTest, AnEntryWithoutKeyDoesNotBlockAnEqualAnswer) {
    ReplyCollection col;
    col.AddWithoutKey("KPS|SERVER|h");
    EXPECT_TRUE(col.Add("kps|server|H"));
    EXPECT_FALSE(col.Add("KPS|SERVER|H"));
    EXPECT_EQ(col.Count(), 2u);
    col.Clear();
    EXPECT_EQ(col.Count(), 0u);
    EXPECT_TRUE(col.Add("KPS|SERVER|H"));
}

TEST(ReplyCollectionTest, ManyDuplicatesStayOneEntry) {
    ReplyCollection col;
    for (int i = 0; i < 20000; ++i) col.Add(i % 2 ? "KPS|EXTSERVER|host" : "kps|extserver|HOST");
    ASSERT_EQ(col.Count(), 1u);
    EXPECT_EQ(col.Items()[0], "kps|extserver|HOST");
}

TEST(SortEntriesTest, AscendingWithoutRegardToCaseTiesInArrivalOrder) {
    struct Case {
        std::vector<std::string> replies;
        std::vector<std::string> sorted;
    };
    std::vector<Case> cases = {
        {{}, {}},
        {{"only"}, {"only"}},
        {{"C", "A", "B"}, {"A", "B", "C"}},
        {{"b", "A", "c", "B2"}, {"A", "b", "B2", "c"}},
        {{"KPS|SERVER|10.0.0.9|KORVAN|zeta", "KPS|SERVER|10.0.0.10|KORVAN|alpha"},
         {"KPS|SERVER|10.0.0.10|KORVAN|alpha", "KPS|SERVER|10.0.0.9|KORVAN|zeta"}},
        // "[\\]^_" stand between the capitals and the small letters: compared as small letters,
        // they come before every letter.
        {{"PCB", "PC_A", "pc^", "PC[1]", "pcA"}, {"PC[1]", "pc^", "PC_A", "pcA", "PCB"}},
        {{"\xC0LFA", "\xE0lfb", "alfa"}, {"alfa", "\xC0LFA", "\xE0lfb"}},
    };
#ifndef _WIN32
    // The stand-in compares folded bytes; the system sorts linguistically, where "|" comes before the
    // letters and "\xE9" beside "e".
    cases.insert(cases.end(), {
        // A prefix sorts before the longer text; "|" (0x7C) after the letters.
        {{"abc", "ab", "ab|", "abz"}, {"ab", "abc", "abz", "ab|"}},
        // Bytes above 127 sort after ASCII.
        {{"\xE9t\xE9", "zeta", "Eta"}, {"Eta", "zeta", "\xE9t\xE9"}},
    });
#endif
    for (const auto& c : cases) {
        ReplyCollection col = Collect(c.replies);
        EXPECT_EQ(ProtectionManagerAccess::SortEntries(col), c.sorted);
        EXPECT_EQ(col.Items(), c.replies) << "the replies stay as they came";
    }
}

TEST(SortEntriesTest, MatchesTheInsertionAlgorithmOnEntriesThatTie) {
    // Entries equal without regard to case cannot both be keyed in the replies, but one made up
    // for the local station is added without a key and may tie with an answer.
    ReplyCollection col;
    const std::vector<std::string> order = {"m", "B|x", "a", "b|X", "Z", "c", "A|y"};
    for (const auto& t : order) {
        if (!col.Add(t)) col.AddWithoutKey(t);
    }
    col.AddWithoutKey("B|X");
    std::vector<std::string> all = order;
    all.push_back("B|X");
    ASSERT_EQ(col.Items(), all);
    EXPECT_EQ(ProtectionManagerAccess::SortEntries(col), InsertionOrder(all));

    // A larger, repeatable mix of letters in both cases.
    ReplyCollection big;
    std::vector<std::string> arrivals;
    unsigned seed = 12345;
    for (int i = 0; i < 3000; ++i) {
        seed = seed * 1103515245u + 12345u;
        std::string t;
        for (int k = 0; k < 3; ++k) t += static_cast<char>(((seed >> (8 + 5 * k)) & 1 ? 'a' : 'A') + ((seed >> (3 * k)) % 4));
        arrivals.push_back(t);
        big.AddWithoutKey(t);
    }
    EXPECT_EQ(ProtectionManagerAccess::SortEntries(big), InsertionOrder(arrivals));
}

TEST(TrimAtNulTest, CutsAtTheFirstNul) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"", ""},
        {"KPS|SERVER", "KPS|SERVER"},
        {std::string("KPS|SERVER\0junk", 15), "KPS|SERVER"},
        {std::string("\0KPS", 4), ""},
        {std::string("A\0B\0C", 5), "A"},
        {std::string("tail\0", 5), "tail"},
        {"\xFF\xFE\x01\x7F", "\xFF\xFE\x01\x7F"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProtectionManagerAccess::TrimAtNul(c.in), c.out);
}

class ClientSettingsTest : public DiscoveryTest {};

TEST_F(ClientSettingsTest, NewClientDefaultsAndUpperCasedCodes) {
    ProtectionManager pm;
    EXPECT_EQ(pm.ShortBrandCode(), "KPS");
    EXPECT_EQ(pm.ProductCode(), "");
    EXPECT_EQ(pm.TimeOut(), 3000);
    EXPECT_FALSE(pm.BroadcastEx());
    EXPECT_TRUE(pm.Replies().empty());
    EXPECT_FALSE(pm.IsConnectedTCP());
    EXPECT_EQ(pm.GetAnswer(), std::string(1, '\0'));
    EXPECT_EQ(pm.GetDefaultUDPPort(""), 3600);
    EXPECT_EQ(pm.GetDefaultTCPPort(""), 3500);

    pm.ShortBrandCode("nps");
    EXPECT_EQ(pm.ShortBrandCode(), "NPS");
    EXPECT_EQ(pm.GetDefaultUDPPort(""), 3690);
    EXPECT_EQ(pm.GetDefaultTCPPort("kps"), 3500);
    EXPECT_EQ(pm.GetDefaultUDPPort("XYZ"), 0);
    EXPECT_EQ(pm.GetDefaultTCPPort("XYZ"), 0);
    pm.ProductCode("quinta");
    EXPECT_EQ(pm.ProductCode(), "QUINTA");
    // The letters of the single-byte code page are upper-cased too; ß and µ have no capital there.
    pm.ProductCode("citt\xE0 \x9A\x9C\x9E\xFF \xDF\xB5 \xF7");
    EXPECT_EQ(pm.ProductCode(), "CITT\xC0 \x8A\x8C\x8E\x9F \xDF\xB5 \xF7");
    pm.ShortBrandCode("k\xE9s");
    EXPECT_EQ(pm.ShortBrandCode(), "K\xC9S");
    pm.ShortBrandCode("nps");
    pm.TimeOut(-5);
    EXPECT_EQ(pm.TimeOut(), -5);
    pm.BroadcastEx(true);
    EXPECT_TRUE(pm.BroadcastEx());

    const auto init = ItemsOf("ProtectionManager.Class_Initialize()");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].level, 3);
    EXPECT_EQ(init[0].text, "PROPRIETARY_SOCKET_METHOD");
}

TEST_F(ClientSettingsTest, KeyTextsFollowTheCurrentBrand) {
    ExtendedQuery& query = Query();
    const std::string kps = query.GetBrandKeyHex();
    EXPECT_EQ(kps, KeyOf("KPS"));
    EXPECT_EQ(query.GetBrandIvHex(), IvOf("KPS"));
    EXPECT_EQ(kps.size(), 64u);
    EXPECT_EQ(query.GetBrandIvHex().size(), 32u);
    query.ShortBrandCode("mps");
    EXPECT_EQ(query.ShortBrandCode(), "MPS");
    EXPECT_EQ(query.GetBrandKeyHex(), KeyOf("MPS"));
    EXPECT_NE(query.GetBrandKeyHex(), kps);
    query.ShortBrandCode("ZZZ");
    EXPECT_EQ(query.GetBrandKeyHex(), "");
    EXPECT_EQ(query.GetBrandIvHex(), "");
}

TEST_F(ClientSettingsTest, GetpRequestHasElevenFieldsEndingInTheLocalDate) {
    struct Case {
        platform::DateTime day;
        std::string product;
        std::string date;
    } cases[] = {
        {{2024, 3, 7, 23, 59, 59, 999}, "QUINTA", "20240307"},
        {{1999, 12, 31, 0, 0, 0, 0}, "", "19991231"},
        {{2031, 1, 1, 12, 0, 0, 0}, "A;B", "20310101"},
    };
    for (const auto& c : cases) {
        app.clock = c.day;
        ExtendedQuery& query = Query();
        query.ProductCode(c.product);
        for (int draw = 0; draw < 50; ++draw) {
            const std::string request = query.BuildGetpRequest();
            auto f = platform::Split(request, ';');
            // A product code holding ";" adds fields: the request carries it as given.
            const std::size_t extra = static_cast<std::size_t>(std::count(c.product.begin(), c.product.end(), ';'));
            ASSERT_EQ(f.size(), 11u + extra) << request;
            EXPECT_EQ(f[0], "GETP");
            EXPECT_EQ(f[1], "-123456789");
            ASSERT_FALSE(f[2].empty());
            EXPECT_EQ(f[2].find_first_not_of("0123456789"), std::string::npos) << f[2];
            EXPECT_LE(std::stoi(f[2]), 255);
            EXPECT_EQ(f[3] + f[4] + f[5] + f[6] + f[7], "10101");
            EXPECT_EQ(f[9 + extra], "");
            EXPECT_EQ(f.back(), c.date);
            EXPECT_NE(request.back(), ';');
        }
    }
}
