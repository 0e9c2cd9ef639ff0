#include "ui/save_command.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>

#include "config/config_writer.h"
#include "ui/config_form.h"
#include "ui/look_and_feel.h"

namespace zcod {
namespace {

// The save dialog's settings, set afresh on every save.
constexpr QStringView kFilter = u"Files (*.cfg) |*.cfg";
constexpr QStringView kDefaultExt = u"cfg";
constexpr QStringView kDialogTitle = u"Save VAD Avived File";
constexpr int kFlags = cdlOFNOverwritePrompt | cdlOFNPathMustExist;

constexpr QStringView kWarningTitle = u"Zedevi COD";

template <class T>
const T* FindControl(const QWidget& form, std::string_view name) {
    return form.findChild<const T*>(ToQString(name));
}

void ReadField(const QWidget& form, const SettingsField& field, ServerSettings& settings) {
    switch (field.kind) {
        case FieldKind::Text:
            if (const auto* box = FindControl<QLineEdit>(form, field.control)) {
                TextOf(settings, field) = box->text().toStdString();
            }
            break;
        case FieldKind::Combo:
            if (const auto* combo = FindControl<QComboBox>(form, field.control)) {
                TextOf(settings, field) = combo->currentText().toStdString();
            }
            break;
        case FieldKind::Check:
            if (const auto* box = FindControl<QCheckBox>(form, field.control)) {
                FlagOf(settings, field) = box->checkState() == Qt::Checked;
            }
            break;
    }
}

void PrepareDialog(CommonDialog& dialog) {
    dialog.Filter = kFilter.toString();
    dialog.DefaultExt = kDefaultExt.toString();
    dialog.DialogTitle = kDialogTitle.toString();
    dialog.Flags = kFlags;
}

QString NotSavedText(const QString& path, const std::string& reason) {
    return QStringLiteral("The file \"%1\" was not saved.\n\n%2")
        .arg(QDir::toNativeSeparators(path), ToQString(reason));
}

}  // namespace

ServerSettings ReadServerSettings(const QWidget& form) {
    ServerSettings settings;
    for (const SettingsField& field : SettingsFieldTable()) {
        ReadField(form, field, settings);
    }
    return settings;
}

void SaveServerConfig(ConfigForm& form) {
    CommonDialog& dialog = form.cdlfiles();
    PrepareDialog(dialog);
    if (!dialog.ShowSave(&form)) return;  // a cancel writes nothing

    const QString path = dialog.FileName;
    const ServerSettings settings = ReadServerSettings(form);
    const WriteResult result = WriteServerConfig(path.toStdString(), settings, form.GameTypeCode());

    if (result.maxRate) {
        if (auto* maxRate = form.control<QLineEdit>(QStringLiteral("Text6"))) {
            maxRate->setText(ToQString(*result.maxRate));
        }
    }
    if (!result.ok) {
        form.messages().warning(&form, kWarningTitle.toString(), NotSavedText(path, result.reason));
        // Once the warning is closed, the value it names is where the user can mend it.
        if (QWidget* field = form.control(ToQString(result.field));
            field != nullptr && !result.field.empty()) {
            field->setFocus(Qt::OtherFocusReason);
        }
    }
}

}  // namespace zcod
