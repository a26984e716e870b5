// The OpenGL voxeliser end to end on generated meshes: inside voxels against
// analytic volumes, shells and distance volumes against analytic distances,
// agreement of the three slicing axes, Stop, and meshes with holes.
#include "HealTestMeshes.h"

#include "app/heal/PolygonToVoxel_OpenGL.h"
#include "app/heal/PolygonToVoxelUtil.h"
#include "app/heal/SliceAndStack.h"
#include "app/heal/SliceStacking.h"
#include "app/heal/VoxelGrid.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "ui/CancelException.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace HealTest;
using Method = PolygonToVoxelStrategy::VoxelMethod;

namespace {

const ON_3dPoint kLo(0.0, 0.0, 0.0);
const ON_3dPoint kHi(1.0, 1.0, 1.0);
const ON_3dPoint kBoxLo(0.2, 0.2, 0.2);
const ON_3dPoint kBoxHi(0.8, 0.8, 0.8);
// A box whose faces lie off every voxel centre plane of a 40^3 grid in
// [0, 1]^3 and off the pixel centres of every slice direction.
const ON_3dPoint kOddLo(0.23, 0.31, 0.17);
const ON_3dPoint kOddHi(0.71, 0.93, 0.58);

struct Voxeliser : ::testing::Test
{
    boost::intrusive_ptr<Vy::VymModel> model = Vy::VymModel::CreateModel();

    template <class T>
    ImagePtr Voxelize(const MeshPtr& mesh, Method method, const std::array<size_t, 3>& counts,
                      VyUI::ProgressStatusBase* progress = nullptr)
    {
        ImagePtr image = MakeImage<T>(model, kLo, kHi, counts);
        PolygonToVoxel_OpenGL().Voxelize(mesh, image, method, progress);
        return image;
    }
};

// Voxels set (non-zero) whose centres lie inside the analytic solid, and the
// set voxels that do not.
template <class T, class Inside>
std::pair<size_t, size_t> CompareInside(const ImagePtr& image, Inside inside)
{
    const auto& v = VolumeOf<T>(image);
    const VoxelGrid grid = VoxelGrid::Of(*image, VolumeExtents(v));
    size_t agree = 0, disagree = 0;
    for (size_t z = 0; z < grid.nz; ++z)
        for (size_t y = 0; y < grid.ny; ++y)
            for (size_t x = 0; x < grid.nx; ++x)
                ((v[x][y][z] != 0) == inside(grid.Center(x, y, z)) ? agree : disagree)++;
    return {agree, disagree};
}

double BoxDistance(const ON_3dPoint& p)
{
    return BoxSignedDistance(p, kBoxLo, kBoxHi);
}

// Distance from p to the face of the box [kBoxLo, kBoxHi] at coordinate
// `value` of `axis`.
double FaceDistance(const ON_3dPoint& p, int axis, double value)
{
    ON_3dPoint q = p;
    for (int a = 0; a < 3; ++a)
        q[a] = a == axis ? value : std::clamp(p[a], kBoxLo[a], kBoxHi[a]);
    return p.DistanceTo(q);
}

// How many coordinates of p lie within the box's range on their axis: with at
// least one, the slice through p along that axis cuts the box, and the
// contour there lies at p's distance to the box.
int AxesInRange(const ON_3dPoint& p, const ON_3dPoint& lo, const ON_3dPoint& hi)
{
    int count = 0;
    for (int a = 0; a < 3; ++a)
        count += p[a] > lo[a] && p[a] < hi[a];
    return count;
}

// Distance to the box without its face x = kBoxHi.x.
double OpenBoxDistance(const ON_3dPoint& p)
{
    return std::min({FaceDistance(p, 0, kBoxLo.x), FaceDistance(p, 1, kBoxLo.y), FaceDistance(p, 1, kBoxHi.y),
                     FaceDistance(p, 2, kBoxLo.z), FaceDistance(p, 2, kBoxHi.z)});
}

} // namespace

TEST_F(Voxeliser, FilledCubeHasExactlyTheVoxelsWhoseCentresAreInside)
{
    for (Method method : {Method::FilledZ, Method::FilledZ16}) {
        ImagePtr image = method == Method::FilledZ ? Voxelize<unsigned char>(MakeBox(kBoxLo, kBoxHi), method, {50, 50, 50})
                                                   : Voxelize<unsigned short>(MakeBox(kBoxLo, kBoxHi), method, {50, 50, 50});
        // Centres (i + 0.5) / 50 inside (0.2, 0.8): i = 10..39, 30 per axis.
        const auto [agree, disagree] =
            method == Method::FilledZ
                ? CompareInside<unsigned char>(image, [](const ON_3dPoint& p) { return BoxDistance(p) > 0; })
                : CompareInside<unsigned short>(image, [](const ON_3dPoint& p) { return BoxDistance(p) > 0; });
        EXPECT_EQ(disagree, 0u);
        EXPECT_EQ(agree, 50u * 50u * 50u);
    }
    ImagePtr bytes = Voxelize<unsigned char>(MakeBox(kBoxLo, kBoxHi), Method::FilledZ, {50, 50, 50});
    EXPECT_EQ(CountIf<unsigned char>(VolumeOf<unsigned char>(bytes), 255), 27000u);
}

TEST_F(Voxeliser, FilledSphereVolumeMatchesTheAnalyticVolume)
{
    const double r = 0.37;
    MeshPtr sphere = MakeSphere(ON_3dPoint(0.5, 0.5, 0.5), r, 5);
    ImagePtr image = Voxelize<unsigned char>(sphere, Method::FilledZ, {80, 80, 80});
    const double voxels = static_cast<double>(CountIf<unsigned char>(VolumeOf<unsigned char>(image), 255));
    const double analytic = 4.0 / 3.0 * std::numbers::pi * r * r * r * 80 * 80 * 80;
    EXPECT_NEAR(voxels / analytic, 1.0, 0.01);
    // Voxels whose centre is clearly inside or outside are right.
    const auto [agree, disagree] = CompareInside<unsigned char>(image, [&](const ON_3dPoint& p) {
        return p.DistanceTo(ON_3dPoint(0.5, 0.5, 0.5)) < r;
    });
    EXPECT_LT(static_cast<double>(disagree), 0.01 * voxels);
}

