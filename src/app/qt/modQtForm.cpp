/*
 * Implements WindowForm with Qt widgets, as one static instance that Form returns. The progress
 * window runs its own event loop and returns. The server list is created on the heap, shown, and
 * deletes itself when closed. RunUntilClosed then runs the application loop only while some
 * top-level window is visible. Message boxes take their icon from the type's icon bits and always
 * report OK.
 */
#include "app/qt/modQtForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStyleFactory>

#include "app/WindowForm.h"
#include "app/qt/frmSearchProgress.h"
#include "app/qt/frmServerList.h"
#include "platform/MessageBox.h"

namespace modQtForm {

namespace {

class QtForm final : public WindowForm {
public:
    void ApplyVisualStyle(bool themed) override {
        if (auto* style = QStyleFactory::create(themed ? QStringLiteral("Fusion") : QStringLiteral("Windows")))
            QApplication::setStyle(style);
    }

    bool ShowSearchProgress(modSearchProgress::SearchProgress& progress) override {
        frmSearchProgress window;
        return window.Run(progress);
    }

    void ShowServerList(std::vector<std::string> cServer) override {
        auto* form = new frmServerList();
        // Frees the dialog when it closes; no pointer to it is kept.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->cServer(std::move(cServer));
        form->show();
    }

    int RunUntilClosed() override {
        bool anyVisible = false;
        for (QWidget* w : QApplication::topLevelWidgets()) anyVisible = anyVisible || w->isVisible();
        // Returns 0 at once when no window is visible, since the loop would otherwise wait with no
        // window left to close.
        return anyVisible ? QApplication::exec() : 0;
    }

    std::int32_t ShowMessage(const std::string& text, const std::string& title, std::int32_t type) override {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        // Only the icon bits are compared; any other icon value shows no icon.
        if ((type & 0xF0) == platform::MB_ICONERROR) icon = QMessageBox::Critical;
        else if ((type & 0xF0) == platform::MB_ICONINFORMATION) icon = QMessageBox::Information;
        QMessageBox box(icon, ScreenText(title), ScreenText(text), QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
        // The box offers only OK, so this is the only answer there is.
        return platform::IDOK;
    }
};

}  // namespace

WindowForm& Form() {
    static QtForm form;
    return form;
}

}  // namespace modQtForm
