#include "core/exchange/VyxRhinoIO.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/exchange/QuenlarLibrary.h"
#include "core/exchange/RhinoMemoryArchive.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymCurve.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymEdge.h"
#include "core/model/VymFace.h"
#include "core/model/VymFileTexture.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymVertex.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ONX_Model.h"
#include "platform/opennurbs/ON_Brep.h"
#include "platform/opennurbs/ON_LineCurve.h"
#include "platform/opennurbs/ON_Mesh.h"
#include "platform/opennurbs/ON_NurbsSurface.h"
#include "platform/opennurbs/ON_PointGeometry.h"
#include "platform/win32/Guid.h"
#include "tests/core/formats/StlTestFiles.h"
#include "tests/support/ExpectErrors.h"
#include "tests/support/ExpectGeometry.h"

namespace Vy::Test {
namespace {

using Instances = std::vector<boost::intrusive_ptr<VymInstance>>;

// Opens the conversion of an already read model to the tests.
class ConvertingRhinoIO : public VyxRhinoIO
{
public:
    using VyxRhinoIO::ConvertModel;
    using VyxRhinoIO::VyxRhinoIO;
};

// A 32-byte 3dm header whose eight-byte version field holds `field`.
std::string Header(const std::string& field)
{
    return "3D Geometry File Format " + std::string(8 - field.size(), ' ') + field;
}

ON_UUID NewId()
{
    ON_UUID id;
    UuidCreate(&id);
    return id;
}

ON_3dmObjectAttributes OnLayer(int layer)
{
    ON_3dmObjectAttributes attributes;
    attributes.m_uuid = NewId();
    attributes.m_layer_index = layer;
    return attributes;
}

void AddObject(ONX_Model& onx, ON_Object* object, const ON_3dmObjectAttributes& attributes)
{
    onx.m_object_table.push_back(ONX_Model_Object{std::unique_ptr<ON_Object>(object), attributes});
}

void AddLayer(ONX_Model& onx, const wchar_t* name, bool visible = true)
{
    ON_Layer layer;
    layer.SetLayerName(name);
    layer.SetVisible(visible);
    layer.SetLayerIndex(static_cast<int>(onx.m_layer_table.size()));
    onx.m_layer_table.push_back(layer);
}

struct Converted
{
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    std::map<VymBody*, VyxRhinoIO::ExtraInfo> extra;

