#include "config/value_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>

#include "config/cp1252.h"

namespace zcod {
namespace {

// The values the engine lists in its server info, which holds 1023 bytes in all, and the room
// each has there. Measured on the stand-in engine: with all four this long, the longest map
// name of the rotation and a version 32 bytes longer than its own, it leaves no key out.
struct ServerInfoRoom {
    std::string ServerSettings::*text;
    std::size_t characters;
};

constexpr std::array<ServerInfoRoom, 4> kServerInfo{{
    {&ServerSettings::HostName, 152},
    {&ServerSettings::MaxClients, 10},
    {&ServerSettings::PrivateClients, 10},
    {&ServerSettings::MaxRate, 16},
}};

const ServerInfoRoom* serverInfoRoom(const SettingsField& field) {
    const auto* room =
        std::find_if(kServerInfo.begin(), kServerInfo.end(),
                     [&field](const ServerInfoRoom& r) { return r.text == field.text; });
    return room == kServerInfo.end() ? nullptr : room;
}

// "U+0141": the code point as Unicode names it.
std::string codePointName(char32_t codePoint) {
    std::array<char, 8> hex{};
    auto* const end = std::to_chars(hex.data(), hex.data() + hex.size(),
                                    static_cast<std::uint32_t>(codePoint), 16)
                          .ptr;
    std::string digits(hex.data(), end);
    std::transform(digits.begin(), digits.end(), digits.begin(),
                   [](char c) { return static_cast<char>(std::toupper(c)); });
    constexpr std::size_t kMinDigits = 4;
    if (digits.size() < kMinDigits) digits.insert(0, kMinDigits - digits.size(), '0');
    return "U+" + digits;
}

// "\"Ł\" (U+0141)": the character as typed, and its code point, for the marks and spaces that
// cannot be told apart by sight.
std::string characterName(std::string_view utf8, char32_t codePoint) {
    // Appended, not "\"" + std::string: at -O3 GCC 12 takes that for an overlapping copy
    // (-Wrestrict) and the Release build fails.
    std::string name = "\"";
    name.append(utf8).append("\" (").append(codePointName(codePoint)).append(")");
    return name;
}

bool isNativeDigit(char32_t c) {
    return (c >= U'\u0660' && c <= U'\u0669') || (c >= U'\u06F0' && c <= U'\u06F9');
}

// Why a character the code page lacks cannot be written, as the end of a reason.
std::string unencodable(std::string_view utf8, char32_t codePoint) {
    if (isNativeDigit(codePoint)) {
        return characterName(utf8, codePoint) +
               ", a digit the server would not read: use the digits 0-9.";
    }
    return characterName(utf8, codePoint) +
           ", a character the file's code page, Windows-1252, cannot hold.";
}

// The engine reads an unquoted value as words: it drops the blanks at its ends and joins the
// words with one blank, whatever run of them stood between.
constexpr std::string_view kBlanksJoined =
    ": the server drops blanks at the ends of the value and keeps one for each run of them "
    "inside, so the value would not reach it as typed, or not as one word.";

// What a character of an unquoted value would do there, or empty when it is harmless. The
// engine's tokenizer takes every byte up to the space for a blank and, reading bytes as
// signed, every byte from 0x80 up as well.
std::string unquotedProblem(std::string_view rest, std::string_view utf8, char32_t codePoint) {
    const char c = rest.front();
    if (c == ';') return "a semicolon (;), which would start another console command.";
    if (rest.starts_with("//")) {
        return "\"//\", where the server would cut the value off as a comment.";
    }
    if (rest.starts_with("/*")) {
        return "\"/*\", which would make the server skip the rest of the file as a comment, up "
               "to a \"*/\" if one follows.";
    }
    if (c == ' ') return "a space" + std::string(kBlanksJoined);
    if (codePoint < U' ') {
        return "a control character (" + codePointName(codePoint) +
               "), which the server would read as a blank" + std::string(kBlanksJoined);
    }
    if (codePoint >= 0x80) {
        return characterName(utf8, codePoint) + ", which the server would read as a blank" +
               std::string(kBlanksJoined);
    }
    return {};
}

// What the character at the front of rest would do to the line, or empty when it is harmless.
// Values are never escaped, so a line break or a quote would let the text run into another
// line or another console command. The server info holds no value with a semicolon or a
// backslash.
std::string problemAt(std::string_view rest, const Utf8Character& character, const LineForm& line,
                      bool inServerInfo) {
    if (!character.codePoint) return "bytes that are not UTF-8 text.";
    const char32_t codePoint = *character.codePoint;
    const std::string_view utf8 = rest.substr(0, character.length);
    const char c = rest.front();
    if (c == '\r' || c == '\n') return "a line break, which would split the line.";
    if (c == '\0') return "a NUL character, where the server would stop reading the file.";
    if (c == '"') {
        return "a double quote (\"), which the server would read as the end or start of a "
               "quoted text, not as part of the value.";
    }
    if (!cp1252ByteOf(codePoint)) return unencodable(utf8, codePoint);
    if (!line.quoted) {
        std::string problem = unquotedProblem(rest, utf8, codePoint);
        if (!problem.empty()) return problem;
    }
    if (inServerInfo && (c == ';' || c == '\\')) {
        return std::string(c == ';' ? "a semicolon (;)" : "a backslash (\\)") +
               ", which the server cannot put in its server info: server browsers would miss "
               "the value.";
    }
    return {};
}

std::string characterRefusal(std::string_view value, const LineForm& line, bool inServerInfo) {
    for (std::string_view rest = value; !rest.empty();) {
        const Utf8Character character = firstCharacter(rest);
        std::string problem = problemAt(rest, character, line, inServerInfo);
        if (!problem.empty()) return problem;
        rest.remove_prefix(character.length);
    }
    return {};
}

// Why a value of characters the line can hold is too long for it, or empty.
std::string lengthRefusal(std::size_t length, const SettingsField& field, const LineForm& line) {
    const std::size_t longest = longestValue(field, line);
    if (length <= longest) return {};
    std::string reason = std::to_string(length) + " characters; it can hold " +
                         std::to_string(longest) + ", as the server ";
    const ServerInfoRoom* room = serverInfoRoom(field);
    if (room != nullptr && room->characters == longest) {
        return reason +
               "has no more room for it in its server info: it would leave values out, "
               "for server browsers to miss.";
    }
    return reason + "reads at most " + std::to_string(kCommandBytes) +
           " bytes of a line as one console command and would run the rest as another.";
}

}  // namespace

std::size_t longestValue(const SettingsField& field, const LineForm& line) {
    const std::size_t quotes = line.quoted ? 2 : 0;
    const std::size_t wholeLine = kCommandBytes - line.fixed.size() - quotes;
    const ServerInfoRoom* room = serverInfoRoom(field);
    return room == nullptr ? wholeLine : std::min(wholeLine, room->characters);
}

std::string refusalOf(std::string_view value, const SettingsField& field, const LineForm& line) {
    std::string problem = characterRefusal(value, line, serverInfoRoom(field) != nullptr);
    // Every character is now one byte of the code page.
    if (problem.empty()) problem = lengthRefusal(utf8ToCp1252(value).size(), field, line);
    if (problem.empty()) return {};
    std::string reason = "The value of ";
    reason.append(fieldDisplayName(field)).append(" holds ").append(problem);
    return reason;
}

}  // namespace zcod
