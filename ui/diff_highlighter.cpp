/*
 * Colours a diff one text block at a time, carrying a flag in each block's state so that
 * diff_line_kind can tell file headers from removed or added lines that look like them.
 */
#include "ui/diff_highlighter.h"

#include "core/text/diff_lines.h"

#include <QTextCharFormat>

namespace {

// A line's block state: whether a hunk header stood above it, which tells the file headers
// apart from removed and added lines that look like them.
enum BlockState {
    before_hunks = 0,
    within_hunks = 1,
};

QTextCharFormat coloured(const char *text, const char *background)
{
    QTextCharFormat format;
    format.setForeground(QColor(QString::fromLatin1(text)));
    format.setBackground(QColor(QString::fromLatin1(background)));
    return format;
}

// Plain lines get an empty format, which highlightBlock never sets.
QTextCharFormat format_of(DiffLine kind)
{
    switch (kind) {
    case DiffLine::removed: return coloured("#9b1c1c", "#fde2e1");
    case DiffLine::added: return coloured("#17652f", "#dcf5e3");
    case DiffLine::hunk_header: return coloured("#1d4f91", "#e3eefb");
    case DiffLine::file_header: {
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        return bold;
    }
    case DiffLine::plain: break;
    }
    return {};
}

} // namespace

DiffHighlighter::DiffHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) { rehighlight(); }

void DiffHighlighter::highlightBlock(const QString &line)
{
    // The first block sees -1 as its previous state, so it starts before the hunks.
    const DiffLine kind = diff_line_kind(line, previousBlockState() == within_hunks);
    // Once a hunk header is seen the state stays within_hunks for every later line, since nothing
    // sets it back.
    setCurrentBlockState(kind == DiffLine::hunk_header || previousBlockState() == within_hunks ? within_hunks
                                                                                               : before_hunks);
    if (kind != DiffLine::plain)
        setFormat(0, int(line.size()), format_of(kind));
}
