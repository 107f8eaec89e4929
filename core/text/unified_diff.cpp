#include "core/text/unified_diff.h"

#include "core/text/line_matching.h"
#include "core/text/lines.h"

#include <QHashFunctions>

#include <algorithm>
#include <vector>

namespace {

constexpr qsizetype CONTEXT_LINES = 3;

// The lines of a text, each with its break, viewed in place.
using LineViews = QList<QStringView>;

// One stretch of lines that differs: [old_begin, old_end) of the old lines is replaced by
// [new_begin, new_end) of the new lines. Indices count from 0.
struct Change
{
    qsizetype old_begin;
    qsizetype old_end;
    qsizetype new_begin;
    qsizetype new_end;
};

// Numbers lines so that the edit-script search compares numbers, not texts: equal lines get the same
// number, the place of the first of them among all the lines given (old ones first). The table is sized
// once and probed in place: on texts of thousands of lines that is several times faster than a general
// hash map and touches far less memory.
class LineIds
{
public:
    LineIds(const LineViews &old_lines, qsizetype old_begin, qsizetype old_end, const LineViews &new_lines,
            qsizetype new_begin, qsizetype new_end)
        : old_lines_(old_lines), new_lines_(new_lines), old_begin_(old_begin), old_count_(old_end - old_begin),
          new_begin_(new_begin), new_count_(new_end - new_begin)
    {
        // At most three quarters full, so that probe runs stay short.
        const size_t line_count = size_t(old_count_ + new_count_);
        size_t size = 16;
        while (size < line_count + line_count / 3 + 1)
            size *= 2;
        slots_.assign(size, 0);
        mask_ = size - 1;
    }

    std::vector<int> old_ids() { return ids_of(0, int(old_count_)); }
    std::vector<int> new_ids() { return ids_of(int(old_count_), int(old_count_ + new_count_)); }

private:
    QStringView line(int place) const
    {
        return place < old_count_ ? old_lines_[old_begin_ + place] : new_lines_[new_begin_ + place - old_count_];
    }

    std::vector<int> ids_of(int begin, int end)
    {
        std::vector<int> ids;
        ids.reserve(size_t(end - begin));
        for (int place = begin; place < end; ++place)
            ids.push_back(id_of(place));
        return ids;
    }

    int id_of(int place)
    {
        const QStringView text = line(place);
        for (size_t slot = qHash(text) & mask_;; slot = (slot + 1) & mask_) {
            if (slots_[slot] == 0) {
                slots_[slot] = place + 1;
                return place;
            }
            const int first_place = slots_[slot] - 1;
            if (line(first_place) == text)
                return first_place;
        }
    }

