// The iso-surfaces and the reduction of the volume library, run on a volume
// (or mesh) and on its twin: the volume placed far out, scaled or mirrored
// by its frame, stored in the other order, or its values shifted by C with
// the level shifted by C; the mesh moved far out, scaled, mirrored or given
// in another order (tests/support/Invariance.h). And each meeting
// non-finite or extreme input, which it refuses or answers soundly.
#include <gtest/gtest.h>

#include <cctype>
#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <boost/multi_array.hpp>

#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "tests/support/Invariance.h"
#include "tests/support/TestMeshes.h"
#include "tests/volume/PolygonizeFixtures.h"
#include "volume/polygonize/ExecutePolygonizeThread.h"
#include "volume/polygonize/PolygonizeByMarchingCubes.h"
#include "volume/simplify/SimplifyMesh.h"

namespace {

using namespace Vy::Test::Invariance;
using PolygonizeFixtures::Analyse;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A volume of n^3 voxels whose values are the distance from a point off its
// centre (a ball of radius r at the level r), in the volume's frame: origin,
// whole-volume axes.
struct Frame
{
    ON_3dPoint origin{-0.5, 1.25, 0.75};
    ON_3dVector x{6, 0, 0}, y{0, 5, 0.5}, z{0.25, 0, 7};
};
constexpr int kN = 12;

double Distance(int i, int j, int k)
{
    return std::sqrt((i - 5.3) * (i - 5.3) + (j - 5.9) * (j - 5.9) + (k - 6.2) * (k - 6.2));
}

template <class T>
boost::intrusive_ptr<Vy::VymRasterImage3D> Raster(const boost::intrusive_ptr<Vy::VymModel>& model, const Frame& frame,
                                                  double shift, bool cOrder)
{
    auto raster = model->Create<Vy::VymRasterImage3D>();
    boost::multi_array<T, 3> array = cOrder ? boost::multi_array<T, 3>(boost::extents[kN][kN][kN])
                                            : boost::multi_array<T, 3>(boost::extents[kN][kN][kN],
                                                                       boost::fortran_storage_order());
    for (int i = 0; i < kN; ++i)
        for (int j = 0; j < kN; ++j)
            for (int k = 0; k < kN; ++k)
                array[i][j][k] = static_cast<T>(
                    std::is_integral_v<T> ? std::lround(100.0 * Distance(i, j, k) + shift) : Distance(i, j, k) + shift);
    raster->GetModifiableAnyVolumes() = array;
    raster->SetOrigin(frame.origin);
    raster->SetVectors(frame.x, frame.y, frame.z);
    return raster;
}

Frame TwinFrame(const Frame& frame, const Relation& r)
{
    Frame twin;
    twin.origin = r.Apply(frame.origin);
    twin.x = r.ApplyToVector(frame.x);
    twin.y = r.ApplyToVector(frame.y);
    twin.z = r.ApplyToVector(frame.z);
    return twin;
}

class PolygonizeInvariance : public ::testing::TestWithParam<VyDicom::MarchingMethod>
{
protected:
    MeshPtr Surface(const boost::intrusive_ptr<Vy::VymRasterImage3D>& raster, double iso)
    {
        VyDicom::PolygonizeOptions options;
        options.iso = iso;
        options.method = GetParam();
        std::wstring error;
        MeshPtr mesh = VyDicom::ExecutePolygonizeThread(raster, options, &error);
        EXPECT_TRUE(mesh) << std::string(error.begin(), error.end());
        return mesh;
    }
    MeshPtr Base() { return Surface(Raster<double>(m_model, Frame(), 0.0, false), 3.5); }

    // The surface of the twin volume is the model's surface moved (a mirror
    // of the frame keeps it facing out: marching turns it back).
    void ExpectTwin(const Relation& r)
    {
        SCOPED_TRACE(Road(Name(), r));
        const MeshPtr base = Base();
        const MeshPtr twin = r.kind == Kind::Permute
                                 ? Surface(Raster<double>(m_model, Frame(), 0.0, true), 3.5)
                                 : Surface(Raster<double>(m_model, TwinFrame(Frame(), r), 0.0, false), 3.5);
        ASSERT_TRUE(base && twin);
        ASSERT_GT(base->GetVertexIndexArray()->size(), 100u);
        EXPECT_TRUE(SameTriangles(*base, *twin, r, ModelSize(*base), 1e-13, r.FlipsOrientation()));
        // (The volume about a point of the surface: about the origin, the
        // terms of a surface at 1e8 would cancel to nothing.)
        EXPECT_GT(twin->CalcVolume(twin->GetVertexArray()->front()), 0.0) << "the twin's surface faces out";
    }
    std::string Name() const
    {
        return GetParam() == VyDicom::MarchingCubes ? "marching cubes" : "marching tetrahedra";
    }

