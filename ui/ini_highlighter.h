#pragma once

#include "core/text/highlight_rules.h"

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <array>

// Colours each editor line from the spans that ini_spans gives; where spans overlap,
// later tags merge over earlier ones.
class IniHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    IniHighlighter(QTextDocument *document, const std::array<QTextCharFormat, INI_TAG_COUNT> &tag_formats);

    const QTextCharFormat &tag_format(IniTag tag) const { return tags[std::size_t(tag)]; }

    // Colours again every line whose text changed since it was last coloured. The colours
    // of a line depend on its text alone, so this leaves the whole buffer as a full pass would.
    void rehighlight_changed_lines();

protected:
    void highlightBlock(const QString &line) override;

private:
    const QTextCharFormat &merged_format(unsigned mask);

    std::array<QTextCharFormat, INI_TAG_COUNT> tags;
    std::array<QTextCharFormat, 1u << INI_TAG_COUNT> merged;
    std::array<bool, 1u << INI_TAG_COUNT> merged_ready{};
    std::vector<unsigned char> masks;
};
