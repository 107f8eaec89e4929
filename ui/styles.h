#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QWidget;
struct WindowFonts;

// Which of the window's fonts a named style uses.
enum class StyleFont { none, header, header_info, path, status };

// One named style: the colours and font that a frame or label takes from it.
struct NamedStyle
{
    QString name;
    QColor background;
    QColor foreground; // invalid: the theme's
    StyleFont font;
};

inline const QColor WINDOW_BACKGROUND = QColor(QStringLiteral("#f4f5f8"));

// The table of named styles, in the order in which the window defines them.
const QList<NamedStyle> &named_styles();
const NamedStyle *find_named_style(const QString &name);

// Gives the widget the style's colours and font and records the style's name on it
// (the dynamic property "style_name"), so that the style a label shows can be read back.
void apply_named_style(QWidget *widget, const QString &style_name, const WindowFonts &fonts);
QString named_style_of(const QWidget *widget);
