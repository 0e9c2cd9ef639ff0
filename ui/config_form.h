// The main configuration window: every server setting, SAVE and EXIT.
#pragma once

#include <QWidget>
#include <string>

#include "ui/common_dialog.h"
#include "ui/control_index.h"

namespace zcod {

// Loads ahead what the first ConfigForm's construction would otherwise load while the user
// waits for it: the font engines of its captions and the glyphs its headings are measured
// by. Creates no window and changes no state of the program's own.
void warmUpConfigForm();

class ConfigForm : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfigForm)

public:
    // Builds the window from its layout table with the design values, then loads the defaults.
    explicit ConfigForm(QWidget* parent = nullptr);
    ~ConfigForm() override;

    // The control of that name ("Text26", "Check1", "Combo1", "Command2", "Label39", "Line1"),
    // or nullptr.
    template <class T = QWidget>
    T* control(const QString& name) {
        return ControlIndex(*this).find<T>(name);
    }

    // Puts DefaultsTable into the controls (the window's Load). Runs once from the constructor.
    void loadDefaults();

    CommonDialog& cdlfiles() { return cdlfiles_; }
    std::string& GameTypeCode() { return gameTypeCode_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildLines();
    void buildGroups();
    void buildControls();
    void applyDesignColours(const ControlIndex& controls);

    CommonDialog cdlfiles_;
    std::string gameTypeCode_;
};

}  // namespace zcod
