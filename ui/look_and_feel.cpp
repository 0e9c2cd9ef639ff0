#include "ui/look_and_feel.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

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

QFont DesignFont(const QString& face, double points, bool bold, bool underline) {
    QFont font(face);
    font.setPointSizeF(points);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QIcon ProgramIcon() {
    return QIcon(QPixmap(zedevi_cod));
}

}  // namespace zcod