    boost::intrusive_ptr<VymAssembly> Top() const { return model->GetRootInstance()->GetChildAssembly(); }
    // The instances the conversion added (after the default work body).
    Instances Added() const
    {
        const auto& children = Top()->GetChildInstances();
        return Instances(std::next(children.begin()), children.end());
    }
};

void Convert(Converted& out, ONX_Model& onx, bool importCurves = false, const wchar_t* path = L"/data/part.3dm")
{
    ConvertingRhinoIO io(0.01, importCurves);
    io.ConvertModel(path, onx, out.model, &out.extra);
}

template <class T> boost::intrusive_ptr<T> OnlyShape(const boost::intrusive_ptr<VymInstance>& instance)
{
    const auto& shapes = instance->GetChildBody()->GetShapes();
    EXPECT_EQ(shapes.size(), 1u);
    return boost::dynamic_pointer_cast<T>(shapes.front());
}

// The corner points of every triangle of a mesh, in triangle and corner order.
std::vector<ON_3dPoint> TriangleCorners(const VyaMeshPrimitive& mesh)
{
    std::vector<ON_3dPoint> corners;
    for (const auto& t : *mesh.GetVertexIndexArray())
        for (size_t c = 0; c < 3; ++c)
            corners.push_back((*mesh.GetVertexArray())[t[c]]);
    return corners;
}

TEST(VyxRhinoIO, DefaultReaderHasTheDocumentTolerance)
{
    VyxRhinoIO io;
    EXPECT_EQ(io.GetTolerance(), 0.01);
    EXPECT_FALSE(io.IsImportingCurves());
}

TEST(VyxRhinoIO, HeaderCheckChoosesTheRoadOrNamesTheFault)
{
    TempDir dir;
    struct Case
    {
        std::string bytes;
        bool quenlar;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"0123456789", false, "this file contains shorter bytes than header"},
        {std::string(32, 'x'), false, "this file may not 3dm file"},
        {" " + Header("4").substr(0, 31), false, "this file may not 3dm file"},
        {Header("4"), false, ""},
        {Header("49"), false, ""},
        {Header("50"), true, ""},
        {Header("60") + "rest of the file", true, ""},
        // Only the last two bytes of the field count: 100 reads as 0.
        {Header("100"), false, ""},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const std::string name = "f" + std::to_string(i) + ".3dm";
        dir.Write(name, cases[i].bytes);
        const std::wstring path = dir.Path(name).wstring();
        if (cases[i].error.empty())
            EXPECT_EQ(CheckRhinoFileHeader(path.c_str()), cases[i].quenlar);
        else
            EXPECT_EQ(RuntimeErrorText([&] { CheckRhinoFileHeader(path.c_str()); }), cases[i].error);
    }
    const std::wstring missing = dir.Path("missing.3dm").wstring();
    EXPECT_EQ(RuntimeErrorText([&] { CheckRhinoFileHeader(missing.c_str()); }), "your file not found");
    // Folders, FIFOs and devices are no files, whatever their name and
    // however they are named; a FIFO without a writer must not make the
    // check wait.
    std::filesystem::create_directory(dir.Path("folder.3dm"));
    ASSERT_EQ(::mkfifo(dir.Path("fifo.3dm").c_str(), 0600), 0);
    for (const std::wstring& folder : {dir.Path("folder.3dm").wstring(), dir.Path("folder.3dm").wstring() + L"/",
                                       dir.Path("").wstring(), std::wstring(L"."), std::wstring(L"/"),
                                       dir.Path("fifo.3dm").wstring(), std::wstring(L"/dev/zero")}) {
        SCOPED_TRACE(std::string(folder.begin(), folder.end()));
        EXPECT_EQ(RuntimeErrorText([&] { CheckRhinoFileHeader(folder.c_str()); }), "your file not found");
    }
}

// Quenlar refuses a file that only claims to be new: the import fails before
// the model changes.
TEST(VyxRhinoIO, ImportThroughQuenlarFailsBeforeChangingTheModel)
{
    TempDir dir;
    dir.Write("new.3dm", Header("50") + std::string(100, '\0'));
    Converted out;
    const size_t before = out.Top()->GetChildInstances().size();
    VyxRhinoIO io;
    const std::wstring path = dir.Path("new.3dm").wstring();
    EXPECT_EQ(RuntimeErrorText([&] { io.Import(path.c_str(), out.model, &out.extra); }), "cannot Load file");
    EXPECT_EQ(out.Top()->GetChildInstances().size(), before);
    const std::wstring missing = dir.Path("none.3dm").wstring();
    EXPECT_EQ(RuntimeErrorText([&] { io.Import(missing.c_str(), out.model, nullptr); }), "your file not found");
}

std::wstring Fixture(int version)
{
    return std::filesystem::path(std::string(ORVATH_TEST_DATA_DIR) + "/3dm/fixture-v" + std::to_string(version) + ".3dm")
        .wstring();
}

std::wstring NoBrepFixture(int version)
{
    return std::filesystem::path(std::string(ORVATH_TEST_DATA_DIR) + "/3dm/nobrep-v" + std::to_string(version) + ".3dm")
        .wstring();
}

std::vector<char> FileBytes(const std::wstring& path)
{
    std::ifstream file(std::filesystem::path(path), std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

TEST(VyxRhinoIO, FilesOfRhino8GoThroughQuenlarAndOlderOnesAreReadDirectly)
{
    for (int version : {2, 3, 4, 8}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(CheckRhinoFileHeader(Fixture(version).c_str()), version == 8);
    }
    // Through the stand-in the newer file reads as the version 4 one does.
    const auto summary = [](const std::wstring& path) {
        Converted out;
        VyxRhinoIO io;
        io.Import(path.c_str(), out.model, &out.extra);
        std::vector<std::wstring> lines;
        for (const auto& instance : out.Added()) {
            VyaElementCollectVisitor<VymFace> faces;
            VyaElementCollectVisitor<VymMesh> meshes;
            VyaElementCollectVisitor<VymVertex> vertices;
            instance->Traverse(faces);
            instance->Traverse(meshes);
            instance->Traverse(vertices);
            lines.push_back(instance->GetName() + (instance->IsVisible() ? L" visible " : L" hidden ") +
                            out.extra.at(instance->GetChildBody().get()).m_objectName + L" " +
                            std::to_wstring(faces.GetElements().size()) + L" " +
                            std::to_wstring(meshes.GetElements().size()) + L" " +
                            std::to_wstring(vertices.GetElements().size()));
        }
        return lines;
    };
    const std::vector<std::wstring> v4 = summary(Fixture(4));
    EXPECT_EQ(v4.size(), 4u);
    EXPECT_EQ(summary(Fixture(8)), v4);
    EXPECT_EQ(summary(NoBrepFixture(8)), summary(NoBrepFixture(4)));
}

// The loader takes only a library with both entry points; the stand-in
// makes version 4 images of newer files and refuses what is no 3dm file.
TEST(VyxRhinoIO, QuenlarLoaderNeedsBothEntryPointsAndMakesVersion4Images)
{
    EXPECT_FALSE(QuenlarLibrary("libQuenlarWithoutFree.so").IsLoaded());
    EXPECT_FALSE(QuenlarLibrary("libNoSuchQuenlar.so").IsLoaded());
    QuenlarLibrary library;
    ASSERT_TRUE(library.IsLoaded());
    ASSERT_TRUE(library.Load(Fixture(8).c_str()));
    ASSERT_GT(library.Size(), 32u);
    EXPECT_EQ(std::string(static_cast<const char*>(library.Image()), 32), Header("4"));
    // A second image replaces the first.
    ASSERT_TRUE(library.Load(NoBrepFixture(8).c_str()));
    ONX_Model onx;
    RhinoMemoryArchive archive(library.Image(), library.Size());
    ASSERT_TRUE(onx.Read(archive));
    EXPECT_EQ(onx.m_object_table.size(), 4u);
    TempDir dir;
    dir.Write("text.3dm", "3D Geometry File Format       80 but nothing else");
    EXPECT_FALSE(library.Load(dir.Path("text.3dm").wstring().c_str()));
    EXPECT_FALSE(library.Load(dir.Path("missing.3dm").wstring().c_str()));
    library.Release();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(library.Load(Fixture(8).c_str()));
}

// Files of the newer versions that are damaged, or claim a version no 3dm
// program wrote, are refused by the converter instead of passing on a
// smaller or empty model; a sound file under a name that is not UTF-8 is
// found by its bytes.
TEST(VyxRhinoIO, QuenlarRefusesDamagedOrUnknownFilesAndFindsNamesThatAreNotUtf8)
{
    TempDir dir;
    const std::string sound = TempDir::ReadFile(std::filesystem::path(CString(Fixture(8).c_str()).ToNativePath()));
    ASSERT_GT(sound.size(), 1000u);
    std::string unknownVersion = sound;
    unknownVersion.replace(24, 8, "99999999");
    std::string cut = sound.substr(0, sound.size() / 2);
    // An object record whose length runs past the object table.
    std::string overlong = sound;
    const size_t table = overlong.find(std::string("\x13\x00\x00\x10", 4));
    ASSERT_NE(table, std::string::npos);
    const size_t record = overlong.find(std::string("\x70\x80\x00\x20", 4), table);
    ASSERT_NE(record, std::string::npos);
    overlong.replace(record + 4, 8, std::string("\xff\xff\xff\x0f\x00\x00\x00\x00", 8));
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
    };
    const Case cases[] = {
        {"caf\xE9.3dm", sound, true},
        {"version.3dm", unknownVersion, false},
        {"cut.3dm", cut, false},
        {"overlong.3dm", overlong, false},
    };
    QuenlarLibrary library;
    ASSERT_TRUE(library.IsLoaded());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(dir.Path(c.name), std::ios::binary) << c.bytes;   // by the bytes of its name
        const std::wstring path = CString::FromNativePath(dir.Path(c.name).string()).GetString();
        EXPECT_EQ(library.Load(path.c_str()), c.loads);
    }
}

// Node.js found first on PATH: a script that runs the real one under an
// address-space limit (in KiB), as a user's `ulimit -v` or a batch system
// would; PATH is restored when the object goes.
class LimitedNode
{
public:
    LimitedNode(const TempDir& dir, long kib) : m_oldPath(std::getenv("PATH") ? std::getenv("PATH") : "")
    {
        std::string real;
        std::string rest = m_oldPath;
        while (real.empty() && !rest.empty()) {
            const size_t colon = rest.find(':');
            const std::string folder = rest.substr(0, colon);
            rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
            if (!folder.empty() && ::access((folder + "/node").c_str(), X_OK) == 0)
                real = folder + "/node";
        }
        m_found = !real.empty();
        std::ofstream(dir.Path("node")) << "#!/bin/sh\nulimit -v " << kib << "\nexec '" << real << "' \"$@\"\n";
        std::filesystem::permissions(dir.Path("node"), std::filesystem::perms::owner_all);
        ::setenv("PATH", (dir.Path("").string() + ":" + m_oldPath).c_str(), 1);
    }
    ~LimitedNode() { ::setenv("PATH", m_oldPath.c_str(), 1); }
    LimitedNode(const LimitedNode&) = delete;
    LimitedNode& operator=(const LimitedNode&) = delete;

