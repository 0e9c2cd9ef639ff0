// The main configuration window: controls, defaults, keyboard, look and the two commands.
#include "ui/config_form.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStyle>
#include <QTest>
#include <QWheelEvent>
#include <array>
#include <memory>

#include "caption_ink.h"
#include "config/server_settings.h"
#include "dialog_answers.h"
#include "event_loop.h"
#include "left_over_windows.h"
#include "ui/accessibility.h"
#include "ui/common_dialog.h"
#include "ui/config_form_layout.h"
#include "ui/line_widget.h"
#include "ui/look_and_feel.h"
#include "ui/string_conversion.h"
#include "ui/window_scroller.h"

using namespace zcod;

namespace {

// These class names are passed to QObject::inherits, which compares the name in the meta-object,
// namespace included. A subclass passes as well.
constexpr const char* kLabel = "QLabel";
constexpr const char* kTextBox = "zcod::SingleLineEdit";
constexpr const char* kCheckBox = "QCheckBox";
constexpr const char* kComboBox = "QComboBox";
constexpr const char* kButton = "zcod::PushButton";
constexpr bool kHidden = true;

// One row of the reference list. name is both the control's object name and the tag of its data
// row, so a test finds its widget through QTest::currentDataTag().
struct DesignedControl {
    const char* name = nullptr;
    const char* className = nullptr;
    const char* caption = nullptr;  // nullptr: the maker's own words (notesPointNowhereReal)
    QRect twips;                    // Left, Top, Width, Height
    // Hidden controls must exist with the right place and caption, but must not be visible once
    // the window is shown.
    bool hidden = false;
};

// The window's controls as its layout gives them, the reference the window is checked against.
constexpr auto kDesignedControls = std::to_array<DesignedControl>({
    {"Label1", kLabel, "CALL OF DUTY - SERVER CONFIG", {120, 0, 10695, 495}},
    {"Label2", kLabel, "Server Host Name:", {240, 600, 1455, 255}},
    {"Text26", kTextBox, "", {1800, 600, 8895, 285}},
    {"Label3", kLabel, "Message of the Day:", {120, 960, 1575, 255}},
    {"Text27", kTextBox, "", {1800, 960, 8895, 285}},
    {"Label11", kLabel, "Server IP:", {120, 1440, 735, 255}},
    {"Text5", kTextBox, "", {840, 1440, 1695, 285}},
    {"Label43", kLabel, "Port:", {2880, 1440, 375, 255}},
    {"Text32", kTextBox, "", {3360, 1440, 855, 285}},
    {"Label7", kLabel, "Rcon Password:", {4560, 1440, 1335, 255}},
    {"Text2", kTextBox, "", {6000, 1440, 1215, 285}},
    {"Label12", kLabel, "Game Type:", {7560, 1440, 975, 255}},
    {"Combo1", kComboBox, "", {8640, 1440, 2055, 315}},
    {"Label6", kLabel, "Maximum Clients:", {120, 1920, 1335, 255}},
    {"Text1", kTextBox, "", {1560, 1920, 375, 285}},
    {"Label8", kLabel, "Private Clients:", {2160, 1920, 1095, 255}},
    {"Text3", kTextBox, "", {3360, 1920, 375, 285}},
    {"Label9", kLabel, "Private Password:", {3960, 1920, 1335, 255}},
    {"Text4", kTextBox, "", {5400, 1920, 1215, 285}},
    {"Label5", kLabel, "Team Kill Kick:", {6840, 1920, 1095, 255}},
    {"Text29", kTextBox, "", {8040, 1920, 375, 285}},
    {"Label41", kLabel, "Team Switch Delay:", {8640, 1920, 1455, 255}},
    {"Text30", kTextBox, "", {10200, 1920, 375, 285}},
    {"Label42", kLabel, "Invulnerable Time:", {120, 2400, 1335, 255}},
    {"Text31", kTextBox, "", {1560, 2400, 375, 285}},
    {"Label4", kLabel, "Team Kill Warning:", {2160, 2400, 1455, 255}},
    {"Text28", kTextBox, "", {3600, 2400, 375, 285}},
    {"Label13", kLabel, "Max Rate:", {4320, 2400, 735, 255}},
    {"Text6", kTextBox, "", {5160, 2400, 735, 285}},
    {"Check23", kCheckBox, "Auto Rate", {6120, 2400, 1215, 255}},
    {"Label14", kLabel, "Upstream Bandwidth:", {7440, 2400, 1575, 255}},
    {"Text7", kTextBox, "", {9120, 2400, 1575, 285}},
    {"Check17", kCheckBox, "Team Icons", {120, 2880, 1215, 255}},
    {"Check18", kCheckBox, "Forced Respawn", {1440, 2880, 1575, 255}},
    {"Check19", kCheckBox, "Friendly Fire", {3120, 2880, 1215, 255}},
    {"Check36", kCheckBox, "Developer On", {4440, 2880, 1335, 255}},
    {"Check21", kCheckBox, "GameSpy", {6000, 2880, 1095, 255}},
    {"Check20", kCheckBox, "Allow Voting", {7200, 2880, 1215, 255}},
    {"Check22", kCheckBox, "Pure", {8640, 2880, 735, 255}},
    {"Check37", kCheckBox, "Kill Cam On", {9480, 2880, 1215, 255}},
    {"Label16", kLabel, "Search and Destroy", {120, 3360, 2295, 255}},
    {"Label17", kLabel, "Grace Period:", {120, 3720, 1095, 255}},
    {"Text8", kTextBox, "", {1440, 3720, 375, 285}},
    {"Label18", kLabel, "Round Length:", {120, 4080, 1095, 255}},
    {"Text9", kTextBox, "", {1440, 4080, 375, 285}},
    {"Label19", kLabel, "Round Limit:", {120, 4440, 1095, 255}},
    {"Text10", kTextBox, "", {1440, 4440, 375, 285}},
    {"Label20", kLabel, "Score Limit:", {120, 4800, 1095, 255}},
    {"Text11", kTextBox, "", {1440, 4800, 375, 285}},
    {"Label21", kLabel, "Time Limit:", {120, 5160, 1095, 255}},
    {"Text12", kTextBox, "", {1440, 5160, 375, 285}},
    {"Label33", kLabel, "Team Deathmatch", {120, 5640, 2295, 255}},
    {"Label34", kLabel, "Score Limit:", {120, 6000, 1095, 255}},
    {"Text22", kTextBox, "", {1440, 6000, 375, 285}},
    {"Label35", kLabel, "Time Limit:", {120, 6360, 1095, 255}},
    {"Text23", kTextBox, "", {1440, 6360, 375, 285}},
    {"Label36", kLabel, "Deathmatch", {120, 6840, 2295, 255}},
    {"Label37", kLabel, "Score Limit:", {120, 7200, 1095, 255}},
    {"Text24", kTextBox, "", {1440, 7200, 375, 285}},
    {"Label38", kLabel, "Time Limit:", {120, 7560, 1095, 255}},
    {"Text25", kTextBox, "", {1440, 7560, 375, 285}},
    {"Label23", kLabel, "Retrieval Settings", {2640, 3360, 2295, 255}},
    {"Label24", kLabel, "Grace Period:", {2760, 3720, 975, 255}},
    {"Text13", kTextBox, "", {3960, 3720, 375, 285}},
    {"Label25", kLabel, "Round Length:", {2640, 4080, 1095, 255}},
    {"Text14", kTextBox, "", {3960, 4080, 375, 285}},
    {"Label29", kLabel, "Round Limit:", {2640, 4440, 1095, 255}},
    {"Text15", kTextBox, "", {3960, 4440, 375, 285}},
    {"Label26", kLabel, "Score Limit:", {2640, 4800, 1095, 255}},
    {"Text16", kTextBox, "", {3960, 4800, 375, 285}},
    {"Label27", kLabel, "Show Carrier:", {2640, 5160, 1095, 255}},
    {"Text17", kTextBox, "", {3960, 5160, 375, 285}},
    {"Label28", kLabel, "Time Limit:", {2640, 5520, 1095, 255}},
    {"Text18", kTextBox, "", {3960, 5520, 375, 285}},
    {"Label22", kLabel, "Behind Enemy Lines", {2640, 6000, 2295, 255}},
    {"Label30", kLabel, "Alive Point Time:", {2640, 6360, 1215, 255}},
    {"Text19", kTextBox, "", {4080, 6360, 375, 285}},
    {"Label31", kLabel, "Score Limit:", {2640, 6720, 1215, 255}},
    {"Text20", kTextBox, "", {4080, 6720, 375, 285}},
    {"Label32", kLabel, "Time Limit:", {2640, 7080, 1215, 255}},
    {"Text21", kTextBox, "", {4080, 7080, 375, 285}},
    {"Label15", kLabel, "MAP ROTATION", {5160, 3360, 3135, 255}},
    {"Check24", kCheckBox, "Brecourt", {5280, 3720, 1095, 255}},
    {"Check25", kCheckBox, "Carentan", {5280, 3960, 1095, 255}},
    {"Check26", kCheckBox, "Chateau", {5280, 4200, 975, 255}},
    {"Check27", kCheckBox, "Dawnville", {5280, 4440, 1095, 255}},
    {"Check28", kCheckBox, "Depot", {5280, 4680, 855, 255}},
    {"Check29", kCheckBox, "Harbor", {5280, 4920, 855, 255}},
    {"Check30", kCheckBox, "Hurtgen", {6720, 3720, 975, 255}},
    {"Check31", kCheckBox, "Pavlov", {6720, 3960, 855, 255}},
    {"Check32", kCheckBox, "Powcamp", {6720, 4200, 1095, 255}},
    {"Check33", kCheckBox, "Railyard", {6720, 4440, 975, 255}},
    {"Check34", kCheckBox, "Rocket", {6720, 4680, 975, 255}},
    {"Check35", kCheckBox, "Ship", {6720, 4920, 735, 255}},
    {"Label10", kLabel, "WEAPONS ALLOWED", {8040, 3360, 2775, 255}},
    {"Check1", kCheckBox, "Bar", {8160, 3600, 735, 255}},
    {"Check3", kCheckBox, "Enfield", {8160, 3840, 975, 255}},
    {"Check15", kCheckBox, "Sten", {8160, 4080, 855, 255}},
    {"Check5", kCheckBox, "Kar 98 Sniper", {8160, 4320, 1335, 255}},
    {"Check11", kCheckBox, "Nagant Sniper", {8160, 4560, 1335, 255}},
    {"Check14", kCheckBox, "Springfield", {8160, 4800, 1335, 255}},
    {"Check16", kCheckBox, "Thompson", {8160, 5040, 1215, 255}},
    {"Check13", kCheckBox, "PPSH", {8160, 5280, 855, 255}},
    {"Check2", kCheckBox, "Bren", {9600, 3600, 855, 255}},
    {"Check10", kCheckBox, "Nagant", {9600, 3840, 975, 255}},
    {"Check4", kCheckBox, "Kar 98", {9600, 4080, 1095, 255}},
    {"Check12", kCheckBox, "Panzerfaust", {9600, 4320, 1215, 255}},
    {"Check6", kCheckBox, "M1 Carbine", {9600, 4560, 1215, 255}},
    {"Check7", kCheckBox, "M1 Garand", {9600, 4800, 1215, 255}},
    {"Check9", kCheckBox, "MP 44", {9600, 5040, 855, 255}},
    {"Check8", kCheckBox, "MP 40", {9600, 5280, 855, 255}},
    {"Label39",
     kLabel,
     "This is a very simple program to use, all you need to do is plug in the values that you want "
     "for your server and hit save. When possible default values are given.",
     {5280, 5760, 5415, 615}},
    {"Label40", kLabel, nullptr, {5160, 6360, 5535, 375}},
    {"Label44", kLabel, nullptr, {5160, 6720, 5655, 255}},
    {"Label45", kLabel, nullptr, {7200, 6960, 2175, 255}},
    {"Command4", kButton, "HELP", {6240, 7440, 975, 375}, kHidden},
    {"Command3", kButton, "ABOUT", {7440, 7440, 975, 375}, kHidden},
    {"Command2", kButton, "SAVE", {8640, 7440, 975, 375}},
    {"Command1", kButton, "EXIT", {9840, 7440, 975, 375}},
});

// A twip is 1/1440 inch, which makes 15 of them to a pixel at 96 dots per inch.
constexpr int kTwipsPerPixel = 15;

// Scales place and size by the same integer division, which drops any remainder. Label1's 120, 0,
// 10695, 495 becomes 8, 0, 713, 33, the values geometry_data expects for it.
QRect inPixels(const QRect& twips) {
    return {twips.x() / kTwipsPerPixel, twips.y() / kTwipsPerPixel, twips.width() / kTwipsPerPixel,
            twips.height() / kTwipsPerPixel};
}

}  // namespace

