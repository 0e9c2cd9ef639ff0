// The main configuration window: every server setting, SAVE and EXIT.
#pragma once

#include <QHash>
#include <QWidget>
#include <string>

#include "ui/common_dialog.h"
#include "ui/settings_controls.h"

namespace zcod {

// Loads ahead what the first ConfigForm's construction would otherwise load while the user
// waits for it: the font engines of its captions and the glyphs its headings are measured
// by. Creates no window and changes no state of the program's own.
void warmUpConfigForm();

class ConfigForm : public QWidget, public NamedControls {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ConfigForm)

public:
    // Builds the window from its layout table with the design values, then loads the defaults.
    explicit ConfigForm(QWidget* parent = nullptr);
    ~ConfigForm() override;

    // The control of that name ("Text26", "Check1", "Combo1", "Command2", "Label39", "Line1").
    QWidget* control(const QString& name);
    const QWidget* control(const QString& name) const;
    template <class T>
    T* control(const QString& name) {
        return qobject_cast<T*>(control(name));
    }
    template <class T>
    const T* control(const QString& name) const {
        return qobject_cast<const T*>(control(name));
    }
    // The same, for reading and writing the settings and for the save command.
    QWidget* findControl(const QString& name) const final;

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
    void nameInputsByTheirLabels();
    void describeInputs();
    void applyDesignColours();
    void setTabOrder();

    CommonDialog cdlfiles_;
    std::string gameTypeCode_;
    // Every control by its name, filled as they are built: about 300 look-ups while the
    // window is built and loaded would each walk all 150 children.
    QHash<QString, QWidget*> controls_;
};

}  // namespace zcod