    bool Found() const { return m_found; }

private:
    std::string m_oldPath;
    bool m_found = false;
};

// A newer file that cannot be converted because memory runs out says so,
// whether Node.js stops on its own failed allocation (a Wasm memory it
// cannot reserve) or V8 ends the process (a heap it cannot reserve); any
// other failure keeps its plain text.
TEST(VyxRhinoIO, AConversionWithoutEnoughMemorySaysThatMemoryRanOut)
{
    // 2 GiB: Wasm memory refused; 256 MiB: V8's own reservations refused.
    for (const long kib : {2L << 20, 256L << 10}) {
        SCOPED_TRACE(kib);
        TempDir dir;
        LimitedNode node(dir, kib);
        ASSERT_TRUE(node.Found());
        Converted out;
        VyxRhinoIO io;
        EXPECT_EQ(RuntimeErrorText([&] { io.Import(Fixture(8).c_str(), out.model, &out.extra); }),
                  "cannot Load file: not enough memory (an allocation failed)");
        QuenlarLibrary library;
        EXPECT_FALSE(library.Load(Fixture(8).c_str()));
        EXPECT_TRUE(library.OutOfMemory());
    }
    // A refusal for another cause is no memory failure, even right after
    // one: the earlier cause is not kept.
    TempDir dir;
    dir.Write("new.3dm", Header("50") + std::string(100, '\0'));
    const std::wstring path = dir.Path("new.3dm").wstring();
    QuenlarLibrary library;
    {
        LimitedNode node(dir, 256L << 10);
        EXPECT_FALSE(library.Load(Fixture(8).c_str()));
        EXPECT_TRUE(library.OutOfMemory());
    }
    EXPECT_FALSE(library.Load(path.c_str()));
    EXPECT_FALSE(library.OutOfMemory());
}

// The box of the fixtures (1 x 2 x 3 metres) becomes one body of six faces,
// each bounded by four edges, sharing twelve edges and eight corners, in
// millimetres (B-rep geometry takes the file's unit scale; meshes do not).
TEST(VyxRhinoIO, ReadsTheBrepBoxOfRhinoFiles)
{
    for (int version : {2, 3, 4}) {
        SCOPED_TRACE(version);
        Converted out;
        VyxRhinoIO io;
        io.Import(Fixture(version).c_str(), out.model, &out.extra);
        const Instances added = out.Added();
        ASSERT_EQ(added.size(), version == 2 ? 3u : 4u);
        EXPECT_EQ(added[0]->GetName(), L"Wall");
        EXPECT_EQ(out.extra.at(added[0]->GetChildBody().get()).m_objectName, L"box");
        VyaElementCollectVisitor<VymFace> faces;
        added[0]->Traverse(faces);
        ASSERT_EQ(faces.GetElements().size(), 6u);
        std::set<const VymEdge*> edges;
        std::set<const VymVertex*> vertices;
        ON_BoundingBox box;
        for (const auto& face : faces.GetElements()) {
            ASSERT_EQ(face->GetLoops().size(), 1u);
            const auto& tedges = face->GetLoops().front()->GetTEdges();
            EXPECT_EQ(tedges.size(), 4u);
            for (const auto& tedge : tedges) {
                const auto edge = tedge->GetEdge();
                ASSERT_TRUE(edge);
                ASSERT_TRUE(edge->GetCurve());
                edges.insert(edge.get());
                for (size_t end = 0; end < 2; ++end) {
                    ASSERT_TRUE(edge->GetVertex(end));
                    vertices.insert(edge->GetVertex(end).get());
                    box.Set(edge->GetVertex(end)->GetPoint(), true);
                }
                // The curve runs between its vertices.
                const auto curve = edge->GetCurve()->GetPrimitive();
                ExpectNear(edge->GetVertex(0)->GetPoint(), curve->PointAtStart(), 1e-9);
                ExpectNear(edge->GetVertex(1)->GetPoint(), curve->PointAtEnd(), 1e-9);
            }
        }
        EXPECT_EQ(edges.size(), 12u);
        EXPECT_EQ(vertices.size(), 8u);
        ExpectNear(ON_3dPoint(0, 0, 0), box.m_min, 1e-9);
        ExpectNear(ON_3dPoint(1000, 2000, 3000), box.m_max, 1e-9);
        // The rest of the file reads as without the box; the second instance
        // on a layer is numbered.
        EXPECT_EQ(added[1]->GetName(), L"Wall (2)");
        EXPECT_EQ(out.extra.at(added[1]->GetChildBody().get()).m_objectName, L"quad");
    }
}

TEST(VyxRhinoIO, ReadsMeshesPointsLayersAndBlocksOfRhinoFiles)
{
    for (int version : {2, 3, 4}) {
        SCOPED_TRACE(version);
        Converted out;
        VyxRhinoIO io;
        io.Import(NoBrepFixture(version).c_str(), out.model, &out.extra);
        const Instances added = out.Added();
        // Version 2 files have no blocks.
        ASSERT_EQ(added.size(), version == 2 ? 2u : 3u);
        EXPECT_EQ(added[0]->GetName(), L"Wall");
        EXPECT_TRUE(added[0]->IsVisible());
        const auto mesh = OnlyShape<VymMesh>(added[0]);
        ASSERT_TRUE(mesh);
        // A quad in metres: two triangles, in millimetres.
        const std::vector<ON_3dPoint> corners = {{0, 0, 0},       {1000, 0, 0},    {1000, 1000, 0},
                                                 {0, 0, 0},       {1000, 1000, 0}, {0, 1000, 0}};
        EXPECT_EQ(TriangleCorners(*mesh->GetPrimitive()), corners);
        EXPECT_EQ(out.extra.at(added[0]->GetChildBody().get()).m_objectName, L"quad");
        EXPECT_EQ(out.extra.at(added[0]->GetChildBody().get()).m_layerName, L"Wall");

        EXPECT_EQ(added[1]->GetName(), L"Hidden");
        EXPECT_FALSE(added[1]->IsVisible());
        auto vertex = OnlyShape<VymVertex>(added[1]);
        ASSERT_TRUE(vertex);
        ExpectNear(ON_3dPoint(1000, 2000, 3000), vertex->GetPoint());
        if (version == 2)
            continue;
        EXPECT_EQ(added[2]->GetName(), L"Wall (2)");
        EXPECT_EQ(added[2]->GetChildBody()->GetName(), L"placed");
        vertex = OnlyShape<VymVertex>(added[2]);
        ASSERT_TRUE(vertex);
        ExpectNear(ON_3dPoint(5000, 10000, 0), vertex->GetPoint());
    }
}

// Reads an archive image the way the outside road does.
bool ReadImage(const std::vector<char>& bytes, ONX_Model& onx)
{
    RhinoMemoryArchive archive(bytes.data(), bytes.size());
    return onx.Read(archive);
}

TEST(VyxRhinoIO, DamagedFilesEndWithAReadFailure)
{
    const std::vector<char> good = FileBytes(NoBrepFixture(4));
    ASSERT_GT(good.size(), 3000u);
    {
        ONX_Model onx;
        ASSERT_TRUE(ReadImage(good, onx));
        EXPECT_EQ(onx.m_3dm_file_version, 4);
        EXPECT_EQ(onx.m_settings.m_ModelUnitsAndTolerances.m_unit_system, static_cast<unsigned>(ON::meters));
        EXPECT_EQ(onx.m_layer_table.size(), 3u);
        EXPECT_EQ(onx.m_object_table.size(), 4u);
    }
    // Offsets of the first bytes of a few chunks, found by their typecodes.
    const auto find = [&good](uint32_t typecode) {
        for (size_t i = 32; i + 4 <= good.size(); ++i) {
            uint32_t value;
            std::memcpy(&value, good.data() + i, 4);
            if (value == typecode)
                return i;
        }
        ADD_FAILURE() << "no chunk " << typecode;
        return size_t{0};
    };
    const size_t layerRecord = find(0x20008050u);
    const size_t objectRecord = find(0x20008070u);
    struct Case
    {
        const char* what;
        std::vector<char> bytes;
    };
    std::vector<Case> cases;
    for (size_t cut : {size_t{40}, layerRecord + 20, objectRecord + 100, good.size() - 1, good.size() - 12})
        cases.push_back({"cut", std::vector<char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut))});
    std::vector<char> bad = good;
    bad[layerRecord + 40] ^= 0x10; // inside the first layer record: its CRC no longer matches
    cases.push_back({"crc", bad});
    bad = good;
    const uint32_t huge = 0x7FFFFFF0u;
    std::memcpy(bad.data() + objectRecord + 4, &huge, 4); // a record longer than the file
    cases.push_back({"length", bad});
    for (const char* field : {"       1", "       5", "      49", "       x"}) {
        bad = good;
        std::memcpy(bad.data() + 24, field, 8); // versions this reader does not read
        cases.push_back({field, bad});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ONX_Model onx;
        EXPECT_FALSE(ReadImage(c.bytes, onx));
    }
    // A file that is newer than the reader tells its version.
    bad = good;
    std::memcpy(bad.data() + 24, "      60", 8);
    ONX_Model onx;
    EXPECT_TRUE(ReadImage(bad, onx));
    EXPECT_EQ(onx.m_3dm_file_version, 60);
    // The header check reads only the last two bytes of the version field,
    // so 100 is taken for an old file; the reader then names the version.
    TempDir dir;
    std::memcpy(bad.data() + 24, "     100", 8);
    dir.Write("hundred.3dm", std::string(bad.begin(), bad.end()));
    std::memcpy(bad.data() + 24, "       7", 8);
    dir.Write("seven.3dm", std::string(bad.begin(), bad.end()));
    Converted out;
    VyxRhinoIO io;
    const std::wstring hundred = dir.Path("hundred.3dm").wstring();
    EXPECT_EQ(RuntimeErrorText([&] { io.Import(hundred.c_str(), out.model, nullptr); }),
              "3dm version 10.0 is not supported\nsupported version is under 4.0\n");
    const std::wstring seven = dir.Path("seven.3dm").wstring();
    EXPECT_EQ(RuntimeErrorText([&] { io.Import(seven.c_str(), out.model, nullptr); }), "fail to read from a binary file");
    cases.front().bytes.resize(40);
    dir.Write("cut.3dm", std::string(cases.front().bytes.begin(), cases.front().bytes.end()));
    const std::wstring cut = dir.Path("cut.3dm").wstring();
    EXPECT_EQ(RuntimeErrorText([&] { io.Import(cut.c_str(), out.model, nullptr); }), "fail to read from a binary file");
    EXPECT_TRUE(out.Added().empty());
}

