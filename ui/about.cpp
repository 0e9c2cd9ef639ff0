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
#include "ui/caption_label.h"
#include "ui/config_form.h"
#include "ui/contrast.h"
#include "ui/control_index.h"
#include "ui/look_and_feel.h"
#include "ui/push_button.h"
#include "ui/string_conversion.h"
#include "ui/window_size.h"

// Compiled in rather than read as a resource: loading an image file makes Qt probe every
// image plugin, which costs the splash window its start-up time.
#include "ui/icons/about.xpm"

namespace zcod {
namespace {

// What a screen reader tells of the window beyond its caption, as the window comes up.
constexpr QStringView kAboutDescription =
    u"Credits of the makers of %1. Its one button opens the server settings.";

void applyLook(QWidget& widget, const AboutControlDesign& design) {
    widget.setObjectName(toQString(design.name));
    widget.setGeometry(pixelRect(design));
    if (design.font != kFormFont) widget.setFont(designFont(design.font));
}

QLabel* makeLabel(QWidget& parent, const AboutControlDesign& design) {
    auto* label = new CaptionLabel(toQString(design.caption), &parent);
    applyLook(*label, design);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(design.wordWrap);
    label->setAutoFillBackground(true);
    // The stand-in faces' lines are taller than the design's boxes of the large captions.
    label->centreInkOfOverTallLine();
    return label;
}

QPushButton* makeButton(QWidget& parent, const AboutControlDesign& design) {
    auto* button = new PushButton(toQString(design.caption), &parent);
    applyLook(*button, design);
    return button;
}

}  // namespace

About::About(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("About"));
    // English captions in a fixed layout: a right-to-left language's Qt catalogue would mirror
    // half of it. Qt's dialogs are windows of their own and still follow the language.
    setLayoutDirection(Qt::LeftToRight);
    setWindowTitle(toQString(kProductName));
    setWindowIcon(QIcon(QPixmap(std::data(about_icon))));
    setAccessibleDescription(kAboutDescription.toString().arg(toQString(kProductName)));
    setFont(designFont(kFormFont));
    setAutoFillBackground(true);
    resize(pixels(kAboutClientWidth), pixels(kAboutClientHeight));
    buildControls();
    applyPalette();
}

// The window's face is the 3-D face colour, as is every label's background; the coloured
// texts follow it.
void About::applyPalette() {
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    for (const AboutControlDesign& design : aboutControls()) {
        if (!design.colour) continue;
        showInDesignColour(*control(toQString(design.name)), *design.colour, design.font, face);
    }
}

void About::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyPalette();
    QWidget::changeEvent(event);
}

About::~About() = default;

QWidget* About::control(const QString& name) const {
    return ControlIndex(*this).find(name);
}

void About::buildControls() {
    for (const AboutControlDesign& design : aboutControls()) {
        if (design.kind == ControlKind::Button) {
            QPushButton* button = makeButton(*this, design);
            connect(button, &QPushButton::clicked, this, &About::command1Click);
            button->setFocus();
        } else {
            makeLabel(*this, design);
        }
    }
}

void About::showEvent(QShowEvent* event) {
    const QSize design(pixels(kAboutClientWidth), pixels(kAboutClientHeight));
    limitWindowSize(*this, design.boundedTo(roomForClientArea(*this)), design);
    QWidget::showEvent(event);
}

void About::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (warmedUp_) return;
    warmedUp_ = true;
    // After the first frame is out, while the user reads it.
    QMetaObject::invokeMethod(this, "warmUpMainWindow", Qt::QueuedConnection);
}

void About::warmUpMainWindow() {
    if (!configForm_) warmUpConfigForm();
}

void About::command1Click() {
    hide();
    if (!configForm_) configForm_ = std::make_unique<ConfigForm>();
    configForm_->show();
    configForm_->activateWindow();
}

}  // namespace zcod
