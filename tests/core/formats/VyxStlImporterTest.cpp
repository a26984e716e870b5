// Reading STL files: binary detection, welding and its vertex order, the text
// grammar as other programs write it, and hostile or broken files.
#include <bit>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include <omp.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "core/formats/VyxStlImporter.h"
#include "platform/mfc/CString.h"
#include "tests/core/formats/StlTestFiles.h"
#include "tests/support/ExpectErrors.h"

namespace Vy::Test {
namespace {

using TI = VyaMeshPrimitive::TriangleIndex;
using MeshList = std::vector<boost::intrusive_ptr<VyaMesh>>;

// The index array is a variant of layouts, and std::get with kPerTriangle picks the one holding
// one normal index per triangle. Any other layout makes std::get throw, so a reader that chose a
// different one fails the test. The pointer is dereferenced without a check, so the array must be
// present; a mesh read with VyxStlFacetNormals::Skip has none and must not be passed here.
const std::vector<size_t>& PerTriangle(const VyaMesh& mesh)
{
    return std::get<VyaMeshPrimitive::kPerTriangle>(*mesh.GetNormalIndexArray());
}

// Gives 0, 1, ..., n-1. As a normal index array this says that triangle t uses normal t, which is
// what the readers are expected to produce: normals are neither welded nor reordered.
std::vector<size_t> Iota(size_t n)
{
    std::vector<size_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

// Mesh points hold doubles, while binary STL stores floats. Widening a finite float to double and
// narrowing it again gives the same bits, so this recovers what the file held. The bits tell apart
// what == does not: 0.0f is 0x00000000 and -0.0f is 0x80000000.
uint32_t Bits(double value)
{
    return std::bit_cast<uint32_t>(static_cast<float>(value));
}

// Exact comparison that also tells NaN payloads and zero signs apart.
void ExpectSameFloats(const Float3& expected, const ON_3dPoint& actual)
{
    EXPECT_EQ(std::bit_cast<uint32_t>(expected[0]), Bits(actual.x));
    EXPECT_EQ(std::bit_cast<uint32_t>(expected[1]), Bits(actual.y));
    EXPECT_EQ(std::bit_cast<uint32_t>(expected[2]), Bits(actual.z));
}

// Only the four arrays a reader makes, all of them present.
void ExpectReaderArrays(const VyaMesh& mesh)
{
    EXPECT_TRUE(mesh.GetVertexArray());
    EXPECT_TRUE(mesh.GetVertexIndexArray());
    EXPECT_TRUE(mesh.GetNormalArray());
    // This one is an ASSERT because the next line dereferences the pointer. A failed ASSERT leaves
    // this helper but not the calling test, so the caller carries on with its own checks after it.
    ASSERT_TRUE(mesh.GetNormalIndexArray());
    EXPECT_EQ(VyaMeshPrimitive::kPerTriangle, mesh.GetNormalIndexArray()->index());
    EXPECT_FALSE(mesh.GetColorArray());
    EXPECT_FALSE(mesh.GetColorIndexArray());
    EXPECT_FALSE(mesh.GetUVArray());
    EXPECT_FALSE(mesh.GetTextureUVArray());
    EXPECT_FALSE(mesh.GetTextureUVIndexArray());
    EXPECT_EQ(0.0, mesh.GetCreaseAngle());
}

// The attribute word is set to 0 here; a test that cares about it sets it afterwards. The default
// normal points along +z and is not computed from the corners, so a test can pair corners with a
// normal that does not fit them.
StlFacet Facet(Float3 a, Float3 b, Float3 c, Float3 normal = {0, 0, 1})
{
    return StlFacet{normal, {a, b, c}, 0};
}

// ---------------------------------------------------------------- binary

TEST(VyxStlImporterBinary, VerticesComeOutSortedAndNormalsAsStored)
{
    TempDir dir;
    // The corners are given out of order to make the sort visible. Sorted, they are (0,0,0),
    // (0,1,0), (1,0,0), so the triangle becomes {2, 0, 1}: the indices change, but the corner
    // order within the triangle, and with it the winding, stays. The normal has length 2 to show
    // that the binary path keeps it, whereas the text path scales normals to unit length.
    StlFacet facet = Facet({1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0, 2});
    facet.attribute = 0xBEEF;   // ignored
    const auto path = dir.Write("one.stl", BinaryStl({facet}, "any header"));

    MeshList meshes;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(1u, meshes.size());
    const VyaMesh& mesh = *meshes[0];
    ExpectReaderArrays(mesh);
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}), *mesh.GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::TriangleIndexArray{{2, 0, 1}}), *mesh.GetVertexIndexArray());
    EXPECT_EQ((VyaMeshPrimitive::NormalArray{{0, 0, 2}}), *mesh.GetNormalArray());
    EXPECT_EQ(std::vector<size_t>{0}, PerTriangle(mesh));
}

TEST(VyxStlImporterBinary, HeaderBeginningWithSolidIsStillBinary)
{
    TempDir dir;
    // The two triangles share the edge from (1,0,0) to (0,1,0), so six corners weld to four
    // vertices. After sorting, (1,0,0) is vertex 2 and (0,1,0) is vertex 1, and both triangles
    // refer to them. The normals differ in sign so that a swapped or merged pair would show.
    const std::vector<StlFacet> facets = {Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}),
                                          Facet({1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, -1})};
    const auto path = dir.Write("solid.stl", BinaryStl(facets, "solid exported by some CAD program"));

    MeshList meshes;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}}),
              *meshes[0]->GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::TriangleIndexArray{{0, 2, 1}, {2, 3, 1}}), *meshes[0]->GetVertexIndexArray());
    EXPECT_EQ((VyaMeshPrimitive::NormalArray{{0, 0, 1}, {0, 0, -1}}), *meshes[0]->GetNormalArray());
    EXPECT_EQ((std::vector<size_t>{0, 1}), PerTriangle(*meshes[0]));
}

TEST(VyxStlImporterBinary, OrderIsLexicographicXFirstWithNegativesFirst)
{
    TempDir dir;
    // Each comparison step is forced once. x decides first, so -3 comes before 2; (-3,7,6) and
    // (-3,7,7) differ in z alone; and (2,-2,100) comes before (2,-1,-5) because y decides before z
    // is looked at. Comparing raw float bits as unsigned integers would put the negative values
    // after the positive ones. (2,-1,5) occurs twice and welds, leaving five vertices from six
    // corners.
    const std::vector<StlFacet> facets = {Facet({2, -1, 5}, {-3, 7, 7}, {2, -1, -5}),
                                          Facet({-3, 7, 6}, {2, -2, 100}, {2, -1, 5})};
    const auto path = dir.Write("order.stl", BinaryStl(facets));

    MeshList meshes;
    // Calling the binary reader directly keeps the text fallback of ImportSTL out of the result.
    ASSERT_TRUE(VyxStlImporter::TryToReadSTLAsBinary(path.c_str(), meshes));
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{-3, 7, 6}, {-3, 7, 7}, {2, -2, 100}, {2, -1, -5}, {2, -1, 5}}),
              *meshes[0]->GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::TriangleIndexArray{{4, 1, 3}, {0, 2, 4}}), *meshes[0]->GetVertexIndexArray());
}

