#include "ui/settings_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace zcod {
namespace {

void readField(const QWidget& window, const SettingsField& field, ServerSettings& settings) {
    switch (field.kind) {
        case FieldKind::Text:
            textOf(settings, field) =
                controlOf<QLineEdit>(window, field.control).text().toStdString();
            break;
        case FieldKind::Combo:
            textOf(settings, field) =
                controlOf<QComboBox>(window, field.control).currentText().toStdString();
            break;
        case FieldKind::Check:
            flagOf(settings, field) =
                controlOf<QCheckBox>(window, field.control).checkState() == Qt::Checked;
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

void writeField(const QWidget& window, const SettingsField& field, const ServerSettings& settings) {
    switch (field.kind) {
        case FieldKind::Text:
            controlOf<QLineEdit>(window, field.control)
                .setText(QString::fromStdString(textOf(settings, field)));
            break;
        case FieldKind::Combo:
            writeGameType(controlOf<QComboBox>(window, field.control), textOf(settings, field));
            break;
        case FieldKind::Check:
            controlOf<QCheckBox>(window, field.control).setChecked(flagOf(settings, field));
            break;
    }
}

}  // namespace

ServerSettings readServerSettings(const QWidget& window) {
    ServerSettings settings;
    for (const SettingsField& field : settingsFieldTable()) readField(window, field, settings);
    return settings;
}

void writeServerSettings(const QWidget& window, const ServerSettings& settings) {
    for (const std::string_view control : DefaultsTable()) {
        writeField(window, *findField(control), settings);
    }
}

}  // namespace zcod
