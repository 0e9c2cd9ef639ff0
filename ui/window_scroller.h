// Scrolling for a window whose content has a fixed size, for screens smaller than it.
#pragma once

#include <QObject>
#include <QPoint>
#include <QSize>

class QScrollBar;
class QWidget;

namespace zcod {

// Gives window, whose children are laid out on a fixed content of contentSize, scroll bars
// when it is smaller than that content, so every control can be reached by the mouse; the
// keyboard's focus is scrolled into view once it moves inside the window. The children stay the
// window's own, so what finds them by parent or by name, and the accessible tree, are unchanged;
// while the window shows the whole content the bars are hidden and nothing moves.
class WindowScroller : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowScroller)

public:
    WindowScroller(QWidget& window, QSize contentSize);
    ~WindowScroller() override;

    // The window's size for its screen: the content's, with room for the bars it needs,
    // bounded by the screen's available area less the window frame where it is known.
    QSize fittingSize() const;

    // How far the content is scrolled: the content point at the window's top left.
    QPoint offset() const { return offset_; }

    QScrollBar& horizontalBar() const { return *horizontal_; }
    QScrollBar& verticalBar() const { return *vertical_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Sizes the window for its screen and tells the window manager its limits.
    void fit();
    void followFocus(const QWidget* before, QWidget* now);
    void layOutBars();
    // Scrolls by a wheel's turn, in eighths of a degree; false when there is nothing to scroll.
    bool scrollByWheel(QPoint notches);
    void scrollTo(QPoint offset);
    void showWhole(const QWidget& control);
    // Whether the window's frame is known (decorations drawn or a window manager's).
    bool hasFrame() const;

    QWidget& window_;
    QSize contentSize_;
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    QWidget* corner_;
    QPoint offset_;
    bool fitted_ = false;
    bool framed_ = false;  // fitted with the window frame counted
    QSize fittedSize_;
    bool following_ = false;  // the view follows the focus
};

}  // namespace zcod