// B-rep records cut anywhere, with a bad CRC, of the first releases'
// version or with counts no record could hold end the read cleanly, before
// anything is allocated for them.
TEST(VyxRhinoIO, DamagedBrepRecordsFailTheRead)
{
    const std::vector<char> good = FileBytes(Fixture(4));
    // The brep's class id as stored, then the data chunk of its object frame.
    const std::string brepClass("\xC5\xDB\xB5\x60\x60\xE6\xD3\x11\xBF\xE4\x00\x10\x83\x01\x22\xF0", 16);
    const auto id = std::search(good.begin(), good.end(), brepClass.begin(), brepClass.end());
    ASSERT_NE(id, good.end());
    const auto word = [&good](size_t at) {
        uint32_t value = 0;
        std::memcpy(&value, good.data() + at, 4);
        return value;
    };
    size_t frame = static_cast<size_t>(id - good.begin());
    while (frame + 8 < good.size() && word(frame) != 0x0002FFFCu)
        ++frame;
    ASSERT_LT(frame + 8, good.size());
    const size_t version = frame + 8;
    EXPECT_EQ(static_cast<unsigned char>(good[version]) >> 4, 3);
    // Its eight lists: 2-D curves, 3-D curves, surfaces, vertices, edges,
    // trims, loops, faces; each an anonymous chunk holding a version byte
    // and a count.
    std::vector<size_t> lists;
    for (size_t at = version + 1; lists.size() < 8; at += 8 + word(at + 4)) {
        ASSERT_EQ(word(at), 0x40008000u);
        lists.push_back(at);
    }
    const auto withCount = [&](size_t list, uint32_t count) {
        std::vector<char> bytes = good;
        std::memcpy(bytes.data() + lists[list] + 9, &count, 4);
        return bytes;
    };
    std::vector<std::pair<std::string, std::vector<char>>> cases;
    for (size_t list = 0; list < lists.size(); ++list)
        for (size_t offset : {size_t{5}, size_t{13}, size_t{60}})
            cases.emplace_back("cut in list " + std::to_string(list) + " at " + std::to_string(offset),
                               std::vector<char>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(lists[list] + offset)));
    std::vector<char> bad = good;
    bad[lists[4] + 30] ^= 0x01;
    cases.emplace_back("crc of the edges", bad);
    bad = good;
    bad[version] = 0x20;
    cases.emplace_back("version 2.0", bad);
    cases.emplace_back("huge trim count", withCount(5, 0x7FFFFFFFu));
    cases.emplace_back("huge surface count", withCount(2, 0x7FFFFFFFu));
    cases.emplace_back("negative vertex count", withCount(3, 0xFFFFFFFFu));
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        ONX_Model onx;
        EXPECT_FALSE(ReadImage(bytes, onx));
    }
    // The sound file reads the box with its lists as written.
    ONX_Model onx;
    ASSERT_TRUE(ReadImage(good, onx));
    const ON_Brep* brep = nullptr;
    for (const ONX_Model_Object& object : onx.m_object_table)
        if (const ON_Brep* b = ON_Brep::Cast(object.m_object.get()))
            brep = b;
    ASSERT_TRUE(brep);
    EXPECT_EQ(brep->m_V.size(), 8u);
    EXPECT_EQ(brep->m_E.size(), 12u);
    EXPECT_EQ(brep->m_T.size(), 24u);
    EXPECT_EQ(brep->m_L.size(), 6u);
    EXPECT_EQ(brep->m_F.size(), 6u);
    EXPECT_EQ(brep->m_S.size(), 6u);
    for (const auto& surface : brep->m_S)
        EXPECT_TRUE(surface);
    for (const ON_BrepTrim& trim : brep->m_T) {
        EXPECT_EQ(trim.m_type, ON_BrepTrim::mated);
        EXPECT_TRUE(ON_Brep::IsValidIndex(brep->m_C2, trim.m_c2i));
    }
}

TEST(VyxRhinoIO, MeshRecordsWithImpossibleCountsAreRefused)
{
    // The mesh record's vertex count sits right after its version byte; a
    // count far beyond the record must fail before anything is allocated.
    std::vector<char> bytes = FileBytes(NoBrepFixture(4));
    const char meshClass[] = {'\xE4', '\xD4', '\xD7', '\x4E'}; // first bytes of ON_Mesh's class id
    size_t at = 0;
    for (size_t i = 0; i + 4 <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, meshClass, 4) == 0) {
            at = i;
            break;
        }
    }
    ASSERT_NE(at, 0u);
    // The class-data chunk follows the 16-byte id and its 4-byte CRC: 8 bytes
    // of header, the version byte, then the vertex count.
    const size_t countAt = at + 16 + 4 + 8 + 1;
    for (int32_t count : {std::numeric_limits<int32_t>::max(), -5, 1000000}) {
        SCOPED_TRACE(count);
        std::vector<char> bad = bytes;
        std::memcpy(bad.data() + countAt, &count, 4);
        ONX_Model onx;
        EXPECT_FALSE(ReadImage(bad, onx));
    }
}

// Reads through the protected byte reader.
class OpenMemoryArchive : public RhinoMemoryArchive
{
public:
    using RhinoMemoryArchive::Read;
    using RhinoMemoryArchive::RhinoMemoryArchive;
};

TEST(RhinoMemoryArchive, ReadsAndSeeksOnlyInsideTheBlock)
{
    const unsigned char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    OpenMemoryArchive archive(bytes, sizeof bytes);
    unsigned char out[8] = {};
    EXPECT_EQ(archive.Read(0, out), 0u);
    EXPECT_EQ(archive.Read(3, out), 3u);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(archive.Read(6, out), 0u);
    EXPECT_EQ(archive.CurrentPosition(), 3u);
    // A count so large that position + count wraps around must not pass.
    EXPECT_EQ(archive.Read(std::numeric_limits<size_t>::max() - 1, out), 0u);
    EXPECT_EQ(archive.CurrentPosition(), 3u);
    EXPECT_FALSE(archive.SeekFromCurrentPosition(-4));
    EXPECT_FALSE(archive.SeekFromCurrentPosition(6));
    EXPECT_TRUE(archive.SeekFromCurrentPosition(-3));
    EXPECT_EQ(archive.CurrentPosition(), 0u);
    EXPECT_FALSE(archive.AtEnd());
    EXPECT_FALSE(archive.SeekFromStartOfFile(9));
    EXPECT_TRUE(archive.SeekFromStartOfFile(8));
    EXPECT_TRUE(archive.AtEnd());
    EXPECT_EQ(archive.Read(1, out), 0u);
}

TEST(VyxRhinoConversion, RefusesAModelWithoutTopAssembly)
{
    Converted out;
    out.model->GetRootInstance()->SetChildAssembly(nullptr);
    ONX_Model onx;
    AddLayer(onx, L"Wall");
    AddObject(onx, new ON_Point(ON_3dPoint(1, 2, 3)), OnLayer(0));
    EXPECT_EQ(RuntimeErrorText([&] { Convert(out, onx); }), "cannot find top asm. invalid model structure.");
}

