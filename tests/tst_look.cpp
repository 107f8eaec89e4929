/*
 * Checks the window's look: derived fonts, the Fusion-based proxy style and palette, named label
 * styles, a window icon that appears only after the first paint, and a header logo chosen from
 * picture files. init and cleanup give each slot a fresh TestEnvironment, and WindowFixture builds
 * the window inside it, so picture files written with save_png before the fixture is created
 * decide what the window finds. subsample_image is tested on its own with a small image whose
 * pixel values record their coordinates.
 */
#include "core/files/paths.h"
#include "support/window_fixture.h"
#include "ui/look.h"
#include "ui/styles.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QStyle>
#include <QTest>

namespace {

void save_png(const QString &path, int width, int height)
{
    QDir().mkpath(QFileInfo(path).path());
    // The slots only check sizes; the picture itself is transparent, with one-pixel white stripes
    // on even columns.
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int x = 0; x < width; x += 2)
        painter.fillRect(x, 0, 1, height, Qt::white);
    // QVERIFY inside this helper returns from save_png only, so the calling slot goes on after a
    // failed save.
    QVERIFY(image.save(path, "PNG"));
}

} // namespace

// Fonts, styles, the window icon and the header logo.
class LookTest : public QObject
{
    Q_OBJECT

private slots:
    // Each slot gets a new environment, so picture files from one row cannot be seen by the next.
    void init() { env = std::make_unique<TestEnvironment>(); }
    void cleanup() { env.reset(); }

    void derives_fonts_and_takes_fusion();
    void window_icon_comes_after_the_first_picture();
    void styles_set_colours_and_fonts_data();
    void styles_set_colours_and_fonts();
    void header_logo_by_file_data();
    void header_logo_by_file();
    void subsampling_keeps_every_factor_th_pixel();

private:
    std::unique_ptr<TestEnvironment> env;
};

void LookTest::derives_fonts_and_takes_fusion()
{
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    // All the fonts come from one window's fonts(): header fonts are larger and bold, the status
    // font keeps the default family, and the bold text font keeps the text family.
    QCOMPARE(window.fonts().header_font.pointSize(), 14);
    QVERIFY(window.fonts().header_font.bold());
    QCOMPARE(window.fonts().header_info_font.pointSize(), 10);
    QCOMPARE(window.fonts().path_font.pointSize(), 10);
    QVERIFY(window.fonts().path_font.bold());
    QCOMPARE(window.fonts().status_font.pointSize(), 9);
    QCOMPARE(window.fonts().status_font.family(), window.fonts().default_font.family());
    QVERIFY(window.fonts().text_bold_font.bold());
    QCOMPARE(window.fonts().text_bold_font.family(), window.fonts().text_font.family());
    QVERIFY(!window.fonts().default_font.bold());
    // The application style must be a QProxyStyle wrapping Fusion, not Fusion set directly.
    const auto *proxy = qobject_cast<QProxyStyle *>(QApplication::style());
    QVERIFY(proxy);
    QCOMPARE(proxy->baseStyle()->name().toLower(), QStringLiteral("fusion"));
    QCOMPARE(window.palette().color(QPalette::Window), QColor(QStringLiteral("#f4f5f8")));
}

void LookTest::styles_set_colours_and_fonts_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("foreground");
    QTest::addColumn<int>("point_size");
    QTest::newRow("title") << "HeaderTitle.TLabel"
                           << "#3F5F73"
                           << "#ffffff" << 14;
    QTest::newRow("running") << "HeaderInfoRunning.TLabel"
                             << "#3F5F73"
                             << "#7ee787" << 10;
    QTest::newRow("stopped") << "HeaderInfoStopped.TLabel"
                             << "#3F5F73"
                             << "#fbbf24" << 10;
    QTest::newRow("error") << "HeaderInfoError.TLabel"
                           << "#3F5F73"
                           << "#f87171" << 10;
    QTest::newRow("path") << "Path.TLabel"
                          << "#eef0f6"
                          << "#222222" << 10;
    QTest::newRow("modified") << "StatusModified.TLabel"
                              << "#f4f5f8"
                              << "#b45309" << 9;
    QTest::newRow("success") << "StatusSuccess.TLabel"
                             << "#f4f5f8"
                             << "#15803d" << 9;
    QTest::newRow("not detected") << "StatusError.TLabel"
                                  << "#f4f5f8"
                                  << "#dc2626" << 9;
}

void LookTest::styles_set_colours_and_fonts()
{
    QFETCH(QString, style);
    QFETCH(QString, background);
    QFETCH(QString, foreground);
    QFETCH(int, point_size);
    WindowFixture fixture(*env);
    QLabel label;
    apply_named_style(&label, style, fixture.window->fonts());
    QCOMPARE(named_style_of(&label), style);
    QCOMPARE(label.palette().color(QPalette::Window), QColor(background));
    // Both the palette entry and the colour actually painted must match, so the style has to make
    // the label paint its background as well as set it.
    QCOMPARE(painted_background(&label), QColor(background));
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(foreground));
    QCOMPARE(label.font().pointSize(), point_size);
}

