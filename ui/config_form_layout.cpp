#include "ui/config_form_layout.h"

#include <algorithm>
#include <array>

namespace zcod {
namespace {

constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kMagenta{255, 0, 255};
constexpr FontDesign kTitleFont{"MS Sans Serif", 24, true, true};
constexpr FontDesign kGroupFont{"MS Sans Serif", 8.25, false, true};
constexpr FontDesign kSectionFont{"MS Sans Serif", 9.75, true, true};

constexpr ControlDesign Control(std::string_view name, ControlKind kind, std::string_view caption,
                                int left, int top, int width, int height, int tab) {
    ControlDesign design{};
    design.name = name;
    design.kind = kind;
    design.caption = caption;
    design.left = left;
    design.top = top;
    design.width = width;
    design.height = height;
    design.tabIndex = tab;
    return design;
}
constexpr ControlDesign Label(std::string_view name, std::string_view caption, int left, int top,
                              int width, int height, int tab) {
    return Control(name, ControlKind::Label, caption, left, top, width, height, tab);
}
constexpr ControlDesign TextBox(std::string_view name, int left, int top, int width, int height,
                                int tab) {
    return Control(name, ControlKind::TextBox, {}, left, top, width, height, tab);
}
constexpr ControlDesign CheckBox(std::string_view name, std::string_view caption, int left, int top,
                                 int width, int height, int tab) {
    return Control(name, ControlKind::CheckBox, caption, left, top, width, height, tab);
}
constexpr ControlDesign ComboBox(std::string_view name, int left, int top, int width, int height,
                                 int tab) {
    return Control(name, ControlKind::ComboBox, {}, left, top, width, height, tab);
}
constexpr ControlDesign Button(std::string_view name, std::string_view caption, int left, int top,
                               int width, int height, int tab) {
    return Control(name, ControlKind::Button, caption, left, top, width, height, tab);
}
// A heading over one game type's fields.
constexpr ControlDesign GroupHeading(std::string_view name, std::string_view caption, int left,
                                     int top, int tab) {
    return Label(name, caption, left, top, 2295, 255, tab).Centred().Font(kGroupFont).Colour(kBlue);
}
// A heading over the map or weapon boxes.
constexpr ControlDesign SectionHeading(std::string_view name, std::string_view caption, int left,
                                       int width, int tab) {
    return Label(name, caption, left, 3360, width, 255, tab)
        .Centred()
        .Font(kSectionFont)
        .Colour(kMagenta);
}

// clang-format off
constexpr std::array kControls{
    // Title and server settings.
    Label("Label1", "CALL OF DUTY - SERVER CONFIG", 120, 0, 10695, 495, 0).Centred().Font(kTitleFont).Colour(kBlue),
    Label("Label2", "Server Host Name:", 240, 600, 1455, 255, 1).Names("Text26"),
    TextBox("Text26", 1800, 600, 8895, 285, 3),
    Label("Label3", "Message of the Day:", 120, 960, 1575, 255, 2).Names("Text27"),
    TextBox("Text27", 1800, 960, 8895, 285, 4),
    Label("Label11", "Server IP:", 120, 1440, 735, 255, 23).Names("Text5"),
    TextBox("Text5", 840, 1440, 1695, 285, 15),
    Label("Label43", "Port:", 2880, 1440, 375, 255, 37).Names("Text32"),
    TextBox("Text32", 3360, 1440, 855, 285, 38),
    Label("Label7", "Rcon Password:", 4560, 1440, 1335, 255, 26).Names("Text2").RightAligned(),
    TextBox("Text2", 6000, 1440, 1215, 285, 18).Masked(),
    Label("Label12", "Game Type:", 7560, 1440, 975, 255, 22).Names("Combo1"),
    ComboBox("Combo1", 8640, 1440, 2055, 315, 14),
    Label("Label6", "Maximum Clients:", 120, 1920, 1335, 255, 27).Names("Text1").RightAligned(),
    TextBox("Text1", 1560, 1920, 375, 285, 19),
    Label("Label8", "Private Clients:", 2160, 1920, 1095, 255, 25).Names("Text3"),
    TextBox("Text3", 3360, 1920, 375, 285, 17),
    Label("Label9", "Private Password:", 3960, 1920, 1335, 255, 24).Names("Text4").RightAligned(),
    TextBox("Text4", 5400, 1920, 1215, 285, 16).Masked(),
    Label("Label5", "Team Kill Kick:", 6840, 1920, 1095, 255, 31).Names("Text29"),
    TextBox("Text29", 8040, 1920, 375, 285, 32),
    Label("Label41", "Team Switch Delay:", 8640, 1920, 1455, 255, 33).Names("Text30"),
    TextBox("Text30", 10200, 1920, 375, 285, 34),
    Label("Label42", "Invulnerable Time:", 120, 2400, 1335, 255, 35).Names("Text31"),
    TextBox("Text31", 1560, 2400, 375, 285, 36),
    Label("Label4", "Team Kill Warning:", 2160, 2400, 1455, 255, 29).Names("Text28"),
    TextBox("Text28", 3600, 2400, 375, 285, 30),
    Label("Label13", "Max Rate:", 4320, 2400, 735, 255, 21).Names("Text6"),
    TextBox("Text6", 5160, 2400, 735, 285, 7),
    CheckBox("Check23", "Auto Rate", 6120, 2400, 1215, 255, 6),
    Label("Label14", "Upstream Bandwidth:", 7440, 2400, 1575, 255, 20).Names("Text7"),
    TextBox("Text7", 9120, 2400, 1575, 285, 5),
    CheckBox("Check17", "Team Icons", 120, 2880, 1215, 255, 13),
    CheckBox("Check18", "Forced Respawn", 1440, 2880, 1575, 255, 12),
    CheckBox("Check19", "Friendly Fire", 3120, 2880, 1215, 255, 11),
    CheckBox("Check36", "Developer On", 4440, 2880, 1335, 255, 28),
    CheckBox("Check21", "GameSpy", 6000, 2880, 1095, 255, 9),
    CheckBox("Check20", "Allow Voting", 7200, 2880, 1215, 255, 10),
    CheckBox("Check22", "Pure", 8640, 2880, 735, 255, 8),
    CheckBox("Check37", "Kill Cam On", 9480, 2880, 1215, 255, 115),

    // The five game-type groups.
    GroupHeading("Label16", "Search and Destroy", 120, 3360, 74),
    Label("Label17", "Grace Period:", 120, 3720, 1095, 255, 75).Names("Text8").RightAligned(),
    TextBox("Text8", 1440, 3720, 375, 285, 51),
    Label("Label18", "Round Length:", 120, 4080, 1095, 255, 76).Names("Text9").RightAligned(),
    TextBox("Text9", 1440, 4080, 375, 285, 52),
    Label("Label19", "Round Limit:", 120, 4440, 1095, 255, 77).Names("Text10").RightAligned(),
    TextBox("Text10", 1440, 4440, 375, 285, 53),
    Label("Label20", "Score Limit:", 120, 4800, 1095, 255, 78).Names("Text11").RightAligned(),
    TextBox("Text11", 1440, 4800, 375, 285, 54),
    Label("Label21", "Time Limit:", 120, 5160, 1095, 255, 79).Names("Text12").RightAligned(),
    TextBox("Text12", 1440, 5160, 375, 285, 55),
    GroupHeading("Label33", "Team Deathmatch", 120, 5640, 91),
    Label("Label34", "Score Limit:", 120, 6000, 1095, 255, 92).Names("Text22").RightAligned(),
    TextBox("Text22", 1440, 6000, 375, 285, 65),
    Label("Label35", "Time Limit:", 120, 6360, 1095, 255, 93).Names("Text23").RightAligned(),
    TextBox("Text23", 1440, 6360, 375, 285, 66),
    GroupHeading("Label36", "Deathmatch", 120, 6840, 94),
    Label("Label37", "Score Limit:", 120, 7200, 1095, 255, 95).Names("Text24").RightAligned(),
    TextBox("Text24", 1440, 7200, 375, 285, 67),
    Label("Label38", "Time Limit:", 120, 7560, 1095, 255, 96).Names("Text25").RightAligned(),
    TextBox("Text25", 1440, 7560, 375, 285, 68),
    GroupHeading("Label23", "Retrieval Settings", 2640, 3360, 81),
    Label("Label24", "Grace Period:", 2760, 3720, 975, 255, 82).Names("Text13").RightAligned(),
    TextBox("Text13", 3960, 3720, 375, 285, 56),
    Label("Label25", "Round Length:", 2640, 4080, 1095, 255, 83).Names("Text14").RightAligned(),
    TextBox("Text14", 3960, 4080, 375, 285, 57),
    Label("Label29", "Round Limit:", 2640, 4440, 1095, 255, 87).Names("Text15").RightAligned(),
    TextBox("Text15", 3960, 4440, 375, 285, 58),
    Label("Label26", "Score Limit:", 2640, 4800, 1095, 255, 84).Names("Text16").RightAligned(),
    TextBox("Text16", 3960, 4800, 375, 285, 59),
    Label("Label27", "Show Carrier:", 2640, 5160, 1095, 255, 85).Names("Text17").RightAligned(),
    TextBox("Text17", 3960, 5160, 375, 285, 60),
    Label("Label28", "Time Limit:", 2640, 5520, 1095, 255, 86).Names("Text18").RightAligned(),
    TextBox("Text18", 3960, 5520, 375, 285, 61),
    GroupHeading("Label22", "Behind Enemy Lines", 2640, 6000, 80),
    Label("Label30", "Alive Point Time:", 2640, 6360, 1215, 255, 88).Names("Text19").RightAligned(),
    TextBox("Text19", 4080, 6360, 375, 285, 62),
    Label("Label31", "Score Limit:", 2640, 6720, 1215, 255, 89).Names("Text20").RightAligned(),
    TextBox("Text20", 4080, 6720, 375, 285, 63),
    Label("Label32", "Time Limit:", 2640, 7080, 1215, 255, 90).Names("Text21").RightAligned(),
    TextBox("Text21", 4080, 7080, 375, 285, 64),

    // Map rotation and weapons.
    SectionHeading("Label15", "MAP ROTATION", 5160, 3135, 73),
    CheckBox("Check24", "Brecourt", 5280, 3720, 1095, 255, 39),
    CheckBox("Check25", "Carentan", 5280, 3960, 1095, 255, 40),
    CheckBox("Check26", "Chateau", 5280, 4200, 975, 255, 41),
    CheckBox("Check27", "Dawnville", 5280, 4440, 1095, 255, 42),
    CheckBox("Check28", "Depot", 5280, 4680, 855, 255, 43),
    CheckBox("Check29", "Harbor", 5280, 4920, 855, 255, 44),
    CheckBox("Check30", "Hurtgen", 6720, 3720, 975, 255, 45),
    CheckBox("Check31", "Pavlov", 6720, 3960, 855, 255, 46),
    CheckBox("Check32", "Powcamp", 6720, 4200, 1095, 255, 47),
    CheckBox("Check33", "Railyard", 6720, 4440, 975, 255, 48),
    CheckBox("Check34", "Rocket", 6720, 4680, 975, 255, 49),
    CheckBox("Check35", "Ship", 6720, 4920, 735, 255, 50),
    SectionHeading("Label10", "WEAPONS ALLOWED", 8040, 2775, 72),
    CheckBox("Check1", "Bar", 8160, 3600, 735, 255, 99),
    CheckBox("Check3", "Enfield", 8160, 3840, 975, 255, 101),
    CheckBox("Check15", "Sten", 8160, 4080, 855, 255, 113),
    CheckBox("Check5", "Kar 98 Sniper", 8160, 4320, 1335, 255, 103),
    CheckBox("Check11", "Nagant Sniper", 8160, 4560, 1335, 255, 109),
    CheckBox("Check14", "Springfield", 8160, 4800, 1335, 255, 112),
    CheckBox("Check16", "Thompson", 8160, 5040, 1215, 255, 114),
    CheckBox("Check13", "PPSH", 8160, 5280, 855, 255, 111),
    CheckBox("Check2", "Bren", 9600, 3600, 855, 255, 100),
    CheckBox("Check10", "Nagant", 9600, 3840, 975, 255, 108),
    CheckBox("Check4", "Kar 98", 9600, 4080, 1095, 255, 102),
    CheckBox("Check12", "Panzerfaust", 9600, 4320, 1215, 255, 110),
    CheckBox("Check6", "M1 Carbine", 9600, 4560, 1215, 255, 104),
    CheckBox("Check7", "M1 Garand", 9600, 4800, 1215, 255, 105),
    CheckBox("Check9", "MP 44", 9600, 5040, 855, 255, 107),
    CheckBox("Check8", "MP 40", 9600, 5280, 855, 255, 106),

    // Notes and buttons.
    Label("Label39", "This is a very simple program to use, all you need to do is plug in the values that you want for your server and hit save. When possible default values are given.", 5280, 5760, 5415, 615, 97).Centred(),
    Label("Label40", "Questions or comments: support@zedevi.example - https://zedevi.example/", 5160, 6360, 5535, 375, 98).Centred(),
    Label("Label44", "Zedevi game servers: Return to Castle Wolfenstein 192.0.2.10:27960", 5160, 6720, 5655, 255, 117),
    Label("Label45", "Call of Duty 198.51.100.20:28960", 7200, 6960, 2175, 255, 118).Centred(),
    Button("Command4", "HELP", 6240, 7440, 975, 375, 116).Hidden(),
    Button("Command3", "ABOUT", 7440, 7440, 975, 375, 71).Hidden(),
    Button("Command2", "SAVE", 8640, 7440, 975, 375, 70),
    Button("Command1", "EXIT", 9840, 7440, 975, 375, 69),
};

constexpr std::array<LineDesign, 10> kLines{{
    {"Line1", 0, 1320, 10920, 1320},
    {"Line3", 10920, 3240, 0, 3240},
    {"Line4", 2520, 3240, 2520, 7920},
    {"Line2", 5040, 3240, 5040, 7920},
    {"Line5", 2520, 5520, 0, 5520},
    {"Line7", 2520, 6720, 0, 6720},
    {"Line6", 5040, 5880, 2520, 5880},
    {"Line10", 7920, 3240, 7920, 5640},
    {"Line8", 5040, 5640, 10920, 5640},
    {"Line9", 5040, 7320, 10920, 7320},
}};
// clang-format on

static_assert(kControls.size() == 119);

}  // namespace

std::span<const ControlDesign> ConfigFormControls() {
    return kControls;
}

std::span<const LineDesign> ConfigFormLines() {
    return kLines;
}

const ControlDesign* FindControlDesign(std::string_view name) {
    const auto* it = std::find_if(kControls.begin(), kControls.end(),
                                  [name](const ControlDesign& c) { return c.name == name; });
    return it == kControls.end() ? nullptr : it;
}

}  // namespace zcod
