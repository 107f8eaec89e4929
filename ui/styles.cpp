/*
 * Keeps one fixed table of named styles, each with a background, an optional text colour and one
 * of the window's fonts. apply_named_style looks a style up by name, puts its colours and font on
 * a widget, and records the name in a dynamic property. named_style_of reads that property back.
 */
#include "ui/styles.h"

#include "ui/window_fonts.h"

#include <QWidget>

namespace {

// A null foreground gives an invalid QColor, which apply_named_style reads as "leave the palette's
// text colour as it is".
NamedStyle style(const char *name, const char *background, const char *foreground, StyleFont font)
{
    return {QString::fromLatin1(name), QColor(QString::fromLatin1(background)),
            foreground ? QColor(QString::fromLatin1(foreground)) : QColor(), font};
}

// StyleFont::none returns null, so the widget keeps the font it already has.
const QFont *font_for(StyleFont font, const WindowFonts &fonts)
{
    switch (font) {
    case StyleFont::header: return &fonts.header_font;
    case StyleFont::header_info: return &fonts.header_info_font;
    case StyleFont::path: return &fonts.path_font;
    case StyleFont::status: return &fonts.status_font;
    case StyleFont::none: break;
    }
    return nullptr;
}

} // namespace

const QList<NamedStyle> &named_styles()
{
    // The table is a function-local static that is built once on first use. The pointers that
    // find_named_style returns therefore stay valid for the rest of the program.
    static const QList<NamedStyle> styles = {
        style("App.TFrame", "#f4f5f8", nullptr, StyleFont::none),
        style("Header.TFrame", "#3F5F73", nullptr, StyleFont::none),
        style("HeaderLogo.TLabel", "#3F5F73", nullptr, StyleFont::none),
        style("HeaderTitle.TLabel", "#3F5F73", "#ffffff", StyleFont::header),
        style("HeaderInfo.TLabel", "#3F5F73", "#E7EEF2", StyleFont::header_info),
        style("HeaderInfoRunning.TLabel", "#3F5F73", "#7ee787", StyleFont::header_info),
        style("HeaderInfoStopped.TLabel", "#3F5F73", "#fbbf24", StyleFont::header_info),
        style("HeaderInfoError.TLabel", "#3F5F73", "#f87171", StyleFont::header_info),
        style("HeaderInfoUnknown.TLabel", "#3F5F73", "#E7EEF2", StyleFont::header_info),
        style("Path.TFrame", "#eef0f6", nullptr, StyleFont::none),
        style("Path.TLabel", "#eef0f6", "#222222", StyleFont::path),
        style("Status.TLabel", "#f4f5f8", "#444444", StyleFont::status),
        style("GuideTitle.TLabel", "#f4f5f8", "#374151", StyleFont::path),
        style("Guide.TLabel", "#f4f5f8", "#6b7280", StyleFont::status),
        style("StatusQuiet.TLabel", "#f4f5f8", "#7a7f87", StyleFont::status),
        style("StatusModified.TLabel", "#f4f5f8", "#b45309", StyleFont::status),
        style("StatusSuccess.TLabel", "#f4f5f8", "#15803d", StyleFont::status),
        style("StatusError.TLabel", "#f4f5f8", "#dc2626", StyleFont::status),
    };
    return styles;
}

const NamedStyle *find_named_style(const QString &name)
{
    // This is a linear scan over the table; if two entries had the same name, the first one would
    // win.
    for (const NamedStyle &style : named_styles())
        if (style.name == name)
            return &style;
    return nullptr;
}

void apply_named_style(QWidget *widget, const QString &style_name, const WindowFonts &fonts)
{
    const NamedStyle *style = find_named_style(style_name);
    // For an unknown name the widget is left untouched, and its recorded name is not updated
    // either, so named_style_of still returns the previous style.
    if (!style)
        return;
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, style->background);
    if (style->foreground.isValid())
        palette.setColor(QPalette::WindowText, style->foreground);
    widget->setPalette(palette);
    // Without auto-fill, the Window colour in the palette would not be painted behind a label or
    // frame.
    widget->setAutoFillBackground(true);
    if (const QFont *font = font_for(style->font, fonts))
        widget->setFont(*font);
    widget->setProperty("style_name", style_name);
}

// Returns an empty string for a widget that was never given a style, because the missing property
// converts to an empty QString.
QString named_style_of(const QWidget *widget) { return widget->property("style_name").toString(); }
