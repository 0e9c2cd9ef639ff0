// Answers for the windows' dialogs in widget tests: the main window's save dialog answered from
// a queue, and a script run on a real modal dialog or message box once it is up.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QList>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>
#include <utility>

#include "ui/common_dialog.h"

namespace zcod::test {

// The save dialog's answers, queued by the test, and the properties it was shown with.
struct SaveDialogScript {
    std::deque<QString> answers;  // an empty QString is a cancel, as is an empty queue
    QList<CommonDialogProperties> shown;
};

// dialog answers from script, which must outlive it, instead of showing Qt's dialog.
inline void answerFrom(CommonDialog& dialog, SaveDialogScript& script) {
    dialog.setDialog([&script](QWidget*, const CommonDialogProperties& properties) {
        script.shown.append(properties);
        if (script.answers.empty()) return QString();
        QString answer = script.answers.front();
        script.answers.pop_front();
        return answer;
    });
}

// Runs script on a modal Dialog once it is the active modal widget, on the first only or on
// every one while this lives; rejects a dialog the script left open, so a failing test cannot
// hang.
template <class Dialog>
class ModalScript {
public:
    enum class Runs { First, Every };

    explicit ModalScript(std::function<void(Dialog&)> script, Runs runs = Runs::First)
        : script_(std::move(script)), runs_(runs) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start(0);
    }

    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;
    ~ModalScript() = default;

    bool ran() const { return ran_; }

private:
    void poll() {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            ran_ = true;
            script_(*dialog);
            if (dialog->isVisible()) dialog->reject();
            if (runs_ == Runs::First) return;
        }
        timer_.start(10);
    }

    std::function<void(Dialog&)> script_;
    Runs runs_;
    QTimer timer_;
    bool ran_ = false;
};

}  // namespace zcod::test