// Declares var as the form's child of that class and name, or fails the test naming it; a
// macro, as QVERIFY2 is, to return from the test function. var and T are a name and a type,
// which brackets would break.
// NOLINTBEGIN(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)
#define FIND(var, T, name)                               \
    auto* var = form_->control<T>(QStringLiteral(name)); \
    QVERIFY2(var != nullptr, "no " #T " named " name)
// NOLINTEND(cppcoreguidelines-macro-usage,bugprone-macro-parentheses)

class ConfigFormTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest finds these slots by name: initTestCase runs once, init and cleanup run around every
    // data row, and a slot ending in _data supplies the rows for the test it is named after.
    void initTestCase();
    void init();
    void cleanup();

    void windowFrame();
    void controlsOfTheDesign_data();
    void controlsOfTheDesign();
    void captionsOfTheDesign_data();
    void captionsOfTheDesign();
    void notesPointNowhereReal();
    void geometry_data();
    void geometry();
    void lines_data();
    void lines();
    void defaultsAfterLoad();
    void gameTypeListRefilledOnLoad();
    void comboKeepsTypedText_data();
    void comboKeepsTypedText();
    void maskedBoxes_data();
    void maskedBoxes();
    void inputsNamedByTheirLabels();
    void accessibleTree();
    void tabOrder();
    void keysInInputsPressNoButton_data();
    void keysInInputsPressNoButton();
    void keysOnFocusedButtonClickIt_data();
    void keysOnFocusedButtonClickIt();
    void designFontsUseTheStandInFace();
    void captionsFit_data();
    void captionsFit();
    void wholeScreenShowsEverythingUnscrolled();
    void smallScreenScrollsToEveryControl();
    void smallScreenOpensAtTopLeft();
    void exitEndsTheProgram();
    void closeBoxEndsTheProgram();

private:
    void showForm();

    // Declared before form_ and so destroyed after it, which matters because init hands it to the
    // form's own save dialog.
    test::SaveDialogScript saveDialog_;
    // A new form for each data row, owned here alone, so the window must not delete itself when it
    // is closed.
    std::unique_ptr<ConfigForm> form_;
};

