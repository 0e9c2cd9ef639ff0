// Every coloured text of both windows, measured from the rendered pixels under light and dark
// desktop palettes, also after a switch at run time; and the buttons' focus mark.
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <memory>

#include "desktop_palettes.h"
#include "left_over_windows.h"
#include "ui/about.h"
#include "ui/about_layout.h"
#include "ui/config_form.h"
#include "ui/config_form_layout.h"
#include "ui/contrast.h"
#include "ui/look_and_feel.h"

using namespace zcod;

namespace {

// The contrast formula of the web's accessibility guidelines, written out independently of
// the program's.
double luminance(QRgb rgb) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    const auto [dark, light] = std::minmax(la, lb);
    return (light + 0.05) / (dark + 0.05);
}

// Large text (18 pt, or 14 pt bold) needs 3:1, any other 4.5:1.
double requiredRatio(const FontDesign& font) {
    return font.points >= 18 || (font.bold && font.points >= 14) ? 3.0 : 4.5;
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

QRgb rgbOf(Rgb c) {
    return qRgb(c.red, c.green, c.blue);
}

}  // namespace

class ContrastTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        installLookAndFeel();
        light_ = test::lightPalette();
    }

    void cleanup() {
        QApplication::setPalette(light_);
        ZCOD_VERIFY_NO_WINDOW_LEFT();
    }

    void colouredTextsAreReadable_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<bool>("switchedAtRunTime");
        QTest::newRow("light") << u"light"_qs << false;
        for (const test::ThemeColours& theme : test::kDarkThemes) {
            const QString name = QString::fromLatin1(theme.name);
            QTest::newRow(qPrintable(name)) << name << false;
            QTest::newRow(qPrintable(name + " after start")) << name << true;
        }
        QTest::newRow("light after a dark start") << u"light"_qs << true;
    }

    void colouredTextsAreReadable() {
        QFETCH(QString, palette);
        QFETCH(bool, switchedAtRunTime);
        QPalette chosen;
        QVERIFY(test::paletteNamed(palette, chosen));
        const bool dark = palette != u"light"_qs;
        // A run-time switch starts from the other kind of palette.
        QApplication::setPalette(
            switchedAtRunTime ? (dark ? light_ : test::paletteOf(test::kDarkThemes[0])) : chosen);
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
                const double designed = contrast(rgbOf(text.designed), m.background);
                const double measured = contrast(m.ink, m.background);
                const double needed = requiredRatio(text.font);
                qInfo("%-26s %-10s %-8s %-7s designed %5.2f:1  shown %5.2f:1 (%s) on %s",
                      qPrintable(QTest::currentDataTag()), qPrintable(window.objectName()),
                      qPrintable(text.name),
                      qPrintable(qobject_cast<QLabel*>(label)->text().left(7)), designed, measured,
                      qPrintable(QColor(m.ink).name()), qPrintable(QColor(m.background).name()));
                const QString where = window.objectName() + ' ' + text.name;
                const QColor shown = label->palette().color(QPalette::WindowText);
                if (!dark || designed >= needed) {
                    // The design's own colour wherever it is light, or already readable.
                    QCOMPARE(shown.name(), QColor(rgbOf(text.designed)).name());
                    QVERIFY2(std::abs(measured - designed) < 0.05, qPrintable(where));
                    continue;
                }
                QVERIFY2(shown != QColor(rgbOf(text.designed)), qPrintable(where));
                QVERIFY2(measured >= needed, qPrintable(where));
                // Lightened only as far as the text needs.
                QVERIFY2(measured < needed + 0.1, qPrintable(where));
            }
        };
        check(*form, colouredTexts(configFormControls()),
              [&](const QString& n) { return form->control(n); });
        check(*about, colouredTexts(aboutControls()),
              [&](const QString& n) { return about->control(n); });
    }

    void focusedButtonShowsAPlainMark_data() {
        QTest::addColumn<QString>("palette");
        QTest::addColumn<QString>("button");
        for (const char* palette : {"light", "Adwaita-dark", "qt6ct darker", "Breeze Dark"}) {
            for (const char* button :
                 {"About Command1", "ConfigForm Command2", "ConfigForm Command1"}) {
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(palette, button)))
                    << QString::fromLatin1(palette) << QString::fromLatin1(button);
            }
        }
    }

    void focusedButtonShowsAPlainMark() {
        QFETCH(QString, palette);
        QFETCH(QString, button);
        QPalette chosen;
        QVERIFY(test::paletteNamed(palette, chosen));
        QApplication::setPalette(chosen);
        ConfigForm form;
        About about;
        const bool onAbout = button.startsWith(u"About");
        QWidget& window = onAbout ? static_cast<QWidget&>(about) : form;
        auto* pushButton = qobject_cast<QPushButton*>(
            onAbout ? about.control(button.section(' ', 1)) : form.control(button.section(' ', 1)));
        QVERIFY(pushButton != nullptr);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        pushButton->setFocus();
        QVERIFY(pushButton->hasFocus());
        const QImage focused = pushButton->grab().toImage();
        pushButton->clearFocus();
        QVERIFY(!pushButton->hasFocus());
        const QImage plain = pushButton->grab().toImage();
        const QRgb face = chosen.color(QPalette::Button).rgb();

        // Across the middle row and column, from each edge: the focus adds a run of at least
        // two pixels that stand out from the face by 3:1 or more.
        const auto markRun = [&](QPoint start, QPoint step) {
            int run = 0;
            int longest = 0;
            for (QPoint p = start; focused.rect().contains(p) && (p - start).manhattanLength() < 12;
                 p += step) {
                const bool mark =
                    focused.pixel(p) != plain.pixel(p) && contrast(focused.pixel(p), face) >= 3.0;
                run = mark ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            return longest;
        };
        const int w = focused.width();
        const int h = focused.height();
        const int midX = w / 2;
        const int midY = h / 2;
        const int runs[] = {markRun({0, midY}, {1, 0}), markRun({w - 1, midY}, {-1, 0}),
                            markRun({midX, 0}, {0, 1}), markRun({midX, h - 1}, {0, -1})};
        qInfo("%-40s focus mark runs (left right top bottom): %d %d %d %d, %s on face %s",
              qPrintable(QTest::currentDataTag()), runs[0], runs[1], runs[2], runs[3],
              qPrintable(QColor(focused.pixel(3, midY)).name()), qPrintable(QColor(face).name()));
        for (int run : runs) QVERIFY2(run >= 2, qPrintable(QString::number(run)));
    }

private:
    QPalette light_;
};

QTEST_MAIN(ContrastTest)
#include "contrast_test.moc"
