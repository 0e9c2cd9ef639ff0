#include "config/config_writer.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "config/cp1252.h"
#include "config/safe_file.h"

namespace zcod {
namespace {

// Where the text after a line's fixed text comes from.
enum class Source {
    None,
    Field,         // the field shown by the line's control: its text, or its flag as "1"/"0"
    MakerAddress,  // kMakerWebAddress
    GameTypeCode,  // the code after resolution
    MaxRate,       // computed with Auto Rate, else the typed Max Rate
    MapRotation,
};

struct ConfigLine {
    std::string_view fixed;
    Source source;
    std::string_view control;
    bool quoted;
};

constexpr ConfigLine Comment(std::string_view text) {
    return {text, Source::None, {}, false};
}
constexpr ConfigLine Blank() {
    return {{}, Source::None, {}, false};
}
constexpr ConfigLine Quoted(std::string_view fixed, std::string_view control) {
    return {fixed, Source::Field, control, true};
}
constexpr ConfigLine Unquoted(std::string_view fixed, std::string_view control) {
    return {fixed, Source::Field, control, false};
}
constexpr ConfigLine Derived(std::string_view fixed, Source source, std::string_view control = {}) {
    return {fixed, source, control, true};
}

// The file, line by line. Six value lines lack "set", two are unquoted, and two comments
// end in a space: the server has always read them so.
constexpr std::array<ConfigLine, 113> kLines{{
    Comment("// This config file was created with"),
    Comment("// Zedevi COD Server Config"),
    {"// ", Source::MakerAddress, {}, false},
    Blank(),
    Comment("// Hostname and Message of The Day"),
    Quoted("set sv_hostname ", "Text26"),
    Quoted("set scr_motd ", "Text27"),
    Blank(),
    Comment("// Set the Server IP and Port Address"),
    Unquoted("set net_ip ", "Text5"),
    Unquoted("set net_port ", "Text32"),
    Blank(),
    Comment("// Set the Game type: bel, dm, re, sd, tdm"),
    Derived("set g_gametype ", Source::GameTypeCode),
    Blank(),
    Comment("// Set the Rcon Password: To control the Server Remotely"),
    Quoted("set rconpassword ", "Text2"),
    Blank(),
    Comment("// Maximum Players on the Server "),
    Quoted("set sv_maxclients ", "Text1"),
    Blank(),
    Comment("// Setup for Private Player spots on the Server"),
    Quoted("sv_privateclients ", "Text3"),
    Quoted("sv_privatepassword ", "Text4"),
    Blank(),
    Comment("// Set the Max Rate Per Player on the server"),
    Comment("// MaxRate = Upload Speed / (# of Players * 8)"),
    Derived("sv_maxrate ", Source::MaxRate, "Text6"),
    Blank(),
    Comment("// Pure on or Off: Pure is basicly an anticheat"),
    Quoted("sv_pure ", "Check22"),
    Blank(),
    Comment("// Have the Server Show Up on GameSpy"),
    Quoted("sv_gamespy ", "Check21"),
    Blank(),
    Comment("// Allow Voting on the server: 0=No 1=Yes"),
    Comment("// It is recommended if you have friendly fire on"),
    Comment("// that you also enable voting so that players can kick team killers"),
    Quoted("set scr_allow_vote ", "Check20"),
    Blank(),
    Comment("// Friendly Fire: 0=Off 1=On 2=Reflect Damage"),
    Quoted("scr_friendlyfire ", "Check19"),
    Blank(),
    Comment("// Team Kill Options"),
    Quoted("set g_teamkillwarn ", "Text28"),
    Quoted("set g_teamkillkick ", "Text29"),
    Blank(),
    Comment("// Invulnerable Time After a Respawn "),
    Quoted("set sv_invulnerabletime ", "Text31"),
    Blank(),
    Comment("// Delay in Time Before a Player Can Switch Teams"),
    Quoted("set g_teamswitchdelay ", "Text30"),
    Blank(),
    Comment("// Force Respawn: DM & TDM"),
    Quoted("set scr_forcerespawn ", "Check18"),
    Blank(),
    Comment("// Draws a Team Icon Over Teammates: 0=Off 1=On"),
    Quoted("set scr_drawfriend ", "Check17"),
    Blank(),
    Comment("// 0=Kill Cam 1=Team Spectate"),
    Quoted("set g_forceteamspectate ", "Check37"),
    Blank(),
    Comment("// Enable Developer it Controls the Type of Log File"),
    Quoted("set developer ", "Check36"),
    Blank(),
    Comment("// Behind Enemy Lines Settings"),
    Quoted("set scr_bel_alivepointtime ", "Text19"),
    Quoted("set scr_bel_scorelimit ", "Text20"),
    Quoted("set scr_bel_timelimit ", "Text21"),
    Blank(),
    Comment("// Deathmatch Settings"),
    Quoted("set scr_dm_scorelimit ", "Text24"),
    Quoted("set scr_dm_timelimit ", "Text25"),
    Blank(),
    Comment("// Retrieval Settings"),
    Quoted("set scr_re_graceperiod ", "Text13"),
    Quoted("set scr_re_roundlength ", "Text14"),
    Quoted("set scr_re_roundlimit ", "Text15"),
    Quoted("set scr_re_scorelimit ", "Text16"),
    Quoted("set scr_re_showcarrier ", "Text17"),
    Quoted("set scr_re_timelimit ", "Text18"),
    Blank(),
    Comment("// Search and Destroy Settings"),
    Quoted("set scr_sd_graceperiod ", "Text8"),
    Quoted("set scr_sd_roundlength ", "Text9"),
    Quoted("set scr_sd_roundlimit ", "Text10"),
    Quoted("set scr_sd_scorelimit ", "Text11"),
    Quoted("set scr_sd_timelimit ", "Text12"),
    Blank(),
    Comment("// Team Deathmatch Settings"),
    Quoted("set scr_tdm_scorelimit ", "Text22"),
    Quoted("set scr_tdm_timelimit ", "Text23"),
    Blank(),
    Comment("// Weapons Allowed"),
    Quoted("set scr_allow_bar ", "Check1"),
    Quoted("set scr_allow_bren ", "Check2"),
    Quoted("set scr_allow_enfield ", "Check3"),
    Quoted("set scr_allow_kar98k ", "Check4"),
    Quoted("set scr_allow_kar98ksniper ", "Check5"),
    Quoted("set scr_allow_m1carbine ", "Check6"),
    Quoted("set scr_allow_m1garand ", "Check7"),
    Quoted("set scr_allow_mp40 ", "Check8"),
    Quoted("set scr_allow_mp44 ", "Check9"),
    Quoted("set scr_allow_nagant ", "Check10"),
    Quoted("set scr_allow_nagantsniper ", "Check11"),
    Quoted("set scr_allow_panzerfaust ", "Check12"),
    Quoted("set scr_allow_ppsh ", "Check13"),
    Quoted("set scr_allow_springfield ", "Check14"),
    Quoted("set scr_allow_sten ", "Check15"),
    Quoted("set scr_allow_thompson ", "Check16"),
    Blank(),
    Comment("// Set the Map Rotation"),
    Derived("set sv_maprotation ", Source::MapRotation),
}};

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kMaxRateFailurePrefix = "The max rate could not be computed: ";

std::string FlagText(bool checked) {
    return checked ? "1" : "0";
}

// Exact, case-sensitive, first equal row; no match keeps the code of the last match.
std::string ResolveGameType(const std::string& gameType, const std::string& previousCode) {
    const auto* row =
        std::find_if(GameTypeTable.begin(), GameTypeTable.end(),
                     [&gameType](const GameTypeEntry& e) { return e.displayName == gameType; });
    return row == GameTypeTable.end() ? previousCode : std::string(row->code);
}

std::string BuildMapRotation(const ServerSettings& settings, const std::string& code) {
    std::string rotation;
    for (std::size_t i = 0; i < MapTable.size(); ++i) {
        if (!settings.MapInRotation[i]) continue;
        rotation += "gametype " + code + " map " + std::string(MapTable[i].mapName) + " ";
    }
    return rotation;
}

// Why a typed value would change the meaning of the file, or empty when it is harmless.
// Values are never escaped, so a line break, a quote or, outside quotes, a semicolon would
// let the text run into another line or another console command.
std::string RefusalOf(std::string_view value, const SettingsField& field, bool quoted) {
    std::string_view problem;
    for (const char c : value) {
        if (c == '\r' || c == '\n') {
            problem = "a line break, which would split the line.";
        } else if (c == '\0') {
            problem = "a NUL character.";
        } else if (c == '"') {
            problem = "a double quote (\"), which would end the value early.";
        } else if (c == ';' && !quoted) {
            problem = "a semicolon (;), which would start another console command.";
        }
        if (!problem.empty()) break;
    }
    if (problem.empty()) return {};
    std::string reason = "The value of ";
    reason.append(FieldDisplayName(field)).append(" holds ").append(problem);
    return reason;
}

// A line's value, or the reason the record cannot be written.
struct LineValue {
    std::string text;
    std::string reason;
};

LineValue FieldValue(const ServerSettings& settings, const ConfigLine& line) {
    const SettingsField& field = *FindField(line.control);
    if (field.kind == FieldKind::Check) return {FlagText(FlagOf(settings, field)), {}};
    const std::string& text = TextOf(settings, field);
    std::string reason = RefusalOf(text, field, line.quoted);
    if (!reason.empty()) return {{}, std::move(reason)};
    return {text, {}};
}

// Walks the lines for one record; the result collects the code and any computed rate.
class Renderer {
public:
    Renderer(const ServerSettings& settings, const NumberFormat& format, RenderResult& result)
        : settings_(settings), format_(format), result_(result) {}

