#include "ui/common_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <utility>

namespace zcod {
namespace {

// Qt's save dialog, with the folder check that Qt's own dialog lacks: a name in a folder
// that does not exist is refused here and the dialog stays open.
class SaveFileDialog final : public QFileDialog {
public:
    SaveFileDialog(QWidget* parent, bool pathMustExist)
        : QFileDialog(parent), pathMustExist_(pathMustExist) {}

    void accept() override {
        if (pathMustExist_ && !FolderExists()) {
            const QString folder = QDir::toNativeSeparators(QFileInfo(Chosen()).absolutePath());
            QMessageBox::warning(this, windowTitle(),
                                 tr("The folder \"%1\" does not exist.\n"
                                    "Check the path and try again.")
                                     .arg(folder));
            return;
        }
        QFileDialog::accept();
    }

private:
    QString Chosen() const { return selectedFiles().value(0); }

    bool FolderExists() const {
        const QFileInfo chosen(Chosen());
        if (chosen.isDir()) return true;  // Qt's dialog opens it rather than accepting it
        return QFileInfo(chosen.absolutePath()).isDir();
    }

    bool pathMustExist_;
};

class QtSaveDialogBackend final : public SaveDialogBackend {
public:
    QString getSaveFileName(QWidget* parent, const SaveDialogRequest& request) override {
        SaveFileDialog dialog(parent, (request.flags & cdlOFNPathMustExist) != 0);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setOption(QFileDialog::DontConfirmOverwrite,
                         (request.flags & cdlOFNOverwritePrompt) == 0);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setWindowTitle(request.title);
        dialog.setNameFilters(QtNameFilters(request.filter));
        dialog.setDefaultSuffix(request.defaultExt);
        if (!request.fileName.isEmpty()) {
            const QFileInfo last(request.fileName);
            dialog.setDirectory(last.absolutePath());
            dialog.selectFile(last.absoluteFilePath());
        }
        if (dialog.exec() != QDialog::Accepted) return {};
        return dialog.selectedFiles().value(0);
    }
};

// One description and its patterns, as Qt's dialog reads them: patterns between the last
// parentheses, separated by blanks.
QString QtNameFilter(const QString& description, const QString& patterns) {
    const QString qtPatterns = patterns.split(u';', Qt::SkipEmptyParts).join(u' ').trimmed();
    QString shown = description.trimmed();
    QString suffix = u'(' + qtPatterns + u')';
    if (shown.endsWith(suffix)) return shown;  // "Files (*.cfg)" already says it
    if (shown.isEmpty()) return suffix;
    return shown + u' ' + suffix;
}

}  // namespace

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters.append(QtNameFilter(parts[i], parts[i + 1]));
    }
    return filters;
}

std::unique_ptr<SaveDialogBackend> MakeQtSaveDialogBackend() {
    return std::make_unique<QtSaveDialogBackend>();
}

CommonDialog::CommonDialog(std::unique_ptr<SaveDialogBackend> backend)
    : backend_(std::move(backend)) {}

bool CommonDialog::ShowSave(QWidget* parent) {
    const SaveDialogRequest request{Filter, DefaultExt, DialogTitle, Flags, FileName};
    const QString chosen = backend_->getSaveFileName(parent, request);
    if (chosen.isEmpty()) return false;
    FileName = chosen;
    return true;
}

void CommonDialog::setBackend(std::unique_ptr<SaveDialogBackend> backend) {
    backend_ = std::move(backend);
}

}  // namespace zcod
