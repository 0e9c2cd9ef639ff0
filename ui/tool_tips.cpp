#include "ui/tool_tips.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>

#include "ui/contrast.h"

namespace zcod {

namespace {

constexpr qsizetype kReadableLine = 70;  // characters

// The tooltip colours of palette where they read and are no light tip in a dark window; else
// the window's own. Qt's GTK theme, for one, keeps Fusion's pale yellow in a dark theme.
QPalette withReadableToolTips(QPalette palette) {
    const QColor base = palette.color(QPalette::Active, QPalette::ToolTipBase);
    const QColor text = palette.color(QPalette::Active, QPalette::ToolTipText);
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor windowText = palette.color(QPalette::Active, QPalette::WindowText);
    const bool lightTipInDarkWindow = isDarkOn(window, windowText) && !isDarkOn(base, text);
    if (contrastRatio(base, text) >= kTextContrast && !lightTipInDarkWindow) return palette;
    // A tooltip is no active window, but its text is read as if it were.
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::ToolTipBase, window);
        palette.setColor(group, QPalette::ToolTipText, windowText);
    }
    return palette;
}

// Keeps the tooltips readable when the desktop changes the palette at run time.
class ToolTipColours : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) {
            const QPalette readable = withReadableToolTips(QApplication::palette());
            if (readable != QApplication::palette()) QApplication::setPalette(readable);
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void keepToolTipsReadable() {
    const QPalette readable = withReadableToolTips(QApplication::palette());
    if (readable != QApplication::palette()) QApplication::setPalette(readable);
    qApp->installEventFilter(new ToolTipColours(qApp));
}

QString toolTipText(const QString& plain) {
    QString wrapped;
    qsizetype lineLength = 0;
    for (const QStringView word : QStringView(plain).split(u' ', Qt::SkipEmptyParts)) {
        if (lineLength > 0 && lineLength + 1 + word.size() > kReadableLine) {
            wrapped += u'\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            wrapped += u' ';
            ++lineLength;
        }
        wrapped += word;
        lineLength += word.size();
    }
    return wrapped;
}

}  // namespace zcod
