// The real save dialog on the offscreen platform, driven from timers as a user would.
#include "ui/common_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <optional>

#include "dialog_answers.h"
#include "left_over_windows.h"

using zcod::CommonDialog;
using namespace Qt::StringLiterals;

namespace {

// Runs a script on the save dialog once it is up.
using DialogScript = zcod::test::ModalScript<QFileDialog>;

// Looks the box up by the object name Qt gives it inside its own widget dialog. A native dialog
// has no such child, so the result is null there, and the callers check for that.
QLineEdit* nameEdit(QFileDialog& dialog) {
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Goes through the button box, which knows its Save button by role whatever the button's caption
// says. Null when either the box or the button is absent.
QAbstractButton* saveButton(QFileDialog& dialog) {
    auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return buttons == nullptr ? nullptr : buttons->button(QDialogButtonBox::Save);
}

// What a message box said while Save was pressed, answered with answer, or with Enter for
// NoButton; empty when none appeared.
struct Question {
    // Doubles as the sign that a box appeared: it stays empty if the watcher in typeAndSave was
    // not run.
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Read after the click on Save has returned. True means the dialog refused the name or the
    // user declined, so it is the opposite of a finished choice.
    bool dialogStayedOpen = false;
};

// Plays the user: types name, presses Save and answers whatever message box that press brings up.
// Runs inside a DialogScript, while ShowSave is blocking the test. When a widget is absent or the
// dialog does not become active it gives up and returns a default Question, whose dialogStayedOpen
// is false.
Question typeAndSave(QFileDialog& dialog, const QString& name,
                     QMessageBox::StandardButton answer = QMessageBox::Ok) {
    Question question;
    QLineEdit* edit = nameEdit(dialog);
    QAbstractButton* save = saveButton(dialog);
    if (edit == nullptr || save == nullptr) return question;
    // Typed by a user, into the focused edit: Qt's dialog replaces the text of an unfocused
    // one with the name of a file it selects.
    dialog.activateWindow();
    // The keyboard focus set next takes effect only in an active window, so without activation the
    // typed name could still be overwritten by Qt.
    if (!QTest::qWaitForWindowActive(&dialog)) return question;
    edit->setFocus();
    edit->setText(name);

    // Must exist before Save is clicked: a question runs its own event loop inside click(), so
    // code after the click runs too late to answer it.
    zcod::test::ModalScript<QMessageBox> watcher([&](QMessageBox& box) {
        question.text = box.text();
        question.icon = box.icon();
        // Enter goes to the box itself and not to a named button, so the outcome shows which
        // button the box treats as its default.
        if (answer == QMessageBox::NoButton) {
            QTest::keyClick(&box, Qt::Key_Return);
        } else if (QAbstractButton* button = box.button(answer)) {
            // Reached only when the box offers the wanted button; button() gives null for one it
            // does not have.
            button->click();
        }
    });
    // Returns after any question has been answered, so question is filled by the watcher before
    // the next line reads the dialog's state.
    save->click();
    // An accepted dialog has hidden itself by now, while a refused name leaves it on the screen.
    question.dialogStayedOpen = dialog.isVisible();
    return question;
}

}  // namespace

// ShowSave blocks until the dialog closes, so each test that opens it first builds a script, which
// then acts on the dialog from inside that call. The scripts copy what they see into local
// variables and the checks follow after ShowSave returns, because a failing QVERIFY inside a
// lambda would leave just the lambda and not the test.
class CommonDialogTest : public QObject {
    Q_OBJECT

private slots:
    // Redirects Qt's writable standard locations to test folders, so that a run does not touch the
    // user's own.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // QtTest calls this before each test function and again before each data row. Replacing
    // dialog_ drops the FileName of the row before, which several checks rely on being empty at
    // the start.
    void init() {
        // emplace destroys the QTemporaryDir of the previous row first, and with it the folder and
        // the files written there.
        dir_.emplace();
        QVERIFY(dir_->isValid());
        dialog_ = CommonDialog();
        dialog_.Filter = QStringLiteral("Files (*.cfg) |*.cfg");
        dialog_.DefaultExt = QStringLiteral("cfg");
        dialog_.DialogTitle = QStringLiteral("Save VAD Avived File");
        // Both checks are on by default; asksOnlyWhatTheFlagsAsk sets its own combination over
        // this.
        dialog_.Flags = zcod::cdlOFNOverwritePrompt | zcod::cdlOFNPathMustExist;
    }

