/*
 * Pins down a box held as two corner points: how it is built, grown by points, boxes or margins,
 * and mapped through a matrix. Each test builds its own boxes, so no state passes between them.
 * Plain box arithmetic is compared exactly, while matrix results get a 1e-14 tolerance.
 */
#include "core/geometry/Box3D.h"

#include "core/geometry/TransformBuilders.h"
#include "platform/opennurbs/ON_Xform.h"

#include <cmath>

#include <gtest/gtest.h>

using Vy::Box3D;

TEST(Box3D, CornersPickCoordinatesByBits)
{
    const Box3D box(ON_3dPoint(0, 1, 2), ON_3dPoint(10, 11, 12));
    struct Case {
        int index;
        ON_3dPoint corner;
    };
    // Bit 0 of the index picks the upper x, bit 1 the upper y and bit 2 the upper z: 5 is 101 in
    // binary, giving (10, 1, 12). Indices 8 and -1 yield a default-constructed point.
    const Case cases[] = {
        {0, ON_3dPoint(0, 1, 2)},   {1, ON_3dPoint(10, 1, 2)}, {2, ON_3dPoint(0, 11, 2)},
        {3, ON_3dPoint(10, 11, 2)}, {4, ON_3dPoint(0, 1, 12)}, {5, ON_3dPoint(10, 1, 12)},
        {6, ON_3dPoint(0, 11, 12)}, {7, ON_3dPoint(10, 11, 12)},
        {8, ON_3dPoint()},          {-1, ON_3dPoint()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.GetCorner(c.index), c.corner) << c.index;
}

TEST(Box3D, ConstructionKeepsTheCornersAsGiven)
{
    const Box3D unsorted(ON_3dPoint(5, 5, 5), ON_3dPoint(1, 1, 1));
    EXPECT_EQ(unsorted.Lower(), ON_3dPoint(5, 5, 5));
    EXPECT_EQ(unsorted.Upper(), ON_3dPoint(1, 1, 1));
    const Box3D fromBox(ON_BoundingBox(ON_3dPoint(-1, -2, -3), ON_3dPoint(1, 2, 3)));
    EXPECT_EQ(fromBox.Lower(), ON_3dPoint(-1, -2, -3));
    EXPECT_EQ(fromBox.Upper(), ON_3dPoint(1, 2, 3));
}

TEST(Box3D, ExpandAndExtend)
{
    Box3D box(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 2, 2));
    box.Extend(ON_3dPoint(1, 1, 1));
    EXPECT_EQ(box.Lower(), ON_3dPoint(0, 0, 0));
    EXPECT_EQ(box.Upper(), ON_3dPoint(2, 2, 2));
    box.Extend(ON_3dPoint(-1, 3, 1));
    EXPECT_EQ(box.Lower(), ON_3dPoint(-1, 0, 0));
    EXPECT_EQ(box.Upper(), ON_3dPoint(2, 3, 2));
    // Only the bounds that the other box passes move: lower y to -5 and upper z to 9.
    box.Extend(Box3D(ON_3dPoint(0, -5, 0), ON_3dPoint(1, 1, 9)));
    EXPECT_EQ(box.Lower(), ON_3dPoint(-1, -5, 0));
    EXPECT_EQ(box.Upper(), ON_3dPoint(2, 3, 9));
    box.Expand(1, 2, 3);
    EXPECT_EQ(box.Lower(), ON_3dPoint(-2, -7, -3));
    EXPECT_EQ(box.Upper(), ON_3dPoint(3, 5, 12));
    Box3D small(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    small.Expand(-1);
    EXPECT_EQ(small.Lower(), ON_3dPoint(1, 1, 1)) << "shrinking past the middle inverts the box";
    EXPECT_EQ(small.Upper(), ON_3dPoint(0, 0, 0));
}

TEST(Box3D, TransformBoxEnclosesTheTransformedCorners)
{
    const Box3D box(ON_3dPoint(0, 0, 0), ON_3dPoint(2, 1, 1));
    // A quarter turn sends (x, y) to (-y, x), so x covers -1 to 0 and y covers 0 to 2.
    const Box3D turned = Vy::TransformBox(Vy::RotateRadMatrix('z', std::acos(-1.0) / 2), box);
    EXPECT_NEAR(turned.Lower().x, -1, 1e-14);
    EXPECT_NEAR(turned.Lower().y, 0, 1e-14);
    EXPECT_NEAR(turned.Lower().z, 0, 1e-14);
    EXPECT_NEAR(turned.Upper().x, 0, 1e-14);
    EXPECT_NEAR(turned.Upper().y, 2, 1e-14);
    EXPECT_NEAR(turned.Upper().z, 1, 1e-14);

    // A perspective transform divides every corner by its w.
    const Box3D deep(ON_3dPoint(-1, -1, -4), ON_3dPoint(1, 1, -2));
    // Here w is -z, so x = 1 maps to 1/2 at z = -2 but to 1/4 at z = -4; the nearer face sets the
    // x and y bounds.
    const Box3D projected = Vy::TransformBox(Vy::FrustumMatrix(-1, 1, -1, 1, 1, 10), deep);
    EXPECT_NEAR(projected.Lower().x, -0.5, 1e-14);
    EXPECT_NEAR(projected.Upper().x, 0.5, 1e-14);
    EXPECT_NEAR(projected.Lower().y, -0.5, 1e-14);
    // depth of z = -2: (-11/9 * -2 - 20/9) / 2 = 1/9; of z = -4: (44/9 - 20/9) / 4 = 2/3
    EXPECT_NEAR(projected.Lower().z, 1.0 / 9.0, 1e-14);
    EXPECT_NEAR(projected.Upper().z, 2.0 / 3.0, 1e-14);
}