// One input with the exact weld it must give. The expected vertices are floats in the file's own
// precision, so they can be compared by bits and a wrong sign on a zero is noticed.
struct WeldCase
{
    const char* name;
    std::vector<StlFacet> facets;
    std::vector<Float3> vertices;   // bit for bit
    std::vector<TI> triangles;
};

TEST(VyxStlImporterBinary, WeldsExactlyEqualFloatsOnly)
{
    const float one = 1.0f;
    // The next float above 1, which is 1 + 2^-23. A weld with even the smallest tolerance would
    // merge it with 1.
    const float oneUp = std::nextafter(one, 2.0f);
    // In the first two cases both facets describe the same triangle and both stay in the index
    // array as {0, 2, 1}: welding merges vertices, not triangles. In the last case
    // std::nextafter(0.0f, 1.0f) is the smallest positive float, a subnormal, so arithmetic that
    // flushes such values to zero would wrongly merge it with the origin. Its nine corners give
    // five vertices, and the third triangle is {3, 1, 2} because its middle corner is the
    // subnormal one.
    const std::vector<WeldCase> cases = {
        {"zeros of both signs weld, the first corner in file order gives the coordinates",
         {Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Facet({-0.0f, -0.0f, 0}, {1, 0, -0.0f}, {0, 1, 0})},
         {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}},
         {{0, 2, 1}, {0, 2, 1}}},
        {"a negative zero read first stays negative",
         {Facet({-0.0f, 0, 0}, {1, 0, 0}, {0, 1, 0}), Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0})},
         {{-0.0f, 0, 0}, {0, 1, 0}, {1, 0, 0}},
         {{0, 2, 1}, {0, 2, 1}}},
        {"a last-bit difference keeps two vertices",
         {Facet({one, 0, 0}, {0, 0, 0}, {0, 1, 0}), Facet({oneUp, 0, 0}, {0, 0, 0}, {0, 1, 0}),
          Facet({one, 0, 0}, {0, 0, std::nextafter(0.0f, 1.0f)}, {0, 1, 0})},
         {{0, 0, 0}, {0, 0, std::nextafter(0.0f, 1.0f)}, {0, 1, 0}, {one, 0, 0}, {oneUp, 0, 0}},
         {{3, 0, 2}, {4, 0, 2}, {3, 1, 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.Write("weld.stl", BinaryStl(c.facets));
        MeshList meshes;
        ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
        ASSERT_EQ(1u, meshes.size());
        const auto& vertices = *meshes[0]->GetVertexArray();
        // The sizes must agree before the loop indexes both arrays with the same i.
        ASSERT_EQ(c.vertices.size(), vertices.size());
        for (size_t i = 0; i < vertices.size(); ++i)
        {
            SCOPED_TRACE(i);
            ExpectSameFloats(c.vertices[i], vertices[i]);
        }
        EXPECT_EQ(c.triangles, *meshes[0]->GetVertexIndexArray());
    }
}

TEST(VyxStlImporterBinary, CornersThatAreNotFiniteRefuseTheFileAndSuchNormalsBecomeZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const StlFacet good = Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    // The bad value sits in a different corner or coordinate each time, so a check that looks at
    // just one of the nine numbers does not pass. Both signs are tried because NaN and infinity
    // carry a sign bit of their own.
    for (const auto& [name, bad] : std::vector<std::pair<const char*, StlFacet>>{
             {"NaN", Facet({0, 0, 0}, {1, nan, 0}, {0, 1, 0})},
             {"negative NaN", Facet({0, 0, 0}, {1, 0, 0}, {0, 1, -nan})},
             {"infinity", Facet({inf, 0, 0}, {1, 0, 0}, {0, 1, 0})},
             {"negative infinity", Facet({0, 0, 0}, {1, 0, 0}, {0, -inf, 0})}})
    {
        SCOPED_TRACE(name);
        TempDir dir;
        // The refused triangle is the first bad one, also past the parallel threshold.
        std::vector<StlFacet> facets(3000, good);
        // Two bad triangles are placed far apart so that threads working on separate parts of the
        // file can each meet one. Whichever finds its own first, the status must name the lower
        // index, 2100, counted from zero.
        facets[2100] = bad;
        facets[2900] = bad;
        const auto path = dir.Write("bad.stl", BinaryStl(facets));
        MeshList meshes;
        VyxStlReadStatus status;
        EXPECT_FALSE(VyxStlImporter::ImportSTL(path.c_str(), meshes, status));
        EXPECT_TRUE(meshes.empty());
        EXPECT_EQ(VyxStlReadStatus::Problem::NonFiniteCoordinate, status.problem);
        EXPECT_TRUE(status.binary);
        EXPECT_EQ(2100u, status.triangle);
        // The same refusal reaches the caller in two ways: the overload of ImportSTL with a status
        // returns false and fills the status, while the direct binary reader raises a runtime
        // error with a fixed text. In both cases the caller's list stays untouched.
        EXPECT_EQ(VyxStlImporter::kNonFiniteText,
                  RuntimeErrorText([&] { VyxStlImporter::TryToReadSTLAsBinary(path.c_str(), meshes); }));
        EXPECT_TRUE(meshes.empty());
    }

    TempDir dir;
    // A bad normal does not refuse the file, since the triangle is still defined by its corners.
    // One bad component clears the whole vector: (NaN, 0, 1) becomes (0, 0, 0), not (0, 0, 1). The
    // third facet shows that a finite normal beside them is kept as stored, and the zero vectors
    // hold their places so that normal t still belongs to triangle t.
    const auto path = dir.Write("normals.stl", BinaryStl({Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, 0, 1}),
                                                          Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -inf, 0}),
                                                          Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2})}));
    MeshList meshes;
    VyxStlReadStatus status;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes, status));
    EXPECT_EQ(VyxStlReadStatus::Problem::None, status.problem);
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ((VyaMeshPrimitive::NormalArray{{0, 0, 0}, {0, 0, 0}, {0, 0, 2}}), *meshes[0]->GetNormalArray());
}