    LineValue ValueOf(const ConfigLine& line) {
        switch (line.source) {
            case Source::None:
                return {};
            case Source::Field:
                return FieldValue(settings_, line);
            case Source::MakerAddress:
                return {std::string(kMakerWebAddress), {}};
            case Source::GameTypeCode:
                return {result_.gameTypeCode, {}};
            case Source::MaxRate:
                return MaxRateValue(line);
            case Source::MapRotation:
                return {BuildMapRotation(settings_, result_.gameTypeCode), {}};
        }
        return {};
    }

private:
    // Hands a computed rate to the result as well: the caller shows it even on failure.
    LineValue MaxRateValue(const ConfigLine& line) {
        if (!settings_.AutoRate) return FieldValue(settings_, line);
        const MaxRateResult computed =
            ComputeMaxRate(settings_.UpstreamBandwidth, settings_.MaxClients, format_);
        if (!computed.ok()) return {{}, std::string(kMaxRateFailurePrefix) + computed.reason};
        result_.maxRate = computed.text;
        return {*computed.text, {}};
    }

    const ServerSettings& settings_;
    const NumberFormat& format_;
    RenderResult& result_;
};

void AppendLine(std::string& out, const ConfigLine& line, std::string_view value) {
    out += line.fixed;
    if (line.quoted) out += '"';
    out += Utf8ToCp1252(value);
    if (line.quoted) out += '"';
    out += kLineEnd;
}

}  // namespace

RenderResult RenderServerConfig(const ServerSettings& settings, const std::string& previousCode,
                                const NumberFormat& format) {
    RenderResult result;
    result.gameTypeCode = ResolveGameType(settings.GameType, previousCode);
    Renderer renderer(settings, format, result);
    std::string text;
    for (const ConfigLine& line : kLines) {
        LineValue value = renderer.ValueOf(line);
        if (!value.reason.empty()) {
            result.reason = std::move(value.reason);
            return result;
        }
        AppendLine(text, line, value.text);
    }
    result.ok = true;
    result.text = std::move(text);
    return result;
}

WriteResult WriteServerConfig(const std::string& path, const ServerSettings& settings,
                              std::string& GameTypeCode, const NumberFormat& format) {
    // The whole text is made in memory first, so a refused value or a failed max rate never
    // touches the file; a computed rate comes back also when the file then fails.
    RenderResult rendered = RenderServerConfig(settings, GameTypeCode, format);
    WriteResult result;
    result.maxRate = rendered.maxRate;
    // Opening comes first in a save: a target that cannot be opened keeps GameTypeCode and
    // gives the reason, whatever else also failed.
    FileReplacement file(path);
    if (!file.status().opened) {
        result.reason = file.status().reason;
        return result;
    }
    // Opened, the game type counts as resolved, also when the text cannot be written.
    GameTypeCode = rendered.gameTypeCode;
    if (!rendered.ok) {
        result.reason = std::move(rendered.reason);
        return result;  // the target is left as it was
    }
    const FileWriteResult written = file.Commit(rendered.text);
    result.ok = written.ok;
    result.reason = written.reason;
    return result;
}

}  // namespace zcod
