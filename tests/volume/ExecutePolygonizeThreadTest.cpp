#include "volume/polygonize/ExecutePolygonizeThread.h"

#include "PolygonizeFixtures.h"
#include "core/base/StringUtil.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "volume/polygonize/PolygonizeByMarchingCubes.h"
#include "volume/polygonize/PolygonizeStrings.h"

#include <gtest/gtest.h>

#include <boost/multi_array.hpp>

#include <cmath>

namespace {

using namespace PolygonizeFixtures;
using VyDicom::ExecutePolygonizeThread;

class PolygonizeEntryTest : public ::testing::Test {
protected:
    PolygonizeEntryTest() : m_saved(Vy::GetResourceLanguage())
    {
        Vy::SetResourceLanguage(Vy::ResourceLanguage::English);
    }
    ~PolygonizeEntryTest() override { Vy::SetResourceLanguage(m_saved); }

    // A raster of T holding f(i, j, k), stored with x fastest or (cOrder)
    // with z fastest.
    template <class T, class F>
    boost::intrusive_ptr<Vy::VymRasterImage3D> Raster(int nx, int ny, int nz, F&& f, bool cOrder = false)
    {
        auto raster = m_model->Create<Vy::VymRasterImage3D>();
        boost::multi_array<T, 3> array =
            cOrder ? boost::multi_array<T, 3>(boost::extents[nx][ny][nz])
                   : boost::multi_array<T, 3>(boost::extents[nx][ny][nz], boost::fortran_storage_order());
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j)
                for (int k = 0; k < nz; ++k)
                    array[i][j][k] = static_cast<T>(f(i, j, k));
        raster->GetModifiableAnyVolumes() = array;
        return raster;
    }

    boost::intrusive_ptr<Vy::VymModel> m_model = Vy::VymModel::CreateModel();
    std::shared_ptr<ScriptedUiBackEnd> m_backEnd = std::make_shared<ScriptedUiBackEnd>();
    ScopedUiBackEnd m_scope{m_backEnd};
    Vy::ResourceLanguage m_saved;
};

// A ball of value 200 in a field of 0, radius 3.3 voxels about (5, 5, 5).
double Ball(int i, int j, int k)
{
    return std::sqrt((i - 5.0) * (i - 5.0) + (j - 5.0) * (j - 5.0) + (k - 5.0) * (k - 5.0)) < 3.3 ? 200.0 : 0.0;
}

TEST_F(PolygonizeEntryTest, EveryElementTypeGivesTheSameMeshForTheSameValues)
{
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> reference;
    const auto check = [&](boost::intrusive_ptr<Vy::VymRasterImage3D> raster, const char* name) {
        for (auto method : {VyDicom::MarchingCubes, VyDicom::MarchingTetrahedraSplit2,
                            VyDicom::MarchingTetrahedraSplit4}) {
            std::wstring error = L"untouched";
            auto mesh = ExecutePolygonizeThread(raster, 100.0, 0.0, false, false, false, method, &error);
            ASSERT_TRUE(mesh) << name;
            EXPECT_EQ(error, L"untouched") << "no error text on success";
            EXPECT_TRUE(Analyse(*mesh).ClosedManifold()) << name << " method " << method;
            if (method != VyDicom::MarchingCubes)
                continue;
            if (!reference)
                reference = mesh;
            EXPECT_TRUE(*mesh->GetVertexArray() == *reference->GetVertexArray()) << name;
            EXPECT_TRUE(*mesh->GetVertexIndexArray() == *reference->GetVertexIndexArray()) << name;
        }
    };
    check(Raster<unsigned char>(11, 11, 11, Ball), "unsigned char");
    check(Raster<unsigned short>(11, 11, 11, Ball), "unsigned short");
    check(Raster<float>(11, 11, 11, Ball), "float");
    check(Raster<double>(11, 11, 11, Ball), "double");
    check(Raster<double>(11, 11, 11, Ball, true), "double stored with z fastest");
}

