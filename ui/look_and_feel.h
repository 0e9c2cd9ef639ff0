// The program's look, the same on every desktop: the Fusion style, the faces that stand in
// for the design's where the system lacks them, and the program's icon.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLatin1StringView>
#include <QPalette>
#include <QString>
#include <string_view>

#include "ui/design.h"

namespace zcod {

inline constexpr QLatin1StringView kClassicFace{"MS Sans Serif"};
// Narrow enough that every caption fits the design's boxes at 8.25 pt; Debian fonts-urw-base35.
inline constexpr QLatin1StringView kClassicFaceStandIn{"Nimbus Sans Narrow"};

// Pins the Fusion style and registers the stand-in faces for the whole application, once,
// before the first window is built; calling it again changes nothing. Needs the QApplication.
void installLookAndFeel();

// A font of the design: face, size in points, weight and underline.
QFont designFont(const FontDesign& design);

// A text of the design tables (UTF-8) as the toolkit's string.
QString toQString(std::string_view text);

// The 32 x 32 program icon.
QIcon programIcon();

// Contrast as the web's accessibility guidelines measure it: 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// What a text needs against its background: 3 for large text (18 pt, or 14 pt bold), else 4.5.
double minimumContrast(const FontDesign& font);

// A palette whose window is darker than its text, as dark desktop themes have.
bool isDarkPalette(const QPalette& palette);

// colour itself when it reaches minimumRatio against background; otherwise the least mix of it
// with white (on a dark background) or black (on a light one) that does.
QColor withContrast(const QColor& colour, const QColor& background, double minimumRatio);

// Gives widget a text colour of the design: exactly the design's in a light palette, lightened
// only as far as the text needs in a dark one. window is the palette the text is drawn on.
void showInDesignColour(QWidget& widget, Rgb designed, const FontDesign& font,
                        const QPalette& window);

}  // namespace zcod
