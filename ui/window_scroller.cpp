#include "ui/window_scroller.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "ui/window_size.h"

namespace zcod {
namespace {

// One notch of a mouse wheel, in eighths of a degree, and the pixels it scrolls.
constexpr int kWheelNotch = 120;
constexpr int kPixelsPerNotch = 45;
constexpr int kStep = 15;  // one arrow of a bar

QScrollBar* makeBar(Qt::Orientation orientation, QWidget& window) {
    auto* bar = new QScrollBar(orientation, &window);
    bar->setObjectName(orientation == Qt::Horizontal ? QStringLiteral("HorizontalScroll")
                                                     : QStringLiteral("VerticalScroll"));
    bar->setFocusPolicy(Qt::NoFocus);  // not a stop of the window's Tab order
    bar->setSingleStep(kStep);
    bar->hide();
    return bar;
}

// The square where both bars meet, in the window's face, over the content.
QWidget* makeCorner(QWidget& window) {
    auto* corner = new QWidget(&window);
    corner->setObjectName(QStringLiteral("ScrollCorner"));
    corner->setAutoFillBackground(true);
    corner->hide();
    return corner;
}

}  // namespace

WindowScroller::WindowScroller(QWidget& window, QSize contentSize)
    : QObject(&window),
      window_(window),
      contentSize_(contentSize),
      horizontal_(makeBar(Qt::Horizontal, window)),
      vertical_(makeBar(Qt::Vertical, window)),
      corner_(makeCorner(window)) {
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int x) {
        scrollTo({x, offset_.y()});
    });
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int y) {
        scrollTo({offset_.x(), y});
    });
    connect(qApp, &QApplication::focusChanged, this,
            [this](QWidget* before, QWidget* now) { followFocus(before, now); });
    window_.installEventFilter(this);
}

WindowScroller::~WindowScroller() = default;

bool WindowScroller::hasFrame() const {
    const QWindow* handle = window_.windowHandle();
    return handle != nullptr && !handle->frameMargins().isNull();
}

QSize WindowScroller::fittingSize() const {
    const QSize room = roomForClientArea(window_);
    // Room for the bar a short side needs, so it does not call for the other bar as well.
    const int thickness =
        window_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertical_);
    QSize wanted = contentSize_;
    if (contentSize_.height() > room.height()) wanted.rwidth() += thickness;
    if (contentSize_.width() > room.width()) wanted.rheight() += thickness;
    return wanted.boundedTo(room);
}

bool WindowScroller::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &window_) return false;
    switch (event->type()) {
        case QEvent::Resize:
            layOutBars();
            break;
        case QEvent::Show:
            // The first time only: after that the size is the user's.
            if (!fitted_) {
                framed_ = hasFrame();
                fit();
            }
            fitted_ = true;
            break;
        case QEvent::Move:
            // An X11 window manager frames the window after it is shown: fit once more then,
            // unless the user has changed the size meanwhile.
            if (fitted_ && !framed_ && hasFrame()) {
                framed_ = true;
                if (window_.size() == fittedSize_) fit();
            }
            break;
        case QEvent::Wheel:
            // Wheel turns that no control took scroll the window.
            if (const auto* wheel = dynamic_cast<const QWheelEvent*>(event)) {
                return scrollByWheel(wheel->angleDelta());
            }
            break;
        default:
            break;
    }
    return false;
}

void WindowScroller::fit() {
    fittedSize_ = fittingSize();
    limitWindowSize(window_, fittedSize_, contentSize_);
    window_.resize(fittedSize_);
}

// The focus the window opens with stays where it is, in view or not: the window opens at its
// top left, where its first captions are. From the first move inside the window on, the view
// follows the focus.
void WindowScroller::followFocus(const QWidget* before, QWidget* now) {
    if (now == nullptr || !window_.isAncestorOf(now)) return;
    following_ = following_ || (before != nullptr && window_.isAncestorOf(before));
    if (following_) showWhole(*now);
}

bool WindowScroller::scrollByWheel(QPoint notches) {
    QScrollBar* bar = vertical_->isVisible() && notches.y() != 0 ? vertical_ : horizontal_;
    const int turn = notches.y() != 0 ? notches.y() : notches.x();
    if (!bar->isVisible() || turn == 0) return false;
    bar->setValue(bar->value() - turn * kPixelsPerNotch / kWheelNotch);
    return true;
}

// A bar appears for each direction the window is smaller than the content, the room one bar
// takes counted against the other.
void WindowScroller::layOutBars() {
    const int thickness =
        window_.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, vertical_);
    const QSize size = window_.size();
    bool across = size.width() < contentSize_.width();
    bool down = size.height() < contentSize_.height();
    down = down || (across && size.height() - thickness < contentSize_.height());
    across = across || (down && size.width() - thickness < contentSize_.width());
    const QSize view(size.width() - (down ? thickness : 0),
                     size.height() - (across ? thickness : 0));
    horizontal_->setRange(0, std::max(0, contentSize_.width() - view.width()));
    horizontal_->setPageStep(view.width());
    horizontal_->setGeometry(0, view.height(), view.width(), thickness);
    horizontal_->setVisible(across);
    vertical_->setRange(0, std::max(0, contentSize_.height() - view.height()));
    vertical_->setPageStep(view.height());
    vertical_->setGeometry(view.width(), 0, thickness, view.height());
    vertical_->setVisible(down);
    corner_->setGeometry(view.width(), view.height(), thickness, thickness);
    corner_->setVisible(across && down);
    // Above the content, which was built before them.
    horizontal_->raise();
    vertical_->raise();
    corner_->raise();
    // A range that shrank has already moved the values; a hidden bar is at 0.
    scrollTo({horizontal_->value(), vertical_->value()});
}

void WindowScroller::scrollTo(QPoint offset) {
    const QPoint by = offset_ - offset;
    if (by.isNull()) return;
    offset_ = offset;
    for (QWidget* child : window_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != horizontal_ && child != vertical_ && child != corner_ && !child->isWindow()) {
            child->move(child->pos() + by);
        }
    }
}

// Scrolls so the control (and its label's row, if a bar would hide it) is wholly in view.
void WindowScroller::showWhole(const QWidget& control) {
    if (!horizontal_->isVisible() && !vertical_->isVisible()) return;
    const QRect shown(control.mapTo(&window_, QPoint()) + offset_, control.size());
    const int viewWidth = vertical_->isVisible() ? vertical_->x() : window_.width();
    const int viewHeight = horizontal_->isVisible() ? horizontal_->y() : window_.height();
    const auto into = [](int value, int start, int length, int view) {
        if (start < value) return start;
        if (start + length > value + view) return std::min(start, start + length - view);
        return value;
    };
    horizontal_->setValue(into(offset_.x(), shown.x(), shown.width(), viewWidth));
    vertical_->setValue(into(offset_.y(), shown.y(), shown.height(), viewHeight));
}

}  // namespace zcod