// A triangle soup of a grid, large enough for the parallel welding, with every
// grid point repeated in several triangles and zeros written with both signs.
std::vector<StlFacet> GridSoup(int cells)
{
    std::vector<StlFacet> facets;
    // Column i = 3 gives x = 0 and row j = 0 gives y = 0, and the sign of such a zero depends on
    // the cell writing the corner. Grid point (3, 0) is written first by cell 2 as (+0, +0) and
    // then by cell 3 as (-0, -0); the weld must join them and keep +0. z depends on i and j alone
    // and lies in -2 to 2, so each cell touching a grid point writes the same position. The steps
    // of 0.25 and 0.5 are exact in float.
    auto at = [](int i, int j, int cell) {
        float x = 0.25f * static_cast<float>(i - 3);
        float y = 0.5f * static_cast<float>(j);
        if (x == 0.0f && cell % 2 == 1)
            x = -0.0f;
        if (y == 0.0f && cell % 3 == 0)
            y = -0.0f;
        return Float3{x, y, static_cast<float>((i * 7 + j * 3) % 5) - 2.0f};
    };
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i)
        {
            const int cell = i + j * cells;
            // Each cell is split into two triangles whose normals carry +cell and -cell in z. That
            // number identifies the triangle, so a normal that lands at the wrong index is
            // noticed. Whole numbers of this size are exact in float.
            facets.push_back(Facet(at(i, j, cell), at(i + 1, j, cell), at(i + 1, j + 1, cell),
                                   {0, 0, static_cast<float>(cell)}));
            facets.push_back(Facet(at(i, j, cell), at(i + 1, j + 1, cell), at(i, j + 1, cell),
                                   {0, 0, -static_cast<float>(cell)}));
        }
    return facets;
}

// Welding done the plain way: distinct positions in ascending order, each
// taking its first corner's coordinates in file order.
void ReferenceWeld(const std::vector<StlFacet>& facets, std::vector<Float3>& vertices, std::vector<TI>& triangles)
{
    // The point is taken by value, so the caller's corner keeps its signs. In the default rounding
    // mode -0 + +0 is +0 and other finite values are unchanged.
    auto canonical = [](Float3 p) {
        for (float& v : p)
            v = v + 0.0f;   // -0 becomes +0
        return p;
    };
    // The key is the position with its zeros made positive, and the value is the corner as the
    // file wrote it. try_emplace leaves an existing entry alone, so the first corner in file order
    // supplies the stored coordinates however many follow. The ordering needs finite coordinates,
    // because a NaN cannot be ordered; both soups meet this.
    std::map<Float3, Float3> first;
    for (const auto& facet : facets)
        for (const auto& corner : facet.corners)
            first.try_emplace(canonical(corner), corner);
    // The map is walked in ascending key order, x first, then y, then z, so the running size of
    // the output is the vertex number. This is the order the binary reader must reproduce.
    std::map<Float3, size_t> rank;
    vertices.clear();
    for (const auto& [key, value] : first)
    {
        rank[key] = vertices.size();
        vertices.push_back(value);
    }
    triangles.clear();
    // Every corner was entered into the first map above, so each lookup finds its rank. The lookup
    // must use the same canonical form, and the triangles stay in file order with their corners in
    // the order given.
    for (const auto& facet : facets)
        triangles.push_back({rank[canonical(facet.corners[0])], rank[canonical(facet.corners[1])],
                             rank[canonical(facet.corners[2])]});
}

// Triangles stacked at 30,000 heights, their corners on three vertical lines:
// each position shares two of its coordinates with thousands of others, so
// that positions apart in one coordinate alone meet in the weld's tables.
std::vector<StlFacet> StackedSoup()
{
    // The heights run from -3750 to 3749.75 in exact steps of 0.25, and no position is repeated,
    // so the 90,000 corners must give 90,000 vertices. This is the opposite of GridSoup(150),
    // where 135,000 corners fall on 151 x 151 = 22,801 points. A weld that joins two positions
    // because two of their coordinates agree gives too few vertices here.
    std::vector<StlFacet> facets;
    for (int k = 0; k < 30000; ++k)
    {
        const float z = 0.25f * static_cast<float>(k - 15000);
        facets.push_back(Facet({0, 0, z}, {1, 0, z}, {0, 1, z}, {0, 0, static_cast<float>(k)}));
    }
    return facets;
}

TEST(VyxStlImporterBinary, LargeFileWeldsLikeThePlainWayWhateverTheThreadCount)
{
    // 45,000 and 30,000 triangles: enough corners for the welding to split
    // them into ranges of keys, one per thread.
    for (const auto& facets : {GridSoup(150), StackedSoup()})
    {
        TempDir dir;
        const auto path = dir.Write("grid.stl", BinaryStl(facets));
        std::vector<Float3> expectedVertices;
        std::vector<TI> expectedTriangles;
        ReferenceWeld(facets, expectedVertices, expectedTriangles);

        // The OpenMP thread count outlives this test, so the value in force is saved here and put
        // back after each import. Otherwise later tests would run with whatever count came last.
        const int threads = omp_get_max_threads();
        // One thread gives the serial result, and the largest count is at least 4 so that several
        // threads are asked for on a small machine too. Every count must give the same arrays as
        // ReferenceWeld, not merely an equivalent mesh with another numbering.
        for (int count : {1, 2, 3, std::max(threads, 4)})
        {
            SCOPED_TRACE(::testing::Message() << facets.size() << " triangles, " << count << " threads");
            omp_set_num_threads(count);
            MeshList meshes;
            const bool ok = VyxStlImporter::ImportSTL(path.c_str(), meshes);
            // Restored before the first ASSERT, because a failing ASSERT returns from the test and
            // would skip anything after it.
            omp_set_num_threads(threads);
            ASSERT_TRUE(ok);
            ASSERT_EQ(1u, meshes.size());
            const auto& vertices = *meshes[0]->GetVertexArray();
            ASSERT_EQ(expectedVertices.size(), vertices.size());
            // Compared by bits, because under several threads the likely slip is to keep a
            // repeated position from a later corner. That would show as nothing but a zero with
            // the other sign.
            for (size_t i = 0; i < vertices.size(); ++i)
                ExpectSameFloats(expectedVertices[i], vertices[i]);
            EXPECT_EQ(expectedTriangles, *meshes[0]->GetVertexIndexArray());
            const auto& normals = *meshes[0]->GetNormalArray();
            ASSERT_EQ(facets.size(), normals.size());
            // Just z is compared, since both soups put the triangle's distinguishing number there
            // and leave x and y at zero. Widening the float to double is exact, so plain equality
            // is right.
            for (size_t t = 0; t < facets.size(); ++t)
                EXPECT_EQ(static_cast<double>(facets[t].normal[2]), normals[t].z);
            EXPECT_EQ(Iota(facets.size()), PerTriangle(*meshes[0]));
        }
    }
}

