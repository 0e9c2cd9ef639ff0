// The single-line text box: every way a text gets in keeps only its first line.
#include "ui/single_line_edit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QtTest>

#include "left_over_windows.h"

using namespace Qt::StringLiterals;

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
};

QTEST_MAIN(SingleLineEditTest)
#include "single_line_edit_test.moc"
