#include "app/win/modWinForm.h"

#include <windows.h>

#include "app/WindowForm.h"
#include "app/win/frmSearchProgress.h"
#include "app/win/frmServerList.h"
#include "app/win/modWideText.h"

namespace modWinForm {

namespace {

class WinForm final : public WindowForm {
public:
    // Common controls made while the activation context is active are drawn themed, the others
    // classic: the choice was made when the context was (or was not) activated.
    void ApplyVisualStyle(bool) override {}

    bool ShowSearchProgress(modSearchProgress::SearchProgress& progress) override { return frmSearchProgress::Run(progress); }

    // The progress window of a finished search goes only once the next window is up: see
    // frmSearchProgress::Run.
    void ShowServerList(std::vector<std::string> cServer) override {
        frmServerList::Show(std::move(cServer));
        frmSearchProgress::Close();
    }

    int RunUntilClosed() override {
        frmSearchProgress::Close();
        frmServerList::RunUntilUnloaded();
        return 0;
    }

    std::int32_t ShowMessage(const std::string& text, const std::string& title, std::int32_t type) override {
        // Owned by the progress window while it is up, so that the box comes to the front from a
        // window of the program; without an owner and modal to the application otherwise. The
        // type's own bits, an OK button only; the texts through the wide call.
        HWND owner = static_cast<HWND>(frmSearchProgress::Handle());
        MessageBoxW(owner, modWideText::Wide(text).c_str(), modWideText::Wide(title).c_str(),
                    static_cast<UINT>(type) | MB_OK | (owner ? MB_TASKMODAL : MB_APPLMODAL) | MB_SETFOREGROUND);
        frmSearchProgress::Close();
        return IDOK;
    }
};

}  // namespace

WindowForm& Form() {
    static WinForm form;
    return form;
}

}  // namespace modWinForm
