// The floor for the save dialog: a bare program whose one window is a button that opens Qt's
// non-native save dialog with the options the tool's save gives it, in the current folder.
//   reference_dialog [--qt-translations]: also loads Qt's own catalogue, as the tool does.
// The button fills the window, so a click anywhere in it opens the dialog.
#include <QApplication>
#include <QFileDialog>
#include <QPushButton>

#include "ui/qt_translations.h"

namespace {

// The tool's save settings: its title, its filter as Qt reads it and its extension.
constexpr QStringView kTitle = u"Save VAD Avived File";
constexpr QStringView kNameFilter = u"Files (*.cfg)";
constexpr QStringView kSuffix = u"cfg";

void showSaveDialog(QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(kTitle.toString());
    dialog.setNameFilters({kNameFilter.toString()});
    dialog.setDefaultSuffix(kSuffix.toString());
    dialog.exec();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (QApplication::arguments().contains(QStringLiteral("--qt-translations"))) {
        zcod::installQtTranslations(application);
    }
    QPushButton trigger(QStringLiteral("Save"));
    trigger.resize(240, 80);
    QObject::connect(&trigger, &QPushButton::clicked, &trigger,
                     [&trigger] { showSaveDialog(&trigger); });
    trigger.show();
    return QApplication::exec();
}
