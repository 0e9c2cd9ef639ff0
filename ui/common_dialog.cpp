#include "ui/common_dialog.h"

#include <QAccessible>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTextBoundaryFinder>
#include <utility>

namespace zcod {
namespace {

// Qt's save dialog, taking the typed text as one file name: Qt's own accept() reads double
// quotes as a list of names ('my"server.cfg' would save "server.cfg"), expands a leading
// tilde and prefers a row of the list that the typing happened to select. Also refuses a name
// in a folder that does not exist, which Qt's dialog lets through.
class SaveFileDialog final : public QFileDialog {
public:
    // No completer on the name box while a screen reader listens: its popup list, shown and
    // hidden as the typed path matches, is a window of its own to it, which then takes the
    // dialog for deactivated and, behind on events, drops its focus and with it the echo of the
    // keys typed next. Without one, the popup helps and costs nothing.
    SaveFileDialog(QWidget* parent, bool pathMustExist)
        : QFileDialog(parent), pathMustExist_(pathMustExist) {
        QLineEdit* edit = nameEdit();
        if (edit != nullptr && QAccessible::isActive()) edit->setCompleter(nullptr);
    }

    // The path accepted, as typed (with the default suffix when the name has no dot).
    QString chosen() const { return chosen_; }

    void accept() override {
        const QString path = typedPath();
        if (path.isEmpty()) return;
        const QFileInfo info(path);
        if (info.isDir()) {  // as Qt's dialog does: open it rather than accept it
            setDirectory(info.absoluteFilePath());
            nameEdit()->clear();
            return;
        }
        if (pathMustExist_ && !QFileInfo(info.absolutePath()).isDir()) {
            const QString folder = wrappablePath(QDir::toNativeSeparators(info.absolutePath()));
            QMessageBox::warning(this, windowTitle(),
                                 tr("The folder \"%1\" does not exist.\n"
                                    "Check the path and try again.")
                                     .arg(folder));
            return;
        }
        if (info.exists() && !testOption(DontConfirmOverwrite) && !confirmReplace(info)) return;
        chosen_ = path;
        done(Accepted);  // as QDialog::accept(); QFileDialog::accept() would parse the name
    }

private:
    QLineEdit* nameEdit() const { return findChild<QLineEdit*>(QStringLiteral("fileNameEdit")); }

    QString typedPath() const {
        const QLineEdit* edit = nameEdit();
        const QString typed = edit == nullptr ? QString() : edit->text();
        if (typed.isEmpty()) return {};
        QString path = directory().absoluteFilePath(typed);
        const QFileInfo info(path);
        if (!defaultSuffix().isEmpty() && !info.isDir() && !info.fileName().contains(u'.')) {
            path += u'.' + defaultSuffix();
        }
        return path;
    }

    bool confirmReplace(const QFileInfo& info) {
        return QMessageBox::warning(
                   this, windowTitle(),
                   tr("%1 already exists.\nDo you want to replace it?").arg(info.fileName()),
                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
    }

    bool pathMustExist_;
    QString chosen_;
};

QString showQtSaveDialog(QWidget* parent, const CommonDialogProperties& properties) {
    SaveFileDialog dialog(parent, (properties.Flags & cdlOFNPathMustExist) != 0);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite,
                     (properties.Flags & cdlOFNOverwritePrompt) == 0);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(properties.DialogTitle);
    dialog.setNameFilters(qtNameFilters(properties.Filter));
    dialog.setDefaultSuffix(properties.DefaultExt);
    if (!properties.FileName.isEmpty()) {
        const QFileInfo last(properties.FileName);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.absoluteFilePath());
    }
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.chosen();
}

// One description and its patterns, as Qt's dialog reads them: patterns between the last
// parentheses, separated by blanks.
QString qtNameFilter(const QString& description, const QString& patterns) {
    const QString qtPatterns = patterns.split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
    QString shown = description.trimmed();
    QString suffix = u'(' + qtPatterns + u')';
    if (shown.endsWith(suffix)) return shown;  // "Files (*.cfg)" already says it
    if (shown.isEmpty()) return suffix;
    return shown + u' ' + suffix;
}

// A name this long, even of wide letters, fits a line of a message box; a longer one gets
// break opportunities.
constexpr qsizetype kLongestUnbrokenName = 32;

QString breakableAnywhere(const QString& name) {
    QString broken;
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, name);
    qsizetype from = 0;
    for (qsizetype to = letters.toNextBoundary(); to > 0; to = letters.toNextBoundary()) {
        if (from > 0) broken += QChar(0x200B);  // ZERO WIDTH SPACE
        broken += QStringView(name).sliced(from, to - from);
        from = to;
    }
    return broken;
}

}  // namespace

QString wrappablePath(const QString& path) {
    QStringList names = path.split(QDir::separator());
    for (QString& name : names) {
        if (name.size() > kLongestUnbrokenName) name = breakableAnywhere(name);
    }
    return names.join(QDir::separator());
}

QStringList qtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters.append(qtNameFilter(parts[i], parts[i + 1]));
    }
    return filters;
}

CommonDialog::CommonDialog() : dialog_(showQtSaveDialog) {}

bool CommonDialog::ShowSave(QWidget* parent) {
    const QString chosen = dialog_(parent, *this);
    if (chosen.isEmpty()) return false;
    FileName = chosen;
    return true;
}

void CommonDialog::setDialog(SaveDialog dialog) {
    dialog_ = std::move(dialog);
}

}  // namespace zcod