TEST_F(Voxeliser, SlicesAlongTheThreeAxesAgree)
{
    struct Case
    {
        const char* name;
        MeshPtr mesh;
        size_t maxDifferences;
    };
    const Case cases[] = {
        {"box off the centres", MakeBox(kOddLo, kOddHi), 0},
        {"sphere", MakeSphere(ON_3dPoint(0.47, 0.52, 0.5), 0.33, 4), 40},
    };
    for (const Case& c : cases) {
        std::vector<UCharVolume> filled; // copies of the volume after each axis
        ImagePtr image = MakeImage<unsigned char>(model, kLo, kHi, {40, 36, 44});
        for (SliceAxis axis : {SliceAxis::X, SliceAxis::Y, SliceAxis::Z}) {
            auto& v = const_cast<UCharVolume&>(VolumeOf<unsigned char>(image));
            SliceAndStack<unsigned char>(c.mesh, *image, v, axis, false, false, nullptr, 1.0f);
            filled.push_back(v);
        }
        const size_t inside = CountIf<unsigned char>(filled[2], 255);
        ASSERT_GT(inside, 1000u) << c.name;
        for (int a = 0; a < 2; ++a) {
            size_t differences = 0;
            for (size_t i = 0; i < filled[2].num_elements(); ++i)
                differences += filled[a].data()[i] != filled[2].data()[i];
            EXPECT_LE(differences, c.maxDifferences) << c.name << " axis " << a << " against z";
        }
    }
}

TEST_F(Voxeliser, BinaryShellHugsTheSurface)
{
    ImagePtr image = Voxelize<unsigned char>(MakeBox(kOddLo, kOddHi), Method::Binary, {40, 40, 40});
    const auto& v = VolumeOf<unsigned char>(image);
    const VoxelGrid grid = VoxelGrid::Of(*image, VolumeExtents(v));
    const double pitch = 1.0 / 40.0;
    size_t set = 0;
    for (size_t z = 0; z < 40; ++z)
        for (size_t y = 0; y < 40; ++y)
            for (size_t x = 0; x < 40; ++x) {
                const ON_3dPoint c = grid.Center(x, y, z);
                const double d = std::fabs(BoxSignedDistance(c, kOddLo, kOddHi)) / pitch;
                const bool isSet = v[x][y][z] == 255;
                set += isSet;
                ASSERT_TRUE(v[x][y][z] == 0 || isSet);
                // Only voxels that some slice's contour passes near can be set.
                if (d < 0.45 && AxesInRange(c, kOddLo, kOddHi) > 0) {
                    ASSERT_TRUE(isSet) << "surface voxel missed at " << x << " " << y << " " << z;
                }
                if (d > 1.5) {
                    ASSERT_FALSE(isSet) << "voxel far from the surface set at " << x << " " << y << " " << z;
                }
            }
    EXPECT_GT(set, 0u);
}

TEST_F(Voxeliser, DistanceOffsetIsExactNearTheSurfaceAndFarElsewhere)
{
    MeshPtr box = MakeBox(kBoxLo, kBoxHi);
    ImagePtr shell = MakeImage<unsigned char>(model, kLo, kHi, {40, 40, 40});
    ImagePtr image = shell;
    PolygonToVoxel_OpenGL().Voxelize(box, image, Method::DistanceOffset, nullptr);
    ASSERT_NE(image, shell);
    ASSERT_TRUE(image->IsVolumeType<float>());
    const auto& v = VolumeOf<float>(image);
    const float diagonal = std::sqrt(3.0f);
    const VoxelGrid grid = VoxelGrid::Of(*image, VolumeExtents(v));
    const double pitch = 1.0 / 40.0;
    for (size_t z = 0; z < 40; ++z)
        for (size_t y = 0; y < 40; ++y)
            for (size_t x = 0; x < 40; ++x) {
                const ON_3dPoint c = grid.Center(x, y, z);
                const double d = std::fabs(BoxDistance(c));
                if (v[x][y][z] != diagonal) {
                    ASSERT_NEAR(v[x][y][z], d, 1e-6);
                }
                // The shell is drawn 7 pixels wide, 3.5 voxels to each side of
                // the contours of the slices that cut the box.
                if (d < 2.9 * pitch && AxesInRange(c, kBoxLo, kBoxHi) > 0) {
                    ASSERT_NE(v[x][y][z], diagonal) << x << " " << y << " " << z;
                }
                if (d > 5.0 * pitch) {
                    ASSERT_EQ(v[x][y][z], diagonal) << x << " " << y << " " << z;
                }
            }
}

TEST_F(Voxeliser, SignedDistanceMethodsHaveTheSignOfTheSide)
{
    MeshPtr box = MakeBox(kBoxLo, kBoxHi);
    ImagePtr single = Voxelize<float>(box, Method::SignedDistance, {20, 20, 20});
    ImagePtr precise = Voxelize<double>(box, Method::SignedDistanceDouble, {20, 20, 20});
    const VoxelGrid grid = VoxelGrid::Of(*single, {20, 20, 20});
    for (size_t z = 0; z < 20; ++z)
        for (size_t y = 0; y < 20; ++y)
            for (size_t x = 0; x < 20; ++x) {
                const double d = BoxDistance(grid.Center(x, y, z));
                ASSERT_NEAR(VolumeOf<float>(single)[x][y][z], d, 1e-6);
                ASSERT_NEAR(VolumeOf<double>(precise)[x][y][z], d, 1e-12);
            }
}

