#include "ui/look_and_feel.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <array>
#include <iterator>

// Compiled in: reading an image file would load every image plugin at start-up.
#include "ui/icons/zedevi-cod.xpm"

namespace zcod {

namespace {

struct FaceStandIn {
    QLatin1StringView face;
    QLatin1StringView standIn;
};

// The design's faces that Linux lacks. "Metal On Metal" is left to the font system's own
// substitute.
constexpr std::array kStandIns{
    FaceStandIn{kClassicFace, kClassicFaceStandIn},
    // Liberation Sans has Arial's metrics (Debian fonts-liberation2).
    FaceStandIn{QLatin1StringView("Arial"), QLatin1StringView("Liberation Sans")},
};

}  // namespace

void installLookAndFeel() {
    for (const FaceStandIn& pair : kStandIns) {
        if (QFont::substitute(pair.face) != pair.standIn) {
            QFont::insertSubstitution(pair.face, pair.standIn);
        }
    }
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    }
}

QFont designFont(const FontDesign& design) {
    QFont font(toQString(design.face));
    font.setPointSizeF(design.points);
    font.setBold(design.bold);
    font.setUnderline(design.underline);
    return font;
}

QIcon programIcon() {
    return {QPixmap(std::data(zedevi_cod))};
}

}  // namespace zcod