// The application-wide parts go in before the first form is built. The style installed here is the
// one windowFrame examines.
void ConfigFormTest::initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    installAccessibility();  // as main does
    installLookAndFeel();
}

// Builds the form without showing it. Tests that read only texts and names work on it as it is;
// those that need focus, visibility or pixels call showForm first.
void ConfigFormTest::init() {
    form_ = std::make_unique<ConfigForm>();
    // Two tests really press SAVE, keysOnFocusedButtonClickIt and
    // smallScreenScrollsToEveryControl. The save dialog has to be answered by the script, or those
    // presses would wait for a user.
    zcod::test::answerFrom(form_->cdlfiles(), saveDialog_);  // no answers: every save cancels
}

// The form is itself a window, so it has to go before the check for windows left over.
void ConfigFormTest::cleanup() {
    form_.reset();
    ZCOD_VERIFY_NO_WINDOW_LEFT();
}

// Waits for activation and not just for the window to appear: focus changes and key events in the
// tests need an active window.
void ConfigFormTest::showForm() {
    form_->show();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

// Checks the window as a whole: title, size, icon, style and the state of a form nobody has
// touched.
void ConfigFormTest::windowFrame() {
    showForm();
    QVERIFY(form_->isWindow());
    QCOMPARE(form_->windowTitle(), QStringLiteral("Zedevi COD"));
    QCOMPARE(form_->size(), QSize(725, 529));
    QVERIFY(form_->windowIcon().availableSizes().contains(QSize(32, 32)));
    const auto* style = qobject_cast<const QProxyStyle*>(QApplication::style());
    // The style is a proxy around Fusion, so the application's style is not Fusion itself and the
    // base has to be asked for its name.
    QVERIFY(style != nullptr);
    QCOMPARE(style->baseStyle()->name(), QStringLiteral("fusion"));
    // form_ owns the window through a unique_ptr. Deleting on close would leave that pointer
    // dangling and the form would be destroyed twice.
    QVERIFY(!form_->testAttribute(Qt::WA_DeleteOnClose));
    // The code is empty on an untouched form even though the Game Type box already shows an entry,
    // as defaultsAfterLoad checks.
    QVERIFY(form_->GameTypeCode().empty());
}

// Turns the reference list into data rows, with places converted to pixels, and adds the ten lines
// after it.
void ConfigFormTest::controlsOfTheDesign_data() {
    QTest::addColumn<QString>("className");
    QTest::addColumn<QVariant>("caption");
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<bool>("hidden");
    for (const DesignedControl& control : kDesignedControls) {
        // An invalid QVariant means the caption is not compared, which differs from an empty
        // caption. The notes with a null caption are covered by notesPointNowhereReal.
        const QVariant caption =
            control.caption != nullptr ? QVariant(QString::fromUtf8(control.caption)) : QVariant();
        QTest::newRow(control.name) << QString::fromLatin1(control.className) << caption
                                    << inPixels(control.twips) << control.hidden;
    }
    constexpr int kLines = 10;
    for (int line = 1; line <= kLines; ++line) {
        // Lines carry no caption and a null rectangle, so only their class, parent and visibility
        // are checked with these rows; lines() checks where they run.
        QTest::addRow("Line%d", line)
            << QStringLiteral("zcod::LineWidget") << QVariant() << QRect() << false;
    }
}

// Checks one control against its row. Text boxes and the combo box are listed with an empty
// caption that is not compared here, since the caption checks below apply to labels and buttons.
void ConfigFormTest::controlsOfTheDesign() {
    QFETCH(QString, className);
    QFETCH(QVariant, caption);
    QFETCH(QRect, rect);
    QFETCH(bool, hidden);
    const QString name = QString::fromLatin1(QTest::currentDataTag());
    showForm();
    QWidget* widget = form_->control(name);
    QVERIFY2(widget != nullptr, qPrintable("no control " + name));
    QCOMPARE(widget->objectName(), name);
    // A control stands on the window or in a group of the window that covers it exactly.
    QWidget* parent = widget->parentWidget();
    if (parent != form_.get()) {
        QVERIFY2(parent->inherits("zcod::ControlGroup"), parent->metaObject()->className());
        QCOMPARE(parent->parentWidget(), form_.get());
    }
    QVERIFY2(widget->inherits(qPrintable(className)), widget->metaObject()->className());
    // isVisible is true only while every parent is shown too, which is why the form is shown
    // before this.
    QCOMPARE(widget->isVisible(), !hidden);
    // The place is mapped to the window because the control may be the child of a group. A null
    // rectangle, as the lines have, skips the check.
    if (!rect.isNull()) QCOMPARE(QRect(widget->mapTo(form_.get(), QPoint()), widget->size()), rect);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (caption.isValid()) QCOMPARE(label->text(), caption.toString());
        // With plain text fixed, a caption that happens to contain markup characters is shown as
        // written and not interpreted.
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(label->wordWrap());
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        QCOMPARE(button->text(), caption.toString());
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // A default or auto-default button would answer Enter pressed in some other control.
        // keysInInputsPressNoButton tests the effect.
        QVERIFY(!button->isDefault());
        QVERIFY(!button->autoDefault());
    }
}

// A short list written out by hand, apart from kDesignedControls, so a slip made in that list and
// in the window alike would still show here.
void ConfigFormTest::captionsOfTheDesign_data() {
    QTest::addColumn<QString>("caption");
    QTest::newRow("Label1") << QStringLiteral("CALL OF DUTY - SERVER CONFIG");
    QTest::newRow("Label10") << QStringLiteral("WEAPONS ALLOWED");
    QTest::newRow("Label15") << QStringLiteral("MAP ROTATION");
    QTest::newRow("Label16") << QStringLiteral("Search and Destroy");
    QTest::newRow("Label22") << QStringLiteral("Behind Enemy Lines");
    QTest::newRow("Label23") << QStringLiteral("Retrieval Settings");
    QTest::newRow("Label33") << QStringLiteral("Team Deathmatch");
    QTest::newRow("Label36") << QStringLiteral("Deathmatch");
    QTest::newRow("Label39") << QStringLiteral(
        "This is a very simple program to use, all you need to do is plug in the values that you "
        "want for your server and hit save. When possible default values are given.");
    QTest::newRow("Command1") << QStringLiteral("EXIT");
    QTest::newRow("Command2") << QStringLiteral("SAVE");
    QTest::newRow("Command3") << QStringLiteral("ABOUT");
    QTest::newRow("Command4") << QStringLiteral("HELP");
}