TEST_F(Voxeliser, DistanceVoxelIsSignedByRegionAndExactNearTheSurface)
{
    for (const MeshPtr& mesh : {MakeBox(kBoxLo, kBoxHi), MakeSphere(ON_3dPoint(0.5, 0.5, 0.5), 0.3, 4)}) {
        const bool isBox = mesh->GetVertexArray()->size() == 8;
        ImagePtr shell = MakeImage<unsigned char>(model, kLo, kHi, {32, 32, 32});
        ImagePtr image = shell;
        PolygonToVoxel_OpenGL().Voxelize(mesh, image, Method::Distance, nullptr);
        ASSERT_TRUE(image->IsVolumeType<float>());
        const auto& v = VolumeOf<float>(image);
        const float diagonal = std::sqrt(3.0f);
        const VoxelGrid grid = VoxelGrid::Of(*image, VolumeExtents(v));
        for (size_t z = 0; z < 32; ++z)
            for (size_t y = 0; y < 32; ++y)
                for (size_t x = 0; x < 32; ++x) {
                    const ON_3dPoint c = grid.Center(x, y, z);
                    const double d = isBox ? BoxDistance(c) : 0.3 - c.DistanceTo(ON_3dPoint(0.5, 0.5, 0.5));
                    const float value = v[x][y][z];
                    if (std::fabs(value) == diagonal) {
                        ASSERT_EQ(value > 0, d > 0) << "far value of the wrong side";
                        ASSERT_GT(std::fabs(d), 2.0 / 32.0);
                    } else if (isBox) {
                        ASSERT_NEAR(value, d, 1e-6) << x << " " << y << " " << z;
                    } else {
                        // The facets of the mesh lie up to about 1e-3 from
                        // the sphere, seen from off their centres.
                        ASSERT_NEAR(value, d, 2e-3) << x << " " << y << " " << z;
                    }
                }
        // The shell image's 8-bit volume holds the final markers.
        for (unsigned char m : {1, 60, 180, 250})
            EXPECT_GT(CountIf<unsigned char>(VolumeOf<unsigned char>(shell), m), 0u) << int(m);
        EXPECT_EQ(CountIf<unsigned char>(VolumeOf<unsigned char>(shell), 120), 0u);
    }
}

// Checks a normal volume of 40^3 voxels over [0, 1]^3 against the signed
// distance (positive inside) of the solid: the inside marker deeper than 1.5
// voxels inside, (0, 0, 0) farther than 1.5 voxels outside, and a unit normal
// wherever a normal is set, passed on to `check` with its voxel centre.
// Returns the number of normals.
template <class SignedDistance, class Check>
size_t CheckNormalVolume(const ImagePtr& image, SignedDistance distance, Check check)
{
    const auto& v = VolumeOf<ON_3fVector>(image);
    const VoxelGrid grid = VoxelGrid::Of(*image, VolumeExtents(v));
    size_t normals = 0;
    for (size_t z = 0; z < grid.nz; ++z)
        for (size_t y = 0; y < grid.ny; ++y)
            for (size_t x = 0; x < grid.nx; ++x) {
                const ON_3dPoint c = grid.Center(x, y, z);
                const double d = distance(c) * 40.0;
                const ON_3fVector& n = v[x][y][z];
                if (d > 1.5) {
                    EXPECT_EQ(n, NormalInsideMarker()) << x << " " << y << " " << z;
                } else if (d < -1.5) {
                    EXPECT_EQ(n, ON_3fVector(0, 0, 0)) << x << " " << y << " " << z;
                } else if (IsValidVoxelNormal(n)) {
                    ++normals;
                    EXPECT_NEAR(n.Length(), 1.0, 1e-5);
                    check(c, n);
                }
                if (::testing::Test::HasFailure())
                    return normals;
            }
    return normals;
}

TEST_F(Voxeliser, NormalVolumeCarriesOutwardNormalsOnTheContours)
{
    const ON_3dPoint centre(0.5, 0.48, 0.52);
    const double r = 0.33;
    ImagePtr image = Voxelize<ON_3fVector>(MakeSphere(centre, r, 4), Method::Normal, {40, 40, 40});
    const size_t normals = CheckNormalVolume(
        image, [&](const ON_3dPoint& c) { return r - c.DistanceTo(centre); },
        [&](const ON_3dPoint& c, const ON_3fVector& n) {
            ON_3dVector radial = c - centre;
            radial.Unitize();
            EXPECT_GT(n.x * radial.x + n.y * radial.y + n.z * radial.z, 0.9) << c.x << " " << c.y << " " << c.z;
        });
    // The contour voxels: about the sphere's area in voxels (2190).
    EXPECT_GT(normals, 1500u);
}

TEST_F(Voxeliser, NormalVolumeOfABoxMarksInsideContoursAndOutside)
{
    // Every side of a box's cross-section carries its own face's normal, also
    // from the corners of the cross-section on: away from the box's edges a
    // voxel's normal is the normal of the face it lies on.
    ImagePtr image = Voxelize<ON_3fVector>(MakeBox(kOddLo, kOddHi), Method::Normal, {40, 40, 40});
    const size_t normals = CheckNormalVolume(
        image, [](const ON_3dPoint& c) { return BoxSignedDistance(c, kOddLo, kOddHi); },
        [](const ON_3dPoint& c, const ON_3fVector& n) {
            // The faces within two voxels of the centre: one face alone tells
            // the normal.
            ON_3dVector face(0, 0, 0);
            int near = 0;
            for (int k = 0; k < 3; ++k) {
                if (std::fabs(c[k] - kOddLo[k]) < 2.0 / 40.0) {
                    face[k] = -1.0;
                    ++near;
                }
                if (std::fabs(c[k] - kOddHi[k]) < 2.0 / 40.0) {
                    face[k] = 1.0;
                    ++near;
                }
            }
            if (near == 1) {
                EXPECT_GT(n.x * face.x + n.y * face.y + n.z * face.z, 0.99)
                    << c.x << " " << c.y << " " << c.z << ": " << n.x << " " << n.y << " " << n.z;
            }
        });
    EXPECT_GT(normals, 1000u);
}

