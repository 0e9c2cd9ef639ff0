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

constexpr std::array<std::string_view, kWeaponCount> kWeaponFields{
    "WeaponAllowed[1]",  "WeaponAllowed[2]",  "WeaponAllowed[3]",  "WeaponAllowed[4]",
    "WeaponAllowed[5]",  "WeaponAllowed[6]",  "WeaponAllowed[7]",  "WeaponAllowed[8]",
    "WeaponAllowed[9]",  "WeaponAllowed[10]", "WeaponAllowed[11]", "WeaponAllowed[12]",
    "WeaponAllowed[13]", "WeaponAllowed[14]", "WeaponAllowed[15]", "WeaponAllowed[16]"};

constexpr std::array<std::string_view, kMapCount> kMapFields{
    "MapInRotation[1]", "MapInRotation[2]",  "MapInRotation[3]",  "MapInRotation[4]",
    "MapInRotation[5]", "MapInRotation[6]",  "MapInRotation[7]",  "MapInRotation[8]",
    "MapInRotation[9]", "MapInRotation[10]", "MapInRotation[11]", "MapInRotation[12]"};

constexpr FieldDefault Text(std::string_view text) {
    return {FieldDefault::Form::Text, text, 0};
}
constexpr FieldDefault Number(long long number) {
    return {FieldDefault::Form::Number, {}, number};
}
constexpr FieldDefault Checked() { return {FieldDefault::Form::Checked, {}, 0}; }
constexpr FieldDefault Unchecked() { return {FieldDefault::Form::Unchecked, {}, 0}; }
constexpr FieldDefault NoDefault() { return {FieldDefault::Form::None, {}, 0}; }
constexpr FieldDefault GameTypeList() { return {FieldDefault::Form::GameTypeList, {}, 0}; }

constexpr SettingsField Textual(std::string_view field, std::string_view control,
                                std::string_view caption, std::string_view group, FieldKind kind,
                                FieldDefault initial, std::string ServerSettings::* text) {
    SettingsField f{field, control, caption, group, kind, initial};
    f.text = text;
    return f;
}

constexpr SettingsField Single(std::string_view field, std::string_view control,
                               std::string_view caption, std::string_view group, FieldKind kind,
                               FieldDefault initial, bool ServerSettings::* flag) {
    SettingsField f{field, control, caption, group, kind, initial};
    f.flag = flag;
    return f;
}

constexpr SettingsField WeaponBox(std::size_t i) {
    SettingsField f{kWeaponFields[i], kWeapons[i].checkBox, kWeapons[i].caption,
                    "WEAPONS ALLOWED", FieldKind::Check, Checked()};
    f.weapons = &ServerSettings::WeaponAllowed;
    f.index = i;
    return f;
}

constexpr SettingsField MapBox(std::size_t i) {
    SettingsField f{kMapFields[i], kMaps[i].checkBox, kMaps[i].caption, "MAP ROTATION",
                    FieldKind::Check, Checked()};
    f.maps = &ServerSettings::MapInRotation;
    f.index = i;
    return f;
}

