#include "ui/save_command.h"

#include <QDir>
#include <QLineEdit>
#include <QMessageBox>

#include "config/config_writer.h"
#include "ui/common_dialog.h"
#include "ui/control_index.h"
#include "ui/settings_controls.h"
#include "ui/string_conversion.h"

namespace zcod {
namespace {

// The save dialog's settings, set afresh on every save.
constexpr QStringView kFilter = u"Files (*.cfg) |*.cfg";
constexpr QStringView kDefaultExt = u"cfg";
constexpr QStringView kDialogTitle = u"Save VAD Avived File";
constexpr int kFlags = cdlOFNOverwritePrompt | cdlOFNPathMustExist;

void prepareDialog(CommonDialog& dialog) {
    dialog.Filter = kFilter.toString();
    dialog.DefaultExt = kDefaultExt.toString();
    dialog.DialogTitle = kDialogTitle.toString();
    dialog.Flags = kFlags;
}

QString notSavedText(const QString& path, const std::string& reason) {
    // Both values go into one arg call, which fills the places in a single pass: a "%2" inside the
    // path stays as it is.
    return QStringLiteral("The file \"%1\" was not saved.\n\n%2")
        .arg(wrappablePath(QDir::toNativeSeparators(path)), toQString(reason));
}

}  // namespace

void SaveServerConfig(QWidget& window, CommonDialog& cdlfiles, std::string& GameTypeCode) {
    prepareDialog(cdlfiles);
    if (!cdlfiles.ShowSave(&window)) return;  // a cancel writes nothing

    const QString path = cdlfiles.FileName;
    const WriteResult result =
        WriteServerConfig(path.toStdString(), readServerSettings(window), GameTypeCode);

    if (result.maxRate) {
        ControlIndex(window)
            .get<QLineEdit>(findField(&ServerSettings::MaxRate)->control)
            .setText(toQString(*result.maxRate));
    }
    if (!result.ok) {
        QMessageBox::warning(&window, toQString(kProductName), notSavedText(path, result.reason));
        // Once the warning is closed, the value it names is where the user can mend it.
        if (!result.field.empty()) {
            ControlIndex(window).get(result.field).setFocus(Qt::OtherFocusReason);
        }
        return;
    }
    // The file is written: what the user is still told about it, such as a game type that
    // names none of the list.
    if (!result.notice.empty()) {
        QMessageBox::information(&window, toQString(kProductName), toQString(result.notice));
    }
}

}  // namespace zcod
