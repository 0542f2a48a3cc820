#pragma once
// frmServerList: the server list dialog. One line per server entry, the station's name; "&Conferma"
// writes the selected name to the selection file, "&Annulla" writes nothing into it, and either
// closes the dialog. Closing it from the window frame writes nothing at all.
#include <QDialog>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class QIcon;
class QString;

// A text of the program (windows-1252 bytes) as the screen shows it; the message box uses it too.
QString ScreenText(const std::string& bytes);
// The program's icon in its 16, 32 and 48 pixel pictures; the progress window uses it too.
QIcon WindowIcon();

class frmServerList : public QDialog {
public:
    explicit frmServerList(QWidget* parent = nullptr);

    // The server entries, in listing order; set before the dialog is shown.
    void cServer(std::vector<std::string> colValue);
    const std::vector<std::string>& cServer() const { return m_colServer; }

    QListWidget* lstServer() const { return m_lstServer; }
    QPushButton* btnCommand(std::int16_t Index) const { return m_btnCommand.at(static_cast<std::size_t>(Index)); }

    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Form_Load();
    void btnCommand_Click(std::int16_t Index);

    std::vector<std::string> m_colServer;
    std::vector<std::string> m_lines;  // the names as bytes, line by line
    bool m_blnLoaded = false;
    QListWidget* m_lstServer = nullptr;
    std::array<QPushButton*, 2> m_btnCommand{};
};
