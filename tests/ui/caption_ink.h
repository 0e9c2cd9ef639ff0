// Whether a label's caption shows whole: its ink drawn unclipped as the label lays it out,
// against the pixels the shown window really holds.
#pragma once

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>

namespace zcod::test {

// The box of the pixels of image that differ from background.
inline QRect inkIn(const QImage& image, QRgb background) {
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

inline QRgb backgroundOf(const QLabel& label) {
    return label.palette().color(label.backgroundRole()).rgb();
}

// Room around the label in unclippedCaption, for ink that falls outside it.
inline constexpr int kInkPad = 64;

// The caption drawn as the label lays it out but without any clip, on the label's background,
// with kInkPad pixels on every side of the label's box.
inline QImage unclippedCaption(const QLabel& label) {
    QImage image(label.size() + QSize(2 * kInkPad, 2 * kInkPad), QImage::Format_RGB32);
    image.fill(backgroundOf(label));
    QPainter painter(&image);
    painter.setFont(label.font());
    painter.setPen(label.palette().color(label.foregroundRole()));
    const int wrap = label.wordWrap() ? Qt::TextWordWrap : 0;
    painter.drawText(label.contentsRect().translated(kInkPad, kInkPad),
                     static_cast<int>(label.alignment()) | wrap | Qt::TextDontClip, label.text());
    painter.end();
    return image;
}

// Empty when the label's whole caption shows inside its box in window, else what is missing.
// Every pixel the unclipped caption inks must lie inside the box and be inked on screen;
// what neighbours draw elsewhere in the box does not count.
inline QString captionCut(QWidget& window, const QLabel& label) {
    // First the window as shown: a label may place its line when it is first drawn.
    const QImage shot = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage caption = unclippedCaption(label);
    const QRgb background = backgroundOf(label);
    const QRect ink = inkIn(caption, background).translated(-kInkPad, -kInkPad);
    if (ink.isEmpty()) return QStringLiteral("no ink");
    if (!label.rect().contains(ink)) {
        return QStringLiteral("ink %1,%2 %3x%4 outside the %5x%6 box")
            .arg(ink.x())
            .arg(ink.y())
            .arg(ink.width())
            .arg(ink.height())
            .arg(label.width())
            .arg(label.height());
    }
    const QPoint origin = label.mapTo(&window, QPoint(0, 0));
    int inked = 0;
    int missing = 0;
    QRect missed;
    for (int y = ink.top(); y <= ink.bottom(); ++y) {
        for (int x = ink.left(); x <= ink.right(); ++x) {
            if (caption.pixel(x + kInkPad, y + kInkPad) == background) continue;
            ++inked;
            if (shot.pixel(origin + QPoint(x, y)) != background) continue;
            ++missing;
            missed |= QRect(x, y, 1, 1);
        }
    }
    if (missing == 0) return {};
    return QStringLiteral("%1 of %2 inked pixels not shown, within %3,%4 %5x%6")
        .arg(missing)
        .arg(inked)
        .arg(missed.x())
        .arg(missed.y())
        .arg(missed.width())
        .arg(missed.height());
}

}  // namespace zcod::test
