#include "ui/ini_highlighter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int NEVER_COLOURED = -1; // a block's user state until it is first coloured

} // namespace

IniHighlighter::IniHighlighter(QPlainTextEdit *view, const std::array<QTextCharFormat, INI_TAG_COUNT> &tag_formats)
    : QObject(view), view(view), tags(tag_formats)
{
    view->viewport()->installEventFilter(this);
}

// The format of a set of tags: each tag's settings laid over those of the tags before it.
const QTextCharFormat &IniHighlighter::merged_format(unsigned mask)
{
    if (!merged_ready[mask]) {
        QTextCharFormat format;
        for (int tag = 0; tag < INI_TAG_COUNT; ++tag)
            if (mask & (1u << tag))
                format.merge(tags[std::size_t(tag)]);
        merged[mask] = format;
        merged_ready[mask] = true;
    }
    return merged[mask];
}

void IniHighlighter::rehighlight_changed_lines()
{
    for (QTextBlock block = view->document()->firstBlock(); block.isValid(); block = block.next())
        if (block.userState() != NEVER_COLOURED && block.userState() != block.revision() && colour_line(block))
            view->document()->markContentsDirty(block.position(), block.length());
    const QScreen *screen = view->screen();
    colour_lines_from_first_visible(screen ? screen->availableGeometry().height() : view->viewport()->height());
}

// Before the view paints, so that no line is ever shown without its colours.
bool IniHighlighter::eventFilter(QObject *watched, QEvent *event)
{
    // The type first: a view being destroyed still passes events through, but no paint events.
    if (event->type() == QEvent::Paint && watched == view->viewport())
        colour_lines_from_first_visible(view->viewport()->height());
    return QObject::eventFilter(watched, event);
}

// Every line is at least one line of the view's font tall, so this many lines cover the height.
void IniHighlighter::colour_lines_from_first_visible(int height)
{
    const int line_height = std::max(1, QFontMetrics(view->document()->defaultFont()).lineSpacing());
    int lines = height / line_height + 1;
    const QTextBlock first_visible = view->cursorForPosition(QPoint(0, 0)).block();
    int changed_from = -1, changed_to = -1;
    for (QTextBlock block = first_visible; block.isValid() && lines > 0; block = block.next(), --lines) {
        if (block.userState() != block.revision() && colour_line(block)) {
            if (changed_from < 0)
                changed_from = block.position();
            changed_to = block.position() + block.length();
        }
    }
    // One relayout for the lines whose colours changed, rather than one per line.
    if (changed_from >= 0)
        view->document()->markContentsDirty(changed_from, changed_to - changed_from);
}

// What QSyntaxHighlighter does for a block: the line's formats go to its layout. True when
// they changed, so that the caller has the view lay the line out and paint it again.
bool IniHighlighter::colour_line(QTextBlock block)
{
    const QList<QTextLayout::FormatRange> formats = line_formats(block.text());
    const bool had_colours = block.userState() != NEVER_COLOURED;
    block.setUserState(block.revision());
    if (!had_colours && formats.isEmpty())
        return false; // nothing to lay on and nothing to take off: the line keeps its plain look
    QTextLayout *layout = block.layout();
    if (layout->formats() == formats)
        return false;
    layout->setFormats(formats);
    return true;
}

QList<QTextLayout::FormatRange> IniHighlighter::line_formats(const QString &line)
{
    QList<QTextLayout::FormatRange> formats;
    const QList<IniSpan> spans = ini_spans(line);
    if (spans.isEmpty())
        return formats;
    // Mark each character with the tags that cover it, then lay one format per run.
    masks.assign(std::size_t(line.size()), 0);
    for (const IniSpan &span : spans)
        for (int column = span.start; column < span.end; ++column)
            masks[std::size_t(column)] |= 1u << int(span.tag);
    int run_start = 0;
    for (int column = 1; column <= int(masks.size()); ++column) {
        if (column < int(masks.size()) && masks[std::size_t(column)] == masks[std::size_t(run_start)])
            continue;
        if (const unsigned mask = masks[std::size_t(run_start)])
            formats.append({run_start, column - run_start, merged_format(mask)});
        run_start = column;
    }
    return formats;
}
