// The About window: its controls, its button, and how the program ends around it.
#include "ui/about.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

#include "caption_ink.h"
#include "event_loop.h"
#include "left_over_windows.h"
#include "ui/accessibility.h"
#include "ui/config_form.h"
#include "ui/look_and_feel.h"

using zcod::About;
using zcod::ConfigForm;
using zcod::test::runEventLoop;

namespace {

// Notes what Text26 of a ConfigForm holds at the moment the window is first shown.
class FirstShowProbe : public QObject {
public:
    // A filter on the application sees the events of every widget, so the probe can watch a
    // ConfigForm that does not exist yet and that the test has no pointer to.
    FirstShowProbe() { qApp->installEventFilter(this); }
    FirstShowProbe(const FirstShowProbe&) = delete;
    FirstShowProbe& operator=(const FirstShowProbe&) = delete;
    ~FirstShowProbe() override { qApp->removeEventFilter(this); }

    // Counts the shows of all ConfigForms together, so a second form or a second show both raise
    // it.
    int shows = 0;
    QString text26AtFirstShow;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Both this and the later returns give false, so the probe only looks on and the event
        // still reaches its widget.
        if (event->type() != QEvent::Show) return false;
        auto* form = qobject_cast<ConfigForm*>(watched);
        if (form == nullptr) return false;
        // The text is taken only when the count was still 0; later shows are counted but do not
        // overwrite it.
        if (shows++ == 0) {
            const auto* text26 = form->control<QLineEdit>(QStringLiteral("Text26"));
            text26AtFirstShow = text26 != nullptr ? text26->text() : QStringLiteral("<no Text26>");
        }
        return false;
    }
};

// topLevelWidgets lists hidden windows as well, so a form that was made but never shown is found
// too.
QList<ConfigForm*> configForms() {
    QList<ConfigForm*> forms;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* form = qobject_cast<ConfigForm*>(widget)) forms.append(form);
    }
    return forms;
}

}  // namespace

// Qt Test runs initTestCase once, then each private slot for each of its data rows, with cleanup
// after every one. Each test makes its own About on the stack, so no window state carries over
// from one to the next.
class AboutTest : public QObject {
    Q_OBJECT

private:
    // Ends the run when the button is missing: QVERIFY returns without a value, so it cannot be
    // used in a function that gives back a pointer.
    static QPushButton* command1(const About& about) {
        auto* button = qobject_cast<QPushButton*>(about.control(QStringLiteral("Command1")));
        if (button == nullptr) qFatal("About has no push button Command1");
        return button;
    }

