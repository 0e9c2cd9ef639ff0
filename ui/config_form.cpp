#include "ui/config_form.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QTextLayout>
#include <algorithm>
#include <vector>

#include "config/product.h"
#include "config/server_settings.h"
#include "ui/accessibility.h"
#include "ui/caption_label.h"
#include "ui/config_form_layout.h"
#include "ui/contrast.h"
#include "ui/line_widget.h"
#include "ui/look_and_feel.h"
#include "ui/push_button.h"
#include "ui/save_command.h"
#include "ui/settings_controls.h"
#include "ui/single_line_edit.h"
#include "ui/string_conversion.h"
#include "ui/tool_tips.h"
#include "ui/window_scroller.h"

namespace zcod {
namespace {

Qt::Alignment horizontalAlignment(TextAlign align) {
    switch (align) {
        case TextAlign::Centre:
            return Qt::AlignHCenter;
        case TextAlign::Right:
            return Qt::AlignRight;
        case TextAlign::Left:
            break;
    }
    return Qt::AlignLeft;
}

CaptionLabel* makeLabel(const ControlDesign& design, QWidget* parent) {
    auto* label = new CaptionLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFocusPolicy(Qt::NoFocus);
    if (design.font != kFormFont) label->setFont(designFont(design.font));
    label->setAlignment(horizontalAlignment(design.align) | Qt::AlignTop);
    label->setText(toQString(design.caption));
    return label;
}

QLineEdit* makeTextBox(const ControlDesign& design, QWidget* parent) {
    auto* box = new SingleLineEdit(parent);
    if (design.masked) box->setEchoMode(QLineEdit::Password);
    box->setText(toQString(design.name));
    return box;
}

QComboBox* makeComboBox(const ControlDesign& design, QWidget* parent) {
    auto* combo = new NamedComboBox(parent);
    combo->setEditable(true);
    // Its text box keeps its selection and is selected after the focus, as the others are.
    combo->setLineEdit(new SingleLineEdit(combo));
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The default completer would turn typed "deathmatch" into the entry "Deathmatch".
    combo->setCompleter(nullptr);
    combo->setEditText(toQString(design.name));
    return combo;
}

QCheckBox* makeCheckBox(const ControlDesign& design, QWidget* parent) {
    auto* box = new QCheckBox(toQString(design.caption), parent);
    box->setTristate(false);
    return box;
}

QWidget* makeControl(const ControlDesign& design, QWidget* parent) {
    switch (design.kind) {
        case ControlKind::Label:
            return makeLabel(design, parent);
        case ControlKind::TextBox:
            return makeTextBox(design, parent);
        case ControlKind::CheckBox:
            return makeCheckBox(design, parent);
        case ControlKind::ComboBox:
            return makeComboBox(design, parent);
        case ControlKind::Button:
            return new PushButton(toQString(design.caption), parent);
    }
    return nullptr;
}

bool takesFocus(const ControlDesign& design) {
    return design.kind != ControlKind::Label && !design.hidden;
}

// The group an input stands in, or empty: its own, its label's input's, or the group its
// heading names.
std::string_view groupOf(const ControlDesign& design) {
    const std::string_view input = design.buddy.empty() ? design.name : design.buddy;
    if (const SettingsField* field = findField(input)) return field->group;
    const auto& fields = settingsFieldTable();
    const bool heading = std::ranges::any_of(fields, [&](const SettingsField& f) {
        return !f.group.empty() && f.group == design.caption;
    });
    return heading ? design.caption : std::string_view{};
}

// A screen reader's name for an input: its label without the colon, which the reader marks by
// a pause of its own, and for the game types' fields, whose labels repeat, the group.
QString accessibleNameOf(QString label, const SettingsField& field) {
    if (label.endsWith(u':')) label.chop(1);
    if (field.group.empty() || field.kind == FieldKind::Check) return label;
    return QStringLiteral("%1 (%2)").arg(label, toQString(field.group));
}

void nameInputsByTheirLabels(const ControlIndex& controls) {
    for (const ControlDesign& design : configFormControls()) {
        if (design.buddy.empty()) continue;
        auto& label = controls.get<QLabel>(design.name);
        QWidget& input = controls.get(design.buddy);
        label.setBuddy(&input);
        input.setAccessibleName(accessibleNameOf(label.text(), *findField(design.buddy)));
    }
}

void describeInputs(const ControlIndex& controls) {
    for (const SettingsField& field : settingsFieldTable()) {
        QWidget& input = controls.get(field.control);
        const QString description = toQString(fieldDescription(field));
        input.setToolTip(toolTipText(description));
        input.setAccessibleDescription(description);
    }
}

void chainTabOrder(const ControlIndex& controls) {
    std::vector<const ControlDesign*> chain;
    for (const ControlDesign& design : configFormControls()) {
        if (takesFocus(design)) chain.push_back(&design);
    }
    std::ranges::sort(chain, {}, &ControlDesign::tabIndex);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(&controls.get(chain[i - 1]->name), &controls.get(chain[i]->name));
    }
}

}  // namespace

