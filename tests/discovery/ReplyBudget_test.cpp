// What one discovery keeps is bounded: answers past the budget are read and dropped, counted and
// traced; a sender already heard cannot take the place of a station heard later; duplicates stay
// duplicates. Small budgets through the test seam, real answers on loopback.
#include "DiscoveryFixture.h"

#include <chrono>
#include <sstream>

#include "discovery/ReplyBudgetTesting.h"
#include "platform/TestHooks.h"
#include "tools/scan/modScan.h"

using namespace discoverytest;
using namespace std::chrono_literals;

namespace {

const std::string NO_BRAND = "ZZZ";  // keeps the local probe off every real port
// Trace source of the note written when a discovery's budget is reached.
const char* const BUDGET_SOURCE = "ProtectionManager.SocketUDP_DataArrival()";
// Trace source of the counts written after the wait: "Dropped Count=" and "Address Count=".
const char* const WAIT_SOURCE = "ProtectionManager.Broadcast()";

// Sets the budget of every client made while it lives.
class BudgetOf {
public:
    // Puts the given budget in place and keeps the one it replaced. The destructor restores that
    // one, so a test leaves the process budget as it found it, even when an assertion ends the
    // test early.
    explicit BudgetOf(ReplyCollection::Budget budget) : previous_(replytesting::SetProcessBudget(budget)) {}
    ~BudgetOf() { replytesting::SetProcessBudget(previous_); }

private:
    ReplyCollection::Budget previous_;
};

// Packs the shared limit (bytes, entries) and the reserve for first answers of new senders (bytes,
// entries). For example, Budget(100, 3, 100, 2) keeps three answers from anyone, plus the first
// answers of two senders not heard before.
ReplyCollection::Budget Budget(std::size_t bytes, std::size_t entries, std::size_t firstBytes, std::size_t firstEntries) {
    return {{bytes, entries}, {firstBytes, firstEntries}};
}

// One answer as handed to Add: its text and its sender. An empty sender counts as one sender, as
// the "unknown sender" case shows: u2 is dropped after u1.
struct Arrival {
    std::string text;
    std::string sender;
};

}  // namespace

