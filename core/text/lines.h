#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Line boundaries are LF, CR, CR LF (one boundary), VT, FF, U+001C..U+001E, U+0085, U+2028 and U+2029.
// A break at the very end does not start a further, empty line; empty text has no lines.

// The lines of text, each with its own break; the last line may have none.
QStringList split_lines_keep_ends(const QString &text);

// The lines of text without their breaks.
QStringList split_lines(const QString &text);

// The lines of text with their breaks, as views into text: text must outlive them.
QList<QStringView> split_line_views_keep_ends(QStringView text);
