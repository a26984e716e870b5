// Document archive: mesh records, shared arrays and value operators.
#include <cstring>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "mesh/VymArchive.h"
#include "mesh/VywSerializeObserver.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CFile.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_Plane.h"
#include "tests/mesh/MeshFixtures.h"

namespace Vy::Test {
namespace {

using Bytes = std::vector<BYTE>;

// Appends little-endian values to a byte list, to spell out expected records.
struct ByteWriter
{
    // Collects the record in writing order, ready to be compared with what Store returns or to be
    // passed to Load.
    Bytes bytes;
    // Copies the raw bytes of the value, so the argument's type sets the width: BYTE(1) adds one
    // byte, ULONGLONG(1) adds eight. A bare literal would be written as an int, hence the casts at
    // the calls. Returning the writer itself lets the calls be chained.
    template <class T>
    ByteWriter& operator()(T value)
    {
        BYTE raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // Adds the characters alone, without a length or a closing zero; a caller that needs a length
    // writes it first.
    ByteWriter& Text(const char* s)
    {
        bytes.insert(bytes.end(), s, s + std::strlen(s));
        return *this;
    }
    ByteWriter& Append(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};

// Writes with a storing VymArchive and returns the bytes.
template <class Write>
Bytes Store(Write&& write)
{
    CMemFile file;
    {
        VymArchive ar(&file, CArchive::store);
        write(ar);
        // The archive buffers what it is given, and closing it moves the rest into the file. The
        // bytes are therefore read only after this block.
        ar.Close();
    }
    return file.GetData();
}

// Reads `bytes` with a loading VymArchive.
template <class Read>
void Load(const Bytes& bytes, Read&& read, VywSerializeObserver* observer = nullptr)
{
    // Declared before the archive, so it is destroyed after it; the archive keeps using the file
    // until its own end.
    CMemFile file(bytes);
    VymArchive ar(&file, CArchive::load);
    // The observer has to be in place before the first object is read, because it is consulted
    // while objects load. Null means that nobody watches.
    ar.SetObserver(observer);
    read(ar);
}

// The archive hands out a plain pointer; wrapping it takes a reference, so the caller holds the
// mesh in its own right.
boost::intrusive_ptr<VyaMesh> ReadMesh(CArchive& ar)
{
    VyaMesh* mesh = nullptr;
    ar >> mesh;
    return boost::intrusive_ptr<VyaMesh>(mesh);
}

// The header of a class seen for the first time in an archive: the new-class tag 0xFFFF, the
// schema, the length of the name and the name itself. That makes 2 + 2 + 2 + 7 = 13 bytes, a
// figure the offsets in later tests use.
ByteWriter MeshClassHeader(WORD schema)
{
    ByteWriter w;
    w(WORD(0xFFFF))(schema)(WORD(7)).Text("VyaMesh");
    return w;
}

TEST(MeshArchive, EmptyMeshIsTheCreaseAngleAndSevenZeroBytes)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    mesh->SetCreaseAngle(0.75);
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
    ByteWriter expected = MeshClassHeader(16);
    expected(0.75);
    // One absent byte for each list in the record: vertices, normals, colours, triangles, normal
    // indices, colour indices and UV. An absent array costs this byte and has neither id nor
    // count.
    for (int i = 0; i < 7; ++i)
        expected(BYTE(0));
    EXPECT_EQ(bytes, expected.bytes);

    Load(bytes, [](CArchive& ar) {
        auto read = ReadMesh(ar);
        EXPECT_EQ(read->GetCreaseAngle(), 0.75);
        EXPECT_FALSE(read->GetVertexArray());
        EXPECT_FALSE(read->GetNormalIndexArray());
        EXPECT_FALSE(read->GetUVArray());
    });
}

TEST(MeshArchive, SharedArraysAreWrittenOnceAndSharedAgainAfterLoading)
{
    auto first = MakeMesh({{1, 2, 3}}, {{0, 0, 0}});
    auto second = MakeMesh({}, {});
    second->SetVertexArray(first->GetModifiableVertexArray());
    // A null list is written as one zero byte, whereas an empty list would still get an id and a
    // count.
    second->SetVertexIndexArray(nullptr);
    auto indices = PerTriangle({4});
    first->SetNormalIndexArray(indices);
    first->SetColorIndexArray(indices); // one array in two roles of one mesh

    const Bytes bytes = Store([&](CArchive& ar) {
        ar.WriteObject(first.get());
        ar.WriteObject(second.get());
    });

    ByteWriter expected = MeshClassHeader(16);
    expected(0.0);
    // An array's first appearance is a present byte, an id, a count and the contents; this one
    // takes 1 + 8 + 8 + 24 = 41 bytes.
    expected(BYTE(1))(ULONGLONG(1))(ULONGLONG(1))(1.0)(2.0)(3.0);                // vertices, id 1
    expected(BYTE(0))(BYTE(0));                                                   // no normals, colours
    expected(BYTE(1))(ULONGLONG(2))(ULONGLONG(1))(ULONGLONG(0))(ULONGLONG(0))(ULONGLONG(0)); // triangles, id 2
    // Index arrays carry one more byte between the id and the count, which tells the per-triangle
    // form from the per-corner form.
    expected(BYTE(1))(ULONGLONG(3))(BYTE(1))(ULONGLONG(1))(ULONGLONG(4));        // per-triangle indices, id 3
    expected(BYTE(1))(ULONGLONG(3));                                              // the same array again
    expected(BYTE(0));                                                            // no UV
    // The high bit marks a reference to a class already written, and the rest is its number: the
    // class took number 1 and the first mesh number 2.
    expected(WORD(0x8001));                                                       // second mesh: class reference
    expected(0.0)(BYTE(1))(ULONGLONG(1));                                         // shared vertices: id only
    // The second mesh has only vertices, so the six other lists are absent.
    for (int i = 0; i < 6; ++i)
        expected(BYTE(0));
    EXPECT_EQ(bytes, expected.bytes);

    Load(bytes, [](CArchive& ar) {
        auto a = ReadMesh(ar);
        auto b = ReadMesh(ar);
        // Equal pointers, not merely equal contents: the id has to lead back to the array already
        // loaded.
        EXPECT_EQ(a->GetVertexArray(), b->GetVertexArray());
        EXPECT_EQ(a->GetNormalIndexArray(), a->GetColorIndexArray());
        EXPECT_EQ(*a->GetVertexArray(), (std::vector<ON_3dPoint>{{1, 2, 3}}));
        EXPECT_EQ(PerTriangleList(*a->GetNormalIndexArray()), (std::vector<size_t>{4}));
    });
}

TEST(MeshArchive, EveryArrayRoundTripsExceptTextureData)
{
    auto mesh = MakeMesh({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0, 1, 2}});
    mesh->SetCreaseAngle(-1.0);
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1, ON_3dVector(0, 0, 1)));
    mesh->SetNormalIndexArray(PerCorner({{0, 0, 0}}));
    // The first colour has an alpha value other than the default, so a record that dropped alpha
    // would fail the comparison.
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(
        std::vector<ON_Color>{ON_Color(1, 2, 3, 4), ON_Color(250, 128, 0)}));
    mesh->SetColorIndexArray(PerTriangle({1}));
    mesh->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(
        std::vector<ON_2dPoint>{{0.25, 0.5}, {1, 0}, {0, 1}}));
    // The texture coordinates are the UV array itself, and even so the mesh record brings back
    // only the UV role.
    mesh->SetTextureUVArray(mesh->GetModifiableUVArray());
    mesh->SetTextureUVIndexArray(mesh->GetModifiableVertexIndexArray());

    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
    Load(bytes, [&](CArchive& ar) {
        auto read = ReadMesh(ar);
        EXPECT_EQ(read->GetCreaseAngle(), -1.0);
        EXPECT_EQ(*read->GetVertexArray(), *mesh->GetVertexArray());
        EXPECT_EQ(*read->GetNormalArray(), *mesh->GetNormalArray());
        EXPECT_EQ(*read->GetColorArray(), *mesh->GetColorArray());
        EXPECT_EQ(*read->GetVertexIndexArray(), *mesh->GetVertexIndexArray());
        EXPECT_EQ(*read->GetNormalIndexArray(), *mesh->GetNormalIndexArray());
        EXPECT_EQ(*read->GetColorIndexArray(), *mesh->GetColorIndexArray());
        EXPECT_EQ(*read->GetUVArray(), *mesh->GetUVArray());
        // The mesh record has no field for texture data, so both roles are empty until
        // SerializeTextureCoordinates is called on the loaded mesh.
        EXPECT_FALSE(read->GetTextureUVArray());
        EXPECT_FALSE(read->GetTextureUVIndexArray());
    });
}

