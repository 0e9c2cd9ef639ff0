// The program's look, the same on every desktop: the Fusion style, the faces that stand in
// for the design's where the system lacks them, and the program's icon.
#pragma once

#include <QFont>
#include <QIcon>
#include <QLatin1StringView>
#include <QRect>
#include <QString>
#include <string_view>

#include "ui/config_form_layout.h"

namespace zcod {

inline constexpr QLatin1StringView kClassicFace{"MS Sans Serif"};
// Narrow enough that every caption fits the design's boxes at 8.25 pt; Debian fonts-urw-base35.
inline constexpr QLatin1StringView kClassicFaceStandIn{"Nimbus Sans Narrow"};

// Pins the Fusion style and registers the stand-in faces for the whole application, once,
// before the first window is built; calling it again changes nothing. Needs the QApplication.
void InstallLookAndFeel();

// A font of the design: face, size in points, weight and underline.
QFont DesignFont(const FontDesign& design);

// A control's rectangle of the design tables, from twips to logical pixels.
template <class Design>
QRect PixelRect(const Design& design) {
    return {Pixels(design.left), Pixels(design.top), Pixels(design.width), Pixels(design.height)};
}

// A text of the design tables (UTF-8) as the toolkit's string.
QString ToQString(std::string_view text);

// The 32 x 32 program icon.
QIcon ProgramIcon();

}  // namespace zcod
