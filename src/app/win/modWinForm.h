#pragma once
// Module modWinForm: the program's windows drawn by the system itself: the native
// frmSearchProgress and frmServerList, and the system's message box, all through the wide calls.
// The look follows the activation context that the visual styles left active on the thread, so
// there is no style of our own to apply.
class WindowForm;

namespace modWinForm {

WindowForm& Form();

}  // namespace modWinForm