TEST_F(PolygonizeEntryTest, SurfacesFaceOutWhateverTheHandednessOfTheVolumeAxes)
{
    // A volume mirrored by a transform has axes of negative determinant; the
    // surface of its dense ball must still face out (positive enclosed
    // volume), with the sign flip the voxel-to-polygon command uses for
    // values that are high inside.
    struct Frame {
        const char* name;
        ON_3dVector x, y, z;
    };
    const Frame frames[] = {
        {"right-handed", ON_3dVector(11, 0, 0), ON_3dVector(0, 11, 0), ON_3dVector(0, 0, 11)},
        {"x mirrored", ON_3dVector(-11, 0, 0), ON_3dVector(0, 11, 0), ON_3dVector(0, 0, 11)},
        {"y and z mirrored", ON_3dVector(11, 0, 0), ON_3dVector(0, -11, 0), ON_3dVector(0, 0, -11)},
        {"all mirrored and skewed", ON_3dVector(-11, 2, 0), ON_3dVector(0, -11, 1), ON_3dVector(0, 0, -22)},
    };
    auto raster = Raster<unsigned char>(11, 11, 11, Ball);
    for (const Frame& frame : frames) {
        raster->SetVectors(frame.x, frame.y, frame.z);
        for (auto method : {VyDicom::MarchingCubes, VyDicom::MarchingTetrahedraSplit2,
                            VyDicom::MarchingTetrahedraSplit4}) {
            auto mesh = ExecutePolygonizeThread(raster, 100.0, 0.0, true, false, false, method, nullptr);
            ASSERT_TRUE(mesh) << frame.name;
            const MeshReport report = Analyse(*mesh);
            EXPECT_TRUE(report.ClosedManifold()) << frame.name << " method " << method;
            EXPECT_GT(report.volume, 0.0) << frame.name << " method " << method << ": the surface faces in";
        }
    }
}

TEST_F(PolygonizeEntryTest, UnsupportedInputsAreRefusedWithTheirTexts)
{
    struct Case {
        boost::intrusive_ptr<Vy::VymRasterImage3D> raster;
        int method;
        bool air;
        std::wstring expected;
    };
    const Case cases[] = {
        {Raster<short>(4, 4, 4, Ball), 0, false, L"unsupported voxel type"},
        {Raster<short>(4, 4, 4, Ball), 7, false, L"unsupported voxel type"},
        {Raster<unsigned int>(4, 4, 4, Ball), 0, false, L"unsupported voxel type"},
        {Raster<char>(4, 4, 4, [](int, int, int) { return 1; }), 1, false, L"unsupported voxel type"},
        {Raster<float>(4, 4, 4, Ball), 7, false, L"invalid marching type"},
        {Raster<float>(4, 4, 4, Ball), -1, false, L"invalid marching type"},
        {Raster<float>(4, 4, 4, Ball), 1, true, L"tetrahedra with air is not supported"},
        {Raster<unsigned char>(4, 4, 4, Ball), 2, true, L"tetrahedra with air is not supported"},
        {nullptr, 0, false, L"no voxel volume"},
    };
    for (const Case& c : cases) {
        std::wstring error;
        EXPECT_FALSE(ExecutePolygonizeThread(c.raster, 1.0, 0.0, false, false, c.air,
                                             static_cast<VyDicom::MarchingMethod>(c.method), &error));
        EXPECT_EQ(error, c.expected);
        EXPECT_FALSE(ExecutePolygonizeThread(c.raster, 1.0, 0.0, false, false, c.air,
                                             static_cast<VyDicom::MarchingMethod>(c.method), nullptr));
    }
    EXPECT_TRUE(m_backEnd->GetProgressDisplays().empty()) << "refused before any dialog";
    EXPECT_TRUE(m_backEnd->GetMessages().empty());

    // Cubes with air works.
    std::wstring error;
    EXPECT_TRUE(ExecutePolygonizeThread(Raster<float>(4, 4, 4, Ball), 1.0, 0.0, false, false, true,
                                        VyDicom::MarchingCubes, &error));
}

TEST_F(PolygonizeEntryTest, ThinVolumesGiveNullWithoutAnErrorText)
{
    std::wstring error = L"old";
    EXPECT_FALSE(ExecutePolygonizeThread(Raster<float>(1, 50, 50, Ball), 0.5, 0.0, false, false, false,
                                         VyDicom::MarchingCubes, &error));
    EXPECT_EQ(error, L"");
    EXPECT_TRUE(m_backEnd->GetMessages().empty());
}