void ConfigFormTest::captionsOfTheDesign() {
    QFETCH(QString, caption);
    QWidget* widget = form_->control(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY2(widget != nullptr, QTest::currentDataTag());
    // Labels and buttons both have a "text" property, so one check serves either class. A widget
    // without it gives an invalid value, which reads as an empty string and fails the comparison.
    const QVariant text = widget->property("text");
    QCOMPARE(text.toString(), caption);
}

// Collects every numeric address and host name in the three notes and requires each to belong to a
// range or domain set aside for examples.
void ConfigFormTest::notesPointNowhereReal() {
    // Addresses in the notes: documentation networks and the reserved example domain only.
    static const QRegularExpression ip(QStringLiteral(R"(\b\d+\.\d+\.\d+\.\d+\b)"));
    static const QRegularExpression reserved(
        QStringLiteral(R"(^(192\.0\.2|198\.51\.100|203\.0\.113)\.\d+$)"));
    // Finds dotted names that end in at least two lower-case letters. In a mail address the match
    // starts after the @, since that character is not in the set.
    static const QRegularExpression host(QStringLiteral(R"([\w-]+(\.[\w-]+)*\.[a-z]{2,}\b)"));
    int addresses = 0;
    for (const char* name : {"Label40", "Label44", "Label45"}) {
        auto* label = form_->control<QLabel>(QString::fromLatin1(name));
        QVERIFY2(label != nullptr, name);
        QString text = label->text();
        for (const auto& match : ip.globalMatch(text)) {
            QVERIFY2(reserved.match(match.captured()).hasMatch(), qPrintable(match.captured()));
            ++addresses;
        }
        text.remove(ip);
        for (const auto& match : host.globalMatch(text)) {
            QVERIFY2(match.captured().endsWith(QStringLiteral(".example")),
                     qPrintable(match.captured()));
            ++addresses;
        }
    }
    // Without a minimum, notes with no address at all, or patterns that matched nothing, would
    // pass the loops above unchecked.
    QVERIFY2(addresses >= 4, "the notes name the maker's mail, web and two servers");
}

// Pixel values written out by hand for a sample of controls, independent of inPixels. Command1's
// 9840, 7440, 975, 375 twips have to come out as 656, 496, 65, 25.
void ConfigFormTest::geometry_data() {
    QTest::addColumn<QRect>("rect");
    QTest::newRow("Label1") << QRect(8, 0, 713, 33);
    QTest::newRow("Label2") << QRect(16, 40, 97, 17);
    QTest::newRow("Text26") << QRect(120, 40, 593, 19);
    QTest::newRow("Text2") << QRect(400, 96, 81, 19);
    QTest::newRow("Combo1") << QRect(576, 96, 137, 21);
    QTest::newRow("Label24") << QRect(184, 248, 65, 17);
    QTest::newRow("Check37") << QRect(632, 192, 81, 17);
    QTest::newRow("Check8") << QRect(640, 352, 57, 17);
    QTest::newRow("Text25") << QRect(96, 504, 25, 19);
    QTest::newRow("Label39") << QRect(352, 384, 361, 41);
    QTest::newRow("Label45") << QRect(480, 464, 145, 17);
    QTest::newRow("Command2") << QRect(576, 496, 65, 25);
    QTest::newRow("Command1") << QRect(656, 496, 65, 25);
}

void ConfigFormTest::geometry() {
    QFETCH(QRect, rect);
    QWidget* widget = form_->control(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(widget != nullptr);
    showForm();
    // Measured afresh at each call and relative to the window, so that a move of the group a
    // control stands in would count as well.
    const auto onForm = [&] { return QRect(widget->mapTo(form_.get(), QPoint()), widget->size()); };
    QCOMPARE(onForm(), rect);
    // Nothing moves when the window changes size.
    form_->resize(300, 200);
    // Smaller than the design in both directions: Command1 at x 656 now lies outside a window 300
    // wide and still has to keep its place.
    QCOMPARE(onForm(), rect);
    form_->resize(1000, 800);
    // Larger than the design in both directions: the controls must not spread into the extra room.
    QCOMPARE(onForm(), rect);
}

// The end points keep their direction. Line3 runs from right to left, and lines() compares from
// and to separately, so swapping them fails. Several lines end at x 728, past the window's width
// of 725.
void ConfigFormTest::lines_data() {
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("Line1") << QPoint(0, 88) << QPoint(728, 88);
    QTest::newRow("Line3") << QPoint(728, 216) << QPoint(0, 216);
    QTest::newRow("Line4") << QPoint(168, 216) << QPoint(168, 528);
    QTest::newRow("Line2") << QPoint(336, 216) << QPoint(336, 528);
    QTest::newRow("Line5") << QPoint(168, 368) << QPoint(0, 368);
    QTest::newRow("Line7") << QPoint(168, 448) << QPoint(0, 448);
    QTest::newRow("Line6") << QPoint(336, 392) << QPoint(168, 392);
    QTest::newRow("Line10") << QPoint(528, 216) << QPoint(528, 376);
    QTest::newRow("Line8") << QPoint(336, 376) << QPoint(728, 376);
    QTest::newRow("Line9") << QPoint(336, 488) << QPoint(728, 488);
}

void ConfigFormTest::lines() {
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    auto* line =
        qobject_cast<LineWidget*>(form_->control(QString::fromLatin1(QTest::currentDataTag())));
    QVERIFY2(line != nullptr, "no line of that name");
    QCOMPARE(line->from(), from);
    QCOMPARE(line->to(), to);
    // Uniting two one-pixel squares includes both end points whichever comes first. Line3, from
    // 728,216 to 0,216, gives a span 729 wide and 1 high.
    const QRect span = QRect(from, QSize(1, 1)).united(QRect(to, QSize(1, 1)));
    // A slanted line would give a span with area, and the pixel check below expects every pixel of
    // it to be inked.
    QVERIFY(span.width() == 1 || span.height() == 1);
    QCOMPARE(line->focusPolicy(), Qt::NoFocus);

    // Every device pixel from one end point to the other, both included, in the window-text
    // colour, up to the window's edge where the line runs that far; at any scale factor.
    showForm();
    const QImage image = form_->grab().toImage();
    // A grab has more than one device pixel per window pixel on a scaled screen, so the loops
    // below count in device pixels.
    const int scale = qRound(image.devicePixelRatio());
    const QColor ink = form_->palette().color(QPalette::WindowText);
    // The part past the window's edge is not in the picture. For Line3 this cuts the span at x
    // 724.
    const QRect visible = span.intersected(form_->rect());
    // Takes in the whole thickness of the line: at scale 2, row 216 covers device rows 432 and
    // 433.
    for (int y = visible.top() * scale; y < (visible.bottom() + 1) * scale; ++y) {
        for (int x = visible.left() * scale; x < (visible.right() + 1) * scale; ++x) {
            QVERIFY2(image.pixelColor(x, y) == ink,
                     qPrintable(QStringLiteral("no ink at %1,%2 (scale %3)")
                                    .arg(x / scale)
                                    .arg(y / scale)
                                    .arg(scale)));
        }
    }
    // Lines that reach 728 have to be drawn up to the last column of the window, 724, with no gap
    // at the right.
    if (to.x() == 728 || from.x() == 728) QCOMPARE(visible.right(), form_->width() - 1);
    // The widget keeps its full length, including the four columns from 725 to 728 that the window
    // cuts off.
    QCOMPARE(line->geometry(), span);
}

// Walks the settings table instead of the design list, so each setting has to have a control. The
// form is not shown here: the defaults are in place as soon as it is built.
void ConfigFormTest::defaultsAfterLoad() {
    for (const SettingsField& field : settingsFieldTable()) {
        const QString name = toQString(field.control);
        QWidget* widget = form_->control(name);
        QVERIFY2(widget != nullptr, qPrintable("no control " + name));
        switch (field.kind) {
            case FieldKind::Text: {
                const QString text = qobject_cast<QLineEdit*>(widget)->text();
                // The expected text comes from the same table the rest of the program reads, so a
                // changed default needs no change here.
                QCOMPARE(text, QString::fromStdString(defaultText(field)));
                // A box left showing its own control name, such as Text26, was not filled at all.
                QVERIFY2(text != name, qPrintable(name + " shows its design text"));
                break;
            }
            case FieldKind::Check:
                QVERIFY2(qobject_cast<QCheckBox*>(widget)->isChecked() == defaultChecked(field),
                         qPrintable(name));
                // A third state would have no meaning for a setting that is either on or off.
                QCOMPARE(qobject_cast<QCheckBox*>(widget)->isTristate(), false);
                break;
            case FieldKind::Combo:
                QCOMPARE(qobject_cast<QComboBox*>(widget)->currentText(),
                         QStringLiteral("Behind Enemy Lines"));
                break;
        }
    }
    FIND(autoRate, QCheckBox, "Check23");
    // Stated outright because the loop compares with the table and would follow a changed default
    // without complaint.
    QVERIFY(!autoRate->isChecked());
}

// Spoils the list in three ways, an extra entry at the end, a duplicate at the front and typed
// text, then loads the defaults again. The seven entries must be replaced by the five real ones,
// not added to.
void ConfigFormTest::gameTypeListRefilledOnLoad() {
    FIND(combo, QComboBox, "Combo1");
    combo->addItem(QStringLiteral("junk"));
    combo->insertItem(0, QStringLiteral("Deathmatch"));
    combo->setEditText(QStringLiteral("typed"));
    form_->loadDefaults();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QCOMPARE(items, QStringList({"Behind Enemy Lines", "Deathmatch", "Retrieval",
                                 "Search and Destroy", "Team Deathmatch"}));
    // The typed text is gone as well: the first entry is selected again and shown.
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(combo->currentText(), QStringLiteral("Behind Enemy Lines"));
}

// Each row is a text that an editable combo box may change on its own: one differs from an entry
// only in case, one could be completed to "Team Deathmatch", one has a blank that trimming would
// lose, and one matches nothing.
void ConfigFormTest::comboKeepsTypedText_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("entry in lower case") << QStringLiteral("deathmatch");
    QTest::newRow("prefix of an entry") << QStringLiteral("Team");
    QTest::newRow("entry with a trailing blank") << QStringLiteral("Retrieval ");
    QTest::newRow("no entry at all") << QStringLiteral("Capture the Flag");
}

void ConfigFormTest::comboKeepsTypedText() {
    QFETCH(QString, typed);
    FIND(combo, QComboBox, "Combo1");
    QVERIFY(combo->isEditable());
    showForm();
    combo->setFocus();
    // The box opens with its default text; selecting it all lets the first key replace it, so that
    // only the typed text remains.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, typed);
    QCOMPARE(combo->currentText(), typed);
    // Return and Tab are the moments when Qt's combo box commits an edit and may swap it for a
    // matching entry, so the text is compared again after both.
    QTest::keyClick(combo, Qt::Key_Return);
    QTest::keyClick(combo, Qt::Key_Tab);
    QCOMPARE(combo->currentText(), typed);
    // An editable QComboBox normally adds the entered text to its list on Return. Five entries
    // means it did not.
    QCOMPARE(combo->count(), 5);
}

void ConfigFormTest::maskedBoxes_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("Text2") << QStringLiteral("Changeme");
    QTest::newRow("Text4") << QStringLiteral("Changeme2");
}

