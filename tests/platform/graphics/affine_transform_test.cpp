/*
 * Checks AffineTransform. boundingBox gives the upright rect around a rect's four transformed
 * corners. concatenating applies the receiver before its argument, while the …By forms put the new
 * step first. A positive rotation turns clockwise with y pointing down. inverted gives nothing for
 * singular transforms.
 */
#include "platform/graphics/affine_transform.h"

#include <gtest/gtest.h>

#include <cmath>

namespace graphics {
namespace {

void expectRectNear(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
  EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
  EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
  EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

struct BoundingCase {
  const char* name;
  AffineTransform transform;
  Rect rect;
  Rect expected;
};

TEST(AffineTransformTest, BoundingBoxIsTheUprightHullOfTheTransformedCorners) {
  // s is √½, so the square's corners at distance √2 rotate onto the axes at ±√2 = ±2s, giving a
  // box 4s wide.
  const double s = std::sqrt(0.5);
  const BoundingCase cases[] = {
      {"identity", AffineTransform::identity(), Rect(10, 20, 30, 40), Rect(10, 20, 30, 40)},
      {"translation", AffineTransform::translation(5, -7), Rect(10, 20, 30, 40), Rect(15, 13, 30, 40)},
      {"scale", AffineTransform::scale(2, 0.5), Rect(10, 20, 30, 40), Rect(20, 10, 60, 20)},
      {"negative scale flips", AffineTransform::scale(-1, 1), Rect(10, 20, 30, 40), Rect(-40, 20, 30, 40)},
      {"quarter turn", AffineTransform::rotation(M_PI / 2), Rect(0, 0, 100, 50), Rect(-50, 0, 50, 100)},
      {"eighth turn of a square about the origin", AffineTransform::rotation(M_PI / 4), Rect(-1, -1, 2, 2),
       Rect(-2 * s, -2 * s, 4 * s, 4 * s)},
      {"half turn", AffineTransform::rotation(M_PI), Rect(10, 0, 20, 10), Rect(-30, -10, 20, 10)},
  };
  for (const BoundingCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectRectNear(c.transform.boundingBox(c.rect), c.expected);
  }
}

TEST(AffineTransformTest, ConcatenatingAppliesTheReceiverFirst) {
  const AffineTransform scaleThenMove = AffineTransform::scale(2, 2).concatenating(AffineTransform::translation(10, 0));
  // Scale first: (1,1) becomes (2,2), then moves 10 right to (12,2). The reverse order gives
  // (11,1), scaled to (22,2).
  EXPECT_EQ(scaleThenMove.apply(Point{1, 1}), (Point{12, 2}));
  const AffineTransform moveThenScale = AffineTransform::translation(10, 0).concatenating(AffineTransform::scale(2, 2));
  EXPECT_EQ(moveThenScale.apply(Point{1, 1}), (Point{22, 2}));
  // The "…By" forms put the new step first.
  EXPECT_EQ(AffineTransform::translation(10, 0).scaledBy(2, 2), scaleThenMove);
}

TEST(AffineTransformTest, RotationTurnsClockwiseOnAScreenWithYDown) {
  // (1,0) turned a quarter lands at (0,1), below the origin when y grows downwards.
  const Point p = AffineTransform::rotation(M_PI / 2).apply(Point{1, 0});
  EXPECT_NEAR(p.x, 0, 1e-12);
  EXPECT_NEAR(p.y, 1, 1e-12);
}

TEST(AffineTransformTest, InverseUndoesTheTransformAndSingularOnesHaveNone) {
  const AffineTransform t =
      AffineTransform::rotation(0.3).concatenating(AffineTransform::scale(2, 3)).translatedBy(4, -5);
  const auto inverse = t.inverted();
  ASSERT_TRUE(inverse);
  const Point back = inverse->apply(t.apply(Point{7, 11}));
  EXPECT_NEAR(back.x, 7, 1e-9);
  EXPECT_NEAR(back.y, 11, 1e-9);
  EXPECT_FALSE(AffineTransform::scale(0, 1).inverted());
  // The determinant 1·4 − 2·2 is zero, so no inverse exists.
  EXPECT_FALSE((AffineTransform{1, 2, 2, 4, 0, 0}.inverted()));
}

}  // namespace
}  // namespace graphics
