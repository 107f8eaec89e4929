/*
 * Chooses how many pixels to skip when shrinking a wide header icon, and the side that results.
 * For width 51, 51/34 is 1 remainder 17; twice 17 ties 34 and 1 is odd, so the factor becomes 2.
 * For width 85 the factor stays at the even 2.
 */
#include "core/text/header_icon_scale.h"

#include <algorithm>

namespace {

constexpr int LARGEST_UNSCALED_WIDTH = 44;
constexpr int TARGET_WIDTH = 34;

} // namespace

// Integer arithmetic keeps the halfway cases (widths 17 * odd) exact.
int header_icon_factor(int width)
{
    if (width <= LARGEST_UNSCALED_WIDTH)
        return 1;
    int factor = width / TARGET_WIDTH;
    const int twice_remainder = 2 * (width % TARGET_WIDTH);
    if (twice_remainder > TARGET_WIDTH || (twice_remainder == TARGET_WIDTH && factor % 2 == 1))
        ++factor;
    return std::max(factor, 1);
}

int subsampled_size(int size, int factor)
{
    if (factor <= 1)
        return size;
    // A factor of 2 on 51 pixels gives 26.
    return (size + factor - 1) / factor;
}