// A wall thinner than a voxel crosses each of its voxels twice, from both
// sides, with opposite normals: those voxels are on the surface and stay set
// (the inside marker where the two sides cancel), and none carries a normal
// that the wall does not have.
TEST_F(Voxeliser, NormalVolumeOfAWallThinnerThanAVoxelKeepsItsVoxels)
{
    // A tenth of a voxel thick, off every centre plane.
    const double z0 = 0.5063, thickness = 0.0025;
    ImagePtr image = Voxelize<ON_3fVector>(
        MakeBox(ON_3dPoint(0.2137, 0.2211, z0), ON_3dPoint(0.7919, 0.7833, z0 + thickness)), Method::Normal,
        {40, 40, 40});
    const auto& v = VolumeOf<ON_3fVector>(image);
    const VoxelGrid grid = VoxelGrid::Of(*image, VolumeExtents(v));
    size_t wallVoxels = 0;
    for (size_t z = 0; z < 40; ++z)
        for (size_t y = 0; y < 40; ++y)
            for (size_t x = 0; x < 40; ++x) {
                const ON_3dPoint c = grid.Center(x, y, z);
                // The voxels the wall passes through, away from its rim.
                if (std::fabs(c.z - (z0 + thickness / 2)) > 0.0125 || c.x < 0.25 || c.x > 0.75 || c.y < 0.25 ||
                    c.y > 0.75)
                    continue;
                ++wallVoxels;
                const ON_3fVector& n = v[x][y][z];
                ASSERT_FALSE(n == ON_3fVector(0, 0, 0)) << "a voxel of the wall is empty: " << x << " " << y << " " << z;
                if (IsValidVoxelNormal(n)) {
                    ASSERT_GT(std::fabs(n.z), 0.99f) << n.x << " " << n.y << " " << n.z << " at " << x << " " << y
                                                     << " " << z;
                }
            }
    EXPECT_EQ(wallVoxels, 400u);
}

// The normal volume is the mesh's whatever the order of its triangles: the
// cross-sections' contours are walked one way or the other as the triangles
// come, and a line drawn the other way covers other pixels at its ends, so
// the voxels at the contours' joints summed other normals (a sphere's
// 20 x 20 x 20 volume had 218 voxels of other normals, some with the sign of
// a component turned). Every axis, and one layer along z.
TEST_F(Voxeliser, TheNormalVolumeDoesNotDependOnTheOrderOfTheTriangles)
{
    const MeshPtr sphere = MakeSphere(ON_3dPoint(0.5, 0.45, 0.52), 0.3, 3);
    const auto& triangles = *sphere->GetVertexIndexArray();
    std::vector<TI> reversed(triangles.rbegin(), triangles.rend());
    std::vector<TI> shuffled(triangles.begin(), triangles.end());
    for (size_t i = 0; i + 7 < shuffled.size(); i += 3)
        std::swap(shuffled[i], shuffled[i + 7]);
    for (const std::array<size_t, 3>& counts : {std::array<size_t, 3>{20, 20, 20}, std::array<size_t, 3>{16, 16, 1}}) {
        const ImagePtr model = Voxelize<ON_3fVector>(sphere, Method::Normal, counts);
        EXPECT_GT(CountIf(VolumeOf<ON_3fVector>(model), ON_3fVector(0, 0, 0)), 0u);
        for (const auto& order : {reversed, shuffled}) {
            const ImagePtr twin =
                Voxelize<ON_3fVector>(MakeMesh(*sphere->GetVertexArray(), order), Method::Normal, counts);
            const auto& a = VolumeOf<ON_3fVector>(model);
            const auto& b = VolumeOf<ON_3fVector>(twin);
            size_t differ = 0;
            for (size_t i = 0; i < a.num_elements(); ++i)
                differ += !(a.data()[i] == b.data()[i]);
            EXPECT_EQ(differ, 0u) << counts[0] << " x " << counts[1] << " x " << counts[2];
        }
    }
}

TEST_F(Voxeliser, ResultDoesNotDependOnProgressOrRun)
{
    MeshPtr sphere = MakeSphere(ON_3dPoint(0.5, 0.45, 0.55), 0.35, 4);
    VyUI::ProgressStatusBase progress;
    ImagePtr a = Voxelize<unsigned char>(sphere, Method::Binary, {45, 38, 41}, &progress);
    ImagePtr b = Voxelize<unsigned char>(sphere, Method::Binary, {45, 38, 41});
    EXPECT_TRUE(VolumeOf<unsigned char>(a) == VolumeOf<unsigned char>(b));
    // Two steps per layer of every axis, counted exactly.
    EXPECT_EQ(progress.GetTotalSteps(), 2u * (45 + 38 + 41));
    EXPECT_EQ(progress.GetCurStep(), progress.GetTotalSteps());
    EXPECT_EQ(progress.GetStatusText(), L"z軸方向に積層中...");
}