    static void showAndActivate(QWidget& window) {
        window.show();
        window.activateWindow();
        // QApplication::focusWidget gives null while no window is active, so the focus and key
        // tests need this wait. A failure here marks the test as failed but returns from this
        // helper only.
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

private slots:
    void initTestCase() {
        // Sends the standard paths to test locations, so the run leaves the user's own settings
        // alone. It has to come before any window asks for a path.
        QStandardPaths::setTestModeEnabled(true);
        zcod::installAccessibility();  // as main does
        zcod::installLookAndFeel();
    }

    // Runs when the test's local windows are already destroyed, so whatever is found here has
    // outlived its test. That includes a ConfigForm the button made, which must go away along with
    // its About.
    void cleanup() { ZCOD_VERIFY_NO_WINDOW_LEFT(); }

    void windowHasCaptionSizeIconAndFace() {
        About about;
        QCOMPARE(about.windowTitle(), QStringLiteral("Zedevi COD"));
        QCOMPARE(about.size(), QSize(312, 284));
        QVERIFY2(!about.windowIcon().isNull(), "About has no icon");
        QCOMPARE(about.windowIcon().pixmap(32, 32).size(), QSize(32, 32));
        ConfigForm form;
        // Both icons are drawn at the same 32 pixels, so the images can differ only in what they
        // show and not in their size.
        QVERIFY2(about.windowIcon().pixmap(32).toImage() != form.windowIcon().pixmap(32).toImage(),
                 "About shows the main window's icon");
        QCOMPARE(about.palette().color(QPalette::Window), about.palette().color(QPalette::Button));
        QVERIFY(about.autoFillBackground());
        QVERIFY(about.isWindow());
        QCOMPARE(about.windowModality(), Qt::NonModal);
    }

    void controlsFollowTheDesign_data() {
        QTest::addColumn<QString>("name");
        // An empty text, as for Label5 to Label7, means the wording is not compared here; the
        // label must still hold something other than spaces.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("face");  // empty: whatever the font system substitutes
        // The size is compared as the font system resolved it, not as it was asked for. At 96 dots
        // per inch 8.25 points are 11 pixels, 18 are 24 and 24 are 32, all whole numbers.
        QTest::addColumn<double>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QColor>("colour");  // invalid: the system's text colour
        QTest::addColumn<bool>("wordWrap");
        const QColor none;
        const QColor blue(0, 0, 255);
        const QColor red(255, 0, 0);
        // The faces named in the rows are compared with the family really in use, so these rows
        // need that family installed on the machine that runs them.
        const QString arial = QStringLiteral("Liberation Sans");
        const QString standIn = QString(zcod::kClassicFaceStandIn);
        const QString substitute = QString();
        QTest::newRow("Label1") << "Label1"
                                << "BROUGHT TO YOU BY:" << QRect(8, 0, 297, 25) << arial << 18.0
                                << true << none << false;
        QTest::newRow("Label2") << "Label2"
                                << "THE" << QRect(8, 32, 297, 33) << substitute << 24.0 << false
                                << blue << false;
        QTest::newRow("Label3") << "Label3"
                                << "ZEDEVI" << QRect(8, 64, 297, 33) << substitute << 24.0 << false
                                << blue << false;
        QTest::newRow("Label4") << "Label4"
                                << "SERIES" << QRect(8, 96, 297, 25) << arial << 18.0 << true << red
                                << false;
        // The rows follow the window from top to bottom, and Label6 stands above Label5 there: 128
        // against 176 pixels down.
        QTest::newRow("Label6") << "Label6" << QString() << QRect(8, 128, 297, 41) << standIn
                                << 8.25 << false << none << true;
        QTest::newRow("Label5") << "Label5" << QString() << QRect(8, 176, 297, 41) << standIn
                                << 8.25 << false << none << true;
        QTest::newRow("Label7") << "Label7" << QString() << QRect(8, 224, 297, 17) << standIn
                                << 8.25 << false << none << false;
    }

    void controlsFollowTheDesign() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QRect, geometry);
        QFETCH(QString, face);
        QFETCH(double, points);
        QFETCH(bool, bold);
        QFETCH(QColor, colour);
        QFETCH(bool, wordWrap);
        About about;
        auto* label = qobject_cast<QLabel*>(about.control(name));
        if (label == nullptr) QFAIL(qPrintable(name + " is missing or not a label"));
        if (!text.isEmpty()) QCOMPARE(label->text(), text);
        QVERIFY2(!label->text().trimmed().isEmpty(), qPrintable(name + " is empty"));
        QCOMPARE(label->geometry(), geometry);
        // Vertically, a line taller than the box is placed by its ink (captionsDrawWhole).
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(label->wordWrap(), wordWrap);
        // The label must paint its own background, else the colour compared next would be set but
        // never seen.
        QVERIFY2(label->autoFillBackground(), qPrintable(name + " is transparent"));
        QCOMPARE(label->palette().color(label->backgroundRole()),
                 about.palette().color(QPalette::Button));
        const QColor textColour = label->palette().color(QPalette::WindowText);
        QCOMPARE(textColour,
                 colour.isValid() ? colour : about.palette().color(QPalette::WindowText));
        // The font system may name the foundry after the family: "Nimbus Sans Narrow [urw]".
        const QString shownFace =
            QFontInfo(label->font()).family().section(QStringLiteral(" ["), 0, 0);
        // Where the name holds no " [", section gives all of it, so faces without a foundry are
        // compared whole.
        if (!face.isEmpty()) QCOMPARE(shownFace, face);
        // Whatever face stands in, the size and weight are the design's.
        QCOMPARE(QFontInfo(label->font()).pointSizeF(), points);
        QCOMPARE(QFontInfo(label->font()).bold(), bold);
        QVERIFY(!label->font().italic() && !label->font().underline());
    }

    void makersTextsSayWhatTheyShould() {
        About about;
        // A missing label reads as an empty string, so the checks of Label5 and Label6 below fail
        // with their own message instead of following a null pointer.
        auto text = [&](const char* name) {
            auto* label = qobject_cast<QLabel*>(about.control(QString::fromLatin1(name)));
            return label != nullptr ? label->text() : QString();
        };
        QVERIFY2(text("Label5").contains(QStringLiteral("@zedevi.example")),
                 "Label5 gives no address under the example domain");
        // The trailing space is part of what is counted, so only places where another word follows
        // the name on the same line add up to the 3.
        QCOMPARE(text("Label6").count(QStringLiteral("Zedevi ")), 3);
        QVERIFY2(!text("Label7").contains(u'\n'), "Label7 is not one line");
    }

    void textsFitTheirRectangles_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"Label1", "Label2", "Label3", "Label4", "Label6", "Label5", "Label7", "Command1"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    // Measures with font metrics, without showing the window. A wrapped label is judged by the
    // height its lines need and returns early; any other control by the width of its single line;
    // and the button, the one control here that is not a label, by the bottom of its ink as well.
    void textsFitTheirRectangles() {
        QFETCH(QString, name);
        About about;
        QWidget* control = about.control(name);
        QVERIFY2(control, qPrintable(name + " is missing"));
        const QFontMetrics metrics(control->font());
        if (auto* label = qobject_cast<QLabel*>(control); (label != nullptr) && label->wordWrap()) {
            // The label's own width sets where the lines break, and the result may be taller than
            // the rectangle passed in, which is what the next check looks for.
            const QRect needed =
                metrics.boundingRect(QRect(QPoint(0, 0), label->size()),
                                     Qt::AlignHCenter | Qt::TextWordWrap, label->text());
            QVERIFY2(needed.height() <= label->height(),
                     qPrintable(QStringLiteral("%1 needs %2 px, has %3")
                                    .arg(name)
                                    .arg(needed.height())
                                    .arg(label->height())));
            QVERIFY2(needed.height() <= 3 * metrics.lineSpacing(),
                     qPrintable(name + " takes more than three lines"));
            return;
        }
        // QLabel and QPushButton share no base class with a text(), but both have a "text"
        // property, so one line reads either.
        const QString text = control->property("text").toString();
        int room = control->width();
        if (auto* button = qobject_cast<QPushButton*>(control)) {
            QStyleOptionButton option;
            // Copies the button's rectangle and state into the option. The style works out the
            // contents from that rectangle, so without this call there would be no room to
            // measure.
            option.initFrom(button);
            room = button->style()
                       ->subElementRect(QStyle::SE_PushButtonContents, &option, button)
                       .width();
        }
        QVERIFY2(metrics.horizontalAdvance(text) <= room,
                 qPrintable(QStringLiteral("%1 needs %2 px wide, has %3")
                                .arg(name)
                                .arg(metrics.horizontalAdvance(text))
                                .arg(room)));
        auto* label = qobject_cast<QLabel*>(control);
        if (label == nullptr) {
            // One line from the top: the ink must end above the bottom edge.
            const int inkBottom = metrics.ascent() + metrics.tightBoundingRect(text).bottom();
            // The tight rectangle is measured from the baseline, with positive values below it, so
            // adding the ascent gives the distance from the top. With an ascent of 15 and a "g"
            // reaching 3 below the baseline the ink ends at 18, well inside a height of 33.
            QVERIFY2(inkBottom < control->height(),
                     qPrintable(QStringLiteral("%1 ink ends at %2 px, has %3")
                                    .arg(name)
                                    .arg(inkBottom)
                                    .arg(control->height())));
        }
    }

    // From the pixels: every caption's whole ink shows inside its box, whatever face stands in
    // for the design's and however tall its line is, and no neighbour paints over it.
    void captionsDrawWhole_data() {
        QTest::addColumn<QString>("name");
        for (const char* name :
             {"Label1", "Label2", "Label3", "Label4", "Label6", "Label5", "Label7"}) {
            QTest::newRow(name) << QString::fromLatin1(name);
        }
    }

    void captionsDrawWhole() {
        QFETCH(QString, name);
        About about;
        showAndActivate(about);
        auto* label = qobject_cast<QLabel*>(about.control(name));
        QVERIFY2(label, qPrintable(name + " is missing"));
        // An empty answer means the whole caption shows. Otherwise it says what is wrong, and the
        // message adds the face in use, since the result depends on it.
        const QString cut = zcod::test::captionCut(about, *label);
        QVERIFY2(
            cut.isEmpty(),
            qPrintable(
                QStringLiteral("%1 (%2): %3").arg(name, QFontInfo(label->font()).family(), cut)));
    }

    void resizingMovesNothing() {
        About about;
        QList<QRect> before;
        // findChildren gives the same order each time while no child is added or removed, so the
        // lists can be compared place by place.
        for (QWidget* child : about.findChildren<QWidget*>()) before.append(child->geometry());
        // One size is smaller than the designed 312 by 284 and the other larger, so a control that
        // follows the window in either direction is caught.
        for (const QSize size : {QSize(100, 80), QSize(900, 700)}) {
            about.resize(size);
            QList<QRect> after;
            for (QWidget* child : about.findChildren<QWidget*>()) after.append(child->geometry());
            QCOMPARE(after, before);
        }
    }

    void onlyCommand1TakesFocus() {
        About about;
        QPushButton* button = command1(about);
        QCOMPARE(button->text(), QStringLiteral("Enough Lets Go !"));
        QCOMPARE(button->geometry(), QRect(80, 248, 145, 33));
        QCOMPARE(QFontInfo(button->font()).pointSizeF(), 12.0);
        QVERIFY(QFontInfo(button->font()).bold());
        QVERIFY2(!button->isDefault() && !button->autoDefault(), "Command1 is a default button");
        // An "&" in the caption would give the button a shortcut, so this also guards the text
        // against one.
        QVERIFY2(button->shortcut().isEmpty(), "Command1 has an access key");
        for (QWidget* child : about.findChildren<QWidget*>()) {
            if (child != button) {
                QVERIFY2(child->focusPolicy() == Qt::NoFocus,
                         qPrintable(child->objectName() + " can take the focus"));
            }
        }
        showAndActivate(about);
        QCOMPARE(QApplication::focusWidget(), button);
        // With a single widget able to take the focus, going forward or back must come round to it
        // again.
        QTest::keyClick(&about, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button);
        QTest::keyClick(&about, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), button);
    }

    void buttonShowsMainWindowWithDefaults() {
        // Declared before About, so it is watching before the button can make a form and is
        // destroyed only after About is gone.
        const FirstShowProbe probe;
        About about;
        showAndActivate(about);
        QVERIFY(configForms().isEmpty());
        QTest::mouseClick(command1(about), Qt::LeftButton);
        QVERIFY2(about.isHidden(), "About still shows");
        ConfigForm* form = about.configForm();
        QVERIFY2(form, "the button made no ConfigForm");
        QVERIFY(form->isVisible() && form->isWindow());
        QCOMPARE(form->windowModality(), Qt::NonModal);
        // Read at the moment of the first show, so it proves the defaults were filled in before
        // the user could see the form; checking the field now would also pass if they had come
        // later.
        QCOMPARE(probe.text26AtFirstShow, QStringLiteral("Call of Duty Server"));
        QVERIFY(QTest::qWaitForWindowActive(form));
        // About stays loaded with its controls as they were.
        QCOMPARE(command1(about)->text(), QStringLiteral("Enough Lets Go !"));

        // A second press must come back to the form already made. That form is still visible, so
        // showing it again sends no new Show event and the probe's count stays at 1.
        QTest::mouseClick(command1(about), Qt::LeftButton);
        QCOMPARE(about.configForm(), form);
        QCOMPARE(configForms(), QList<ConfigForm*>{form});
        QCOMPARE(probe.shows, 1);
    }

    void keysPressTheButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Space") << int(Qt::Key_Space);
        QTest::newRow("Return") << int(Qt::Key_Return);
        // Key_Enter is the one on the keypad, a different key code from Return.
        QTest::newRow("Enter") << int(Qt::Key_Enter);
    }

    void keysPressTheButton() {
        QFETCH(int, key);
        About about;
        showAndActivate(about);
        // The key goes to whichever widget holds the focus, not straight to the button, so this
        // also fails if About opens with the focus elsewhere.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QVERIFY2(about.configForm(), "the key did not press Enough Lets Go !");
        QVERIFY(about.isHidden() && about.configForm()->isVisible());
    }

    void closingAboutFirstEndsWithoutMainWindow() {
        const FirstShowProbe probe;
        About about;
        about.show();
        // No other window is open, so closing this one is closing the last, and Qt then ends the
        // loop with code 0.
        QCOMPARE(runEventLoop([&] { about.close(); }), 0);
        QVERIFY(!about.configForm());
        QVERIFY(configForms().isEmpty());
        QCOMPARE(probe.shows, 0);
    }

    void closingMainWindowEndsWhileAboutHidden() {
        About about;
        about.show();
        // The button is pressed inside the running loop, as in the program: putting About away
        // must not end it. A timer of its own closes the main window next, rather than
        // QTimer::singleShot, whose slot object the analyser takes for a leak.
        bool closedTheMainWindow = false;
        QTimer closeMainWindow;
        closeMainWindow.setSingleShot(true);
        QObject::connect(&closeMainWindow, &QTimer::timeout, qApp, [&] {
            QVERIFY2(about.configForm(), "the button made no ConfigForm");
            // close() gives true only if the window accepted it, so the flag stands for a real
            // close and not just for the timer having fired.
            closedTheMainWindow = about.configForm()->close();
        });
        QCOMPARE(runEventLoop([&] {
                     command1(about)->click();
                     // A timer of 0 fires on a later turn of the loop, after the click is done. If
                     // hiding About ended the loop, the timer would not get its turn.
                     closeMainWindow.start(0);
                 }),
                 0);
        // The exit code alone cannot tell the two endings apart, as it would be 0 as well if the
        // loop had ended when About was hidden.
        QVERIFY2(closedTheMainWindow, "the program ended before the main window was closed");
        QVERIFY(about.isHidden());
    }

    void exitEndsWhileAboutHidden() {
        About about;
        about.show();
        // Pressed before the loop starts, unlike in the test above, so the only thing that happens
        // inside the loop is the press of EXIT.
        command1(about)->click();
        QVERIFY2(about.configForm(), "the button made no ConfigForm");
        // The main window has a Command1 of its own, the EXIT button; it is looked up in the form,
        // not in About.
        auto* exitButton = about.configForm()->control<QPushButton>(QStringLiteral("Command1"));
        QVERIFY2(exitButton, "ConfigForm has no EXIT button");
        QCOMPARE(runEventLoop([exitButton] { exitButton->click(); }), 0);
        QVERIFY(about.isHidden());
    }
};

// Makes the QApplication before the test object, which the windows and the probe's event filter
// need. The moc file is included below because a class with Q_OBJECT is defined in this source
// file and not in a header.
QTEST_MAIN(AboutTest)
#include "about_test.moc"
