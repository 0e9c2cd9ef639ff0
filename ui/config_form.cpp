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
#include "ui/config_form_layout.h"
#include "ui/line_widget.h"
#include "ui/look_and_feel.h"
#include "ui/push_button.h"
#include "ui/save_command.h"
#include "ui/settings_controls.h"
#include "ui/single_line_edit.h"

namespace zcod {
namespace {

Qt::Alignment HorizontalAlignment(TextAlign align) {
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

QLabel* MakeLabel(const ControlDesign& design, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFocusPolicy(Qt::NoFocus);
    if (design.font != kFormFont) label->setFont(DesignFont(design.font));
    label->setAlignment(HorizontalAlignment(design.align) | Qt::AlignTop);
    label->setText(ToQString(design.caption));
    return label;
}

// The headings' boxes are lower than one line of their font, whose ascent leaves room for
// accents: place that line so the caption's ink, underline included, is centred in the box.
void CentreInkOfOverTallLine(QLabel& label) {
    const QFontMetrics metrics(label.font());
    const int height = label.height();
    if (metrics.height() <= height) return;
    const QRect ink = metrics.tightBoundingRect(label.text());  // relative to the baseline
    int inkBottom = ink.bottom();
    if (label.font().underline()) {
        inkBottom = std::max(inkBottom, metrics.underlinePos() + metrics.lineWidth());
    }
    const int baseline = (height - (inkBottom - ink.top() + 1)) / 2 - ink.top();
    const int lineTop = baseline - metrics.ascent();
    // A centred line starts at (height + top - bottom - line height) / 2; margins cannot be
    // negative, so trim the top or the bottom.
    const int trim = 2 * lineTop + metrics.height() - height;
    label.setContentsMargins(0, std::max(trim, 0), 0, std::max(-trim, 0));
    label.setAlignment((label.alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
}

QLineEdit* MakeTextBox(const ControlDesign& design, QWidget* parent) {
    auto* box = new SingleLineEdit(parent);
    if (design.masked) box->setEchoMode(QLineEdit::Password);
    box->setText(ToQString(design.name));
    return box;
}

QComboBox* MakeComboBox(const ControlDesign& design, QWidget* parent) {
    auto* combo = new NamedComboBox(parent);
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // The default completer would turn typed "deathmatch" into the entry "Deathmatch".
    combo->setCompleter(nullptr);
    combo->setEditText(ToQString(design.name));
    return combo;
}

QCheckBox* MakeCheckBox(const ControlDesign& design, QWidget* parent) {
    auto* box = new QCheckBox(ToQString(design.caption), parent);
    box->setTristate(false);
    return box;
}

QWidget* MakeControl(const ControlDesign& design, QWidget* parent) {
    switch (design.kind) {
        case ControlKind::Label:
            return MakeLabel(design, parent);
        case ControlKind::TextBox:
            return MakeTextBox(design, parent);
        case ControlKind::CheckBox:
            return MakeCheckBox(design, parent);
        case ControlKind::ComboBox:
            return MakeComboBox(design, parent);
        case ControlKind::Button:
            return new PushButton(ToQString(design.caption), parent);
    }
    return nullptr;
}

bool TakesFocus(const ControlDesign& design) {
    return design.kind != ControlKind::Label && !design.hidden;
}

// The group an input stands in, or empty: its own, its label's input's, or the group its
// heading names.
std::string_view GroupOf(const ControlDesign& design) {
    const std::string_view input = design.names.empty() ? design.name : design.names;
    if (const SettingsField* field = FindField(input)) return field->group;
    const auto& fields = SettingsFieldTable();
    const bool heading = std::ranges::any_of(fields, [&](const SettingsField& f) {
        return !f.group.empty() && f.group == design.caption;
    });
    return heading ? design.caption : std::string_view{};
}

// A screen reader's name for an input: its label without the colon, which the reader marks by
// a pause of its own, and for the game types' fields, whose labels repeat, the group.
QString AccessibleNameOf(QString label, const SettingsField& field) {
    if (label.endsWith(u':')) label.chop(1);
    if (field.group.empty() || field.kind == FieldKind::Check) return label;
    return QStringLiteral("%1 (%2)").arg(label, ToQString(field.group));
}

}  // namespace

void WarmUpConfigForm() {
    // The fonts as a control of the window resolves them: against the application's font.
    const auto controlFont = [](const FontDesign& design) {
        return DesignFont(design).resolve(QApplication::font());
    };
    // A text box lays its text out as a QTextLayout does, which loads the face per script.
    QTextLayout boxText(QStringLiteral("Text26"), controlFont(kFormFont));
    boxText.beginLayout();
    boxText.createLine();
    boxText.endLayout();
    for (const ControlDesign& design : ConfigFormControls()) {
        if (design.kind != ControlKind::Label || design.font == kFormFont) continue;
        const QFontMetrics metrics(controlFont(design.font));
        static_cast<void>(metrics.tightBoundingRect(ToQString(design.caption)));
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
    setWindowTitle(ToQString(kProductName));
    setWindowIcon(ProgramIcon());
    setFont(DesignFont(kFormFont));
    resize(Pixels(kFormClientWidth), Pixels(kFormClientHeight));
    BuildLines();
    BuildGroups();
    BuildControls();
    NameInputsByTheirLabels();
    DescribeInputs();
    ApplyDesignColours();
    SetTabOrder();
    connect(control<QPushButton>(QStringLiteral("Command2")), &QPushButton::clicked, this,
            [this] { SaveServerConfig(*this, cdlfiles_, gameTypeCode_); });
    connect(control<QPushButton>(QStringLiteral("Command1")), &QPushButton::clicked, qApp,
            &QCoreApplication::quit);
    LoadDefaults();
    control(QStringLiteral("Text26"))->setFocus();
}

ConfigForm::~ConfigForm() = default;

QWidget* ConfigForm::control(const QString& name) {
    return controls_.value(name, nullptr);
}

const QWidget* ConfigForm::control(const QString& name) const {
    return controls_.value(name, nullptr);
}

void ConfigForm::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) ApplyDesignColours();
    QWidget::changeEvent(event);
}

void ConfigForm::BuildLines() {
    for (const LineDesign& design : ConfigFormLines()) {
        auto* line = new LineWidget({Pixels(design.x1), Pixels(design.y1)},
                                    {Pixels(design.x2), Pixels(design.y2)}, this);
        line->setObjectName(ToQString(design.name));
        controls_.insert(line->objectName(), line);
    }
}

// Each group covers its controls' rectangles exactly and draws nothing, so nothing moves.
void ConfigForm::BuildGroups() {
    std::vector<std::pair<std::string_view, QRect>> groups;
    for (const ControlDesign& design : ConfigFormControls()) {
        const std::string_view group = GroupOf(design);
        if (group.empty()) continue;
        auto it = std::ranges::find(groups, group, &std::pair<std::string_view, QRect>::first);
        if (it == groups.end()) it = groups.insert(groups.end(), {group, QRect()});
        it->second |= PixelRect(design);
    }
    for (const auto& [group, rect] : groups) {
        new ControlGroup(ToQString(group), rect, this);
    }
}

void ConfigForm::BuildControls() {
    const QList<ControlGroup*> groups =
        findChildren<ControlGroup*>(QString(), Qt::FindDirectChildrenOnly);
    const auto parentOf = [&](std::string_view group) -> QWidget* {
        if (group.empty()) return this;
        // BuildGroups made one for every group a control stands in.
        return *std::ranges::find(groups, ToQString(group), &QWidget::accessibleName);
    };
    for (const ControlDesign& design : ConfigFormControls()) {
        QWidget* parent = parentOf(GroupOf(design));
        QWidget* widget = MakeControl(design, parent);
        widget->setObjectName(ToQString(design.name));
        controls_.insert(widget->objectName(), widget);
        widget->setGeometry(PixelRect(design).translated(-parent->mapTo(this, QPoint())));
        if (auto* label = qobject_cast<QLabel*>(widget)) CentreInkOfOverTallLine(*label);
        if (!TakesFocus(design)) widget->setFocusPolicy(Qt::NoFocus);
        if (design.hidden) widget->hide();
    }
}

void ConfigForm::NameInputsByTheirLabels() {
    for (const ControlDesign& design : ConfigFormControls()) {
        if (design.names.empty()) continue;
        auto* label = control<QLabel>(ToQString(design.name));
        QWidget* input = control(ToQString(design.names));
        label->setBuddy(input);
        input->setAccessibleName(AccessibleNameOf(label->text(), *FindField(design.names)));
    }
}

void ConfigForm::DescribeInputs() {
    for (const SettingsField& field : SettingsFieldTable()) {
        QWidget* input = control(ToQString(field.control));
        const QString description = ToQString(field.description);
        input->setToolTip(description);
        input->setAccessibleDescription(description);
    }
}

void ConfigForm::ApplyDesignColours() {
    for (const ControlDesign& design : ConfigFormControls()) {
        if (!design.colour) continue;
        ShowInDesignColour(*control(ToQString(design.name)), *design.colour, design.font,
                           palette());
    }
}

void ConfigForm::SetTabOrder() {
    std::vector<const ControlDesign*> chain;
    for (const ControlDesign& design : ConfigFormControls()) {
        if (TakesFocus(design)) chain.push_back(&design);
    }
    std::ranges::sort(chain, {}, &ControlDesign::tabIndex);
    for (std::size_t i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(control(ToQString(chain[i - 1]->name)),
                             control(ToQString(chain[i]->name)));
    }
}

void ConfigForm::LoadDefaults() {
    ServerSettings defaults;
    ApplyDefaults(defaults);
    writeServerSettings(*this, defaults);
}

}  // namespace zcod