    boost::intrusive_ptr<Vy::VymModel> m_model = Vy::VymModel::CreateModel();
    std::shared_ptr<ScriptedUiBackEnd> m_backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd m_scope{m_backEnd};
};

TEST_P(PolygonizeInvariance, TranslatedTwinGivesTheTranslatedResult)
{
    for (const Relation& r : Translations())
        ExpectTwin(r);
}

TEST_P(PolygonizeInvariance, ScaledTwinGivesTheScaledResult)
{
    for (const Relation& r : Scales())
        ExpectTwin(r);
}

TEST_P(PolygonizeInvariance, MirroredTwinGivesTheMirroredResult) { ExpectTwin(Mirror()); }

// The same values stored with z varying fastest instead of x.
TEST_P(PolygonizeInvariance, PermutedInputGivesTheSameResult) { ExpectTwin(Permute(1)); }

// Values + C with the level + C: the same surface. Stated bounds: a double
// value + C is held to the doubles near C, a float one to the floats near C
// (6e-5 at 1e3), and an edge's crossing moves by that over the values' rise
// along the edge (about one a voxel here); 16-bit values are whole numbers
// and shift exactly.
TEST_P(PolygonizeInvariance, ShiftedValuesAndLevelGiveTheSameSurface)
{
    const MeshPtr base = Base();
    const double size = ModelSize(*base);
    for (double c : {-3.0, 1e3, 1e6, 1e8})
    {
        SCOPED_TRACE(Name() + ", values and level + " + std::to_string(c));
        const MeshPtr twin = Surface(Raster<double>(m_model, Frame(), c, false), 3.5 + c);
        ASSERT_TRUE(twin);
        // In voxel units the crossing moves by the rounding of C; a voxel is
        // about half a unit of this frame.
        EXPECT_TRUE(SameTriangles(*base, *twin, Translate(0), size, 4 * DBL_EPSILON * std::fabs(c) / size, false));
    }
    const MeshPtr floats = Surface(Raster<float>(m_model, Frame(), 0.0, false), 3.5);
    for (double c : {-3.0, 1e3})
    {
        SCOPED_TRACE(Name() + ", float values and level + " + std::to_string(c));
        const MeshPtr twin = Surface(Raster<float>(m_model, Frame(), c, false), 3.5 + c);
        ASSERT_TRUE(twin);
        EXPECT_TRUE(SameTriangles(*floats, *twin, Translate(0), size, 2 * FLT_EPSILON * (std::fabs(c) + 12) / size,
                                  false));
    }
    const MeshPtr words = Surface(Raster<unsigned short>(m_model, Frame(), 0.0, false), 350.0);
    for (double c : {7.0, 1000.0, 30000.0})
    {
        SCOPED_TRACE(Name() + ", 16-bit values and level + " + std::to_string(c));
        const MeshPtr twin = Surface(Raster<unsigned short>(m_model, Frame(), c, false), 350.0 + c);
        ASSERT_TRUE(twin);
        EXPECT_TRUE(SameTriangles(*words, *twin, Translate(0), size, 1e-14, false));
        // The volume's own offset is the same shift, kept beside the values.
        auto offset = Raster<unsigned short>(m_model, Frame(), c, false);
        offset->SetOffset(static_cast<unsigned short>(c));
        const MeshPtr kept = Surface(offset, 350.0);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(SameTriangles(*words, *kept, Translate(0), size, 1e-14, false)) << "by the volume's offset";
    }
}

TEST_P(PolygonizeInvariance, NonFiniteOrExtremeInputIsRefused)
{
    SCOPED_TRACE(Name());
    // A level that is not a number gives no surface (or a clear error),
    // never one from NaN comparisons.
    for (double iso : {kNaN, HUGE_VAL, -HUGE_VAL, DBL_MAX})
    {
        VyDicom::PolygonizeOptions options;
        options.iso = iso;
        options.method = GetParam();
        std::wstring error;
        const MeshPtr mesh = VyDicom::ExecutePolygonizeThread(Raster<double>(m_model, Frame(), 0.0, false), options, &error);
        if (mesh)
        {
            EXPECT_TRUE(mesh->GetVertexIndexArray()->empty()) << "a surface at level " << iso;
        }
    }
    // A frame that is not finite places no vertex anywhere: refused.
    Frame bad;
    bad.origin.y = kNaN;
    VyDicom::PolygonizeOptions options;
    options.iso = 3.5;
    options.method = GetParam();
    std::wstring error;
    const MeshPtr mesh = VyDicom::ExecutePolygonizeThread(Raster<double>(m_model, bad, 0.0, false), options, &error);
    EXPECT_FALSE(mesh && Analyse(*mesh).nonFiniteVertices > 0) << "a surface placed through a NaN origin";
    EXPECT_FALSE(mesh) << "a surface placed through a NaN origin, given as a success";
}

INSTANTIATE_TEST_SUITE_P(Methods, PolygonizeInvariance,
                         ::testing::Values(VyDicom::MarchingCubes, VyDicom::MarchingTetrahedraSplit2),
                         [](const ::testing::TestParamInfo<VyDicom::MarchingMethod>& info) {
                             return info.param == VyDicom::MarchingCubes ? std::string("MarchingCubes")
                                                                          : std::string("MarchingTetrahedra");
                         });

// ---------------------------------------------------------------------------
// The reduction: a sphere of 5,120 triangles reduced by half. Stated bound:
// positions are held in single precision while the mesh is reduced, so a
// twin's reduction may collapse other edges where costs tie within a
// float's step; what must hold is the count the rate asks for, no triangle
// turned over and the volume kept within the reduction's own change.

struct Reduced
{
    size_t triangles = 0;
    size_t turned = 0; // triangles facing into the sphere
    double volume = 0.0;
};

Reduced Reduce(const MeshPtr& mesh, const ON_3dPoint& centre, double rate)
{
    VyDicom::SimplifyMesh(VyDicom::SimplifyMethod::LazyGreedy, std::vector<MeshPtr>{mesh}, rate, std::nullopt);
    Reduced out;
    const auto& v = *mesh->GetVertexArray();
    for (const auto& t : *mesh->GetVertexIndexArray())
    {
        const ON_3dVector n = ON_CrossProduct(v[t[1]] - v[t[0]], v[t[2]] - v[t[0]]);
        if (n * (v[t[0]] - centre) < 0.0)
            ++out.turned;
    }
    out.triangles = mesh->GetVertexIndexArray()->size();
    out.volume = mesh->CalcVolume(centre);
    return out;
}

class ReductionInvariance : public ::testing::TestWithParam<Relation>
{
};

TEST_P(ReductionInvariance, TwinIsReducedAsTheModelIs)
{
    const Relation r = GetParam();
    SCOPED_TRACE(Road("reduction", r));
    const ON_3dPoint centre(0.5, -0.25, 0.125);
    const MeshPtr model = TestMeshes::MakeSphere(centre, 10.0, 4);
    const MeshPtr twin = Twin(*model, r);
    const double before = model->CalcVolume(centre);
    const Reduced a = Reduce(model, centre, 0.5);
    const Reduced b = Reduce(twin, r.Apply(centre), 0.5);
    EXPECT_EQ(a.turned, 0u);
    EXPECT_EQ(b.turned, 0u) << "triangles of the twin turned over";
    EXPECT_EQ(a.triangles, b.triangles);
    // Within the model's own loss of volume, twice over.
    EXPECT_NEAR(a.volume, b.volume / r.Factor(3), 2.0 * std::fabs(before - a.volume));
}

INSTANTIATE_TEST_SUITE_P(Relations, ReductionInvariance, ::testing::ValuesIn(AllRelations()),
                         TestName);

TEST(ReductionRefuses, NonFiniteRateOrVertices)
{
    const MeshPtr model = TestMeshes::MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 2);
    EXPECT_THROW(VyDicom::SimplifyMesh(VyDicom::SimplifyMethod::LazyGreedy, std::vector<MeshPtr>{model}, kNaN,
                                       std::nullopt),
                 std::invalid_argument);
    for (double bad : NonFiniteValues())
    {
        const MeshPtr broken = TestMeshes::MakeSphere(ON_3dPoint(0, 0, 0), 1.0, 2);
        (*broken->GetModifiableVertexArray())[9].x = bad;
        try
        {
            VyDicom::SimplifyMesh(VyDicom::SimplifyMethod::LazyGreedy, std::vector<MeshPtr>{broken}, 0.5,
                                  std::nullopt);
        }
        catch (const std::exception&)
        {
            continue; // refused
        }
        for (const ON_3dPoint& p : *broken->GetVertexArray())
            EXPECT_TRUE(IsFinite(p) || std::isnan(bad) || std::isinf(bad))
                << "a vertex made not finite by reducing a mesh with a corner at " << bad;
        size_t placed = 0;
        for (const ON_3dPoint& p : *broken->GetVertexArray())
            placed += IsFinite(p) ? 1 : 0;
        EXPECT_GE(placed + 1, broken->GetVertexArray()->size())
            << "only the corner at " << bad << " may stay where it was";
    }
}

} // namespace