// A caller without use for the facet normals gets the same vertices, in the
// same numbering, and the same triangles, and no normal arrays: binary files
// (split into ranges of keys or not) and text files of several solids.
TEST(VyxStlImporter, WithoutFacetNormalsTheMeshesAreTheSameVerticesAndTriangles)
{
    TempDir dir;
    const auto binary = dir.Write("grid.stl", BinaryStl(GridSoup(150)));
    // Both solids use (0,1,0) and (0,0,0). Each is welded alone, so the second mesh has its own
    // copies of them and numbers its vertices from 0 again.
    const auto text = dir.Write("two.stl", "solid a\n"
                                           "facet normal 0 0 1\nouter loop\n"
                                           "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                                           "endloop\nendfacet\n"
                                           "facet normal 0 0 1\nouter loop\n"
                                           "vertex 1 0 0\nvertex 1 1 0\nvertex 0 1 0\n"
                                           "endloop\nendfacet\n"
                                           "endsolid a\n"
                                           "solid b\n"
                                           "facet normal 1 0 0\nouter loop\n"
                                           "vertex 0 0 5\nvertex 0 1 0\nvertex 0 0 0\n"
                                           "endloop\nendfacet\n"
                                           "endsolid b\n");
    const int threads = omp_get_max_threads();
    for (const auto& path : {binary, text})
        for (int count : {1, std::max(threads, 4)})
        {
            SCOPED_TRACE(count);
            // Both reads run under the same thread count, so the one difference between them is
            // the last argument. The saved count is restored before the asserts.
            omp_set_num_threads(count);
            MeshList kept, skipped;
            VyxStlReadStatus keptStatus, skippedStatus;
            const bool keptRead = VyxStlImporter::ImportSTL(path.c_str(), kept, keptStatus);
            const bool skippedRead =
                VyxStlImporter::ImportSTL(path.c_str(), skipped, skippedStatus, VyxStlFacetNormals::Skip);
            omp_set_num_threads(threads);
            ASSERT_TRUE(keptRead);
            ASSERT_TRUE(skippedRead);
            // Asking for no normals must not change how the file is recognised: the binary file
            // stays binary and the text file stays text.
            EXPECT_EQ(keptStatus.binary, skippedStatus.binary);
            ASSERT_EQ(kept.size(), skipped.size());
            for (size_t m = 0; m < kept.size(); ++m)
            {
                SCOPED_TRACE(m);
                // The normals must be present in the ordinary read; otherwise their absence from
                // the other mesh would say nothing about the option. The array is left out
                // altogether rather than present and empty.
                ASSERT_TRUE(kept[m]->GetNormalArray());
                EXPECT_FALSE(skipped[m]->GetNormalArray());
                EXPECT_FALSE(skipped[m]->GetNormalIndexArray());
                ASSERT_TRUE(skipped[m]->GetVertexArray());
                ASSERT_TRUE(skipped[m]->GetVertexIndexArray());
                // Without this, two empty arrays would satisfy the equality checks below.
                EXPECT_FALSE(skipped[m]->GetVertexIndexArray()->empty());
                EXPECT_EQ(*kept[m]->GetVertexArray(), *skipped[m]->GetVertexArray());
                EXPECT_EQ(*kept[m]->GetVertexIndexArray(), *skipped[m]->GetVertexIndexArray());
            }
        }
}

TEST(VyxStlImporterBinary, ZeroCountGivesOneEmptyMesh)
{
    TempDir dir;
    // A header and a count of 0 make 84 bytes, which is 84 + 0 x 50 and so a complete binary file.
    // It yields one mesh whose arrays are present but empty, unlike a file of zero bytes, which is
    // read as text and yields no mesh at all.
    const auto path = dir.Write("empty.stl", BinaryStl({}));
    MeshList meshes;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(1u, meshes.size());
    ExpectReaderArrays(*meshes[0]);
    EXPECT_TRUE(meshes[0]->GetVertexArray()->empty());
    EXPECT_TRUE(meshes[0]->GetVertexIndexArray()->empty());
    EXPECT_TRUE(meshes[0]->GetNormalArray()->empty());
    EXPECT_TRUE(PerTriangle(*meshes[0]).empty());
    EXPECT_TRUE(meshes[0]->IsEmpty());
}

