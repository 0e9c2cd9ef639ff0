/*
 * Keeps the About window's controls as one constant table and hands out a view of it; About walks
 * the rows to create the widgets, and again whenever it applies the palette.
 */
#include "ui/about_layout.h"

#include <array>

namespace zcod {
namespace {

constexpr FontDesign kTitleFont{"Arial", 18, true};
constexpr FontDesign kSeriesFont{"Metal On Metal", 24};
constexpr FontDesign kButtonFont{"Arial", 12, true};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};
// Empty, so About::applyPalette() skips the row and its text keeps following the system palette.
constexpr std::optional<Rgb> kDefaultColour;

// Rows go by top edge, not by name: Label6 at 1920 precedes Label5 at 2640. Widgets are created in
// this order. A coloured row's name must be unique, since applyPalette() finds its widget by it.
// The lowest row ends at 3720 + 495 = 4215, inside the client height of 4260.
constexpr std::array<AboutControlDesign, 8> kControls{{
    {"Label1", ControlKind::Label, "BROUGHT TO YOU BY:", 120, 0, 4455, 375, kTitleFont,
     kDefaultColour, false},
    {"Label2", ControlKind::Label, "THE", 120, 480, 4455, 495, kSeriesFont, kBlue, false},
    {"Label3", ControlKind::Label, "ZEDEVI", 120, 960, 4455, 495, kSeriesFont, kBlue, false},
    {"Label4", ControlKind::Label, "SERIES", 120, 1440, 4455, 375, kTitleFont, kRed, false},
    {"Label6", ControlKind::Label,
     "It is a simple program, but it serves its purpose. Look for our other programs: "
     "Zedevi Map Rotator, Zedevi Rcon Desk, Zedevi Clan Roster.",
     120, 1920, 4455, 615, kFormFont, kDefaultColour, true},
    {"Label5", ControlKind::Label,
     "Look for more Zedevi titles and game applications from us. Send your questions, "
     "comments and ideas to zedevi@zedevi.example",
     120, 2640, 4455, 615, kFormFont, kDefaultColour, true},
    {"Label7", ControlKind::Label, "Written by Tamsin Okonkwo-Reyes", 120, 3360, 4455, 255,
     kFormFont, kDefaultColour, false},
    {"Command1", ControlKind::Button, "Enough Lets Go !", 1200, 3720, 2175, 495, kButtonFont,
     kDefaultColour, false},
}};

}  // namespace

std::span<const AboutControlDesign> aboutControls() {
    // The array has static storage, so the span stays valid after the return.
    return kControls;
}

}  // namespace zcod
