/*
 * Checks the matrix and vector helpers on small inputs worked out by hand. Tolerances appear where
 * rounding is acceptable; exact comparisons pin results whose last bit depends on the order of
 * operations.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "c4d_math.h"

namespace {

TEST(Math, InverseUndoesAnAffineMatrix) {
    const Matrix m{Vector{1, -2, 3}, Vector{0, 2, 0}, Vector{-3, 0, 0}, Vector{0, 0, 0.5}};
    const Matrix p = MatrixProduct(MatrixInverse(m), m);
    const Matrix id{};
    for (const auto& [a, b] : {std::pair{p.off, id.off}, {p.v1, id.v1}, {p.v2, id.v2}, {p.v3, id.v3}}) {
        EXPECT_NEAR(a.x, b.x, 1e-15);
        EXPECT_NEAR(a.y, b.y, 1e-15);
        EXPECT_NEAR(a.z, b.z, 1e-15);
    }
}

TEST(Math, SingularMatrixInvertsToIdentity) {
    // The zero third axis makes the determinant 0. The offset (5, 5, 5) is dropped as well: the
    // answer is the full identity.
    const Matrix flat{Vector{5, 5, 5}, Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 0}};
    EXPECT_EQ(MatrixInverse(flat), Matrix{});
}

TEST(Math, ProductAppliesRightFactorFirst) {
    const Matrix move{Vector{10, 0, 0}, Vector{1, 0, 0}, Vector{0, 1, 0}, Vector{0, 0, 1}};
    const Matrix turn = RotationZMatrix(M_PI / 2);
    // turn first, then move: (1, 0, 0) → (0, −1, 0) → (10, −1, 0)
    const Vector p = TransformPoint(MatrixProduct(move, turn), Vector{1, 0, 0});
    EXPECT_NEAR(p.x, 10, 1e-15);
    EXPECT_NEAR(p.y, -1, 1e-15);
    EXPECT_EQ(p.z, 0);
}

TEST(Math, NormalizedZeroIsZeroAndNaNStaysNaN) {
    EXPECT_EQ(Normalized(Vector{}), Vector{});
    // The length is 5, and 3 · (1/5) gives 0.6000000000000001 where 3/5 gives 0.6, so the vector
    // is multiplied by the reciprocal.
    EXPECT_EQ(Normalized(Vector{0, 3, 4}), (Vector{0, 0.6000000000000001, 0.8}));
    // The y input is 0; it becomes NaN through the length.
    EXPECT_TRUE(std::isnan(Normalized(Vector{NAN, 0, 0}).y));
}

TEST(Math, CrossIsRightHanded) {
    EXPECT_EQ(Cross(Vector{1, 0, 0}, Vector{0, 1, 0}), (Vector{0, 0, 1}));
    EXPECT_EQ(Cross(Vector{0, 0, 1}, Vector{0, 1, 0}), (Vector{-1, 0, 0}));
}

// The adjugate is divided by the determinant, not multiplied by its reciprocal: for a
// determinant of 3 the two differ in the last bit (−7/3 against −7·(1/3)).
TEST(Math, InverseDividesTheAdjugateByTheDeterminant) {
    // The determinant is 5·2 − 7·1 = 3.
    const Matrix m{Vector{}, Vector{5, 7, 0}, Vector{1, 2, 0}, Vector{0, 0, 1}};  // det 3
    const Matrix inv = MatrixInverse(m);
    EXPECT_EQ(inv.v1, (Vector{2.0 / 3.0, -7.0 / 3.0, 0.0}));
    EXPECT_EQ(inv.v2, (Vector{-1.0 / 3.0, 5.0 / 3.0, 0.0}));
    // Guards the test itself: were both quotients equal, the checks above could not tell the
    // methods apart.
    ASSERT_NE(-7.0 / 3.0, -7.0 * (1.0 / 3.0));
}

}  // namespace