TEST(VyxStlImporterBinary, LengthThatDoesNotMatchTheCountIsNotBinary)
{
    const std::vector<StlFacet> two = {Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Facet({0, 0, 0}, {0, 1, 0}, {0, 0, 1})};
    // The layout is 80 bytes of header, 4 of count and 50 per triangle, so this file has 84 + 2 x
    // 50 = 184 bytes. The cases below either change the length and keep the count, or keep the
    // length and change the count.
    const std::string good = BinaryStl(two);
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    // A file is binary if its length equals 84 + 50 x count exactly. One byte of padding gives
    // 185, an extra record 234 and the cut file 183, all against 184 needed. With 184 bytes
    // present, a count of 3 needs 234 and a count of 1 needs 134. The huge count needs
    // 214,748,364,834 bytes, more than 32 bits can hold, so the sum has to be done in a wider
    // type.
    const std::vector<Case> cases = {
        {"zero bytes", ""},
        {"header only", good.substr(0, 80)},
        {"header and part of the count", good.substr(0, 82)},
        {"one byte of padding", good + '\0'},
        {"a whole record of padding", good + good.substr(84, 50)},
        {"cut inside the last record", good.substr(0, good.size() - 1)},
        {"count larger than the records", BinaryStl(two, {}, 3)},
        {"huge count in a small file", BinaryStl(two, {}, 0xFFFFFFFFu)},
        {"count smaller than the records", BinaryStl(two, {}, 1)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.Write("bad.stl", c.bytes);
        MeshList meshes;
        // A wrong length is answered with false, not with an error, because it means "not binary"
        // and lets ImportSTL go on to the text reader. A file that does match in length but holds
        // a non-finite corner raises an error instead.
        EXPECT_FALSE(VyxStlImporter::TryToReadSTLAsBinary(path.c_str(), meshes));
        EXPECT_TRUE(meshes.empty());
    }
}

TEST(VyxStlImporter, ZeroLengthFileIsAnEmptyTextFile)
{
    TempDir dir;
    const auto path = dir.Write("zero.stl", "");
    MeshList meshes;
    // Success with nothing appended: with no first line there is no line that could break the
    // grammar. A caller must therefore not take true to mean that a mesh was added.
    EXPECT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    EXPECT_TRUE(meshes.empty());
}

TEST(VyxStlImporter, PaddedOrShortBinaryFailsAsTextAndAppendsNothing)
{
    const std::string good = BinaryStl({Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, "solid looks like text");
    // The whole file is 84 + 50 = 134 bytes. With padding it has 150 and cut short it has 132, so
    // neither passes the length test and both go to the text reader. The header's opening "solid"
    // does not help, because what follows is not STL text.
    for (const std::string& bytes : {good + std::string(16, '\0'), good.substr(0, good.size() - 2)})
    {
        TempDir dir;
        const auto path = dir.Write("odd.stl", bytes);
        MeshList meshes;
        EXPECT_FALSE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
        EXPECT_TRUE(meshes.empty());
    }
}

TEST(VyxStlImporter, TextWhoseLengthMatchesItsBytes80To83IsReadAsBinary)
{
    // 134 bytes whose bytes 80..83 hold 1: the length test wins over the
    // "solid" line at the start.
    std::string bytes = "solid text\nfacet normal 0 0 1\n";
    bytes.resize(80, ' ');
    // The length 4 is passed explicitly because the literal contains zero bytes, at which a plain
    // C string would end. The bytes are the count 1 in little-endian order.
    bytes += std::string("\x01\0\0\0", 4);
    // Filling up to 134 = 84 + 1 x 50 completes the single record. Each of its coordinates
    // consists of four 0x0A bytes, which is a tiny finite float, so no corner is refused. All
    // three corners are equal, and the triangle is still kept.
    bytes.resize(134, '\n');
    TempDir dir;
    const auto path = dir.Write("both.stl", bytes);
    MeshList meshes;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ(1u, meshes[0]->GetVertexIndexArray()->size());
}

TEST(VyxStlImporter, MissingFileFailsWithoutTryingText)
{
    TempDir dir;
    // Only a path is made here and no file is written, so opening it must fail with ENOENT.
    const auto path = dir.WidePath("absent.stl");
    MeshList meshes;
    EXPECT_FALSE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    EXPECT_TRUE(meshes.empty());
    VyxStlReadStatus status;
    EXPECT_FALSE(VyxStlImporter::ImportSTL(path.c_str(), meshes, status));
    EXPECT_EQ(VyxStlReadStatus::Problem::CannotOpen, status.problem);
    EXPECT_EQ(ENOENT, status.osError);
    EXPECT_EQ("cannot open it: " + std::string(std::strerror(ENOENT)), DescribeStlReadProblem(status));
    // The two direct readers share one signature, so one loop covers both. They raise an error for
    // a file that cannot be opened, whereas both forms of ImportSTL above return false.
    for (auto reader : {&VyxStlImporter::TryToReadSTLAsBinary, &VyxStlImporter::TryToReadSTLAsAscii})
        EXPECT_EQ(VyxStlImporter::kCannotOpenText, RuntimeErrorText([&] { reader(path.c_str(), meshes); }));
}

TEST(VyxStlImporter, WhatStoppedAReadIsTold)
{
    using P = VyxStlReadStatus::Problem;
    // The second facet has (0,0,0) as two of its corners. The whole file is still expected to read
    // without a problem, so a triangle that collapses is no reason to refuse it.
    const std::vector<StlFacet> two = {Facet({0, 0}, {1, 0}, {0, 1}), Facet({0, 0}, {0, 1}, {0, 0})};
    const std::string good = BinaryStl(two);
    const std::string text = "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                             "endloop\nendfacet\nendsolid a\n";
    struct Case
    {
        const char* name;
        std::string bytes;
        P problem;
        // Meshes in the caller's list afterwards. Solids that were complete before the trouble are
        // kept, so text followed by binary bytes fails and still leaves 1.
        size_t meshes;
        std::string reason; // DescribeStlReadProblem
    };
    // A file that passes neither test gets the reason that helps most. Bytes that no text has,
    // with no good lines before them, give the binary length and the count, such as 84 + 7 x 50 =
    // 434 needed against 184 present. Readable text, or a file too short to hold a count, gives
    // the line that broke the grammar. The coordinate 1e39 fits a double but not a float, whose
    // largest value is about 3.4e38.
    const std::vector<Case> cases = {
        {"a whole binary file", good, P::None, 1, ""},
        {"a whole text file", text, P::None, 1, ""},
        {"an empty file", "", P::None, 0, ""},
        {"binary with one byte of padding", good + '\0', P::BinaryLengthMismatch, 0,
         "not text STL, and as binary STL its 2 triangles need 184 bytes, not the file's 185"},
        {"binary cut inside the last record", good.substr(0, good.size() - 1), P::BinaryLengthMismatch, 0,
         "not text STL, and as binary STL its 2 triangles need 184 bytes, not the file's 183"},
        {"binary with a count too large", BinaryStl(two, "solid header", 7), P::BinaryLengthMismatch, 0,
         "not text STL, and as binary STL its 7 triangles need 434 bytes, not the file's 184"},
        {"binary shorter than its header", good.substr(0, 60), P::TextGrammar, 0, "line 1 does not follow the STL grammar"},
        {"a text file that is not STL", "Hello, this is a letter and no mesh at all.\n" + std::string(100, '.'),
         P::TextGrammar, 0, "line 1 does not follow the STL grammar"},
        {"text followed by binary bytes", text + good, P::TextGrammar, 1, "line 10 does not follow the STL grammar"},
        {"text that ends inside a solid", text.substr(0, text.find("endloop")), P::TextEndsEarly, 0,
         "the file ends inside a solid, after line 6"},
        // Lines that followed the grammar before the bytes no text has make it
        // a text file with a bad line, not a binary file of a wild count.
        {"text with garbage on its fourth line",
         "solid cube\n  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n\x01\x02\xff\xfe junk " +
             std::string(60, '\x07') + "\n      vertex 0 0 0\n",
         P::TextGrammar, 0, "line 4 does not follow the STL grammar"},
        {"text with a coordinate beyond single precision", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 1e39 0 0\n",
         P::CoordinateOutOfRange, 0, "line 4: a vertex coordinate is beyond single precision"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.Write("file.stl", c.bytes);
        MeshList meshes;
        VyxStlReadStatus status;
        // The return value is true exactly when no problem is recorded, and the file size below is
        // filled in whatever the outcome.
        EXPECT_EQ(c.problem == P::None, VyxStlImporter::ImportSTL(path.c_str(), meshes, status));
        EXPECT_EQ(c.problem, status.problem);
        EXPECT_EQ(c.reason, DescribeStlReadProblem(status));
        EXPECT_EQ(c.meshes, meshes.size());
        EXPECT_EQ(c.bytes.size(), status.fileSize);
        // The expected count is taken straight from bytes 80 to 83, or is 0 for a file under 84
        // bytes. The status reports it for text files too, where it is just four characters read
        // as a number: in the whole text file they are "loop". It means a triangle count only if
        // the file is binary.
        uint32_t count = 0;
        if (c.bytes.size() >= 84)
            std::memcpy(&count, c.bytes.data() + 80, 4);
        EXPECT_EQ(count, status.binaryCount);
    }
}

TEST(VyxStlImporter, OnlyRegularFilesAreReadAndNothingWaitsForAWriter)
{
    TempDir dir;
    const auto regular = dir.Write("mesh.stl", BinaryStl({Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}));
    // Nobody opens this FIFO for writing, so an ordinary blocking open for reading would wait
    // forever and the test would hang instead of failing. The file type has to be found out
    // without such a wait.
    ASSERT_EQ(0, ::mkfifo(dir.Path("fifo.stl").c_str(), 0600));
    // A device that delivers zeros without end and has no length to test the count against. The
    // other links have relative targets, which are resolved from the folder of the link, here the
    // temporary one.
    std::filesystem::create_symlink("/dev/zero", dir.Path("zero.stl"));
    std::filesystem::create_symlink("fifo.stl", dir.Path("link-to-fifo.stl"));
    std::filesystem::create_symlink("mesh.stl", dir.Path("link-to-mesh.stl"));
    std::filesystem::create_directory(dir.Path("folder.stl"));
    for (const char* name : {"fifo.stl", "zero.stl", "link-to-fifo.stl", "folder.stl"})
    {
        SCOPED_TRACE(name);
        const auto path = dir.WidePath(name);
        MeshList meshes;
        VyxStlReadStatus status;
        EXPECT_FALSE(VyxStlImporter::ImportSTL(path.c_str(), meshes, status));
        EXPECT_EQ(VyxStlReadStatus::Problem::NotRegularFile, status.problem);
        EXPECT_TRUE(meshes.empty());
        for (auto reader : {&VyxStlImporter::TryToReadSTLAsBinary, &VyxStlImporter::TryToReadSTLAsAscii})
            EXPECT_EQ(VyxStlImporter::kNotRegularText, RuntimeErrorText([&] { reader(path.c_str(), meshes); }));
    }
    MeshList meshes;
    // A link is judged by what it leads to: the one to the FIFO was refused above, and this one to
    // a regular file is read.
    EXPECT_TRUE(VyxStlImporter::ImportSTL(dir.WidePath("link-to-mesh.stl").c_str(), meshes));
    EXPECT_EQ(1u, meshes.size());
}

TEST(VyxStlImporter, FileNamesThatAreNotUtf8AreOpenedByTheirBytes)
{
    TempDir dir;
    // 0xFF and 0xFE occur nowhere in valid UTF-8, and 0xE9 followed by a hyphen is a broken
    // sequence. A conversion that replaces bad bytes would therefore yield a different name and
    // the file would not be found.
    const std::string name = "caf\xE9-\xFF\xFE.stl";   // Latin-1 bytes, not UTF-8
    // The stream is a temporary, closed at the end of this statement, so the whole file is written
    // before it is read.
    std::ofstream(dir.Path(name), std::ios::binary) << BinaryStl({Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
    const CString path = CString::FromNativePath(dir.Path(name).string());
    // The round trip is checked on its own first, so that a failure of the path conversion can be
    // told from a failure of the importer.
    EXPECT_EQ(dir.Path(name).string(), path.ToNativePath());
    MeshList meshes;
    VyxStlReadStatus status;
    EXPECT_TRUE(VyxStlImporter::ImportSTL(path.GetString(), meshes, status));
    EXPECT_EQ(VyxStlReadStatus::Problem::None, status.problem);
    EXPECT_EQ(1u, meshes.size());
}

TEST(VyxStlImporter, AppendsToTheCallersList)
{
    TempDir dir;
    const auto path = dir.Write("one.stl", BinaryStl({Facet({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}));
    // The list starts with one mesh, and its pointer is kept to show that the import leaves the
    // same object in first place instead of clearing or replacing the list.
    MeshList meshes{boost::intrusive_ptr<VyaMesh>(new VyaMesh)};
    const auto before = meshes[0];
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(2u, meshes.size());
    EXPECT_EQ(before, meshes[0]);
    EXPECT_EQ(1u, meshes[1]->GetVertexIndexArray()->size());
}

// ---------------------------------------------------------------- text

TEST(VyxStlImporterText, ReadsVerticesInFirstAppearanceOrderAndUnitisesNormals)
{
    TempDir dir;
    // ImportSTL tries the binary test first, but ordinary text of this size cannot pass it. Bytes
    // 80 to 83 are then characters no lower than a tab, so the count they form is over 150 million
    // and would need a file of more than 7 billion bytes.
    const auto path = dir.Write("tri.stl",
                                "solid tri\n"
                                "facet normal 0 0 2\n"
                                "outer loop\n"
                                "vertex 1 0 0\n"
                                "vertex 0 0 0\n"
                                "vertex 0 1 0\n"
                                "endloop\n"
                                "endfacet\n"
                                "facet normal 0 0 0\n"
                                "outer loop\n"
                                "vertex 0 1 0\n"
                                "vertex 0 0 0\n"
                                "vertex -0 0.5 0\n"
                                "endloop\n"
                                "endfacet\n"
                                "endsolid tri\n");
    MeshList meshes;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(1u, meshes.size());
    const VyaMesh& mesh = *meshes[0];
    ExpectReaderArrays(mesh);
    // Unlike the binary reader, the text reader numbers vertices as they appear: (1,0,0) comes
    // first and stays 0. The second facet reuses 2 and 1 and adds (0, 0.5, 0) as 3. The points
    // compare by value, so the -0 in the file equals the 0 expected here.
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0, 0.5, 0}}),
              *mesh.GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {2, 1, 3}}), *mesh.GetVertexIndexArray());
    // The normal (0,0,2) is scaled to (0,0,1). The zero normal has no direction and stays zero, so
    // its length must not be divided by.
    EXPECT_EQ((VyaMeshPrimitive::NormalArray{{0, 0, 1}, {0, 0, 0}}), *mesh.GetNormalArray());
    EXPECT_EQ((std::vector<size_t>{0, 1}), PerTriangle(mesh));
}

TEST(VyxStlImporterText, WeldsEqualDoublesOnly)
{
    TempDir dir;
    // Text coordinates are kept and compared as doubles. As floats, 0.1 and 0.1000000000000001
    // would be one value and the last corner would weld with the first. The spellings -0, -0.0 and
    // 0e5 all mean zero, so that corner joins vertex 1.
    const auto path = dir.Write("weld.stl",
                                "solid\n"
                                "facet normal 0 0 1\nouter loop\n"
                                "vertex 0.1 0 0\nvertex 0 0 0\nvertex 0 1 0\n"
                                "endloop\nendfacet\n"
                                "facet normal 0 0 1\nouter loop\n"
                                "vertex 0.10000000000000001 0 0\nvertex -0 -0.0 0e5\nvertex 0.1000000000000001 0 0\n"
                                "endloop\nendfacet\n"
                                "endsolid\n");
    MeshList meshes;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(1u, meshes.size());
    // 0.10000000000000001 is the same double as 0.1; 0.1000000000000001 is not.
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{0.1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {0.1000000000000001, 0, 0}}),
              *meshes[0]->GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}, {0, 1, 3}}), *meshes[0]->GetVertexIndexArray());
}

