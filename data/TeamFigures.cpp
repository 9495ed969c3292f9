/*
 * Computes the interpolated percentile used for daily first-reply times.
 */
#include "data/TeamFigures.h"

#include <algorithm>
#include <cmath>

double Percentile(std::vector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    // With three values and 0.9, at is 1.8, below 1, above 2.
    const double at = fraction * double(values.size() - 1);
    const auto below = std::size_t(std::floor(at));
    const std::size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (at - double(below)) * (values[above] - values[below]);
}
