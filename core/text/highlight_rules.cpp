#include "core/text/highlight_rules.h"

#include <array>
#include <string_view>

namespace {

// The Unicode White_Space characters and the four information separators U+001C..U+001F.
// Written out rather than taken from QChar::isSpace, so that the set does not follow the
// Unicode tables of whichever Qt is installed. The byte-order mark is deliberately absent.
bool is_white_space(char16_t c)
{
    if (c < 0x80)
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
    switch (c) {
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
    }
}

qsizetype leading_white_space(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && is_white_space(text[n].unicode()))
        ++n;
    return n;
}

QStringView trimmed(QStringView text)
{
    const qsizetype begin = leading_white_space(text);
    qsizetype end = text.size();
    while (end > begin && is_white_space(text[end - 1].unicode()))
        --end;
    return text.sliced(begin, end - begin);
}

constexpr std::array<std::string_view, 4> ENABLE_WORDS = {"enable", "enabled", "true", "on"};
constexpr std::array<std::string_view, 5> DISABLE_WORDS = {"disable", "disabled", "false", "off", "nolog"};

// Compares after lower-casing. Only ASCII letters can lower-case to the ASCII words (the one
// non-ASCII letter that lowers to ASCII, the Kelvin sign, gives "k", which no word holds), so
// an ASCII comparison gives the same answer without building a lower-case copy.
bool equals_lowered(QStringView text, std::string_view word)
{
    if (text.size() != qsizetype(word.size()))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(word[size_t(i)]))
            return false;
    }
    return true;
}

template <size_t N>
bool is_one_of(QStringView text, const std::array<std::string_view, N> &words)
{
    for (std::string_view word : words)
        if (equals_lowered(text, word))
            return true;
    return false;
}

void add_key_line_spans(QStringView line, qsizetype equal_at, QList<IniSpan> &spans)
{
    const QStringView key_part = line.first(equal_at);
    const qsizetype key_start = leading_white_space(key_part);
    const qsizetype key_end = key_start + trimmed(key_part).size();
    if (key_start < key_end)
        spans.append({IniTag::key, int(key_start), int(key_end)});
    spans.append({IniTag::equal, int(equal_at), int(equal_at + 1)});

    const qsizetype value_start = equal_at + 1;
    if (value_start >= line.size()) {
        spans.append({IniTag::empty, int(equal_at), int(equal_at + 1)});
        return;
    }
    spans.append({IniTag::value, int(value_start), int(line.size())});
    const QStringView value_part = line.sliced(value_start);
    const QStringView value = trimmed(value_part);
    // No word holds white space, so a matching word starts right after the leading white space.
    const int word_start = int(value_start + leading_white_space(value_part));
    const int word_end = word_start + int(value.size());
    if (is_one_of(value, ENABLE_WORDS))
        spans.append({IniTag::enable, word_start, word_end});
    else if (is_one_of(value, DISABLE_WORDS))
        spans.append({IniTag::disable, word_start, word_end});
}

} // namespace

QList<IniSpan> ini_spans(const QString &line)
{
    QList<IniSpan> spans;
    const QStringView stripped = trimmed(line);
    if (stripped.isEmpty())
        return spans;
    const int line_end = int(line.size());
    if (stripped.startsWith(u';') || stripped.startsWith(u'#')) {
        spans.append({IniTag::comment, 0, line_end});
        return spans;
    }
    if (stripped.startsWith(u'[') && stripped.endsWith(u']')) {
        spans.append({IniTag::section, 0, line_end});
        return spans;
    }
    const qsizetype equal_at = line.indexOf(u'=');
    if (equal_at < 0)
        return spans;
    spans.reserve(5);
    add_key_line_spans(line, equal_at, spans);
    return spans;
}

QString ini_tag_name(IniTag tag)
{
    switch (tag) {
    case IniTag::comment: return QStringLiteral("ini_comment");
    case IniTag::section: return QStringLiteral("ini_section");
    case IniTag::key: return QStringLiteral("ini_key");
    case IniTag::equal: return QStringLiteral("ini_equal");
    case IniTag::value: return QStringLiteral("ini_value");
    case IniTag::enable: return QStringLiteral("ini_enable");
    case IniTag::disable: return QStringLiteral("ini_disable");
    case IniTag::empty: return QStringLiteral("ini_empty");
    }
    return {};
}