void warmUpConfigForm() {
    // The fonts as a control of the window resolves them: against the application's font.
    const auto controlFont = [](const FontDesign& design) {
        return designFont(design).resolve(QApplication::font());
    };
    // A text box lays its text out as a QTextLayout does, which loads the face per script.
    QTextLayout boxText(QStringLiteral("Text26"), controlFont(kFormFont));
    boxText.beginLayout();
    boxText.createLine();
    boxText.endLayout();
    for (const ControlDesign& design : configFormControls()) {
        if (design.kind != ControlKind::Label || design.font == kFormFont) continue;
        const QFontMetrics metrics(controlFont(design.font));
        static_cast<void>(metrics.tightBoundingRect(toQString(design.caption)));
    }
    // The first control of each kind in a process pays for its class's set-up. Built and
    // dropped unseen, unless an assistive technology listens: it would be told of them.
    if (QAccessible::isActive()) return;
    SingleLineEdit box;
    box.setText(QStringLiteral("Text26"));
    const QCheckBox check(QStringLiteral("Check1"));
    QComboBox combo;
    combo.setEditable(true);
}

ConfigForm::ConfigForm(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("ConfigForm"));
    // As the About window: left to right by design, whatever the language of Qt's dialogs.
    setLayoutDirection(Qt::LeftToRight);
    setWindowTitle(toQString(kProductName));
    setWindowIcon(programIcon());
    setFont(designFont(kFormFont));
    const QSize designSize(pixels(kFormClientWidth), pixels(kFormClientHeight));
    resize(designSize);
    buildLines();
    buildGroups();
    buildControls();
    // One walk of the controls for the passes over them all.
    const ControlIndex controls(*this);
    nameInputsByTheirLabels(controls);
    describeInputs(controls);
    applyDesignColours(controls);
    chainTabOrder(controls);
    connect(&controls.get<QPushButton>(QStringLiteral("Command2")), &QPushButton::clicked, this,
            [this] { SaveServerConfig(*this, cdlfiles_, gameTypeCode_); });
    connect(&controls.get<QPushButton>(QStringLiteral("Command1")), &QPushButton::clicked, qApp,
            &QCoreApplication::quit);
    loadDefaults();
    // On a screen smaller than the design, the window scrolls.
    new WindowScroller(*this, designSize);
    controls.get(QStringLiteral("Text26")).setFocus();
}

ConfigForm::~ConfigForm() = default;

void ConfigForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) applyDesignColours(ControlIndex(*this));
    QWidget::changeEvent(event);
}

void ConfigForm::buildLines() {
    for (const LineDesign& design : configFormLines()) {
        auto* line = new LineWidget({pixels(design.x1), pixels(design.y1)},
                                    {pixels(design.x2), pixels(design.y2)}, this);
        line->setObjectName(toQString(design.name));
    }
}

// Each group covers its controls' rectangles exactly and draws nothing, so nothing moves.
void ConfigForm::buildGroups() {
    std::vector<std::pair<std::string_view, QRect>> groups;
    for (const ControlDesign& design : configFormControls()) {
        const std::string_view group = groupOf(design);
        if (group.empty()) continue;
        auto it = std::ranges::find(groups, group, &std::pair<std::string_view, QRect>::first);
        if (it == groups.end()) it = groups.insert(groups.end(), {group, QRect()});
        it->second |= pixelRect(design);
    }
    for (const auto& [group, rect] : groups) {
        new ControlGroup(toQString(group), rect, this);
    }
}

void ConfigForm::buildControls() {
    const QList<ControlGroup*> groups =
        findChildren<ControlGroup*>(QString(), Qt::FindDirectChildrenOnly);
    const auto parentOf = [&](std::string_view group) -> QWidget* {
        if (group.empty()) return this;
        // buildGroups made one for every group a control stands in.
        return *std::ranges::find(groups, toQString(group), &QWidget::accessibleName);
    };
    for (const ControlDesign& design : configFormControls()) {
        QWidget* parent = parentOf(groupOf(design));
        QWidget* widget = makeControl(design, parent);
        widget->setObjectName(toQString(design.name));
        widget->setGeometry(pixelRect(design).translated(-parent->mapTo(this, QPoint())));
        if (auto* label = dynamic_cast<CaptionLabel*>(widget)) label->centreInkOfOverTallLine();
        if (!takesFocus(design)) widget->setFocusPolicy(Qt::NoFocus);
        if (design.hidden) widget->hide();
    }
}

void ConfigForm::applyDesignColours(const ControlIndex& controls) {
    for (const ControlDesign& design : configFormControls()) {
        if (!design.colour) continue;
        showInDesignColour(controls.get(design.name), *design.colour, design.font, palette());
    }
}

void ConfigForm::loadDefaults() {
    ServerSettings defaults;
    ApplyDefaults(defaults);
    writeServerSettings(*this, defaults);
}

}  // namespace zcod