TEST_F(PolygonizeEntryTest, TheOffsetIsAddedToTheIsoValue)
{
    // Values 1100 and 1150 around a ball of 1150: with offset 1024 and iso
    // 100 the level is 1124, between them.
    auto raster = Raster<unsigned short>(11, 11, 11, [](int i, int j, int k) { return 1100 + Ball(i, j, k) / 4; });
    raster->SetOffset(1024);
    raster->SetVectors(ON_3dVector(11, 0, 0), ON_3dVector(0, 11, 0), ON_3dVector(0, 0, 11));   // unit steps
    auto mesh = ExecutePolygonizeThread(raster, 100.0, 0.0, false, true, false, VyDicom::MarchingCubes, nullptr);
    ASSERT_TRUE(mesh);
    ASSERT_FALSE(mesh->GetVertexArray()->empty());
    // The same as the level 1124 on the raw values.
    const auto values = SampleGrid<double>(11, 11, 11, [](int i, int j, int k) { return 1100 + Ball(i, j, k) / 4; });
    auto expected = VyDicom::PolygonizeByMarchingCubes::Execute(values.data(), 11, 11, 11, 1, 1, 1, 1124.0, 0.0,
                                                                false, true, false, nullptr);
    EXPECT_TRUE(*mesh->GetVertexArray() == *expected->GetVertexArray());
    // Without the offset the level 100 is below every element: no surface.
    raster->SetOffset(0);
    auto none = ExecutePolygonizeThread(raster, 100.0, 0.0, false, true, false, VyDicom::MarchingCubes, nullptr);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->GetVertexIndexArray()->empty());
}

TEST_F(PolygonizeEntryTest, VerticesLandOnVoxelCentresInWorldSpace)
{
    // A lone voxel above the level at grid position (0, 0, 0) of a skewed
    // volume: with air every vertex lies half a voxel from that centre along
    // a voxel axis.
    auto raster = Raster<float>(4, 5, 6, [](int i, int j, int k) { return i + j + k == 0 ? 1.0 : 0.0; });
    const ON_3dPoint origin(10, -2, 3);
    const ON_3dVector X(8, 0, 0), Y(1, 5, 0), Z(0, 0.6, 3);
    raster->SetOrigin(origin);
    raster->SetVectors(X, Y, Z);
    const ON_3dVector vx = X / 4, vy = Y / 5, vz = Z / 6;
    const ON_3dPoint centre = origin + (vx + vy + vz) * 0.5;
    for (double zOffset : {0.0, 2.0}) {
        auto mesh = ExecutePolygonizeThread(raster, 0.5, zOffset, false, false, true, VyDicom::MarchingCubes,
                                            nullptr);
        ASSERT_TRUE(mesh);
        const auto& vertices = *mesh->GetVertexArray();
        ASSERT_FALSE(vertices.empty());
        const ON_3dPoint moved = centre + vz * zOffset;
        for (const ON_3dPoint& p : vertices) {
            const ON_3dVector d = p - moved;
            bool onAxis = false;
            for (const ON_3dVector& axis : {vx, vy, vz})
                for (double s : {-0.5, 0.5})
                    onAxis = onAxis || (d - axis * s).Length() < 1e-9;
            EXPECT_TRUE(onAxis) << p.x << " " << p.y << " " << p.z;
        }
    }
}

TEST_F(PolygonizeEntryTest, ScaledCentredSubtractsHalfOfCountTimesStep)
{
    // Steps of 0.5 on 10^3: grid point (0,0,0) at -2.5, (9,9,9) at 2.
    auto raster = Raster<double>(10, 10, 10, [](int i, int j, int k) {
        return (i == 0 && j == 0 && k == 0) || (i == 9 && j == 9 && k == 9) ? 1.0 : 0.0;
    });
    raster->SetVectors(ON_3dVector(5, 0, 0), ON_3dVector(0, 5, 0), ON_3dVector(0, 0, 5));
    raster->SetOrigin(ON_3dPoint(100, 100, 100));
    auto mesh = ExecutePolygonizeThread(raster, 0.5, 0.0, false, true, true, VyDicom::MarchingCubes, nullptr);
    ASSERT_TRUE(mesh);
    ON_BoundingBox box;
    ASSERT_TRUE(mesh->CalcBoundingBox(box));
    // Each corner voxel is closed by half-voxel faces around its grid point.
    EXPECT_NEAR(box.m_min.x, -2.5 - 0.25, 1e-12);
    EXPECT_NEAR(box.m_max.x, 2.0 + 0.25, 1e-12);
    EXPECT_NEAR(box.m_min.z, -2.75, 1e-12);
    EXPECT_NEAR(box.m_max.z, 2.25, 1e-12);
}

