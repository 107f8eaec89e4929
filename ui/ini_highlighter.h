#pragma once

#include "core/text/highlight_rules.h"

#include <QObject>
#include <QTextCharFormat>
#include <QTextLayout>

#include <array>
#include <vector>

class QPlainTextEdit;
class QTextBlock;

// Colours each line of a plain-text view from the spans that ini_spans gives; where spans
// overlap, later tags merge over earlier ones. A line is coloured before the view paints it,
// and coloured again before it is painted after its text changed, so every line shows its
// colours; lines never shown are never coloured, and a large file costs only what is seen.
// A coloured line remembers the revision of the text that its colours belong to (its user
// state; -1 while it has never been coloured).
class IniHighlighter : public QObject
{
    Q_OBJECT

public:
    IniHighlighter(QPlainTextEdit *view, const std::array<QTextCharFormat, INI_TAG_COUNT> &tag_formats);

    const QTextCharFormat &tag_format(IniTag tag) const { return tags[std::size_t(tag)]; }

    // Colours again every line whose text changed since it was last coloured, then the lines
    // that the view can show from its first visible line on (as many as the screen is tall).
    void rehighlight_changed_lines();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void colour_lines_from_first_visible(int height);
    bool colour_line(QTextBlock block);
    QList<QTextLayout::FormatRange> line_formats(const QString &line);
    const QTextCharFormat &merged_format(unsigned mask);

    QPlainTextEdit *view;
    std::array<QTextCharFormat, INI_TAG_COUNT> tags;
    std::array<QTextCharFormat, 1u << INI_TAG_COUNT> merged;
    std::array<bool, 1u << INI_TAG_COUNT> merged_ready{};
    std::vector<unsigned char> masks;
};
