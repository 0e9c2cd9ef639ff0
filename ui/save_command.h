// The SAVE command of the main window.
#pragma once

#include <string>

class QWidget;

namespace zcod {

class CommonDialog;

// Asks for a file name in cdlfiles and writes the server config file from what the input
// controls of window show; GameTypeCode is the window's own, carried from save to save.
void SaveServerConfig(QWidget& window, CommonDialog& cdlfiles, std::string& GameTypeCode);

}  // namespace zcod
