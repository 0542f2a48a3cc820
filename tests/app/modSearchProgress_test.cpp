// How far the search has come, as the search's thread reports it and a form reads it: the share of
// the bar, the terminal's line, and the waits for the next step and for the end.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>

#include "app/SearchSteps.h"

namespace {

using modSearchProgress::SearchProgress;
using namespace searchsteps;
using namespace std::chrono_literals;

TEST(SearchProgressShare, EachWaitAndTheProbeTakeTheirPartAndTheEndComesOnlyWithTheSearchs) {
    const auto t = Clock::now();
    struct Case {
        DiscoveryProgress step;
        Clock::duration since;  // how long the step has been under way
        int atLeast, atMost;
    } cases[] = {
        // Two adapters of 2 s and the probe's 3 s: 7 s in all.
        {Exchange(0, 2, 2, "10.0.0.255"), 0s, 0, 0},
        {Exchange(0, 2, 2, "10.0.0.255"), 1s, 142, 143},
        {Exchange(0, 2, 2, "10.0.0.255"), 5s, 285, 286},  // a wait counts no more than itself
        {Exchange(1, 2, 2, "10.1.255.255"), 1s, 428, 429},
        {Probe(2, 2), 0s, 571, 572},
        {Probe(2, 2), 60s, 990, 990},                      // never full before the end
        // No adapter: the probe is the whole search.
        {Probe(0, 2), 1500ms, 500, 500},
    };
    for (const auto& c : cases) {
        SearchProgress progress;
        progress.Report(c.step, t - c.since);
        const int value = progress.Permille(t);
        EXPECT_GE(value, c.atLeast) << c.step.Index << "/" << c.step.Count;
        EXPECT_LE(value, c.atMost) << c.step.Index << "/" << c.step.Count;
    }
}

TEST(SearchProgressShare, NeverGoesBackAndIsFullOnceFinished) {
    SearchProgress progress;
    const auto t = Clock::now();
    EXPECT_EQ(progress.Permille(t), 0);
    progress.Report(Exchange(0, 1, 2, "10.0.0.255"), t - 2s);
    const int before = progress.Permille(t);
    // A later report whose own share is smaller (a clock read before) does not move the bar back.
    progress.Report(Exchange(0, 1, 2, "10.0.0.255"), t);
    EXPECT_EQ(progress.Permille(t), before);
    EXPECT_FALSE(progress.Finished());
    progress.Finish();
    EXPECT_TRUE(progress.Finished());
    EXPECT_EQ(progress.Permille(t), 1000);
    progress.WaitUntilFinished();  // returns at once
}

TEST(SearchProgressShare, TheTerminalLineNamesTheStep) {
    SearchProgress progress;
    EXPECT_EQ(progress.Line(), "Ricerca delle postazioni in corso...");
    progress.Report(Exchange(1, 3, 2, "172.22.255.255"), Clock::now());
    EXPECT_EQ(progress.Line(), "Ricerca delle postazioni in corso... 2/3 (172.22.255.255)");
    progress.Report(Probe(3, 2), Clock::now());
    EXPECT_EQ(progress.Line(), "Ricerca delle postazioni in corso... (127.0.0.1)");
}

TEST(SearchProgressShare, WaitingForTheEndSleepsUntilAnotherThreadFinishes) {
    SearchProgress progress;
    std::thread search([&progress] {
        progress.Report(Exchange(0, 1, 0, "10.0.0.255"), Clock::now());
        progress.Finish();
    });
    progress.WaitUntilFinished();
    EXPECT_TRUE(progress.Finished());
    search.join();
}

TEST(SearchProgressShare, WaitingForTheNextStepWakesForEachNewReportAndEndsWithTheSearch) {
    SearchProgress progress;
    std::uint64_t seen = 0;
    progress.Report(Exchange(0, 2, 2, "10.0.0.255"), Clock::now());
    progress.Report(Exchange(1, 2, 2, "10.1.255.255"), Clock::now());
    // Both reports came before the wait: one wake, for the latest.
    ASSERT_TRUE(progress.WaitForNextStep(seen));
    EXPECT_EQ(seen, 2u);

    std::thread search([&progress] {
        progress.Report(Probe(2, 2), Clock::now());
    });
    ASSERT_TRUE(progress.WaitForNextStep(seen)) << "woken by the probe's report";
    EXPECT_EQ(seen, 3u);
    search.join();

    std::thread end([&progress] { progress.Finish(); });
    EXPECT_FALSE(progress.WaitForNextStep(seen)) << "woken by the end, with no step to show";
    end.join();
    EXPECT_FALSE(progress.WaitForNextStep(seen)) << "and at once from then on";
}

}  // namespace
