/*
 * Describes the server settings window as constant data: fixed tables of game types, maps and
 * weapons, and a field table that ties each input control to a ServerSettings member, a starting
 * value and help words. Small constexpr builders make the rows, so member pointers and indexes are
 * settled at compile time. Callers find a row by control name or by member, then pass it with a
 * settings record to textOf or flagOf to reach the value. ApplyDefaults takes the same path for
 * every name in the defaults list. The tables never change; the values live in the caller's
 * record.
 */
#include "config/server_settings.h"

#include <algorithm>

namespace zcod {
namespace {

// The first row doubles as the default: defaultText shows its display name in the drop-down, so
// putting another row on top changes the starting game type. The size 5 is repeated in the
// header's extern declaration and must change with it.
constexpr std::array<GameTypeEntry, 5> kGameTypes{{
    {"Behind Enemy Lines", "bel"},
    {"Deathmatch", "dm"},
    {"Retrieval", "re"},
    {"Search and Destroy", "sd"},
    {"Team Deathmatch", "tdm"},
}};

// A row's position is the map's index: mapBox(i) takes box, caption and name from row i and the
// state from MapInRotation[i], so row 2, Check26, belongs to MapInRotation[2]. A new map needs a
// row here, a higher kMapCount, a mapBox call in kFields and a name in kDefaultsOrder. With fewer
// rows than kMapCount the array would end in empty entries.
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

// Row i belongs to WeaponAllowed[i], while its box is numbered one higher: row 3 is Check4, the
// Kar 98. The code goes by position and not by the number in the name, so moving a row changes
// which flag stands for the weapon.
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

// Keeps a view and not a copy, so the characters must outlive the default. String literals do, as
// they last for the whole run.
constexpr FieldDefault text(std::string_view text) {
    return {FieldDefault::Form::Text, text, 0};
}
// Stays a number until defaultText turns it into digits, so 1540000 comes out as "1540000",
// without separators.
constexpr FieldDefault number(long long number) {
    return {FieldDefault::Form::Number, {}, number};
}
// For a check box the form alone carries the state; defaultChecked looks at nothing else.
constexpr FieldDefault checked() {
    return {FieldDefault::Form::Checked, {}, 0};
}
constexpr FieldDefault unchecked() {
    return {FieldDefault::Form::Unchecked, {}, 0};
}
// defaultChecked reads this as false, just like unchecked(). What keeps ApplyDefaults off Auto
// Rate is its missing name in kDefaultsOrder, not this form.
constexpr FieldDefault noDefault() {
    return {FieldDefault::Form::None, {}, 0};
}
// Carries no text of its own: defaultText looks up the first game type when asked, so the default
// follows the table.
constexpr FieldDefault gameTypeList() {
    return {FieldDefault::Form::GameTypeList, {}, 0};
}

// Builds the row of a text box or drop-down. The flag, weapons and maps pointers stay null, so the
// row may go to textOf but not to flagOf.
constexpr SettingsField textual(std::string_view control, std::string_view caption,
                                std::string_view group, FieldKind kind, FieldDefault initial,
                                std::string ServerSettings::*text, std::string_view words) {
    // The braces fill the members in declaration order, from control to words, and the rest keep
    // the header's defaults. A member added before words in SettingsField would shift the values
    // here and in the other builders.
    SettingsField f{control, caption, group, kind, initial, words};
    f.text = text;
    return f;
}

// flagIn tests weapons and maps before it falls back to flag, so both must stay null in a row
// built here.
constexpr SettingsField single(std::string_view control, std::string_view caption,
                               std::string_view group, FieldDefault initial,
                               bool ServerSettings::*flag, std::string_view words) {
    SettingsField f{control, caption, group, FieldKind::Check, initial, words};
    f.flag = flag;
    return f;
}

// The words of every weapon box and every map box; fieldDescription adds their table's part.
constexpr std::string_view kWeaponWords = "Allowed";
// Has no punctuation at its end because fieldDescription puts the map's name straight after it.
constexpr std::string_view kMapWords = "Rotation entry";
// The map boxes share this one variable, so it stands here and not in MapEntry, whereas each
// weapon row names its own.
constexpr std::string_view kMapRotationVariable = "sv_maprotation";

// kFields is constexpr, so the compiler itself runs these calls, and an index of 16 or more stops
// the build instead of reading past the table.
constexpr SettingsField weaponBox(std::size_t i) {
    SettingsField f{kWeapons[i].checkBox, kWeapons[i].caption, "WEAPONS ALLOWED",
                    FieldKind::Check,     checked(),           kWeaponWords};
    // A member pointer can name a whole array member but not one element of it, so the row keeps
    // array and index apart and flagIn joins them again.
    f.weapons = &ServerSettings::WeaponAllowed;
    f.index = i;
    return f;
}

// Works like weaponBox on the map table: mapBox(11) gives Check35, "Ship", with its state in
// MapInRotation[11].
constexpr SettingsField mapBox(std::size_t i) {
    SettingsField f{kMaps[i].checkBox, kMaps[i].caption, "MAP ROTATION",
                    FieldKind::Check,  checked(),        kMapWords};
    f.maps = &ServerSettings::MapInRotation;
    f.index = i;
    return f;
}

// Control names must be unique, since findField returns the first match; captions may repeat, as
// "Score Limit:" does in five groups. The order is independent of kDefaultsOrder: Port stands
// fourth here but near the end there. A new row needs the size raised, and its name in
// kDefaultsOrder if it is to get a default.
constexpr std::array<SettingsField, 70> kFields{{
    textual("Text26", "Server Host Name:", "", FieldKind::Text, text("Call of Duty Server"),
            &ServerSettings::HostName, "Name in the server list; sv_hostname."),
    textual("Text27", "Message of the Day:", "", FieldKind::Text, text("Wellcome to My Server"),
            &ServerSettings::MessageOfTheDay, "Shown to joining players; scr_motd."),
    textual("Text5", "Server IP:", "", FieldKind::Text, text("999.999.999.999"),
            &ServerSettings::ServerIp, "Address to listen on; net_ip."),
    textual("Text32", "Port:", "", FieldKind::Text, text("28960"), &ServerSettings::Port,
            "UDP port, 1 to 65535; net_port."),
    textual("Combo1", "Game Type:", "", FieldKind::Combo, gameTypeList(), &ServerSettings::GameType,
            "Game played: Behind Enemy Lines, Deathmatch, Retrieval, Search and Destroy or Team "
            "Deathmatch; g_gametype."),
    textual("Text2", "Rcon Password:", "", FieldKind::Text, text("Changeme"),
            &ServerSettings::RconPassword, "Remote admin password; rconpassword."),
    textual("Text1", "Maximum Clients:", "", FieldKind::Text, text("32"),
            &ServerSettings::MaxClients, "Most players, 1 to 64; sv_maxclients."),
    textual("Text3", "Private Clients:", "", FieldKind::Text, text("4"),
            &ServerSettings::PrivateClients, "Slots for private players; sv_privateclients."),
    textual("Text4", "Private Password:", "", FieldKind::Text, text("Changeme2"),
            &ServerSettings::PrivatePassword, "Password for private slots; sv_privatepassword."),
    single("Check23", "Auto Rate", "", noDefault(), &ServerSettings::AutoRate,
           "SAVE computes Max Rate; sv_maxrate."),
    textual("Text6", "Max Rate:", "", FieldKind::Text, number(9000), &ServerSettings::MaxRate,
            "Bytes a second per player, 1000 to 90000; sv_maxrate."),
    textual("Text7", "Upstream Bandwidth:", "", FieldKind::Text, number(1540000),
            &ServerSettings::UpstreamBandwidth,
            "Upload bits a second, for Auto Rate. Written nowhere."),
    single("Check22", "Pure", "", checked(), &ServerSettings::Pure,
           "Players' files must match; sv_pure."),
    single("Check21", "GameSpy", "", checked(), &ServerSettings::GameSpy,
           "Listed on GameSpy; sv_gamespy."),
    single("Check20", "Allow Voting", "", checked(), &ServerSettings::AllowVoting,
           "Players may call votes; scr_allow_vote."),
    single("Check19", "Friendly Fire", "", unchecked(), &ServerSettings::FriendlyFire,
           "Team mates can be hurt; scr_friendlyfire."),
    textual("Text28", "Team Kill Warning:", "", FieldKind::Text, text("3"),
            &ServerSettings::TeamKillWarning, "Team kills before a warning; g_teamkillwarn."),
    textual("Text29", "Team Kill Kick:", "", FieldKind::Text, text("3"),
            &ServerSettings::TeamKillKick, "Team kills before a kick; g_teamkillkick."),
    textual("Text31", "Invulnerable Time:", "", FieldKind::Text, text("3"),
            &ServerSettings::InvulnerableTime,
            "Seconds unhurt after spawning; sv_invulnerabletime."),
    textual("Text30", "Team Switch Delay:", "", FieldKind::Text, text("10"),
            &ServerSettings::TeamSwitchDelay, "Seconds between team changes; g_teamswitchdelay."),
    single("Check18", "Forced Respawn", "", checked(), &ServerSettings::ForcedRespawn,
           "The dead respawn at once; scr_forcerespawn."),
    single("Check17", "Team Icons", "", checked(), &ServerSettings::TeamIcons,
           "Icons over team mates; scr_drawfriend."),
    single("Check37", "Kill Cam On", "", unchecked(), &ServerSettings::KillCamOn,
           "Dead watch only their team; g_forceteamspectate, not kill cam."),
    single("Check36", "Developer On", "", unchecked(), &ServerSettings::DeveloperOn,
           "More console output; developer."),
    textual("Text19", "Alive Point Time:", "Behind Enemy Lines", FieldKind::Text, text("10"),
            &ServerSettings::BelAlivePointTime,
            "Seconds alive for a point; scr_bel_alivepointtime."),
    textual("Text20", "Score Limit:", "Behind Enemy Lines", FieldKind::Text, text("50"),
            &ServerSettings::BelScoreLimit, "Score ending a map, 0 unlimited; scr_bel_scorelimit."),
    textual("Text21", "Time Limit:", "Behind Enemy Lines", FieldKind::Text, text("20"),
            &ServerSettings::BelTimeLimit, "Minutes a map, 0 unlimited; scr_bel_timelimit."),
    textual("Text24", "Score Limit:", "Deathmatch", FieldKind::Text, text("80"),
            &ServerSettings::DmScoreLimit, "Score ending a map, 0 unlimited; scr_dm_scorelimit."),
    textual("Text25", "Time Limit:", "Deathmatch", FieldKind::Text, text("20"),
            &ServerSettings::DmTimeLimit, "Minutes a map, 0 unlimited; scr_dm_timelimit."),
    textual("Text13", "Grace Period:", "Retrieval Settings", FieldKind::Text, text("20"),
            &ServerSettings::ReGracePeriod, "Seconds late joiners spawn; scr_re_graceperiod."),
    textual("Text14", "Round Length:", "Retrieval Settings", FieldKind::Text, text("3"),
            &ServerSettings::ReRoundLength, "Minutes a round; scr_re_roundlength."),
    textual("Text15", "Round Limit:", "Retrieval Settings", FieldKind::Text, text("7"),
            &ServerSettings::ReRoundLimit, "Rounds a map, 0 unlimited; scr_re_roundlimit."),
    textual("Text16", "Score Limit:", "Retrieval Settings", FieldKind::Text, text("5"),
            &ServerSettings::ReScoreLimit, "Wins ending a map, 0 unlimited; scr_re_scorelimit."),
    textual("Text17", "Show Carrier:", "Retrieval Settings", FieldKind::Text, text("0"),
            &ServerSettings::ReShowCarrier, "1 shows the carrier; scr_re_showcarrier."),
    textual("Text18", "Time Limit:", "Retrieval Settings", FieldKind::Text, text("0"),
            &ServerSettings::ReTimeLimit, "Minutes a map, 0 unlimited; scr_re_timelimit."),
    textual("Text8", "Grace Period:", "Search and Destroy", FieldKind::Text, text("20"),
            &ServerSettings::SdGracePeriod, "Seconds late joiners spawn; scr_sd_graceperiod."),
    textual("Text9", "Round Length:", "Search and Destroy", FieldKind::Text, text("3"),
            &ServerSettings::SdRoundLength, "Minutes a round; scr_sd_roundlength."),
    textual("Text10", "Round Limit:", "Search and Destroy", FieldKind::Text, text("7"),
            &ServerSettings::SdRoundLimit, "Rounds a map, 0 unlimited; scr_sd_roundlimit."),
    textual("Text11", "Score Limit:", "Search and Destroy", FieldKind::Text, text("5"),
            &ServerSettings::SdScoreLimit, "Wins ending a map, 0 unlimited; scr_sd_scorelimit."),
    textual("Text12", "Time Limit:", "Search and Destroy", FieldKind::Text, text("0"),
            &ServerSettings::SdTimeLimit, "Minutes a map, 0 unlimited; scr_sd_timelimit."),
    textual("Text22", "Score Limit:", "Team Deathmatch", FieldKind::Text, text("150"),
            &ServerSettings::TdmScoreLimit, "Score ending a map, 0 unlimited; scr_tdm_scorelimit."),
    textual("Text23", "Time Limit:", "Team Deathmatch", FieldKind::Text, text("20"),
            &ServerSettings::TdmTimeLimit, "Minutes a map, 0 unlimited; scr_tdm_timelimit."),
    weaponBox(0),
    weaponBox(1),
    weaponBox(2),
    weaponBox(3),
    weaponBox(4),
    weaponBox(5),
    weaponBox(6),
    weaponBox(7),
    weaponBox(8),
    weaponBox(9),
    weaponBox(10),
    weaponBox(11),
    weaponBox(12),
    weaponBox(13),
    weaponBox(14),
    weaponBox(15),
    mapBox(0),
    mapBox(1),
    mapBox(2),
    mapBox(3),
    mapBox(4),
    mapBox(5),
    mapBox(6),
    mapBox(7),
    mapBox(8),
    mapBox(9),
    mapBox(10),
    mapBox(11),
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

// Key is deduced from both arguments, so the member and the value must agree in type: a
// string_view for control names, a member pointer for text fields. A null member pointer would
// match the first check box row, whose text is null too, so callers must pass a real member.
template <typename Key>
const SettingsField* findBy(Key SettingsField::*member, Key key) {
    // Declaring the result as a pointer relies on std::array iterators being plain pointers, as in
    // libstdc++ and libc++; the same pointer is then handed out as the row.
    const auto* it = std::find_if(kFields.begin(), kFields.end(),
                                  [&](const SettingsField& f) { return f.*member == key; });
    return it == kFields.end() ? nullptr : it;
}

// The flag of a Check field in a record, const or not.
template <class Settings>
auto& flagIn(Settings& settings, const SettingsField& field) {
    // The array pointers are tested first because flag is null in weapon and map rows, and using a
    // null member pointer is undefined. A text row has all three null and must not get here. The
    // index is not range-checked; the builders guarantee it.
    if (field.weapons != nullptr) return (settings.*(field.weapons))[field.index];
    if (field.maps != nullptr) return (settings.*(field.maps))[field.index];
    return settings.*(field.flag);
}

}  // namespace

// The header's extern declaration gives these const arrays external linkage. They are copied from
// constants at compile time, so static initialisers elsewhere can read them whatever the order of
// initialisation.
const std::array<GameTypeEntry, 5> GameTypeTable = kGameTypes;
const std::array<MapEntry, kMapCount> MapTable = kMaps;
const std::array<WeaponEntry, kWeaponCount> WeaponTable = kWeapons;

// The span refers to static data, so it and pointers to its rows stay valid for the whole run.
std::span<const SettingsField> settingsFieldTable() {
    return kFields;
}

// Holds names only; the row and its default come from findField.
std::span<const std::string_view> DefaultsTable() {
    return kDefaultsOrder;
}

// The whole name must match, case included: "Check1" does not stop at "Check10", and "text26"
// finds nothing.
const SettingsField* findField(std::string_view control) {
    return findBy(&SettingsField::control, control);
}

// Compares which member is meant, not what it holds: &ServerSettings::Port gives the row of
// Text32.
const SettingsField* findField(std::string ServerSettings::*text) {
    return findBy(&SettingsField::text, text);
}

// The row's text pointer is used unchecked, so a check box row is undefined behaviour here. The
// reference points into settings: writing through it changes the record, and it must not outlive
// it.
std::string& textOf(ServerSettings& settings, const SettingsField& field) {
    return settings.*(field.text);
}

const std::string& textOf(const ServerSettings& settings, const SettingsField& field) {
    return settings.*(field.text);
}

// A plain bool& can reach an array element because std::array<bool> stores real bools, unlike
// std::vector<bool>.
bool& flagOf(ServerSettings& settings, const SettingsField& field) {
    return flagIn(settings, field);
}

// Returns a copy, which does not follow later changes to the record.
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
            // Gives "Behind Enemy Lines", the display name and not the code "bel".
            return std::string(GameTypeTable.front().displayName);
        default:
            // None and the two check box forms have no text and give an empty string.
            return {};
    }
}

// Anything but Checked gives false, so a text field's row also yields false instead of an error.
bool defaultChecked(const SettingsField& field) {
    return field.initial.form == FieldDefault::Form::Checked;
}

std::string fieldDescription(const SettingsField& field) {
    std::string text(field.words);
    if (field.weapons != nullptr) {
        // Weapon row 0 becomes "Allowed; scr_allow_bar.".
        text.append("; ").append(WeaponTable[field.index].variable).append(".");
    } else if (field.maps != nullptr) {
        // Map row 0 becomes "Rotation entry mp_brecourt; sv_maprotation.".
        text.append(" ").append(MapTable[field.index].mapName);
        text.append("; ").append(kMapRotationVariable).append(".");
    }
    return text;
}

std::string fieldDisplayName(const SettingsField& field) {
    std::string name;
    name.append("\"").append(field.caption).append("\"");
    // The group tells repeated captions apart: Text24 gives "Score Limit:" under "Deathmatch",
    // while the port, having no group, is just "Port:", each part in its quotes.
    if (!field.group.empty()) name.append(" under \"").append(field.group).append("\"");
    return name;
}

// Each listed name writes its own member, so the order does not affect the result, and running it
// again gives the same values.
void ApplyDefaults(ServerSettings& settings) {
    for (const std::string_view control : DefaultsTable()) {
        // Dereferenced without a null test, so each name in kDefaultsOrder must exist in kFields;
        // a misspelt one would crash or worse here.
        const SettingsField& field = *findField(control);
        if (field.kind == FieldKind::Check) {
            flagOf(settings, field) = defaultChecked(field);
        } else {
            // Takes the drop-down as well as the text boxes, as both keep their value in a string
            // member.
            textOf(settings, field) = defaultText(field);
        }
    }
}

}  // namespace zcod