// Each masked box is checked twice, with the text it opens with and with one that contains blanks.
void ConfigFormTest::maskedBoxes() {
    QFETCH(QString, text);
    auto* box = form_->control<QLineEdit>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(box != nullptr);
    QCOMPARE(box->echoMode(), QLineEdit::Password);
    for (const QString& value : {text, QStringLiteral("a b\tc")}) {
        // The first value is not set, so the comparison after it also proves that the box opens
        // with the row's text.
        if (value != text) box->setText(value);
        QCOMPARE(box->text(), value);
        const QString shown = box->displayText();
        // One mask character for each character typed, blanks and tabs included: "a b\tc" has to
        // show five.
        QCOMPARE(shown.size(), value.size());
        QVERIFY(!shown.isEmpty());
        // All shown characters are the same one, so nothing about the text but its length can be
        // read.
        QCOMPARE(shown, QString(value.size(), shown.front()));
        // Guards against a mask character that is part of the value, with which the comparison
        // above would prove less.
        QVERIFY(!value.contains(shown.front()));
    }
}

// Compares three sources for every setting: the table, the label beside the input and what a
// screen reader is told.
void ConfigFormTest::inputsNamedByTheirLabels() {
    // The captions of the settings table name the same inputs as the window's labels; a screen
    // reader's name is the caption without its colon, with the group where one is shown.
    const QList<QLabel*> labels = form_->findChildren<QLabel*>();
    // Collects the names met so far. A name used twice leaves a listener unable to tell the inputs
    // apart; check boxes are let off this rule.
    QSet<QString> names;
    for (const SettingsField& field : settingsFieldTable()) {
        QWidget* input = form_->control(toQString(field.control));
        QVERIFY(input != nullptr);
        const QString caption = toQString(field.caption);
        QVERIFY2(!names.contains(input->accessibleName()) || field.kind == FieldKind::Check,
                 qPrintable(input->accessibleName() + " names two inputs"));
        names.insert(input->accessibleName());
        QVERIFY(!field.words.empty());
        QCOMPARE(input->accessibleDescription(), toQString(fieldDescription(field)));
        // The same text, broken into lines for the tooltip.
        QCOMPARE(input->toolTip().replace(u'\n', u' '), input->accessibleDescription());
        if (field.kind == FieldKind::Check) {
            // A check box shows its caption itself, with no colon and no separate label, so the
            // label checks below do not apply to it.
            QCOMPARE(qobject_cast<QCheckBox*>(input)->text(), caption);
            continue;
        }
        // Drops the colon and then adds the group. "Score Limit:" in Behind Enemy Lines becomes
        // "Score Limit (Behind Enemy Lines)", which keeps it apart from the other game types'
        // limits.
        QString name = caption.chopped(1);
        if (!field.group.empty()) name += " (" + toQString(field.group) + ")";
        QCOMPARE(input->accessibleName(), name);
        // The label has to match both by buddy and by text. Several labels share a text such as
        // "Time Limit:", so the text alone would not show which input is meant.
        const auto buddies = std::count_if(labels.begin(), labels.end(), [&](QLabel* label) {
            return label->buddy() == input && label->text() == caption;
        });
        QVERIFY2(buddies == 1, qPrintable(toQString(field.control) + " has no label"));
    }
    // One name in full, as a listener hears it, independent of the way the loop puts names
    // together.
    QCOMPARE(form_->control(QStringLiteral("Text20"))->accessibleName(),
             QStringLiteral("Score Limit (Behind Enemy Lines)"));
}

