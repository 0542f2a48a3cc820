#pragma once
// WindowForm: the visible half of the program, in one of its forms: a window of a toolkit (Qt on
// Linux, the native dialog on Windows) or the terminal where no display can be opened. Main and the
// message boxes decide what is shown; the form only draws it, so every form keeps the one logic of
// modServerList.
#include <cstdint>
#include <string>
#include <vector>

#include "app/modSearchProgress.h"

class WindowForm {
public:
    virtual ~WindowForm() = default;

    // The themed look when visual styles were activated, the classic one when not.
    virtual void ApplyVisualStyle(bool themed) = 0;

    // Shows the progress window of a search that runs on another thread, drawn from `progress`,
    // until the search has finished, then closes it. false when the user pressed "Annulla" (or
    // closed the window). A form without such a window only waits.
    virtual bool ShowSearchProgress(modSearchProgress::SearchProgress& progress) {
        progress.WaitUntilFinished();
        return true;
    }

    // Loads the server list dialog with the entries and shows it without waiting.
    virtual void ShowServerList(std::vector<std::string> cServer) = 0;

    // Runs the windows shown until the last one closes; returns the program's exit status.
    virtual int RunUntilClosed() = 0;

    // A modal box with the text and title (windows-1252 bytes) and one OK button; returns IDOK.
    // The type's icon bits choose the icon; MB_OK alone shows none.
    virtual std::int32_t ShowMessage(const std::string& text, const std::string& title, std::int32_t type) = 0;

    // The error that ends the program, once its line is on stderr: a box with the error icon.
    virtual void ShowFatalError(const std::string& text, const std::string& title);
};
