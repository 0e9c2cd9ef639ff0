// Where a dialog goes: centred on its window, kept inside the work area with its frame.
#include "ui/dialog_placement.h"

#include <QTest>

class DialogPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void centredGeometry_data() {
        QTest::addColumn<QRect>("parent");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("expected");
        const QSize dialog(624, 412);
        // A work area of 1280 x 1000 under a 24-pixel panel; frames of 5, 29, 5, 5.
        QTest::newRow("centred") << QRect(300, 200, 725, 529) << dialog
                                 << QRect(351, 259, 624, 412);
        QTest::newRow("window past the right and bottom edges")
            << QRect(900, 700, 725, 529) << dialog << QRect(651, 607, 624, 412);
        QTest::newRow("window past the left and top edges")
            << QRect(-500, -300, 725, 529) << dialog << QRect(5, 53, 624, 412);
        QTest::newRow("dialog larger than the work area")
            << QRect(300, 200, 725, 529) << QSize(1400, 1100) << QRect(5, 53, 1400, 1100);
    }
    void centredGeometry() {
        QFETCH(QRect, parent);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        QCOMPARE(
            zcod::centredGeometry(parent, size, QRect(0, 24, 1280, 1000), QMargins(5, 29, 5, 5)),
            expected);
    }
};

QTEST_MAIN(DialogPlacementTest)
#include "dialog_placement_test.moc"
