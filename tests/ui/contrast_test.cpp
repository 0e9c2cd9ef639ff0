// Every coloured text of both windows, measured from the rendered pixels under the palettes
// Qt really receives on Linux desktops, also after a switch at run time; and the focus marks;
// the measure itself against the guidelines' own figures.
#include "ui/contrast.h"

#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolTip>
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <tuple>

#include "config/server_settings.h"
#include "desktop_palettes.h"
#include "left_over_windows.h"
#include "ui/about.h"
#include "ui/about_layout.h"
#include "ui/config_form.h"
#include "ui/config_form_layout.h"
#include "ui/look_and_feel.h"
#include "ui/string_conversion.h"

using namespace zcod;

namespace {

// The program's measure, which contrastOfReferencePairs holds to the guidelines' own figures.
double contrast(QRgb a, QRgb b) {
    return contrastRatio(QColor(a), QColor(b));
}

bool darkOn(QRgb background, QRgb text) {
    return isDarkOn(QColor(background), QColor(text));
}

struct Measured {
    QRgb background;
    QRgb ink;
};

// In rect of image: the most frequent colour is the background, the pixel farthest from it in
// contrast the ink.
Measured measure(const QImage& image, const QRect& rect) {
    QHash<QRgb, int> counts;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y) | 0xff000000];
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) std::tie(background, most) = std::pair(it.key(), it.value());
    }
    QRgb ink = background;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (contrast(it.key(), background) > contrast(ink, background)) ink = it.key();
    }
    return {background, ink};
}

struct ColouredText {
    QString name;
    Rgb designed;
    FontDesign font;
};

template <class Designs>
QList<ColouredText> colouredTexts(const Designs& designs) {
    QList<ColouredText> texts;
    for (const auto& design : designs) {
        if (design.colour) texts.append({toQString(design.name), *design.colour, design.font});
    }
    return texts;
}

// A line of a tooltip reads well up to about this many characters; the tip adds its margins.
constexpr int kReadableCharacters = 75;
constexpr int kTipMargin = 8;

// What a window is drawn in: its face and text, in and out of focus.
constexpr std::array kShownRoles{QPalette::Window, QPalette::WindowText, QPalette::Button,
                                 QPalette::ButtonText};

QRgb rgbOf(Rgb c) {
    return qRgb(c.red, c.green, c.blue);
}

// colour moved step 255ths of the way to target.
QRgb mix(QRgb colour, QRgb target, int step) {
    const auto channel = [step](int from, int to) {
        return from + static_cast<int>(std::lround((to - from) * step / 255.0));
    };
    return qRgb(channel(qRed(colour), qRed(target)), channel(qGreen(colour), qGreen(target)),
                channel(qBlue(colour), qBlue(target)));
}

// The rule for a text on a palette other than the designed one: the designed colour when it
// reads, else the smaller mix towards white or black that does, else the closer of the two.
QRgb expectedInk(QRgb designed, QRgb background, double needed) {
    if (contrast(designed, background) >= needed) return designed;
    QRgb best = 0;
    int bestStep = 256;
    double bestRatio = 0;
    for (const QRgb target : {qRgb(255, 255, 255), qRgb(0, 0, 0)}) {
        int step = 0;
        while (step <= 255 && contrast(mix(designed, target, step), background) < needed) ++step;
        const QRgb colour = mix(designed, target, std::min(step, 255));
        const double ratio = contrast(colour, background);
        if (step < bestStep || (step == bestStep && ratio > bestRatio)) {
            std::tie(best, bestStep, bestRatio) = std::tuple(colour, step, ratio);
        }
    }
    return best;
}

int channelDistance(QRgb a, QRgb b) {
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

}  // namespace

class ContrastTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        installLookAndFeel();
        light_ = test::lightPalette();
        palettes_.append({u"light"_qs, light_});
        palettes_ += test::qt6ctPalettes();
        palettes_ += test::stylePalettes();
        const QList<test::DesktopPalette> gtk =
            test::gtkPalettes(QCoreApplication::applicationFilePath());
        // Both must load: the test set installs the GTK platform theme and its themes.
        QCOMPARE(gtk.size(), 2);
        palettes_ += gtk;
        QVERIFY(palettes_.size() >= 1 + 7 + 2 + 2);
        for (const test::DesktopPalette& p : palettes_) {
            qInfo("palette %-28s window %s text %s button %s highlight %s", qPrintable(p.name),
                  qPrintable(p.palette.color(QPalette::Window).name()),
                  qPrintable(p.palette.color(QPalette::WindowText).name()),
                  qPrintable(p.palette.color(QPalette::Button).name()),
                  qPrintable(p.palette.color(QPalette::Highlight).name()));
        }
    }

    void cleanup() {
        QApplication::setPalette(light_);
        ZCOD_VERIFY_NO_WINDOW_LEFT();
    }

    // The guidelines' own figures, two decimals as they give them; everything below measures
    // with this.
    void contrastOfReferencePairs_data() {
        QTest::addColumn<QColor>("text");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("ratio");
        const QColor white(u"#ffffff"_qs);
        QTest::newRow("#767676 on white, the least grey for text")
            << QColor(u"#767676"_qs) << white << 4.54;
        QTest::newRow("#777777 on white, just short") << QColor(u"#777777"_qs) << white << 4.48;
        QTest::newRow("white on #767676, either way round")
            << white << QColor(u"#767676"_qs) << 4.54;
        QTest::newRow("#595959 on white") << QColor(u"#595959"_qs) << white << 7.00;
        QTest::newRow("#949494 on white, the least for large text")
            << QColor(u"#949494"_qs) << white << 3.03;
        QTest::newRow("red on white") << QColor(u"#ff0000"_qs) << white << 4.00;
        QTest::newRow("black on white") << QColor(u"#000000"_qs) << white << 21.0;
        QTest::newRow("white on white") << white << white << 1.0;
    }

    void contrastOfReferencePairs() {
        QFETCH(QColor, text);
        QFETCH(QColor, background);
        QFETCH(double, ratio);
        const double measured = contrastRatio(text, background);
        QVERIFY2(std::abs(measured - ratio) < 0.005, qPrintable(QString::number(measured, 'f', 4)));
    }

    // Large text, 18 pt or 14 pt bold, needs 3:1; any other 4.5:1.
    void largeTextNeedsLess_data() {
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<double>("needed");
        QTest::newRow("8.25 pt") << 8.25 << false << 4.5;
        QTest::newRow("9.75 pt bold") << 9.75 << true << 4.5;
        QTest::newRow("14 pt") << 14.0 << false << 4.5;
        QTest::newRow("13.5 pt bold") << 13.5 << true << 4.5;
        QTest::newRow("14 pt bold") << 14.0 << true << 3.0;
        QTest::newRow("17.5 pt") << 17.5 << false << 4.5;
        QTest::newRow("18 pt") << 18.0 << false << 3.0;
        QTest::newRow("24 pt bold") << 24.0 << true << 3.0;
    }

    void largeTextNeedsLess() {
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(double, needed);
        QCOMPARE(minimumContrast(FontDesign{"MS Sans Serif", points, bold}), needed);
    }

    // Where the guidelines' figures give the answer: a colour that reads stays; white on white
    // darkens to the lightest grey that reads, #767676 for text, #949494 for 3:1; where no
    // mix reads, the closer of black (4.69:1 on #777777, 21 / 4.48) and white (4.48:1).
    void mixesOnlyAsFarAsNeeded_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<double>("needed");
        QTest::addColumn<QColor>("shown");
        const QColor white(u"#ffffff"_qs);
        QTest::newRow("blue on white")
            << QColor(u"#0000ff"_qs) << white << 4.5 << QColor(u"#0000ff"_qs);
        QTest::newRow("white on white, 4.5:1") << white << white << 4.5 << QColor(u"#767676"_qs);
        QTest::newRow("white on white, 3:1") << white << white << 3.0 << QColor(u"#949494"_qs);
        QTest::newRow("grey on #777777, 5:1")
            << QColor(u"#777777"_qs) << QColor(u"#777777"_qs) << 5.0 << QColor(u"#000000"_qs);
    }

    void mixesOnlyAsFarAsNeeded() {
        QFETCH(QColor, colour);
        QFETCH(QColor, background);
        QFETCH(double, needed);
        QFETCH(QColor, shown);
        QCOMPARE(withContrast(colour, background, needed).name(), shown.name());
    }

    // The GTK theme under Adwaita gives Fusion's own palette, under Adwaita:dark its dark one.
    void gtkThemeGivesWhatItShould() {
        const QPalette light = paletteNamed(u"gtk3 Adwaita"_qs);
        const QPalette dark = paletteNamed(u"gtk3 Adwaita:dark"_qs);
        for (const QPalette::ColorRole role :
             {QPalette::Window, QPalette::WindowText, QPalette::Button, QPalette::ButtonText}) {
            QCOMPARE(light.color(role), light_.color(role));
        }
        QCOMPARE(dark.color(QPalette::Window).name(), u"#323232"_qs);
        QCOMPARE(dark.color(QPalette::Text).name(), u"#f0f0f0"_qs);
    }

    // The windows built in a program that starts as the real one does, under the real GTK
    // theme and a style chosen by the user: each coloured text in the colour the rule gives.
    void windowsTakeTheRuleUnderARealTheme_data() {
        QTest::addColumn<QString>("gtkTheme");
        QTest::addColumn<QString>("style");
        QTest::newRow("gtk3 Adwaita:dark") << u"Adwaita:dark"_qs << QString();
        QTest::newRow("gtk3 Adwaita") << u"Adwaita"_qs << QString();
        QTest::newRow("-style Adwaita-Dark") << QString() << u"Adwaita-Dark"_qs;
        QTest::newRow("-style Adwaita") << QString() << u"Adwaita"_qs;
    }

    void windowsTakeTheRuleUnderARealTheme() {
        QFETCH(QString, gtkTheme);
        QFETCH(QString, style);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_STYLE_OVERRIDE"));
        QStringList command{QCoreApplication::applicationFilePath()};
        QStringList arguments;
        if (!gtkTheme.isEmpty()) {
            env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
            env.insert(QStringLiteral("GTK_THEME"), gtkTheme);
            command.prepend(QStringLiteral(ZCOD_XVFB_WRAPPER));  // GTK needs a display
        } else {
            arguments << QStringLiteral("-style") << style;
        }
        const auto probed = test::probePalette(command, env, arguments);
        QVERIFY(probed.has_value());
        const QPalette& palette = probed->palette;
        const bool designed = std::ranges::all_of(kShownRoles, [&](QPalette::ColorRole role) {
            return palette.color(role) == light_.color(role);
        });
        QCOMPARE(designed, gtkTheme == u"Adwaita"_qs);
        const auto check = [&](const QString& window, const auto& designs,
                               QPalette::ColorRole face) {
            for (const auto& design : designs) {
                if (!design.colour) continue;
                const QString name = window + u' ' + toQString(design.name);
                QVERIFY2(probed->designColours.contains(name), qPrintable(name));
                const QRgb given = probed->designColours.value(name);
                const QRgb expected =
                    designed ? rgbOf(*design.colour)
                             : expectedInk(rgbOf(*design.colour), palette.color(face).rgb(),
                                           minimumContrast(design.font));
                QVERIFY2(channelDistance(given, expected) <= (designed ? 0 : 1),
                         qPrintable(name + " in " + QColor(given).name() + ", not " +
                                    QColor(expected).name()));
            }
        };
        check(u"ConfigForm"_qs, configFormControls(), QPalette::Window);
        check(u"About"_qs, aboutControls(), QPalette::Button);
        // Tooltips of the window's kind: no pale yellow tip in a dark window.
        const QRgb tipBase = palette.color(QPalette::ToolTipBase).rgb();
        const QRgb tipText = palette.color(QPalette::ToolTipText).rgb();
        const bool darkWindow = darkOn(palette.color(QPalette::Window).rgb(),
                                       palette.color(QPalette::WindowText).rgb());
        qInfo("tooltips %s on %s (%.2f:1)", qPrintable(QColor(tipText).name()),
              qPrintable(QColor(tipBase).name()), contrast(tipBase, tipText));
        QVERIFY(contrast(tipBase, tipText) >= 4.5);
        if (darkWindow) QVERIFY(darkOn(tipBase, tipText));
    }

    void colouredTextsAreReadable_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<bool>("switchedAtRunTime");
        for (const test::DesktopPalette& p : palettes_) {
            QTest::newRow(qPrintable(p.name)) << p.name << false;
        }
        // A run-time switch starts from a palette of the other kind.
        for (const char* name : {"light", "gtk3 Adwaita:dark", "qt6ct dusk", "style Adwaita"}) {
            QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(" after start")))
                << QString::fromLatin1(name) << true;
        }
    }

    void colouredTextsAreReadable() {
        QFETCH(QString, palette);
        QFETCH(bool, switchedAtRunTime);
        const QPalette chosen = paletteNamed(palette);
        const bool designed = std::ranges::all_of(kShownRoles, [&](QPalette::ColorRole role) {
            return chosen.color(role) == light_.color(role);
        });
        QApplication::setPalette(switchedAtRunTime
                                     ? (designed ? paletteNamed(u"gtk3 Adwaita:dark"_qs) : light_)
                                     : chosen);
        QCOMPARE(designed, palette == u"light"_qs || palette == u"gtk3 Adwaita"_qs ||
                               palette == u"style qt6ct-style"_qs);
        auto form = std::make_unique<ConfigForm>();
        auto about = std::make_unique<About>();
        for (QWidget* window :
             {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(about.get())}) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window));
        }
        if (switchedAtRunTime) {
            QApplication::setPalette(chosen);
            QCoreApplication::processEvents();  // Qt posts the palette change to the widgets
        }

        const auto check = [&](QWidget& window, const QList<ColouredText>& texts, auto&& widgetOf) {
            for (const ColouredText& text : texts) {
                QWidget* label = widgetOf(text.name);
                // The label alone: the window's lines may cross its box, never its text.
                const QImage image = label->grab().toImage();
                const Measured m = measure(image, image.rect());
                const double asDesigned = contrast(rgbOf(text.designed), m.background);
                const double measured = contrast(m.ink, m.background);
                const double needed = minimumContrast(text.font);
                qInfo("%-28s %-10s %-8s %-7s designed %5.2f:1  shown %5.2f:1 (%s) on %s",
                      qPrintable(QTest::currentDataTag()), qPrintable(window.objectName()),
                      qPrintable(text.name),
                      qPrintable(qobject_cast<QLabel*>(label)->text().left(7)), asDesigned,
                      measured, qPrintable(QColor(m.ink).name()),
                      qPrintable(QColor(m.background).name()));
                const QString where = window.objectName() + ' ' + text.name;
                const QRgb expected = designed
                                          ? rgbOf(text.designed)
                                          : expectedInk(rgbOf(text.designed), m.background, needed);
                const QRgb given = label->palette().color(QPalette::WindowText).rgb();
                QVERIFY2(designed ? given == expected : channelDistance(given, expected) <= 1,
                         qPrintable(where + " in " + QColor(given).name() + ", not " +
                                    QColor(expected).name()));
                // The pixels: small text has no pixel of full ink, so a little less contrast.
                QVERIFY2(std::abs(measured - contrast(expected, m.background)) < 0.15,
                         qPrintable(where));
                if (!designed) QVERIFY2(measured >= needed, qPrintable(where));
            }
        };
        check(*form, colouredTexts(configFormControls()),
              [&](const QString& n) { return form->control(n); });
        check(*about, colouredTexts(aboutControls()),
              [&](const QString& n) { return about->control(n); });
    }
    // A style the user picks keeps its colours; the layout keeps Fusion's metrics.
    void chosenStyleGivesItsPalette_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<bool>("byEnvironment");
        for (const char* style : {"Adwaita-Dark", "Adwaita", "Adwaita-HighContrastInverse"}) {
            QTest::newRow(qPrintable(u"-style "_qs + QString::fromLatin1(style)))
                << QString::fromLatin1(style) << false;
            QTest::newRow(qPrintable(u"QT_STYLE_OVERRIDE="_qs + QString::fromLatin1(style)))
                << QString::fromLatin1(style) << true;
        }
    }

    void chosenStyleGivesItsPalette() {
        QFETCH(QString, style);
        QFETCH(bool, byEnvironment);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("QT_STYLE_OVERRIDE"));
        QStringList arguments;
        if (byEnvironment) {
            env.insert(QStringLiteral("QT_STYLE_OVERRIDE"), style);
        } else {
            arguments << QStringLiteral("-style") << style;
        }
        const auto probed =
            test::probePalette({QCoreApplication::applicationFilePath()}, env, arguments);
        QVERIFY(probed.has_value());
        QCOMPARE(probed->styleName, u"fusion"_qs);
        const QPalette wanted = paletteNamed(u"style "_qs + style);
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            for (int role = 0; role < QPalette::NColorRoles; ++role) {
                const auto r = static_cast<QPalette::ColorRole>(role);
                QVERIFY2(probed->palette.color(group, r).rgba() == wanted.color(group, r).rgba(),
                         qPrintable(QStringLiteral("group %1 role %2: %3, not %4")
                                        .arg(group)
                                        .arg(role)
                                        .arg(probed->palette.color(group, r).name(),
                                             wanted.color(group, r).name())));
            }
        }
    }

    void focusMarksStandOut_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("control");
        for (const test::DesktopPalette& p : palettes_) {
            for (const char* control :
                 {"About Command1", "ConfigForm Command2", "ConfigForm Command1",
                  "ConfigForm Text26", "ConfigForm Combo1", "ConfigForm Check17"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(p.name, control)))
                    << p.name << QString::fromLatin1(control);
            }
        }
    }

    // Focused by the keyboard, as Tab does; the mark against the face it is drawn on.
    void focusMarksStandOut() {
        QFETCH(QString, palette);
        QFETCH(QString, control);
        const QPalette chosen = paletteNamed(palette);
        QApplication::setPalette(chosen);
        ConfigForm form;
        About about;
        const bool onAbout = control.startsWith(u"About");
        QWidget& window = onAbout ? static_cast<QWidget&>(about) : static_cast<QWidget&>(form);
        QWidget* widget = onAbout ? about.control(control.section(' ', 1))
                                  : form.control(control.section(' ', 1));
        QVERIFY(widget != nullptr);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        window.setAttribute(Qt::WA_KeyboardFocusChange);  // what a press of Tab sets
        widget->setFocus(Qt::TabFocusReason);
        QVERIFY(widget->hasFocus());
        const QImage focused = widget->grab().toImage();
        widget->clearFocus();
        QVERIFY(!widget->hasFocus());
        const QImage plain = widget->grab().toImage();
        const bool button = qobject_cast<QPushButton*>(widget) != nullptr;
        // The About window's face is the button face; the main window's its window colour.
        const QRgb face =
            chosen.color(button || onAbout ? QPalette::Button : QPalette::Window).rgb();

        // Across the middle row and column, from each edge: the focus adds a run of pixels
        // that stand out from the face by 3:1 or more (the buttons' frame is two wide). On
        // anything but a button, whose bevel Fusion tints as well, the first pixel the focus
        // changes is such a one.
        const auto markRun = [&](QPoint start, QPoint step) {
            int run = 0;
            int longest = 0;
            bool first = true;
            for (QPoint p = start; focused.rect().contains(p); p += step) {
                const bool changed = focused.pixel(p) != plain.pixel(p);
                const bool mark = changed && contrast(focused.pixel(p), face) >= 3.0;
                if (changed && first && !mark && !button) return -1;
                first = first && !changed;
                run = mark ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            return longest;
        };
        // For the record, on the weakest of the lines: the outermost pixel the focus changes,
        // on a button the strongest (its frame lies inside the tinted bevel).
        const auto strongest = [&](QPoint start, QPoint step) {
            double best = 1;
            for (QPoint p = start; focused.rect().contains(p); p += step) {
                if (focused.pixel(p) == plain.pixel(p)) continue;
                best = std::max(best, contrast(focused.pixel(p), face));
                if (!button) break;
            }
            return best;
        };
        const int w = focused.width();
        const int h = focused.height();
        const std::array<std::pair<QPoint, QPoint>, 4> lines{{{{0, h / 2}, {1, 0}},
                                                              {{w - 1, h / 2}, {-1, 0}},
                                                              {{w / 2, 0}, {0, 1}},
                                                              {{w / 2, h - 1}, {0, -1}}}};
        std::array<int, 4> runs{};
        double weakest = 21;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            runs.at(i) = markRun(lines.at(i).first, lines.at(i).second);
            weakest = std::min(weakest, strongest(lines.at(i).first, lines.at(i).second));
        }
        qInfo("%-44s focus mark runs (left right top bottom): %d %d %d %d, %.2f:1 on face %s",
              qPrintable(QTest::currentDataTag()), runs[0], runs[1], runs[2], runs[3], weakest,
              qPrintable(QColor(face).name()));
        for (int run : runs) QVERIFY2(run >= (button ? 2 : 1), qPrintable(QString::number(run)));
    }

    void mouseFocusShowsNoMark_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("control");
        for (const char* palette : {"light", "gtk3 Adwaita:dark"}) {
            for (const char* control : {"Check17", "Check23", "Check24"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(palette, control)))
                    << QString::fromLatin1(palette) << QString::fromLatin1(control);
            }
        }
    }

    // A check box clicked takes the focus, and is drawn as it is without it: the focus mark is
    // for the keyboard's focus alone.
    void mouseFocusShowsNoMark() {
        QFETCH(QString, palette);
        QFETCH(QString, control);
        QApplication::setPalette(paletteNamed(palette));
        ConfigForm form;
        QWidget* widget = form.control(control);
        QVERIFY(widget != nullptr);
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        QVERIFY(!form.testAttribute(Qt::WA_KeyboardFocusChange));
        QTest::mouseClick(widget, Qt::LeftButton, {}, QPoint(4, widget->height() / 2));
        QTRY_VERIFY(widget->hasFocus());
        const QImage focused = widget->grab().toImage();
        widget->clearFocus();
        QVERIFY(!widget->hasFocus());
        QCOMPARE(focused, widget->grab().toImage());
    }

    void outlinesStandOut_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("ticked");
        for (const test::DesktopPalette& p : palettes_) {
            const auto row = [&](const char* what, const char* control, bool ticked) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(p.name, what)))
                    << p.name << QString::fromLatin1(control) << ticked;
            };
            row("Server Host Name", "Text26", false);
            row("Auto Rate, unticked", "Check23", false);
            row("Team Icons, ticked", "Check17", true);
        }
    }

    // Unfocused: across the middle row and column of the text box or the
    // check box's square, from each edge, the first pixel that is not the window's face is its
    // outline, 3:1 or more against that face.
    void outlinesStandOut() {
        QFETCH(QString, palette);
        QFETCH(QString, control);
        QFETCH(bool, ticked);
        const QPalette chosen = paletteNamed(palette);
        QApplication::setPalette(chosen);
        ConfigForm form;
        QWidget* widget = form.control(control);
        QVERIFY(widget != nullptr);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        widget->clearFocus();  // the window opens with the focus in its first box
        QVERIFY(!widget->hasFocus());
        QRect square = widget->rect();
        if (const auto* box = qobject_cast<QCheckBox*>(widget); box != nullptr) {
            QCOMPARE(box->isChecked(), ticked);
            QStyleOptionButton option;
            option.initFrom(box);
            square = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        }
        const QImage image = widget->grab().toImage();
        const QRgb face = chosen.color(QPalette::Window).rgb();
        const QPoint mid = square.center();
        const std::array<std::pair<QPoint, QPoint>, 4> lines{{
            {{square.left(), mid.y()}, {1, 0}},
            {{square.right(), mid.y()}, {-1, 0}},
            {{mid.x(), square.top()}, {0, 1}},
            {{mid.x(), square.bottom()}, {0, -1}},
        }};
        double weakest = 21;
        for (const auto& [start, step] : lines) {
            QPoint p = start;
            while (square.contains(p) && image.pixel(p) == face) p += step;
            QVERIFY2(square.contains(p), "no outline");
            weakest = std::min(weakest, contrast(image.pixel(p), face));
        }
        qInfo("%-44s outline %.2f:1 on face %s", qPrintable(QTest::currentDataTag()), weakest,
              qPrintable(QColor(face).name()));
        QVERIFY2(weakest >= kNonTextContrast, qPrintable(QString::number(weakest, 'f', 2)));
    }

    void toolTipsWrapAndFollowThePalette_data() {
        QTest::addColumn<QString>("palette");
        for (const test::DesktopPalette& p : palettes_) QTest::newRow(qPrintable(p.name)) << p.name;
    }

    // Every input's tooltip, as hovering shows it: lines of a readable length, in the
    // palette's tooltip colours.
    void toolTipsWrapAndFollowThePalette() {
        QFETCH(QString, palette);
        const QPalette chosen = paletteNamed(palette);
        QApplication::setPalette(chosen);
        ConfigForm form;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        int widest = 0;
        for (const SettingsField& field : settingsFieldTable()) {
            QWidget* input = form.control(toQString(field.control));
            const QString plain = toQString(fieldDescription(field));
            QHelpEvent hover(QEvent::ToolTip, input->rect().center(),
                             input->mapToGlobal(input->rect().center()));
            QApplication::sendEvent(input, &hover);
            QLabel* tip = shownToolTip();
            QVERIFY2(tip != nullptr, qPrintable(toQString(field.control)));
            // The description's own words, broken into lines.
            QCOMPARE(QString(tip->text()).replace(u'\n', u' '), plain);
            const QFontMetrics metrics(tip->font());
            const int oneLine = metrics.horizontalAdvance(plain);
            const int readable = kReadableCharacters * metrics.averageCharWidth();
            widest = std::max(widest, tip->width());
            QVERIFY2(tip->width() <= readable + 2 * kTipMargin,
                     qPrintable(QStringLiteral("%1: %2 px wide").arg(plain).arg(tip->width())));
            if (oneLine > readable) QVERIFY(tip->height() > 2 * metrics.lineSpacing());
            if (field.control == "Text26" || field.control == std::string_view("Text7")) {
                qInfo("%-24s tooltip of %s: %d x %d px, %d px as one line", qPrintable(palette),
                      field.control.data(), tip->width(), tip->height(), oneLine);
            }
        }
        QLabel* tip = shownToolTip();
        const QImage image = tip->grab().toImage();
        const Measured m = measure(image, image.rect());
        const QRgb ownBase = chosen.color(QPalette::ToolTipBase).rgb();
        const QRgb ownText = chosen.color(QPalette::ToolTipText).rgb();
        const QRgb window = chosen.color(QPalette::Window).rgb();
        const QRgb windowText = chosen.color(QPalette::WindowText).rgb();
        const bool darkWindow = darkOn(window, windowText);
        // The text darker than the tip's face.
        const bool lightTip =
            darkOn(ownText, ownBase);  // NOLINT(readability-suspicious-call-argument)
        const bool ownReads = contrast(ownBase, ownText) >= 4.5 && !(darkWindow && lightTip);
        qInfo(
            "%-24s tooltips at most %d px wide; shown %s on %s (%.2f:1), the palette's %s on "
            "%s (%.2f:1)",
            qPrintable(palette), widest, qPrintable(QColor(m.ink).name()),
            qPrintable(QColor(m.background).name()), contrast(m.ink, m.background),
            qPrintable(QColor(ownText).name()), qPrintable(QColor(ownBase).name()),
            contrast(ownBase, ownText));
        // The palette's own tooltip colours where they read and are no light tip in a dark
        // window; else the window's.
        // Drawn in the active or the inactive colours of the palette; a translucent tooltip
        // face (adwaita-qt's) over the window's.
        const auto expected = [&](QPalette::ColorGroup group) {
            const QColor base = chosen.color(group, QPalette::ToolTipBase);
            const double a = base.alphaF();
            const auto channel = [&](int top, int under) {
                return static_cast<int>(std::lround(top * a + under * (1 - a)));
            };
            const QRgb drawn =
                qRgb(channel(base.red(), qRed(window)), channel(base.green(), qGreen(window)),
                     channel(base.blue(), qBlue(window)));
            return ownReads ? std::pair(drawn, chosen.color(group, QPalette::ToolTipText).rgb())
                            : std::pair(window, windowText);
        };
        const auto [expectedBase, expectedText] = m.background == expected(QPalette::Inactive).first
                                                      ? expected(QPalette::Inactive)
                                                      : expected(QPalette::Active);
        QVERIFY2(channelDistance(m.background, expectedBase) <= 3,
                 qPrintable(QColor(expectedBase).name()));
        QVERIFY(std::abs(contrast(m.ink, m.background) - contrast(expectedText, expectedBase)) <
                0.5);
        QVERIFY(contrast(m.ink, m.background) >= 4.5);
        if (darkWindow) QVERIFY(darkOn(m.background, m.ink));
        QToolTip::hideText();
    }

private:
    static QLabel* shownToolTip() {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto tip = std::ranges::find_if(windows, [](const QWidget* widget) {
            return widget->inherits("QTipLabel") && widget->isVisible();
        });
        return tip == windows.end() ? nullptr : qobject_cast<QLabel*>(*tip);
    }

    QPalette paletteNamed(const QString& name) const {
        const auto it = std::ranges::find(palettes_, name, &test::DesktopPalette::name);
        return it == palettes_.end() ? QPalette() : it->palette;
    }

    QPalette light_;
    QList<test::DesktopPalette> palettes_;
};

int main(int argc, char** argv) {
    // The same program reports the palette a desktop's theme gives, in a child process.
    if (test::runPaletteProbe(argc, argv)) return 0;
    QApplication application(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    ContrastTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "contrast_test.moc"
