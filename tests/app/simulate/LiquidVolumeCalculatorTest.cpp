// Liquid volume below a level: closed meshes against exact and analytic
// volumes, far from the origin, with vertices on the level, on any number of
// threads.
#include "app/simulate/LiquidVolumeCalculator.h"

#include "mesh/VyaMesh.h"
#include "tests/support/TestMeshes.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace {

using TestMeshes::MeshPtr;
using TI = Vy::VyaMeshPrimitive::TriangleIndex;

MeshPtr Box(const ON_3dPoint& min, const ON_3dPoint& max, bool inward)
{
    MeshPtr mesh(new Vy::VyaMesh);
    EXPECT_TRUE(mesh->SetDataAsBox(ON_BoundingBox(min, max)));
    if (inward)
        mesh->ReverseFaces(false);
    return mesh;
}

LiquidVolumeCalculator CalculatorOf(const MeshPtr& mesh)
{
    return LiquidVolumeCalculator(mesh->GetVertexArray().get(), mesh->GetVertexIndexArray().get());
}

// The volume of a ball of radius r below the height h over its lowest point.
double SphereCap(double r, double h)
{
    h = std::clamp(h, 0.0, 2.0 * r);
    return std::numbers::pi * h * h * (3.0 * r - h) / 3.0;
}

} // namespace

// The unit cube, outward and inward, at the origin and a million units away.
TEST(LiquidVolumeCalculator, CubeBelowLevels)
{
    struct Level {
        double z;
        double below;
    };
    const Level levels[] = {{-1.0, 0.0}, {0.0, 0.0}, {0.25, 0.25}, {1.0, 1.0}, {2.0, 1.0}};
    for (double offset : {0.0, 1e6}) {
        for (bool inward : {false, true}) {
            const ON_3dPoint shift(offset, -offset, offset);
            const MeshPtr cube = Box(ON_3dPoint(0, 0, 0) + shift, ON_3dPoint(1, 1, 1) + shift, inward);
            const LiquidVolumeCalculator calculator = CalculatorOf(cube);
            const double sign = inward ? -1.0 : 1.0;
            EXPECT_NEAR(calculator.CalcTotalVolume(), sign, 1e-9) << offset << inward;
            for (const Level& level : levels) {
                EXPECT_NEAR(calculator.CalcVolumeBelow(level.z + offset), sign * level.below, 1e-9)
                    << "offset " << offset << " inward " << inward << " level " << level.z;
            }
            EXPECT_EQ(calculator.GetZRange(), ON_Interval(offset, offset + 1.0));
        }
    }
}

// A ball far from the origin loses no digits: at offsets 0, 10^3 and 10^6 the
// volumes below three levels agree with each other to the last few digits and
// with the analytic cap within the tessellation's error.
TEST(LiquidVolumeCalculator, SphereCapsKeepTheirDigitsFarFromTheOrigin)
{
    const double r = 9.45;
    const double fractions[] = {-0.6, 0.0, 0.45};
    double atOrigin[3] = {};
    for (double offset : {0.0, 1e3, 1e6}) {
        const ON_3dPoint centre(offset, 2.0 * offset, -offset);
        const MeshPtr sphere = TestMeshes::MakeSphere(centre, r, 4);
        const LiquidVolumeCalculator calculator = CalculatorOf(sphere);
        const double total = calculator.CalcTotalVolume();
        EXPECT_NEAR(total, SphereCap(r, 2.0 * r), 1e-2 * total) << offset;
        for (int i = 0; i < 3; ++i) {
            const double below = calculator.CalcVolumeBelow(centre.z + fractions[i] * r);
            EXPECT_NEAR(below, SphereCap(r, (1.0 + fractions[i]) * r), 1e-2 * total)
                << "offset " << offset << " level " << fractions[i];
            if (offset == 0.0)
                atOrigin[i] = below;
            else
                EXPECT_NEAR(below, atOrigin[i], 1e-9 * total) << "offset " << offset << " level " << fractions[i];
        }
    }
}

