#pragma once

#include <QFont>

// The window's fonts: the default UI font, the fixed-width text font and their derived copies.
struct WindowFonts
{
    QFont default_font, text_font, text_bold_font, header_font, header_info_font, path_font, status_font;
};
