#include "config/config_writer.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "config/cp1252.h"
#include "config/file_replacement.h"
#include "config/max_rate.h"
#include "config/value_rules.h"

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
    LineForm form;
    Source source = Source::None;
    std::string ServerSettings::*text = nullptr;  // Text and MaxRate
    bool ServerSettings::*flag = nullptr;         // Flag
};

constexpr ConfigLine comment(std::string_view text) {
    return {{text}};
}
constexpr ConfigLine blank() {
    return {};
}
constexpr ConfigLine quoted(std::string_view fixed, std::string ServerSettings::*text) {
    return {{fixed, true}, Source::Text, text};
}
constexpr ConfigLine quoted(std::string_view fixed, bool ServerSettings::*flag) {
    return {{fixed, true}, Source::Flag, nullptr, flag};
}
constexpr ConfigLine unquoted(std::string_view fixed, std::string ServerSettings::*text) {
    return {{fixed, false}, Source::Text, text};
}
constexpr ConfigLine maxRateLine(std::string_view fixed) {
    return {{fixed, true}, Source::MaxRate, &ServerSettings::MaxRate};
}
constexpr ConfigLine derived(std::string_view fixed, Source source) {
    return {{fixed, true}, source};
}

// The file, line by line, exactly as written; the weapon row stands for 16 lines, 113 in all.
constexpr std::array<ConfigLine, 98> kLines{{
    comment("// This config file was created with"),
    {{"// "}, Source::ProductName},
    {{"// "}, Source::MakerAddress},
    blank(),
    comment("// Hostname and Message of The Day"),
    quoted("set sv_hostname ", &ServerSettings::HostName),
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
    quoted("set sv_maxclients ", &ServerSettings::MaxClients),
    blank(),
    comment("// Setup for Private Player spots on the Server"),
    quoted("sv_privateclients ", &ServerSettings::PrivateClients),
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

// The first row whose display name equals the text exactly, case and all, or nullptr.
const GameTypeEntry* gameTypeNamed(const std::string& gameType) {
    const auto* row =
        std::find_if(GameTypeTable.begin(), GameTypeTable.end(),
                     [&gameType](const GameTypeEntry& e) { return e.displayName == gameType; });
    return row == GameTypeTable.end() ? nullptr : row;
}

// No match keeps the code of the last match.
std::string resolveGameType(const std::string& gameType, const std::string& previousCode) {
    const GameTypeEntry* row = gameTypeNamed(gameType);
    return row == nullptr ? previousCode : std::string(row->code);
}

// What the user is told when the typed game type names none of the game types: the one the
// file holds (carried from the last save that named one) and those it could have named.
std::string gameTypeNotice(const std::string& gameType, const std::string& code) {
    const auto* row = std::find_if(GameTypeTable.begin(), GameTypeTable.end(),
                                   [&code](const GameTypeEntry& e) { return e.code == code; });
    std::string notice = "The file holds the game type: ";
    notice.append(row == GameTypeTable.end() ? "none" : row->displayName).append(".\n\n\"");
    notice.append(gameType).append("\" is none of the five game types: ");
    for (std::size_t i = 0; i < GameTypeTable.size(); ++i) {
        if (i > 0) notice.append(i + 1 == GameTypeTable.size() ? " and " : ", ");
        notice.append(GameTypeTable[i].displayName);
    }
    return notice + ".";
}

std::string buildMapRotation(const ServerSettings& settings, const std::string& code) {
    std::string rotation;
    for (std::size_t i = 0; i < MapTable.size(); ++i) {
        if (!settings.MapInRotation[i]) continue;
        rotation += "gametype " + code + " map " + std::string(MapTable[i].mapName) + " ";
    }
    return rotation;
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

// The value, or why it cannot be written on the line.
LineValue checkedValue(const std::string& text, const ConfigLine& line) {
    const SettingsField& field = *findField(line.text);
    std::string reason = refusalOf(text, field, line.form);
    if (!reason.empty()) return {{}, std::move(reason), field.control};
    return {text, {}};
}

LineValue textValue(const ServerSettings& settings, const ConfigLine& line) {
    return checkedValue(settings.*(line.text), line);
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
        if (value.reason.empty()) appendLine(out, line.form.fixed, line.form.quoted, value.text);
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
                // A failed rate is reported once every value has been checked; a computed
                // one is held to the room of the box it is shown in.
                if (!settings_.AutoRate) return textValue(settings_, line);
                return autoRate_.reason.empty() ? checkedValue(autoRate_.text, line) : LineValue{};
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

std::optional<std::size_t> longestValue(std::string ServerSettings::*text) {
    const auto* line = std::find_if(kLines.begin(), kLines.end(),
                                    [text](const ConfigLine& l) { return l.text == text; });
    if (line == kLines.end()) return std::nullopt;
    return zcod::longestValue(*findField(text), line->form);
}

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
    if (result.ok && gameTypeNamed(settings.GameType) == nullptr) {
        result.notice = gameTypeNotice(settings.GameType, GameTypeCode);
    }
    return result;
}

}  // namespace zcod
