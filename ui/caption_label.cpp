#include "ui/caption_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace zcod {

void CaptionLabel::placeInk() {
    ink_ = Ink::AsQLabel;
    const QFontMetrics metrics(font());
    const int boxHeight = height();
    if (metrics.height() <= boxHeight) return;
    const QRect ink = metrics.tightBoundingRect(text());  // relative to the baseline
    int inkBottom = ink.bottom();
    if (font().underline()) {
        inkBottom = std::max(inkBottom, metrics.underlinePos() + metrics.lineWidth());
    }
    const int baseline = (boxHeight - (inkBottom - ink.top() + 1)) / 2 - ink.top();
    const int lineTop = baseline - metrics.ascent();
    // A centred line starts at (height + top - bottom - line height) / 2; margins cannot be
    // negative, so trim the top or the bottom.
    const int trim = 2 * lineTop + metrics.height() - boxHeight;
    setContentsMargins(0, std::max(trim, 0), 0, std::max(-trim, 0));
    setAlignment((alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    ink_ = Ink::Centred;
}

void CaptionLabel::paintEvent(QPaintEvent* event) {
    if (ink_ == Ink::ToPlace) placeInk();
    if (ink_ != Ink::Centred) {
        QLabel::paintEvent(event);
        return;
    }
    // As QLabel draws plain text, but the line overhangs the contents rectangle, which would
    // clip the underline: only the widget's own box clips.
    QPainter painter(this);
    // The text's own direction, as QLabel gives it: the painter's is the application's.
    const int direction =
        text().isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
    const int flags = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) |
                      Qt::TextDontClip | direction;
    style()->drawItemText(&painter, contentsRect(), flags, palette(), isEnabled(), text(),
                          foregroundRole());
}

}  // namespace zcod