constexpr std::array<SettingsField, 70> kFields{{
    Textual("HostName", "Text26", "Server Host Name:", "", FieldKind::Text, Text("Call of Duty Server"), &ServerSettings::HostName),
    Textual("MessageOfTheDay", "Text27", "Message of the Day:", "", FieldKind::Text, Text("Wellcome to My Server"), &ServerSettings::MessageOfTheDay),
    Textual("ServerIp", "Text5", "Server IP:", "", FieldKind::Text, Text("999.999.999.999"), &ServerSettings::ServerIp),
    Textual("Port", "Text32", "Port:", "", FieldKind::Text, Text("28960"), &ServerSettings::Port),
    Textual("GameType", "Combo1", "Game Type:", "", FieldKind::Combo, GameTypeList(), &ServerSettings::GameType),
    Textual("RconPassword", "Text2", "Rcon Password:", "", FieldKind::Text, Text("Changeme"), &ServerSettings::RconPassword),
    Textual("MaxClients", "Text1", "Maximum Clients:", "", FieldKind::Text, Text("32"), &ServerSettings::MaxClients),
    Textual("PrivateClients", "Text3", "Private Clients:", "", FieldKind::Text, Text("4"), &ServerSettings::PrivateClients),
    Textual("PrivatePassword", "Text4", "Private Password:", "", FieldKind::Text, Text("Changeme2"), &ServerSettings::PrivatePassword),
    Single("AutoRate", "Check23", "Auto Rate", "", FieldKind::Check, NoDefault(), &ServerSettings::AutoRate),
    Textual("MaxRate", "Text6", "Max Rate:", "", FieldKind::Text, Number(9000), &ServerSettings::MaxRate),
    Textual("UpstreamBandwidth", "Text7", "Upstream Bandwidth:", "", FieldKind::Text, Number(1540000), &ServerSettings::UpstreamBandwidth),
    Single("Pure", "Check22", "Pure", "", FieldKind::Check, Checked(), &ServerSettings::Pure),
    Single("GameSpy", "Check21", "GameSpy", "", FieldKind::Check, Checked(), &ServerSettings::GameSpy),
    Single("AllowVoting", "Check20", "Allow Voting", "", FieldKind::Check, Checked(), &ServerSettings::AllowVoting),
    Single("FriendlyFire", "Check19", "Friendly Fire", "", FieldKind::Check, Unchecked(), &ServerSettings::FriendlyFire),
    Textual("TeamKillWarning", "Text28", "Team Kill Warning:", "", FieldKind::Text, Text("3"), &ServerSettings::TeamKillWarning),
    Textual("TeamKillKick", "Text29", "Team Kill Kick:", "", FieldKind::Text, Text("3"), &ServerSettings::TeamKillKick),
    Textual("InvulnerableTime", "Text31", "Invulnerable Time:", "", FieldKind::Text, Text("3"), &ServerSettings::InvulnerableTime),
    Textual("TeamSwitchDelay", "Text30", "Team Switch Delay:", "", FieldKind::Text, Text("10"), &ServerSettings::TeamSwitchDelay),
    Single("ForcedRespawn", "Check18", "Forced Respawn", "", FieldKind::Check, Checked(), &ServerSettings::ForcedRespawn),
    Single("TeamIcons", "Check17", "Team Icons", "", FieldKind::Check, Checked(), &ServerSettings::TeamIcons),
    Single("KillCamOn", "Check37", "Kill Cam On", "", FieldKind::Check, Unchecked(), &ServerSettings::KillCamOn),
    Single("DeveloperOn", "Check36", "Developer On", "", FieldKind::Check, Unchecked(), &ServerSettings::DeveloperOn),
    Textual("BelAlivePointTime", "Text19", "Alive Point Time:", "Behind Enemy Lines", FieldKind::Text, Text("10"), &ServerSettings::BelAlivePointTime),
    Textual("BelScoreLimit", "Text20", "Score Limit:", "Behind Enemy Lines", FieldKind::Text, Text("50"), &ServerSettings::BelScoreLimit),
    Textual("BelTimeLimit", "Text21", "Time Limit:", "Behind Enemy Lines", FieldKind::Text, Text("20"), &ServerSettings::BelTimeLimit),
    Textual("DmScoreLimit", "Text24", "Score Limit:", "Deathmatch", FieldKind::Text, Text("80"), &ServerSettings::DmScoreLimit),
    Textual("DmTimeLimit", "Text25", "Time Limit:", "Deathmatch", FieldKind::Text, Text("20"), &ServerSettings::DmTimeLimit),
    Textual("ReGracePeriod", "Text13", "Grace Period:", "Retrieval Settings", FieldKind::Text, Text("20"), &ServerSettings::ReGracePeriod),
    Textual("ReRoundLength", "Text14", "Round Length:", "Retrieval Settings", FieldKind::Text, Text("3"), &ServerSettings::ReRoundLength),
    Textual("ReRoundLimit", "Text15", "Round Limit:", "Retrieval Settings", FieldKind::Text, Text("7"), &ServerSettings::ReRoundLimit),
    Textual("ReScoreLimit", "Text16", "Score Limit:", "Retrieval Settings", FieldKind::Text, Text("5"), &ServerSettings::ReScoreLimit),
    Textual("ReShowCarrier", "Text17", "Show Carrier:", "Retrieval Settings", FieldKind::Text, Text("0"), &ServerSettings::ReShowCarrier),
    Textual("ReTimeLimit", "Text18", "Time Limit:", "Retrieval Settings", FieldKind::Text, Text("0"), &ServerSettings::ReTimeLimit),
    Textual("SdGracePeriod", "Text8", "Grace Period:", "Search and Destroy", FieldKind::Text, Text("20"), &ServerSettings::SdGracePeriod),
    Textual("SdRoundLength", "Text9", "Round Length:", "Search and Destroy", FieldKind::Text, Text("3"), &ServerSettings::SdRoundLength),
    Textual("SdRoundLimit", "Text10", "Round Limit:", "Search and Destroy", FieldKind::Text, Text("7"), &ServerSettings::SdRoundLimit),
    Textual("SdScoreLimit", "Text11", "Score Limit:", "Search and Destroy", FieldKind::Text, Text("5"), &ServerSettings::SdScoreLimit),
    Textual("SdTimeLimit", "Text12", "Time Limit:", "Search and Destroy", FieldKind::Text, Text("0"), &ServerSettings::SdTimeLimit),
    Textual("TdmScoreLimit", "Text22", "Score Limit:", "Team Deathmatch", FieldKind::Text, Text("150"), &ServerSettings::TdmScoreLimit),
    Textual("TdmTimeLimit", "Text23", "Time Limit:", "Team Deathmatch", FieldKind::Text, Text("20"), &ServerSettings::TdmTimeLimit),
    WeaponBox(0),
    WeaponBox(1),
    WeaponBox(2),
    WeaponBox(3),
    WeaponBox(4),
    WeaponBox(5),
    WeaponBox(6),
    WeaponBox(7),
    WeaponBox(8),
    WeaponBox(9),
    WeaponBox(10),
    WeaponBox(11),
    WeaponBox(12),
    WeaponBox(13),
    WeaponBox(14),
    WeaponBox(15),
    MapBox(0),
    MapBox(1),
    MapBox(2),
    MapBox(3),
    MapBox(4),
    MapBox(5),
    MapBox(6),
    MapBox(7),
    MapBox(8),
    MapBox(9),
    MapBox(10),
    MapBox(11),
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
const SettingsField* FindBy(Key SettingsField::* member, Key key) {
    const auto* it = std::find_if(kFields.begin(), kFields.end(),
                                  [&](const SettingsField& f) { return f.*member == key; });
    return it == kFields.end() ? nullptr : it;
}

}  // namespace

const std::array<GameTypeEntry, 5> GameTypeTable = kGameTypes;
const std::array<MapEntry, kMapCount> MapTable = kMaps;
const std::array<WeaponEntry, kWeaponCount> WeaponTable = kWeapons;

std::span<const SettingsField> SettingsFieldTable() { return kFields; }

std::span<const std::string_view> DefaultsTable() { return kDefaultsOrder; }

const SettingsField* FindField(std::string_view control) {
    return FindBy(&SettingsField::control, control);
}

const SettingsField* FindField(std::string ServerSettings::* text) {
    return FindBy(&SettingsField::text, text);
}

std::string& TextOf(ServerSettings& settings, const SettingsField& field) {
    return settings.*(field.text);
}

const std::string& TextOf(const ServerSettings& settings, const SettingsField& field) {
    return settings.*(field.text);
}

bool& FlagOf(ServerSettings& settings, const SettingsField& field) {
    if (field.weapons != nullptr) return (settings.*(field.weapons))[field.index];
    if (field.maps != nullptr) return (settings.*(field.maps))[field.index];
    return settings.*(field.flag);
}

bool FlagOf(const ServerSettings& settings, const SettingsField& field) {
    if (field.weapons != nullptr) return (settings.*(field.weapons))[field.index];
    if (field.maps != nullptr) return (settings.*(field.maps))[field.index];
    return settings.*(field.flag);
}

std::string DefaultText(const SettingsField& field) {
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

bool DefaultChecked(const SettingsField& field) {
    return field.initial.form == FieldDefault::Form::Checked;
}

std::string FieldDisplayName(const SettingsField& field) {
    std::string name;
    name.append("\"").append(field.caption).append("\"");
    if (!field.group.empty()) name.append(" under \"").append(field.group).append("\"");
    return name;
}

void ApplyDefaults(ServerSettings& settings) {
    for (const std::string_view control : DefaultsTable()) {
        const SettingsField& field = *FindField(control);
        if (field.kind == FieldKind::Check) {
            FlagOf(settings, field) = DefaultChecked(field);
        } else {
            TextOf(settings, field) = DefaultText(field);
        }
    }
}

}  // namespace zcod