TEST(VyxStlImporterText, AcceptsIndentationMixedCaseAndCrLf)
{
    TempDir dir;
    // The variety is in the spelling, not the structure: tabs and spaces, mixed case, explicit
    // plus signs, an upper-case exponent, and numbers lacking digits before or after the point.
    // Words after the third number are passed over if a space separates them. -2E-3 must come out
    // as -0.002, and the normal (0,-3,0) as (0,-1,0).
    const auto path = dir.Write("cad.stl",
                                "SOLID Bracket 1 (exported)\r\n"
                                "  Facet Normal 0.0e0 -3 +0\r\n"
                                "\tOuter Loop\r\n"
                                "      VERTEX 1.5e+01 -2E-3\t+3\r\n"
                                "      vertex .5 1. 0\r\n"
                                "      Vertex 0 0 0 trailing words are ignored\r\n"
                                "    EndLoop\r\n"
                                "  ENDFACET\r\n"
                                "EndSolid Bracket 1 (exported)\r\n");
    MeshList meshes;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{15, -0.002, 3}, {0.5, 1, 0}, {0, 0, 0}}),
              *meshes[0]->GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::NormalArray{{0, -1, 0}}), *meshes[0]->GetNormalArray());
}

TEST(VyxStlImporterText, KeywordPrefixesDecideAsWritten)
{
    // "solid..." and "endsolid..." are prefix tests, "endloop" and "endfacet"
    // too; the last line has no line end.
    TempDir dir;
    const auto path = dir.Write("prefix.stl",
                                "solidworks\n"
                                "facet normal 0 0 1\nouter loop extra\n"
                                "vertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                                "endloops\nendfacets\n"
                                "endsolidworks");
    MeshList meshes;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ(1u, meshes[0]->GetVertexIndexArray()->size());
}

