#include "app/qt/frmSearchProgress.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "app/modSearchProgress.h"
#include "app/modServerList.h"
#include "app/qt/frmServerList.h"

namespace {

// The layout is kept in twips, 15 to a pixel at 96 dots per inch, as the server list's.
constexpr int Px(int twips) { return (twips + 7) / 15; }

// Often enough for the bar to move smoothly through a 2-second wait; the timer sleeps between.
constexpr int kRedrawMs = 100;

enum LoopResult { SearchFinished = 0, SearchCancelled = 1 };

}  // namespace

frmSearchProgress::frmSearchProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmSearchProgress"));
    setWindowTitle(ScreenText(modServerList::TITLE));
    setWindowIcon(WindowIcon());
    setFixedSize(Px(5550), Px(1560));
    setSizeGripEnabled(false);

    m_lblSearch = new QLabel(ScreenText(modSearchProgress::SEARCH_TEXT), this);
    m_lblSearch->setObjectName(QStringLiteral("lblSearch"));
    m_lblSearch->setGeometry(Px(120), Px(120), Px(5295), Px(300));

    m_prgSearch = new QProgressBar(this);
    m_prgSearch->setObjectName(QStringLiteral("prgSearch"));
    m_prgSearch->setGeometry(Px(120), Px(480), Px(5295), Px(375));
    m_prgSearch->setRange(0, 1000);
    m_prgSearch->setValue(0);
    m_prgSearch->setTextVisible(false);

    m_btnAnnulla = new QPushButton(QStringLiteral("&") + ScreenText(modSearchProgress::CANCEL_TEXT), this);
    m_btnAnnulla->setObjectName(QStringLiteral("btnAnnulla"));
    m_btnAnnulla->setGeometry(Px(3960), Px(1080), Px(1455), Px(375));
    // Enter must not end a search by accident: only a click, Alt+A or Escape cancels.
    m_btnAnnulla->setAutoDefault(false);
    connect(m_btnAnnulla, &QPushButton::clicked, this, [this] { reject(); });
}

void frmSearchProgress::reject() {
    // "Annulla", Escape and the window's close button all cancel the search.
    if (m_loop) m_loop->exit(SearchCancelled);
}

bool frmSearchProgress::Run(modSearchProgress::SearchProgress& progress) {
    using Clock = modSearchProgress::SearchProgress::Clock;
    QEventLoop loop;
    m_loop = &loop;
    QTimer redraw;
    redraw.setInterval(kRedrawMs);
    auto update = [this, &progress, &loop] {
        m_prgSearch->setValue(progress.Permille(Clock::now()));
        if (progress.Finished()) loop.exit(SearchFinished);
    };
    connect(&redraw, &QTimer::timeout, this, update);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(0, 0), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    // The window goes away before the list or the message box comes: that must not count as the
    // program's last window closing.
    const bool quitOnLast = QGuiApplication::quitOnLastWindowClosed();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    show();
    redraw.start();
    QTimer::singleShot(0, this, update);
    const int result = loop.exec();
    redraw.stop();
    m_loop = nullptr;
    hide();
    QGuiApplication::setQuitOnLastWindowClosed(quitOnLast);
    return result == SearchFinished;
}
