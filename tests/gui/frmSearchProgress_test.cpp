// The search's progress window through its real widgets, fed as the search thread feeds it.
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

#include "app/SearchSteps.h"

namespace {

using modSearchProgress::SearchProgress;
using namespace searchsteps;
using namespace std::chrono_literals;

// Runs `inside` once the window's events run, and the window until the search ends or is cancelled.
bool RunWindow(frmSearchProgress& window, SearchProgress& progress, std::function<void()> inside) {
    // The zero-delay timer fires only once Run is handling events. Because it is tied to the
    // window, it is dropped if the window goes first.
    QTimer::singleShot(0, &window, std::move(inside));
    // Run returns true when the search finished and false when the window was cancelled, as the
    // tests below check.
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
        // Reports come from another thread, so the bar moves only after the window has handled
        // them. qWaitFor keeps events running until the value arrives or five seconds pass.
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.prgSearch()->value() >= 142; }, 5000));
        early = window.prgSearch()->value();
        std::thread([&progress] { progress.Report(Probe(2, 2), Clock::now()); }).join();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.prgSearch()->value() >= 571; }, 5000));
        later = window.prgSearch()->value();
        // The bar is still short of 1000, the value it holds once the search finishes.
        EXPECT_LT(later, 1000);
        // Finish from another thread ends Run with true and hides the window.
        std::thread([&progress] { progress.Finish(); }).join();
    });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(window.isVisible());
    EXPECT_LT(early, later);
    EXPECT_EQ(window.prgSearch()->value(), 1000);
}

TEST(SearchProgressWindow, AnnullaEscapeAndTheFrameCancelTheSearch) {
    // These are four ways a user can cancel, each run against a fresh window and a fresh search.
    const std::vector<std::pair<const char*, std::function<void(frmSearchProgress&)>>> ways = {
        {"Annulla clicked", [](frmSearchProgress& w) { QTest::mouseClick(w.btnAnnulla(), Qt::LeftButton); }},
        {"Alt+A", [](frmSearchProgress& w) {
             // The key goes to the focused widget, as a real keystroke would, falling back to the
             // window.
             QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_A, Qt::AltModifier);
         }},
        {"Escape", [](frmSearchProgress& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"closed from the frame", [](frmSearchProgress& w) { w.close(); }},
    };
    for (const auto& [name, cancel] : ways) {
        frmSearchProgress window;
        SearchProgress progress;
        // A step is reported before Run, so the window starts in the middle of a search.
        progress.Report(Exchange(0, 1, 2, "10.0.0.255"), Clock::now());
        const bool finished = RunWindow(window, progress, [&window, &cancel = cancel] {
            // The window must be active for keys to reach it.
            window.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
            cancel(window);
        });
        EXPECT_FALSE(finished) << name;
        EXPECT_FALSE(window.isVisible()) << name;
        // Run returns false and the window is hidden, but nothing calls Finish on the progress.
        EXPECT_FALSE(progress.Finished()) << name << ": the search itself is not told";
    }
}

TEST(SearchProgressWindow, ASearchOverBeforeTheWindowRunsClosesItAtOnce) {
    frmSearchProgress window;
    SearchProgress progress;
    // When Finish comes before Run, Run returns true at once and the window is not left showing.
    progress.Finish();
    EXPECT_TRUE(window.Run(progress));
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
