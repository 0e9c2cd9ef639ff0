#include "ui/settings_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "ui/control_index.h"
#include "ui/string_conversion.h"

namespace zcod {
namespace {

// Composed first: "e" and a combining acute, as some input methods and pastes give it, is the
// "é" the code page holds.
std::string composed(const QString& typed) {
    return typed.normalized(QString::NormalizationForm_C).toStdString();
}

void readField(const ControlIndex& controls, const SettingsField& field, ServerSettings& settings) {
    switch (field.kind) {
        case FieldKind::Text:
            textOf(settings, field) = composed(controls.get<QLineEdit>(field.control).text());
            break;
        case FieldKind::Combo:
            textOf(settings, field) =
                composed(controls.get<QComboBox>(field.control).currentText());
            break;
        case FieldKind::Check:
            flagOf(settings, field) =
                controls.get<QCheckBox>(field.control).checkState() == Qt::Checked;
            break;
    }
}

// The list holds exactly the game types, in table order; a text that is one of them selects
// it, any other stands typed in the edit field.
void writeGameType(QComboBox& combo, const std::string& gameType) {
    combo.clear();
    for (const GameTypeEntry& type : GameTypeTable) combo.addItem(toQString(type.displayName));
    const int entry =
        combo.findText(QString::fromStdString(gameType), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (entry >= 0) {
        combo.setCurrentIndex(entry);
    } else {
        combo.setEditText(QString::fromStdString(gameType));
    }
}

void writeField(const ControlIndex& controls, const SettingsField& field,
                const ServerSettings& settings) {
    switch (field.kind) {
        case FieldKind::Text:
            controls.get<QLineEdit>(field.control)
                .setText(QString::fromStdString(textOf(settings, field)));
            break;
        case FieldKind::Combo:
            writeGameType(controls.get<QComboBox>(field.control), textOf(settings, field));
            break;
        case FieldKind::Check:
            controls.get<QCheckBox>(field.control).setChecked(flagOf(settings, field));
            break;
    }
}

}  // namespace

ServerSettings readServerSettings(const QWidget& window) {
    const ControlIndex controls(window);
    ServerSettings settings;
    for (const SettingsField& field : settingsFieldTable()) readField(controls, field, settings);
    return settings;
}

void writeServerSettings(const QWidget& window, const ServerSettings& settings) {
    const ControlIndex controls(window);
    for (const std::string_view control : DefaultsTable()) {
        writeField(controls, *findField(control), settings);
    }
}

}  // namespace zcod
