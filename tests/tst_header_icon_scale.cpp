/*
 * Table tests for header_icon_factor, which picks a whole shrink factor from an icon's width, and
 * subsampled_size, which gives a side length after keeping every factor-th pixel. Each shown width
 * is subsampled_size applied to the chosen factor. The rounding rows show that sides round up, so
 * leftover pixels still give one more.
 */
#include "core/text/header_icon_scale.h"

#include <QTest>

class HeaderIconScaleTest : public QObject
{
    Q_OBJECT

private slots:
    void scales_by_width_data();
    void scales_by_width();
    void rounds_sides_up_data();
    void rounds_sides_up();
};

void HeaderIconScaleTest::scales_by_width_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("shown_width");
    QTest::newRow("44 stays") << 44 << 1 << 44;
    QTest::newRow("45 below halfway") << 45 << 1 << 45;
    QTest::newRow("50 below halfway") << 50 << 1 << 50;
    // Rows named "halfway" sit on a tie between two factors and expect the even one.
    QTest::newRow("51 halfway to even 2") << 51 << 2 << 26;
    QTest::newRow("64") << 64 << 2 << 32;
    QTest::newRow("85 halfway to even 2") << 85 << 2 << 43;
    // Factor 3 gives 86 / 3 = 28.67, which rounds up to 29.
    QTest::newRow("86") << 86 << 3 << 29;
    QTest::newRow("119 halfway to even 4") << 119 << 4 << 30;
    QTest::newRow("128") << 128 << 4 << 32;
    QTest::newRow("256") << 256 << 8 << 32;
    QTest::newRow("tiny") << 1 << 1 << 1;
}

void HeaderIconScaleTest::scales_by_width()
{
    QFETCH(int, width);
    QFETCH(int, factor);
    QFETCH(int, shown_width);
    QCOMPARE(header_icon_factor(width), factor);
    // The factor is recomputed here rather than taken from the table, so each row checks the
    // combined result the header shows.
    QCOMPARE(subsampled_size(width, header_icon_factor(width)), shown_width);
}

void HeaderIconScaleTest::rounds_sides_up_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("expected");
    QTest::newRow("exact") << 64 << 4 << 16;
    // 65 / 4 = 16.25, and the leftover pixel adds one: 17.
    QTest::newRow("one left over keeps a pixel") << 65 << 4 << 17;
    // A side smaller than the factor still keeps one pixel.
    QTest::newRow("smaller than the factor") << 3 << 4 << 1;
    QTest::newRow("factor 1") << 37 << 1 << 37;
}

void HeaderIconScaleTest::rounds_sides_up()
{
    QFETCH(int, size);
    QFETCH(int, factor);
    QFETCH(int, expected);
    QCOMPARE(subsampled_size(size, factor), expected);
}

QTEST_GUILESS_MAIN(HeaderIconScaleTest)
#include "tst_header_icon_scale.moc"
