// Small value types for positions, directions and affine transforms.
// Vector and Matrix share their layout with CvVector and CvMatrix of the host ABI.
#pragma once

#include <cmath>
#include <cstring>

#include "curvana_abi.h"

struct Vector {
    double x = 0.0, y = 0.0, z = 0.0;

    constexpr Vector() = default;
    constexpr Vector(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    constexpr Vector(const CvVector& v) : x(v.x), y(v.y), z(v.z) {}  // NOLINT: implicit by design
    constexpr operator CvVector() const { return CvVector{x, y, z}; }  // NOLINT

    constexpr Vector operator+(const Vector& b) const { return {x + b.x, y + b.y, z + b.z}; }
    constexpr Vector operator-(const Vector& b) const { return {x - b.x, y - b.y, z - b.z}; }
    constexpr Vector operator-() const { return {-x, -y, -z}; }
    constexpr Vector operator*(double s) const { return {x * s, y * s, z * s}; }
    constexpr bool operator==(const Vector& b) const { return x == b.x && y == b.y && z == b.z; }
};

// Affine transform: applied to p it gives off + p.x·v1 + p.y·v2 + p.z·v3.
struct Matrix {
    Vector off{0, 0, 0};
    Vector v1{1, 0, 0};
    Vector v2{0, 1, 0};
    Vector v3{0, 0, 1};

    constexpr Matrix() = default;
    constexpr Matrix(const Vector& o, const Vector& a, const Vector& b, const Vector& c)
        : off(o), v1(a), v2(b), v3(c) {}
    constexpr Matrix(const CvMatrix& m) : off(m.off), v1(m.v1), v2(m.v2), v3(m.v3) {}  // NOLINT
    constexpr operator CvMatrix() const { return CvMatrix{off, v1, v2, v3}; }  // NOLINT
    constexpr bool operator==(const Matrix& b) const {
        return off == b.off && v1 == b.v1 && v2 == b.v2 && v3 == b.v3;
    }
};

static_assert(sizeof(Vector) == sizeof(CvVector));
static_assert(sizeof(Matrix) == sizeof(CvMatrix));

// The transforms below run several times per point; forced inline, a product is a few
// dozen arithmetic instructions instead of a call that passes two matrices through memory.
// Inlining leaves each formula and its order of operations as written.

// The 3×3 part of m applied to d: the offset plays no part.
[[gnu::always_inline]] constexpr Vector TransformDirection(const Matrix& m, const Vector& d) {
    return m.v1 * d.x + m.v2 * d.y + m.v3 * d.z;
}

// m applied to the position p: off + p.x·v1 + p.y·v2 + p.z·v3, summed in that order.
[[gnu::always_inline]] constexpr Vector TransformPoint(const Matrix& m, const Vector& p) {
    return m.off + m.v1 * p.x + m.v2 * p.y + m.v3 * p.z;
}

// M·N: N applied first.
[[gnu::always_inline]] constexpr Matrix MatrixProduct(const Matrix& m, const Matrix& n) {
    return {TransformPoint(m, n.off), TransformDirection(m, n.v1), TransformDirection(m, n.v2),
            TransformDirection(m, n.v3)};
}

// Right-handed cross product.
[[gnu::always_inline]] constexpr Vector Cross(const Vector& a, const Vector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The affine inverse by the adjugate; a 3×3 determinant of exactly 0 gives the identity,
// a determinant that is not a number takes the general formula.
inline Matrix MatrixInverse(const Matrix& m) {
    // The rows of the inverse of the column matrix [v1 v2 v3] are the cross products of
    // pairs of its columns over the determinant.
    const Vector r1 = Cross(m.v2, m.v3);
    const Vector r2 = Cross(m.v3, m.v1);
    const Vector r3 = Cross(m.v1, m.v2);
    const double det = m.v1.x * r1.x + m.v1.y * r1.y + m.v1.z * r1.z;
    if (det == 0.0) return Matrix{};
    const Matrix inv{Vector{}, Vector{r1.x / det, r2.x / det, r3.x / det},
                     Vector{r1.y / det, r2.y / det, r3.y / det}, Vector{r1.z / det, r2.z / det, r3.z / det}};
    return {-TransformDirection(inv, m.off), inv.v1, inv.v2, inv.v3};
}

inline double Length(const Vector& a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }

// a·(1/|a|); the zero vector when |a| is exactly 0 (a NaN length is not 0).
inline Vector Normalized(const Vector& a) {
    const double len = Length(a);
    if (len == 0.0) return Vector{};
    return a * (1.0 / len);
}

// Rotation about local Z: (x, y, z) → (x·cos a + y·sin a, −x·sin a + y·cos a, z).
inline Matrix RotationZMatrix(double a) {
    const double c = std::cos(a);
    const double s = std::sin(a);
    return {Vector{0, 0, 0}, Vector{c, -s, 0}, Vector{s, c, 0}, Vector{0, 0, 1}};
}

constexpr Matrix ScaleMatrix(const Vector& s) {
    return {Vector{0, 0, 0}, Vector{s.x, 0, 0}, Vector{0, s.y, 0}, Vector{0, 0, s.z}};
}

inline bool IsFinite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