TEST(VyxStlImporterText, EverySolidIsAMeshWeldedOnItsOwn)
{
    TempDir dir;
    // Solid b repeats two positions of solid a but gets its own vertices, numbered from 0 in their
    // own order of appearance. The third solid has no facets and still becomes a mesh, with all
    // its arrays present and empty, so the number of meshes equals the number of solids.
    const auto path = dir.Write("two.stl",
                                "solid a\r\n"
                                "facet normal 0 0 1\r\nouter loop\r\n"
                                "vertex 0 0 0\r\nvertex 1 0 0\r\nvertex 0 1 0\r\n"
                                "endloop\r\nendfacet\r\n"
                                "endsolid a\r\n"
                                "solid b\r\n"
                                "facet normal 1 0 0\r\nouter loop\r\n"
                                "vertex 0 0 5\r\nvertex 0 1 0\r\nvertex 0 0 0\r\n"
                                "endloop\r\nendfacet\r\n"
                                "endsolid b\r\n"
                                "solid empty\r\n"
                                "endsolid\r\n");
    MeshList meshes;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
    ASSERT_EQ(3u, meshes.size());
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), *meshes[0]->GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::VertexArray{{0, 0, 5}, {0, 1, 0}, {0, 0, 0}}), *meshes[1]->GetVertexArray());
    EXPECT_EQ((VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}}), *meshes[1]->GetVertexIndexArray());
    EXPECT_EQ((VyaMeshPrimitive::NormalArray{{1, 0, 0}}), *meshes[1]->GetNormalArray());
    ExpectReaderArrays(*meshes[2]);
    EXPECT_TRUE(meshes[2]->GetVertexArray()->empty());
    EXPECT_TRUE(meshes[2]->GetVertexIndexArray()->empty());
    EXPECT_TRUE(meshes[2]->GetNormalArray()->empty());
}

const char* const kCompleteSolid =
    "solid good\r\n"
    "facet normal 0 0 1\r\nouter loop\r\n"
    "vertex 0 0 0\r\nvertex 1 0 0\r\nvertex 0 1 0\r\n"
    "endloop\r\nendfacet\r\n"
    "endsolid good\r\n";

std::string SolidWithFacet(const std::string& normalLine, const std::string& vertexLine,
                           const std::string& tail = "endloop\nendfacet\nendsolid\n")
{
    return "solid broken\n" + normalLine + "\nouter loop\nvertex 0 0 0\nvertex 1 0 0\n" + vertexLine + "\n" + tail;
}

TEST(VyxStlImporterText, BrokenGrammarFailsAndKeepsTheSolidsBeforeIt)
{
    using P = VyxStlReadStatus::Problem;
    const std::string facet = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n";
    struct Case
    {
        const char* name;
        std::string broken;   // follows one complete solid of 9 lines
        P problem;
        uint64_t line;
    };
    // Spellings of NaN and infinity are recognised as numbers and reported as non-finite
    // coordinates, while words, glued junk and hexadecimal break the grammar. 1e999 is too large
    // for a double, and -1e39 fits a double but not a float; both count as out of range. If the
    // file ends early, the line given is the last one read. Blank lines have their own problem
    // only when nothing else follows; before another solid they break the grammar.
    const std::vector<Case> cases = {
        {"letters for a number", SolidWithFacet("facet normal 0 0 1", "vertex 1 x 3"), P::TextGrammar, 15},
        {"junk glued to a number", SolidWithFacet("facet normal 0 0 1", "vertex 0 1 0abc"), P::TextGrammar, 15},
        {"comma-separated numbers", SolidWithFacet("facet normal 0 0 1", "vertex 0,1,0"), P::TextGrammar, 15},
        {"a missing number", SolidWithFacet("facet normal 0 0 1", "vertex 0 1"), P::TextGrammar, 15},
        {"nan", SolidWithFacet("facet normal 0 0 1", "vertex nan 1 0"), P::NonFiniteCoordinate, 15},
        {"-nan", SolidWithFacet("facet normal 0 0 1", "vertex 0 -nan 0"), P::NonFiniteCoordinate, 15},
        {"inf", SolidWithFacet("facet normal 0 0 1", "vertex 0 -inf 0"), P::NonFiniteCoordinate, 15},
        {"Windows infinity", SolidWithFacet("facet normal 0 0 1", "vertex 0 1.#INF 0"), P::NonFiniteCoordinate, 15},
        {"out of the range of double", SolidWithFacet("facet normal 0 0 1", "vertex 0 1e999 0"),
         P::CoordinateOutOfRange, 15},
        {"out of the range of float", SolidWithFacet("facet normal 0 0 1", "vertex 0 -1e39 0"),
         P::CoordinateOutOfRange, 15},
        {"a doubled sign", SolidWithFacet("facet normal 0 0 1", "vertex +-1 1 0"), P::TextGrammar, 15},
        {"a hexadecimal number", SolidWithFacet("facet normal 0 0 1", "vertex 0x1 1 0"), P::TextGrammar, 15},
        {"a bad normal", SolidWithFacet("facet normal 0 0 z", "vertex 0 1 0"), P::TextGrammar, 11},
        {"facet without normal", SolidWithFacet("facet 0 0 1", "vertex 0 1 0"), P::TextGrammar, 11},
        {"a vertex keyword misspelt", SolidWithFacet("facet normal 0 0 1", "vertexx 0 1 0"), P::TextGrammar, 15},
        {"missing endloop", SolidWithFacet("facet normal 0 0 1", "vertex 0 1 0", "endfacet\nendsolid\n"),
         P::TextGrammar, 16},
        {"missing endfacet", SolidWithFacet("facet normal 0 0 1", "vertex 0 1 0", "endloop\nendsolid\n"),
         P::TextGrammar, 17},
        {"outer loop with two spaces", "solid b\nfacet normal 0 0 1\nouter  loop\nvertex 0 0 0\nvertex 1 0 0\n"
                                       "vertex 0 1 0\nendloop\nendfacet\nendsolid\n",
         P::TextGrammar, 12},
        {"a fourth vertex", "solid b\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                            "vertex 1 1 0\nendloop\nendfacet\nendsolid\n",
         P::TextGrammar, 16},
        {"unknown keyword in a solid", "solid b\n" + facet + "endloop\nendfacet\nface normal 0 0 1\nendsolid\n",
         P::TextGrammar, 18},
        {"blank line between facets", "solid b\n" + facet + "endloop\nendfacet\n\n" + facet +
                                          "endloop\nendfacet\nendsolid\n",
         P::TextGrammar, 18},
        {"end of file inside a facet", "solid b\n" + facet, P::TextEndsEarly, 15},
        {"end of file inside a solid", "solid b\n" + facet + "endloop\nendfacet\n", P::TextEndsEarly, 17},
        {"no solid line", facet + "endloop\nendfacet\nendsolid\n", P::TextGrammar, 10},
        {"a blank line before another solid", "\n" + std::string(kCompleteSolid), P::TextGrammar, 10},
        {"a line too long", "solid " + std::string(VyxStlImporter::kMaxLineLength, 'x') + "\n", P::LineTooLong, 10},
        {"blank line after the last solid", "\r\n", P::BlankLinesAtEnd, 10},
        {"spaces after the last solid", "  \t\r\n\n", P::BlankLinesAtEnd, 10},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.Write("broken.stl", kCompleteSolid + c.broken);
        MeshList meshes;
        // The text reader answers each of these with false, non-finite coordinates included,
        // whereas the binary reader raises an error for those.
        EXPECT_FALSE(VyxStlImporter::TryToReadSTLAsAscii(path.c_str(), meshes));
        // Just the complete solid is in the list. Nothing of the broken one is added, even where
        // its facet was read to the end.
        ASSERT_EQ(1u, meshes.size());
        EXPECT_EQ(1u, meshes[0]->GetVertexIndexArray()->size());
        // The readers append, so the list is emptied before each further import; otherwise the
        // counts would add up.
        meshes.clear();
        EXPECT_FALSE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
        EXPECT_EQ(1u, meshes.size());
        meshes.clear();
        VyxStlReadStatus status;
        EXPECT_FALSE(VyxStlImporter::ImportSTL(path.c_str(), meshes, status));
        EXPECT_EQ(1u, meshes.size());
        EXPECT_EQ(c.problem, status.problem);
        EXPECT_EQ(c.line, status.line);
        EXPECT_FALSE(status.binary);
        // Blank lines at the end still make the import return false, but every solid has been read
        // by then. IsComplete lets a caller tell that harmless case from a file that lost data.
        EXPECT_EQ(c.problem == P::BlankLinesAtEnd, status.IsComplete());
    }
}

