#include "core/text/line_matching.h"

#include <algorithm>
#include <climits>
#include <memory>

namespace {

// The lines of one side that the search has to pair, and where each stands on that side.
struct KeptLines
{
    std::vector<int> ids;
    std::vector<int> origins;
};

std::vector<bool> ids_present(const std::vector<int> &ids, int id_count)
{
    std::vector<bool> present(size_t(id_count), false);
    for (const int id : ids)
        present[size_t(id)] = true;
    return present;
}

// A line with no equal line on the other side can never pair, so it is marked changed at once and
// left out of the search. Edits that bring new lines then leave the search little or nothing to do.
KeptLines lines_with_a_partner(const std::vector<int> &side, const std::vector<bool> &present_on_other_side,
                               std::vector<bool> &changed)
{
    KeptLines kept;
    kept.ids.reserve(side.size());
    kept.origins.reserve(side.size());
    for (size_t i = 0; i < side.size(); ++i) {
        if (!present_on_other_side[size_t(side[i])]) {
            changed[i] = true;
            continue;
        }
        kept.ids.push_back(side[i]);
        kept.origins.push_back(int(i));
    }
    return kept;
}

struct Point
{
    int x;
    int y;
};

// Myers' O(ND) search in linear space: find a point on a shortest edit path from both ends at once,
// split there and go on with both halves. Lines are x in a and y in b; diagonal d holds the points
// with x - y == d. A search that takes more than cost_limit steps settles for the point that got
// furthest, so that very different inputs cost about cost_limit * (lines of a + lines of b).
class EditPathSearch
{
public:
    EditPathSearch(const std::vector<int> &a, const std::vector<int> &b, int cost_limit)
        : a_changed(a.size(), false), b_changed(b.size(), false), a_(a), b_(b), cost_limit_(std::max(1, cost_limit)),
          forward_(std::make_unique_for_overwrite<int[]>(a.size() + b.size() + 3)),
          backward_(std::make_unique_for_overwrite<int[]>(a.size() + b.size() + 3))
    {}

    // Marks the lines of a[x_begin, x_end) and b[y_begin, y_end) that a shortest edit path changes.
    void compare(int x_begin, int x_end, int y_begin, int y_end);

    std::vector<bool> a_changed;
    std::vector<bool> b_changed;

private:
    // The furthest x reached on each diagonal, from the start and from the end.
    int &forward_x(int diagonal) { return forward_[size_t(diagonal + int(b_.size()) + 1)]; }
    int &backward_x(int diagonal) { return backward_[size_t(diagonal + int(b_.size()) + 1)]; }

    Point find_split(int x_begin, int x_end, int y_begin, int y_end);
    Point furthest_point(int x_begin, int x_end, int y_begin, int y_end, int forward_low, int forward_high,
                         int backward_low, int backward_high);

