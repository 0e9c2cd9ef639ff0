#include "config/server_settings.h"

#include <algorithm>

namespace zcod {
namespace {

constexpr std::array<GameTypeEntry, 5> kGameTypes{{
    {"Behind Enemy Lines", "bel"},
    {"Deathmatch", "dm"},
    {"Retrieval", "re"},
    {"Search and Destroy", "sd"},
    {"Team Deathmatch", "tdm"},
}};

constexpr std::array<MapEntry, kMapCount> kMaps{{
    {"Check24", "Brecourt", "mp_brecourt"},
    {"Check25", "Carentan", "mp_carentan"},
    {"Check26", "Chateau", "mp_chateau"},
    {"Check27", "Dawnville", "mp_dawnville"},
    {"Check28", "Depot", "mp_depot"},
    {"Check29", "Harbor", "mp_harbor"},
    {"Check30", "Hurtgen", "mp_hurtgen"},
    {"Check31", "Pavlov", "mp_pavlov"},
    {"Check32", "Powcamp", "mp_powcamp"},
    {"Check33", "Railyard", "mp_railyard"},
    {"Check34", "Rocket", "mp_rocket"},
    {"Check35", "Ship", "mp_ship"},
}};

constexpr std::array<WeaponEntry, kWeaponCount> kWeapons{{
    {"Check1", "Bar", "scr_allow_bar"},
    {"Check2", "Bren", "scr_allow_bren"},
    {"Check3", "Enfield", "scr_allow_enfield"},
    {"Check4", "Kar 98", "scr_allow_kar98k"},
    {"Check5", "Kar 98 Sniper", "scr_allow_kar98ksniper"},
    {"Check6", "M1 Carbine", "scr_allow_m1carbine"},
    {"Check7", "M1 Garand", "scr_allow_m1garand"},
    {"Check8", "MP 40", "scr_allow_mp40"},
    {"Check9", "MP 44", "scr_allow_mp44"},
    {"Check10", "Nagant", "scr_allow_nagant"},
    {"Check11", "Nagant Sniper", "scr_allow_nagantsniper"},
    {"Check12", "Panzerfaust", "scr_allow_panzerfaust"},
    {"Check13", "PPSH", "scr_allow_ppsh"},
    {"Check14", "Springfield", "scr_allow_springfield"},
    {"Check15", "Sten", "scr_allow_sten"},
    {"Check16", "Thompson", "scr_allow_thompson"},
}};

constexpr FieldDefault text(std::string_view text) {
    return {FieldDefault::Form::Text, text, 0};
}
constexpr FieldDefault number(long long number) {
    return {FieldDefault::Form::Number, {}, number};
}
constexpr FieldDefault checked() {
    return {FieldDefault::Form::Checked, {}, 0};
}
constexpr FieldDefault unchecked() {
    return {FieldDefault::Form::Unchecked, {}, 0};
}
constexpr FieldDefault noDefault() {
    return {FieldDefault::Form::None, {}, 0};
}
constexpr FieldDefault gameTypeList() {
    return {FieldDefault::Form::GameTypeList, {}, 0};
}

constexpr SettingsField textual(std::string_view control, std::string_view caption,
                                std::string_view group, FieldKind kind, FieldDefault initial,
                                std::string ServerSettings::*text, std::string_view description) {
    SettingsField f{control, caption, group, kind, initial, description};
    f.text = text;
    return f;
}

constexpr SettingsField single(std::string_view control, std::string_view caption,
                               std::string_view group, FieldKind kind, FieldDefault initial,
                               bool ServerSettings::*flag, std::string_view description) {
    SettingsField f{control, caption, group, kind, initial, description};
    f.flag = flag;
    return f;
}

constexpr SettingsField weaponBox(std::size_t i, std::string_view description) {
    SettingsField f{kWeapons[i].checkBox, kWeapons[i].caption, "WEAPONS ALLOWED",
                    FieldKind::Check,     checked(),           description};
    f.weapons = &ServerSettings::WeaponAllowed;
    f.index = i;
    return f;
}

constexpr SettingsField mapBox(std::size_t i, std::string_view description) {
    SettingsField f{kMaps[i].checkBox, kMaps[i].caption, "MAP ROTATION",
                    FieldKind::Check,  checked(),        description};
    f.maps = &ServerSettings::MapInRotation;
    f.index = i;
    return f;
}

constexpr std::array<SettingsField, 70> kFields{{
    textual(
        "Text26", "Server Host Name:", "", FieldKind::Text, text("Call of Duty Server"),
        &ServerSettings::HostName,
        "The server's name in the server browser and on the scoreboard. Writes set sv_hostname."),
    textual("Text27", "Message of the Day:", "", FieldKind::Text, text("Wellcome to My Server"),
            &ServerSettings::MessageOfTheDay,
            "A message players see while they connect to the server. Writes set scr_motd."),
    textual("Text5", "Server IP:", "", FieldKind::Text, text("999.999.999.999"),
            &ServerSettings::ServerIp,
            "The address of the server machine's own network card that the server listens on. "
            "Writes set net_ip."),
    textual("Text32", "Port:", "", FieldKind::Text, text("28960"), &ServerSettings::Port,
            "The UDP port the server listens on; the game's own is 28960. Writes set net_port. "
            "Ports 1 to 65535."),
    textual("Combo1", "Game Type:", "", FieldKind::Combo, gameTypeList(), &ServerSettings::GameType,
            "The game type the server starts with and that the map rotation uses. Writes set "
            "g_gametype with its code: bel, dm, re, sd or tdm; a text that is none of the five "
            "keeps the code of the last save."),
    textual("Text2", "Rcon Password:", "", FieldKind::Text, text("Changeme"),
            &ServerSettings::RconPassword,
            "The password for controlling the server remotely with rcon commands; keep it secret. "
            "Writes set rconpassword."),
    textual("Text1", "Maximum Clients:", "", FieldKind::Text, text("32"),
            &ServerSettings::MaxClients,
            "The most players on the server at once, private slots included. Writes set "
            "sv_maxclients. The engine takes 1 to 64 and clamps other numbers to that range."),
    textual("Text3", "Private Clients:", "", FieldKind::Text, text("4"),
            &ServerSettings::PrivateClients,
            "How many of the player slots are kept for players who know the private password. "
            "Writes sv_privateclients. 0 to the maximum clients."),
    textual("Text4", "Private Password:", "", FieldKind::Text, text("Changeme2"),
            &ServerSettings::PrivatePassword,
            "The password that lets a player into a private slot. Writes sv_privatepassword."),
    single("Check23", "Auto Rate", "", FieldKind::Check, noDefault(), &ServerSettings::AutoRate,
           "When checked, SAVE works out the max rate as Upstream Bandwidth / (Maximum Clients * "
           "8), puts it into Max Rate and writes it to sv_maxrate."),
    textual("Text6", "Max Rate:", "", FieldKind::Text, number(9000), &ServerSettings::MaxRate,
            "The most bytes per second the server sends to each player. Writes sv_maxrate. The "
            "engine clamps player rates to 1000 to 90000; 0 sets no server limit."),
    textual("Text7", "Upstream Bandwidth:", "", FieldKind::Text, number(1540000),
            &ServerSettings::UpstreamBandwidth,
            "The server's upload speed in bits per second; Auto Rate divides it among the players. "
            "Written nowhere itself."),
    single("Check22", "Pure", "", FieldKind::Check, checked(), &ServerSettings::Pure,
           "When checked the server makes players' game files match its own, which keeps out "
           "altered files. Writes sv_pure: checked 1, unchecked 0."),
    single("Check21", "GameSpy", "", FieldKind::Check, checked(), &ServerSettings::GameSpy,
           "When checked the server shows up in the GameSpy server list. Writes sv_gamespy: "
           "checked 1, unchecked 0."),
    single("Check20", "Allow Voting", "", FieldKind::Check, checked(), &ServerSettings::AllowVoting,
           "When checked players may call votes, for example to kick a team killer. Writes set "
           "scr_allow_vote: checked 1, unchecked 0."),
    single("Check19", "Friendly Fire", "", FieldKind::Check, unchecked(),
           &ServerSettings::FriendlyFire,
           "When checked players can hurt their own team mates. Writes scr_friendlyfire: checked "
           "1, unchecked 0; the server also takes 2, reflect damage, which this box never writes."),
    textual("Text28", "Team Kill Warning:", "", FieldKind::Text, text("3"),
            &ServerSettings::TeamKillWarning,
            "How many team kills a player may make before the server warns them. Writes set "
            "g_teamkillwarn."),
    textual("Text29", "Team Kill Kick:", "", FieldKind::Text, text("3"),
            &ServerSettings::TeamKillKick,
            "How many team kills make the server kick the player. Writes set g_teamkillkick."),
    textual("Text31", "Invulnerable Time:", "", FieldKind::Text, text("3"),
            &ServerSettings::InvulnerableTime,
            "Seconds a player cannot be hurt after respawning. Writes set sv_invulnerabletime."),
    textual(
        "Text30", "Team Switch Delay:", "", FieldKind::Text, text("10"),
        &ServerSettings::TeamSwitchDelay,
        "Seconds a player must wait before switching teams again. Writes set g_teamswitchdelay."),
    single("Check18", "Forced Respawn", "", FieldKind::Check, checked(),
           &ServerSettings::ForcedRespawn,
           "When checked a dead player respawns at once instead of waiting to press a key, in "
           "Deathmatch and Team Deathmatch. Writes set scr_forcerespawn: checked 1, unchecked 0."),
    single("Check17", "Team Icons", "", FieldKind::Check, checked(), &ServerSettings::TeamIcons,
           "When checked an icon is drawn over each team mate's head. Writes set scr_drawfriend: "
           "checked 1, unchecked 0."),
    single("Check37", "Kill Cam On", "", FieldKind::Check, unchecked(), &ServerSettings::KillCamOn,
           "Writes set g_forceteamspectate, not a kill cam setting: checked writes 1, which lets "
           "dead players watch only their own team; unchecked writes 0, which leaves spectating "
           "free and the kill cam as the server has it."),
    single("Check36", "Developer On", "", FieldKind::Check, unchecked(),
           &ServerSettings::DeveloperOn,
           "When checked the server runs in developer mode, which prints more to the console and "
           "the log file. Writes set developer: checked 1, unchecked 0."),
    textual("Text19", "Alive Point Time:", "Behind Enemy Lines", FieldKind::Text, text("10"),
            &ServerSettings::BelAlivePointTime,
            "Behind Enemy Lines: seconds a player of the hunted side must stay alive to earn a "
            "point. Writes set scr_bel_alivepointtime."),
    textual("Text20", "Score Limit:", "Behind Enemy Lines", FieldKind::Text, text("50"),
            &ServerSettings::BelScoreLimit,
            "Behind Enemy Lines: the score that ends the map; 0 sets no limit. Writes set "
            "scr_bel_scorelimit."),
    textual(
        "Text21", "Time Limit:", "Behind Enemy Lines", FieldKind::Text, text("20"),
        &ServerSettings::BelTimeLimit,
        "Behind Enemy Lines: minutes a map lasts; 0 sets no limit. Writes set scr_bel_timelimit."),
    textual(
        "Text24", "Score Limit:", "Deathmatch", FieldKind::Text, text("80"),
        &ServerSettings::DmScoreLimit,
        "Deathmatch: the score that ends the map; 0 sets no limit. Writes set scr_dm_scorelimit."),
    textual("Text25", "Time Limit:", "Deathmatch", FieldKind::Text, text("20"),
            &ServerSettings::DmTimeLimit,
            "Deathmatch: minutes a map lasts; 0 sets no limit. Writes set scr_dm_timelimit."),
    textual("Text13", "Grace Period:", "Retrieval Settings", FieldKind::Text, text("20"),
            &ServerSettings::ReGracePeriod,
            "Retrieval: seconds at the start of a round in which players who join still spawn. "
            "Writes set scr_re_graceperiod."),
    textual("Text14", "Round Length:", "Retrieval Settings", FieldKind::Text, text("3"),
            &ServerSettings::ReRoundLength,
            "Retrieval: minutes one round lasts. Writes set scr_re_roundlength."),
    textual("Text15", "Round Limit:", "Retrieval Settings", FieldKind::Text, text("7"),
            &ServerSettings::ReRoundLimit,
            "Retrieval: rounds played before the map changes; 0 sets no limit. Writes set "
            "scr_re_roundlimit."),
    textual("Text16", "Score Limit:", "Retrieval Settings", FieldKind::Text, text("5"),
            &ServerSettings::ReScoreLimit,
            "Retrieval: rounds a team must win to end the map; 0 sets no limit. Writes set "
            "scr_re_scorelimit."),
    textual("Text17", "Show Carrier:", "Retrieval Settings", FieldKind::Text, text("0"),
            &ServerSettings::ReShowCarrier,
            "Retrieval: 1 shows the player carrying the objective to the other team, 0 does not. "
            "Writes set scr_re_showcarrier."),
    textual("Text18", "Time Limit:", "Retrieval Settings", FieldKind::Text, text("0"),
            &ServerSettings::ReTimeLimit,
            "Retrieval: minutes a map lasts; 0 sets no limit. Writes set scr_re_timelimit."),
    textual("Text8", "Grace Period:", "Search and Destroy", FieldKind::Text, text("20"),
            &ServerSettings::SdGracePeriod,
            "Search and Destroy: seconds at the start of a round in which players who join still "
            "spawn. Writes set scr_sd_graceperiod."),
    textual("Text9", "Round Length:", "Search and Destroy", FieldKind::Text, text("3"),
            &ServerSettings::SdRoundLength,
            "Search and Destroy: minutes one round lasts. Writes set scr_sd_roundlength."),
    textual("Text10", "Round Limit:", "Search and Destroy", FieldKind::Text, text("7"),
            &ServerSettings::SdRoundLimit,
            "Search and Destroy: rounds played before the map changes; 0 sets no limit. Writes set "
            "scr_sd_roundlimit."),
    textual("Text11", "Score Limit:", "Search and Destroy", FieldKind::Text, text("5"),
            &ServerSettings::SdScoreLimit,
            "Search and Destroy: rounds a team must win to end the map; 0 sets no limit. Writes "
            "set scr_sd_scorelimit."),
    textual(
        "Text12", "Time Limit:", "Search and Destroy", FieldKind::Text, text("0"),
        &ServerSettings::SdTimeLimit,
        "Search and Destroy: minutes a map lasts; 0 sets no limit. Writes set scr_sd_timelimit."),
    textual("Text22", "Score Limit:", "Team Deathmatch", FieldKind::Text, text("150"),
            &ServerSettings::TdmScoreLimit,
            "Team Deathmatch: the team score that ends the map; 0 sets no limit. Writes set "
            "scr_tdm_scorelimit."),
    textual("Text23", "Time Limit:", "Team Deathmatch", FieldKind::Text, text("20"),
            &ServerSettings::TdmTimeLimit,
            "Team Deathmatch: minutes a map lasts; 0 sets no limit. Writes set scr_tdm_timelimit."),
    weaponBox(
        0,
        "When checked players may use the BAR. Writes set scr_allow_bar: checked 1, unchecked 0."),
    weaponBox(1,
              "When checked players may use the Bren. Writes set scr_allow_bren: checked 1, "
              "unchecked 0."),
    weaponBox(2,
              "When checked players may use the Lee-Enfield. Writes set scr_allow_enfield: checked "
              "1, unchecked 0."),
    weaponBox(3,
              "When checked players may use the Kar98k. Writes set scr_allow_kar98k: checked 1, "
              "unchecked 0."),
    weaponBox(4,
              "When checked players may use the scoped Kar98k. Writes set scr_allow_kar98ksniper: "
              "checked 1, unchecked 0."),
    weaponBox(5,
              "When checked players may use the M1 Carbine. Writes set scr_allow_m1carbine: "
              "checked 1, unchecked 0."),
    weaponBox(6,
              "When checked players may use the M1 Garand. Writes set scr_allow_m1garand: checked "
              "1, unchecked 0."),
    weaponBox(7,
              "When checked players may use the MP40. Writes set scr_allow_mp40: checked 1, "
              "unchecked 0."),
    weaponBox(8,
              "When checked players may use the MP44. Writes set scr_allow_mp44: checked 1, "
              "unchecked 0."),
    weaponBox(9,
              "When checked players may use the Mosin-Nagant. Writes set scr_allow_nagant: checked "
              "1, unchecked 0."),
    weaponBox(10,
              "When checked players may use the scoped Mosin-Nagant. Writes set "
              "scr_allow_nagantsniper: checked 1, unchecked 0."),
    weaponBox(11,
              "When checked players may use the Panzerfaust. Writes set scr_allow_panzerfaust: "
              "checked 1, unchecked 0."),
    weaponBox(12,
              "When checked players may use the PPSh. Writes set scr_allow_ppsh: checked 1, "
              "unchecked 0."),
    weaponBox(13,
              "When checked players may use the scoped Springfield. Writes set "
              "scr_allow_springfield: checked 1, unchecked 0."),
    weaponBox(14,
              "When checked players may use the Sten. Writes set scr_allow_sten: checked 1, "
              "unchecked 0."),
    weaponBox(15,
              "When checked players may use the Thompson. Writes set scr_allow_thompson: checked "
              "1, unchecked 0."),
    mapBox(0,
           "When checked Brecourt (mp_brecourt) is in the map rotation, played with the game "
           "type's code. Adds 'gametype CODE map mp_brecourt' to set sv_maprotation."),
    mapBox(1,
           "When checked Carentan (mp_carentan) is in the map rotation, played with the game "
           "type's code. Adds 'gametype CODE map mp_carentan' to set sv_maprotation."),
    mapBox(2,
           "When checked Chateau (mp_chateau) is in the map rotation, played with the game type's "
           "code. Adds 'gametype CODE map mp_chateau' to set sv_maprotation."),
    mapBox(3,
           "When checked Dawnville (mp_dawnville) is in the map rotation, played with the game "
           "type's code. Adds 'gametype CODE map mp_dawnville' to set sv_maprotation."),
    mapBox(4,
           "When checked Depot (mp_depot) is in the map rotation, played with the game type's "
           "code. Adds 'gametype CODE map mp_depot' to set sv_maprotation."),
    mapBox(5,
           "When checked Harbor (mp_harbor) is in the map rotation, played with the game type's "
           "code. Adds 'gametype CODE map mp_harbor' to set sv_maprotation."),
    mapBox(6,
           "When checked Hurtgen (mp_hurtgen) is in the map rotation, played with the game type's "
           "code. Adds 'gametype CODE map mp_hurtgen' to set sv_maprotation."),
    mapBox(7,
           "When checked Pavlov (mp_pavlov) is in the map rotation, played with the game type's "
           "code. Adds 'gametype CODE map mp_pavlov' to set sv_maprotation."),
    mapBox(8,
           "When checked Powcamp (mp_powcamp) is in the map rotation, played with the game type's "
           "code. Adds 'gametype CODE map mp_powcamp' to set sv_maprotation."),
    mapBox(9,
           "When checked Railyard (mp_railyard) is in the map rotation, played with the game "
           "type's code. Adds 'gametype CODE map mp_railyard' to set sv_maprotation."),
    mapBox(10,
           "When checked Rocket (mp_rocket) is in the map rotation, played with the game type's "
           "code. Adds 'gametype CODE map mp_rocket' to set sv_maprotation."),
    mapBox(11,
           "When checked Ship (mp_ship) is in the map rotation, played with the game type's code. "
           "Adds 'gametype CODE map mp_ship' to set sv_maprotation."),
}};

// Application order of the defaults: the rates, flags and per-mode limits come in a
// different order from the file's.
constexpr std::array<std::string_view, 69> kDefaultsOrder{
    "Text26",  "Text27",  "Text5",   "Combo1",  "Text1",   "Text2",   "Text3",   "Text4",
    "Text6",   "Text7",   "Check17", "Check18", "Check19", "Check20", "Check21", "Check22",
    "Text8",   "Text9",   "Text10",  "Text11",  "Text12",  "Text22",  "Text23",  "Text24",
    "Text25",  "Text13",  "Text14",  "Text15",  "Text16",  "Text17",  "Text18",  "Text19",
    "Text20",  "Text21",  "Check1",  "Check2",  "Check3",  "Check4",  "Check5",  "Check6",
    "Check7",  "Check8",  "Check9",  "Check10", "Check11", "Check12", "Check13", "Check14",
    "Check15", "Check16", "Check24", "Check25", "Check26", "Check27", "Check28", "Check29",
    "Check30", "Check31", "Check32", "Check33", "Check34", "Check35", "Text28",  "Text29",
    "Text30",  "Text31",  "Text32",  "Check36", "Check37"};

template <typename Key>
const SettingsField* findBy(Key SettingsField::*member, Key key) {
    const auto* it = std::find_if(kFields.begin(), kFields.end(),
                                  [&](const SettingsField& f) { return f.*member == key; });
    return it == kFields.end() ? nullptr : it;
}

// The flag of a Check field in a record, const or not.
template <class Settings>
auto& flagIn(Settings& settings, const SettingsField& field) {
    if (field.weapons != nullptr) return (settings.*(field.weapons))[field.index];
    if (field.maps != nullptr) return (settings.*(field.maps))[field.index];
    return settings.*(field.flag);
}

}  // namespace

const std::array<GameTypeEntry, 5> GameTypeTable = kGameTypes;
const std::array<MapEntry, kMapCount> MapTable = kMaps;
const std::array<WeaponEntry, kWeaponCount> WeaponTable = kWeapons;

std::span<const SettingsField> settingsFieldTable() {
    return kFields;
}

std::span<const std::string_view> DefaultsTable() {
    return kDefaultsOrder;
}

const SettingsField* findField(std::string_view control) {
    return findBy(&SettingsField::control, control);
}

const SettingsField* findField(std::string ServerSettings::*text) {
    return findBy(&SettingsField::text, text);
}

std::string& textOf(ServerSettings& settings, const SettingsField& field) {
    return settings.*(field.text);
}

const std::string& textOf(const ServerSettings& settings, const SettingsField& field) {
    return settings.*(field.text);
}

bool& flagOf(ServerSettings& settings, const SettingsField& field) {
    return flagIn(settings, field);
}

bool flagOf(const ServerSettings& settings, const SettingsField& field) {
    return flagIn(settings, field);
}

std::string defaultText(const SettingsField& field) {
    switch (field.initial.form) {
        case FieldDefault::Form::Text:
            return std::string(field.initial.text);
        case FieldDefault::Form::Number:
            return std::to_string(field.initial.number);
        case FieldDefault::Form::GameTypeList:
            return std::string(GameTypeTable.front().displayName);
        default:
            return {};
    }
}

bool defaultChecked(const SettingsField& field) {
    return field.initial.form == FieldDefault::Form::Checked;
}

std::string fieldDisplayName(const SettingsField& field) {
    std::string name;
    name.append("\"").append(field.caption).append("\"");
    if (!field.group.empty()) name.append(" under \"").append(field.group).append("\"");
    return name;
}

void ApplyDefaults(ServerSettings& settings) {
    for (const std::string_view control : DefaultsTable()) {
        const SettingsField& field = *findField(control);
        if (field.kind == FieldKind::Check) {
            flagOf(settings, field) = defaultChecked(field);
        } else {
            textOf(settings, field) = defaultText(field);
        }
    }
}

}  // namespace zcod
