// The splash window: credits the makers; its one button leads to the main window.
#pragma once

#include <QWidget>
#include <memory>

namespace zcod {

class ConfigForm;

class About : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(About)

public:
    explicit About(QWidget* parent = nullptr);
    ~About() override;

    // The control of that name ("Label1" to "Label7", "Command1").
    QWidget* control(const QString& name) const;

    // The main window once the button has brought it up; nullptr before.
    ConfigForm* configForm() const { return configForm_.get(); }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Loads ahead what the main window will need, unless it is already up; queued by name.
    Q_INVOKABLE void warmUpMainWindow();
    void buildControls();
    void applyPalette();
    // Click of Command1: put this window away and bring up the main window.
    void command1Click();

    std::unique_ptr<ConfigForm> configForm_;
    bool warmedUp_ = false;
};

}  // namespace zcod