TEST(MeshArchive, ColoursAndPointsInArraysAreTheOpenNurbsRecords)
{
    // The array contents must equal what the value operators (which go
    // through openNURBS) write for each element.
    const ON_Color colour(1, 2, 3, 4);
    const ON_2dPoint point(0.25, -8.5);
    const Bytes viaOperators = Store([&](CArchive& ar) { ar << colour << point; });
    auto mesh = MakeMesh({}, {});
    // Null lists are needed here: each costs one byte, while an empty one would add an id and a
    // count and shift the offset computed below.
    mesh->SetVertexIndexArray(nullptr);
    mesh->SetVertexArray(nullptr);
    mesh->SetColorArray(std::make_shared<VyaMeshPrimitive::ColorArray>(1, colour));
    mesh->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(1, point));
    const Bytes record = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
    // The operators wrote 4 bytes of colour and then 16 bytes of point, so the split lies at 4.
    const Bytes colourBytes(viaOperators.begin(), viaOperators.begin() + 4);
    const Bytes pointBytes(viaOperators.begin() + 4, viaOperators.end());
    ASSERT_EQ(pointBytes.size(), 16u);
    EXPECT_EQ(colourBytes, (Bytes{1, 2, 3, 4}));
    // Class header 13, crease angle 8, absent vertices and normals 2, then the
    // colour array's present byte, id and count 17.
    const size_t colourAt = 13 + 8 + 2 + 1 + 8 + 8;
    EXPECT_EQ(Bytes(record.begin() + colourAt, record.begin() + colourAt + 4), colourBytes);
    // UV is the last field of the record, so its single point is the last 16 bytes.
    EXPECT_EQ(Bytes(record.end() - 16, record.end()), pointBytes);
}