    const LineViews &old_lines_;
    const LineViews &new_lines_;
    const qsizetype old_begin_;
    const qsizetype old_count_;
    const qsizetype new_begin_;
    const qsizetype new_count_;
    std::vector<int> slots_; // 1 + the place of the first line hashed there, or 0 for a free slot
    size_t mask_ = 0;
};

// Runs of changed lines, turned into changes; offset is the line number of the first marked line.
std::vector<Change> collect_changes(const LineChanges &marks, qsizetype offset)
{
    std::vector<Change> changes;
    const size_t old_count = marks.removed.size();
    const size_t new_count = marks.added.size();
    size_t old_at = 0;
    size_t new_at = 0;
    while (old_at < old_count || new_at < new_count) {
        if (old_at < old_count && new_at < new_count && !marks.removed[old_at] && !marks.added[new_at]) {
            ++old_at;
            ++new_at;
            continue;
        }
        Change change{offset + qsizetype(old_at), 0, offset + qsizetype(new_at), 0};
        while (old_at < old_count && marks.removed[old_at])
            ++old_at;
        while (new_at < new_count && marks.added[new_at])
            ++new_at;
        change.old_end = offset + qsizetype(old_at);
        change.new_end = offset + qsizetype(new_at);
        changes.push_back(change);
    }
    return changes;
}

// The changes between old_lines and new_lines, in order. The common head and tail are cut
// off first: an edit of a few lines in a long text then leaves little for the search.
std::vector<Change> find_changes(const LineViews &old_lines, const LineViews &new_lines)
{
    qsizetype head = 0;
    const qsizetype shorter = std::min(old_lines.size(), new_lines.size());
    while (head < shorter && old_lines[head] == new_lines[head])
        ++head;
    qsizetype old_end = old_lines.size();
    qsizetype new_end = new_lines.size();
    while (old_end > head && new_end > head && old_lines[old_end - 1] == new_lines[new_end - 1]) {
        --old_end;
        --new_end;
    }
    if (head == old_end && head == new_end)
        return {};
    if (head == old_end || head == new_end)
        return {Change{head, old_end, head, new_end}};

    LineIds ids(old_lines, head, old_end, new_lines, head, new_end);
    const std::vector<int> old_ids = ids.old_ids();
    const std::vector<int> new_ids = ids.new_ids();
    return collect_changes(match_lines(old_ids, new_ids), head);
}

QString format_range(qsizetype begin, qsizetype count)
{
    if (count == 1)
        return QString::number(begin + 1);
    if (count == 0)
        return QString::number(begin) + QStringLiteral(",0");
    return QString::number(begin + 1) + u',' + QString::number(count);
}

// The lines one hunk shows: changes[first..last] with up to CONTEXT_LINES of context on both sides.
struct Hunk
{
    const Change *first;
    const Change *last;
    qsizetype old_begin;
    qsizetype old_end;
    qsizetype new_begin;
    qsizetype new_end;
    QString header;
};

Hunk hunk_over(const Change *first, const Change *last, qsizetype old_line_count)
{
    Hunk hunk{first, last, std::max<qsizetype>(0, first->old_begin - CONTEXT_LINES), 0, 0, 0, {}};
    hunk.new_begin = first->new_begin - (first->old_begin - hunk.old_begin);
    hunk.old_end = std::min(old_line_count, last->old_end + CONTEXT_LINES);
    hunk.new_end = last->new_end + (hunk.old_end - last->old_end);
    hunk.header = QStringLiteral("@@ -") + format_range(hunk.old_begin, hunk.old_end - hunk.old_begin)
                  + QStringLiteral(" +") + format_range(hunk.new_begin, hunk.new_end - hunk.new_begin)
                  + QStringLiteral(" @@\n");
    return hunk;
}

// Changes less than twice the context apart share a hunk, as their contexts would touch.
std::vector<Hunk> group_into_hunks(const std::vector<Change> &changes, qsizetype old_line_count)
{
    std::vector<Hunk> hunks;
    size_t first = 0;
    while (first < changes.size()) {
        size_t last = first;
        while (last + 1 < changes.size() && changes[last + 1].old_begin - changes[last].old_end <= 2 * CONTEXT_LINES)
            ++last;
        hunks.push_back(hunk_over(&changes[first], &changes[last], old_line_count));
        first = last + 1;
    }
    return hunks;
}

// The characters of lines [begin, end) with their breaks: they lie side by side in their text.
qsizetype chars_of(const LineViews &lines, qsizetype begin, qsizetype end)
{
    if (begin == end)
        return 0;
    return lines[end - 1].data() + lines[end - 1].size() - lines[begin].data();
}

// The length of a hunk in the output, one mark per line: the output is then allocated once.
qsizetype hunk_length(const Hunk &hunk, const LineViews &old_lines, const LineViews &new_lines)
{
    qsizetype length =
        hunk.header.size() + (hunk.old_end - hunk.old_begin) + chars_of(old_lines, hunk.old_begin, hunk.old_end);
    for (const Change *change = hunk.first; change <= hunk.last; ++change)
        length += (change->new_end - change->new_begin) + chars_of(new_lines, change->new_begin, change->new_end);
    return length;
}

void append_lines(QString &out, QChar mark, const LineViews &lines, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin; i < end; ++i) {
        out += mark;
        out += lines[i];
    }
}

void append_hunk(QString &out, const Hunk &hunk, const LineViews &old_lines, const LineViews &new_lines)
{
    out += hunk.header;
    qsizetype context_from = hunk.old_begin;
    for (const Change *change = hunk.first; change <= hunk.last; ++change) {
        append_lines(out, u' ', old_lines, context_from, change->old_begin);
        append_lines(out, u'-', old_lines, change->old_begin, change->old_end);
        append_lines(out, u'+', new_lines, change->new_begin, change->new_end);
        context_from = change->old_end;
    }
    append_lines(out, u' ', old_lines, context_from, hunk.old_end);
}

} // namespace

QString unified_diff(const QString &old_text, const QString &new_text, const QString &from_name, const QString &to_name)
{
    if (old_text == new_text)
        return {};
    const LineViews old_lines = split_line_views_keep_ends(old_text);
    const LineViews new_lines = split_line_views_keep_ends(new_text);
    const std::vector<Change> changes = find_changes(old_lines, new_lines);
    if (changes.empty())
        return {};

    const std::vector<Hunk> hunks = group_into_hunks(changes, old_lines.size());
    const QString headers = QStringLiteral("--- ") + from_name + QStringLiteral("\n+++ ") + to_name + u'\n';
    qsizetype length = headers.size();
    for (const Hunk &hunk : hunks)
        length += hunk_length(hunk, old_lines, new_lines);
    QString out;
    out.reserve(length);
    out += headers;
    for (const Hunk &hunk : hunks)
        append_hunk(out, hunk, old_lines, new_lines);
    return out;
}
