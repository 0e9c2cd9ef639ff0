// The single-line text box: every way a text gets in keeps only its first line.
#include "ui/single_line_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QtTest>
#include <array>
#include <cstdio>
#include <iterator>

#include "left_over_windows.h"

using namespace Qt::StringLiterals;

namespace {

// Puts the text on the clipboard and a variant of it on the selection, where there is one.
void offer(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    if (clipboard->supportsSelection()) clipboard->setText(u"s"_s + text, QClipboard::Selection);
}

// Opens the box's own context menu and picks Paste from it.
bool triggerMenuPaste(QLineEdit& edit) {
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

// Left of the text, or right of it where the cursor stands after typing.
QPoint atStart(const QLineEdit& edit) {
    return {0, edit.height() / 2};
}
QPoint atEnd(const QLineEdit& edit) {
    return {edit.width() - 1, edit.height() / 2};
}

void middleClick(QLineEdit& edit, const QString& text, QPoint at) {
    offer(text);
    QTest::mouseClick(&edit, Qt::MiddleButton, {}, at);
}

void drop(QLineEdit& edit, const QString& text, QPoint at) {
    QMimeData data;
    data.setText(text);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // straight to the box: the application passes drops only to a drag's target
    static_cast<QObject&>(edit).event(&drop);
}

void commit(QLineEdit& edit, const QString& text, int replaceBefore) {
    QInputMethodEvent event;
    event.setCommitString(text, -replaceBefore, replaceBefore);
    QApplication::sendEvent(&edit, &event);
}

// Every way a user brings a text into a box, given the text.
struct Route {
    const char* name;
    void (*bring)(QLineEdit& edit, const QString& text);
};

constexpr auto kRoutes = std::to_array<Route>({
    {"Ctrl+V",
     [](QLineEdit& edit, const QString& text) {
         offer(text);
         QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
     }},
    {"Shift+Insert",
     [](QLineEdit& edit, const QString& text) {
         offer(text);
         QTest::keyClick(&edit, Qt::Key_Insert, Qt::ShiftModifier);
     }},
    {"Ctrl+Shift+Insert",  // X11 keyboard scheme: pastes the selection
     [](QLineEdit& edit, const QString& text) {
         offer(text);
         QTest::keyClick(&edit, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
     }},
    {"context menu",
     [](QLineEdit& edit, const QString& text) {
         offer(text);
         QVERIFY(triggerMenuPaste(edit));
     }},
    {"middle click at the start",
     [](QLineEdit& edit, const QString& text) { middleClick(edit, text, atStart(edit)); }},
    {"middle click at the end",
     [](QLineEdit& edit, const QString& text) { middleClick(edit, text, atEnd(edit)); }},
    {"drop at the start",
     [](QLineEdit& edit, const QString& text) { drop(edit, text, atStart(edit)); }},
    {"drop at the end",
     [](QLineEdit& edit, const QString& text) { drop(edit, text, atEnd(edit)); }},
    {"input method commit", [](QLineEdit& edit, const QString& text) { commit(edit, text, 0); }},
    {"input method commit over the last character",
     [](QLineEdit& edit, const QString& text) { commit(edit, text, 1); }},
});

bool platformHas(const Route& route) {
    const QString name = QString::fromLatin1(route.name);
    if (name.startsWith(u"middle click")) return QGuiApplication::clipboard()->supportsSelection();
    if (name == u"Ctrl+Shift+Insert") {
        const QKeyEvent key(QEvent::KeyPress, Qt::Key_Insert,
                            Qt::ControlModifier | Qt::ShiftModifier);
        return key.matches(QKeySequence::Paste);
    }
    return true;
}

// Where the box stands before the text comes: typed into, or with a selection.
enum class Start { Typed, Selected };

void prepare(QLineEdit& edit, Start start, QLineEdit::EchoMode echo) {
    edit.setEchoMode(echo);
    edit.setText(u"xyz"_s);
    QTest::keyClicks(&edit, u"t"_s);                        // "xyzt", an undo step of its own
    if (start == Start::Selected) edit.setSelection(1, 1);  // "y"
}

QString state(const QLineEdit& edit) {
    return u"%1|cursor %2|selected %3"_s.arg(edit.text())
        .arg(edit.cursorPosition())
        .arg(edit.selectedText());
}

// The states after the text came, after two undos and after two redos.
QStringList history(QLineEdit& edit) {
    QStringList states{state(edit)};
    for (const QKeySequence::StandardKey key :
         {QKeySequence::Undo, QKeySequence::Undo, QKeySequence::Redo, QKeySequence::Redo}) {
        QTest::keySequence(&edit, key);
        states << state(edit);
    }
    return states;
}

// A holder of the X selection in a process of its own, so the box reads it over the X server.
int holdSelection(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(argv[2]), QClipboard::Selection);
    (void)std::fputs("ready\n", stdout);
    (void)std::fflush(stdout);
    return QGuiApplication::exec();
}

}  // namespace

class SingleLineEditTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { ZCOD_VERIFY_NO_WINDOW_LEFT(); }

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
            QVERIFY(triggerMenuPaste(edit));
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

