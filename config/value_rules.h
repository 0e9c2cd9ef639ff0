// Which typed values a line of the server config file can carry to the game server as typed:
// the characters, the code page, the unquoted lines, the server info and the lengths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/server_settings.h"

namespace zcod {

// The most bytes of a line that the engine reads as one console command: it drops the next
// byte and runs what follows as a command of its own.
inline constexpr std::size_t kCommandBytes = 1023;

// How a value is written on its line.
struct LineForm {
    std::string_view fixed;  // the text before the value
    bool quoted = false;
};

// The most characters (Windows-1252 bytes) a value of the field can hold on its line.
std::size_t longestValue(const SettingsField& field, const LineForm& line);

// Why the value cannot reach the server as typed on its line, as a whole sentence naming the
// field, or empty when it can.
std::string refusalOf(std::string_view value, const SettingsField& field, const LineForm& line);

}  // namespace zcod
