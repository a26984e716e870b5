// The readers of files no writer of the program makes (Abaqus decks, FTF
// pieces, PLY2 meshes, point-set text): a file and its twin, the same model
// moved far from the origin, scaled, mirrored or given in another order,
// read to the model and its twin.
#include "app/exchange/FtfPieceBuilder.h"
#include "core/formats/FtfReader.h"
#include "core/formats/InpOps.h"
#include "core/formats/Ply2Reader.h"
#include "core/formats/PointSetText.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymVertex.h"
#include "mesh/VyaMesh.h"
#include "platform/opennurbs/ON_Point.h"
#include "tests/core/base/TempFolder.h"
#include "tests/support/Invariance.h"
#include "tests/support/RoundTripModels.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace Inv = Vy::Test::Invariance;
using Vy::Test::RoundTrip::Octahedron;
const ON_3dPoint kCentre = Vy::Test::RoundTrip::OctahedronCentre();

using Points = Vy::VyaMeshPrimitive::VertexArray;
using MeshPtr = boost::intrusive_ptr<Vy::VyaMeshPrimitive>;

// The meshes of the shapes as one.
MeshPtr Joined(const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& shapes)
{
    std::vector<boost::intrusive_ptr<const Vy::VyaMesh>> meshes;
    for (const auto& shape : shapes)
        meshes.push_back(shape->GetPrimitive());
    return Vy::Test::RoundTrip::Joined(meshes).get();
}

