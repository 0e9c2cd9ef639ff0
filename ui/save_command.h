// The SAVE command of the main window.
#pragma once

#include <string>

class QWidget;

namespace zcod {

class CommonDialog;

// Asks for a file name in cdlfiles, over window, and writes the server config file from what
// window's input controls show; GameTypeCode is the window's own, carried from save to save.
// A refused or failed save shows its warning; a written one whose Game Type names none of the
// list then says which game type the file holds.
void SaveServerConfig(QWidget& window, CommonDialog& cdlfiles, std::string& GameTypeCode);

}  // namespace zcod
