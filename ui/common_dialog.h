// The save-file dialog control of the main window: the properties the save command sets,
// and ShowSave, which shows Qt's save dialog unless a test answers in its place.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace zcod {

inline constexpr int cdlOFNOverwritePrompt = 2;
inline constexpr int cdlOFNPathMustExist = 2048;

// The control's filter ("Files (*.cfg) |*.cfg", pairs split by bars, patterns by semicolons)
// as Qt's name filters ("Files (*.cfg)").
QStringList qtNameFilters(const QString& filter);

// path for a message: each name in it too long for a line of a message box gets a zero-width
// break opportunity between its letters, so the message wraps it inside the box; shorter
// names are left as they are and break at the separators, as any text does.
QString wrappablePath(const QString& path);

// The control's properties, set and read by the save command.
// NOLINTBEGIN(readability-identifier-naming)
struct CommonDialogProperties {
    QString Filter;      // the control's own form: "Description|pattern"
    QString DefaultExt;  // without the dot
    QString DialogTitle;
    int Flags = 0;
    QString FileName;  // the chosen path, kept from save to save; where the dialog opens
};
// NOLINTEND(readability-identifier-naming)

// Shows a modal save dialog as properties say; returns the chosen full path, or an empty text
// on cancel.
using SaveDialog =
    std::function<QString(QWidget* parent, const CommonDialogProperties& properties)>;

class CommonDialog : public CommonDialogProperties {
public:
    // Shows Qt's QFileDialog in save mode.
    CommonDialog();

    // Shows the modal Save As dialog over parent. True when a name was chosen (FileName then
    // holds it); false on cancel, leaving FileName as it was.
    bool ShowSave(QWidget* parent);

    // Shows dialog instead: how tests answer for the user.
    void setDialog(SaveDialog dialog);

private:
    SaveDialog dialog_;
};

}  // namespace zcod
