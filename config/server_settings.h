// The settings record, the game's fixed tables and the defaults.
// Pure C++: no toolkit header may reach this file.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zcod {

inline constexpr std::size_t kWeaponCount = 16;
inline constexpr std::size_t kMapCount = 12;

// Every value the save reads from the main window. Numeric-looking values stay texts,
// exactly as typed. The PascalCase names (these fields, WriteServerConfig, GameTypeCode, the
// tables) are the system's own names, kept as they are given.
// NOLINTBEGIN(readability-identifier-naming)
struct ServerSettings {
    std::string HostName;
    std::string MessageOfTheDay;
    std::string ServerIp;
    std::string Port;
    std::string GameType;
    std::string RconPassword;
    std::string MaxClients;
    std::string PrivateClients;
    std::string PrivatePassword;
    bool AutoRate = false;
    std::string MaxRate;
    std::string UpstreamBandwidth;
    bool Pure = false;
    bool GameSpy = false;
    bool AllowVoting = false;
    bool FriendlyFire = false;
    std::string TeamKillWarning;
    std::string TeamKillKick;
    std::string InvulnerableTime;
    std::string TeamSwitchDelay;
    bool ForcedRespawn = false;
    bool TeamIcons = false;
    bool KillCamOn = false;
    bool DeveloperOn = false;
    std::string BelAlivePointTime;
    std::string BelScoreLimit;
    std::string BelTimeLimit;
    std::string DmScoreLimit;
    std::string DmTimeLimit;
    std::string ReGracePeriod;
    std::string ReRoundLength;
    std::string ReRoundLimit;
    std::string ReScoreLimit;
    std::string ReShowCarrier;
    std::string ReTimeLimit;
    std::string SdGracePeriod;
    std::string SdRoundLength;
    std::string SdRoundLimit;
    std::string SdScoreLimit;
    std::string SdTimeLimit;
    std::string TdmScoreLimit;
    std::string TdmTimeLimit;
    std::array<bool, kWeaponCount> WeaponAllowed{};  // WeaponTable order
    std::array<bool, kMapCount> MapInRotation{};     // MapTable order

    bool operator==(const ServerSettings&) const = default;
};
// NOLINTEND(readability-identifier-naming)

struct GameTypeEntry {
    std::string_view displayName;
    std::string_view code;
};

struct MapEntry {
    std::string_view checkBox;
    std::string_view caption;
    std::string_view mapName;
};

struct WeaponEntry {
    std::string_view checkBox;
    std::string_view caption;
    std::string_view variable;
};

extern const std::array<GameTypeEntry, 5> GameTypeTable;
extern const std::array<MapEntry, kMapCount> MapTable;
extern const std::array<WeaponEntry, kWeaponCount> WeaponTable;

// How a field is shown on the window.
enum class FieldKind {
    Text,   // single-line text box
    Check,  // two-state check box
    Combo,  // the editable Game Type drop-down
};

// The value a control starts with. Rates are held as numbers and shown as plain digits.
struct FieldDefault {
    enum class Form { None, Text, Number, Checked, Unchecked, GameTypeList };
    Form form = Form::None;
    std::string_view text;
    long long number = 0;
};

// One input control of the main window and the record field behind it.
struct SettingsField {
    std::string_view control;  // "Text26", "Check1"
    std::string_view caption;  // label left of the control, or the box's own caption
    std::string_view group;    // heading of the group the control stands in, or empty
    FieldKind kind;
    FieldDefault initial;
    // In a few words, what the setting does for the players or the admin, then the variable
    // of the line it writes, and the range where one matters; for a weapon or map box only the
    // words, its table giving the rest. fieldDescription gives the whole text.
    std::string_view words;
    std::string ServerSettings::*text = nullptr;  // Text and Combo fields
    bool ServerSettings::*flag = nullptr;         // single check boxes
    std::array<bool, kWeaponCount> ServerSettings::*weapons = nullptr;
    std::array<bool, kMapCount> ServerSettings::*maps = nullptr;
    std::size_t index = 0;  // entry of the weapon or map list
};

// The 70 input controls, in the order the save reads them (the order of the file).
std::span<const SettingsField> settingsFieldTable();

// The controls in the order ApplyDefaults applies them; Check23 (Auto Rate) has no entry.
std::span<const std::string_view> DefaultsTable();

// The field a control shows, or nullptr for a name that is no input control.
const SettingsField* findField(std::string_view control);

// The field of a text member, or nullptr for a member that is no Text or Combo field.
const SettingsField* findField(std::string ServerSettings::*text);

// Text of a Text or Combo field; the field must be of that kind.
std::string& textOf(ServerSettings& settings, const SettingsField& field);
const std::string& textOf(const ServerSettings& settings, const SettingsField& field);

// Checked state of a Check field; the field must be of that kind.
bool& flagOf(ServerSettings& settings, const SettingsField& field);
bool flagOf(const ServerSettings& settings, const SettingsField& field);

// The initial text of a Text or Combo field ("9000" for the number 9000, the first game
// type's display name for the drop-down).
std::string defaultText(const SettingsField& field);

// Whether a Check field starts checked.
bool defaultChecked(const SettingsField& field);

// What the control's tooltip shows and a screen reader speaks at every Tab stop, so short: the
// field's words, with the variable (and for a map box the map) from its table where it has one.
std::string fieldDescription(const SettingsField& field);

// How a reason names a field: the caption, with its group for the per-mode fields.
std::string fieldDisplayName(const SettingsField& field);

// Gives every field with a DefaultsTable entry its initial value; AutoRate is left alone.
void ApplyDefaults(ServerSettings& settings);

}  // namespace zcod