TEST(VyxRhinoConversion, InstancesAreNamedAfterTheirLayerAndHiddenWithIt)
{
    ONX_Model onx;
    AddLayer(onx, L"Wall");
    AddLayer(onx, L"Roof", false);
    ON_3dmObjectAttributes named = OnLayer(0);
    named.m_name = L"first";
    named.m_url = L"http://example.com/a";
    AddObject(onx, new ON_Point(ON_3dPoint(1, 2, 3)), named);
    AddObject(onx, new ON_Point(ON_3dPoint(4, 5, 6)), OnLayer(1));
    AddObject(onx, new ON_Point(ON_3dPoint(7, 8, 9)), OnLayer(0));
    ON_3dmObjectAttributes hidden = OnLayer(0);
    hidden.m_bVisible = false;
    AddObject(onx, new ON_Point(), hidden);
    // A layer index that names no layer, and objects of kinds not converted.
    AddObject(onx, new ON_Point(), OnLayer(7));
    AddObject(onx, new ON_NurbsSurface(), OnLayer(0));
    AddObject(onx, new ON_LineCurve(), OnLayer(0));

    Converted out;
    Convert(out, onx);
    const Instances added = out.Added();
    ASSERT_EQ(added.size(), 5u);
    const std::vector<std::wstring> names = {L"Wall", L"Roof", L"Wall (2)", L"Wall (3)", L""};
    const std::vector<bool> visible = {true, false, true, false, true};
    for (size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(added[i]->GetName(), names[i]);
        EXPECT_EQ(added[i]->IsVisible(), visible[i]);
    }
    auto vertex = OnlyShape<VymVertex>(added[2]);
    ASSERT_TRUE(vertex);
    ExpectNear(ON_3dPoint(7, 8, 9), vertex->GetPoint());

    const VymBody* body = added[0]->GetChildBody().get();
    EXPECT_EQ(added[0]->GetChildBody()->GetName(), L"first");
    ASSERT_EQ(out.extra.count(const_cast<VymBody*>(body)), 1u);
    const auto& info = out.extra.at(const_cast<VymBody*>(body));
    EXPECT_EQ(info.m_layerName, L"Wall");
    EXPECT_EQ(info.m_objectName, L"first");
    EXPECT_EQ(info.m_objectUrl, L"http://example.com/a");
    std::wstring id;
    UuidToStringW(&named.m_uuid, &id);
    EXPECT_EQ(info.m_objectId, id);
    EXPECT_EQ(info.m_objectId.size(), 36u);
    EXPECT_EQ(out.extra.size(), 5u);
}

TEST(VyxRhinoConversion, FreeCurvesBecomeEdgesInMillimetresOnlyWhenAskedFor)
{
    struct Case
    {
        unsigned int units;
        double metresPerCustomUnit;
        double scale;
    };
    const std::vector<Case> cases = {
        {ON::no_unit_system, 1.0, 1.0},
        {ON::millimeters, 1.0, 1.0},
        {ON::meters, 1.0, 1000.0},
        {ON::microinches, 1.0, 25.4 * 1e-6},
        {ON::feet, 1.0, 304.79999999999995},
        {ON::miles, 1.0, 1609344.0},
        // A custom unit is stored as its length in metres.
        {ON::custom_unit_system, 0.25, 250.0},
        {ON::custom_unit_system, 0.0, 1.0},
        {ON::custom_unit_system, -2.0, 1.0},
        {ON::custom_unit_system, std::numeric_limits<double>::quiet_NaN(), 1.0},
        {ON::custom_unit_system, 1e308, 1.0},
        {99, 1.0, 1.0},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ONX_Model onx;
        onx.m_settings.m_ModelUnitsAndTolerances.m_unit_system = cases[i].units;
        onx.m_settings.m_ModelUnitsAndTolerances.m_custom_unit_scale = cases[i].metresPerCustomUnit;
        AddLayer(onx, L"Lines");
        ON_3dmObjectAttributes red = OnLayer(0);
        red.m_color = ON_Color(255, 0, 0);
        AddObject(onx, new ON_LineCurve(ON_3dPoint(1, 2, 3), ON_3dPoint(2, 2, 3)), red);
        ON_Mesh* mesh = new ON_Mesh();
        mesh->m_V = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        mesh->m_F.push_back(ON_MeshFace{{0, 1, 2, 2}});
        AddObject(onx, mesh, OnLayer(0));

        Converted skipped;
        Convert(skipped, onx);
        EXPECT_EQ(skipped.Added().size(), 1u);

        Converted out;
        Convert(out, onx, true);
        const Instances added = out.Added();
        ASSERT_EQ(added.size(), 2u);
        auto edge = OnlyShape<VymEdge>(added[0]);
        ASSERT_TRUE(edge && edge->GetCurve());
        EXPECT_EQ(edge->GetColor(), ON_Color(255, 0, 0));
        const auto curve = edge->GetCurve()->GetPrimitive();
        const double s = cases[i].scale;
        ExpectNear(ON_3dPoint(1 * s, 2 * s, 3 * s), curve->PointAtStart(), 1e-9 * s);
        ExpectNear(ON_3dPoint(2 * s, 2 * s, 3 * s), curve->PointAtEnd(), 1e-9 * s);
        // Meshes come in the same unit as the curves.
        auto shape = OnlyShape<VymMesh>(added[1]);
        ASSERT_TRUE(shape);
        ON_BoundingBox box;
        ASSERT_TRUE(shape->GetPrimitive()->CalcBoundingBox(box));
        ExpectNear(ON_3dPoint(s, s, s), box.m_max, 1e-9 * s);
    }
}

TEST(VyxRhinoConversion, MeshesSplitQuadsAndKeepOnlyCompleteAttributes)
{
    struct Case
    {
        bool vertexNormals;
        bool faceNormals;
        size_t colours;
        bool texture;
    };
    const std::vector<Case> cases = {
        {false, false, 0, false}, {true, false, 4, true}, {false, true, 3, false}, {true, true, 0, true}};
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto* mesh = new ON_Mesh();
        mesh->m_V = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        // One quad, then faces that name a missing vertex, a negative one or
        // repeat a corner: those are left out.
        mesh->m_F = {ON_MeshFace{{0, 1, 2, 3}}, ON_MeshFace{{0, 1, 9, 9}}, ON_MeshFace{{0, -1, 2, 2}},
                     ON_MeshFace{{0, 0, 2, 2}}};
        if (cases[i].vertexNormals)
            mesh->m_N.assign(4, ON_3fVector(0, 0, 1));
        if (cases[i].faceNormals)
            mesh->m_FN.assign(4, ON_3fVector(0, 0, -1));
        for (size_t c = 0; c < cases[i].colours; ++c)
            mesh->m_C.push_back(ON_Color(static_cast<int>(c) * 10, 0, 0));
        if (cases[i].texture)
            mesh->m_T = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        ONX_Model onx;
        AddObject(onx, mesh, OnLayer(0));
        Converted out;
        Convert(out, onx);
        ASSERT_EQ(out.Added().size(), 1u);
        const auto shape = OnlyShape<VymMesh>(out.Added()[0]);
        ASSERT_TRUE(shape);
        const VyaMeshPrimitive& primitive = *shape->GetPrimitive();
        const std::vector<ON_3dPoint> expected = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        EXPECT_EQ(TriangleCorners(primitive), expected);

        const auto normals = primitive.GetNormalArray();
        ASSERT_TRUE(normals);
        const bool perCorner = primitive.GetNormalIndexArray()->index() == VyaMeshPrimitive::kPerCorner;
        EXPECT_EQ(perCorner, cases[i].vertexNormals);
        const double z = cases[i].vertexNormals ? 1.0 : cases[i].faceNormals ? -1.0 : 1.0;
        for (const ON_3dVector& n : *normals)
            ExpectNear(ON_3dVector(0, 0, z), n);

        const bool coloured = cases[i].colours == 4;
        EXPECT_EQ(primitive.GetColorArray() != nullptr, coloured);
        if (coloured) {
            const auto& index = std::get<VyaMeshPrimitive::kPerCorner>(*primitive.GetColorIndexArray());
            EXPECT_EQ((*primitive.GetColorArray())[index[1][2]], ON_Color(30, 0, 0));
        }
        EXPECT_EQ(primitive.GetTextureUVArray() != nullptr, cases[i].texture);
        if (cases[i].texture) {
            EXPECT_EQ(primitive.GetTextureUVIndexArray(), primitive.GetVertexIndexArray());
        }
    }
}