// Every digit a double needs.
std::string Number(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string PointText(const ON_3dPoint& p, const char* separator = " ")
{
    return Number(p.x) + separator + Number(p.y) + separator + Number(p.z);
}

// What a reader gives: triangles, or points with their normals.
struct ReadBack
{
    bool ok = false;
    MeshPtr mesh;
    std::vector<ON_3dPoint> points;
    std::vector<ON_3dVector> normals;
};

struct Road
{
    const char* name;
    const char* extension;
    // Single-precision readers: each coordinate is rounded to the nearest
    // float, half a float step where it lies (sqrt(3) of that per point).
    bool singlePrecision;
    bool permutes; // the file has an order to give in another
    // The file's text for a mesh (the model or its twin) whose centre is `centre`.
    std::function<std::string(const Vy::VyaMeshPrimitive& mesh, const ON_3dPoint& centre)> text;
    std::function<ReadBack(const std::wstring& path)> read;
};

// Tetrahedra from the centre to each triangle, each numbered so that its
// volume is positive, as Abaqus wants: the outer faces are the triangles.
std::string AbaqusDeck(const Vy::VyaMeshPrimitive& mesh, const ON_3dPoint& centre)
{
    const Points& v = *mesh.GetVertexArray();
    std::string deck = "*Node\n";
    for (size_t i = 0; i < v.size(); ++i)
        deck += std::to_string(i + 1) + ", " + PointText(v[i], ", ") + "\n";
    const size_t centreNode = v.size() + 1;
    deck += std::to_string(centreNode) + ", " + PointText(centre, ", ") + "\n";
    deck += "*Element, type=C3D4\n";
    size_t element = 1;
    for (const auto& t : *mesh.GetVertexIndexArray())
    {
        const ON_3dVector volume = ON_CrossProduct(v[t[1]] - v[t[0]], v[t[2]] - v[t[0]]);
        const bool positive = ON_DotProduct(volume, centre - v[t[0]]) > 0;
        const size_t b = (positive ? t[1] : t[2]) + 1, c = (positive ? t[2] : t[1]) + 1;
        deck += std::to_string(element++) + ", " + std::to_string(t[0] + 1) + ", " + std::to_string(b) + ", " +
                std::to_string(c) + ", " + std::to_string(centreNode) + "\n";
    }
    return deck;
}

ReadBack ReadAbaqus(const std::wstring& path)
{
    const auto model = Vy::VymModel::CreateModel();
    const auto body = model->GetWorkBody();
    ReadBack back;
    back.ok = ImportInpFile(false, true, path, body, 1.0);
    Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
    body->Traverse(meshes);
    back.mesh = Joined(meshes.GetElements());
    return back;
}

// One polygon set of the triangles, each with its normal.
std::string FtfPolygonSet(const Vy::VyaMeshPrimitive& mesh, const ON_3dPoint&)
{
    const Points& v = *mesh.GetVertexArray();
    std::string text = "$piece 1\n1 0\n999 3 " + std::to_string(mesh.GetVertexIndexArray()->size()) + "\n";
    for (const auto& t : *mesh.GetVertexIndexArray())
    {
        ON_3dVector normal = ON_CrossProduct(v[t[1]] - v[t[0]], v[t[2]] - v[t[0]]);
        normal.Unitize();
        text += PointText(ON_3dPoint(normal)) + "\n";
        for (int k = 0; k < 3; ++k)
            text += PointText(v[t[k]]) + "\n";
    }
    return text;
}

ReadBack ReadFtf(const std::wstring& path)
{
    std::vector<std::shared_ptr<FTF::Piece>> pieces;
    ReadBack back;
    back.ok = FTF::ReadFTFFile(path, pieces);
    const auto model = Vy::VymModel::CreateModel();
    const auto body = model->GetWorkBody();
    for (const auto& piece : pieces)
        back.ok = FTF::AddPieceToBody(body, piece) && back.ok;
    Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
    body->Traverse(meshes);
    back.mesh = Joined(meshes.GetElements());
    Vy::VyaElementCollectVisitor<Vy::VymVertex> vertices;
    body->Traverse(vertices);
    for (const auto& vertex : vertices.GetElements())
        back.points.push_back(vertex->GetPoint());
    return back;
}

// A cuboid over the box of the mesh's corners, swept along z: its origin is
// the centre of its base. Its twin is the cuboid over the twin's box.
std::string FtfCuboid(const Vy::VyaMeshPrimitive& mesh, const ON_3dPoint&)
{
    ON_BoundingBox box;
    for (const ON_3dPoint& p : *mesh.GetVertexArray())
        box.Set(p, box.IsValid());
    const ON_3dPoint base(0.5 * (box.m_min.x + box.m_max.x), 0.5 * (box.m_min.y + box.m_max.y), box.m_min.z);
    return "$piece 1\n1 0\n100 3 1\n" + PointText(base) + "\n" + PointText(ON_3dPoint(box.m_max - box.m_min)) +
           "\n0 0 0\n0 0 0\n";
}

// The counts, the corners and the triangles.
std::string Ply2Text(const Vy::VyaMeshPrimitive& mesh, const ON_3dPoint&)
{
    std::string text = std::to_string(mesh.GetVertexArray()->size()) + "\n" +
                       std::to_string(mesh.GetVertexIndexArray()->size()) + "\n";
    for (const ON_3dPoint& p : *mesh.GetVertexArray())
        text += PointText(p) + "\n";
    for (const auto& t : *mesh.GetVertexIndexArray())
        text += "3 " + std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
    return text;
}

ReadBack ReadPly2(const std::wstring& path)
{
    ReadBack back;
    back.mesh = Vy::ReadPly2Mesh(path.c_str());
    back.ok = back.mesh != nullptr;
    return back;
}

// The corners, with their directions from the centre as normals.
std::string NptsText(const Vy::VyaMeshPrimitive& mesh, const ON_3dPoint& centre)
{
    std::string text;
    for (const ON_3dPoint& p : *mesh.GetVertexArray())
    {
        ON_3dVector n = p - centre;
        n.Unitize();
        text += PointText(p) + " " + PointText(ON_3dPoint(n)) + "\n";
    }
    return text;
}

ReadBack ReadNpts(const std::wstring& path)
{
    std::vector<ON_3fPoint> points;
    std::vector<ON_3fVector> normals;
    ReadBack back;
    back.ok = Vy::ReadNptsFile(path, points, normals);
    for (const ON_3fPoint& p : points)
        back.points.emplace_back(p);
    for (const ON_3fVector& n : normals)
        back.normals.emplace_back(n);
    return back;
}

// The corners as a scanner writes them: x, y, z, an intensity and a colour.
std::string PtsText(const Vy::VyaMeshPrimitive& mesh, const ON_3dPoint&)
{
    std::string text = std::to_string(mesh.GetVertexArray()->size()) + "\n";
    for (const ON_3dPoint& p : *mesh.GetVertexArray())
        text += PointText(p) + " 12 200 100 50\n";
    return text;
}

ReadBack ReadPts(const std::wstring& path)
{
    std::vector<ON_3fPoint> points;
    ReadBack back;
    back.ok = Vy::ReadPtsFile(path, points);
    for (const ON_3fPoint& p : points)
        back.points.emplace_back(p);
    return back;
}

// A failing case names its road, not the bytes of its table row.
void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }

