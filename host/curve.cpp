// Profile curves: knots ordered by x, monotone cubic Hermite interpolation between them.
#include <algorithm>
#include <cmath>
#include <iterator>

#include "geometry.h"

namespace host {

bool Curve::Prepare(int32_t mode) {
    if (mode != -1) return false;
    knots_.clear();
    tangents_.clear();
    spans_.clear();
    return true;
}

int32_t Curve::InsertKnot(double x, double y, int32_t flags) {
    if (!std::isfinite(x)) return -1;
    const auto at = std::upper_bound(knots_.begin(), knots_.end(), x,
                                     [](double value, const Knot& knot) { return value < knot.x; });
    const auto index = at - knots_.begin();
    knots_.insert(at, Knot{x, y, flags});
    ComputeTangents();
    return static_cast<int32_t>(index);
}

size_t Curve::InsertKnots(std::span<const Knot> knots) {
    const auto before = static_cast<std::ptrdiff_t>(knots_.size());
    knots_.reserve(knots_.size() + knots.size());
    std::copy_if(knots.begin(), knots.end(), std::back_inserter(knots_),
                 [](const Knot& knot) { return std::isfinite(knot.x); });
    // One by one, each knot goes after those of equal x already there: a stable order by
    // x of the new knots, merged behind the old ones of equal x.
    const auto byX = [](const Knot& a, const Knot& b) { return a.x < b.x; };
    const auto middle = knots_.begin() + before;
    std::stable_sort(middle, knots_.end(), byX);
    std::inplace_merge(knots_.begin(), middle, knots_.end(), byX);
    ComputeTangents();
    return knots_.size() - static_cast<size_t>(before);
}

// Fritsch–Carlson: the mean of the neighbouring secants where they agree in sign, 0 where
// they do not, the one-sided secant at the ends; then every interval's pair of slopes is
// pulled into the circle α² + β² ≤ 9 (relative to its secant), which makes each piece
// monotone. Knots of equal x form a step: the zero-width gap between them counts as no
// interval, so the knots on either side take their one-sided secant.
void Curve::ComputeTangents() {
    const size_t n = knots_.size();
    tangents_.assign(n, 0.0);
    spans_.clear();
    if (n < 2) return;
    std::vector<double> secant(n - 1, 0.0);
    std::vector<bool> spans(n - 1, false);
    for (size_t k = 0; k + 1 < n; ++k) {
        const double h = knots_[k + 1].x - knots_[k].x;
        spans[k] = h > 0;
        if (spans[k]) secant[k] = (knots_[k + 1].y - knots_[k].y) / h;
    }
    for (size_t k = 0; k < n; ++k) {
        const bool hasLeft = k > 0 && spans[k - 1], hasRight = k + 1 < n && spans[k];
        if (hasLeft && hasRight) {
            const double l = secant[k - 1], r = secant[k];
            tangents_[k] = (l > 0 && r > 0) || (l < 0 && r < 0) ? 0.5 * (l + r) : 0.0;
        } else if (hasLeft) {
            tangents_[k] = secant[k - 1];
        } else if (hasRight) {
            tangents_[k] = secant[k];
        }
    }
    for (size_t k = 0; k + 1 < n; ++k) {
        if (!spans[k]) continue;
        if (secant[k] == 0) {
            tangents_[k] = tangents_[k + 1] = 0.0;
            continue;
        }
        const double alpha = tangents_[k] / secant[k], beta = tangents_[k + 1] / secant[k];
        const double norm = alpha * alpha + beta * beta;
        if (norm > 9) {
            const double shrink = 3 / std::sqrt(norm);
            tangents_[k] = shrink * alpha * secant[k];
            tangents_[k + 1] = shrink * beta * secant[k];
        }
    }
    spans_.resize(n - 1);
    for (size_t k = 0; k + 1 < n; ++k) {
        const double h = knots_[k + 1].x - knots_[k].x;
        spans_[k] = {knots_[k].y + h * tangents_[k] / 3, knots_[k + 1].y - h * tangents_[k + 1] / 3};
    }
}

CvVector Curve::Evaluate(double x) const {
    if (knots_.empty()) return {x, 0, 0};
    if (std::isnan(x)) return {x, knots_.front().y, 0};
    if (x <= knots_.front().x) return {x, knots_.front().y, 0};
    if (x >= knots_.back().x) return {x, knots_.back().y, 0};

    // The interval [x_k, x_(k+1)) that holds x; it has positive width.
    const auto above = std::upper_bound(knots_.begin(), knots_.end(), x,
                                        [](double value, const Knot& knot) { return value < knot.x; });
    const auto k = static_cast<size_t>(above - knots_.begin()) - 1;
    const Knot& k0 = knots_[k];
    const Knot& k1 = knots_[k + 1];
    const double h = k1.x - k0.x;
    const double t = (x - k0.x) / h, m = 1 - t;
    // Bernstein form of the Hermite cubic.
    const double c1 = spans_[k].c1, c2 = spans_[k].c2;
    const double y = m * m * m * k0.y + 3 * m * m * t * c1 + 3 * m * t * t * c2 + t * t * t * k1.y;
    // Each piece is monotone, so it stays within its knots' values; the clamp only
    // removes rounding that would step outside (and keeps a flat piece exactly flat).
    return {x, std::clamp(y, std::min(k0.y, k1.y), std::max(k0.y, k1.y)), 0};
}

}  // namespace host
