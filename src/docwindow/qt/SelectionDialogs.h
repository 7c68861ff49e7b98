// The window system's half of Select > grow and shrink: the radius asked in TFormSelExt.
#pragma once
#include <cstdint>
#include <functional>

class QDialog;

namespace tf {

// The modal loop the dialog runs in (the main window's RunModalDialog; 1 OK).
using SelectionModalRunner = std::function<int32_t(QDialog* dialog)>;
// Installs the radius asker of docwindow/SelectionCommands.h.
void InstallSelectionDialogs(SelectionModalRunner runner);
void UninstallSelectionDialogs();

}  // namespace tf