TEST(MeshArchive, IdsCountOverAllArrayTypesInFieldOrder)
{
    auto mesh = MakeMesh({{0, 0, 0}}, {{0, 0, 0}});
    mesh->SetNormalArray(std::make_shared<VyaMeshPrimitive::NormalArray>(1));
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
    const size_t first = 13 + 8;
    // Skips the present byte and copies the id. The offset need not be aligned for an eight-byte
    // read, so the bytes are copied and not read through a cast pointer.
    auto idAt = [&](size_t offset) {
        ULONGLONG id;
        std::memcpy(&id, bytes.data() + offset + 1, 8);
        return id;
    };
    // One vertex and one normal are three doubles each, so both records have this length of 41
    // bytes.
    const size_t vertexRecord = 1 + 8 + 8 + 24;
    EXPECT_EQ(idAt(first), 1u);
    EXPECT_EQ(idAt(first + vertexRecord), 2u);
    // The absent colour array takes a byte but no id, so the triangles follow the normals as
    // number 3.
    EXPECT_EQ(idAt(first + 2 * vertexRecord + 1), 3u); // after the absent colour array
}

TEST(MeshArchive, IndexRecordKindBytes)
{
    // The byte in the record is not the variant's own index: alternative 1 is written as 0, and a
    // per-triangle list as 1.
    EXPECT_EQ(Store([](CArchive& ar) { ar << VyaMeshPrimitive::IndexArray(std::in_place_index<1>); }),
              ByteWriter()(BYTE(0))(ULONGLONG(0)).bytes);
    EXPECT_EQ(Store([](CArchive& ar) { ar << *PerTriangle({7}); }),
              ByteWriter()(BYTE(1))(ULONGLONG(1))(ULONGLONG(7)).bytes);
    // A kind byte of 5 reads as per-triangle, just like 1.
    Load(ByteWriter()(BYTE(5))(ULONGLONG(1))(ULONGLONG(9)).bytes, [](CArchive& ar) {
        // Starts out in the other form, so reading has to switch the alternative as well as fill
        // the list.
        VyaMeshPrimitive::IndexArray read(std::in_place_index<1>);
        ar >> read;
        EXPECT_EQ(PerTriangleList(read), (std::vector<size_t>{9}));
    });
}

TEST(MeshArchive, OlderRecordsEndBeforeTheUVField)
{
    struct Case
    {
        WORD schema;
        bool hasUV;
    };
    // Schemas 1, 10 and 11 stop after six lists, and 12 begins the seventh. Schema 20 lies above
    // the 16 that is written now and is read by the same rule.
    for (const Case c : {Case{11, false}, Case{10, false}, Case{1, false}, Case{12, true}, Case{16, true}, Case{20, true}})
    {
        ByteWriter w = MeshClassHeader(c.schema);
        w(2.5);
        for (int i = 0; i < 6; ++i)
            w(BYTE(0));
        if (c.hasUV)
            w(BYTE(1))(ULONGLONG(1))(ULONGLONG(1))(0.5)(0.75);
        // If the first mesh took one byte too many or too few, the class reference and the 3.5
        // would not be found here.
        w(WORD(0x8001))(3.5); // the next mesh follows at once
        // The second mesh refers to the same class and so has the same schema, which makes its
        // number of lists the same too.
        for (int i = 0; i < (c.hasUV ? 7 : 6); ++i)
            w(BYTE(0));
        Load(w.bytes, [&](CArchive& ar) {
            auto a = ReadMesh(ar);
            auto b = ReadMesh(ar);
            EXPECT_EQ(a->GetCreaseAngle(), 2.5) << c.schema;
            EXPECT_EQ(b->GetCreaseAngle(), 3.5) << c.schema;
            EXPECT_EQ(static_cast<bool>(a->GetUVArray()), c.hasUV) << c.schema;
        });
    }
}