void ConfigFormTest::accessibleTree() {
    // The window is a frame; the game types, the maps and the weapons are groups named by their
    // headings, each holding its heading and inputs; the lines are left out.
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form_.get());
    QCOMPARE(window->role(), QAccessible::Window);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Zedevi COD"));
    QStringList groups;
    for (int i = 0; i < window->childCount(); ++i) {
        QAccessibleInterface* child = window->child(i);
        QVERIFY(!child->object()->inherits("zcod::LineWidget"));
        // The form has not been shown, so isVisible would be false for every child. isHidden is
        // true only for those hidden in their own right, such as HELP and ABOUT.
        QVERIFY(!qobject_cast<QWidget*>(child->object())->isHidden());
        // Asking for a child by index and asking for the index of that child must agree, or a
        // reader stepping through the window would lose its place.
        QCOMPARE(window->indexOfChild(child), i);
        // Groups are examined further; controls that stand directly on the window end here.
        if (child->role() != QAccessible::Grouping) continue;
        const QString name = child->text(QAccessible::Name);
        groups.append(name);
        // Takes the first label in the group, so the heading has to come before the labels of the
        // inputs.
        const auto* heading = child->object()->findChild<QLabel*>();
        QVERIFY(heading != nullptr);
        QCOMPARE(heading->text(), name);
    }
    QCOMPARE(groups, QStringList({"Search and Destroy", "Team Deathmatch", "Deathmatch",
                                  "Retrieval Settings", "Behind Enemy Lines", "MAP ROTATION",
                                  "WEAPONS ALLOWED"}));
    // 117 shown controls, 71 of them in the seven groups.
    QCOMPARE(window->childCount(), 117 - 71 + 7);
    // The Game Type box keeps its name whatever its text.
    FIND(combo, QComboBox, "Combo1");
    combo->setEditText(QStringLiteral("Deathmatch"));
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(combo);
    QCOMPARE(box->role(), QAccessible::ComboBox);
    QCOMPARE(box->text(QAccessible::Name), QStringLiteral("Game Type"));
    // The name stays with the label's words while the value follows the text, so a reader can
    // speak both.
    QCOMPARE(box->text(QAccessible::Value), QStringLiteral("Deathmatch"));
}

// Walks the whole ring of 72 stops with Tab and then back with Shift+Tab. The hidden HELP and
// ABOUT buttons are not in the list and so must not take the focus.
void ConfigFormTest::tabOrder() {
    // clang-format off
    const QStringList order{
        "Text26", "Text27",
        "Text7", "Check23", "Text6",
        "Check22", "Check21", "Check20", "Check19", "Check18", "Check17",
        "Combo1", "Text5", "Text4", "Text3", "Text2", "Text1",
        "Check36", "Text28", "Text29", "Text30", "Text31", "Text32",
        "Check24", "Check25", "Check26", "Check27", "Check28", "Check29",
        "Check30", "Check31", "Check32", "Check33", "Check34", "Check35",
        "Text8", "Text9", "Text10", "Text11", "Text12", "Text13", "Text14", "Text15", "Text16",
        "Text17", "Text18", "Text19", "Text20", "Text21", "Text22", "Text23", "Text24", "Text25",
        "Command1", "Command2",
        "Check1", "Check2", "Check3", "Check4", "Check5", "Check6", "Check7", "Check8",
        "Check9", "Check10", "Check11", "Check12", "Check13", "Check14", "Check15", "Check16",
        "Check37"};
    // clang-format on
    showForm();
    // Gives a placeholder when nothing has the focus, so that a failed comparison says so.
    const auto focused = [] {
        QWidget* widget = QApplication::focusWidget();
        return widget != nullptr ? widget->objectName() : QStringLiteral("(none)");
    };
    QCOMPARE(focused(), QStringLiteral("Text26"));
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The remainder closes the ring: the 72nd Tab leaves Check37 and has to arrive at Text26
        // again.
        QCOMPARE(focused(), order[i % order.size()]);
    }
    // Starts from Text26, where the loop above ended, so the first step back leads to the last
    // entry, Check37.
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focused(), order[i]);
    }
}

void ConfigFormTest::keysInInputsPressNoButton_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    // One plain box, one masked box, two check boxes and the combo box, each with three keys: 15
    // rows.
    for (const char* name : {"Text26", "Text2", "Check23", "Check1", "Combo1"}) {
        for (const auto& [keyName, key] : {std::pair{"Return", Qt::Key_Return},
                                           {"Enter", Qt::Key_Enter},
                                           {"Escape", Qt::Key_Escape}}) {
            // Not addRow("%s %s"): GCC 12 at -O3 takes keyName for null (-Wformat-overflow).
            const QByteArray row = QByteArray(name) + ' ' + keyName;
            QTest::newRow(row.constData()) << QString::fromLatin1(name) << int(key);
        }
    }
}

void ConfigFormTest::keysInInputsPressNoButton() {
    QFETCH(QString, control);
    QFETCH(int, key);
    FIND(exitButton, QPushButton, "Command1");
    FIND(saveButton, QPushButton, "Command2");
    // Both spies are in place before the window is shown, so a click set off by showing or
    // focusing would be counted too.
    QSignalSpy exit(exitButton, &QPushButton::clicked);
    QSignalSpy save(saveButton, &QPushButton::clicked);
    showForm();
    QWidget* widget = form_->control(control);
    QVERIFY(widget != nullptr);
    widget->setFocus();
    // The key is sent to the widget directly; checking the focus first makes it the same case as a
    // user's key press.
    QCOMPARE(QApplication::focusWidget(), widget);
    QTest::keyClick(widget, Qt::Key(key));
    QCOMPARE(exit.count(), 0);
    QCOMPARE(save.count(), 0);
    // Escape closes a dialog by default. This window has to stay open.
    QVERIFY(form_->isVisible());
}

