// The server config file: 113 CR LF lines of 8-bit text the game server executes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "config/number_reading.h"
#include "config/product.h"
#include "config/server_settings.h"

namespace zcod {

// What a save gives back.
struct WriteResult {
    bool ok = false;
    std::string reason;                  // on failure: what went wrong, in the user's words
    std::string field;                   // the control whose value the reason names, or empty
    std::optional<std::string> maxRate;  // the computed max rate, whenever one was computed
    std::string notice;  // once the file is written: what the user is still told, or empty
};

// The whole file as it would be written, or the reason the record cannot be written. The max
// rate is computed before any value is checked, so it comes back whatever is refused.
struct RenderResult {
    WriteResult outcome;       // as the save gives it back, until the file is written
    std::string text;          // Windows-1252 bytes, 113 CR LF lines
    std::string gameTypeCode;  // the code after resolution against previousCode
};

// The most characters the value of a text field can hold on its line, in Windows-1252 bytes;
// none for a field that writes no line of its own.
std::optional<std::size_t> longestValue(std::string ServerSettings::*text);

RenderResult renderServerConfig(const ServerSettings& settings, const std::string& previousCode,
                                const NumberFormat& format = NumberFormat::fromUserLocale());

// Writes the file at path without ever leaving a half-written target behind. The text is
// made and checked in memory before the file is opened: a refused value or a failed max rate
// leaves the target unopened and GameTypeCode as it was. A target that cannot be opened keeps
// GameTypeCode too; once it is opened, GameTypeCode takes the resolved code, also when the
// write then fails. With Auto Rate, the max rate is computed before any value is checked and
// comes back whenever it could be computed, whatever is refused or fails after it. Once the
// file is written, a Game Type that names none of the game types gives a notice saying which
// one the file holds.
WriteResult WriteServerConfig(const std::string& path, const ServerSettings& settings,
                              std::string& GameTypeCode,
                              const NumberFormat& format = NumberFormat::fromUserLocale());

}  // namespace zcod
