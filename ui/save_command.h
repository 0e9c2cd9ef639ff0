// The SAVE command of the main window.
#pragma once

#include "config/server_settings.h"

class QWidget;

namespace zcod {

class ConfigForm;

// Reads every input control of the window (found by control name) into a fresh record.
ServerSettings ReadServerSettings(const QWidget& form);

// Asks for a file name and writes the server config file from what the window shows.
void SaveServerConfig(ConfigForm& form);

}  // namespace zcod
