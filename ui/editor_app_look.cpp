/*
 * Finds and loads the program's images and sets up its fonts, theme and window background. Each
 * image lookup walks a fixed list of paths in order, under program_folder() and under APP_DIR(),
 * and takes the first file that exists and decodes as a PNG. The window icon prefers a PNG and
 * falls back to an .ico file. The header icon prefers a dedicated header image; failing that, it
 * shrinks a general icon with subsample_image. _setup_style derives the header, path and status
 * fonts from the application font and installs a proxy theme that enlarges push buttons.
 */
#include "ui/look.h"

#include "core/files/paths.h"
#include "core/text/header_icon_scale.h"
#include "ui/editor_app.h"
#include "ui/styles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QIcon>
#include <QImageReader>
#include <QProxyStyle>
#include <QStyleFactory>

#include <algorithm>

#ifndef CORVANE_DATA_FROM_BIN
// A path relative to the executable's folder, used only when no data folder sits beside the
// executable.
#define CORVANE_DATA_FROM_BIN "../share/corvane-alsa-editor"
#endif

namespace {

// A point_size of zero or less keeps the base size. bold false leaves the base weight as it is, so
// it never makes a bold base font normal.
QFont derived_font(const QFont &base, int point_size, bool bold)
{
    QFont font(base);
    if (point_size > 0)
        font.setPointSize(point_size);
    if (bold)
        font.setBold(true);
    return font;
}

// A dangling symlink counts as existing here; its read then fails, and the caller moves on to the
// next candidate.
bool exists(const QString &path) { return QFileInfo::exists(path) || QFileInfo(path).isSymLink(); }

// The first candidate that exists and loads as a PNG image, with its path.
std::optional<std::pair<QString, QImage>> first_usable_png(const QStringList &candidates)
{
    // The list's order is the priority: an earlier path wins whenever it is usable.
    for (const QString &candidate : candidates) {
        if (!exists(candidate))
            continue;
        // The format is fixed: left to detect it, the reader would load every image plugin
        // installed to ask each whether it knows the file.
        QImageReader reader(candidate, "png");
        reader.setAutoDetectImageFormat(false);
        QImage image;
        // A file that exists but fails to decode, or decodes to an empty image, is skipped rather
        // than reported.
        if (reader.read(&image) && !image.isNull())
            return std::make_pair(candidate, image);
    }
    // Nothing usable in the list; callers then fall back or go without an image.
    return std::nullopt;
}

// The theme with the buttons' inner margin of 8 px left and right and 5 px top and bottom.
class ButtonMarginStyle : public QProxyStyle
{
public:
    explicit ButtonMarginStyle(QStyle *base) : QProxyStyle(base) {}

    // Only push buttons are changed; every other kind of contents keeps the theme's size.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_PushButton) {
            const int theme_margin = pixelMetric(PM_ButtonMargin, option, widget);
            // PM_ButtonMargin is subtracted from both totals, so only the shortfall is added. For
            // example, a theme margin of 6 adds 10 px of width (16 - 6) and 4 px of height (10 -
            // 6). std::max keeps a theme with wider margins from shrinking the button.
            result += QSize(std::max(0, 2 * 8 - theme_margin), std::max(0, 2 * 5 - theme_margin));
        }
        return result;
    }
};

} // namespace

QString program_folder()
{
    const QDir program_dir(QCoreApplication::applicationDirPath());
    const QString beside = program_dir.filePath(QStringLiteral("data"));
    // A data folder beside the executable, as in a build tree, wins over the installed one.
    if (QFileInfo(beside).isDir())
        return beside;
    // cleanPath resolves the "..", so an executable in /usr/bin gives
    // /usr/share/corvane-alsa-editor.
    return QDir::cleanPath(program_dir.filePath(QStringLiteral(CORVANE_DATA_FROM_BIN)));
}