// Answers the archive's question from a flag the test can set, and records each progress call as a
// pair of current and total.
struct RecordingObserver : VywSerializeObserver
{
    bool stop = false;
    std::vector<std::pair<size_t, size_t>> progress;
    bool OnIsExistStopRequest() override { return stop; }
    void OnProgress(size_t current, size_t total) override { progress.emplace_back(current, total); }
};

TEST(MeshArchive, ObserverSeesProgressAndCanStopTheLoad)
{
    boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
    const Bytes bytes = Store([&](CArchive& ar) {
        ar.WriteObject(mesh.get());
        // The mesh is already known, so this adds only a short reference; the bytes still go
        // beyond the one mesh that the first load reads.
        ar.WriteObject(mesh.get());
    });
    RecordingObserver observer;
    Load(bytes, [](CArchive& ar) { ReadMesh(ar); }, &observer);
    ASSERT_EQ(observer.progress.size(), 1u);
    // The total is the length of the whole file, although only the first object was read.
    EXPECT_EQ(observer.progress[0].second, bytes.size());

    observer.stop = true;
    observer.progress.clear();
    VyaMesh* leaked = nullptr;
    // The question whether to stop comes before the progress report, so the load ends with no
    // report at all.
    Load(bytes, [&](CArchive& ar) { EXPECT_THROW(ar >> leaked, CUserException); }, &observer);
    EXPECT_TRUE(observer.progress.empty());
}

TEST(MeshArchive, HostileCountsAndIdsAreRefused)
{
    // A vertex count far beyond the bytes left: refused before allocating.
    ByteWriter huge = MeshClassHeader(16);
    // At 24 bytes a point, 2^60 points need 1.5 times 2^64 bytes. The product does not fit into 64
    // bits, so a check that multiplies first would compare a wrapped number.
    huge(0.0)(BYTE(1))(ULONGLONG(1))(ULONGLONG(1) << 60);
    // An id first used for vertices, then for triangles.
    ByteWriter confused = MeshClassHeader(16);
    // Id 1 names an empty vertex list, normals and colours are absent, and the triangles then
    // claim id 1 as well. The types differ, so taking the recorded array would treat points as
    // triangles.
    confused(0.0)(BYTE(1))(ULONGLONG(1))(ULONGLONG(0))(BYTE(0))(BYTE(0))(BYTE(1))(ULONGLONG(1));
    // A record cut short inside the vertex contents.
    ByteWriter cut = MeshClassHeader(16);
    // Two points need 48 bytes and only 16 follow, so the record ends inside the first point.
    cut(0.0)(BYTE(1))(ULONGLONG(1))(ULONGLONG(2))(1.0)(2.0);
    struct Case
    {
        const char* name;
        Bytes bytes;
        int cause;
    };
    const Case cases[] = {
        {"huge count", huge.bytes, CArchiveException::endOfFile},
        {"id reused for another type", confused.bytes, CArchiveException::badIndex},
        {"truncated contents", cut.bytes, CArchiveException::endOfFile},
    };
    for (const Case& c : cases)
    {
        try
        {
            Load(c.bytes, [](CArchive& ar) {
                VyaMesh* mesh = nullptr;
                ar >> mesh;
            });
            // Reached only when the load did not throw, which is a failure for each of these
            // records.
            ADD_FAILURE() << c.name << ": no exception";
        }
        catch (const CArchiveException& e)
        {
            EXPECT_EQ(e.m_cause, c.cause) << c.name;
        }
    }
}

