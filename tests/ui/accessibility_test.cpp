// What the windows' accessible interfaces tell a screen reader: each text box's value as one
// attribute run, no text of a masked box, labels that name only the boxes they name, and the
// splash's descriptions. tests/app/orca_test.sh hears the same through Orca itself.
#include "ui/accessibility.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string_view>

#include "config/product.h"
#include "config/server_settings.h"
#include "left_over_windows.h"
#include "ui/about.h"
#include "ui/config_form.h"
#include "ui/look_and_feel.h"
#include "ui/string_conversion.h"

using namespace zcod;
using namespace Qt::StringLiterals;

namespace {

QAccessibleInterface* interfaceOf(QWidget* widget) {
    return widget == nullptr ? nullptr : QAccessible::queryAccessibleInterface(widget);
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ConfigForm> form_;

    QLineEdit* box(const char* name) const {
        return form_->control<QLineEdit>(QLatin1String(name));
    }

private slots:
    void initTestCase() {
        installLookAndFeel();
        installAccessibility();  // as main does; a second call changes nothing
    }
    void init() { form_ = std::make_unique<ConfigForm>(); }
    void cleanup() {
        form_.reset();
        ZCOD_VERIFY_NO_WINDOW_LEFT();
    }

    // Orca speaks a line as the union of its attribute runs: each run must span the value.
    void valueIsOneAttributeRun_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("one character") << u"3"_s;
        QTest::newRow("digits") << u"1540000"_s;
        QTest::newRow("words") << u"Wellcome to My Server"_s;
        QTest::newRow("empty") << QString();
    }
    void valueIsOneAttributeRun() {
        QFETCH(QString, value);
        for (const SettingsField& field : settingsFieldTable()) {
            if (field.kind != FieldKind::Text) continue;
            QLineEdit* edit = box(field.control.data());
            QVERIFY2(edit != nullptr, field.control.data());
            edit->setText(value);
            QAccessibleTextInterface* text = interfaceOf(edit)->textInterface();
            QVERIFY2(text != nullptr, field.control.data());
            const int size = static_cast<int>(value.size());
            QCOMPARE(text->characterCount(), size);
            for (int offset = 0; offset <= size; ++offset) {
                int start = -2;
                int end = -2;
                QCOMPARE(text->attributes(offset, &start, &end), QString());
                QCOMPARE(std::pair(start, end), std::pair(0, size));
            }
            const bool masked = edit->echoMode() != QLineEdit::Normal;
            QCOMPARE(text->text(0, size), masked ? QString() : value);
        }
    }

    // A masked box gives a reader its length at most, never its text.
    void maskedBoxGivesNoText_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("Rcon Password") << u"Text2"_s;
        QTest::newRow("Private Password") << u"Text4"_s;
    }
    void maskedBoxGivesNoText() {
        QFETCH(QString, control);
        auto* edit = form_->control<QLineEdit>(control);
        QVERIFY(edit != nullptr);
        const QString secret = u"S3cret word"_s;
        edit->setText(secret);
        QAccessibleInterface* iface = interfaceOf(edit);
        QVERIFY(iface->state().passwordEdit);
        QCOMPARE(iface->text(QAccessible::Value), QString(secret.size(), u'*'));
        QAccessibleTextInterface* text = iface->textInterface();
        QCOMPARE(text->text(0, static_cast<int>(secret.size())), QString());
        for (const auto boundary : {QAccessible::CharBoundary, QAccessible::WordBoundary,
                                    QAccessible::LineBoundary, QAccessible::NoBoundary}) {
            int start = 0;
            int end = 0;
            QCOMPARE(text->textAtOffset(2, boundary, &start, &end), QString());
            QCOMPARE(text->textBeforeOffset(2, boundary, &start, &end), QString());
            QCOMPARE(text->textAfterOffset(2, boundary, &start, &end), QString());
        }
    }

    // A box is labelled by its label only where the label's text is its name: a reader speaks
    // the label in place of the name, and the game types' boxes share their labels' texts.
    void labelNamesOnlyItsOwnName() {
        for (const SettingsField& field : settingsFieldTable()) {
            if (field.kind != FieldKind::Text) continue;
            QLineEdit* edit = box(field.control.data());
            const auto relations = interfaceOf(edit)->relations(QAccessible::Label);
            const auto* label = relations.size() == 1
                                    ? qobject_cast<QLabel*>(relations.front().first->object())
                                    : nullptr;
            if (field.group.empty()) {
                if (label == nullptr || label->buddy() != edit) {
                    QFAIL(field.control.data());
                } else {
                    QVERIFY(label->text().startsWith(edit->accessibleName()));
                }
            } else {
                QVERIFY2(relations.isEmpty(), field.control.data());
                QVERIFY(edit->accessibleName().endsWith(toQString(field.group) + u')'));
            }
        }
    }

    // The splash says what it is and what its button does, beyond its caption.
    void splashIsDescribed() {
        About about;
        const QString description = interfaceOf(&about)->text(QAccessible::Description);
        QVERIFY(description.contains(toQString(kProductName)));
        QVERIFY(description.contains(u"button opens the server settings"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