TEST(VyxStlImporterText, AByteOrderMarkBeforeTheFirstSolidIsPassedOver)
{
    // Editors that save UTF-8 put EF BB BF in front of the text.
    TempDir dir;
    const auto path = dir.Write("bom.stl", "\xEF\xBB\xBFsolid marked\r\n"
                                           "facet normal 0 0 1\r\nouter loop\r\n"
                                           "vertex 0 0 0\r\nvertex 1 0 0\r\nvertex 0 1 0\r\n"
                                           "endloop\r\nendfacet\r\nendsolid marked\r\n");
    MeshList meshes;
    VyxStlReadStatus status;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes, status));
    ASSERT_EQ(1u, meshes.size());
    EXPECT_EQ(1u, meshes[0]->GetVertexIndexArray()->size());
    EXPECT_TRUE(status.IsComplete());
    // Only at the very start: the same bytes in front of a later solid
    // still break the grammar.
    const auto later = dir.Write("later.stl", std::string(kCompleteSolid) + "\xEF\xBB\xBF" + kCompleteSolid);
    // The first solid of the second file is kept and the marked one is not, so the list must be
    // empty beforehand for the count of 1 to mean that.
    meshes.clear();
    EXPECT_FALSE(VyxStlImporter::ImportSTL(later.c_str(), meshes));
    EXPECT_EQ(1u, meshes.size());
}

TEST(VyxStlImporterText, NormalsThatAreNotFiniteAreTheZeroVector)
{
    // As other programs write the normal of a triangle without area.
    std::string text = "solid zero-area\n";
    // The forms with # are how the Windows C runtime prints NaN and indeterminate values. 1e999 is
    // a plain number but too large for a double, and it also gives a zero normal, where the same
    // text in a vertex would refuse the file. "NaN 0 1" shows that one bad component clears all
    // three. The last entry is finite, to show that scaling to unit length still works after the
    // others.
    const std::vector<std::string> normals = {"nan nan nan", "-nan -nan -nan", "NaN 0 1",   "0 inf 0",
                                              "1.#QNAN 1.#QNAN0 -1.#IND00",     "0 0 1e999", "nan(0x1) 0 0",
                                              "0 0 2"};
    for (const std::string& normal : normals)
        text += "facet normal " + normal + "\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 2 0 0\n"
                "endloop\nendfacet\n";
    text += "endsolid zero-area\n";
    TempDir dir;
    const auto path = dir.Write("nan-normals.stl", text);
    MeshList meshes;
    VyxStlReadStatus status;
    ASSERT_TRUE(VyxStlImporter::ImportSTL(path.c_str(), meshes, status));
    EXPECT_EQ(VyxStlReadStatus::Problem::None, status.problem);
    ASSERT_EQ(1u, meshes.size());
    // One zero vector for each normal but the last, then (0,0,2) scaled to unit length. With eight
    // entries that is seven zeros and one (0,0,1).
    VyaMeshPrimitive::NormalArray expected(normals.size() - 1, ON_3dVector(0, 0, 0));
    expected.push_back(ON_3dVector(0, 0, 1));
    EXPECT_EQ(expected, *meshes[0]->GetNormalArray());
    // The eight facets have the same three corners, which lie on one line. All eight triangles are
    // kept, neither merged as duplicates nor dropped for lack of area.
    EXPECT_EQ(normals.size(), meshes[0]->GetVertexIndexArray()->size());
}

TEST(VyxStlImporterText, FirstLineThatIsNotSolidFails)
{
    // Leading blank lines are not skipped, "sol" is shorter than the keyword, and a facet needs a
    // solid around it. The last text is blank throughout: with no solid before it, that is a
    // failure with nothing to keep, unlike the file of zero bytes, which succeeds.
    for (const char* text : {"\nsolid a\nendsolid a\n", "sol\n", "facet normal 0 0 1\n", "   \n"})
    {
        SCOPED_TRACE(text);
        TempDir dir;
        const auto path = dir.Write("notsolid.stl", text);
        MeshList meshes;
        EXPECT_FALSE(VyxStlImporter::ImportSTL(path.c_str(), meshes));
        EXPECT_TRUE(meshes.empty());
    }
}

} // namespace
} // namespace Vy::Test