    void cleanup() { ZCOD_VERIFY_NO_WINDOW_LEFT(); }

    // A filter is a row of description and pattern pairs separated by bars. Qt wants one string
    // per pair, with the patterns in brackets.
    void translatesFilterForQt_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("expected");
        // The description already ends in its pattern, so nothing is added; the blank before the
        // bar is dropped.
        QTest::newRow("description names its pattern")
            << u"Files (*.cfg) |*.cfg"_s << QStringList{u"Files (*.cfg)"_s};
        QTest::newRow("description without pattern")
            << u"Config|*.cfg"_s << QStringList{u"Config (*.cfg)"_s};
        // Semicolons between patterns become blanks: "*.txt;*.log" turns into "(*.txt *.log)".
        // Four fields give two entries.
        QTest::newRow("two entries, two patterns")
            << u"Text|*.txt;*.log|All files|*.*"_s
            << QStringList{u"Text (*.txt *.log)"_s, u"All files (*.*)"_s};
        // An empty filter gives an empty list, not a list with one empty entry.
        QTest::newRow("empty") << QString() << QStringList{};
    }

    void translatesFilterForQt() {
        QFETCH(QString, filter);
        QFETCH(QStringList, expected);
        QCOMPARE(zcod::qtNameFilters(filter), expected);
    }

    // The script reads the dialog and chooses nothing, so ShowSave has to return false and
    // FileName has to stay empty.
    void showsTheSettings() {
        QString title;
        QString suffix;
        QString edited;
        QStringList filters;
        QStringList patterns;
        bool saveMode = false;
        bool qtOwn = false;
        bool confirms = false;
        bool completes = false;
        DialogScript script([&](QFileDialog& d) {
            title = d.windowTitle();
            filters = d.nameFilters();
            suffix = d.defaultSuffix();
            saveMode = d.acceptMode() == QFileDialog::AcceptSave;
            // The other scripts depend on this option, since nameEdit and saveButton find their
            // widgets only in Qt's own dialog.
            qtOwn = d.testOption(QFileDialog::DontUseNativeDialog);
            // Qt states this option in the negative, so it is turned round here: confirms is true
            // when Qt will ask before replacing a file.
            confirms = !d.testOption(QFileDialog::DontConfirmOverwrite);
            if (auto* model = d.findChild<QFileSystemModel*>()) patterns = model->nameFilters();
            if (QLineEdit* edit = nameEdit(d)) {
                edited = edit->text();
                completes = edit->completer() != nullptr;
            }
        });
        QVERIFY(!dialog_.ShowSave(nullptr));
        // Some expected values equal the variables' defaults, such as the empty edited, so a
        // script that was not run has to be caught here first.
        QVERIFY(script.ran());
        QCOMPARE(title, u"Save VAD Avived File"_s);
        QCOMPARE(filters, QStringList{u"Files (*.cfg)"_s});
        QCOMPARE(patterns, QStringList{u"*.cfg"_s});  // Qt read the pattern out of the filter
        QCOMPARE(suffix, u"cfg"_s);
        QVERIFY(saveMode);
        QVERIFY(qtOwn);
        QVERIFY(confirms);
        QVERIFY(completes);           // no screen reader here: the name box keeps Qt's completer
        QCOMPARE(edited, QString());  // nothing chosen yet: the first save opens empty
        QCOMPARE(dialog_.FileName, QString());
    }

    // The extension is added only to a name that has none. "server.txt" keeps its own, although
    // the filter shows *.cfg files.
    void addsDefaultExtension_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("no extension") << u"server"_s << u"server.cfg"_s;
        QTest::newRow("own extension") << u"server.txt"_s << u"server.txt"_s;
    }

    void addsDefaultExtension() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        DialogScript script([&](QFileDialog& d) { typeAndSave(d, dir_->filePath(typed)); });
        QVERIFY(dialog_.ShowSave(nullptr));
        QCOMPARE(dialog_.FileName, dir_->filePath(saved));
    }

    // The typed text is one name, relative to the dialog's folder: no quoted list of names,
    // and no file of the folder that the typing matched instead.
    void takesTheTypedNameAsTyped_data() {
        // existing names a file to create before the dialog opens; an empty string creates none.
        QTest::addColumn<QString>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("double quote") << QString() << u"my\"server.cfg"_s << u"my\"server.cfg"_s;
        // Split at the quote, the typed text would yield "server.cfg", a file that is really
        // there. The whole text must win over that match.
        QTest::newRow("double quote, the quoted part exists")
            << u"server.cfg"_s << u"my\"server.cfg"_s << u"my\"server.cfg"_s;
        QTest::newRow("quoted list")
            << u"a.cfg"_s << u"\"a.cfg\" \"b.cfg\""_s << u"\"a.cfg\" \"b.cfg\""_s;
        QTest::newRow("quotes, no extension")
            << QString() << u"say \"hi\""_s << u"say \"hi\".cfg"_s;
        QTest::newRow("blanks") << QString() << u"my server"_s << u"my server.cfg"_s;
        // Blanks at both ends belong to the name, so the extension follows the trailing blank.
        QTest::newRow("blanks around") << QString() << u" padded "_s << u" padded .cfg"_s;
        QTest::newRow("single quote") << QString() << u"it's.cfg"_s << u"it's.cfg"_s;
        // A leading tilde is an ordinary character here and does not stand for the home folder.
        QTest::newRow("tilde") << QString() << u"~server"_s << u"~server.cfg"_s;
    }

    void takesTheTypedNameAsTyped() {
        QFETCH(QString, existing);
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        if (!existing.isEmpty()) QVERIFY(writeFile(dir_->filePath(existing)));
        Question question;
        DialogScript script([&](QFileDialog& d) {
            // The names are typed without a folder, so the dialog has to stand in the temporary
            // one for the expected path to come out.
            d.setDirectory(dir_->path());
            question = typeAndSave(d, typed);
        });
        QVERIFY(dialog_.ShowSave(nullptr));
        QCOMPARE(dialog_.FileName, dir_->filePath(saved));
        QCOMPARE(question.text, QString());  // the typed name is new: nothing to replace
    }

    // The two flags, each on and off: a warning that asks before an existing file is replaced,
    // one that refuses a folder that does not exist. Enter gives the question's default, No.
    void asksOnlyWhatTheFlagsAsk_data() {
        // flags is the combination under test, and warningNames is a piece of text the warning has
        // to contain. answer has no effect in the rows that expect no warning, as no box is there
        // to take it.
        QTest::addColumn<int>("flags");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("warningNames");  // empty: no warning
        QTest::addColumn<bool>("chosen");
        constexpr int kBoth = zcod::cdlOFNOverwritePrompt | zcod::cdlOFNPathMustExist;
        QTest::newRow("existing file, answered No")
            << kBoth << u"old.cfg"_s << int(QMessageBox::No) << u"old.cfg"_s << false;
        QTest::newRow("existing file, answered Enter")
            << kBoth << u"old.cfg"_s << int(QMessageBox::NoButton) << u"old.cfg"_s << false;
        QTest::newRow("existing file, answered Yes")
            << kBoth << u"old.cfg"_s << int(QMessageBox::Yes) << u"old.cfg"_s << true;
        QTest::newRow("existing file, no overwrite prompt")
            << int(zcod::cdlOFNPathMustExist) << u"old.cfg"_s << int(QMessageBox::Ok) << QString()
            << true;
        // The warning has to name the folder that does not exist, "nosuch", and not just the file
        // in it.
        QTest::newRow("missing folder")
            << kBoth << u"nosuch/server.cfg"_s << int(QMessageBox::Ok) << u"nosuch"_s << false;
        // old.cfg exists, but as a file. Checking only that the path before the slash exists would
        // let this row through.
        QTest::newRow("a file as its folder")
            << kBoth << u"old.cfg/server.cfg"_s << int(QMessageBox::Ok) << u"old.cfg"_s << false;
        QTest::newRow("missing folder, path need not exist")
            << int(zcod::cdlOFNOverwritePrompt) << u"nosuch/server.cfg"_s << int(QMessageBox::Ok)
            << QString() << true;
    }

    // Each row types a full path, so the dialog's current folder plays no part. old.cfg is created
    // for every row, which lets the same setup serve as the file to replace, as a false folder and
    // as a bystander.
    void asksOnlyWhatTheFlagsAsk() {
        QFETCH(int, flags);
        QFETCH(QString, typed);
        QFETCH(int, answer);
        QFETCH(QString, warningNames);
        QFETCH(bool, chosen);
        const QString existing = dir_->filePath(u"old.cfg"_s);
        QVERIFY(writeFile(existing));
        dialog_.Flags = flags;
        const QString path = dir_->filePath(typed);
        Question warning;
        DialogScript script([&](QFileDialog& d) {
            warning = typeAndSave(d, path, QMessageBox::StandardButton(answer));
        });
        QCOMPARE(dialog_.ShowSave(nullptr), chosen);
        if (warningNames.isEmpty()) {
            QCOMPARE(warning.text, QString());
        } else {
            QVERIFY2(warning.text.contains(warningNames), qPrintable(warning.text));
            QCOMPARE(warning.icon, QMessageBox::Warning);
        }
        // Exactly one of the two may hold. A row that expects a refusal also fails here when
        // typeAndSave gave up early, because dialogStayedOpen is then still false.
        QVERIFY2(warning.dialogStayedOpen != chosen, "the dialog stayed open or closed wrongly");
        // init made a new CommonDialog, so a refused name leaves FileName empty and not at some
        // earlier path.
        QCOMPARE(dialog_.FileName, chosen ? path : QString());
        // Even the row that accepts a path in a folder that does not exist must not create that
        // folder.
        QVERIFY(!QFileInfo::exists(dir_->filePath(u"nosuch"_s)));
        QFile old(existing);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old\r\n"));  // the dialog writes nothing
    }

    // Opens the same CommonDialog twice: the first round chooses a path, the second only looks at
    // where the dialog starts and is then cancelled.
    void reopensOnTheLastPath() {
        const QString first = dir_->filePath(u"first.cfg"_s);
        DialogScript choose([&](QFileDialog& d) { typeAndSave(d, first); });
        QVERIFY(dialog_.ShowSave(nullptr));
        QCOMPARE(dialog_.FileName, first);

        QString folder;
        QString edited;
        QStringList selected;
        DialogScript look([&](QFileDialog& d) {
            folder = d.directory().absolutePath();
            if (QLineEdit* edit = nameEdit(d)) edited = edit->text();
            selected = d.selectedFiles();
        });
        QVERIFY(!dialog_.ShowSave(nullptr));  // cancelled
        // Both sides go through QDir, so a difference in how the path is written does not count.
        QCOMPARE(folder, QDir(dir_->path()).absolutePath());
        QCOMPARE(edited, u"first.cfg"_s);
        QCOMPARE(selected, QStringList{first});
        QCOMPARE(dialog_.FileName, first);  // a cancel keeps the name chosen before
    }

private:
    // Writes five bytes: three letters, a carriage return and a line feed. The file is opened
    // without the Text flag, so the line end is stored as it stands and asksOnlyWhatTheFlagsAsk
    // can compare the bytes.
    static bool writeFile(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write("old\r\n") == 5;
    }

    std::optional<QTemporaryDir> dir_;  // fresh for every test
    CommonDialog dialog_;
};

QTEST_MAIN(CommonDialogTest)
#include "common_dialog_test.moc"
