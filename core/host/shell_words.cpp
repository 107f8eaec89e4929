#include "core/host/shell_words.h"

namespace {

bool is_separator(QChar character) { return character == QLatin1Char(' ') || character == QLatin1Char('\t'); }

// Reads a quoted part that starts after its opening quote; gives the index after the
// closing quote, or no value when the quote is never closed.
std::optional<qsizetype> read_single_quoted(const QString &text, qsizetype index, QString &word)
{
    const qsizetype closing = text.indexOf(QLatin1Char('\''), index);
    if (closing < 0)
        return std::nullopt;
    word += text.mid(index, closing - index);
    return closing + 1;
}

std::optional<qsizetype> read_double_quoted(const QString &text, qsizetype index, QString &word)
{
    while (index < text.size()) {
        const QChar character = text.at(index);
        if (character == QLatin1Char('"'))
            return index + 1;
        const bool escapes_next =
            character == QLatin1Char('\\') && index + 1 < text.size()
            && (text.at(index + 1) == QLatin1Char('"') || text.at(index + 1) == QLatin1Char('\\'));
        if (escapes_next)
            ++index;
        word += text.at(index);
        ++index;
    }
    return std::nullopt;
}

} // namespace

std::optional<QStringList> split_shell_words(const QString &text)
{
    QStringList words;
    QString word;
    // A pair of empty quotes still makes a word, so the word's presence is tracked apart.
    bool in_word = false;
    qsizetype index = 0;
    while (index < text.size()) {
        const QChar character = text.at(index);
        if (is_separator(character)) {
            if (in_word)
                words.append(word);
            word.clear();
            in_word = false;
            ++index;
            continue;
        }
        in_word = true;
        std::optional<qsizetype> next = index + 1;
        if (character == QLatin1Char('\''))
            next = read_single_quoted(text, index + 1, word);
        else if (character == QLatin1Char('"'))
            next = read_double_quoted(text, index + 1, word);
        else if (character == QLatin1Char('\\')) {
            if (index + 1 >= text.size())
                return std::nullopt;
            word += text.at(index + 1);
            next = index + 2;
        } else
            word += character;
        if (!next)
            return std::nullopt;
        index = *next;
    }
    if (in_word)
        words.append(word);
    return words;
}
