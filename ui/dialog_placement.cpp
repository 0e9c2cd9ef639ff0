#include "ui/dialog_placement.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>

namespace zcod {
namespace {

int clampedStart(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length + 1));
}

// The frame a window manager gives window's top-level, once it is shown: the one it gives
// the dialog is not known before the dialog is mapped, and the same manager frames both alike.
QMargins frameOf(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle == nullptr ? QMargins() : handle->frameMargins();
}

void centreOnParent(QDialog& dialog) {
    const QWidget* parent = dialog.parentWidget();
    if (parent == nullptr || !parent->isVisible()) return;
    const QWidget& window = *parent->window();
    const QScreen* screen = window.screen();
    if (screen == nullptr) return;
    // Set as the client's geometry, which X11 window managers keep in place (static gravity),
    // rather than as the frame's, which is what Qt's placement gets wrong.
    dialog.setGeometry(centredGeometry(window.geometry(), dialog.size(),
                                       screen->availableGeometry(), frameOf(window)));
}

// Centres each dialog once the dialog itself has handled its show event, in which a message
// box takes its final size, and before its window is mapped.
class DialogCentring final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (event->type() != QEvent::Show || dialog == nullptr || !dialog->isWindow()) {
            return false;
        }
        static_cast<QObject*>(dialog)->event(event);
        centreOnParent(*dialog);
        return true;
    }
};

}  // namespace

QRect centredGeometry(const QRect& parent, const QSize& size, const QRect& available,
                      const QMargins& frame) {
    QRect client(QPoint(), size);
    client.moveCenter(parent.center());
    const QRect inside = available.marginsRemoved(frame);
    client.moveTo(clampedStart(client.left(), size.width(), inside.left(), inside.right()),
                  clampedStart(client.top(), size.height(), inside.top(), inside.bottom()));
    return client;
}

void installDialogCentring(QApplication& application) {
    application.installEventFilter(new DialogCentring(&application));
}

}  // namespace zcod
