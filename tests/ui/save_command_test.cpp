// The SAVE command of the main window, driven through a scripted dialog, its warnings
// recorded from the real message boxes.
#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): SIGPIPE is POSIX's
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>
#include <optional>
#include <thread>

#include "config/config_writer.h"
#include "dialog_answers.h"
#include "left_over_windows.h"
#include "tests/config/child_process.h"
#include "ui/accessibility.h"
#include "ui/common_dialog.h"
#include "ui/config_form.h"
#include "ui/look_and_feel.h"

using namespace Qt::StringLiterals;

namespace {

// A message box shown (a warning, or the game type's information), with the window's focused
// control, the box's buttons and line 14 of the saved file while it was up. cppcheck does not
// follow the fields' reads through the test's list of them.
struct Warning {
    QString title;                               // cppcheck-suppress unusedStructMember
    QString text;                                // cppcheck-suppress unusedStructMember
    QMessageBox::Icon icon;                      // cppcheck-suppress unusedStructMember
    QString focusedWhileShown;                   // cppcheck-suppress unusedStructMember
    QList<QMessageBox::StandardButton> buttons;  // cppcheck-suppress unusedStructMember
    QByteArray gameTypeLineWhileShown;           // cppcheck-suppress unusedStructMember
};

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's lines without their CR LF; element 0 is line 1.
QList<QByteArray> fileLines(const QByteArray& file) {
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    return lines;
}

// Line 14 of a saved file; nothing for a FIFO, whose reading would wait for a writer.
QByteArray gameTypeLineOf(const QString& path) {
    return QFileInfo(path).isFile() ? fileLines(readFile(path)).value(13) : QByteArray();
}

QByteArray rotation(const QByteArray& code, const QList<QByteArray>& maps) {
    QByteArray rotation = "set sv_maprotation \"";
    for (const QByteArray& map : maps) rotation += "gametype " + code + " map " + map + ' ';
    return rotation + '"';
}

QList<QByteArray> allMaps() {
    return {"mp_brecourt", "mp_carentan", "mp_chateau", "mp_dawnville", "mp_depot",  "mp_harbor",
            "mp_hurtgen",  "mp_pavlov",   "mp_powcamp", "mp_railyard",  "mp_rocket", "mp_ship"};
}

}  // namespace

class SaveCommandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        zcod::installAccessibility();  // as main does
        zcod::installLookAndFeel();
    }

    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        script_ = {};
        warnings_.clear();
        form_ = std::make_unique<zcod::ConfigForm>();
        zcod::test::answerFrom(form_->cdlfiles(), script_);
        warningAnswers_.emplace(
            [this](QMessageBox& box) {
                const QWidget* focused = box.parentWidget()->focusWidget();
                QList<QMessageBox::StandardButton> buttons;
                for (QAbstractButton* button : box.buttons()) {
                    buttons.append(box.standardButton(button));
                }
                warnings_.append({box.windowTitle(), box.text(), box.icon(),
                                  focused != nullptr ? focused->objectName() : QString(), buttons,
                                  gameTypeLineOf(savedTo_)});
                box.button(QMessageBox::Ok)->click();
            },
            zcod::test::ModalScript<QMessageBox>::Runs::Every);
    }

    void cleanup() {
        warningAnswers_.reset();
        form_.reset();
        ZCOD_VERIFY_NO_WINDOW_LEFT();
    }

    void savesTheDefaultWindowAsTheDefaultFile() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        save(path);
        QVERIFY2(warnings_.isEmpty(), qPrintable(firstWarning()));
        const QByteArray golden = readFile(QStringLiteral(ZCOD_GOLDEN_DIR "/default.cfg"));
        QVERIFY2(!golden.isEmpty(), "golden default.cfg missing");
        QCOMPARE(readFile(path), golden);
        QCOMPARE(text(u"Text6"_s), u"9000"_s);
    }

    void savesWhatTheWindowShows() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        setText(u"Text26"_s, u"Zedevi test"_s);
        setChecked(u"Check5"_s, false);   // Kar 98 Sniper
        setChecked(u"Check30"_s, false);  // Hurtgen
        setChecked(u"Check37"_s, true);   // Kill Cam On
        setGameType(u"deathmatch"_s);     // no entry is equal: no code yet
        save(path);
        QList<QByteArray> maps = allMaps();
        maps.removeAll("mp_hurtgen");
        QList<QByteArray> lines = fileLines(readFile(path));
        QCOMPARE(lines.size(), 113);
        QCOMPARE(lines[5], "set sv_hostname \"Zedevi test\"");
        QCOMPARE(lines[13], "set g_gametype \"\"");
        QCOMPARE(lines[98], "set scr_allow_kar98ksniper \"0\"");
        QCOMPARE(lines[112], rotation("", maps));

        setGameType(u"Search and Destroy"_s);
        save(path);
        lines = fileLines(readFile(path));
        QCOMPARE(lines[13], "set g_gametype \"sd\"");
        QCOMPARE(lines[112], rotation("sd", maps));

        setGameType(u"deathmatch"_s);  // keeps the code of the last save that matched
        save(path);
        QCOMPARE(fileLines(readFile(path))[13], "set g_gametype \"sd\"");
        QCOMPARE(form_->GameTypeCode(), "sd");
        // Both saves of "deathmatch" tell which game type the file holds; nothing warns.
        QCOMPARE(warnings_.size(), 2);
        for (const Warning& shown : std::as_const(warnings_)) {
            QCOMPARE(shown.icon, QMessageBox::Information);
        }
    }

    // A typed game type that names none of the list: the file is written as the rules say
    // (the carried code, or none in a first save), then an information box with one OK button
    // says which game type the file holds.
    void gameTypeThatNamesNoneIsTold_data() {
        QTest::addColumn<QString>("earlier");  // the game type of an earlier save, if any
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("line14");
        QTest::addColumn<QString>("holds");
        QTest::newRow("first save")
            << QString() << u"tdm"_s << QByteArray("set g_gametype \"\"") << u"none"_s;
        QTest::newRow("after Search and Destroy")
            << u"Search and Destroy"_s << u"tdm"_s << QByteArray("set g_gametype \"sd\"")
            << u"Search and Destroy"_s;
        QTest::newRow("name in lower case")
            << u"Team Deathmatch"_s << u"behind enemy lines"_s
            << QByteArray("set g_gametype \"tdm\"") << u"Team Deathmatch"_s;
    }

    void gameTypeThatNamesNoneIsTold() {
        QFETCH(QString, earlier);
        QFETCH(QString, typed);
        QFETCH(QByteArray, line14);
        QFETCH(QString, holds);
        const QString path = dir_->filePath(u"server.cfg"_s);
        if (!earlier.isEmpty()) {
            setGameType(earlier);
            save(path);
            QVERIFY2(warnings_.isEmpty(), qPrintable(firstWarning()));  // a name of the list
        }
        setGameType(typed);
        save(path);
        QCOMPARE(fileLines(readFile(path)).value(13), line14);
        QCOMPARE(warnings_.size(), 1);
        const Warning& told = warnings_[0];
        QCOMPARE(told.icon, QMessageBox::Information);
        QCOMPARE(told.title, u"Zedevi COD"_s);
        QCOMPARE(told.buttons, QList<QMessageBox::StandardButton>{QMessageBox::Ok});
        QCOMPARE(told.gameTypeLineWhileShown, line14);  // shown once the file is written
        QCOMPARE(told.text,
                 u"The file holds the game type: %1.\n\n\"%2\" is none of the five game types: "
                 u"Behind Enemy Lines, Deathmatch, Retrieval, Search and Destroy and Team "
                 u"Deathmatch."_s.arg(holds, typed));
    }

    // A refused or failed save shows only its warning, whatever the game type.
    void unsavedFileTellsNoGameType_data() {
        QTest::addColumn<bool>("refused");
        QTest::newRow("refused value") << true;
        QTest::newRow("folder of that name") << false;
    }

    void unsavedFileTellsNoGameType() {
        QFETCH(bool, refused);
        const QString path = dir_->filePath(u"server.cfg"_s);
        if (refused) {
            setText(u"Text26"_s, u"My \"best\" server"_s);
        } else {
            QVERIFY(QDir(dir_->path()).mkdir(u"server.cfg"_s));
        }
        setGameType(u"tdm"_s);
        save(path);
        QCOMPARE(warnings_.size(), 1);
        QCOMPARE(warnings_[0].icon, QMessageBox::Warning);
    }

    void refusesAValueThatWouldBreakTheFile_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("named");
        QTest::newRow("double quote in the host name")
            << u"Text26"_s << u"My \"best\" server"_s << u"\"Server Host Name:\""_s;
        // setText lets a line break past the text box: the core still refuses it
        QTest::newRow("line break in the client count")
            << u"Text1"_s << u"3\n2"_s << u"\"Maximum Clients:\""_s;
        // What Windows-1252 cannot hold is named, as typed, not written as "?".
        QTest::newRow("Polish letter in the host name")
            << u"Text26"_s << u"\u0141\u00f3d\u017a Server"_s
            << u"\"Server Host Name:\" holds \"\u0141\" (U+0141)"_s;
        QTest::newRow("Persian digits in the client count")
            << u"Text1"_s << u"\u06f3\u06f2"_s
            << u"\"Maximum Clients:\" holds \"\u06f3\" (U+06F3), a digit the server would not "
               u"read: use the digits 0-9."_s;
        QTest::newRow("pasted blank after the address")
            << u"Text5"_s << u"1.2.3.4 "_s << u"\"Server IP:\" holds a space"_s;
    }

    void refusesAValueThatWouldBreakTheFile() {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, named);
        const QString path = dir_->filePath(u"server.cfg"_s);
        setText(control, value);
        save(path);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(warnings_.size(), 1);
        // SAVE keeps the focus while the warning is up; then it goes to the field named.
        QCOMPARE(warnings_[0].focusedWhileShown, u"Command2"_s);
        QCOMPARE(form_->focusWidget(), form_->control(control));
        QCOMPARE(warnings_[0].title, u"Zedevi COD"_s);
        QCOMPARE(warnings_[0].icon, QMessageBox::Warning);
        QVERIFY2(warnings_[0].text.startsWith(u"The file \"%1\" was not saved.\n\n"_s.arg(path)),
                 qPrintable(warnings_[0].text));
        QVERIFY2(warnings_[0].text.contains(named), qPrintable(warnings_[0].text));
        QCOMPARE(text(control), value);
    }

    void autoRatePutsTheComputedRateIntoMaxRate() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        setChecked(u"Check23"_s, true);
        save(path);
        QVERIFY2(warnings_.isEmpty(), qPrintable(firstWarning()));
        QCOMPARE(text(u"Text6"_s), u"6016"_s);
        QCOMPARE(fileLines(readFile(path)).value(27), "sv_maxrate \"6016\"");
    }

    void autoRateThatCannotBeComputedKeepsMaxRateAndFile() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        QVERIFY(writeFile(path, "old\r\n"));
        setChecked(u"Check23"_s, true);
        setText(u"Text1"_s, u"0"_s);
        save(path);
        QCOMPARE(text(u"Text6"_s), u"9000"_s);
        QCOMPARE(readFile(path), "old\r\n");
        QCOMPARE(warnings_.size(), 1);
        QVERIFY2(warnings_[0].text.contains(u"Maximum Clients"_s), qPrintable(warnings_[0].text));
        QCOMPARE(form_->focusWidget(), form_->control(u"Text1"_s));
    }

    // The rate is computed before any value is checked, wherever the refused value stands.
    void computedRateShowsWhateverIsRefused_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        // Search and Destroy grace period, after the max rate
        QTest::newRow("after the rate's line") << u"Text8"_s << u"2\"0"_s;
        QTest::newRow("before it") << u"Text26"_s << u"\u0141\u00f3d\u017a"_s;
    }

    void computedRateShowsWhateverIsRefused() {
        QFETCH(QString, control);
        QFETCH(QString, value);
        const QString path = dir_->filePath(u"server.cfg"_s);
        setChecked(u"Check23"_s, true);
        setText(control, value);
        save(path);
        QCOMPARE(text(u"Text6"_s), u"6016"_s);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(warnings_.size(), 1);
        QCOMPARE(form_->focusWidget(), form_->control(control));
    }

    // A client count in Persian digits reads as 0 for the rate, which then fails: the warning
    // names the digits, not the rate.
    void refusedValueSpeaksBeforeAFailedRate() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        setChecked(u"Check23"_s, true);
        setText(u"Text1"_s, u"\u06f3\u06f2"_s);
        save(path);
        QCOMPARE(text(u"Text6"_s), u"9000"_s);
        QCOMPARE(warnings_.size(), 1);
        QVERIFY2(warnings_[0].text.contains(u"use the digits 0-9"_s), qPrintable(firstWarning()));
        QCOMPARE(form_->focusWidget(), form_->control(u"Text1"_s));
    }

    // A combining accent, as some input methods and pastes give it, is composed into the
    // character the code page holds.
    void composesWhatIsTyped() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        setText(u"Text27"_s, u"Cafe\u0301 Lo\u0308we"_s);
        save(path);
        QVERIFY2(warnings_.isEmpty(), qPrintable(firstWarning()));
        QCOMPARE(fileLines(readFile(path)).value(6), "set scr_motd \"Caf\xE9 L\xF6we\"");
        QCOMPARE(text(u"Text27"_s), u"Cafe\u0301 Lo\u0308we"_s);  // the box shows what was typed
    }

    void cancelWritesNothing() {
        cancel();  // the first save: no name yet
        QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());

        const QString path = dir_->filePath(u"server.cfg"_s);
        save(path);
        const QByteArray saved = readFile(path);
        setText(u"Text26"_s, u"Changed"_s);
        setChecked(u"Check23"_s, true);
        cancel();
        QCOMPARE(readFile(path), saved);
        QCOMPARE(text(u"Text6"_s), u"9000"_s);
        QCOMPARE(text(u"Text26"_s), u"Changed"_s);
        QCOMPARE(script_.shown.size(), 3);  // every SAVE shows the dialog again
        QVERIFY2(warnings_.isEmpty(), qPrintable(firstWarning()));
    }

    void unwritableTargetWarnsAndALaterSaveSucceeds_data() {
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("why");
        QTest::newRow("read-only file") << false << u"Permission denied."_s;
        QTest::newRow("folder of that name") << true << u"Is a directory."_s;
    }

    void unwritableTargetWarnsAndALaterSaveSucceeds() {
        QFETCH(bool, folder);
        QFETCH(QString, why);
        const QString blocked = dir_->filePath(u"blocked.cfg"_s);
        if (folder) {
            QVERIFY(QDir(dir_->path()).mkdir(u"blocked.cfg"_s));
        } else {
            QVERIFY(writeFile(blocked, "old\r\n"));
            QVERIFY(QFile::setPermissions(blocked, QFile::ReadOwner | QFile::ReadGroup));
        }
        save(blocked);
        QCOMPARE(warnings_.size(), 1);
        // The window names the file once; the reason says what went wrong.
        QCOMPARE(
            warnings_[0].text,
            u"The file \"%1\" was not saved.\n\nCould not write the file: %2"_s.arg(blocked, why));
        if (!folder) QCOMPARE(readFile(blocked), "old\r\n");

        const QString other = dir_->filePath(u"other.cfg"_s);
        save(other);
        QCOMPARE(warnings_.size(), 1);
        QCOMPARE(fileLines(readFile(other)).size(), 113);
        if (!folder) QVERIFY(QFile::setPermissions(blocked, QFile::ReadOwner | QFile::WriteOwner));
    }

    // A name of 252 letters and ".cfg", one more than a file name may have: the save fails and
    // the warning, within the screen, wraps the path inside its text's box.
    void tooLongNameWrapsInsideTheWarning() {
        const QString path = dir_->filePath(QString(252, u'n') + u".cfg"_s);
        QRect box;
        QRect screen;
        QString shown;
        bool fits = false;
        warningAnswers_.emplace([&](QMessageBox& warning) {
            box = warning.frameGeometry();
            screen = warning.screen()->availableGeometry();
            const auto* label = warning.findChild<QLabel*>(u"qt_msgbox_label"_s);
            if (label == nullptr) return;
            shown = label->text();
            // The text's lines as the label draws them, broken to its width.
            const QRect room = label->contentsRect();
            const QRect drawn = label->fontMetrics().boundingRect(
                room, Qt::TextWordWrap | int(label->alignment()), shown);
            fits = drawn.width() <= room.width() && drawn.height() <= room.height();
            warning.button(QMessageBox::Ok)->click();
        });
        save(path);
        QVERIFY(!shown.isEmpty());
        // To the eye the same text: the breaks it may take are zero-width.
        QVERIFY(QString(shown).remove(QChar(0x200B)).contains(path));
        QVERIFY2(fits, "the path runs off the warning's text box");
        QVERIFY2(
            screen.contains(box),
            qPrintable(
                u"a %1 px wide warning on a %2 px screen"_s.arg(box.width()).arg(screen.width())));
    }

    // A FIFO whose reader leaves and a file size limit, with the signals' default actions:
    // the program lives on, the warning says why, and no temporary file stays.
    void writeSignalsEndNeitherProgramNorWindow_data() {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("reader of a FIFO leaves") << true;
        QTest::newRow("file size limit") << false;
    }

    void writeSignalsEndNeitherProgramNorWindow() {
        QFETCH(bool, fifo);
        const QString path = dir_->filePath(u"server.cfg"_s);
        const QString report = QString::fromStdString(zcod::test::inChild(
            [&] { return fifo ? saveToAFifoWhoseReaderLeaves(path) : saveUnderASizeLimit(path); }));
        QCOMPARE(report, QString());
    }

    void setsTheDialogOnEverySaveAndReopensOnTheLastPath() {
        const QString first = dir_->filePath(u"first.cfg"_s);
        save(first);
        commonDialogOf().Filter = u"All|*.*"_s;
        commonDialogOf().DefaultExt = u"txt"_s;
        commonDialogOf().DialogTitle = u"Other"_s;
        commonDialogOf().Flags = 0;
        cancel();
        QCOMPARE(script_.shown.size(), 2);
        for (const zcod::CommonDialogProperties& properties : script_.shown) {
            QCOMPARE(properties.Filter, u"Files (*.cfg) |*.cfg"_s);
            QCOMPARE(properties.DefaultExt, u"cfg"_s);
            QCOMPARE(properties.DialogTitle, u"Save VAD Avived File"_s);
            QCOMPARE(properties.Flags, 2050);
        }
        QCOMPARE(script_.shown[0].FileName, QString());
        QCOMPARE(script_.shown[1].FileName, first);
    }

    void pastedLineBreakNeverReachesTheFile() {
        auto* host = form_->control<QLineEdit>(u"Text26"_s);
        QVERIFY2(host != nullptr, "Text26 missing");
        QGuiApplication::clipboard()->setText(u"Zedevi\nsecond line"_s);
        host->selectAll();
        QTest::keySequence(host, QKeySequence::Paste);
        const QString path = dir_->filePath(u"server.cfg"_s);
        save(path);
        QVERIFY2(warnings_.isEmpty(), qPrintable(firstWarning()));
        QCOMPARE(fileLines(readFile(path)).value(5), "set sv_hostname \"Zedevi\"");
    }