void ConfigFormTest::keysOnFocusedButtonClickIt_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("other");
    QTest::addColumn<int>("key");
    // Each button is paired with the other one, which must stay quiet: two pairs and three keys
    // give six rows.
    for (const auto& [button, other] :
         {std::pair{"Command1", "Command2"}, {"Command2", "Command1"}}) {
        for (const auto& [keyName, key] : {std::pair{"Return", Qt::Key_Return},
                                           {"Enter", Qt::Key_Enter},
                                           {"Space", Qt::Key_Space}}) {
            QTest::addRow("%s %s", button, keyName)
                << QString::fromLatin1(button) << QString::fromLatin1(other) << int(key);
        }
    }
}

// Return and Enter have to work although controlsOfTheDesign requires autoDefault to be off, the
// property through which a plain QPushButton answers them.
void ConfigFormTest::keysOnFocusedButtonClickIt() {
    QFETCH(QString, button);
    QFETCH(QString, other);
    QFETCH(int, key);
    auto* pressed = form_->control<QPushButton>(button);
    auto* notPressed = form_->control<QPushButton>(other);
    QVERIFY2(pressed != nullptr && notPressed != nullptr, "no such button");
    QSignalSpy clicks(pressed, &QPushButton::clicked);
    QSignalSpy otherClicks(notPressed, &QPushButton::clicked);
    showForm();
    pressed->setFocus();
    // keyClick sends a press and a release. Both are needed, as a button reacts to Space when the
    // key is let go.
    QTest::keyClick(pressed, Qt::Key(key));
    QCOMPARE(clicks.count(), 1);
    // The key belongs to the focused button alone and must not be passed on to its neighbour.
    QCOMPARE(otherClicks.count(), 0);
}

// Checks which font is really used for each control of the layout, not just which one was asked
// for.
void ConfigFormTest::designFontsUseTheStandInFace() {
    if (QFontDatabase::families().contains(kClassicFace)) {
        QSKIP("the design face itself is installed");
    }
    for (const ControlDesign& design : configFormControls()) {
        const QWidget* widget = form_->control(toQString(design.name));
        QVERIFY(widget != nullptr);
        // QFontInfo describes the font the system matched; widget->font() still holds the request
        // and would name the wanted face even where it is not installed.
        const QFontInfo info(widget->font());
        // Compares the start of the name only, so text after the family name does not matter.
        QVERIFY2(info.family().startsWith(kClassicFaceStandIn),
                 qPrintable(toQString(design.name) + " uses " + info.family()));
        QCOMPARE(info.bold(), design.font.bold);
        QCOMPARE(widget->font().underline(), design.font.underline);
        QCOMPARE(widget->font().pointSizeF(), design.font.points);
    }
}

// Rows come from the layout table, so a label or check box added there is measured without a
// change here. The other kinds of control have no running caption to cut off.
void ConfigFormTest::captionsFit_data() {
    QTest::addColumn<QString>("name");
    for (const ControlDesign& design : configFormControls()) {
        if (design.kind == ControlKind::Label || design.kind == ControlKind::CheckBox) {
            QTest::newRow(design.name.data()) << toQString(design.name);
        }
    }
}

// Check boxes are judged by adding up widths, labels by wrapping and then by comparing pixels of
// the shown window.
void ConfigFormTest::captionsFit() {
    QFETCH(QString, name);
    QWidget* widget = form_->control(name);
    QVERIFY(widget != nullptr);
    const QFontMetrics metrics(widget->font());
    const QRect box = widget->rect();
    const auto why = [&](int need, int room) {
        return qPrintable(QStringLiteral("%1 needs %2 px, has %3").arg(name).arg(need).arg(room));
    };

    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        const QStyle* style = check->style();
        // The style decides how wide the indicator and the gap after it are, so both are asked
        // from it. Check23, for one, has 81 pixels for indicator, gap and text together.
        const int need = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) +
                         style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check) +
                         metrics.horizontalAdvance(check->text());
        QVERIFY2(need <= box.width(), why(need, box.width()));
        QVERIFY2(metrics.height() <= box.height(), why(metrics.height(), box.height()));
        // A check box draws its caption on one line, so the wrapping and ink checks below are for
        // labels.
        return;
    }

    auto* label = qobject_cast<QLabel*>(widget);
    QVERIFY(label != nullptr);
    // Wrapped at word boundaries, no line is wider than the box.
    const QRect wrapped = metrics.boundingRect(
        QRect(0, 0, box.width(), 1 << 20), static_cast<int>(Qt::TextWordWrap | label->alignment()),
        label->text());
    // The height given above is practically unlimited, so width is the only limit. Lines break
    // between words, which leaves a single word wider than the box as the way to fail here.
    QVERIFY2(wrapped.width() <= box.width(), why(wrapped.width(), box.width()));
    // Drawn as the label draws it but unclipped, all of its ink, underline included, lies
    // inside the box, and the shown window's pixels hold all of it: no line is cut off.
    showForm();
    // The result is empty when the caption is whole; otherwise it describes the ink that is cut
    // off, and that text becomes the failure message.
    const QString cut = test::captionCut(*form_, *label);
    QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut));
}

// On a screen with room for the window, as in every other case of this test: no bar, nothing
// moved, the window at the design's size.
void ConfigFormTest::wholeScreenShowsEverythingUnscrolled() {
    const QSize design(725, 529);
    // The available geometry leaves out areas that panels reserve, so it is the room a window can
    // really use.
    const QSize room = form_->screen()->availableGeometry().size();
    // The exact opposite of the condition in smallScreenScrollsToEveryControl, so one of the two
    // runs on a given screen and the other is skipped.
    if (room.width() < design.width() || room.height() < design.height()) {
        QSKIP("the screen is smaller than the window");
    }
    showForm();
    QCOMPARE(form_->size(), design);
    auto* scroller = form_->findChild<WindowScroller*>();
    QVERIFY(scroller != nullptr);
    QVERIFY(!scroller->horizontalBar().isVisible());
    QVERIFY(!scroller->verticalBar().isVisible());
    QCOMPARE(scroller->offset(), QPoint(0, 0));
}

