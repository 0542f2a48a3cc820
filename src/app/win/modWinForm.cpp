#include "app/win/modWinForm.h"

#include <windows.h>

#include "app/WindowForm.h"
#include "app/win/frmSearchProgress.h"
#include "app/win/frmServerList.h"

namespace modWinForm {

namespace {

class WinForm final : public WindowForm {
public:
    // Common controls made while the activation context is active are drawn themed, the others
    // classic: the choice was made when the context was (or was not) activated.
    void ApplyVisualStyle(bool) override {}

    bool ShowSearchProgress(modSearchProgress::SearchProgress& progress) override { return frmSearchProgress::Run(progress); }

    void ShowServerList(std::vector<std::string> cServer) override { frmServerList::Show(std::move(cServer)); }

    int RunUntilClosed() override {
        frmServerList::RunUntilUnloaded();
        return 0;
    }

    std::int32_t ShowMessage(const std::string& text, const std::string& title, std::int32_t type) override {
        // Without an owner and modal to the application: the type's own bits, an OK button only.
        MessageBoxA(nullptr, text.c_str(), title.c_str(), static_cast<UINT>(type) | MB_OK | MB_APPLMODAL | MB_SETFOREGROUND);
        return IDOK;
    }
};

}  // namespace

WindowForm& Form() {
    static WinForm form;
    return form;
}

}  // namespace modWinForm