// A damaged document must not hand out triangles whose corners lie outside
// the vertex list: every later reader of the mesh would index past it.
TEST(MeshArchive, TrianglesNamingMissingVerticesAreRefused)
{
    struct Case
    {
        const char* name;
        boost::intrusive_ptr<VyaMesh> mesh;
    };
    auto noVertices = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    noVertices->SetVertexArray(nullptr);
    auto emptyVertices = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // An empty list differs from no list, since it is written with an id and a count; triangles
    // must be refused in both cases.
    emptyVertices->SetVertexArray(std::make_shared<VyaMeshPrimitive::VertexArray>());
    // The low 32 bits of 2^40 are zero, so a check made after narrowing the index to 32 bits would
    // take that corner for vertex 0. The test has to be made on the full stored value.
    const Case cases[] = {
        {"corner one past the last vertex", MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 3}})},
        {"corner far beyond the vertices", MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, size_t(1) << 40, 2}})},
        {"triangles without a vertex list", noVertices},
        {"triangles with an empty vertex list", emptyVertices},
    };
    for (const Case& c : cases)
    {
        // Storing accepts the bad mesh as it is; the check belongs to loading, which lets the test
        // make its damaged records with the normal writer.
        const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(c.mesh.get()); });
        try
        {
            Load(bytes, [](CArchive& ar) { ReadMesh(ar); });
            ADD_FAILURE() << c.name << ": no exception";
        }
        catch (const CArchiveException& e)
        {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex) << c.name;
            // The message has to contain the word for vertices, so that the user learns which list
            // is at fault.
            EXPECT_NE(std::string(e.what()).find("頂点"), std::string::npos) << c.name << ": " << e.what();
        }
    }

    // The last vertex itself is a valid corner, and a mesh without triangles
    // needs no vertices.
    auto edge = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{2, 1, 0}});
    auto pointsOnly = MakeMesh({{0, 0, 0}}, {});
    // This mesh has vertices but a null triangle list, so there are no corners to check.
    pointsOnly->SetVertexIndexArray(nullptr);
    for (const auto& mesh : {edge, pointsOnly})
    {
        const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
        Load(bytes, [&](CArchive& ar) {
            auto read = ReadMesh(ar);
            EXPECT_EQ(read->GetVertexArray()->size(), mesh->GetVertexArray()->size());
        });
    }
}

// Normals and colours are drawn through their index lists, so an index past
// its list makes the mesh undrawable: the record is refused with a reason that
// names the list. What no reader takes for a triangle (index lists without
// values, entries past the last triangle) reads as before.
TEST(MeshArchive, NormalAndColourIndexesPastTheirListsAreRefused)
{
    using Index = std::shared_ptr<VyaMeshPrimitive::IndexArray>;
    // Makes a list of n equal normals; only its length matters to the check of the indices.
    const auto normals = [](size_t n) { return std::make_shared<VyaMeshPrimitive::NormalArray>(n, ON_3dVector(0, 0, 1)); };
    const auto colours = [](size_t n) { return std::make_shared<VyaMeshPrimitive::ColorArray>(n, ON_Color(1, 2, 3)); };
    struct Case
    {
        const char* name;
        size_t normalCount;   // 0: no normal list
        Index normalIndex;
        size_t colourCount;   // 0: no colour list
        Index colourIndex;
        const char* refusal;  // the reason's key word, null when the record reads
    };
    // The cases turn on the length of the value list and on which entries belong to a triangle.
    // Index 3 fails with three normals, while index 2 passes. With two colours, {1, 2} fails but
    // {0, 1, 2} loads, because its third entry belongs to no triangle.
    const Case cases[] = {
        {"normal per corner one past the list", 3, PerCorner({{0, 1, 2}, {2, 1, 3}}), 0, nullptr, "法線"},
        {"normal per triangle far past the list", 2, PerTriangle({0, size_t(1) << 40}), 0, nullptr, "法線"},
        {"normal indexes without a normal list", 0, PerTriangle({0, 0}), 0, nullptr, nullptr},
        {"colour per corner past the list", 0, nullptr, 3, PerCorner({{0, 1, 2}, {0, 5, 2}}), "色"},
        {"colour per triangle one past the list", 0, nullptr, 2, PerTriangle({1, 2}), "色"},
        {"colour past the list only in an entry beyond the triangles", 0, nullptr, 2, PerTriangle({0, 1, 2}), nullptr},
        {"last normal and last colour", 3, PerCorner({{0, 1, 2}, {2, 1, 2}}), 2, PerTriangle({1, 0}), nullptr},
        {"index list shorter than the triangles", 1, PerTriangle({0}), 1, PerCorner({{0, 0, 0}}), nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two triangles, so entries 0 and 1 of an index list are the ones compared with the value
        // list.
        auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
        // A count of zero leaves the list null, which is not the same as an empty list.
        if (c.normalCount)
            mesh->SetNormalArray(normals(c.normalCount));
        mesh->SetNormalIndexArray(c.normalIndex);
        if (c.colourCount)
            mesh->SetColorArray(colours(c.colourCount));
        mesh->SetColorIndexArray(c.colourIndex);
        const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(mesh.get()); });
        if (!c.refusal)
        {
            Load(bytes, [&](CArchive& ar) {
                auto read = ReadMesh(ar);
                // An index list that is accepted must also be kept: indices without any values
                // come back as they were written.
                EXPECT_EQ(static_cast<bool>(read->GetNormalIndexArray()), static_cast<bool>(c.normalIndex));
                EXPECT_EQ(static_cast<bool>(read->GetColorIndexArray()), static_cast<bool>(c.colourIndex));
            });
            // The rest of the loop expects an exception, so the cases that load end here.
            continue;
        }
        try
        {
            Load(bytes, [](CArchive& ar) { ReadMesh(ar); });
            ADD_FAILURE() << "no exception";
        }
        catch (const CArchiveException& e)
        {
            EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
            // Finding the case's key word tells a refusal for normals from one for colours; the
            // cause code is the same for both.
            EXPECT_NE(std::string(e.what()).find(c.refusal), std::string::npos) << e.what();
        }
    }
}