    // The box must behave as a plain QLineEdit given only the first line: the same text, cursor,
    // selection and undo steps, by every route.
    void editsAsAPlainBoxGivenTheFirstLine_data() {
        QTest::addColumn<int>("route");
        QTest::addColumn<Start>("start");
        QTest::addColumn<QLineEdit::EchoMode>("echo");
        QTest::addColumn<QString>("text");
        // NOLINTNEXTLINE(*-avoid-c-arrays): a table of a row type of its own
        const struct {
            const char* name;
            Start start;
            QLineEdit::EchoMode echo;
            QString text;
        } starts[] = {
            {"after typing", Start::Typed, QLineEdit::Normal, u"a\r\nb"_s},
            {"over a selection", Start::Selected, QLineEdit::Normal, u"a\r\nb"_s},
            {"masked, over a selection", Start::Selected, QLineEdit::Password, u"a\r\nb"_s},
            {"empty first line, after typing", Start::Typed, QLineEdit::Normal, u"\nb"_s},
        };
        for (int route = 0; route < int(std::size(kRoutes)); ++route) {
            if (!platformHas(kRoutes[route])) continue;
            for (const auto& start : starts) {
                QTest::addRow("%s, %s", kRoutes[route].name, start.name)
                    << route << start.start << start.echo << start.text;
            }
        }
    }

    void editsAsAPlainBoxGivenTheFirstLine() {
        QFETCH(int, route);
        QFETCH(Start, start);
        QFETCH(QLineEdit::EchoMode, echo);
        QFETCH(QString, text);
        const Route& bring = kRoutes[route];

        QLineEdit plain;
        prepare(plain, start, echo);
        const QString before = plain.text();
        bring.bring(plain, zcod::firstLine(text));
        if (!zcod::firstLine(text).isEmpty()) {
            QVERIFY2(plain.text() != before, "the route brought nothing into a plain box");
        }
        const QStringList expected = history(plain);

        zcod::SingleLineEdit edit;
        prepare(edit, start, echo);
        bring.bring(edit, text);
        const QByteArray name(bring.name);
        if (zcod::firstLine(text).isEmpty() &&
            (name == "Ctrl+V" || name == "Shift+Insert" || name == "context menu")) {
            // Qt pasted and the box undid it: nothing changes, but that paste stays on the redo
            // stack, and a redo that stops before it leaves the cursor one past the text, as
            // Qt's redo does in any box whose last undone step follows a paste.
            QEXPECT_FAIL("", "the undone paste of an empty first line is left on the redo stack",
                         Continue);
        }
        QCOMPARE(history(edit), expected);
    }

    // Tab on from a box keeps its selection, unchanged and so unannounced, and unshown until
    // the focus comes back; Tab back finds the whole text still selected.
    void keepsItsSelectionHiddenWhenTheFocusLeaves() {
        QWidget window;
        auto* first = new zcod::SingleLineEdit(&window);
        auto* second = new zcod::SingleLineEdit(&window);
        auto* plain = new zcod::SingleLineEdit(&window);  // never selected
        for (auto* box : {first, second, plain}) box->setText(u"Call of Duty Server"_s);
        second->move(0, 40);
        plain->move(0, 80);
        window.show();
        window.activateWindow();  // an X server without a window manager activates nothing
        QVERIFY(QTest::qWaitForWindowActive(&window));
        plain->setFocus(Qt::OtherFocusReason);
        first->setFocus(Qt::TabFocusReason);  // as Tab brings it from the control before
        QTRY_VERIFY(first->hasFocus());
        QTRY_COMPARE(first->selectedText(), first->text());  // just after the focus
        const QImage shownSelected = first->grab().toImage();

        QSignalSpy selectionChanges(first, &QLineEdit::selectionChanged);
        QTest::keyClick(first, Qt::Key_Tab);
        QTRY_VERIFY(second->hasFocus());
        QCOMPARE(first->selectedText(), first->text());
        QCOMPARE(selectionChanges.count(), 0);
        const QImage left = first->grab().toImage();
        QVERIFY2(left != shownSelected, "the selection still shows in the box left");
        QCOMPARE(left, plain->grab().toImage());

        QTest::keyClick(second, Qt::Key_Backtab);
        QTRY_VERIFY(first->hasFocus());
        QCOMPARE(first->selectedText(), first->text());
        QCOMPARE(first->grab().toImage(), shownSelected);
    }

    // The real X11 road: another client owns the selection, and the X server clicks.
    void middleClickPastesTheFirstLineOfAnotherClientsSelection() {
        if (QGuiApplication::platformName() != u"xcb") QSKIP("needs a real X server (xvfb test)");
        QProcess owner;
        owner.start(QCoreApplication::applicationFilePath(), {u"--hold-selection"_s, u"a\nb"_s});
        QVERIFY2(owner.waitForReadyRead(10000), "the selection holder did not start");
        QClipboard* clipboard = QGuiApplication::clipboard();
        QTRY_VERIFY(!clipboard->ownsSelection());  // the X server told this process it lost it
        QCOMPARE(clipboard->text(QClipboard::Selection), u"a\nb"_s);

        zcod::SingleLineEdit edit;
        edit.setText(u"xy"_s);
        edit.move(0, 0);
        edit.show();
        QVERIFY(QTest::qWaitForWindowExposed(&edit));
        const int clicked = QProcess::execute(
            u"xdotool"_s, {u"mousemove"_s, u"--window"_s, QString::number(edit.winId()), u"1"_s,
                           QString::number(edit.height() / 2), u"click"_s, u"2"_s});
        QCOMPARE(clicked, 0);
        QTRY_COMPARE(edit.text(), u"axy"_s);
        QCOMPARE(edit.cursorPosition(), 1);
        QTest::keySequence(&edit, QKeySequence::Undo);
        QCOMPARE(edit.text(), u"xy"_s);
        owner.kill();
        owner.waitForFinished();
    }
};

int main(int argc, char** argv) {
    if (argc >= 3 && qstrcmp(argv[1], "--hold-selection") == 0) return holdSelection(argc, argv);
    QApplication app(argc, argv);
    QApplication::setAttribute(Qt::AA_Use96Dpi, true);
    SingleLineEditTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "single_line_edit_test.moc"
