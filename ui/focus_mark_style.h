// Fusion, with its focus marks and the outlines of text boxes and check boxes standing out by
// kNonTextContrast on any palette: the marks from the face around them, the outlines from the
// window.
#pragma once

#include <QProxyStyle>

namespace zcod {

class FocusMarkStyle : public QProxyStyle {
    Q_OBJECT

public:
    FocusMarkStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

}  // namespace zcod
