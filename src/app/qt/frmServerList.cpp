/*
 * Builds the server list dialog with Qt widgets: a fixed-size window laid out in twips, holding a
 * list box and two buttons. The entries are handed in through cServer before the dialog is shown.
 * The first time it becomes visible, setVisible loads the lines through modServerList::ListLines
 * and centres the window on the primary screen. Either button reads the selected row, passes the
 * button's index and that row to modServerList::ChosenText, writes the result and closes the
 * dialog. Escape is swallowed, so it closes nothing.
 */
#include "app/qt/frmServerList.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include "app/modServerList.h"
#include "platform/CodePage.h"

namespace {

// The layout is kept in twips, 15 to a pixel at 96 dots per inch.
constexpr int Px(int twips) { return (twips + 7) / 15; }

// A list box that, like the system's own, has no current line until the user picks one: the
// first arrow key then selects the first line rather than the second.
class ServerListBox : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QListWidget::focusInEvent(event);
        // Runs after the base handler, which may have made a row current; only when no row is
        // selected, so a row the user picked survives a later refocus.
        if (selectionModel() && !selectionModel()->hasSelection()) selectionModel()->clearCurrentIndex();
    }
};

}  // namespace

QIcon WindowIcon() {
    QIcon icon;
    // Each size gets its own picture, e.g. 32 gives ":/lumora/lumora-32.png" at 32 by 32.
    for (const int size : {16, 32, 48}) icon.addFile(QStringLiteral(":/lumora/lumora-%1.png").arg(size), QSize(size, size));
    return icon;
}

QString ScreenText(const std::string& bytes) {
    // QString::fromUtf8 reads UTF-8, so the windows-1252 bytes are converted first; the explicit
    // size keeps a zero byte from cutting the text short.
    const std::string utf8 = platform::Windows1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

frmServerList::frmServerList(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("frmServerList"));
    setWindowTitle(ScreenText(modServerList::TITLE));
    setWindowIcon(WindowIcon());
    // Px rounds to the nearest pixel: 5550 twips gives (5550 + 7) / 15 = 370, and 4215 gives 281.
    setFixedSize(Px(5550), Px(4215));
    setSizeGripEnabled(false);

    m_lstServer = new ServerListBox(this);
    m_lstServer->setObjectName(QStringLiteral("lstServer"));
    m_lstServer->setGeometry(Px(120), Px(120), Px(5295), Px(3570));
    m_lstServer->setSelectionMode(QAbstractItemView::SingleSelection);
    m_lstServer->setSortingEnabled(false);

    const char* const captions[] = {"&Annulla", "&Conferma"};
    const int lefts[] = {3960, 2400};
    // Each lambda captures its own index, so a click reaches btnCommand_Click with the same number
    // that btnCommand and m_btnCommand use.
    for (std::int16_t index = 0; index < 2; ++index) {
        auto* button = new QPushButton(QString::fromLatin1(captions[index]), this);
        button->setObjectName(QStringLiteral("btnCommand_%1").arg(index));
        button->setGeometry(Px(lefts[index]), Px(3760), Px(1455), Px(375));
        connect(button, &QPushButton::clicked, this, [this, index] { btnCommand_Click(index); });
        m_btnCommand[static_cast<std::size_t>(index)] = button;
    }
    btnCommand(modServerList::BTN_CONFERMA)->setDefault(true);

    // Tab order: the list, "&Annulla", "&Conferma".
    setTabOrder(m_lstServer, btnCommand(modServerList::BTN_ANNULLA));
    setTabOrder(btnCommand(modServerList::BTN_ANNULLA), btnCommand(modServerList::BTN_CONFERMA));
    m_lstServer->setFocus();
}

void frmServerList::cServer(std::vector<std::string> colValue) {
    m_colServer = std::move(colValue);
}

void frmServerList::setVisible(bool visible) {
    // m_blnLoaded limits loading and centring to the first show; later shows keep the list, the
    // selection and the position.
    if (visible && !m_blnLoaded) {
        m_blnLoaded = true;
        Form_Load();
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(0, 0), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::setVisible(visible);
}

void frmServerList::Form_Load() {
    m_lstServer->clear();
    // Kept so that btnCommand_Click maps a row back to the same bytes the list shows.
    m_lines = modServerList::ListLines(m_colServer);
    for (const auto& line : m_lines) m_lstServer->addItem(ScreenText(line));
    m_lstServer->clearSelection();
    // Leaves no row current as well as none selected, so ServerListBox keeps it that way on focus.
    m_lstServer->setCurrentRow(-1);
    m_lstServer->setFocus();
}

void frmServerList::btnCommand_Click(std::int16_t Index) {
    // Stays -1 when no row is selected; with single selection there is at most one row to read.
    int selected = -1;
    const auto rows = m_lstServer->selectionModel()->selectedRows();
    if (!rows.isEmpty()) selected = rows.first().row();
    modServerList::WriteSelection(modServerList::ChosenText(Index, m_lines, selected));
    // Unloading the dialog: with no window left, the program ends.
    done(Index == modServerList::BTN_CONFERMA ? QDialog::Accepted : QDialog::Rejected);
}

void frmServerList::keyPressEvent(QKeyEvent* event) {
    // No button of this dialog answers Escape.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        event->accept();
        return;
    }
    // Every other key, Enter on the default "&Conferma" among them, takes the dialog's usual
    // handling.
    QDialog::keyPressEvent(event);
}
