#include "core/text/unified_diff.h"

#include "core/text/lines.h"

#include <dtl/dtl.hpp>

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

constexpr qsizetype CONTEXT_LINES = 3;

// One stretch of lines that differs: [old_begin, old_end) of the old lines is replaced by
// [new_begin, new_end) of the new lines. Indices count from 0.
struct Change
{
    qsizetype old_begin;
    qsizetype old_end;
    qsizetype new_begin;
    qsizetype new_end;
};

// Lines become small integers so that the edit-script search compares numbers, not texts.
void intern_lines(const QStringList &lines, qsizetype begin, qsizetype end, QHash<QString, int> &ids,
                  std::vector<int> &out)
{
    out.reserve(size_t(end - begin));
    for (qsizetype i = begin; i < end; ++i) {
        auto known = ids.constFind(lines[i]);
        if (known == ids.constEnd())
            known = ids.insert(lines[i], int(ids.size()));
        out.push_back(known.value());
    }
}

// The changes between old_lines and new_lines, in order. The common head and tail are cut
// off first: an edit of a few lines in a long text then leaves little for the search.
std::vector<Change> find_changes(const QStringList &old_lines, const QStringList &new_lines)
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

    QHash<QString, int> ids;
    std::vector<int> old_ids;
    std::vector<int> new_ids;
    intern_lines(old_lines, head, old_end, ids, old_ids);
    intern_lines(new_lines, head, new_end, ids, new_ids);
    dtl::Diff<int> diff(old_ids, new_ids);
    diff.compose();

    std::vector<Change> changes;
    qsizetype old_at = head;
    qsizetype new_at = head;
    bool open = false;
    for (const auto &step : diff.getSes().getSequence()) {
        const dtl::edit_t type = step.second.type;
        if (type == dtl::SES_COMMON) {
            open = false;
            ++old_at;
            ++new_at;
            continue;
        }
        if (!open)
            changes.push_back(Change{old_at, old_at, new_at, new_at});
        open = true;
        if (type == dtl::SES_DELETE)
            changes.back().old_end = ++old_at;
        else
            changes.back().new_end = ++new_at;
    }
    return changes;
}

QString format_range(qsizetype begin, qsizetype count)
{
    if (count == 1)
        return QString::number(begin + 1);
    if (count == 0)
        return QString::number(begin) + QStringLiteral(",0");
    return QString::number(begin + 1) + u',' + QString::number(count);
}

void append_lines(QString &out, QChar mark, const QStringList &lines, qsizetype begin, qsizetype end)
{
    for (qsizetype i = begin; i < end; ++i) {
        out += mark;
        out += lines[i];
    }
}

// One hunk covering changes[first..last], with its context on both sides.
void append_hunk(QString &out, const QStringList &old_lines, const QStringList &new_lines, const Change *first,
                 const Change *last)
{
    const qsizetype old_begin = std::max<qsizetype>(0, first->old_begin - CONTEXT_LINES);
    const qsizetype new_begin = first->new_begin - (first->old_begin - old_begin);
    const qsizetype old_end = std::min(old_lines.size(), last->old_end + CONTEXT_LINES);
    const qsizetype new_end = last->new_end + (old_end - last->old_end);

    out += QStringLiteral("@@ -") + format_range(old_begin, old_end - old_begin) + QStringLiteral(" +")
           + format_range(new_begin, new_end - new_begin) + QStringLiteral(" @@\n");
    qsizetype context_from = old_begin;
    for (const Change *change = first; change <= last; ++change) {
        append_lines(out, u' ', old_lines, context_from, change->old_begin);
        append_lines(out, u'-', old_lines, change->old_begin, change->old_end);
        append_lines(out, u'+', new_lines, change->new_begin, change->new_end);
        context_from = change->old_end;
    }
    append_lines(out, u' ', old_lines, context_from, old_end);
}

} // namespace

QString unified_diff(const QString &old_text, const QString &new_text, const QString &from_name, const QString &to_name)
{
    if (old_text == new_text)
        return {};
    const QStringList old_lines = split_lines_keep_ends(old_text);
    const QStringList new_lines = split_lines_keep_ends(new_text);
    const std::vector<Change> changes = find_changes(old_lines, new_lines);
    if (changes.empty())
        return {};

    QString out = QStringLiteral("--- ") + from_name + QStringLiteral("\n+++ ") + to_name + u'\n';
    size_t first = 0;
    while (first < changes.size()) {
        size_t last = first;
        while (last + 1 < changes.size() && changes[last + 1].old_begin - changes[last].old_end <= 2 * CONTEXT_LINES)
            ++last;
        append_hunk(out, old_lines, new_lines, &changes[first], &changes[last]);
        first = last + 1;
    }
    return out;
}
