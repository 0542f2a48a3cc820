#pragma once
// Module modQtForm: the program's windows drawn with Qt Widgets: frmServerList, QMessageBox and the
// Qt style that stands for the visual styles. Used only while a QApplication exists.
class WindowForm;

namespace modQtForm {

WindowForm& Form();

}  // namespace modQtForm