TEST(VyxRhinoConversion, MaterialsComeFromLayerOrObjectAndTexturesFromTheFileFolder)
{
    ONX_Model onx;
    ON_Material wood;
    wood.m_diffuse = ON_Color(10, 20, 30);
    wood.SetShine(ON_Material::MaxShine()); // Rhino's glossiest
    ON_Texture bump;
    bump.m_type = ON_Texture::bump_texture;
    bump.m_filename = L"bump.png";
    ON_Texture bitmap;
    bitmap.m_filename = L"tex\\wood.png";
    wood.m_textures = {bump, bitmap};
    onx.m_material_table.push_back(wood);
    ON_Material stone;
    ON_Texture absolute;
    absolute.m_type = ON_Texture::transparency_texture;
    absolute.m_filename = L"/srv/stone.png";
    stone.m_textures = {absolute};
    onx.m_material_table.push_back(stone);
    AddLayer(onx, L"Plain");
    onx.m_layer_table[0].SetColor(ON_Color(1, 2, 3));
    onx.m_layer_table[0].SetRenderMaterialIndex(5); // names no material
    AddLayer(onx, L"Wooden");
    onx.m_layer_table[1].SetRenderMaterialIndex(0);

    const auto addMesh = [&](const ON_3dmObjectAttributes& attributes) {
        auto* mesh = new ON_Mesh();
        mesh->m_V = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->m_F.push_back(ON_MeshFace{{0, 1, 2, 2}});
        AddObject(onx, mesh, attributes);
    };
    addMesh(OnLayer(0));
    addMesh(OnLayer(1));
    ON_3dmObjectAttributes own = OnLayer(0);
    own.m_material_source = ON::material_from_object;
    own.m_material_index = 1;
    addMesh(own);

    Converted out;
    Convert(out, onx, false, L"/data/part.3dm");
    const Instances added = out.Added();
    ASSERT_EQ(added.size(), 3u);
    const auto plain = OnlyShape<VymMesh>(added[0]);
    const auto wooden = OnlyShape<VymMesh>(added[1]);
    const auto stony = OnlyShape<VymMesh>(added[2]);

    const auto plainMaterial = plain->GetMaterial()->GetPrimitive(0);
    EXPECT_EQ(plainMaterial->m_material_index, -1);
    EXPECT_EQ(plainMaterial->m_diffuse, ON_Color(1, 2, 3, 255));
    EXPECT_EQ(plainMaterial->m_ambient.Alpha(), 255);
    EXPECT_EQ(plainMaterial->m_transparent.Alpha(), 0);
    EXPECT_FALSE(plain->GetTexture());

    const auto woodMaterial = wooden->GetMaterial()->GetPrimitive(0);
    EXPECT_EQ(woodMaterial->m_material_index, 0);
    EXPECT_EQ(woodMaterial->m_diffuse, ON_Color(10, 20, 30, 255));
    // Rhino's shine grows with the gloss, the program's falls with it: the
    // glossy wood is drawn glossy (Shine 0), the layer's default matte.
    EXPECT_DOUBLE_EQ(woodMaterial->Shine(), 0.0);
    EXPECT_DOUBLE_EQ(plainMaterial->Shine(), ON_Material::MaxShine());
    // The bitmap texture is taken before the first one; the mesh's material
    // then forgets its textures.
    auto texture = boost::dynamic_pointer_cast<VymFileTexture>(wooden->GetTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetTextureFilePath(), L"/data/tex/wood.png");
    EXPECT_TRUE(woodMaterial->m_textures.empty());

    texture = boost::dynamic_pointer_cast<VymFileTexture>(stony->GetTexture());
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetTextureFilePath(), L"/srv/stone.png");
    EXPECT_EQ(stony->GetMaterial()->GetPrimitive(0)->m_material_index, 1);
}

TEST(VyxRhinoConversion, ReferencesCopyStaticDefinitionsTransformed)
{
    ONX_Model onx;
    AddLayer(onx, L"Blocks");
    ON_InstanceDefinition block;
    block.m_uuid = NewId();
    ON_InstanceDefinition linked = block;
    linked.m_uuid = NewId();
    linked.m_idef_update_type = ON_InstanceDefinition::linked_def;
    for (double x : {1.0, 2.0}) {
        ON_3dmObjectAttributes member = OnLayer(0);
        member.m_mode = ON::idef_object;
        block.m_object_uuid.push_back(member.m_uuid);
        linked.m_object_uuid.push_back(member.m_uuid);
        AddObject(onx, new ON_Point(ON_3dPoint(x, 0, 0)), member);
    }
    // A reference inside the definition adds nothing.
    ON_3dmObjectAttributes nested = OnLayer(0);
    nested.m_mode = ON::idef_object;
    block.m_object_uuid.push_back(nested.m_uuid);
    auto* inner = new ON_InstanceRef();
    inner->m_instance_definition_uuid = block.m_uuid;
    AddObject(onx, inner, nested);
    onx.m_idef_table = {block, linked};

    for (double dy : {10.0, 20.0}) {
        auto* reference = new ON_InstanceRef();
        reference->m_instance_definition_uuid = block.m_uuid;
        reference->m_xform = ON_Xform::IdentityTransformation;
        reference->m_xform.Translation(0, dy, 0);
        AddObject(onx, reference, OnLayer(0));
    }
    auto* toLinked = new ON_InstanceRef();
    toLinked->m_instance_definition_uuid = linked.m_uuid;
    AddObject(onx, toLinked, OnLayer(0));
    auto* toNothing = new ON_InstanceRef();
    toNothing->m_instance_definition_uuid = NewId();
    AddObject(onx, toNothing, OnLayer(0));

    Converted out;
    Convert(out, onx);
    const Instances added = out.Added();
    ASSERT_EQ(added.size(), 4u);
    const std::vector<ON_3dPoint> expected = {{1, 10, 0}, {2, 10, 0}, {1, 20, 0}, {2, 20, 0}};
    for (size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(i);
        const auto vertex = OnlyShape<VymVertex>(added[i]);
        ASSERT_TRUE(vertex);
        ExpectNear(expected[i], vertex->GetPoint());
    }
    EXPECT_EQ(added[3]->GetName(), L"Blocks (4)");
}

// A brep of one planar face with a square outer loop, consistent in every
// index; the cases below damage one index at a time.
ON_Brep* SquareBrep()
{
    auto* brep = new ON_Brep();
    auto* surface = new ON_NurbsSurface(3, false, 2, 2, 2, 2);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            surface->SetCV(i, j, ON_3dPoint(i, j, 0));
    surface->SetKnot(0, 0, 0.0);
    surface->SetKnot(0, 1, 1.0);
    surface->SetKnot(1, 0, 0.0);
    surface->SetKnot(1, 1, 1.0);
    brep->m_S.emplace_back(surface);
    const ON_3dPoint corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (const ON_3dPoint& p : corners) {
        ON_BrepVertex v;
        v.point = p;
        brep->m_V.push_back(v);
    }
    ON_BrepLoop loop;
    loop.m_type = ON_BrepLoop::outer;
    loop.m_fi = 0;
    for (int k = 0; k < 4; ++k) {
        brep->m_C3.emplace_back(new ON_LineCurve(corners[k], corners[(k + 1) % 4]));
        brep->m_C2.emplace_back(new ON_LineCurve(corners[k], corners[(k + 1) % 4]));
        ON_BrepEdge edge;
        edge.m_c3i = k;
        edge.m_vi[0] = k;
        edge.m_vi[1] = (k + 1) % 4;
        brep->m_E.push_back(edge);
        ON_BrepTrim trim;
        trim.m_c2i = k;
        trim.m_ei = k;
        trim.m_vi[0] = k;
        trim.m_vi[1] = (k + 1) % 4;
        trim.m_li = 0;
        brep->m_T.push_back(trim);
        loop.m_ti.push_back(k);
    }
    brep->m_L.push_back(loop);
    ON_BrepFace face;
    face.m_si = 0;
    face.m_li = {0};
    brep->m_F.push_back(face);
    return brep;
}

