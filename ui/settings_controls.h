// The main window's input controls as one ServerSettings record: read for a save, written when
// the window loads.
#pragma once

#include <QWidget>

#include "config/server_settings.h"

namespace zcod {

// Every input control of window into a fresh record, texts composed (NFC).
ServerSettings readServerSettings(const QWidget& window);

// The fields that have a DefaultsTable entry into window's controls, in that table's order;
// the Game Type list is refilled with GameTypeTable's names first. Auto Rate, which has no
// entry, is left as it is. Only the controls change, not window itself.
void writeServerSettings(const QWidget& window, const ServerSettings& settings);

}  // namespace zcod