private:
    // What the child found wrong after its save, "" when the save failed as it should.
    std::string saveFailedFor(const QString& why, const QStringList& entries) {
        return zcod::test::expect(warnings_.size() == 1 && warnings_[0].text.endsWith(why),
                                  "warning: " + firstWarning().toStdString()) +
               zcod::test::expect(QDir(dir_->path())
                                          .entryList(QDir::NoDotAndDotDot | QDir::AllEntries |
                                                     QDir::System | QDir::Hidden) == entries,
                                  "entries: " + QDir(dir_->path())
                                                    .entryList(QDir::AllEntries | QDir::Hidden |
                                                               QDir::System | QDir::NoDotAndDotDot)
                                                    .join(u' ')
                                                    .toStdString()) +
               zcod::test::expect(text(u"Text27"_s).size() == longest(u"Text27"_s),
                                  "the window lost its values");
    }

    // The pipe holds one page; the reader leaves once the save has filled it and waits.
    std::string saveToAFifoWhoseReaderLeaves(const QString& path) {
        if (::signal(SIGPIPE, SIG_DFL) == SIG_ERR) return "no default action";
        if (::mkfifo(path.toLocal8Bit().constData(), 0644) != 0) return "no FIFO";
        const int reader = ::open(path.toLocal8Bit().constData(), O_RDONLY | O_NONBLOCK);
        if (reader < 0 || ::fcntl(reader, F_SETPIPE_SZ, 4096) < 0) return "no reader";
        std::thread leaving([reader] {
            // A save that never writes must not hold the test: the reader leaves after a while.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            int queued = 0;
            while (::ioctl(reader, FIONREAD, &queued) == 0 && queued < 4096 &&
                   std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
            }
            ::close(reader);
        });
        fillLongBoxes();
        save(path);
        leaving.join();
        return saveFailedFor(u"Broken pipe."_s, {u"server.cfg"_s});
    }

    std::string saveUnderASizeLimit(const QString& path) {
        const rlimit limit{1024, 1024};
        if (::signal(SIGXFSZ, SIG_DFL) == SIG_ERR || ::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return "no limit";
        }
        fillLongBoxes();
        save(path);
        return saveFailedFor(u"File too large."_s, {});
    }

    // The most characters a box's line takes.
    static qsizetype longest(const QString& control) {
        const zcod::SettingsField* field = zcod::findField(control.toStdString());
        return static_cast<qsizetype>(zcod::longestValue(field->text).value_or(0));
    }

    // Boxes at their longest, for a file of more than a page (the default one is 3 KiB).
    void fillLongBoxes() {
        for (const QString& control : {u"Text27"_s, u"Text2"_s, u"Text4"_s, u"Text28"_s}) {
            setText(control, QString(longest(control), u'w'));
        }
    }

    zcod::CommonDialog& commonDialogOf() { return form_->cdlfiles(); }

    void press(const QString& answer) {
        script_.answers.push_back(answer);
        auto* button = form_->control<QPushButton>(u"Command2"_s);
        QVERIFY2(button != nullptr, "Command2 missing");
        button->setFocus();  // as a click or the keyboard would
        button->click();
    }
    void save(const QString& path) {
        savedTo_ = path;
        press(path);
    }
    void cancel() { press(QString()); }

    QString text(const QString& name) const {
        auto* box = form_->control<QLineEdit>(name);
        return box == nullptr ? u"<%1 missing>"_s.arg(name) : box->text();
    }
    void setText(const QString& name, const QString& text) {
        auto* box = form_->control<QLineEdit>(name);
        QVERIFY2(box != nullptr, qPrintable(name + u" missing"_s));
        box->setText(text);
    }
    void setChecked(const QString& name, bool checked) {
        auto* box = form_->control<QCheckBox>(name);
        QVERIFY2(box != nullptr, qPrintable(name + u" missing"_s));
        box->setChecked(checked);
    }
    void setGameType(const QString& text) {
        auto* combo = form_->control<QComboBox>(u"Combo1"_s);
        QVERIFY2(combo != nullptr, "Combo1 missing");
        combo->setEditText(text);
    }
    QString firstWarning() const { return warnings_.isEmpty() ? QString() : warnings_[0].text; }

    std::optional<QTemporaryDir> dir_;  // fresh for every test
    QString savedTo_;                   // the path of the last save
    zcod::test::SaveDialogScript script_;
    QList<Warning> warnings_;
    std::optional<zcod::test::ModalScript<QMessageBox>> warningAnswers_;
    std::unique_ptr<zcod::ConfigForm> form_;
};

QTEST_MAIN(SaveCommandTest)
#include "save_command_test.moc"
