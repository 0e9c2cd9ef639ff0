/*
 * Holds the main window's controls and lines as compile-time tables and hands them out as
 * read-only spans. Small constexpr builders each turn one table row into a ControlDesign, and the
 * chained calls on a row return altered copies, so the whole table stays a constant expression.
 * Rows for settings inputs carry no caption; the first call to configFormControls copies the table
 * and fills those captions in from the settings fields. ConfigForm then walks the spans to build
 * lines, groups and controls, and later finds the widgets again by name. A name must therefore be
 * unique here and, for an input, match the control name of its settings field.
 */
#include "ui/config_form_layout.h"

#include <array>

#include "config/server_settings.h"

namespace zcod {
namespace {

// Shown exactly like this only on the designed palette. Elsewhere showInDesignColour may mix it:
// on a black window blue reaches a ratio of just (0.0722 + 0.05) / 0.05, about 2.4, so it is
// lightened until the text's minimum is met.
constexpr Rgb kBlue{0, 0, 255};
// Unlike blue, this stays unmixed on a black window, where it reaches about 6.7.
constexpr Rgb kMagenta{255, 0, 255};
// At 24 points this counts as large text whatever its flags, so minimumContrast asks 3.0 of the
// title, not 4.5.
constexpr FontDesign kTitleFont{kFormFont.face, 24, true, true};
// Shares face and size with the form's font, so a change to kFormFont carries over to the
// game-type headings.
constexpr FontDesign kGroupFont{kFormFont.face, kFormFont.points, false, true};
// 9.75 points is below both large-text limits (18, or 14 when bold), so these headings need the
// full 4.5 contrast on a palette other than the designed one.
constexpr FontDesign kSectionFont{kFormFont.face, 9.75, true, true};

// The last five arguments are all plain ints, so a swapped pair still compiles; keep the order
// left, top, width, height, tab. The four measures are in twips, and the form converts them to
// pixels when it builds the widget.
constexpr ControlDesign control(std::string_view name, ControlKind kind, std::string_view caption,
                                int left, int top, int width, int height, int tab) {
    // Starting from an empty design leaves alignment, font, colour, buddy and the two flags at
    // their defaults, which the chained calls in the table then override.
    ControlDesign design{};
    design.name = name;
    design.kind = kind;
    design.caption = caption;
    design.left = left;
    design.top = top;
    design.width = width;
    design.height = height;
    // Only the relative order counts, and gaps do no harm: chainTabOrder leaves out labels and
    // hidden controls, then sorts the rest. Text26 (3) thus comes first, followed by Text27 (4)
    // and Text7 (5), though Text7 stands much further down the table. Keep the numbers distinct,
    // as that sort promises no order between equal ones.
    design.tabIndex = tab;
    return design;
}
constexpr ControlDesign label(std::string_view name, std::string_view caption, int left, int top,
                              int width, int height, int tab) {
    // A label without a buddy keeps the caption given here.
    return control(name, ControlKind::Label, caption, left, top, width, height, tab);
}
// The label of a settings input; its caption is the input's field's.
constexpr ControlDesign fieldLabel(std::string_view name, std::string_view input, int left, int top,
                                   int width, int height, int tab) {
    // The buddy link does three jobs: it selects the field whose caption the label shows, puts the
    // label in the same group as its input, and lets the form name the input for screen readers.
    // The input must have a settings field, because the lookup's result is used directly.
    return label(name, {}, left, top, width, height, tab).withBuddy(input);
}
constexpr ControlDesign textBox(std::string_view name, int left, int top, int width, int height,
                                int tab) {
    // No caption is needed: makeTextBox first shows the control's name as text, and the form's
    // constructor loads the defaults afterwards.
    return control(name, ControlKind::TextBox, {}, left, top, width, height, tab);
}
// A settings check box; its caption is its field's.
constexpr ControlDesign checkBox(std::string_view name, int left, int top, int width, int height,
                                 int tab) {
    // Has no separate label, so the caption is looked up by the check box's own name, which must
    // belong to a settings field.
    return control(name, ControlKind::CheckBox, {}, left, top, width, height, tab);
}
constexpr ControlDesign comboBox(std::string_view name, int left, int top, int width, int height,
                                 int tab) {
    return control(name, ControlKind::ComboBox, {}, left, top, width, height, tab);
}
constexpr ControlDesign button(std::string_view name, std::string_view caption, int left, int top,
                               int width, int height, int tab) {
    // The caption is final here, since withFieldCaptions passes buttons over. ConfigForm connects
    // Command1 and Command2 by name, so renaming a row means changing the constructor too.
    return control(name, ControlKind::Button, caption, left, top, width, height, tab);
}
// A heading over one game type's fields.
constexpr ControlDesign groupHeading(std::string_view name, std::string_view caption, int left,
                                     int top, int tab) {
    // The caption doubles as a key: groupOf compares it with the settings fields' group names, and
    // on an exact match the heading becomes part of that group's rectangle. Reword it in one place
    // only and the heading falls out of its group. The heading takes 255 twips of height, so one
    // at 3360 ends at 3615, above its first row at 3720.
    return label(name, caption, left, top, 2295, 255, tab)
        .centred()
        .withFont(kGroupFont)
        .withColour(kBlue);
}
// A heading over the map or weapon boxes.
constexpr ControlDesign sectionHeading(std::string_view name, std::string_view caption, int left,
                                       int width, int tab) {
    // The top is fixed at 3360, level with the first game-type headings, so both section headings
    // share one row.
    return label(name, caption, left, 3360, width, 255, tab)
        .centred()
        .withFont(kSectionFont)
        .withColour(kMagenta);
}

// clang-format off
constexpr std::array kControls{
    // Title and server settings.
    label("Label1", "CALL OF DUTY - SERVER CONFIG", 120, 0, 10695, 495, 0).centred().withFont(kTitleFont).withColour(kBlue),
    fieldLabel("Label2", "Text26", 240, 600, 1455, 255, 1),
    textBox("Text26", 1800, 600, 8895, 285, 3),
    fieldLabel("Label3", "Text27", 120, 960, 1575, 255, 2),
    textBox("Text27", 1800, 960, 8895, 285, 4),
    fieldLabel("Label11", "Text5", 120, 1440, 735, 255, 23),
    textBox("Text5", 840, 1440, 1695, 285, 15),
    fieldLabel("Label43", "Text32", 2880, 1440, 375, 255, 37),
    textBox("Text32", 3360, 1440, 855, 285, 38),
    fieldLabel("Label7", "Text2", 4560, 1440, 1335, 255, 26).rightAligned(),
    textBox("Text2", 6000, 1440, 1215, 285, 18).asMasked(),
    fieldLabel("Label12", "Combo1", 7560, 1440, 975, 255, 22),
    comboBox("Combo1", 8640, 1440, 2055, 315, 14),
    fieldLabel("Label6", "Text1", 120, 1920, 1335, 255, 27).rightAligned(),
    textBox("Text1", 1560, 1920, 375, 285, 19),
    fieldLabel("Label8", "Text3", 2160, 1920, 1095, 255, 25),
    textBox("Text3", 3360, 1920, 375, 285, 17),
    fieldLabel("Label9", "Text4", 3960, 1920, 1335, 255, 24).rightAligned(),
    textBox("Text4", 5400, 1920, 1215, 285, 16).asMasked(),
    fieldLabel("Label5", "Text29", 6840, 1920, 1095, 255, 31),
    textBox("Text29", 8040, 1920, 375, 285, 32),
    fieldLabel("Label41", "Text30", 8640, 1920, 1455, 255, 33),
    textBox("Text30", 10200, 1920, 375, 285, 34),
    fieldLabel("Label42", "Text31", 120, 2400, 1335, 255, 35),
    textBox("Text31", 1560, 2400, 375, 285, 36),
    fieldLabel("Label4", "Text28", 2160, 2400, 1455, 255, 29),
    textBox("Text28", 3600, 2400, 375, 285, 30),
    fieldLabel("Label13", "Text6", 4320, 2400, 735, 255, 21),
    textBox("Text6", 5160, 2400, 735, 285, 7),
    checkBox("Check23", 6120, 2400, 1215, 255, 6),
    fieldLabel("Label14", "Text7", 7440, 2400, 1575, 255, 20),
    textBox("Text7", 9120, 2400, 1575, 285, 5),
    checkBox("Check17", 120, 2880, 1215, 255, 13),
    checkBox("Check18", 1440, 2880, 1575, 255, 12),
    checkBox("Check19", 3120, 2880, 1215, 255, 11),
    checkBox("Check36", 4440, 2880, 1335, 255, 28),
    checkBox("Check21", 6000, 2880, 1095, 255, 9),
    checkBox("Check20", 7200, 2880, 1215, 255, 10),
    checkBox("Check22", 8640, 2880, 735, 255, 8),
    checkBox("Check37", 9480, 2880, 1215, 255, 115),

    // The five game-type groups.
    groupHeading("Label16", "Search and Destroy", 120, 3360, 74),
    fieldLabel("Label17", "Text8", 120, 3720, 1095, 255, 75).rightAligned(),
    textBox("Text8", 1440, 3720, 375, 285, 51),
    fieldLabel("Label18", "Text9", 120, 4080, 1095, 255, 76).rightAligned(),
    textBox("Text9", 1440, 4080, 375, 285, 52),
    fieldLabel("Label19", "Text10", 120, 4440, 1095, 255, 77).rightAligned(),
    textBox("Text10", 1440, 4440, 375, 285, 53),
    fieldLabel("Label20", "Text11", 120, 4800, 1095, 255, 78).rightAligned(),
    textBox("Text11", 1440, 4800, 375, 285, 54),
    fieldLabel("Label21", "Text12", 120, 5160, 1095, 255, 79).rightAligned(),
    textBox("Text12", 1440, 5160, 375, 285, 55),
    groupHeading("Label33", "Team Deathmatch", 120, 5640, 91),
    fieldLabel("Label34", "Text22", 120, 6000, 1095, 255, 92).rightAligned(),
    textBox("Text22", 1440, 6000, 375, 285, 65),
    fieldLabel("Label35", "Text23", 120, 6360, 1095, 255, 93).rightAligned(),
    textBox("Text23", 1440, 6360, 375, 285, 66),
    groupHeading("Label36", "Deathmatch", 120, 6840, 94),
    fieldLabel("Label37", "Text24", 120, 7200, 1095, 255, 95).rightAligned(),
    textBox("Text24", 1440, 7200, 375, 285, 67),
    fieldLabel("Label38", "Text25", 120, 7560, 1095, 255, 96).rightAligned(),
    textBox("Text25", 1440, 7560, 375, 285, 68),
    groupHeading("Label23", "Retrieval Settings", 2640, 3360, 81),
    fieldLabel("Label24", "Text13", 2760, 3720, 975, 255, 82).rightAligned(),
    textBox("Text13", 3960, 3720, 375, 285, 56),
    fieldLabel("Label25", "Text14", 2640, 4080, 1095, 255, 83).rightAligned(),
    textBox("Text14", 3960, 4080, 375, 285, 57),
    fieldLabel("Label29", "Text15", 2640, 4440, 1095, 255, 87).rightAligned(),
    textBox("Text15", 3960, 4440, 375, 285, 58),
    fieldLabel("Label26", "Text16", 2640, 4800, 1095, 255, 84).rightAligned(),
    textBox("Text16", 3960, 4800, 375, 285, 59),
    fieldLabel("Label27", "Text17", 2640, 5160, 1095, 255, 85).rightAligned(),
    textBox("Text17", 3960, 5160, 375, 285, 60),
    fieldLabel("Label28", "Text18", 2640, 5520, 1095, 255, 86).rightAligned(),
    textBox("Text18", 3960, 5520, 375, 285, 61),
    groupHeading("Label22", "Behind Enemy Lines", 2640, 6000, 80),
    fieldLabel("Label30", "Text19", 2640, 6360, 1215, 255, 88).rightAligned(),
    textBox("Text19", 4080, 6360, 375, 285, 62),
    fieldLabel("Label31", "Text20", 2640, 6720, 1215, 255, 89).rightAligned(),
    textBox("Text20", 4080, 6720, 375, 285, 63),
    fieldLabel("Label32", "Text21", 2640, 7080, 1215, 255, 90).rightAligned(),
    textBox("Text21", 4080, 7080, 375, 285, 64),

    // Map rotation and weapons.
    sectionHeading("Label15", "MAP ROTATION", 5160, 3135, 73),
    checkBox("Check24", 5280, 3720, 1095, 255, 39),
    checkBox("Check25", 5280, 3960, 1095, 255, 40),
    checkBox("Check26", 5280, 4200, 975, 255, 41),
    checkBox("Check27", 5280, 4440, 1095, 255, 42),
    checkBox("Check28", 5280, 4680, 855, 255, 43),
    checkBox("Check29", 5280, 4920, 855, 255, 44),
    checkBox("Check30", 6720, 3720, 975, 255, 45),
    checkBox("Check31", 6720, 3960, 855, 255, 46),
    checkBox("Check32", 6720, 4200, 1095, 255, 47),
    checkBox("Check33", 6720, 4440, 975, 255, 48),
    checkBox("Check34", 6720, 4680, 975, 255, 49),
    checkBox("Check35", 6720, 4920, 735, 255, 50),
    sectionHeading("Label10", "WEAPONS ALLOWED", 8040, 2775, 72),
    checkBox("Check1", 8160, 3600, 735, 255, 99),
    checkBox("Check3", 8160, 3840, 975, 255, 101),
    checkBox("Check15", 8160, 4080, 855, 255, 113),
    checkBox("Check5", 8160, 4320, 1335, 255, 103),
    checkBox("Check11", 8160, 4560, 1335, 255, 109),
    checkBox("Check14", 8160, 4800, 1335, 255, 112),
    checkBox("Check16", 8160, 5040, 1215, 255, 114),
    checkBox("Check13", 8160, 5280, 855, 255, 111),
    checkBox("Check2", 9600, 3600, 855, 255, 100),
    checkBox("Check10", 9600, 3840, 975, 255, 108),
    checkBox("Check4", 9600, 4080, 1095, 255, 102),
    checkBox("Check12", 9600, 4320, 1215, 255, 110),
    checkBox("Check6", 9600, 4560, 1215, 255, 104),
    checkBox("Check7", 9600, 4800, 1215, 255, 105),
    checkBox("Check9", 9600, 5040, 855, 255, 107),
    checkBox("Check8", 9600, 5280, 855, 255, 106),

    // Notes and buttons.
    label("Label39", "This is a very simple program to use, all you need to do is plug in the values that you want for your server and hit save. When possible default values are given.", 5280, 5760, 5415, 615, 97).centred(),
    label("Label40", "Questions or comments: support@zedevi.example - https://zedevi.example/", 5160, 6360, 5535, 375, 98).centred(),
    label("Label44", "Zedevi game servers: Return to Castle Wolfenstein 192.0.2.10:27960", 5160, 6720, 5655, 255, 117),
    label("Label45", "Call of Duty 198.51.100.20:28960", 7200, 6960, 2175, 255, 118).centred(),
    button("Command4", "HELP", 6240, 7440, 975, 375, 116).asHidden(),
    button("Command3", "ABOUT", 7440, 7440, 975, 375, 71).asHidden(),
    button("Command2", "SAVE", 8640, 7440, 975, 375, 70),
    button("Command1", "EXIT", 9840, 7440, 975, 375, 69),
};

// End points may come in either order: Line3 runs from x 10920 back to 0, so code using them must
// not assume x1 is the smaller. Positions follow the control rows; Line5 at 5520 lies between the
// bottom of Text12 (5160 + 285 = 5445) and the heading at 5640. The size is spelled out because it
// can't be deduced from nested braces.
constexpr std::array<LineDesign, 10> kDrawnLines{{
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

// An input's label or check box shows its field's caption.
std::array<ControlDesign, kControls.size()> withFieldCaptions() {
    // The constexpr table can't be changed, so the captions go into a copy. That copy holds views,
    // not text, so the strings behind them must outlive it.
    std::array<ControlDesign, kControls.size()> controls = kControls;
    for (ControlDesign& design : controls) {
        // For example, Label2 has Text26 as its buddy and takes the caption of Text26's field,
        // while Label39 has none and keeps its own text.
        if (!design.buddy.empty()) design.caption = findField(design.buddy)->caption;
        if (design.kind == ControlKind::CheckBox) design.caption = findField(design.name)->caption;
    }
    return controls;
}

}  // namespace

std::span<const ControlDesign> configFormControls() {
    // Built once, on the first call, and kept until the program ends, so spans and pointers to its
    // elements stay valid between calls; chainTabOrder collects such pointers. Waiting for the
    // first call also avoids relying on the order in which static data of different source files
    // is set up.
    static const std::array<ControlDesign, kControls.size()> controls = withFieldCaptions();
    return controls;
}

std::span<const LineDesign> configFormLines() {
    // The table has static storage, so the span can be kept by the caller.
    return kDrawnLines;
}

}  // namespace zcod