TEST(VyxRhinoConversion, DamagedBrepsAreRefusedBeforeAnythingIsMade)
{
    struct Case
    {
        void (*damage)(ON_Brep&);
        const char* error;
    };
    const std::vector<Case> cases = {
        {[](ON_Brep& b) { b.m_F[0].m_si = 1; }, "ERROR: invalid brep.m_F[0].m_si\n"},
        {[](ON_Brep& b) { b.m_F[0].m_si = -1; }, "ERROR: invalid brep.m_F[0].m_si\n"},
        {[](ON_Brep& b) { b.m_S[0].reset(); }, "ERROR: invalid brep.m_S[0] is nullptr\n"},
        {[](ON_Brep& b) { b.m_C2[2].reset(); }, "ERROR: invalid brep.m_C2[2] is nullptr\n"},
        {[](ON_Brep& b) { b.m_E[1].m_c3i = 4; }, "ERROR: invalid brep.m_E[1].m_c3i\n"},
        {[](ON_Brep& b) { b.m_F[0].m_li = {3}; }, "ERROR: invalid brep.m_F[0].m_li\n"},
        {[](ON_Brep& b) { b.m_L[0].m_ti.push_back(-2); }, "ERROR: invalid brep.m_L[0].m_ti\n"},
        {[](ON_Brep& b) { b.m_T[3].m_ei = 9; }, "ERROR: invalid brep.m_T[3].m_ei\n"},
        {[](ON_Brep& b) { b.m_E[2].m_vi[1] = 4; }, "ERROR: invalid brep.m_E[2].m_vi\n"},
        {[](ON_Brep& b) {
             b.m_T[0].m_ei = -1;
             b.m_T[0].m_vi[0] = 100;
         },
         "ERROR: invalid brep.m_T[0].m_vi\n"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        ONX_Model onx;
        ON_Brep* brep = SquareBrep();
        cases[i].damage(*brep);
        AddObject(onx, brep, OnLayer(0));
        Converted out;
        EXPECT_EQ(RuntimeErrorText([&] { Convert(out, onx); }), cases[i].error);
        EXPECT_TRUE(out.Added().empty());
    }
    // A sound brep becomes a body of one face bounded by its four edges.
    ONX_Model onx;
    AddObject(onx, SquareBrep(), OnLayer(0));
    Converted out;
    ASSERT_NO_THROW(Convert(out, onx));
    ASSERT_EQ(out.Added().size(), 1u);
    VyaElementCollectVisitor<VymFace> faces;
    VyaElementCollectVisitor<VymEdge> edges;
    out.Added().front()->Traverse(faces);
    out.Added().front()->Traverse(edges);
    EXPECT_EQ(faces.GetElements().size(), 1u);
    EXPECT_EQ(edges.GetElements().size(), 4u);
}


// A file whose B-rep refers to elements it does not have is refused by the
// read, with the conversion's text, before a model is touched: the import
// command resets the user's model between the read and the conversion.
TEST(VyxRhinoIO, ADamagedBrepFailsTheReadBeforeAnyModelChanges)
{
    ONX_Model onx;
    AddLayer(onx, L"Parts");
    auto* mesh = new ON_Mesh();
    mesh->m_V = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    mesh->m_F.push_back(ON_MeshFace{{0, 1, 2, 2}});
    AddObject(onx, mesh, OnLayer(0));
    ON_Brep* brep = SquareBrep();
    brep->m_E[1].m_c3i = 4;
    AddObject(onx, brep, OnLayer(0));
    RhinoMemoryWriter writer;
    ASSERT_TRUE(onx.Write(writer, 4, "damaged"));
    TempDir dir;
    const std::wstring path =
        dir.Write("damaged.3dm", std::string(writer.Bytes().begin(), writer.Bytes().end()));
    ONX_Model read;
    EXPECT_EQ(RuntimeErrorText([&] { VyxRhinoIO::Read(path.c_str(), read); }), "ERROR: invalid brep.m_E[1].m_c3i\n");
    Converted out;
    const size_t before = out.Top()->GetChildInstances().size();
    VyxRhinoIO io;
    EXPECT_EQ(RuntimeErrorText([&] { io.Import(path.c_str(), out.model, nullptr); }), "ERROR: invalid brep.m_E[1].m_c3i\n");
    EXPECT_EQ(out.Top()->GetChildInstances().size(), before);
}

// The corners of the box around an instance's body (B-rep vertices, mesh
// vertices and points alike).
ON_BoundingBox BodyBox(const boost::intrusive_ptr<VymInstance>& instance)
{
    ON_BoundingBox box;
    EXPECT_TRUE(instance->GetChildBody() && instance->GetChildBody()->GetBoundingBox(box, false, false));
    return box;
}

ON_InstanceRef* Reference(const ON_UUID& definition, double dx, double dy, double dz)
{
    auto* reference = new ON_InstanceRef();
    reference->m_instance_definition_uuid = definition;
    reference->m_xform = ON_Xform::IdentityTransformation;
    reference->m_xform.Translation(dx, dy, dz);
    return reference;
}

// Adds an object to a definition (made a member of it).
void AddMember(ONX_Model& onx, ON_InstanceDefinition& definition, ON_Object* object)
{
    ON_3dmObjectAttributes member = OnLayer(0);
    member.m_mode = ON::idef_object;
    definition.m_object_uuid.push_back(member.m_uuid);
    AddObject(onx, object, member);
}

// A file in metres or inches: a B-rep, a mesh, a point and blocks of each
// placed by references land where they lie against each other in the file.
TEST(VyxRhinoConversion, EveryKindOfObjectComesInTheSameLengthUnit)
{
    for (const auto& [units, s] : {std::pair{ON::meters, 1000.0}, std::pair{ON::inches, 25.4}}) {
        SCOPED_TRACE(s);
        ONX_Model onx;
        onx.m_settings.m_ModelUnitsAndTolerances.m_unit_system = units;
        AddLayer(onx, L"Parts");
        auto* mesh = new ON_Mesh();
        mesh->m_V = {{1, 1, 0}, {2, 1, 0}, {1, 2, 0}};
        mesh->m_F.push_back(ON_MeshFace{{0, 1, 2, 2}});
        ON_InstanceDefinition block;
        block.m_uuid = NewId();
        AddMember(onx, block, SquareBrep());
        AddMember(onx, block, mesh->Duplicate());
        AddMember(onx, block, new ON_Point(ON_3dPoint(3, 0, 0)));
        onx.m_idef_table = {block};
        AddObject(onx, SquareBrep(), OnLayer(0));
        AddObject(onx, mesh, OnLayer(0));
        AddObject(onx, new ON_Point(ON_3dPoint(1, 2, 3)), OnLayer(0));
        AddObject(onx, Reference(block.m_uuid, 0, 0, 4), OnLayer(0));

        Converted out;
        Convert(out, onx);
        const Instances added = out.Added();
        ASSERT_EQ(added.size(), 6u);
        const std::vector<std::pair<ON_3dPoint, ON_3dPoint>> expected = {
            {{0, 0, 0}, {1, 1, 0}}, {{1, 1, 0}, {2, 2, 0}}, {{1, 2, 3}, {1, 2, 3}},
            {{0, 0, 4}, {1, 1, 4}}, {{1, 1, 4}, {2, 2, 4}}, {{3, 0, 4}, {3, 0, 4}}};
        for (size_t i = 0; i < added.size(); ++i) {
            SCOPED_TRACE(i);
            const ON_BoundingBox box = BodyBox(added[i]);
            ExpectNear(expected[i].first * s, box.m_min, 1e-9 * s);
            ExpectNear(expected[i].second * s, box.m_max, 1e-9 * s);
        }
    }
}

// Blocks inside blocks are placed by both references, embedded blocks are
// read as static ones, and a block that holds itself adds its own objects
// once.
TEST(VyxRhinoConversion, NestedAndEmbeddedBlocksAreExpanded)
{
    ONX_Model onx;
    AddLayer(onx, L"Blocks");
    ON_InstanceDefinition inner, outer, loop;
    inner.m_uuid = NewId();
    outer.m_uuid = NewId();
    loop.m_uuid = NewId();
    outer.m_idef_update_type = ON_InstanceDefinition::embedded_def;
    AddMember(onx, inner, new ON_Point(ON_3dPoint(1, 0, 0)));
    AddMember(onx, outer, new ON_Point(ON_3dPoint(0, 0, 1)));
    AddMember(onx, outer, Reference(inner.m_uuid, 0, 10, 0));
    AddMember(onx, loop, new ON_Point(ON_3dPoint(0, 0, 7)));
    AddMember(onx, loop, Reference(loop.m_uuid, 1, 0, 0));
    // A member named by the nil id is no object, even beside an object
    // whose id is nil.
    ON_3dmObjectAttributes unnamed = OnLayer(0);
    unnamed.m_uuid = ON_nil_uuid;
    unnamed.m_mode = ON::idef_object;
    AddObject(onx, new ON_Point(ON_3dPoint(0, 0, 99)), unnamed);
    inner.m_object_uuid.push_back(ON_nil_uuid);
    onx.m_idef_table = {inner, outer, loop};
    AddObject(onx, Reference(outer.m_uuid, 100, 0, 0), OnLayer(0));
    AddObject(onx, Reference(loop.m_uuid, 0, 0, 0), OnLayer(0));

    Converted out;
    Convert(out, onx);
    const Instances added = out.Added();
    ASSERT_EQ(added.size(), 3u);
    const std::vector<ON_3dPoint> expected = {{100, 0, 1}, {101, 10, 0}, {0, 0, 7}};
    for (size_t i = 0; i < added.size(); ++i) {
        SCOPED_TRACE(i);
        const auto vertex = OnlyShape<VymVertex>(added[i]);
        ASSERT_TRUE(vertex);
        ExpectNear(expected[i], vertex->GetPoint());
    }
}

// What the conversion leaves out is counted by kind, for the user to be
// told: surfaces, free curves when they are not read, objects of kinds the
// reader does not know (kept without object, with the type of their
// record), references to blocks whose objects live in another file or to
// no block at all. A file read whole leaves nothing to tell.
TEST(VyxRhinoConversion, ObjectsLeftOutAreCountedByKind)
{
    ONX_Model onx;
    AddLayer(onx, L"Parts");
    AddObject(onx, new ON_Point(ON_3dPoint(1, 2, 3)), OnLayer(0));
    AddObject(onx, new ON_NurbsSurface(), OnLayer(0));
    AddObject(onx, new ON_NurbsSurface(), OnLayer(0));
    AddObject(onx, new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0)), OnLayer(0));
    ONX_Model_Object unknown{nullptr, OnLayer(0)};
    unknown.m_record_type = ON::pointset_object;
    onx.m_object_table.push_back(std::move(unknown));
    ON_InstanceDefinition linked;
    linked.m_uuid = NewId();
    linked.m_idef_update_type = ON_InstanceDefinition::linked_def;
    onx.m_idef_table = {linked};
    AddObject(onx, Reference(linked.m_uuid, 0, 0, 0), OnLayer(0));
    AddObject(onx, Reference(NewId(), 0, 0, 0), OnLayer(0));

    ConvertingRhinoIO io(0.01, false);
    Converted out;
    io.ConvertModel(L"/data/part.3dm", onx, out.model, nullptr);
    EXPECT_EQ(out.Added().size(), 1u);
    const std::map<std::wstring, size_t> expected = {{L"サーフェス", 2},
                                                     {L"曲線", 1},
                                                     {L"点群", 1},
                                                     {L"別ファイルにあるブロックの参照", 1},
                                                     {L"定義のないブロックの参照", 1}};
    EXPECT_EQ(io.GetUnreadObjects(), expected);

    // Curves read when asked for; a second conversion counts afresh.
    ConvertingRhinoIO curves(0.01, true);
    Converted again;
    curves.ConvertModel(L"/data/part.3dm", onx, again.model, nullptr);
    EXPECT_EQ(curves.GetUnreadObjects().count(L"曲線"), 0u);
    EXPECT_EQ(curves.GetUnreadObjects().at(L"サーフェス"), 2u);

    ONX_Model whole;
    AddObject(whole, new ON_Point(), OnLayer(0));
    Converted plain;
    io.ConvertModel(L"/data/part.3dm", whole, plain.model, nullptr);
    EXPECT_TRUE(io.GetUnreadObjects().empty());
}

