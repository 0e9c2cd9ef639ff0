// The program's look, the same on every desktop: the Fusion style in the desktop's colours, with
// focus marks that read on any palette; the faces that stand in for the design's where the
// system lacks them, and the design's fonts; the program's icon.
#pragma once

#include <QFont>
#include <QIcon>
#include <QLatin1StringView>

#include "ui/design.h"

namespace zcod {

inline constexpr QLatin1StringView kClassicFace{"MS Sans Serif"};
// Narrow enough that every caption fits the design's boxes at 8.25 pt; Debian fonts-urw-base35.
inline constexpr QLatin1StringView kClassicFaceStandIn{"Nimbus Sans Narrow"};

// Pins the Fusion style, with focus marks that read on any palette, keeps the palette the user's
// style or platform theme gives with tooltips that read (keepToolTipsReadable), and registers
// the stand-in faces for the whole application, once, before the first window is built;
// calling it again changes nothing. Needs the QApplication.
void installLookAndFeel();

// A font of the design: face, size in points, weight and underline, hinted as the boxes were
// measured.
QFont designFont(const FontDesign& design);

// The 32 x 32 program icon.
QIcon programIcon();

}  // namespace zcod