// A screen smaller than the window (run with a small offscreen screen): the window fits the
// screen, and every control can be scrolled into view by the bars and clicked there; Tab
// brings each focused control into view by itself.
void ConfigFormTest::smallScreenScrollsToEveryControl() {
    const QSize room = form_->screen()->availableGeometry().size();
    if (room.width() >= 725 && room.height() >= 529) QSKIP("the screen has room for the window");
    showForm();
    // The whole window, frame included, on the screen.
    const QSize framed = form_->frameGeometry().size();
    // Without a frame the size check that follows would say nothing about whether the frame fits.
    QVERIFY2(framed != form_->size(), "the test's screen gives windows no frame");
    QVERIFY2(room.width() >= framed.width() && room.height() >= framed.height(),
             qPrintable(QStringLiteral("%1x%2 framed window on a %3x%4 screen")
                            .arg(framed.width())
                            .arg(framed.height())
                            .arg(room.width())
                            .arg(room.height())));
    auto* scroller = form_->findChild<WindowScroller*>();
    QVERIFY(scroller != nullptr);
    QScrollBar& across = scroller->horizontalBar();
    QScrollBar& down = scroller->verticalBar();
    QVERIFY(down.isVisible() || across.isVisible());
    // The part of the window that no bar covers. A visible bar's own position marks where the view
    // ends; without a bar it reaches to the window's edge.
    const QRect view(0, 0, down.isVisible() ? down.x() : form_->width(),
                     across.isVisible() ? across.y() : form_->height());
    const auto inView = [&](const QWidget& control) {
        return view.contains(QRect(control.mapTo(form_.get(), QPoint()), control.size()));
    };
    for (const ControlDesign& design : configFormControls()) {
        // Labels and hidden controls cannot be operated, so they need not be reachable one by one.
        if (design.kind == ControlKind::Label || design.hidden) continue;
        QWidget* control = form_->control(toQString(design.name));
        QVERIFY(control != nullptr);
        // By the mouse: move the bars as far as it takes, then the control is whole in view.
        const QRect atDesign = pixelRect(design);
        // Scrolls just far enough to bring the right edge in. Command1 ends at 656 + 65 = 721, so
        // a view 640 wide moves by 81; a control that already fits gives a negative number, raised
        // to 0.
        across.setValue(std::max(0, atDesign.right() + 1 - view.width()));
        down.setValue(std::max(0, atDesign.bottom() + 1 - view.height()));
        QVERIFY2(inView(*control), qPrintable(toQString(design.name) + " out of view"));
        // Adding the offset back has to give the design position, which shows that scrolling moved
        // the content as one piece and changed no size.
        QCOMPARE(QRect(control->mapTo(form_.get(), QPoint()) + scroller->offset(), control->size()),
                 atDesign);
        // Nothing, a bar least of all, lies over it where the mouse would go.
        QWidget* hit = form_->childAt(control->mapTo(form_.get(), control->rect().center()));
        // childAt returns the innermost widget, which may be a part of the control, such as the
        // line edit inside the combo box.
        QVERIFY2(hit == control || control->isAncestorOf(hit),
                 qPrintable(toQString(design.name) + " is covered"));
    }
    // SAVE, out at the window's bottom right, clicked where the scrolled window shows it.
    auto* save = form_->control<QPushButton>(QStringLiteral("Command2"));
    // Both bars at their ends show the bottom right corner of the design, where SAVE stands.
    across.setValue(across.maximum());
    down.setValue(down.maximum());
    QVERIFY(inView(*save));
    QSignalSpy clicks(save, &QPushButton::clicked);
    // Opens the save dialog for real; with no answer prepared in init it is cancelled and nothing
    // is written.
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1);
    // A wheel turn that reaches the window (no control took it) scrolls it down.
    down.setValue(0);
    // Qt counts wheel turns in eighths of a degree, and 120 of them are one notch of a common
    // wheel; the minus sign turns it towards the user.
    QWheelEvent wheel(QPointF(5, 5), form_->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form_.get(), &wheel);
    QVERIFY(down.value() > 0);
    // By the keyboard: from the top, Tab after Tab, the focused control is in view.
    across.setValue(0);
    down.setValue(0);
    form_->control(QStringLiteral("Text26"))->setFocus();
    // 72 is the number of stops in tabOrder, so this goes once round and includes the jump from
    // the last control back to the first.
    for (int stop = 0; stop < 72; ++stop) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused != nullptr);
        QVERIFY2(inView(*focused), qPrintable(focused->objectName() + " focused out of view"));
    }
}

// Large text on a screen smaller than the window (run at QT_FONT_DPI=192 on 1280 x 900): the
// window opens at its top left, where its first captions are, though the focused host name
// box runs past the view's right edge; the first Tab brings the next box into view.
void ConfigFormTest::smallScreenOpensAtTopLeft() {
    form_->show();
    // With no window manager to activate it (Xvfb), as the About window's button does.
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    form_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    auto* scroller = form_->findChild<WindowScroller*>();
    QVERIFY(scroller != nullptr);
    const QScrollBar& across = scroller->horizontalBar();
    if (!across.isVisible()) QSKIP("the screen is wide enough for the window");
    // Giving the first box the focus must not scroll the window at opening, as Tab does later.
    QCOMPARE(scroller->offset(), QPoint(0, 0));
    QWidget* hostName = form_->control(QStringLiteral("Text26"));
    QCOMPARE(QApplication::focusWidget(), hostName);
    // The x just past the control's right edge, in window coordinates. A value up to the view's
    // width means the right end is in view.
    const auto rightEnd = [&](const QWidget& control) {
        return control.mapTo(form_.get(), QPoint(control.width(), 0)).x();
    };
    // Makes sure the case is the intended one: if the box fitted, an offset of zero would prove
    // nothing. The horizontal bar is as wide as the view, so its width serves as the limit.
    QVERIFY2(rightEnd(*hostName) > across.width(), "the focused box is wholly in view");
    // Where both bars meet, the content does not show through.
    if (const QScrollBar& down = scroller->verticalBar(); down.isVisible()) {
        // One pixel in from the start of both bars lies in the square that neither of them covers.
        const QWidget* atCorner = form_->childAt(down.x() + 1, across.y() + 1);
        QVERIFY(atCorner != nullptr);
        QCOMPARE(atCorner->objectName(), QStringLiteral("ScrollCorner"));
    }
    QTest::keyClick(hostName, Qt::Key_Tab);
    QWidget* motd = form_->control(QStringLiteral("Text27"));
    QCOMPARE(QApplication::focusWidget(), motd);
    // Moved by Tab alone, since no bar was touched: the view follows the focus from here on.
    QVERIFY(scroller->offset().x() > 0);
    QVERIFY(rightEnd(*motd) <= across.width());
}

// Changes a setting first, so the test would also notice a question about unsaved changes standing
// in the way of EXIT.
void ConfigFormTest::exitEndsTheProgram() {
    FIND(hostName, QLineEdit, "Text26");
    FIND(exitButton, QPushButton, "Command1");
    showForm();
    hostName->setText(QStringLiteral("changed, not saved"));
    QCOMPARE(test::runEventLoop([exitButton] { exitButton->click(); }), 0);
}

// Closing the window has to end the event loop with the same result as EXIT, 0.
void ConfigFormTest::closeBoxEndsTheProgram() {
    showForm();
    QCOMPARE(test::runEventLoop([this] { form_->close(); }), 0);
    // The closed form can still be asked, because it does not delete itself on close.
    QVERIFY(!form_->isVisible());
}

QTEST_MAIN(ConfigFormTest)
#include "config_form_test.moc"