// An object of a class the reader does not know stays in the object table
// without object, with the type its record announces, so that the
// conversion can tell the user; the objects around it read as before.
class UnknownPointCloud : public ON_Object
{
public:
    explicit UnknownPointCloud(const ON_ClassId* id) : m_id(id) {}
    const ON_ClassId* ClassId() const override { return m_id; }
    ON::object_type ObjectType() const override { return ON::pointset_object; }
    bool Write(ON_BinaryArchive& archive) const override { return archive.WriteInt(7); }

private:
    ON_Object* Internal_DeepCopy() const override { return new UnknownPointCloud(m_id); }
    const ON_ClassId* m_id;
};

TEST(VyxRhinoIO, ObjectsOfUnknownClassesAreKeptWithTheirKind)
{
    std::vector<char> bytes;
    {
        auto id = std::make_unique<ON_ClassId>("UnknownPointCloud", "ON_Object", nullptr,
                                               "6A1E0C44-2B7D-4C0E-9E55-0F3B2C1D9A77");
        ONX_Model onx;
        AddLayer(onx, L"Parts");
        AddObject(onx, new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 2, 3)), OnLayer(0));
        AddObject(onx, new UnknownPointCloud(id.get()), OnLayer(0));
        AddObject(onx, new ON_LineCurve(ON_3dPoint(0, 0, 0), ON_3dPoint(4, 5, 6)), OnLayer(0));
        RhinoMemoryWriter writer;
        ASSERT_TRUE(onx.Write(writer, 4, "test"));
        bytes.assign(writer.Bytes().begin(), writer.Bytes().end());
    } // the class is no longer known when the file is read
    ONX_Model read;
    ASSERT_TRUE(ReadImage(bytes, read));
    ASSERT_EQ(read.m_object_table.size(), 3u);
    EXPECT_TRUE(read.m_object_table[0].m_object);
    EXPECT_FALSE(read.m_object_table[1].m_object);
    EXPECT_EQ(read.m_object_table[1].m_record_type, static_cast<unsigned int>(ON::pointset_object));
    const auto* line = ON_LineCurve::Cast(read.m_object_table[2].m_object.get());
    ASSERT_TRUE(line);
    ExpectNear(ON_3dPoint(4, 5, 6), line->PointAtEnd());
}

} // namespace
} // namespace Vy::Test
