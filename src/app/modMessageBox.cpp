#include "app/modMessageBox.h"

#include <QMessageBox>
#include <QString>

#include <iostream>

#include "app/modTerminalForm.h"
#include "platform/MessageBox.h"
#include "platform/CodePage.h"

namespace modMessageBox {

namespace {

modServerList::Form g_form = modServerList::Form::Terminal;

QString ScreenText(const std::string& bytes) {
    const std::string utf8 = platform::Windows1252ToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace

void Install(modServerList::Form form) {
    g_form = form;
    platform::SetMessageBoxHandler(
        [](const std::string& text, const std::string& caption, std::int32_t type) { return Show(text, caption, type); });
}

std::int32_t Show(const std::string& text, const std::string& title, std::int32_t type) {
    if (g_form == modServerList::Form::Terminal) {
        modTerminalForm::ShowMessage(text, title, std::cout);
        return platform::IDOK;
    }
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    if ((type & 0xF0) == platform::MB_ICONERROR) icon = QMessageBox::Critical;
    else if ((type & 0xF0) == platform::MB_ICONINFORMATION) icon = QMessageBox::Information;
    QMessageBox box(icon, ScreenText(title), ScreenText(text), QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    return platform::IDOK;
}

}  // namespace modMessageBox
