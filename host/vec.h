// Small helpers over the ABI's CvVector and CvMatrix for the host stand-in and its tools,
// which reach the module only through the ABI and so keep their own arithmetic. Each
// formula is summed in the order written; the build forbids contracting it into fused
// multiply-adds, so every caller gets the same bits wherever it is inlined.
#pragma once

#include <cmath>

#include "curvana_abi.h"

namespace host {

inline constexpr CvMatrix kIdentityMatrix{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

constexpr CvVector Add(const CvVector& a, const CvVector& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
constexpr CvVector Sub(const CvVector& a, const CvVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
constexpr CvVector Scale(const CvVector& v, double s) { return {v.x * s, v.y * s, v.z * s}; }

inline double Length(const CvVector& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The 3×3 part of m applied to the direction d: d.x·v1 + d.y·v2 + d.z·v3, left to right.
constexpr CvVector TransformDirection(const CvMatrix& m, const CvVector& d) {
    return {m.v1.x * d.x + m.v2.x * d.y + m.v3.x * d.z, m.v1.y * d.x + m.v2.y * d.y + m.v3.y * d.z,
            m.v1.z * d.x + m.v2.z * d.y + m.v3.z * d.z};
}

// m applied to the position p: off + p.x·v1 + p.y·v2 + p.z·v3, summed left to right.
constexpr CvVector TransformPoint(const CvMatrix& m, const CvVector& p) {
    return {m.off.x + p.x * m.v1.x + p.y * m.v2.x + p.z * m.v3.x, m.off.y + p.x * m.v1.y + p.y * m.v2.y + p.z * m.v3.y,
            m.off.z + p.x * m.v1.z + p.y * m.v2.z + p.z * m.v3.z};
}

// M·N, N applied first. Its offset is M's offset plus the direction transform of N's
// offset, the three products summed before the offset is added (unlike TransformPoint).
constexpr CvMatrix MatrixProduct(const CvMatrix& m, const CvMatrix& n) {
    return {Add(m.off, TransformDirection(m, n.off)), TransformDirection(m, n.v1), TransformDirection(m, n.v2),
            TransformDirection(m, n.v3)};
}

}  // namespace host