// The texture coordinates go beside the mesh record (the document writes them
// after its models): the storing archive lists the meshes that hold them, in
// the order written, and their record keeps values and sharing.
TEST(MeshArchive, TextureCoordinatesRoundTripBesideTheMeshRecord)
{
    auto plain = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    auto own = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    // Four coordinates for three vertices, addressed by (3, 1, 2): this list can be read only
    // through its own indices.
    own->SetTextureUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(
        std::vector<ON_2dPoint>{{0.25, 0.5}, {1, 0}, {0, 1}, {0.5, 0.5}}));
    own->SetTextureUVIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
        VyaMeshPrimitive::TriangleIndexArray{{3, 1, 2}}));
    // Coordinates that are the UV array and the vertex index array themselves.
    auto shared = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
    shared->SetUVArray(std::make_shared<VyaMeshPrimitive::UVArray>(
        std::vector<ON_2dPoint>{{0, 0}, {1, 0}, {0, 1}}));
    // Texture and UV roles hold one array, and the texture corners are the vertex triangles
    // themselves, so ids alone can restore the sharing.
    shared->SetTextureUVArray(shared->GetModifiableUVArray());
    shared->SetTextureUVIndexArray(shared->GetModifiableVertexIndexArray());

    const Bytes bytes = Store([&](CArchive& ar) {
        // The cast holds because Store and Load always create a VymArchive, even though the
        // lambdas take the base class.
        auto& archive = static_cast<VymArchive&>(ar);
        for (const auto& mesh : {own, plain, shared})
            ar.WriteObject(mesh.get());
        // The plain mesh was written between the other two but has no texture coordinates, so it
        // is missing from the list.
        const std::vector<const VyaMeshPrimitive*> expected{own.get(), shared.get()};
        ASSERT_EQ(archive.GetMeshesWithTextureCoordinates(), expected);
        for (const VyaMeshPrimitive* mesh : expected)
        {
            // The mesh is already in the archive, so this writes only a reference. It tells the
            // loader which mesh the following coordinates belong to.
            ar.WriteObject(mesh);
            // One method serves both directions and is therefore not const, while the archive
            // lists const meshes. In a storing archive the call writes the mesh's data out.
            const_cast<VyaMeshPrimitive*>(mesh)->SerializeTextureCoordinates(archive);
        }
    });
    Load(bytes, [&](CArchive& ar) {
        auto& archive = static_cast<VymArchive&>(ar);
        auto readOwn = ReadMesh(ar);
        auto readPlain = ReadMesh(ar);
        auto readShared = ReadMesh(ar);
        // Each reference resolves to a mesh read above, so the coordinates arrive in readOwn and
        // readShared. The two rounds match the two entries the storing side wrote, in the same
        // order.
        for (int i = 0; i < 2; ++i)
            ReadMesh(ar)->SerializeTextureCoordinates(archive);
        EXPECT_EQ(*readOwn->GetTextureUVArray(), *own->GetTextureUVArray());
        EXPECT_EQ(*readOwn->GetTextureUVIndexArray(), *own->GetTextureUVIndexArray());
        EXPECT_FALSE(readPlain->GetTextureUVArray());
        // These are compared as pointers: the arrays had ids from the mesh records, and the later
        // record has to lead back to them.
        EXPECT_EQ(readShared->GetTextureUVArray(), readShared->GetUVArray());
        EXPECT_EQ(readShared->GetTextureUVIndexArray(), readShared->GetVertexIndexArray());
    });
}

