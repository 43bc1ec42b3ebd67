/*
 * Works out welds by direct comparison and generates points to try them on. The generator scales
 * its offsets by the tolerance, so neighbours fall on both sides of the limit, and the final
 * shuffle keeps index order from following the clusters.
 */
#include "weld_reference.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace weldtest {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsFinite(const CvVector& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Finiteness is tested first: std::hypot(0, NaN, 0) answers 0 here.
bool WithinTolerance(const CvVector& a, const CvVector& b, double tolerance) {
    if (!IsFinite(a) || !IsFinite(b)) return false;
    if (tolerance == kInf) return true;
    return std::hypot(b.x - a.x, b.y - a.y, b.z - a.z) <= tolerance;
}

}  // namespace

std::vector<int32_t> ReferenceWeldMap(const std::vector<CvVector>& points, double tolerance) {
    std::vector<int32_t> weld(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        weld[i] = static_cast<int32_t>(i);
        for (size_t s = 0; s < i; ++s) {
            // Only survivors, which map to themselves, can be welded to, so chains never form.
            // With x = 0, 1, 2 and tolerance 1 the map is 0, 0, 2: point 2 reaches only point 1,
            // which is already welded.
            if (weld[s] != static_cast<int32_t>(s)) continue;
            if (WithinTolerance(points[s], points[i], tolerance)) {
                weld[i] = static_cast<int32_t>(s);
                break;
            }
        }
    }
    return weld;
}

std::vector<CvVector> RandomClusters(std::mt19937_64& rng, int sites, double tolerance, double origin, double scale) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, 3);
    std::uniform_int_distribution<int> percent(0, 99);
    // The product is tested, since a huge finite tolerance can overflow here too.
    const double spread = std::isfinite(1.5 * tolerance) ? 1.5 * tolerance : scale;
    const auto site = [&] {
        const double u = 4 * unit(rng);
        // Half the coordinates snap to quarters: u = 1.3 gives round(5.2) / 4 = 1.25.
        return origin + scale * (pick(rng) < 2 ? std::round(4 * u) / 4 : u);
    };
    std::vector<CvVector> points;
    for (int k = 0; k < sites; ++k) {
        const CvVector centre{site(), site(), site()};
        for (int m = pick(rng); m >= 0; --m) {
            const CvVector offset{spread * unit(rng), spread * unit(rng), spread * unit(rng)};
            points.push_back({centre.x + offset.x, centre.y + offset.y, centre.z + offset.z});
            if (pick(rng) == 0) points.push_back(points.back());
            // Changes only the last point, so the original of a repeated pair stays finite. Picks
            // 0 and 3 both give NaN, making it twice as likely as either infinity.
            if (percent(rng) < 2) points.back().y = std::array{kNaN, kInf, -kInf}[static_cast<size_t>(pick(rng) % 3)];
        }
    }
    std::shuffle(points.begin(), points.end(), rng);
    return points;
}

}  // namespace weldtest