std::vector<Road> Roads()
{
    return {
        {"Abaqus deck", "inp", false, true, AbaqusDeck, ReadAbaqus},
        {"FTF polygon set", "ftf", false, true, FtfPolygonSet, ReadFtf},
        {"FTF cuboid", "ftf", false, false, FtfCuboid, ReadFtf},
        {"PLY2", "ply2", false, true, Ply2Text, ReadPly2},
        {"NPTS", "npts", true, true, NptsText, ReadNpts},
        {"PTS", "pts", true, true, PtsText, ReadPts},
    };
}

// Normals are read in single precision: directions within 1e-6 (a few float
// steps of a unit vector).
bool SameDirection(ON_3dVector a, ON_3dVector b)
{
    return a.Unitize() && b.Unitize() && (a - b).Length() <= 1e-6;
}

// Points of the twin, mapped back, are those of the model as a set (each
// used once), and so are their normals where there are any.
::testing::AssertionResult SamePoints(const ReadBack& base, const ReadBack& twin, const Inv::Relation& r,
                                      double size, double relative)
{
    if (base.points.size() != twin.points.size())
        return ::testing::AssertionFailure() << "the twin has " << twin.points.size() << " points, the model "
                                             << base.points.size();
    if (base.normals.size() != twin.normals.size())
        return ::testing::AssertionFailure() << "the twin has " << twin.normals.size() << " normals, the model "
                                             << base.normals.size();
    const double tolerance = Inv::LengthTolerance(size, relative, r);
    std::vector<bool> used(base.points.size(), false);
    for (size_t i = 0; i < twin.points.size(); ++i)
    {
        const ON_3dPoint back = r.Unapply(twin.points[i]);
        size_t found = base.points.size();
        for (size_t j = 0; j < base.points.size() && found == base.points.size(); ++j)
            if (!used[j] && back.DistanceTo(base.points[j]) <= tolerance &&
                (base.normals.empty() || SameDirection(r.UnapplyToVector(twin.normals[i]), base.normals[j])))
                found = j;
        if (found == base.points.size())
            return ::testing::AssertionFailure() << std::setprecision(17) << "point " << i << " of the twin, "
                                                 << twin.points[i].x << ", " << twin.points[i].y << ", "
                                                 << twin.points[i].z << ", maps back to none of the model's "
                                                 << "(tolerance " << tolerance << ")";
        used[found] = true;
    }
    return ::testing::AssertionSuccess();
}

} // namespace

class ReaderTwinInvariance : public ::testing::TestWithParam<Road>
{
};

// The twin's file reads to the twin of what the model's file reads to: the
// same triangles, turned where the twin is a mirror image wound to face out,
// and the same points.
TEST_P(ReaderTwinInvariance, TwinFileReadsToTheTwinModel)
{
    const Road& road = GetParam();
    VyTest::TempFolder folder;
    const MeshPtr model = Octahedron().get();
    auto readText = [&](const std::string& text) {
        const std::filesystem::path path = folder.Path() / (std::string("model.") + road.extension);
        VyTest::WriteBytes(path.string(), text);
        return road.read(path.wstring());
    };
    const ReadBack base = readText(road.text(*model, kCentre));
    ASSERT_TRUE(base.ok) << road.name;
    ASSERT_TRUE(base.mesh || !base.points.empty()) << road.name;
    const double size = Inv::ModelSize(*model);
    for (const Inv::Relation& r : Inv::AllRelations())
    {
        if (r.kind == Inv::Kind::Permute && !road.permutes)
            continue;
        SCOPED_TRACE(Inv::Road(road.name, r));
        const ReadBack twin = readText(road.text(*Inv::Twin(*model, r), r.Apply(kCentre)));
        ASSERT_TRUE(twin.ok);
        const double relative = road.singlePrecision
                                    ? std::sqrt(3.0) * 0.5 * FLT_EPSILON * Inv::Reach(size, r) / size
                                    : 0.0;
        if (base.mesh)
        {
            EXPECT_TRUE(Inv::SameTriangles(*base.mesh, *twin.mesh, r, size, relative, r.FlipsOrientation()));
        }
        EXPECT_TRUE(SamePoints(base, twin, r, size, relative));
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderTwinInvariance, ::testing::ValuesIn(Roads()),
                         [](const ::testing::TestParamInfo<Road>& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });
