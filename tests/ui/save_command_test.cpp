// The SAVE command of the main window, driven through a scripted dialog and recorded
// message boxes, and the single-line text box that keeps line breaks out of the record.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <memory>
#include <optional>

#include "left_over_windows.h"
#include "ui/common_dialog.h"
#include "ui/config_form.h"
#include "ui/look_and_feel.h"
#include "ui/message_boxes.h"
#include "ui/single_line_edit.h"

using namespace Qt::StringLiterals;

namespace {

// The dialog's answers, queued by the test, and the requests it was shown.
struct DialogScript {
    std::deque<QString> answers;  // a null QString is a cancel
    QList<zcod::SaveDialogRequest> shown;
};

class ScriptedDialog final : public zcod::SaveDialogBackend {
public:
    explicit ScriptedDialog(DialogScript& script) : script_(script) {}
    QString getSaveFileName(QWidget*, const zcod::SaveDialogRequest& request) override {
        script_.shown.append(request);
        if (script_.answers.empty()) return {};
        QString answer = script_.answers.front();
        script_.answers.pop_front();
        return answer;
    }

private:
    DialogScript& script_;
};

struct Warning {
    QString title;
    QString text;
};

class RecordedMessages final : public zcod::MessageBoxes {
public:
    explicit RecordedMessages(QList<Warning>& shown) : shown_(shown) {}
    void warning(QWidget*, const QString& title, const QString& text) override {
        shown_.append({title, text});
    }

private:
    QList<Warning>& shown_;
};

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file's lines without their CR LF; element 0 is line 1.
QList<QByteArray> Lines(const QByteArray& file) {
    QList<QByteArray> lines = file.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r')) line.chop(1);
    }
    return lines;
}

QByteArray Rotation(const QByteArray& code, const QList<QByteArray>& maps) {
    QByteArray rotation = "set sv_maprotation \"";
    for (const QByteArray& map : maps) rotation += "gametype " + code + " map " + map + ' ';
    return rotation + '"';
}

const QList<QByteArray> kAllMaps{"mp_brecourt", "mp_carentan", "mp_chateau", "mp_dawnville",
                                 "mp_depot",    "mp_harbor",   "mp_hurtgen", "mp_pavlov",
                                 "mp_powcamp",  "mp_railyard", "mp_rocket",  "mp_ship"};

}  // namespace

class SaveCommandTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QStandardPaths::setTestModeEnabled(true);
        zcod::InstallLookAndFeel();  // as main does
    }

    void init() {
        dir_.emplace();
        QVERIFY(dir_->isValid());
        script_ = {};
        warnings_.clear();
        form_ = std::make_unique<zcod::ConfigForm>();
        form_->cdlfiles().setBackend(std::make_unique<ScriptedDialog>(script_));
        form_->setMessageBoxes(std::make_unique<RecordedMessages>(warnings_));
    }

    void cleanup() {
        form_.reset();
        ZCOD_VERIFY_NO_WINDOW_LEFT();
    }

    void savesTheDefaultWindowAsTheDefaultFile() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        Save(path);
        QVERIFY2(warnings_.isEmpty(), qPrintable(FirstWarning()));
        const QByteArray golden = ReadFile(QStringLiteral(ZCOD_GOLDEN_DIR "/default.cfg"));
        QVERIFY2(!golden.isEmpty(), "golden default.cfg missing");
        QCOMPARE(ReadFile(path), golden);
        QCOMPARE(Text(u"Text6"_s), u"9000"_s);
    }

    void savesWhatTheWindowShows() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        SetText(u"Text26"_s, u"Zedevi test"_s);
        SetChecked(u"Check5"_s, false);   // Kar 98 Sniper
        SetChecked(u"Check30"_s, false);  // Hurtgen
        SetChecked(u"Check37"_s, true);   // Kill Cam On
        SetGameType(u"deathmatch"_s);     // no entry is equal: no code yet
        Save(path);
        QList<QByteArray> maps = kAllMaps;
        maps.removeAll("mp_hurtgen");
        QList<QByteArray> lines = Lines(ReadFile(path));
        QCOMPARE(lines.size(), 113);
        QCOMPARE(lines[5], "set sv_hostname \"Zedevi test\"");
        QCOMPARE(lines[13], "set g_gametype \"\"");
        QCOMPARE(lines[98], "set scr_allow_kar98ksniper \"0\"");
        QCOMPARE(lines[112], Rotation("", maps));

        SetGameType(u"Search and Destroy"_s);
        Save(path);
        lines = Lines(ReadFile(path));
        QCOMPARE(lines[13], "set g_gametype \"sd\"");
        QCOMPARE(lines[112], Rotation("sd", maps));

        SetGameType(u"deathmatch"_s);  // keeps the code of the last save that matched
        Save(path);
        QCOMPARE(Lines(ReadFile(path))[13], "set g_gametype \"sd\"");
        QVERIFY2(warnings_.isEmpty(), qPrintable(FirstWarning()));
        QCOMPARE(form_->GameTypeCode(), "sd");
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
    }

    void refusesAValueThatWouldBreakTheFile() {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, named);
        const QString path = dir_->filePath(u"server.cfg"_s);
        SetText(control, value);
        Save(path);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(warnings_.size(), 1);
        QCOMPARE(warnings_[0].title, u"Zedevi COD"_s);
        QVERIFY2(warnings_[0].text.startsWith(u"The file \"%1\" was not saved.\n\n"_s.arg(path)),
                 qPrintable(warnings_[0].text));
        QVERIFY2(warnings_[0].text.contains(named), qPrintable(warnings_[0].text));
        QCOMPARE(Text(control), value);
    }

    void autoRatePutsTheComputedRateIntoMaxRate() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        SetChecked(u"Check23"_s, true);
        Save(path);
        QVERIFY2(warnings_.isEmpty(), qPrintable(FirstWarning()));
        QCOMPARE(Text(u"Text6"_s), u"6016"_s);
        QCOMPARE(Lines(ReadFile(path)).value(27), "sv_maxrate \"6016\"");
    }

    void autoRateThatCannotBeComputedKeepsMaxRateAndFile() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        QVERIFY(WriteFile(path, "old\r\n"));
        SetChecked(u"Check23"_s, true);
        SetText(u"Text1"_s, u"0"_s);
        Save(path);
        QCOMPARE(Text(u"Text6"_s), u"9000"_s);
        QCOMPARE(ReadFile(path), "old\r\n");
        QCOMPARE(warnings_.size(), 1);
        QVERIFY2(warnings_[0].text.contains(u"Maximum Clients"_s), qPrintable(warnings_[0].text));
    }

    void computedRateShowsAlsoWhenALaterLineFails() {
        const QString path = dir_->filePath(u"server.cfg"_s);
        SetChecked(u"Check23"_s, true);
        SetText(u"Text8"_s, u"2\"0"_s);  // Search and Destroy grace period, after the max rate
        Save(path);
        QCOMPARE(Text(u"Text6"_s), u"6016"_s);
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(warnings_.size(), 1);
    }

    void cancelWritesNothing() {
        Cancel();  // the first save: no name yet
        QCOMPARE(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList());

        const QString path = dir_->filePath(u"server.cfg"_s);
        Save(path);
        const QByteArray saved = ReadFile(path);
        SetText(u"Text26"_s, u"Changed"_s);
        SetChecked(u"Check23"_s, true);
        Cancel();
        QCOMPARE(ReadFile(path), saved);
        QCOMPARE(Text(u"Text6"_s), u"9000"_s);
        QCOMPARE(Text(u"Text26"_s), u"Changed"_s);
        QCOMPARE(script_.shown.size(), 3);  // every SAVE shows the dialog again
        QVERIFY2(warnings_.isEmpty(), qPrintable(FirstWarning()));
    }

    void unwritableTargetWarnsAndALaterSaveSucceeds_data() {
        QTest::addColumn<bool>("folder");
        QTest::newRow("read-only file") << false;
        QTest::newRow("folder of that name") << true;
    }

    void unwritableTargetWarnsAndALaterSaveSucceeds() {
        QFETCH(bool, folder);
        const QString blocked = dir_->filePath(u"blocked.cfg"_s);
        if (folder) {
            QVERIFY(QDir(dir_->path()).mkdir(u"blocked.cfg"_s));
        } else {
            QVERIFY(WriteFile(blocked, "old\r\n"));
            QVERIFY(QFile::setPermissions(blocked, QFile::ReadOwner | QFile::ReadGroup));
        }
        Save(blocked);
        QCOMPARE(warnings_.size(), 1);
        QVERIFY2(warnings_[0].text.contains(blocked), qPrintable(warnings_[0].text));
        if (!folder) QCOMPARE(ReadFile(blocked), "old\r\n");

        const QString other = dir_->filePath(u"other.cfg"_s);
        Save(other);
        QCOMPARE(warnings_.size(), 1);
        QCOMPARE(Lines(ReadFile(other)).size(), 113);
        if (!folder) QVERIFY(QFile::setPermissions(blocked, QFile::ReadOwner | QFile::WriteOwner));
    }

    void setsTheDialogOnEverySaveAndReopensOnTheLastPath() {
        const QString first = dir_->filePath(u"first.cfg"_s);
        Save(first);
        CommonDialogOf().Filter = u"All|*.*"_s;
        CommonDialogOf().DefaultExt = u"txt"_s;
        CommonDialogOf().DialogTitle = u"Other"_s;
        CommonDialogOf().Flags = 0;
        Cancel();
        QCOMPARE(script_.shown.size(), 2);
        for (const zcod::SaveDialogRequest& request : script_.shown) {
            QCOMPARE(request.filter, u"Files (*.cfg) |*.cfg"_s);
            QCOMPARE(request.defaultExt, u"cfg"_s);
            QCOMPARE(request.title, u"Save VAD Avived File"_s);
            QCOMPARE(request.flags, 2050);
        }
        QCOMPARE(script_.shown[0].fileName, QString());
        QCOMPARE(script_.shown[1].fileName, first);
    }

    void pastedLineBreakNeverReachesTheFile() {
        auto* host = form_->control<QLineEdit>(u"Text26"_s);
        QVERIFY2(host != nullptr, "Text26 missing");
        QGuiApplication::clipboard()->setText(u"Zedevi\nsecond line"_s);
        host->selectAll();
        QTest::keySequence(host, QKeySequence::Paste);
        const QString path = dir_->filePath(u"server.cfg"_s);
        Save(path);
        QVERIFY2(warnings_.isEmpty(), qPrintable(FirstWarning()));
        QCOMPARE(Lines(ReadFile(path)).value(5), "set sv_hostname \"Zedevi\"");
    }

    void singleLineEditKeepsTheFirstLine_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Ctrl+V, LF") << u"keys"_s << u"a\nb"_s << u"xay"_s;
        QTest::newRow("Ctrl+V, CR LF") << u"keys"_s << u"a\r\nb"_s << u"xay"_s;
        QTest::newRow("Ctrl+V, NUL") << u"keys"_s << (u"a"_s + QChar(0) + u"b"_s) << u"xay"_s;
        QTest::newRow("Shift+Insert") << u"shift-insert"_s << u"a\nb"_s << u"xay"_s;
        QTest::newRow("context menu") << u"menu"_s << u"a\nb"_s << u"xay"_s;
        QTest::newRow("middle click at the start") << u"middle"_s << u"a\nb"_s << u"axy"_s;
        QTest::newRow("drop at the start") << u"drop"_s << u"a\nb"_s << u"axy"_s;
        QTest::newRow("Qt's own paste") << u"qt-paste"_s << u"a\nb"_s << u"xay"_s;
    }

    void singleLineEditKeepsTheFirstLine() {
        QFETCH(QString, route);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        zcod::SingleLineEdit edit;
        edit.setText(u"xy"_s);
        edit.setCursorPosition(1);
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->setText(pasted);
        if (route == u"keys") {
            QTest::keySequence(&edit, QKeySequence::Paste);
        } else if (route == u"shift-insert") {
            QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
        } else if (route == u"menu") {
            QVERIFY(TriggerMenuPaste(edit));
        } else if (route == u"middle") {
            if (!clipboard->supportsSelection()) QSKIP("no selection clipboard on this platform");
            clipboard->setText(pasted, QClipboard::Selection);
            QTest::mouseClick(&edit, Qt::MiddleButton, {}, QPoint(0, edit.height() / 2));
        } else if (route == u"qt-paste") {
            static_cast<QLineEdit&>(edit).paste();  // not virtual: only the edit guard sees it
        } else if (route == u"drop") {
            QMimeData data;
            data.setText(pasted);
            QDropEvent drop(QPointF(0, edit.height() / 2.0), Qt::CopyAction, &data, Qt::LeftButton,
                            Qt::NoModifier);
            // straight to the box: the application passes drops only to a drag's target
            static_cast<QObject&>(edit).event(&drop);
            QVERIFY(drop.isAccepted());
        }
        QCOMPARE(edit.text(), expected);
    }

private:
    zcod::CommonDialog& CommonDialogOf() { return form_->cdlfiles(); }

    void Press(const QString& answer) {
        script_.answers.push_back(answer);
        auto* save = form_->control<QPushButton>(u"Command2"_s);
        QVERIFY2(save != nullptr, "Command2 missing");
        save->click();
    }
    void Save(const QString& path) { Press(path); }
    void Cancel() { Press(QString()); }

    QString Text(const QString& name) const {
        auto* box = form_->control<QLineEdit>(name);
        return box == nullptr ? u"<%1 missing>"_s.arg(name) : box->text();
    }
    void SetText(const QString& name, const QString& text) {
        auto* box = form_->control<QLineEdit>(name);
        QVERIFY2(box != nullptr, qPrintable(name + u" missing"_s));
        box->setText(text);
    }
    void SetChecked(const QString& name, bool checked) {
        auto* box = form_->control<QCheckBox>(name);
        QVERIFY2(box != nullptr, qPrintable(name + u" missing"_s));
        box->setChecked(checked);
    }
    void SetGameType(const QString& text) {
        auto* combo = form_->control<QComboBox>(u"Combo1"_s);
        QVERIFY2(combo != nullptr, "Combo1 missing");
        combo->setEditText(text);
    }
    QString FirstWarning() const { return warnings_.isEmpty() ? QString() : warnings_[0].text; }

    // Opens the box's own context menu and picks Paste from it.
    static bool TriggerMenuPaste(QLineEdit& edit) {
        const QPoint at = edit.rect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, edit.mapToGlobal(at));
        QApplication::sendEvent(&edit, &event);
        auto* menu = edit.findChild<QMenu*>();
        if (menu == nullptr) return false;
        const QString shortcut = QKeySequence(QKeySequence::Paste).toString();
        QAction* paste = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text().endsWith(shortcut)) paste = action;
        }
        if (paste != nullptr) paste->trigger();
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return paste != nullptr;
    }

    std::optional<QTemporaryDir> dir_;  // fresh for every test
    DialogScript script_;
    QList<Warning> warnings_;
    std::unique_ptr<zcod::ConfigForm> form_;
};

QTEST_MAIN(SaveCommandTest)
#include "save_command_test.moc"