TEST_F(Voxeliser, StopIsHonouredWhileSlicingAndWhileDrawing)
{
    MeshPtr sphere = MakeSphere(ON_3dPoint(0.5, 0.5, 0.5), 0.3, 3);
    {
        VyUI::ProgressStatusBase progress;
        progress.RequestStop();
        try {
            Voxelize<unsigned char>(sphere, Method::Binary, {30, 30, 30}, &progress);
            FAIL() << "a stopped voxelisation finished";
        } catch (const VyUI::CancelException& e) {
            EXPECT_STREQ(e.what(), "cancel");
        }
    }
    // Stop once the x pass has cut and drawn a few slices (each slice is
    // counted when cut and when drawn). The stop comes from a thread of the
    // test, which a loaded machine may run only after the voxelisation is
    // over: one of a few attempts must have been stopped, and each stopped
    // one must have left the slices after the stop untouched.
    bool stoppedOnce = false;
    for (int attempt = 0; attempt < 5 && !stoppedOnce; ++attempt) {
        VyUI::ProgressStatusBase progress;
        std::atomic<bool> done{false};
        std::thread stopper([&] {
            while (!done && progress.GetCurStep() < 30 + 3)
                std::this_thread::yield();
            progress.RequestStop();
        });
        ImagePtr image = MakeImage<unsigned char>(model, kLo, kHi, {30, 30, 30});
        try {
            PolygonToVoxel_OpenGL().Voxelize(sphere, image, Method::Binary, &progress);
        } catch (const VyUI::CancelException& e) {
            EXPECT_STREQ(e.what(), "cancel");
            stoppedOnce = true;
        }
        done = true;
        stopper.join();
        if (!stoppedOnce)
            continue;
        EXPECT_LT(progress.GetCurStep(), progress.GetTotalSteps());
        // The x pass wrote whole slices from the first on; the y and z passes
        // never ran, so no slice beyond the written ones was touched.
        const auto& v = VolumeOf<unsigned char>(image);
        bool ended = false;
        for (size_t x = 0; x < 30; ++x) {
            size_t set = 0;
            for (size_t z = 0; z < 30; ++z)
                for (size_t y = 0; y < 30; ++y)
                    set += v[x][y][z] != 0;
            if (ended) {
                ASSERT_EQ(set, 0u) << "slice " << x << " written after the stop";
            }
            ended = ended || (x > 6 && set == 0);
        }
    }
    EXPECT_TRUE(stoppedOnce) << "no attempt was stopped while it ran";
}

TEST_F(Voxeliser, MeshesWithHolesFollowEachMethodsRules)
{
    // The box without its two triangles at x = 0.8: z cross-sections are open
    // polylines, which the tessellator closes.
    MeshPtr closed = MakeBox(kBoxLo, kBoxHi);
    MeshPtr open = WithoutTriangles(closed, {4, 5});
    ImagePtr filledClosed = Voxelize<unsigned char>(closed, Method::FilledZ, {50, 50, 50});
    ImagePtr filledOpen = Voxelize<unsigned char>(open, Method::FilledZ, {50, 50, 50});
    EXPECT_TRUE(VolumeOf<unsigned char>(filledClosed) == VolumeOf<unsigned char>(filledOpen));

    // Distance offset measures the open box as it is: inside the shell every
    // value is the distance to the five faces that remain.
    ImagePtr offset = Voxelize<unsigned char>(open, Method::DistanceOffset, {40, 40, 40});
    const auto& v = VolumeOf<float>(offset);
    const VoxelGrid grid = VoxelGrid::Of(*offset, VolumeExtents(v));
    size_t measured = 0;
    for (size_t z = 0; z < 40; ++z)
        for (size_t y = 0; y < 40; ++y)
            for (size_t x = 0; x < 40; ++x) {
                if (v[x][y][z] == std::sqrt(3.0f))
                    continue;
                ++measured;
                ASSERT_NEAR(v[x][y][z], OpenBoxDistance(grid.Center(x, y, z)), 1e-6) << x << " " << y << " " << z;
            }
    EXPECT_GT(measured, 5000u);

    // The distance voxel: a slit narrower than the drawn shell is sealed, so
    // the inside stays positive; a whole missing face lets the outside in.
    ImagePtr sealed = Voxelize<unsigned char>(
        MakeMesh({{0.2, 0.2, 0.2}, {0.8, 0.2, 0.2}, {0.8, 0.8, 0.2}, {0.2, 0.8, 0.2}, {0.2, 0.2, 0.8},
                  {0.8, 0.2, 0.8}, {0.8, 0.8, 0.8}, {0.2, 0.8, 0.8}, {0.8, 0.2, 0.79}, {0.8, 0.8, 0.79}},
                 // The face x = 0.8 stops at z = 0.79: a slit of 0.01 below the top.
                 {{0, 2, 1}, {0, 3, 2}, {0, 1, 5}, {0, 5, 4}, {1, 2, 9}, {1, 9, 8}, {2, 3, 6}, {6, 3, 7},
                  {0, 4, 3}, {3, 4, 7}, {4, 5, 6}, {4, 6, 7}}),
        Method::Distance, {32, 32, 32});
    EXPECT_GT(VolumeOf<float>(sealed)[16][16][16], 0.0f);
    ImagePtr leaking = Voxelize<unsigned char>(open, Method::Distance, {32, 32, 32});
    EXPECT_LT(VolumeOf<float>(leaking)[16][16][16], 0.0f);
}

