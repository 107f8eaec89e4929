/*
 * Splits text into lines three ways over one scan, for_each_line, which reports each line's start
 * and its length without and with its break; the three callers differ only in which length they
 * keep and whether they copy or view.
 */
#include "core/text/lines.h"

namespace {

bool is_line_break(char16_t c)
{
    switch (c) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
    case 0x85:
    case 0x2028:
    case 0x2029: return true;
    default: return false;
    }
}

// Calls add(start, length_without_break, length_with_break) for each line of text, in order.
template <typename AddLine>
void for_each_line(QStringView text, AddLine add)
{
    const qsizetype size = text.size();
    const char16_t *chars = text.utf16();
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        if (!is_line_break(chars[i]))
            continue;
        const qsizetype content_end = i;
        // CR then LF is one break: i moves onto the LF, so it counts in the length with break and
        // the next line starts past it.
        if (chars[i] == u'\r' && i + 1 < size && chars[i + 1] == u'\n')
            ++i;
        add(start, content_end - start, i + 1 - start);
        start = i + 1;
    }
    // After a final break start equals size, so no empty line is added; a last line without a
    // break gets both lengths equal.
    if (start < size)
        add(start, size - start, size - start);
}

} // namespace

QStringList split_lines_keep_ends(const QString &text)
{
    QStringList lines;
    for_each_line(text, [&](qsizetype start, qsizetype, qsizetype length) { lines.append(text.mid(start, length)); });
    return lines;
}

QStringList split_lines(const QString &text)
{
    QStringList lines;
    for_each_line(text, [&](qsizetype start, qsizetype length, qsizetype) { lines.append(text.mid(start, length)); });
    return lines;
}

QList<QStringView> split_line_views_keep_ends(QStringView text)
{
    QList<QStringView> lines;
    for_each_line(text, [&](qsizetype start, qsizetype, qsizetype length) { lines.append(text.mid(start, length)); });
    return lines;
}