// Tracing the second case: a1, a2 and a3 fill the three shared entries. a4 and b2 come from
// senders already heard and are dropped. b1 and c1 are first answers and take both reserve slots,
// so d1 finds the reserve full and is the third drop.
TEST(ReplyBudgetTest, TheBudgetBoundsEntriesAndBytesAndKeepsRoomForNewSenders) {
    struct Case {
        std::string name;
        ReplyCollection::Budget budget;
        std::vector<Arrival> arrivals;
        std::vector<std::string> kept;
        // A case-insensitive copy of a kept answer is not a drop, but a copy of a dropped one is.
        // The fourth case counts both kps|z and KPS|Z, and the duplicate Kps|Y does not make B
        // heard, so b1 still takes the reserve.
        std::size_t dropped;
    } cases[] = {
        {"within the budget nothing is dropped", Budget(100, 3, 0, 0),
         {{"a1", "A"}, {"a2", "A"}, {"b1", "B"}}, {"a1", "a2", "b1"}, 0},
        {"a sender heard before gets nothing past the shared limit, a new one its first answer",
         Budget(100, 3, 100, 2),
         {{"a1", "A"}, {"a2", "A"}, {"a3", "A"}, {"a4", "A"}, {"b1", "B"}, {"b2", "B"}, {"c1", "C"}, {"d1", "D"}},
         {"a1", "a2", "a3", "b1", "c1"}, 3},
        {"bytes bound like entries, to the byte", Budget(10, 100, 5, 100),
         {{"aaaa", "A"}, {"bbbb", "A"}, {"cc", "A"}, {"d", "A"}, {"eeeeee", "B"}, {"fffff", "C"}},
         {"aaaa", "bbbb", "cc", "fffff"}, 2},
        {"duplicates past the budget are duplicates, not drops", Budget(100, 2, 100, 1),
         {{"kps|x", "A"}, {"kps|y", "A"}, {"KPS|X", "A"}, {"Kps|Y", "B"}, {"kps|z", "A"}, {"KPS|Z", "A"},
          {"b1", "B"}, {"B1", "C"}},
         {"kps|x", "kps|y", "b1"}, 2},
        {"an unknown sender is one sender", Budget(100, 1, 100, 1),
         {{"u1", ""}, {"u2", ""}, {"v1", "V"}}, {"u1", "v1"}, 1},
        {"a first answer larger than the reserve is dropped", Budget(4, 1, 4, 1),
         {{"abcd", "A"}, {"bigger", "B"}, {"tiny", "C"}}, {"abcd", "tiny"}, 1},
        {"no budget keeps nothing", Budget(0, 0, 0, 0), {{"a", "A"}, {"", "B"}}, {}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // In the byte case, cc brings the shared bytes to exactly 10 and is kept, while d would
        // make 11. eeeeee (6 bytes) is larger than the 5-byte reserve, while fffff fits it
        // exactly.
        ReplyCollection col(c.budget);
        for (const auto& a : c.arrivals) col.Add(a.text, {a.sender});
        EXPECT_EQ(col.Items(), c.kept);
        EXPECT_EQ(col.DroppedCount(), c.dropped);

        // Emptied for the next discovery: counts and senders go, the budget stays.
        col.Clear();
        EXPECT_EQ(col.DroppedCount(), 0u);
        // The replay gives the same result only if Clear forgot both the kept texts and the
        // senders heard.
        for (const auto& a : c.arrivals) col.Add(a.text, {a.sender});
        EXPECT_EQ(col.Items(), c.kept);
        EXPECT_EQ(col.DroppedCount(), c.dropped);
    }
}

TEST(ReplyBudgetTest, TheDefaultBudgetHoldsTheLargestNetworkWhole) {
    // 20,000 stations of ordinary answers and 32 answers of the largest size, all from distinct
    // senders, then the same again from one sender that has been heard.
    ReplyCollection col(ReplyCollection::DEFAULT_BUDGET);
    const std::string filler(200, 'x');
    for (int i = 0; i < 20000; ++i)
        ASSERT_TRUE(col.Add("KPS|EXTSERVER|S" + std::to_string(i) + ":3500;10.1.0.1:3500|KORVAN|S|QUINTA|" + filler,
                            {"10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250)}))
            << i;
    // MAX_ANSWER_BYTES - 8 letters plus an eight-digit number make each of these answers exactly
    // MAX_ANSWER_BYTES long.
    for (int i = 0; i < 32; ++i)
        ASSERT_TRUE(col.Add(std::string(ReplyCollection::MAX_ANSWER_BYTES - 8, 'L') + std::to_string(10000000 + i),
                            {"10.2.0." + std::to_string(i)}))
            << i;
    EXPECT_EQ(col.DroppedCount(), 0u);

    // A flood from one sender heard already fills the shared limit, then loses every answer; a
    // station heard for the first time after it still gets in.
    std::size_t kept = col.Count();
    for (int i = 0; i < 400; ++i) col.Add(std::string(ReplyCollection::MAX_ANSWER_BYTES - 8, 'F') + std::to_string(i), {"10.9.9.9"});
    EXPECT_GT(col.DroppedCount(), 0u);
    // A sender not heard before still takes the reserve after the flood.
    EXPECT_TRUE(col.Add("KPS|SERVER|late|KORVAN|late||", {"10.3.0.1"}));
    std::size_t bytes = 0;
    for (const auto& item : col.Items()) bytes += item.size();
    const auto& budget = ReplyCollection::DEFAULT_BUDGET;
    // Whatever was dropped, the kept total never passes the shared limit plus the reserve, in
    // bytes or in entries.
    EXPECT_LE(bytes, budget.Shared.Bytes + budget.FirstAnswers.Bytes);
    EXPECT_LE(col.Count(), budget.Shared.Entries + budget.FirstAnswers.Entries);
    EXPECT_GT(col.Count(), kept);
}

// Stations are told apart by the address an answer comes from; the loopback peer answers from
// 127.0.0.2 and 127.0.0.3 through sockets bound to them.
const char* const WINE_SENDS_FROM_ONE_ADDRESS =
    "under Wine a datagram socket bound to 127.0.0.2 sends from 127.0.0.1 (as measured), so no answer "
    "comes from a second station; the cases with other senders run on Linux";

class ReplyBudgetRunTest : public DiscoveryTest {
protected:
    ReplyBudgetRunTest() : DiscoveryTest(3) {}

    // Counts trace items of one source at exactly this level whose text starts with the prefix;
    // rfind at position 0 tests for a start.
    std::size_t CountItems(int level, const std::string& source, const std::string& prefix) const {
        std::size_t n = 0;
        for (const auto& item : ItemsOf(source))
            if (item.level == level && item.text.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};

TEST_F(ReplyBudgetRunTest, AnswersPastTheBudgetAreCountedAndTracedOnce) {
    struct Case {
        std::string name;
        std::vector<LoopbackUdpPeer::Answer> script;
        std::vector<std::string> kept;  // in order of arrival
        std::size_t dropped;
    } cases[] = {
        {"within the budget",
         {{"KPS|SERVER|a|KORVAN|a||", 0ms, 1}, {"KPS|SERVER|b|KORVAN|b||", 0ms, 1}, {"kps|server|a|korvan|A||", 0ms, 5}},
         {"KPS|SERVER|a|KORVAN|a||", "KPS|SERVER|b|KORVAN|b||"}, 0},
        {"one sender past the budget, stations heard later still listed",
         {{"KPS|SERVER|f1|KORVAN|f||", 0ms, 1}, {"KPS|SERVER|f2|KORVAN|f||", 0ms, 1}, {"KPS|SERVER|f3|KORVAN|f||", 0ms, 1},
          {"KPS|SERVER|f4|KORVAN|f||", 0ms, 1}, {"KPS|SERVER|f5|KORVAN|f||", 0ms, 1},
          {"kps|server|F1|korvan|F||", 0ms, 7},  // a duplicate, not a drop
          {"KPS|SERVER|f5|KORVAN|f||", 0ms, 2},  // dropped again
          {"KPS|SERVER|h1|KORVAN|honest||", 100ms, 1, "127.0.0.2"},
          {"KPS|SERVER|h2|KORVAN|honest||", 100ms, 1, "127.0.0.2"},
          {"KPS|SERVER|h3|KORVAN|other||", 150ms, 1, "127.0.0.3"}},
         {"KPS|SERVER|f1|KORVAN|f||", "KPS|SERVER|f2|KORVAN|f||", "KPS|SERVER|f3|KORVAN|f||", "KPS|SERVER|h1|KORVAN|honest||",
          "KPS|SERVER|h3|KORVAN|other||"},
         5},
        {"a duplicate after exactly one drop says nothing more",
         {{"KPS|SERVER|f1|KORVAN|f||", 0ms, 1}, {"KPS|SERVER|f2|KORVAN|f||", 0ms, 1}, {"KPS|SERVER|f3|KORVAN|f||", 0ms, 1},
          {"KPS|SERVER|f4|KORVAN|f||", 0ms, 1}, {"kps|server|F2|korvan|F||", 0ms, 3}},
         {"KPS|SERVER|f1|KORVAN|f||", "KPS|SERVER|f2|KORVAN|f||", "KPS|SERVER|f3|KORVAN|f||"}, 1},
    };
    // Set before the loop, so every ProtectionManager made in it gets three shared entries and two
    // first-answer slots. For these short answers, 4096 bytes never becomes the bound.
    const BudgetOf budget(Budget(4096, 3, 4096, 2));
    bool leftOut = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A case with a from address needs answers from a second loopback address. Under Wine such
        // a case is left out, and the whole test is reported as skipped only after the other cases
        // have run.
        const bool otherSenders = std::any_of(c.script.begin(), c.script.end(), [](const auto& a) { return !a.from.empty(); });
        if (otherSenders && platform::RunningUnderWine()) {
            leftOut = true;
            continue;
        }
        // Each case starts with a fresh trace and no log file, so the counts of trace items below
        // see only this case's run.
        Trace::ResetForTests();
        std::filesystem::remove(app.Path() / "logs" / "run.logx");
        LoopbackUdpPeer station(c.script);
        ProtectionManager pm;
        pm.DirectBroadcast(NO_BRAND, "127.0.0.1", station.Port(), 1);
        EXPECT_EQ(pm.Replies(), c.kept);
        EXPECT_EQ(pm.DroppedReplies(), c.dropped);
        // A discovery without drops writes neither the budget note nor a dropped count.
        if (c.dropped == 0) {
            EXPECT_EQ(CountItems(2, BUDGET_SOURCE, "Budget reached"), 0u);
            EXPECT_EQ(CountItems(2, WAIT_SOURCE, "Dropped Count="), 0u);
        } else {
            EXPECT_TRUE(HasItem(2, BUDGET_SOURCE,
                                "Budget reached: 4096 bytes, 3 entries, and for first answers of new senders 4096 bytes, "
                                "2 entries more; further answers are dropped"));
            // The budget note is written once per discovery, however many answers are dropped
            // after it.
            EXPECT_EQ(CountItems(2, BUDGET_SOURCE, "Budget reached"), 1u);
            EXPECT_TRUE(HasItem(2, WAIT_SOURCE, "Dropped Count=" + std::to_string(c.dropped)));
        }
        // Address Count at level 3 counts only the kept entries.
        EXPECT_TRUE(HasItem(3, WAIT_SOURCE, "Address Count=" + std::to_string(c.kept.size())));
    }
    if (leftOut) GTEST_SKIP() << WINE_SENDS_FROM_ONE_ADDRESS;
}

TEST_F(ReplyBudgetRunTest, AFloodOfDistinctAnswersStaysWithinTheBudgetAndALateStationIsListed) {
    if (platform::RunningUnderWine()) GTEST_SKIP() << WINE_SENDS_FROM_ONE_ADDRESS;
    // Thousands of distinct answers at once from one station, then an honest one from another
    // address once the flood has been read.
    std::vector<LoopbackUdpPeer::Answer> script;
    // Each flood answer is about 330 bytes, so 100 of them take about 33 KiB. The 100-entry limit
    // is therefore reached long before the 64 KiB one.
    for (int i = 0; i < 3000; ++i)
        script.push_back({"KPS|SERVER|flood-" + std::to_string(i) + "|KORVAN|" + std::string(300, 'f') + "||", 0ms, 1});
    script.push_back({"KPS|SERVER|10.0.0.7|KORVAN|honest||", 400ms, 1, "127.0.0.2"});
    const BudgetOf budget(Budget(64 * 1024, 100, 1024, 4));
    LoopbackUdpPeer station(script);
    ProtectionManager pm;
    const auto entries = pm.DirectBroadcast(NO_BRAND, "127.0.0.1", station.Port(), 1);

    // 100 shared entries plus the honest answer.
    ASSERT_EQ(pm.Replies().size(), 101u);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(pm.Replies()[i], script[i].bytes) << "the first ones are kept";
    EXPECT_EQ(pm.Replies().back(), "KPS|SERVER|10.0.0.7|KORVAN|honest||");
    EXPECT_NE(std::find(entries.begin(), entries.end(), "KPS|SERVER|10.0.0.7|KORVAN|honest||"), entries.end());
    EXPECT_GT(pm.DroppedReplies(), 0u);
    // At most 3000 - 100 = 2900 can be dropped; fewer are accepted, since not every datagram of
    // the flood need be read.
    EXPECT_LE(pm.DroppedReplies(), 2900u);
    EXPECT_TRUE(HasItem(2, WAIT_SOURCE, "Dropped Count=" + std::to_string(pm.DroppedReplies())));

    // The next discovery starts with the whole budget again.
    LoopbackUdpPeer quiet({{"KPS|SERVER|q|KORVAN|q||", 0ms, 1}});
    EXPECT_EQ(pm.DirectBroadcast(NO_BRAND, "127.0.0.1", quiet.Port(), 1), std::vector<std::string>{"KPS|SERVER|q|KORVAN|q||"});
    // DroppedReplies counts the latest discovery only.
    EXPECT_EQ(pm.DroppedReplies(), 0u);
}

TEST_F(ReplyBudgetRunTest, TheScanSaysHowManyAnswersAndSendersItDroppedOnStandardErrorOnly) {
    // With no reserve and two entries, any third answer is dropped, whoever sends it.
    const BudgetOf budget(Budget(4096, 2, 0, 0));
    // Builds the expected standard-error line around the phrase giving the counts and the verb's
    // number.
    const auto Dropped = [](const std::string& what) {
        return "lumora-scan: " + what +
               " dropped, not listed: this discovery had already stored as many answers as it keeps (a flood of "
               "answers, or of forged senders, fills it up), so a station may be missing from the list\n";
    };
    struct Case {
        std::vector<LoopbackUdpPeer::Answer> script;
        std::string out, err;
    } cases[] = {
        {{{"KPS|SERVER|b|KORVAN|b||", 0ms, 1}, {"KPS|SERVER|a|KORVAN|a||", 0ms, 1}, {"KPS|SERVER|c|KORVAN|c||", 0ms, 1}},
         "KPS|SERVER|a|KORVAN|a||\nKPS|SERVER|b|KORVAN|b||\n",
         Dropped("1 answer from 1 sender was")},
        {{{"KPS|SERVER|b|KORVAN|b||", 0ms, 1}, {"KPS|SERVER|a|KORVAN|a||", 0ms, 1}, {"KPS|SERVER|c|KORVAN|c||", 0ms, 1},
          {"KPS|SERVER|d|KORVAN|d||", 0ms, 1}},
         "KPS|SERVER|a|KORVAN|a||\nKPS|SERVER|b|KORVAN|b||\n",
         Dropped("2 answers from 1 sender were")},
        // Three answers dropped, from two addresses: the count of senders is of distinct ones.
        {{{"KPS|SERVER|b|KORVAN|b||", 0ms, 1}, {"KPS|SERVER|a|KORVAN|a||", 0ms, 1},
          {"KPS|SERVER|c|KORVAN|c||", 0ms, 1, "127.0.0.2"}, {"KPS|SERVER|d|KORVAN|d||", 0ms, 1, "127.0.0.3"},
          {"KPS|SERVER|e|KORVAN|e||", 0ms, 1, "127.0.0.3"}},
         "KPS|SERVER|a|KORVAN|a||\nKPS|SERVER|b|KORVAN|b||\n",
         Dropped("3 answers from 2 distinct senders were")},
        {{{"KPS|SERVER|b|KORVAN|b||", 0ms, 1}, {"kps|server|B|korvan|B||", 0ms, 3}}, "KPS|SERVER|b|KORVAN|b||\n", ""},
    };
    bool leftOut = false;
    for (const auto& c : cases) {
        const bool otherSenders = std::any_of(c.script.begin(), c.script.end(), [](const auto& a) { return !a.from.empty(); });
        if (otherSenders && platform::RunningUnderWine()) {
            leftOut = true;
            continue;
        }
        LoopbackUdpPeer station(c.script);
        std::ostringstream out, err;
        // The scan reports EXIT_FOUND whether or not answers were dropped.
        EXPECT_EQ(modScan::RunScan({"--host", "127.0.0.1", "--port", std::to_string(station.Port()), "--wait", "1"}, out, err,
                                   false),
                  modScan::EXIT_FOUND);
        // Standard output lists the kept entries sorted, one per line: a comes before b, though b
        // arrived first. The drop line appears only on standard error, and a run with duplicates
        // but no drops writes nothing there.
        EXPECT_EQ(out.str(), c.out);
        EXPECT_EQ(err.str(), c.err);
    }
    if (leftOut) GTEST_SKIP() << WINE_SENDS_FROM_ONE_ADDRESS;
}