TEST_F(Voxeliser, UnknownMethodsChangeNothingAndASingleLayerIsCutThroughItsMiddle)
{
    MeshPtr box = MakeBox(kBoxLo, kBoxHi);
    ImagePtr image = MakeImage<unsigned char>(model, kLo, kHi, {10, 10, 10});
    const unsigned before = image->GetVolumeChangedCount();
    for (int value : {8, -1}) {
        ImagePtr same = image;
        PolygonToVoxel_OpenGL().Voxelize(box, same, static_cast<Method>(value), nullptr);
        EXPECT_EQ(same, image);
    }
    EXPECT_EQ(image->GetVolumeChangedCount(), before);

    // One z layer is cut through its middle like any other: the box's
    // footprint, 6 x 6 of the 10 x 10 voxel centres, is filled, and the layer
    // is counted.
    ImagePtr flat = MakeImage<unsigned char>(model, kLo, kHi, {10, 10, 1});
    VyUI::ProgressStatusBase progress;
    PolygonToVoxel_OpenGL().Voxelize(box, flat, Method::FilledZ, &progress);
    EXPECT_EQ(CountIf<unsigned char>(VolumeOf<unsigned char>(flat), 0), 100u - 36u);
    EXPECT_EQ(CountIf<unsigned char>(VolumeOf<unsigned char>(flat), 255), 36u);
    EXPECT_GT(progress.GetCurStep(), 0u);

    // No z layer: the x and y pictures have no columns; their planes are cut
    // and counted once each, nothing is drawn; a stop is still honoured.
    ImagePtr empty = MakeImage<unsigned char>(model, kLo, kHi, {6, 9, 0});
    auto& emptyVolume = const_cast<UCharVolume&>(VolumeOf<unsigned char>(empty));
    VyUI::ProgressStatusBase counted;
    for (SliceAxis axis : {SliceAxis::X, SliceAxis::Y})
        SliceAndStack<unsigned char>(box, *empty, emptyVolume, axis, true, false, &counted,
                                     PolygonToVoxel_OpenGL::kShellLevel);
    EXPECT_EQ(counted.GetCurStep(), 6u + 9u);
    counted.RequestStop();
    EXPECT_THROW(SliceAndStack<unsigned char>(box, *empty, emptyVolume, SliceAxis::X, true, false, &counted,
                                              PolygonToVoxel_OpenGL::kShellLevel),
                 VyUI::CancelException);

    // An element type the method does not draw into.
    ImagePtr floats = MakeImage<float>(model, kLo, kHi, {4, 4, 4});
    EXPECT_THROW(PolygonToVoxel_OpenGL().Voxelize(box, floats, Method::Binary, nullptr), boost::bad_any_cast);
}

TEST_F(Voxeliser, APictureThatCannotBeDrawnIsAnErrorNotAnEmptyVolume)
{
    // The x slices of this volume are 1 x 20000 pixels, taller than any
    // frame buffer the renderer can make.
    ImagePtr image = MakeImage<unsigned char>(model, kLo, ON_3dPoint(1, 200, 1), {2, 20000, 1});
    try {
        PolygonToVoxel_OpenGL().Voxelize(MakeBox(ON_3dPoint(0.2, 0.2, 0.2), ON_3dPoint(0.8, 150, 0.8)), image,
                                          Method::Binary, nullptr);
        FAIL() << "voxelised without a picture";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "cannot draw the voxel slices");
    }
}

TEST_F(Voxeliser, TessellatorErrorsAreReportedAfterTheSlice)
{
    // A volume 1e-132 deep in y: a cross-section point 1e19 away lies beyond
    // GLU's coordinate range (1e150) once measured in voxels.
    MeshPtr far = MakeMesh({{0.3, 0.0, 0.1}, {0.7, 0.0, 0.1}, {0.5, 1e20, 0.9}}, {{0, 1, 2}});
    ImagePtr image = MakeImage<unsigned char>(model, kLo, ON_3dPoint(1, 1e-132, 1), {8, 8, 8});
    try {
        PolygonToVoxel_OpenGL().Voxelize(far, image, Method::FilledZ, nullptr);
        FAIL() << "no error from the tessellator";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("error in tesselator\n", 0), 0u) << e.what();
    }
}

TEST_F(Voxeliser, VoxelisationsOnTwoThreadsMatchSequentialOnes)
{
    const MeshPtr meshes[2] = {MakeSphere(ON_3dPoint(0.5, 0.5, 0.5), 0.3, 3), MakeBox(kOddLo, kOddHi)};
    const Method methods[2] = {Method::FilledZ, Method::Binary};
    ImagePtr sequential[2], parallel[2];
    for (int i = 0; i < 2; ++i) {
        sequential[i] = Voxelize<unsigned char>(meshes[i], methods[i], {30, 34, 26});
        parallel[i] = MakeImage<unsigned char>(model, kLo, kHi, {30, 34, 26});
    }
    std::thread other([&] { PolygonToVoxel_OpenGL().Voxelize(meshes[1], parallel[1], methods[1], nullptr); });
    PolygonToVoxel_OpenGL().Voxelize(meshes[0], parallel[0], methods[0], nullptr);
    other.join();
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(VolumeOf<unsigned char>(sequential[i]) == VolumeOf<unsigned char>(parallel[i])) << i;
}

// A sphere (of `subdivisions`) and the box with faces off every centre plane
// in one mesh: two surfaces that cross.
MeshPtr SphereThroughOddBox(int subdivisions)
{
    MeshPtr sphere = MakeSphere(ON_3dPoint(0.47, 0.52, 0.5), 0.33, subdivisions);
    MeshPtr box = MakeBox(kOddLo, kOddHi);
    std::vector<ON_3dPoint> points(sphere->GetVertexArray()->begin(), sphere->GetVertexArray()->end());
    std::vector<TI> triangles(sphere->GetVertexIndexArray()->begin(), sphere->GetVertexIndexArray()->end());
    for (const TI& t : *box->GetVertexIndexArray())
        triangles.emplace_back(t[0] + points.size(), t[1] + points.size(), t[2] + points.size());
    points.insert(points.end(), box->GetVertexArray()->begin(), box->GetVertexArray()->end());
    return MakeMesh(points, std::move(triangles));
}

