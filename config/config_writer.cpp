#include "config/config_writer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <string>
#include <utility>

#include "config/cp1252.h"
#include "config/file_replacement.h"
#include "config/max_rate.h"

namespace zcod {
namespace {

// Where the text after a line's fixed text comes from.
enum class Source {
    None,
    Text,          // a text field, as typed
    ProductName,   // kProductName, as the tool signs its files
    Flag,          // a check box, as "1" or "0"
    MakerAddress,  // kMakerWebAddress
    GameTypeCode,  // the code after resolution
    MaxRate,       // computed with Auto Rate, else the typed Max Rate
    WeaponLines,   // not one line: one per row of WeaponTable
    MapRotation,
};

struct ConfigLine {
    std::string_view fixed;
    Source source = Source::None;
    bool quoted = false;
    std::string ServerSettings::*text = nullptr;  // Text and MaxRate
    bool ServerSettings::*flag = nullptr;         // Flag
    bool inServerInfo = false;                    // a value the server lists in its server info
};

constexpr ConfigLine comment(std::string_view text) {
    return {text};
}
constexpr ConfigLine blank() {
    return {};
}
constexpr ConfigLine quoted(std::string_view fixed, std::string ServerSettings::*text) {
    return {fixed, Source::Text, true, text};
}
constexpr ConfigLine quoted(std::string_view fixed, bool ServerSettings::*flag) {
    return {fixed, Source::Flag, true, nullptr, flag};
}
constexpr ConfigLine quotedInServerInfo(std::string_view fixed, std::string ServerSettings::*text) {
    return {fixed, Source::Text, true, text, nullptr, true};
}
constexpr ConfigLine unquoted(std::string_view fixed, std::string ServerSettings::*text) {
    return {fixed, Source::Text, false, text};
}
constexpr ConfigLine maxRateLine(std::string_view fixed) {
    return {fixed, Source::MaxRate, true, &ServerSettings::MaxRate, nullptr, true};
}
constexpr ConfigLine derived(std::string_view fixed, Source source) {
    return {fixed, source, true};
}

// The file, line by line, exactly as written; the weapon row stands for 16 lines, 113 in all.
// The server-info lines are those the engine of the game-server test lists in its server info.
constexpr std::array<ConfigLine, 98> kLines{{
    comment("// This config file was created with"),
    {"// ", Source::ProductName},
    {"// ", Source::MakerAddress},
    blank(),
    comment("// Hostname and Message of The Day"),
    quotedInServerInfo("set sv_hostname ", &ServerSettings::HostName),
    quoted("set scr_motd ", &ServerSettings::MessageOfTheDay),
    blank(),
    comment("// Set the Server IP and Port Address"),
    unquoted("set net_ip ", &ServerSettings::ServerIp),
    unquoted("set net_port ", &ServerSettings::Port),
    blank(),
    comment("// Set the Game type: bel, dm, re, sd, tdm"),
    derived("set g_gametype ", Source::GameTypeCode),
    blank(),
    comment("// Set the Rcon Password: To control the Server Remotely"),
    quoted("set rconpassword ", &ServerSettings::RconPassword),
    blank(),
    comment("// Maximum Players on the Server "),
    quotedInServerInfo("set sv_maxclients ", &ServerSettings::MaxClients),
    blank(),
    comment("// Setup for Private Player spots on the Server"),
    quotedInServerInfo("sv_privateclients ", &ServerSettings::PrivateClients),
    quoted("sv_privatepassword ", &ServerSettings::PrivatePassword),
    blank(),
    comment("// Set the Max Rate Per Player on the server"),
    comment("// MaxRate = Upload Speed / (# of Players * 8)"),
    maxRateLine("sv_maxrate "),
    blank(),
    comment("// Pure on or Off: Pure is basicly an anticheat"),
    quoted("sv_pure ", &ServerSettings::Pure),
    blank(),
    comment("// Have the Server Show Up on GameSpy"),
    quoted("sv_gamespy ", &ServerSettings::GameSpy),
    blank(),
    comment("// Allow Voting on the server: 0=No 1=Yes"),
    comment("// It is recommended if you have friendly fire on"),
    comment("// that you also enable voting so that players can kick team killers"),
    quoted("set scr_allow_vote ", &ServerSettings::AllowVoting),
    blank(),
    comment("// Friendly Fire: 0=Off 1=On 2=Reflect Damage"),
    quoted("scr_friendlyfire ", &ServerSettings::FriendlyFire),
    blank(),
    comment("// Team Kill Options"),
    quoted("set g_teamkillwarn ", &ServerSettings::TeamKillWarning),
    quoted("set g_teamkillkick ", &ServerSettings::TeamKillKick),
    blank(),
    comment("// Invulnerable Time After a Respawn "),
    quoted("set sv_invulnerabletime ", &ServerSettings::InvulnerableTime),
    blank(),
    comment("// Delay in Time Before a Player Can Switch Teams"),
    quoted("set g_teamswitchdelay ", &ServerSettings::TeamSwitchDelay),
    blank(),
    comment("// Force Respawn: DM & TDM"),
    quoted("set scr_forcerespawn ", &ServerSettings::ForcedRespawn),
    blank(),
    comment("// Draws a Team Icon Over Teammates: 0=Off 1=On"),
    quoted("set scr_drawfriend ", &ServerSettings::TeamIcons),
    blank(),
    comment("// 0=Kill Cam 1=Team Spectate"),
    quoted("set g_forceteamspectate ", &ServerSettings::KillCamOn),
    blank(),
    comment("// Enable Developer it Controls the Type of Log File"),
    quoted("set developer ", &ServerSettings::DeveloperOn),
    blank(),
    comment("// Behind Enemy Lines Settings"),
    quoted("set scr_bel_alivepointtime ", &ServerSettings::BelAlivePointTime),
    quoted("set scr_bel_scorelimit ", &ServerSettings::BelScoreLimit),
    quoted("set scr_bel_timelimit ", &ServerSettings::BelTimeLimit),
    blank(),
    comment("// Deathmatch Settings"),
    quoted("set scr_dm_scorelimit ", &ServerSettings::DmScoreLimit),
    quoted("set scr_dm_timelimit ", &ServerSettings::DmTimeLimit),
    blank(),
    comment("// Retrieval Settings"),
    quoted("set scr_re_graceperiod ", &ServerSettings::ReGracePeriod),
    quoted("set scr_re_roundlength ", &ServerSettings::ReRoundLength),
    quoted("set scr_re_roundlimit ", &ServerSettings::ReRoundLimit),
    quoted("set scr_re_scorelimit ", &ServerSettings::ReScoreLimit),
    quoted("set scr_re_showcarrier ", &ServerSettings::ReShowCarrier),
    quoted("set scr_re_timelimit ", &ServerSettings::ReTimeLimit),
    blank(),
    comment("// Search and Destroy Settings"),
    quoted("set scr_sd_graceperiod ", &ServerSettings::SdGracePeriod),
    quoted("set scr_sd_roundlength ", &ServerSettings::SdRoundLength),
    quoted("set scr_sd_roundlimit ", &ServerSettings::SdRoundLimit),
    quoted("set scr_sd_scorelimit ", &ServerSettings::SdScoreLimit),
    quoted("set scr_sd_timelimit ", &ServerSettings::SdTimeLimit),
    blank(),
    comment("// Team Deathmatch Settings"),
    quoted("set scr_tdm_scorelimit ", &ServerSettings::TdmScoreLimit),
    quoted("set scr_tdm_timelimit ", &ServerSettings::TdmTimeLimit),
    blank(),
    comment("// Weapons Allowed"),
    {{}, Source::WeaponLines},
    blank(),
    comment("// Set the Map Rotation"),
    derived("set sv_maprotation ", Source::MapRotation),
}};

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMaxRateFailurePrefix = "The max rate could not be computed: ";

std::string flagText(bool checked) {
    return checked ? "1" : "0";
}

// Exact, case-sensitive, first equal row; no match keeps the code of the last match.
std::string resolveGameType(const std::string& gameType, const std::string& previousCode) {
    const auto* row =
        std::find_if(GameTypeTable.begin(), GameTypeTable.end(),
                     [&gameType](const GameTypeEntry& e) { return e.displayName == gameType; });
    return row == GameTypeTable.end() ? previousCode : std::string(row->code);
}

std::string buildMapRotation(const ServerSettings& settings, const std::string& code) {
    std::string rotation;
    for (std::size_t i = 0; i < MapTable.size(); ++i) {
        if (!settings.MapInRotation[i]) continue;
        rotation += "gametype " + code + " map " + std::string(MapTable[i].mapName) + " ";
    }
    return rotation;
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

// What a character of an unquoted value would do there, or empty when it is harmless. The
// server's tokenizer ends a word at a byte up to the space and, reading bytes as signed,
// takes every byte from 0x80 up for a blank as well.
std::string unquotedProblem(std::string_view rest, std::string_view utf8, char32_t codePoint) {
    const char c = rest.front();
    if (c == ';') return "a semicolon (;), which would start another console command.";
    if (rest.starts_with("//")) {
        return "\"//\", where the server would cut the value off as a comment.";
    }
    if (rest.starts_with("/*")) {
        return "\"/*\", which would make the server skip the rest of the file as a comment.";
    }
    if (c == ' ') return "a space, where the server would end the value.";
    if (codePoint < U' ') {
        return "a control character (" + codePointName(codePoint) +
               "), where the server would end the value.";
    }
    if (codePoint >= 0x80) {
        return characterName(utf8, codePoint) +
               ", which the server would read as a space, ending the value there.";
    }
    return {};
}

// What the character at the front of rest would do to the line, or empty when it is harmless.
// Values are never escaped, so a line break or a quote would let the text run into another
// line or another console command. The server info holds no value with a semicolon or a
// backslash.
std::string problemAt(std::string_view rest, const Utf8Character& character,
                      const ConfigLine& line) {
    if (!character.codePoint) return "bytes that are not UTF-8 text.";
    const char32_t codePoint = *character.codePoint;
    const std::string_view utf8 = rest.substr(0, character.length);
    const char c = rest.front();
    if (c == '\r' || c == '\n') return "a line break, which would split the line.";
    if (c == '\0') return "a NUL character.";
    if (c == '"') return "a double quote (\"), which would end the value early.";
    if (!cp1252ByteOf(codePoint)) return unencodable(utf8, codePoint);
    if (!line.quoted) {
        std::string problem = unquotedProblem(rest, utf8, codePoint);
        if (!problem.empty()) return problem;
    }
    if (line.inServerInfo && (c == ';' || c == '\\')) {
        return std::string(c == ';' ? "a semicolon (;)" : "a backslash (\\)") +
               ", which the server cannot put in its server info: server browsers would miss "
               "the value.";
    }
    return {};
}

// Why a typed value would change the meaning of the file, or empty when it is harmless.
std::string refusalOf(std::string_view value, const SettingsField& field, const ConfigLine& line) {
    for (std::string_view rest = value; !rest.empty();) {
        const Utf8Character character = firstCharacter(rest);
        const std::string problem = problemAt(rest, character, line);
        if (!problem.empty()) {
            std::string reason = "The value of ";
            reason.append(fieldDisplayName(field)).append(" holds ").append(problem);
            return reason;
        }
        rest.remove_prefix(character.length);
    }
    return {};
}

// The box whose value a failed max rate names.
std::string_view controlNamedBy(MaxRateInput input) {
    switch (input) {
        case MaxRateInput::UpstreamBandwidth:
            return findField(&ServerSettings::UpstreamBandwidth)->control;
        case MaxRateInput::MaxClients:
            return findField(&ServerSettings::MaxClients)->control;
        case MaxRateInput::None:
            break;
    }
    return {};
}

// A line's value, or the reason the record cannot be written.
struct LineValue {
    std::string text;
    std::string reason;
    std::string_view field{};  // the control the reason names
};

LineValue textValue(const ServerSettings& settings, const ConfigLine& line) {
    const std::string& text = settings.*(line.text);
    const SettingsField& field = *findField(line.text);
    std::string reason = refusalOf(text, field, line);
    if (!reason.empty()) return {{}, std::move(reason), field.control};
    return {text, {}};
}

void appendLine(std::string& out, std::string_view fixed, bool quoted, std::string_view value) {
    out += fixed;
    if (quoted) out += '"';
    out += utf8ToCp1252(value);
    if (quoted) out += '"';
    out += kLineEnd;
}

// Lines 95 to 110, in WeaponTable order.
void appendWeaponLines(std::string& out, const ServerSettings& settings) {
    for (std::size_t i = 0; i < WeaponTable.size(); ++i) {
        const std::string fixed = "set " + std::string(WeaponTable[i].variable) + " ";
        appendLine(out, fixed, true, flagText(settings.WeaponAllowed[i]));
    }
}

// The max rate with Auto Rate on: the computed text, or the reason it failed.
LineValue computedMaxRate(const ServerSettings& settings, const NumberFormat& format) {
    const MaxRateResult computed =
        ComputeMaxRate(settings.UpstreamBandwidth, settings.MaxClients, format);
    if (!computed.ok()) {
        return {{},
                std::string(kMaxRateFailurePrefix) + computed.reason,
                controlNamedBy(computed.fault)};
    }
    return {*computed.text, {}};
}

// Walks the lines for one record, with the code and the max rate decided beforehand.
class Renderer {
public:
    Renderer(const ServerSettings& settings, const RenderResult& result, const LineValue& autoRate)
        : settings_(settings), result_(result), autoRate_(autoRate) {}

    // Appends the line (for the weapon row: all its lines). When it cannot be written, gives
    // the reason and the control at fault instead.
    LineValue append(std::string& out, const ConfigLine& line) const {
        if (line.source == Source::WeaponLines) {
            appendWeaponLines(out, settings_);
            return {};
        }
        LineValue value = valueOf(line);
        if (value.reason.empty()) appendLine(out, line.fixed, line.quoted, value.text);
        return value;
    }

private:
    LineValue valueOf(const ConfigLine& line) const {
        switch (line.source) {
            case Source::None:
            case Source::WeaponLines:
                return {};
            case Source::Text:
                return textValue(settings_, line);
            case Source::Flag:
                return {flagText(settings_.*(line.flag)), {}};
            case Source::ProductName:
                return {std::string(kProductName) + " Server Config", {}};
            case Source::MakerAddress:
                return {std::string(kMakerWebAddress), {}};
            case Source::GameTypeCode:
                return {result_.gameTypeCode, {}};
            case Source::MaxRate:
                // A failed rate is reported once every value has been checked.
                return settings_.AutoRate ? LineValue{autoRate_.text, {}}
                                          : textValue(settings_, line);
            case Source::MapRotation:
                return {buildMapRotation(settings_, result_.gameTypeCode), {}};
        }
        return {};
    }

    const ServerSettings& settings_;
    const RenderResult& result_;
    const LineValue& autoRate_;
};

RenderResult failed(RenderResult result, LineValue failure) {
    result.outcome.reason = std::move(failure.reason);
    result.outcome.field = failure.field;
    return result;
}

}  // namespace

RenderResult renderServerConfig(const ServerSettings& settings, const std::string& previousCode,
                                const NumberFormat& format) {
    RenderResult result;
    result.gameTypeCode = resolveGameType(settings.GameType, previousCode);
    // The rate first, so that it comes back whatever is refused; a refused value speaks
    // before a failed rate, which a refused Maximum Clients may have caused.
    const LineValue autoRate = settings.AutoRate ? computedMaxRate(settings, format) : LineValue{};
    if (settings.AutoRate && autoRate.reason.empty()) result.outcome.maxRate = autoRate.text;
    const Renderer renderer(settings, result, autoRate);
    std::string text;
    for (const ConfigLine& line : kLines) {
        LineValue refused = renderer.append(text, line);
        if (!refused.reason.empty()) return failed(std::move(result), std::move(refused));
    }
    if (!autoRate.reason.empty()) return failed(std::move(result), autoRate);
    result.outcome.ok = true;
    result.text = std::move(text);
    return result;
}

WriteResult WriteServerConfig(const std::string& path, const ServerSettings& settings,
                              std::string& GameTypeCode, const NumberFormat& format) {
    // The whole text is made and checked before the file is opened, so a refused value or a
    // failed max rate never touches the target and leaves GameTypeCode as it was.
    RenderResult rendered = renderServerConfig(settings, GameTypeCode, format);
    WriteResult result = std::move(rendered.outcome);
    if (!result.ok) return result;
    result.ok = false;
    FileReplacement file(path);
    if (!file.opened()) {
        result.reason = file.reason();
        return result;
    }
    // Opened, the game type counts as resolved, also when the write then fails.
    GameTypeCode = rendered.gameTypeCode;
    const FileWriteResult written = std::move(file).commit(rendered.text);
    result.ok = written.ok;
    result.reason = written.reason;
    return result;
}

}  // namespace zcod