TEST(MeshArchive, TextureCoordinatesThatDoNotFitTheirMeshAreRefused)
{
    using Triangles = VyaMeshPrimitive::TriangleIndexArray;
    const auto uvs = [](size_t n) { return std::make_shared<VyaMeshPrimitive::UVArray>(n, ON_2dPoint(0, 0)); };
    struct Case
    {
        const char* name;
        std::shared_ptr<VyaMeshPrimitive::UVArray> uv;
        std::shared_ptr<Triangles> corners;
        // Whether the record is accepted; the refused ones must throw and leave the mesh as it
        // was.
        bool read;
    };
    // The mesh below has two triangles, so a corner list needs two entries, each naming existing
    // coordinates. With three coordinates the highest corner allowed is 2. Coordinates without
    // corners are accepted, but corners without coordinates are not.
    const Case cases[] = {
        {"corner past the last coordinate", uvs(3), std::make_shared<Triangles>(Triangles{{0, 1, 3}, {0, 1, 2}}), false},
        {"one entry short", uvs(3), std::make_shared<Triangles>(Triangles{{0, 1, 2}}), false},
        {"corners without coordinates", nullptr, std::make_shared<Triangles>(Triangles{{0, 0, 0}, {0, 0, 0}}), false},
        {"coordinates without corners", uvs(2), nullptr, true},
        {"one entry per triangle", uvs(3), std::make_shared<Triangles>(Triangles{{0, 1, 2}, {2, 1, 0}}), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto mesh = MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {2, 1, 0}});
        mesh->SetTextureUVArray(c.uv);
        mesh->SetTextureUVIndexArray(c.corners);
        // Storing does not check the fit, so records that do not match their mesh can be made here
        // and reach the loader.
        const Bytes bytes = Store([&](CArchive& ar) {
            ar.WriteObject(mesh.get());
            mesh->SerializeTextureCoordinates(static_cast<VymArchive&>(ar));
        });
        Load(bytes, [&](CArchive& ar) {
            auto read = ReadMesh(ar);
            if (c.read)
            {
                read->SerializeTextureCoordinates(static_cast<VymArchive&>(ar));
                EXPECT_EQ(static_cast<bool>(read->GetTextureUVIndexArray()), static_cast<bool>(c.corners));
                // Leaves only the lambda for this case; the loop goes on with the next one.
                return;
            }
            try
            {
                read->SerializeTextureCoordinates(static_cast<VymArchive&>(ar));
                ADD_FAILURE() << "no exception";
            }
            catch (const CArchiveException& e)
            {
                EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
                EXPECT_NE(std::string(e.what()).find("テクスチャー"), std::string::npos) << e.what();
            }
            // Both fields have to be null even where the coordinates alone were well formed, so
            // nothing is stored in the mesh until the whole record has passed.
            EXPECT_FALSE(read->GetTextureUVArray()) << "nothing changed";
            EXPECT_FALSE(read->GetTextureUVIndexArray());
        });
    }
}

TEST(MeshArchive, WideStringsAreUtf16Units)
{
    // An empty string is just its count, eight zero bytes, with no terminator after it.
    EXPECT_EQ(Store([](CArchive& ar) { ar << std::wstring(); }), Bytes(8, 0));
    const std::wstring text = L"STLファイル\U0001F600";
    const Bytes bytes = Store([&](CArchive& ar) { ar << text; });
    ULONGLONG units;
    std::memcpy(&units, bytes.data(), 8);
    // Three letters, four katakana and one surrogate pair make nine units, so the record has 8 +
    // 18 = 26 bytes. Where wchar_t has 32 bits the string itself has only eight elements, so its
    // size cannot serve as the count.
    EXPECT_EQ(units, 3u + 4u + 2u); // the last character is a surrogate pair
    EXPECT_EQ(bytes.size(), 8 + 2 * units);
    Load(bytes, [&](CArchive& ar) {
        std::wstring read;
        ar >> read;
        EXPECT_EQ(read, text);
    });
    // The count promises 2^62 units and no bytes follow, so it has to be refused before memory is
    // requested for it.
    Load(ByteWriter()(ULONGLONG(1) << 62).bytes, [](CArchive& ar) {
        std::wstring read;
        EXPECT_THROW(ar >> read, CArchiveException);
    });
}

TEST(MeshArchive, OperatorsRefuseTheWrongDirection)
{
    // Runs the action and expects an archive exception with exactly this cause; returning without
    // one is a failure too.
    auto expectCause = [](auto&& action, int cause) {
        try
        {
            action();
            ADD_FAILURE() << "no exception";
        }
        catch (const CArchiveException& e)
        {
            EXPECT_EQ(e.m_cause, cause);
        }
    };
    Store([&](CArchive& ar) {
        std::wstring s;
        ON_Plane plane;
        // Reading from a storing archive is refused by the operators themselves, for strings and
        // for openNURBS values alike.
        expectCause([&] { ar >> s; }, CArchiveException::writeOnly);
        expectCause([&] { ar >> plane; }, CArchiveException::writeOnly);
    });
    // The 64 bytes make sure that the refusal comes from the direction and not from an empty file.
    Load(Bytes(64, 0), [&](CArchive& ar) {
        expectCause([&] { ar << std::wstring(L"x"); }, CArchiveException::readOnly);
        expectCause([&] { ar << ON_Xform::IdentityTransformation; }, CArchiveException::readOnly);
    });
}

