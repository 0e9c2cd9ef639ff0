// The floor for the splash window's start-up: the least a Qt Widgets program does to show the
// splash's texts, its seven labels and its button with their captions, faces, sizes and places
// from the splash's own design table, in a window of the splash's size. The faces are the ones
// the tool's look and feel registers; no icon, palette or accessibility work of the tool's own.
//   reference_window [--qt-translations]: also loads Qt's own catalogue, as the tool does.
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include "config/product.h"
#include "ui/about_layout.h"
#include "ui/design.h"
#include "ui/look_and_feel.h"
#include "ui/qt_translations.h"
#include "ui/string_conversion.h"

namespace {

QWidget* makeControl(const zcod::AboutControlDesign& design, QWidget& window) {
    if (design.kind == zcod::ControlKind::Button) {
        return new QPushButton(zcod::toQString(design.caption), &window);
    }
    auto* label = new QLabel(zcod::toQString(design.caption), &window);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(design.wordWrap);
    return label;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (QApplication::arguments().contains(QStringLiteral("--qt-translations"))) {
        zcod::installQtTranslations(application);
    }
    zcod::installLookAndFeel();
    QWidget window;
    window.setWindowTitle(zcod::toQString(zcod::kProductName));
    window.setFont(zcod::designFont(zcod::kFormFont));
    window.resize(zcod::pixels(zcod::kAboutClientWidth), zcod::pixels(zcod::kAboutClientHeight));
    for (const zcod::AboutControlDesign& design : zcod::aboutControls()) {
        QWidget* control = makeControl(design, window);
        control->setGeometry(zcod::pixelRect(design));
        if (design.font != zcod::kFormFont) control->setFont(zcod::designFont(design.font));
    }
    window.show();
    return QApplication::exec();
}
