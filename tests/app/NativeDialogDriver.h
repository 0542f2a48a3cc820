#pragma once
// Drives the native server list dialog of this process as a user would: finds it by its title,
// reads what it shows, plays keys and clicks into the control that has the focus at that moment,
// and runs it until it is unloaded. Kept apart from the test so that no file includes both the
// system's headers and the platform layer's.
#include <functional>
#include <string>
#include <vector>

namespace nativedialog {

// One input: a key press (virtual-key code, as the keyboard sends it, so that the message loop
// translates it), an Alt+letter access key, a click of the button with the given caption, or the
// window frame's close command.
struct Input {
    enum class Kind { Key, AltKey, Click, Close } kind;
    unsigned code = 0;  // the virtual-key code, or the letter for AltKey
    std::string caption;
};
Input Key(unsigned vk);
Input Letter(char c);  // the key of a letter, as typed
Input Alt(char c);
Input Click(const std::string& caption);
Input Close();

struct Rect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const Rect&) const = default;
};

// What the dialog showed once open, before any input.
struct Seen {
    bool Found = false;
    std::string Title;
    std::vector<std::string> Lines;  // as the list box holds them (ANSI bytes)
    int Selected = -2;               // the list box's selection (-1: none)
    std::string Focus;               // caption of the control with the focus ("" for the list)
    std::vector<std::string> TabOrder;  // from the list on, once round; "" is the list
    std::string DefaultButton;
    int Dpi = 0;
    Rect Client;                     // size of the client area
    Rect List, Annulla, Conferma;    // in client coordinates
    bool Centred = false;            // on the work area, to the pixel
    bool Resizable = true, Minimize = true, Maximize = true, SystemMenu = false;
    bool SmallIcon = false, BigIcon = false;
    bool Sorted = true, SingleSelection = false;
    bool ClosedByInput = false;      // the inputs unloaded the dialog (else it was closed after them)
};

// Shows the dialog with frmServerList::Show, plays the inputs one by one from the message loop and
// runs it with frmServerList::RunUntilUnloaded. A dialog the inputs left open is then closed
// from its frame, which writes nothing.
Seen Run(const std::vector<std::string>& cServer, const std::vector<Input>& inputs);

// What a message box titled "Ricerca Server" showed while `show` ran: read from its controls, then
// closed with its OK button.
struct SeenBox {
    bool Found = false;
    std::string Title, Text;
    std::vector<std::string> Buttons;  // captions
    bool Icon = false;                 // an icon is drawn beside the text
    bool TopLevel = false;             // no owner window
};
SeenBox ShowAndClose(const std::function<void()>& show);

}  // namespace nativedialog