TEST_F(PolygonizeEntryTest, EveryMethodPlacesAndShiftsItsVerticesAlike)
{
    // A ramp along x cut at 4.5: every method puts its vertices on the plane
    // of grid x 4.5, which is x -0.25 in the scaled frame (half of count x
    // step, 2.5, subtracted) and 102.5 in world space (the centre of voxel
    // 4.5). zOffset moves every vertex along z by itself in the scaled frame
    // and by that many voxel steps in world space.
    auto raster = Raster<double>(10, 10, 10, [](int i, int, int) { return i; });
    raster->SetVectors(ON_3dVector(5, 0, 0), ON_3dVector(0, 5, 0), ON_3dVector(0, 0, 5));
    raster->SetOrigin(ON_3dPoint(100, 100, 100));
    for (auto method : {VyDicom::MarchingCubes, VyDicom::MarchingTetrahedraSplit2,
                        VyDicom::MarchingTetrahedraSplit4}) {
        for (bool scaled : {true, false}) {
            auto flat = ExecutePolygonizeThread(raster, 4.5, 0.0, false, scaled, false, method, nullptr);
            auto raised = ExecutePolygonizeThread(raster, 4.5, 2.0, false, scaled, false, method, nullptr);
            ASSERT_TRUE(flat && raised);
            const auto& a = *flat->GetVertexArray();
            const auto& b = *raised->GetVertexArray();
            ASSERT_FALSE(a.empty());
            ASSERT_EQ(a.size(), b.size());
            const double plane = scaled ? -0.25 : 102.5;
            const double lift = scaled ? 2.0 : 1.0;
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_NEAR(a[i].x, plane, 1e-12) << "method " << method << " scaled " << scaled;
                EXPECT_NEAR(b[i].z - a[i].z, lift, 1e-12) << "method " << method << " scaled " << scaled;
                EXPECT_NEAR(b[i].y, a[i].y, 1e-12);
                if (scaled) {
                    EXPECT_GE(a[i].y, -2.5 - 1e-12);
                    EXPECT_LE(a[i].y, 2.0 + 1e-12);
                }
            }
        }
    }
}

TEST_F(PolygonizeEntryTest, RunsUnderAProgressDialogWithItsTitle)
{
    auto mesh = ExecutePolygonizeThread(Raster<unsigned char>(11, 11, 11, Ball), 100.0, 0.0, false, false, false,
                                        VyDicom::MarchingCubes, nullptr);
    ASSERT_TRUE(mesh);
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].title, L"Now, converting to Polygon...");
    EXPECT_TRUE(displays[0].hasStopButton);
    EXPECT_TRUE(displays[0].closed);
    EXPECT_EQ(Vy::LoadResourceString(VyDicom::IDS_CONVERTING_TO_POLYGON), L"Now, converting to Polygon...");
}

TEST_F(PolygonizeEntryTest, TheCaptionHasItsJapaneseText)
{
    Vy::SetResourceLanguage(Vy::ResourceLanguage::Japanese);
    EXPECT_EQ(Vy::LoadResourceString(VyDicom::IDS_CONVERTING_TO_POLYGON), L"ポリゴンに変換中");
    auto mesh = ExecutePolygonizeThread(Raster<unsigned char>(6, 6, 6, Ball), 100.0, 0.0, false, false, false,
                                        VyDicom::MarchingTetrahedraSplit2, nullptr);
    ASSERT_TRUE(mesh);
    const auto displays = m_backEnd->GetProgressDisplays();
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].title, L"ポリゴンに変換中");
    ASSERT_FALSE(displays[0].statuses.empty());
    EXPECT_EQ(displays[0].statuses.back(), L"ポリゴンに変換中") << "the status text is the caption's";
}

TEST_F(PolygonizeEntryTest, StopGivesNullAndEmptiesTheError)
{
    // Large enough to outlast the first polling periods.
    const int n = 160;
    auto raster = Raster<float>(n, n, n, SphereDistance(n, 60));
    m_backEnd->RequestStop();
    std::wstring error = L"old text";
    auto mesh = ExecutePolygonizeThread(raster, 0.0, 0.0, false, false, false, VyDicom::MarchingCubes, &error);
    EXPECT_FALSE(mesh);
    EXPECT_EQ(error, L"");
}

} // namespace

namespace {

// The values of a float raster, handed over element by element.
class RasterSlices : public VyDicom::PolygonizeSliceSource
{
public:
    explicit RasterSlices(const boost::multi_array<float, 3>& array) : m_array(array) {}
    std::array<int, 3> Counts() const override
    {
        return {static_cast<int>(m_array.shape()[0]), static_cast<int>(m_array.shape()[1]),
                static_cast<int>(m_array.shape()[2])};
    }
    double Value(int x, int y, int z) const override { return VyDicom::ReadGridValue(m_array[x][y][z]); }

private:
    const boost::multi_array<float, 3>& m_array;
};

} // namespace