// A regular octahedron with four vertices on the level z = 0: its upper
// triangles have two corners on the level and contribute only their caps, so
// exactly half the volume lies below.
TEST(LiquidVolumeCalculator, VerticesOnTheLevelCountAsBelow)
{
    const MeshPtr octahedron = TestMeshes::MakeMesh(
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {TI(0, 1, 2), TI(0, 2, 3), TI(0, 3, 4), TI(0, 4, 1), TI(5, 2, 1), TI(5, 3, 2), TI(5, 4, 3), TI(5, 1, 4)});
    const LiquidVolumeCalculator calculator = CalculatorOf(octahedron);
    EXPECT_NEAR(calculator.CalcTotalVolume(), 4.0 / 3.0, 1e-12);
    EXPECT_NEAR(calculator.CalcVolumeBelow(0.0), 2.0 / 3.0, 1e-12);
    EXPECT_NEAR(calculator.CalcVolumeBelow(-0.5), (2.0 / 3.0) / 8.0, 1e-12)
        << "a pyramid of half the height: an eighth of the lower half";
}

// The sums are taken in triangle order: one thread and eight give the same
// bits (a mesh large enough for the loops to run in parallel).
TEST(LiquidVolumeCalculator, ResultsDoNotDependOnTheThreadCount)
{
    const MeshPtr sphere = TestMeshes::MakeSphere(ON_3dPoint(3, 4, 5), 2.0, 6);
    const int before = omp_get_max_threads();
    double results[2][2] = {};
    int run = 0;
    for (int threads : {1, 8}) {
        omp_set_num_threads(threads);
        const LiquidVolumeCalculator calculator = CalculatorOf(sphere);
        results[run][0] = calculator.CalcTotalVolume();
        results[run][1] = calculator.CalcVolumeBelow(5.3);
        ++run;
    }
    omp_set_num_threads(before);
    EXPECT_EQ(results[0][0], results[1][0]);
    EXPECT_EQ(results[0][1], results[1][1]);
}

