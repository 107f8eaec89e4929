#pragma once

#include <vector>

// The lines that a diff shows as removed (from a) and added (from b); the other lines pair up in
// order, equal with equal.
struct LineChanges
{
    std::vector<bool> removed;
    std::vector<bool> added;
};

// Steps of the edit-script search after which it settles for a good split instead of the best one.
// Short of it (texts that differ in fewer than about twice as many lines) the unchanged lines form a
// longest common subsequence, the earliest of equal lines kept; past it, a long one.
constexpr int DEFAULT_SEARCH_COST_LIMIT = 4096;

// Pairs the lines of a and b, given as ids (equal lines, equal ids; ids are small and not negative).
LineChanges match_lines(const std::vector<int> &a, const std::vector<int> &b,
                        int cost_limit = DEFAULT_SEARCH_COST_LIMIT);