// A grid read slice by slice, placed by its frame, gives the mesh of the
// raster image of that frame holding the same values (world or scaled and
// centred coordinates, the offset added to the level); only marching cubes
// read slices.
TEST_F(PolygonizeEntryTest, AGridReadSliceBySliceGivesTheImagesMesh)
{
    auto raster = Raster<float>(11, 12, 13, Ball);
    const VyDicom::PolygonizeFrame frame{ON_3dPoint(10, -2, 3), ON_3dVector(8, 0, 0), ON_3dVector(1, 5, 0),
                                         ON_3dVector(0, 0.6, 3), 40.0};
    raster->SetOrigin(frame.origin);
    raster->SetVectors(frame.x, frame.y, frame.z);
    raster->SetOffset(40);
    const RasterSlices slices(boost::any_cast<const boost::multi_array<float, 3>&>(raster->GetAnyVolumes()));
    for (const bool scaledCentred : {false, true}) {
        VyDicom::PolygonizeOptions options;
        options.iso = 60.0;   // 100 with the offset: inside the ball's step
        options.scaledCentred = scaledCentred;
        options.withAir = true;
        options.cornerMargin = 1e-3;
        std::wstring imageError, slicesError;
        const auto fromImage = ExecutePolygonizeThread(raster, options, &imageError);
        const auto fromSlices = ExecutePolygonizeThread(slices, frame, options, &slicesError);
        ASSERT_TRUE(fromImage && fromSlices) << scaledCentred;
        EXPECT_GT(fromImage->GetVertexIndexArray()->size(), 100u);
        EXPECT_TRUE(*fromImage->GetVertexArray() == *fromSlices->GetVertexArray()) << scaledCentred;
        EXPECT_TRUE(*fromImage->GetVertexIndexArray() == *fromSlices->GetVertexIndexArray()) << scaledCentred;
    }
    VyDicom::PolygonizeOptions tetrahedra;
    tetrahedra.method = VyDicom::MarchingTetrahedraSplit2;
    std::wstring error;
    EXPECT_FALSE(ExecutePolygonizeThread(slices, frame, tetrahedra, &error));
    EXPECT_EQ(error, L"invalid marching type");
}

TEST_F(PolygonizeEntryTest, AFrameThatIsNotFiniteIsRefusedWithItsText)
{
    // The surface of a volume whose origin, axes or z offset are not finite
    // was made all the same, every vertex NaN or infinite, and given back as
    // a success.
    const double nan = std::nan("");
    for (const double bad : {nan, HUGE_VAL}) {
        for (int part = 0; part < 3; ++part) {
            SCOPED_TRACE(std::to_string(bad) + " in part " + std::to_string(part));
            auto raster = Raster<float>(11, 11, 11, Ball);
            if (part == 0)
                raster->SetOrigin(ON_3dPoint(0, bad, 0));
            else if (part == 1)
                raster->SetVectors(ON_3dVector(11, 0, 0), ON_3dVector(0, 11, bad), ON_3dVector(0, 0, 11));
            const double zOffset = part == 2 ? bad : 0.0;
            for (auto method : {VyDicom::MarchingCubes, VyDicom::MarchingTetrahedraSplit4}) {
                std::wstring error;
                EXPECT_FALSE(ExecutePolygonizeThread(raster, 100.0, zOffset, false, false, false, method, &error));
                EXPECT_EQ(error, L"volume frame is not finite");
            }
            // The scaled and centred frame has no origin: only its steps count.
            std::wstring error;
            const auto centred =
                ExecutePolygonizeThread(raster, 100.0, zOffset, false, true, false, VyDicom::MarchingCubes, &error);
            EXPECT_EQ(bool(centred), part == 0) << Vy::CreateMBSString(error);
            // The grid read slice by slice is placed by the same frame.
            VyDicom::PolygonizeFrame frame;
            frame.origin = raster->GetOrigin();
            frame.x = raster->GetVectorX();
            frame.y = raster->GetVectorY();
            frame.z = raster->GetVectorZ();
            const RasterSlices source(boost::any_cast<const boost::multi_array<float, 3>&>(raster->GetAnyVolumes()));
            VyDicom::PolygonizeOptions options;
            options.iso = 100.0;
            options.zOffset = zOffset;
            error.clear();
            EXPECT_FALSE(VyDicom::ExecutePolygonizeThread(source, frame, options, &error));
            EXPECT_EQ(error, L"volume frame is not finite");
        }
    }
    // Only the centred runs with a NaN origin had a dialog: every refusal
    // came before one.
    EXPECT_EQ(m_backEnd->GetProgressDisplays().size(), 2u);
}
