// The save-file dialog control of the main window: the properties the save command sets,
// and ShowSave, over a replaceable backend so tests can answer it without a human.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <memory>

class QWidget;

namespace zcod {

inline constexpr int cdlOFNOverwritePrompt = 2;
inline constexpr int cdlOFNPathMustExist = 2048;

// What a dialog backend is asked to show.
struct SaveDialogRequest {
    QString filter;      // the control's own form: "Description|pattern"
    QString defaultExt;  // without the dot
    QString title;
    int flags = 0;
    QString fileName;  // where the dialog opens: the name chosen last time, or empty
};

// Shows a modal save dialog; returns the chosen full path, or a null QString on cancel.
class SaveDialogBackend {
public:
    SaveDialogBackend() = default;
    Q_DISABLE_COPY_MOVE(SaveDialogBackend)
    virtual ~SaveDialogBackend() = default;
    virtual QString getSaveFileName(QWidget* parent, const SaveDialogRequest& request) = 0;
};

// The control's filter ("Files (*.cfg) |*.cfg", pairs split by bars, patterns by semicolons)
// as Qt's name filters ("Files (*.cfg)").
QStringList QtNameFilters(const QString& filter);

// The real dialog: Qt's QFileDialog in save mode.
std::unique_ptr<SaveDialogBackend> MakeQtSaveDialogBackend();

class CommonDialog {
public:
    explicit CommonDialog(std::unique_ptr<SaveDialogBackend> backend = MakeQtSaveDialogBackend());

    // The control's properties, set and read by the command as it always has.
    // NOLINTBEGIN(cppcoreguidelines-non-private-member-variables-in-classes,misc-non-private-member-variables-in-classes)
    QString Filter;
    QString DefaultExt;
    QString DialogTitle;
    int Flags = 0;
    QString FileName;  // the chosen path; kept from save to save
    // NOLINTEND(cppcoreguidelines-non-private-member-variables-in-classes,misc-non-private-member-variables-in-classes)

    // Shows the modal Save As dialog over parent. True when a name was chosen (FileName then
    // holds it); false on cancel, leaving FileName as it was.
    bool ShowSave(QWidget* parent);

    void setBackend(std::unique_ptr<SaveDialogBackend> backend);

private:
    std::unique_ptr<SaveDialogBackend> backend_;
};

}  // namespace zcod