QImage subsample_image(const QImage &image, int factor)
{
    // A factor of 1 or less returns the image unchanged.
    if (factor <= 1)
        return image;
    // ARGB32 stores one QRgb per pixel, which lets the scanlines below be read as QRgb arrays.
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QImage result(subsampled_size(source.width(), factor), subsampled_size(source.height(), factor),
                  QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        // Output row y reads source row y * factor, and column x reads column x * factor. With
        // factor 3, output pixel (4, 2) is source pixel (12, 6).
        const auto *in = reinterpret_cast<const QRgb *>(source.constScanLine(y * factor));
        auto *out = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            out[x] = in[x * factor];
    }
    return result;
}

void EditorApp::_setup_style()
{
    fonts_.default_font = QApplication::font();
    // The editor text uses the system's fixed-width font. The bold text font is derived from it,
    // not from the default font.
    fonts_.text_font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fonts_.text_bold_font = derived_font(fonts_.text_font, 0, true);
    fonts_.header_font = derived_font(fonts_.default_font, 14, true);
    fonts_.header_info_font = derived_font(fonts_.default_font, 10, false);
    fonts_.path_font = derived_font(fonts_.default_font, 10, true);
    fonts_.status_font = derived_font(fonts_.default_font, 9, false);

    // A theme that cannot be created leaves the current one; either way buttons get their margin.
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    // setStyle is handed a new proxy on every call, wrapping Fusion when Fusion could be created.
    QApplication::setStyle(new ButtonMarginStyle(fusion));

    QPalette window_palette = palette();
    window_palette.setColor(QPalette::Window, WINDOW_BACKGROUND);
    setPalette(window_palette);
    // Without autofill, the palette's Window colour would not be painted behind the window's
    // children.
    setAutoFillBackground(true);
}

void EditorApp::_set_icon_if_available()
{
    const QString program = program_folder();
    const QString app_dir = APP_DIR();
    const QStringList photo_candidates = {
        join_path(program, QStringLiteral("corvane_ico.png")), join_path(program, QStringLiteral("corvane_icon.png")),
        join_path(app_dir, QStringLiteral("corvane_ico.png")), join_path(app_dir, QStringLiteral("corvane_icon.png"))};
    // A usable PNG ends the search, so the .ico files are tried only when no PNG candidate loads.
    if (const auto photo = first_usable_png(photo_candidates)) {
        // The image is also kept in _icon_ref as well as being turned into the window icon.
        _icon_ref = photo->second;
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(_icon_ref)));
        return;
    }
    const QStringList bitmap_candidates = {join_path(program, QStringLiteral("corvane_icon.ico")),
                                           join_path(app_dir, QStringLiteral("corvane_icon.ico"))};
    for (const QString &candidate : bitmap_candidates) {
        if (!exists(candidate))
            continue;
        const QIcon icon(candidate);
        // An .ico file that yields no sizes is treated like a missing file. If no candidate is
        // usable, the window icon stays as it was.
        if (icon.isNull() || icon.availableSizes().isEmpty())
            continue;
        QApplication::setWindowIcon(icon);
        return;
    }
}

std::optional<QImage> EditorApp::_load_header_icon()
{
    const QString program = program_folder();
    const QString app_dir = APP_DIR();
    const QString header_name = QStringLiteral("corvane_header_icon.png");
    // The dedicated header image is tried in both folders before any general icon. General icons
    // are tried only in the order that the window icon also uses.
    const QStringList candidates = {join_path(program, header_name),
                                    join_path(app_dir, header_name),
                                    join_path(program, QStringLiteral("corvane_ico.png")),
                                    join_path(program, QStringLiteral("corvane_icon.png")),
                                    join_path(app_dir, QStringLiteral("corvane_ico.png")),
                                    join_path(app_dir, QStringLiteral("corvane_icon.png"))};
    if (auto found = first_usable_png(candidates)) {
        auto &[candidate, image] = *found;
        // The header logo is drawn for the header; general icons are brought down to about 34 px.
        if (QFileInfo(candidate).fileName() != header_name)
            image = subsample_image(image, header_icon_factor(image.width()));
        // The chosen image is kept in _header_icon_ref and also returned to the caller.
        _header_icon_ref = image;
        return image;
    }
    return std::nullopt;
}