    const std::vector<int> &a_;
    const std::vector<int> &b_;
    const int cost_limit_;
    // Left unset, as every diagonal is written before it is read: only the pages of the diagonals
    // a search reaches get touched, which on a few edits in a long text is a small part.
    std::unique_ptr<int[]> forward_;
    std::unique_ptr<int[]> backward_;
};

void EditPathSearch::compare(int x_begin, int x_end, int y_begin, int y_end)
{
    for (;;) {
        while (x_begin < x_end && y_begin < y_end && a_[size_t(x_begin)] == b_[size_t(y_begin)]) {
            ++x_begin;
            ++y_begin;
        }
        while (x_end > x_begin && y_end > y_begin && a_[size_t(x_end - 1)] == b_[size_t(y_end - 1)]) {
            --x_end;
            --y_end;
        }
        if (x_begin == x_end || y_begin == y_end) {
            std::fill(a_changed.begin() + x_begin, a_changed.begin() + x_end, true);
            std::fill(b_changed.begin() + y_begin, b_changed.begin() + y_end, true);
            return;
        }
        const Point split = find_split(x_begin, x_end, y_begin, y_end);
        // The smaller half recurses and the larger one goes round again: the stack stays shallow.
        if ((split.x - x_begin) + (split.y - y_begin) <= (x_end - split.x) + (y_end - split.y)) {
            compare(x_begin, split.x, y_begin, split.y);
            x_begin = split.x;
            y_begin = split.y;
        } else {
            compare(split.x, x_end, split.y, y_end);
            x_end = split.x;
            y_end = split.y;
        }
    }
}

// Called with both ranges non-empty and their first and last lines different. Each round adds one
// edit to the paths from the start (furthest x per diagonal) and from the end (smallest x); where
// they meet on a diagonal, that point lies on a shortest path.
Point EditPathSearch::find_split(int x_begin, int x_end, int y_begin, int y_end)
{
    const int lowest = x_begin - y_end;
    const int highest = x_end - y_begin;
    const int forward_mid = x_begin - y_begin;
    const int backward_mid = x_end - y_end;
    const bool odd = ((forward_mid - backward_mid) & 1) != 0;
    int forward_low = forward_mid;
    int forward_high = forward_mid;
    int backward_low = backward_mid;
    int backward_high = backward_mid;
    forward_x(forward_mid) = x_begin;
    backward_x(backward_mid) = x_end;
    for (int cost = 1;; ++cost) {
        // The diagonals one more edit reaches; the one just outside holds a value never chosen.
        if (forward_low > lowest)
            forward_x(--forward_low - 1) = -1;
        else
            ++forward_low;
        if (forward_high < highest)
            forward_x(++forward_high + 1) = -1;
        else
            --forward_high;
        for (int d = forward_high; d >= forward_low; d -= 2) {
            const int from_below = forward_x(d - 1);
            const int from_above = forward_x(d + 1);
            // A path stays on the grid: a step past the last line of a or b is no edit.
            int x = std::min(from_below >= from_above ? from_below + 1 : from_above, x_end);
            int y = x - d;
            if (y > y_end) {
                y = y_end;
                x = y + d;
            }
            while (x < x_end && y < y_end && a_[size_t(x)] == b_[size_t(y)]) {
                ++x;
                ++y;
            }
            forward_x(d) = x;
            if (odd && d >= backward_low && d <= backward_high && backward_x(d) <= x)
                return {x, y};
        }

        if (backward_low > lowest)
            backward_x(--backward_low - 1) = INT_MAX;
        else
            ++backward_low;
        if (backward_high < highest)
            backward_x(++backward_high + 1) = INT_MAX;
        else
            --backward_high;
        for (int d = backward_high; d >= backward_low; d -= 2) {
            const int from_below = backward_x(d - 1);
            const int from_above = backward_x(d + 1);
            // Likewise no step before the first line of a or b.
            int x = std::max(from_below < from_above ? from_below : from_above - 1, x_begin);
            int y = x - d;
            if (y < y_begin) {
                y = y_begin;
                x = y + d;
            }
            while (x > x_begin && y > y_begin && a_[size_t(x - 1)] == b_[size_t(y - 1)]) {
                --x;
                --y;
            }
            backward_x(d) = x;
            if (!odd && d >= forward_low && d <= forward_high && x <= forward_x(d))
                return {x, y};
        }

        if (cost >= cost_limit_)
            return furthest_point(x_begin, x_end, y_begin, y_end, forward_low, forward_high, backward_low,
                                  backward_high);
    }
}

// The point, from either end, that the search carried furthest: a good split though maybe not the best.
Point EditPathSearch::furthest_point(int x_begin, int x_end, int y_begin, int y_end, int forward_low, int forward_high,
                                     int backward_low, int backward_high)
{
    Point forward_best{x_begin, y_begin};
    for (int d = forward_high; d >= forward_low; d -= 2) {
        const int x = forward_x(d);
        if (x + (x - d) > forward_best.x + forward_best.y)
            forward_best = {x, x - d};
    }
    Point backward_best{x_end, y_end};
    for (int d = backward_high; d >= backward_low; d -= 2) {
        const int x = backward_x(d);
        if (x + (x - d) < backward_best.x + backward_best.y)
            backward_best = {x, x - d};
    }
    const int forward_gain = forward_best.x + forward_best.y - x_begin - y_begin;
    const int backward_gain = x_end + y_end - backward_best.x - backward_best.y;
    const Point best = forward_gain >= backward_gain ? forward_best : backward_best;
    const bool is_a_corner = (best.x == x_begin && best.y == y_begin) || (best.x == x_end && best.y == y_end);
    if (!is_a_corner)
        return best;
    // Neither end got anywhere useful: halve the ranges, which always leaves two smaller parts.
    return {x_begin + (x_end - x_begin + 1) / 2, y_begin + (y_end - y_begin) / 2};
}

// Which of several equal lines a diff keeps is free, and the search leaves its choice where its two
// ends happened to meet. This keeps the earliest ones, whatever the search did: a changed line equal
// to the kept line right after its run of changed lines trades places with it. The lines before the
// one traded are settled then, so one pass over the lines does it.
void keep_earliest_equal_lines(const std::vector<int> &ids, std::vector<bool> &changed)
{
    const size_t count = ids.size();
    size_t start = 0;
    while (start < count && !changed[start])
        ++start;
    size_t end = start;
    while (start < count) {
        // [start, end) is changed; end becomes the first kept line after it.
        while (end < count && changed[end])
            ++end;
        if (end == count)
            return;
        size_t equal = start;
        while (equal < end && ids[equal] != ids[end])
            ++equal;
        if (equal < end) {
            changed[equal] = false;
            changed[end] = true;
            start = equal + 1;
            continue;
        }
        start = end;
        while (start < count && !changed[start])
            ++start;
        end = start;
    }
}

} // namespace

LineChanges match_lines(const std::vector<int> &a, const std::vector<int> &b, int cost_limit)
{
    LineChanges changes{std::vector<bool>(a.size(), false), std::vector<bool>(b.size(), false)};
    int id_count = 0;
    for (const std::vector<int> *side : {&a, &b})
        for (const int id : *side)
            id_count = std::max(id_count, id + 1);
    const KeptLines kept_a = lines_with_a_partner(a, ids_present(b, id_count), changes.removed);
    const KeptLines kept_b = lines_with_a_partner(b, ids_present(a, id_count), changes.added);

    EditPathSearch search(kept_a.ids, kept_b.ids, cost_limit);
    search.compare(0, int(kept_a.ids.size()), 0, int(kept_b.ids.size()));
    keep_earliest_equal_lines(kept_a.ids, search.a_changed);
    keep_earliest_equal_lines(kept_b.ids, search.b_changed);
    for (size_t i = 0; i < kept_a.ids.size(); ++i)
        if (search.a_changed[i])
            changes.removed[size_t(kept_a.origins[i])] = true;
    for (size_t i = 0; i < kept_b.ids.size(); ++i)
        if (search.b_changed[i])
            changes.added[size_t(kept_b.origins[i])] = true;
    return changes;
}
