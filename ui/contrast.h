// Contrast as the web's accessibility guidelines measure it, and the design's colours kept
// readable on whatever palette the desktop gives.
#pragma once

#include <QColor>
#include <QPalette>

#include "ui/design.h"

class QWidget;

namespace zcod {

// The least contrast the guidelines ask: of text, of large text, and of what shows a state
// without words, as a focus mark.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kLargeTextContrast = 3.0;
inline constexpr double kNonTextContrast = 3.0;

// 1 (none) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// Whether background is the darker of the two, as in a dark theme.
bool isDarkOn(const QColor& background, const QColor& text);

// What a text needs against its background: kLargeTextContrast for large text (18 pt, or 14 pt
// bold), else kTextContrast.
double minimumContrast(const FontDesign& font);

// The palette the windows are designed on: the Fusion style's own light one.
bool isDesignedPalette(const QPalette& palette);

// colour itself when it reaches minimumRatio against background; otherwise the least mix of it
// towards white or towards black that does, the smaller of the two; where neither does, the
// one that comes closer.
QColor withContrast(const QColor& colour, const QColor& background, double minimumRatio);

// Gives widget a text colour of the design: exactly the design's on the designed palette, on
// any other mixed only as far as the text needs. window is the palette the text is drawn on.
void showInDesignColour(QWidget& widget, Rgb designed, const FontDesign& font,
                        const QPalette& window);

}  // namespace zcod