TEST(LiquidVolumeCalculator, EmptyAndBrokenMeshes)
{
    const LiquidVolumeCalculator none(nullptr, nullptr);
    EXPECT_EQ(none.CalcTotalVolume(), 0.0);
    EXPECT_EQ(none.CalcVolumeBelow(0.0), 0.0);
    EXPECT_EQ(none.CalcVolumeBelow(1e9), 0.0);
    const LiquidVolumeCalculator::VertexArray points{{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    const LiquidVolumeCalculator::TriangleArray noTriangles;
    const LiquidVolumeCalculator pointsOnly(&points, &noTriangles);
    EXPECT_EQ(pointsOnly.CalcTotalVolume(), 0.0);
    EXPECT_EQ(pointsOnly.CalcVolumeBelow(0.5), 0.0);
    const LiquidVolumeCalculator::TriangleArray broken{TI(0, 1, 3)};
    EXPECT_THROW(LiquidVolumeCalculator(&points, &broken), std::out_of_range);
}

// A mesh whose volumes are no numbers is told apart: a triangle with a
// corner that is NaN or infinite (or only such corners), or a box so large,
// or a corner so far out, that a volume could pass the largest double. A broken vertex no triangle uses is no fault, and a box
// 1e90 across still measures, every level a finite number.
TEST(LiquidVolumeCalculator, TellsAMeshWhoseVolumesAreNoNumbers)
{
    using Fault = LiquidVolumeCalculator::Fault;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double size;
        // The first vertex broken, every vertex, or one more that no triangle uses.
        enum { kWhole, kFirst, kEvery, kExtra } where;
        ON_3dPoint broken;
        Fault fault;
    };
    const Case cases[] = {
        {"NaN corner", 1.0, Case::kFirst, ON_3dPoint(nan, 0.0, 0.0), Fault::kVertexNotFinite},
        {"infinite corner", 1.0, Case::kFirst, ON_3dPoint(0.0, -inf, 0.0), Fault::kVertexNotFinite},
        {"unused NaN vertex", 1.0, Case::kExtra, ON_3dPoint(nan, nan, nan), Fault::kNone},
        {"1e120 across", 1e120, Case::kWhole, ON_3dPoint(), Fault::kTooLarge},
        {"corner beyond the unset value", 1.0, Case::kFirst, ON_3dPoint(1.3e308, 0.0, 0.0), Fault::kTooLarge},
        {"every corner NaN", 1.0, Case::kEvery, ON_3dPoint(nan, nan, nan), Fault::kVertexNotFinite},
        {"1e90 across", 1e90, Case::kWhole, ON_3dPoint(), Fault::kNone},
    };
    for (const Case& c : cases) {
        const MeshPtr box = Box(ON_3dPoint(0, 0, 0), ON_3dPoint(c.size, c.size, c.size), false);
        if (c.where == Case::kFirst)
            (*box->GetModifiableVertexArray())[0] = c.broken;
        else if (c.where == Case::kEvery)
            std::fill(box->GetModifiableVertexArray()->begin(), box->GetModifiableVertexArray()->end(), c.broken);
        else if (c.where == Case::kExtra)
            box->GetModifiableVertexArray()->push_back(c.broken);
        const LiquidVolumeCalculator calculator = CalculatorOf(box);
        EXPECT_EQ(calculator.GetFault(), c.fault) << c.name;
        if (c.fault == Fault::kNone) {
            EXPECT_NEAR(calculator.CalcTotalVolume() / std::pow(c.size, 3.0), 1.0, 1e-12) << c.name;
            for (double level : {0.25, 0.5, 0.75})
                EXPECT_NEAR(calculator.CalcVolumeBelow(level * c.size) / std::pow(c.size, 3.0), level, 1e-12) << c.name;
        }
    }
}

// Bisection for the level of a volume: within 0.01 of the exact level, the
// ends for 0 and the total, and an end to it where the doubles are coarser
// than the tolerance (a box at z = 10^17, where they are 16 apart).
TEST(LiquidVolumeCalculator, LevelForVolumeEndsEvenFarFromTheOrigin)
{
    const MeshPtr cube = Box(ON_3dPoint(0, 0, 1), ON_3dPoint(2, 3, 5), false);
    const LiquidVolumeCalculator calculator = CalculatorOf(cube);
    const ON_Interval range(1.0, 5.0);
    EXPECT_NEAR(FindLevelForVolume(calculator, range, 6.0), 2.0, 0.01);
    EXPECT_NEAR(FindLevelForVolume(calculator, range, -18.0), 4.0, 0.01) << "volumes compare as absolute values";
    EXPECT_NEAR(FindLevelForVolume(calculator, range, 0.0), 1.0, 0.01);
    EXPECT_NEAR(FindLevelForVolume(calculator, range, 24.0), 5.0, 0.01);

    const MeshPtr far = Box(ON_3dPoint(0, 0, 1e17), ON_3dPoint(1e3, 1e3, 1e17 + 1e3), false);
    const LiquidVolumeCalculator farCalculator = CalculatorOf(far);
    const double level = FindLevelForVolume(farCalculator, farCalculator.GetZRange(), 0.5e9);
    EXPECT_NEAR(level, 1e17 + 500.0, 64.0);
}

// The level of a volume is found to a fraction of the mesh's own height,
// whatever its length unit: a cup modelled in metres (0.1 high) or in
// micrometres is found as well as one in millimetres, instead of ending the
// bisection at once on an interval shorter than 0.01.
TEST(LiquidVolumeCalculator, LevelForVolumeFollowsTheMeshsScale)
{
    for (const double s : {1e-6, 1e-3, 0.1, 1.0, 1e3}) {
        const MeshPtr box = Box(ON_3dPoint(0, 0, s), ON_3dPoint(s, s, 3 * s), false);
        const LiquidVolumeCalculator calculator = CalculatorOf(box);
        const ON_Interval range = calculator.GetZRange();
        for (const double fraction : {0.1, 0.5, 0.9}) {
            const double level = FindLevelForVolume(calculator, range, fraction * 2 * s * s * s);
            EXPECT_NEAR(level, s + fraction * 2 * s, 2e-3 * s) << "scale " << s << " fraction " << fraction;
        }
    }
}