TEST_F(Voxeliser, TheVolumeIsTheSameForAnyNumberOfDrawingWorkers)
{
    // Two surfaces that cross, one of them with faces off every centre plane:
    // the shell, the fill and the normals of all three axes, drawn by one
    // worker and by several (more than one slice each, fewer than the
    // slices, and more workers than a small axis has slices).
    MeshPtr mesh = SphereThroughOddBox(4);
    const std::array<size_t, 3> counts{37, 41, 6};
    // Draws every axis as the shell, fill and normal methods do, on
    // `workers` workers, with pictures of their own or taken from `pictures`.
    const auto draw = [&](auto element, bool outline, unsigned workers, SlicePictures* pictures = nullptr) {
        using T = decltype(element);
        ImagePtr image = MakeImage<T>(model, kLo, kHi, counts);
        auto& volume = const_cast<boost::multi_array<T, 3>&>(VolumeOf<T>(image));
        for (SliceAxis axis : {SliceAxis::X, SliceAxis::Y, SliceAxis::Z})
            SliceAndStack<T>(mesh, *image, volume, axis, outline, axis != SliceAxis::X, nullptr,
                             outline ? PolygonToVoxel_OpenGL::kShellLevel : 1.0f, workers, pictures);
        return boost::multi_array<T, 3>(volume);
    };
    // One set of pictures kept through every axis, variant and worker count
    // (sizes change from axis to axis, workers from call to call).
    SlicePictures kept;
    for (unsigned workers : {2u, 3u, 8u}) {
        EXPECT_TRUE(draw((unsigned char)0, true, 1) == draw((unsigned char)0, true, workers)) << workers;
        EXPECT_TRUE(draw((unsigned char)0, true, 1) == draw((unsigned char)0, true, workers, &kept)) << workers;
        EXPECT_TRUE(draw((unsigned short)0, false, 1) == draw((unsigned short)0, false, workers)) << workers;
        EXPECT_TRUE(draw((unsigned short)0, false, 1) == draw((unsigned short)0, false, workers, &kept)) << workers;
        const auto normalsOne = draw(ON_3fVector(), false, 1);
        for (SlicePictures* pictures : {static_cast<SlicePictures*>(nullptr), &kept}) {
            const auto normalsMany = draw(ON_3fVector(), false, workers, pictures);
            EXPECT_TRUE(
                std::equal(normalsOne.data(), normalsOne.data() + normalsOne.num_elements(), normalsMany.data()))
                << workers;
        }
    }
    // Something was drawn at all.
    EXPECT_GT(CountIf<unsigned char>(draw((unsigned char)0, true, 3), 255), 3000u);
}

// "NAME=" of GoogleTest's sharding variables.
bool IsShardingVariable(const std::string& name)
{
    return name == "GTEST_TOTAL_SHARDS=" || name == "GTEST_SHARD_INDEX=" || name == "GTEST_SHARD_STATUS_FILE=";
}

