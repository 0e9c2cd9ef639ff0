#include "ui/look_and_feel.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <iterator>

// Compiled in: reading an image file would load every image plugin at start-up.
#include "ui/icons/zedevi-cod.xpm"

namespace zcod {

void InstallLookAndFeel() {
    if (QFont::substitute(kClassicFace) != kClassicFaceStandIn) {
        QFont::insertSubstitution(kClassicFace, kClassicFaceStandIn);
    }
    if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create("Fusion"));
    }
}

QFont DesignFont(const FontDesign& design) {
    QFont font(ToQString(design.face));
    font.setPointSizeF(design.points);
    font.setBold(design.bold);
    font.setUnderline(design.underline);
    return font;
}

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon ProgramIcon() {
    return {QPixmap(std::data(zedevi_cod))};
}

}  // namespace zcod
