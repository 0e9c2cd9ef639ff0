#include "ui/about.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <iterator>
#include <string_view>

#include "config/product.h"
#include "ui/about_layout.h"
#include "ui/config_form.h"
#include "ui/look_and_feel.h"
#include "ui/push_button.h"

// Compiled in rather than read as a resource: loading an image file makes Qt probe every
// image plugin, which costs the splash window its start-up time.
#include "ui/icons/about.xpm"

namespace zcod {
namespace {

void ApplyLook(QWidget& widget, const AboutControlDesign& design) {
    widget.setObjectName(ToQString(design.name));
    widget.setGeometry(PixelRect(design));
    if (design.font != kFormFont) widget.setFont(DesignFont(design.font));
}

QLabel* MakeLabel(QWidget& parent, const AboutControlDesign& design) {
    auto* label = new QLabel(ToQString(design.caption), &parent);
    ApplyLook(*label, design);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(design.wordWrap);
    label->setAutoFillBackground(true);
    return label;
}

QPushButton* MakeButton(QWidget& parent, const AboutControlDesign& design) {
    auto* button = new PushButton(ToQString(design.caption), &parent);
    ApplyLook(*button, design);
    return button;
}

}  // namespace

About::About(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(ToQString(kProductName));
    setWindowIcon(QIcon(QPixmap(std::data(about_icon))));
    setFont(DesignFont(kFormFont));
    setAutoFillBackground(true);
    resize(Pixels(kAboutClientWidth), Pixels(kAboutClientHeight));
    BuildControls();
    ApplyPalette();
}

// The window's face is the 3-D face colour, as is every label's background; the coloured
// texts follow it.
void About::ApplyPalette() {
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    for (const AboutControlDesign& design : AboutControls()) {
        if (!design.colour) continue;
        ShowInDesignColour(*control(ToQString(design.name)), *design.colour, design.font, face);
    }
}

void About::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) ApplyPalette();
    QWidget::changeEvent(event);
}

About::~About() = default;

QWidget* About::control(const QString& name) const {
    return findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
}

void About::BuildControls() {
    for (const AboutControlDesign& design : AboutControls()) {
        if (design.kind == ControlKind::Button) {
            QPushButton* button = MakeButton(*this, design);
            connect(button, &QPushButton::clicked, this, &About::Command1Click);
            button->setFocus();
        } else {
            MakeLabel(*this, design);
        }
    }
}

void About::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (warmedUp_) return;
    warmedUp_ = true;
    // After the first frame is out, while the user reads it.
    QMetaObject::invokeMethod(this, "WarmUpMainWindow", Qt::QueuedConnection);
}

void About::WarmUpMainWindow() {
    if (!configForm_) WarmUpConfigForm();
}

void About::Command1Click() {
    hide();
    if (!configForm_) configForm_ = std::make_unique<ConfigForm>();
    configForm_->show();
    configForm_->activateWindow();
}

}  // namespace zcod