// Runs this test program again, only the test named, with `changes`
// ("NAME=value") added to its environment; its output goes nowhere. Gives
// its exit status (-1 when it could not run or did not end normally).
// GoogleTest's sharding variables are not passed on: a child given this
// run's shard would run no test when the named one falls in another shard,
// and exit 0 without doing anything.
int RunThisTestAgain(const std::string& test, const std::vector<std::string>& changes)
{
    std::vector<std::string> arguments{"/proc/self/exe", "--gtest_filter=" + test};
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        const bool changed = std::any_of(changes.begin(), changes.end(),
                                         [&](const std::string& change) { return change.rfind(name, 0) == 0; });
        if (!changed && !IsShardingVariable(name))
            variables.push_back(entry);
    }
    variables.insert(variables.end(), changes.begin(), changes.end());
    std::vector<char*> argv, envp;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    if (spawned != 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST_F(Voxeliser, TheVolumeIsTheSameWhateverTheRenderersThreads)
{
    // The healing program lets the renderer rasterise in the drawing threads
    // (no renderer threads of its own); the renderer reads that once per
    // process, so each count is drawn in a process of its own: this program
    // again, told where to put its volumes. The shell, the fill and the
    // normals of all three axes, several workers each, must be the same
    // bytes with no renderer threads and with three.
    const char* const dumpTo = std::getenv("ORVATH_TEST_VOLUME_DUMP");
    if (dumpTo) {
        MeshPtr mesh = SphereThroughOddBox(5);
        std::ofstream out(dumpTo, std::ios::binary);
        const auto draw = [&](auto element, bool outline) {
            using T = decltype(element);
            ImagePtr image = MakeImage<T>(model, kLo, kHi, {70, 63, 66});
            auto& volume = const_cast<boost::multi_array<T, 3>&>(VolumeOf<T>(image));
            for (SliceAxis axis : {SliceAxis::X, SliceAxis::Y, SliceAxis::Z})
                SliceAndStack<T>(mesh, *image, volume, axis, outline, axis != SliceAxis::X, nullptr,
                                 outline ? PolygonToVoxel_OpenGL::kShellLevel : 1.0f, 4);
            out.write(reinterpret_cast<const char*>(volume.data()),
                      static_cast<std::streamsize>(volume.num_elements() * sizeof(T)));
        };
        draw((unsigned char)0, true);
        draw((unsigned short)0, false);
        draw(ON_3fVector(), false);
        ASSERT_TRUE(out.good());
        return;
    }
    const std::string test = std::string("Voxeliser.") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::vector<std::string> volumes;
    for (const char* threads : {"0", "3"}) {
        SCOPED_TRACE(threads);
        const std::filesystem::path file = dir / ("orvath-volume-" + std::to_string(::getpid()) + "-" + threads);
        ASSERT_EQ(0, RunThisTestAgain(test, {std::string("LP_NUM_THREADS=") + threads,
                                             "ORVATH_TEST_VOLUME_DUMP=" + file.string()}));
        std::ifstream in(file, std::ios::binary);
        volumes.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::filesystem::remove(file);
    }
    const size_t expectedBytes = 70u * 63u * 66u * (1 + 2 + sizeof(ON_3fVector));
    ASSERT_EQ(expectedBytes, volumes[0].size());
    EXPECT_GT(std::count(volumes[0].begin(), volumes[0].begin() + 70 * 63 * 66, '\xff'), 2000);
    EXPECT_TRUE(volumes[0] == volumes[1]) << "the volumes differ";
}

TEST_F(Voxeliser, AStopLeavesEverySliceOfSeveralWorkersWholeOrUntouched)
{
    // A bar longer than the volume along x: every x slice cuts it.
    MeshPtr bar = MakeBox(ON_3dPoint(-0.5, 0.2, 0.3), ON_3dPoint(1.5, 0.7, 0.8));
    constexpr size_t kSlices = 90;
    const auto draw = [&](UCharVolume& volume, const ImagePtr& image, VyUI::ProgressStatusBase* progress) {
        SliceAndStack<unsigned char>(bar, *image, volume, SliceAxis::X, true, false, progress,
                                     PolygonToVoxel_OpenGL::kShellLevel, 4);
    };
    ImagePtr wholeImage = MakeImage<unsigned char>(model, kLo, kHi, {kSlices, 30, 30});
    auto& whole = const_cast<UCharVolume&>(VolumeOf<unsigned char>(wholeImage));
    draw(whole, wholeImage, nullptr);

    // The stop comes from a thread of the test, which a loaded machine may
    // run only after the drawing is over: each attempt that stopped must leave
    // every slice whole or untouched, and one of a few attempts must have
    // stopped with some slices drawn and others not.
    bool stoppedHalfWay = false;
    for (int attempt = 0; attempt < 5 && !stoppedHalfWay; ++attempt) {
        ImagePtr image = MakeImage<unsigned char>(model, kLo, kHi, {kSlices, 30, 30});
        auto& volume = const_cast<UCharVolume&>(VolumeOf<unsigned char>(image));
        VyUI::ProgressStatusBase progress;
        progress.SetTotalSteps(2 * kSlices);
        std::atomic<bool> done{false};
        // Stop once about fifty slices are cut and drawn (two steps each).
        std::thread stopper([&] {
            while (!done && progress.GetCurStep() < kSlices + 10)
                std::this_thread::yield();
            progress.RequestStop();
        });
        bool stopped = false;
        try {
            draw(volume, image, &progress);
        } catch (const VyUI::CancelException&) {
            stopped = true;
        }
        done = true;
        stopper.join();
        size_t written = 0;
        for (size_t x = 0; x < kSlices; ++x) {
            size_t same = 0, set = 0;
            for (size_t y = 0; y < 30; ++y)
                for (size_t z = 0; z < 30; ++z) {
                    same += volume[x][y][z] == whole[x][y][z];
                    set += volume[x][y][z] != 0;
                }
            EXPECT_TRUE(same == 900 || set == 0) << "slice " << x << " half written";
            written += set != 0;
        }
        // At least the slices counted before the stop; not all of them.
        stoppedHalfWay = stopped && written >= 10 && written < kSlices;
    }
    EXPECT_TRUE(stoppedHalfWay) << "no attempt was stopped while it drew";
}

// A torus 2 across and 0.5 high of 16 x 8 quadrilaterals, its vertices where
// the cosines put them (not on any grid of binary fractions).
MeshPtr SmallTorus()
{
    constexpr size_t kRings = 16, kSides = 8;
    std::vector<ON_3dPoint> points;
    std::vector<TI> triangles;
    for (size_t i = 0; i < kRings; ++i)
        for (size_t j = 0; j < kSides; ++j) {
            const double u = 2 * std::numbers::pi * double(i) / kRings, v = 2 * std::numbers::pi * double(j) / kSides;
            points.emplace_back((3 + std::cos(v)) * std::cos(u) / 4, (3 + std::cos(v)) * std::sin(u) / 4,
                                std::sin(v) / 4);
        }
    const auto at = [](size_t i, size_t j) { return (i % kRings) * kSides + j % kSides; };
    for (size_t i = 0; i < kRings; ++i)
        for (size_t j = 0; j < kSides; ++j) {
            triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
            triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
        }
    return MakeMesh(std::move(points), std::move(triangles));
}

// The shell drawn of a model moved far from the origin, over its grid moved
// with it, is the model's voxel for voxel. The fringe of an antialiased
// contour sets a voxel for any coverage however small, so a contour moved by
// a ten-millionth of a pixel can set or clear one: the planes and their cuts
// must be reckoned in the grid's own frame, not where the model lies (at 1e6
// a coordinate carries 1e-10 of rounding). The twin's vertices are the
// model's rounded where they lie, which moves them by less than the grid's
// rounding at these distances, but at 1e8 by 7.5e-9, enough for the fringe.
TEST_F(Voxeliser, TheShellOfAModelFarAwayIsTheModelsShellMoved)
{
    const MeshPtr mesh = SmallTorus();
    const int counts[3] = {100, 100, 100}, margins[3] = {1, 1, 1};
    const auto shell = [&](const MeshPtr& m) {
        ON_BoundingBox box;
        m->CalcBoundingBox(box);
        const ON_BoundingBox grid = CalcPaddedBox(box, counts, margins);
        ImagePtr image = MakeImage<unsigned char>(model, grid.m_min, grid.m_max, {102, 102, 102});
        PolygonToVoxel_OpenGL().Voxelize(m, image, Method::Binary, nullptr);
        return image;
    };
    const ImagePtr baseImage = shell(mesh);
    const auto& base = VolumeOf<unsigned char>(baseImage);
    for (const double d : {1e5, 1e6}) {
        SCOPED_TRACE(d);
        std::vector<ON_3dPoint> moved;
        for (const ON_3dPoint& p : *mesh->GetVertexArray())
            moved.push_back(p + ON_3dVector(d, -d, d));
        const ImagePtr twinImage = shell(MakeMesh(moved, *mesh->GetVertexIndexArray()));
        const auto& twin = VolumeOf<unsigned char>(twinImage);
        size_t differ = 0;
        for (size_t i = 0; i < base.num_elements(); ++i)
            differ += base.data()[i] != twin.data()[i];
        EXPECT_EQ(differ, 0u);
    }
}