// Reading and converting the icon is work the first picture does not need; it follows it.
void LookTest::window_icon_comes_after_the_first_picture()
{
    save_png(join_path(APP_DIR(), QStringLiteral("corvane_ico.png")), 64, 64);
    // Clearing the icon first keeps one set earlier in the process from passing the checks below.
    QApplication::setWindowIcon(QIcon());
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    // Building the window must not load the icon yet.
    QVERIFY(QApplication::windowIcon().isNull());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // QTRY waits, because the icon is set some time after the window has been exposed.
    QTRY_VERIFY(!QApplication::windowIcon().isNull());
    // The one size available is the 64 by 64 picture written above.
    QCOMPARE(QApplication::windowIcon().availableSizes(), QList<QSize>{QSize(64, 64)});
}

void LookTest::header_logo_by_file_data()
{
    // The test binary has no data/ folder beside it, so the working folder's files decide.
    QTest::addColumn<QString>("file_name");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("damaged_header_icon");
    QTest::addColumn<int>("shown_width");
    // With no picture, no logo label is made and the title takes both header columns.
    QTest::newRow("no icon: title spans the logo's cell") << "" << 0 << false << 0;
    // The header icon is shown at its own width, 200, while a general icon of 256 is shrunk to 32.
    QTest::newRow("header icon never scaled") << "corvane_header_icon.png" << 200 << false << 200;
    QTest::newRow("general icon 44 unscaled") << "corvane_ico.png" << 44 << false << 44;
    QTest::newRow("general icon 50 unscaled") << "corvane_ico.png" << 50 << false << 50;
    // The other general name is accepted too: 51 gives factor 2, and 51 / 2 = 25.5 rounds up to
    // 26.
    QTest::newRow("general icon 51 halved") << "corvane_icon.png" << 51 << false << 26;
    QTest::newRow("general icon 256 by 8") << "corvane_ico.png" << 256 << false << 32;
    // The damaged header file is passed over, and the 128-wide general icon gets factor 4: 128 / 4
    // = 32.
    QTest::newRow("damaged header icon skipped") << "corvane_ico.png" << 128 << true << 32;
}

void LookTest::header_logo_by_file()
{
    QFETCH(QString, file_name);
    QFETCH(int, width);
    QFETCH(bool, damaged_header_icon);
    QFETCH(int, shown_width);
    if (!file_name.isEmpty())
        save_png(join_path(APP_DIR(), file_name), width, 40);
    if (damaged_header_icon)
        env->write_file(QStringLiteral("CorvaneALSAHostSettingEditor/corvane_header_icon.png"), "not a png");
    WindowFixture fixture(*env);
    EditorApp &window = *fixture.window;
    auto *grid = qobject_cast<QGridLayout *>(window.header()->layout());
    if (shown_width == 0) {
        QVERIFY(!window.header_logo_label());
        int row, column, row_span, column_span;
        // getItemPosition reports where the title sits in the grid, which shows whether it took
        // over the logo's cell.
        grid->getItemPosition(grid->indexOf(window.header_title_label()), &row, &column, &row_span, &column_span);
        QCOMPARE(column, 0);
        QCOMPARE(column_span, 2);
        return;
    }
    QVERIFY(window.header_logo_label());
    QCOMPARE(window.header_logo_label()->pixmap().width(), shown_width);
    // With a logo shown, the title sits in column 1 of row 0 next to it, and the logo keeps a
    // 10-pixel gap on its right.
    QCOMPARE(grid->itemAtPosition(0, 1)->widget(), window.header_title_label());
    QCOMPARE(window.header_logo_label()->contentsMargins().right(), 10);
}

void LookTest::subsampling_keeps_every_factor_th_pixel()
{
    QImage image(5, 3, QImage::Format_ARGB32);
    // Each pixel stores x * 10 in red and y * 10 in green, so a kept pixel shows which source
    // pixel it came from.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            image.setPixel(x, y, qRgb(x * 10, y * 10, 0));
    const QImage result = subsample_image(image, 2);
    // Keeping every second pixel of 5 by 3 gives ceil(5 / 2) = 3 by ceil(3 / 2) = 2.
    QCOMPARE(result.size(), QSize(3, 2));
    // Result (2, 1) comes from source (4, 2), which is red 40 and green 20; result (1, 0) comes
    // from source (2, 0).
    QCOMPARE(result.pixel(2, 1), qRgb(40, 20, 0));
    QCOMPARE(result.pixel(1, 0), qRgb(20, 0, 0));
}

QTEST_MAIN(LookTest)
#include "tst_look.moc"
