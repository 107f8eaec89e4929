#include "ui/ini_highlighter.h"

#include <QTextBlock>
#include <QTextDocument>

IniHighlighter::IniHighlighter(QTextDocument *document, const std::array<QTextCharFormat, INI_TAG_COUNT> &tag_formats)
    : QSyntaxHighlighter(document), tags(tag_formats)
{}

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
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        if (block.userState() != block.revision())
            rehighlightBlock(block);
}

void IniHighlighter::highlightBlock(const QString &line)
{
    // Remembers which text of the line these colours belong to.
    setCurrentBlockState(currentBlock().revision());
    const QList<IniSpan> spans = ini_spans(line);
    if (spans.isEmpty())
        return;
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
            setFormat(run_start, column - run_start, merged_format(mask));
        run_start = column;
    }
}
