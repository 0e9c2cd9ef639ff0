// The program's look, the same on every desktop: the Fusion style in the desktop's colours, the
// faces that stand in for the design's where the system lacks them, and the program's icon.
#pragma once

#include <QFont>
#include <QIcon>
#include <QLatin1StringView>
#include <QString>

#include "ui/design.h"

namespace zcod {

inline constexpr QLatin1StringView kClassicFace{"MS Sans Serif"};
// Narrow enough that every caption fits the design's boxes at 8.25 pt; Debian fonts-urw-base35.
inline constexpr QLatin1StringView kClassicFaceStandIn{"Nimbus Sans Narrow"};

// Pins the Fusion style, with focus marks that read on any palette, keeps the palette the user's
// style or platform theme gives, and registers the stand-in faces for the whole application,
// once, before the first window is built; calling it again changes nothing. Needs the
// QApplication.
void installLookAndFeel();

// A font of the design: face, size in points, weight and underline.
QFont designFont(const FontDesign& design);

// plain broken into lines of a readable length at its spaces, for a tooltip: Qt shows a plain
// tooltip as one line however long.
QString toolTipText(const QString& plain);

// The 32 x 32 program icon.
QIcon programIcon();

}  // namespace zcod
