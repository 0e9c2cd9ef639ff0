// What the main window costs in-process, on the offscreen platform: creating, loading and
// showing ConfigForm, and the press of "Enough Lets Go !" up to the main window shown.
// Before the benchmarks it times the first of these in the process, which also pays for the
// font database and the style: --cold=form (default) a ConfigForm alone, --cold=click the
// program's own road (About shown, then its button), --cold=none neither.
#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <memory>

#include "ui/about.h"
#include "ui/accessibility.h"
#include "ui/config_form.h"
#include "ui/look_and_feel.h"

namespace {

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

QAbstractButton* command1Of(const zcod::About& about) {
    return qobject_cast<QAbstractButton*>(about.control("Command1"));
}

// Create, show and let the window paint; deleting it is not part of what the user waits for.
void timeFirstConfigForm() {
    QElapsedTimer timer;
    timer.start();
    auto form = std::make_unique<zcod::ConfigForm>();
    form->show();
    QCoreApplication::processEvents();
    std::printf("first ConfigForm in this process: %.2f ms\n", msSince(timer));
}

void timeFirstClick() {
    QElapsedTimer timer;
    timer.start();
    zcod::About about;
    about.show();
    QCoreApplication::processEvents();
    std::printf("first About shown in this process: %.2f ms\n", msSince(timer));
    QAbstractButton* button = command1Of(about);
    if (button == nullptr) return;
    timer.restart();
    button->click();
    QCoreApplication::processEvents();
    std::printf("then \"Enough Lets Go !\" to ConfigForm shown: %.2f ms\n", msSince(timer));
}

void bmConfigFormCreateShow(benchmark::State& state) {
    for (auto _ : state) {
        auto form = std::make_unique<zcod::ConfigForm>();
        form->show();
        QCoreApplication::processEvents();
        state.PauseTiming();
        form.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(bmConfigFormCreateShow)->Unit(benchmark::kMillisecond)->UseRealTime();

void bmEnoughLetsGoToConfigForm(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto about = std::make_unique<zcod::About>();
        about->show();
        QCoreApplication::processEvents();
        QAbstractButton* button = command1Of(*about);
        if (button == nullptr) {
            state.SkipWithError("About has no button Command1");
            break;
        }
        state.ResumeTiming();

        button->click();
        QCoreApplication::processEvents();

        state.PauseTiming();
        if (about->configForm() == nullptr || !about->configForm()->isVisible()) {
            state.SkipWithError("the button did not bring up ConfigForm");
        }
        about.reset();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(bmEnoughLetsGoToConfigForm)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    zcod::installAccessibility();  // as main does
    zcod::installLookAndFeel();
    const QString cold = QCoreApplication::arguments().filter("--cold=").value(0, "--cold=form");
    if (cold == "--cold=form") timeFirstConfigForm();
    if (cold == "--cold=click") timeFirstClick();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
