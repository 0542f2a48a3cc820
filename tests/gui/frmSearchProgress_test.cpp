// The search's progress window through its real widgets, fed as the search thread feeds it, and
// the share of the search it draws.
#include "app/qt/frmSearchProgress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/modSearchProgress.h"

namespace {

using modSearchProgress::SearchProgress;
using Clock = SearchProgress::Clock;
using namespace std::chrono_literals;

DiscoveryProgress Exchange(std::size_t index, std::size_t count, std::int32_t wait, const char* address) {
    return DiscoveryProgress{DiscoveryProgress::Step::Exchange, index, count, address, wait};
}
DiscoveryProgress Probe(std::size_t count, std::int32_t wait) {
    return DiscoveryProgress{DiscoveryProgress::Step::LocalProbe, count, count, "127.0.0.1", wait};
}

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

// Runs `inside` once the window's events run, and the window until the search ends or is cancelled.
bool RunWindow(frmSearchProgress& window, SearchProgress& progress, std::function<void()> inside) {
    QTimer::singleShot(0, &window, std::move(inside));
    return window.Run(progress);
}

TEST(SearchProgressWindow, AppearsAdvancesWithTheSearchAndClosesWhenItEnds) {
    frmSearchProgress window;
    SearchProgress progress;
    int early = -1, later = -1;
    const bool finished = RunWindow(window, progress, [&] {
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Ricerca Server"));
        EXPECT_EQ(window.lblSearch()->text(), QStringLiteral("Ricerca delle postazioni in corso..."));
        EXPECT_EQ(window.btnAnnulla()->text(), QStringLiteral("&Annulla"));
        // Enter, typed by someone impatient, does not end the search.
        QTest::keyClick(&window, Qt::Key_Return);
        // The search's own thread reports its steps.
        std::thread([&progress] { progress.Report(Exchange(0, 2, 2, "10.0.0.255"), Clock::now() - 1s); }).join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.prgSearch()->value() >= 142; }, 5000));
        early = window.prgSearch()->value();
        std::thread([&progress] { progress.Report(Probe(2, 2), Clock::now()); }).join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.prgSearch()->value() >= 571; }, 5000));
        later = window.prgSearch()->value();
        EXPECT_LT(later, 1000);
        std::thread([&progress] { progress.Finish(); }).join();
    });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(window.isVisible());
    EXPECT_LT(early, later);
    EXPECT_EQ(window.prgSearch()->value(), 1000);
}

TEST(SearchProgressWindow, AnnullaEscapeAndTheFrameCancelTheSearch) {
    const std::vector<std::pair<const char*, std::function<void(frmSearchProgress&)>>> ways = {
        {"Annulla clicked", [](frmSearchProgress& w) { QTest::mouseClick(w.btnAnnulla(), Qt::LeftButton); }},
        {"Alt+A", [](frmSearchProgress& w) {
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_A, Qt::AltModifier);
         }},
        {"Escape", [](frmSearchProgress& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"closed from the frame", [](frmSearchProgress& w) { w.close(); }},
    };
    for (const auto& [name, cancel] : ways) {
        frmSearchProgress window;
        SearchProgress progress;
        progress.Report(Exchange(0, 1, 2, "10.0.0.255"), Clock::now());
        const bool finished = RunWindow(window, progress, [&window, &cancel = cancel] {
            window.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
            cancel(window);
        });
        EXPECT_FALSE(finished) << name;
        EXPECT_FALSE(window.isVisible()) << name;
        EXPECT_FALSE(progress.Finished()) << name << ": the search itself is not told";
    }
}

TEST(SearchProgressWindow, ASearchOverBeforeTheWindowRunsClosesItAtOnce) {
    frmSearchProgress window;
    SearchProgress progress;
    progress.Finish();
    EXPECT_TRUE(window.Run(progress));
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