TEST(MeshArchive, OpenNurbsValuesInterleaveWithPlainValues)
{
    // The normal is not of unit length. The comparison after loading is therefore made with the
    // axis the plane itself holds, and it is exact.
    const ON_Plane plane(ON_3dPoint(1, 2, 3), ON_3dVector(0, 1, 1));
    const ON_Arc arc(ON_Circle(ON_3dPoint(0, 0, 1), 2.0), 1.25);
    ON_Xform xform = ON_Xform::IdentityTransformation;
    // Changes one element of the identity, so a load that left a default transform behind would be
    // noticed.
    xform.m_xform[0][3] = 5.0;
    const Bytes bytes = Store([&](CArchive& ar) {
        // Plain and openNURBS values alternate on purpose: both kinds have to share one position
        // in the archive, or the values would be written or read out of order.
        ar << int(7) << plane << double(0.5) << arc << xform << ON_Color(9, 8, 7) << WORD(0xBEEF);
    });
    Load(bytes, [&](CArchive& ar) {
        int i = 0;
        double d = 0;
        WORD w = 0;
        ON_Plane p;
        ON_Arc a;
        ON_Xform x;
        ON_Color c;
        ar >> i >> p >> d >> a >> x >> c >> w;
        EXPECT_EQ(i, 7);
        EXPECT_EQ(p.origin, plane.origin);
        EXPECT_EQ(p.zaxis, plane.zaxis);
        EXPECT_EQ(d, 0.5);
        EXPECT_EQ(a.Center(), arc.Center());
        EXPECT_EQ(a.Radius(), 2.0);
        EXPECT_EQ(a.AngleRadians(), 1.25);
        EXPECT_EQ(x.m_xform[0][3], 5.0);
        EXPECT_EQ(c, ON_Color(9, 8, 7));
        // The last value comes out right only if each value before it consumed exactly the bytes
        // it had written.
        EXPECT_EQ(w, 0xBEEF);
    });
    // A value cut short is an error, not a silently half-read plane.
    Load(Bytes(bytes.begin(), bytes.begin() + 40), [](CArchive& ar) {
        int i = 0;
        ON_Plane p;
        // The int takes 4 of the 40 bytes, which leaves 36: enough for the plane's origin but not
        // for its first axis as well.
        ar >> i;
        EXPECT_THROW(ar >> p, CArchiveException);
    });
}

} // namespace
} // namespace Vy::Test

// A load abandoned by an exception drops what it holds newest first, and the
// objects held to go last (a model, which the others name by a plain
// pointer) after all of them; a load that ends normally hands every object
// back the same way.
TEST(MeshArchive, AnAbandonedLoadDropsItsObjectsNewestFirstAndTheLastOnesAfter)
{
    // Static, so that the lambda below can use it without capturing; a captureless lambda still
    // converts to a plain function pointer.
    static std::vector<std::pair<int, bool>> dropped;
    const auto drop = [](const void* object, bool abandoned) {
        // Each held object is an int, so its value serves as its name in the recorded order.
        dropped.emplace_back(*static_cast<const int*>(object), abandoned);
    };
    const int model = 1, material = 2, texture = 3, other = 4;
    // Both ways out of the block are tried; the order has to be the same and only the flag may
    // differ.
    for (const bool fail : {true, false}) {
        dropped.clear();
        try {
            // Declared before the archive, so the file still exists while the archive's destructor
            // hands the objects back.
            CMemFile file;
            Vy::VymArchive ar(&file, CArchive::load);
            ar.HoldWhileLoading(&material, drop);
            // The third argument puts the object into the group that goes last, although it was
            // registered before the texture.
            ar.HoldWhileLoading(&model, drop, true);
            ar.HoldWhileLoading(&texture, drop);
            ar.HoldWhileLoading(&other, drop, true);
            // The throw leaves the block while the archive is alive, so the drops run during
            // unwinding, before the handler is entered.
            if (fail)
                throw std::runtime_error("the record ends early");
        } catch (const std::runtime_error&) {
        }
        // The ordinary objects go first, newest first: 3, then 2. The last group follows by the
        // same rule, 4 and then 1, so the model held first in that group is the final one. The
        // flag is true only when an exception ended the block.
        EXPECT_EQ(dropped, (std::vector<std::pair<int, bool>>{{3, fail}, {2, fail}, {4, fail}, {1, fail}})) << fail;
    }
}
