// The whole record of a small document, byte for byte: object references in
// the platform's index space, meshes and arrays shared between shapes written
// once, and the same bytes again after reading and writing back.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymModelRecord.h"
#include "tests/core/model/ModelFixtures.h"

namespace Vy::Test {
namespace {

const std::vector<ON_3dPoint> kTriangle{ON_3dPoint(0, 0, 0), ON_3dPoint(1, 0, 0), ON_3dPoint(0, 2, 0)};

// The default tree with three mesh shapes in the work body: `a` and `b` hold
// one primitive, `c` holds another that shares the first one's vertices.
class SmallDocumentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model->SetName(L"M");
        vertices = std::make_shared<VyaMeshPrimitive::VertexArray>(kTriangle);
        shared->SetCreaseAngle(0.5);
        shared->SetVertexArray(vertices);
        shared->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
            VyaMeshPrimitive::TriangleIndexArray{{0, 1, 2}}));
        own->SetVertexArray(vertices);
        own->SetVertexIndexArray(std::make_shared<VyaMeshPrimitive::TriangleIndexArray>(
            VyaMeshPrimitive::TriangleIndexArray{{2, 1, 0}}));
        for (auto* shape : {&a, &b, &c})
        {
            *shape = model->Create<VymMesh>();
            WorkBody(*model)->AddShape(*shape);
        }
        a->SetPrimitive(shared);
        b->SetPrimitive(shared);
        c->SetPrimitive(own);
        a->SetName(L"a");
        b->SetVisible(false);
        c->SetColor(ON_Color(10, 20, 30, 0));
    }

    // The bytes the platform archive and the records must give for `model`.
    Bytes Expected() const
    {
        const VymInstance& root = *model->GetRootInstance();
        const VymAssembly& assembly = *root.GetChildAssembly();
        const VymInstance& work = *assembly.GetChildInstances().front();
        const VymBody& body = *model->GetWorkBody();
        ByteWriter w;
        auto shapeStart = [&](const VymMesh& shape, bool newClass) {
            if (newClass)
                w.NewClass(16, "VymMesh");   // class 10
            else
                w(WORD(0x8000 | 10));
            w.Guid(shape.GetUUID())(WORD(2))(WORD(9));   // model, body-belong-to
            w(static_cast<DWORD>(static_cast<unsigned int>(shape.GetColor())))(WORD(9));   // colour, parent body
            w.Wide(shape.GetName())(BYTE(shape.IsVisible() ? 1 : 0))(WORD(0));          // name, visible, material
        };
        auto points = [&]() {
            w(ULONGLONG(3));
            for (const ON_3dPoint& p : kTriangle)
                w(p.x)(p.y)(p.z);
        };
        auto triangle = [&](ULONGLONG id, ULONGLONG i0, ULONGLONG i1, ULONGLONG i2) {
            w(BYTE(1))(id)(ULONGLONG(1))(i0)(i1)(i2);
        };
        w.NewClass(16, "VymModel").Guid(model->GetUUID());               // class 1, object 2
        w.NewClass(16, "VymInstance").Guid(root.GetUUID())(WORD(2));     // class 3, object 4
        w(WORD(0));                                                       // root: no parent assembly
        w.NewClass(16, "VymAssembly").Guid(assembly.GetUUID())(WORD(2)); // class 5, object 6
        w(ULONGLONG(1))(WORD(0x8000 | 3)).Guid(work.GetUUID())(WORD(2)); // child list; object 7
        w(WORD(6))(WORD(0));                                              // parent assembly, no child assembly
        w.NewClass(16, "VymBody").Guid(body.GetUUID())(WORD(2));         // class 8, object 9
        w(ULONGLONG(1))(WORD(7));                                         // parent instances
        w(ULONGLONG(3));                                                  // shapes
        shapeStart(*a, true);                                             // object 11
        w.NewClass(16, "VyaMesh")(0.5);                                   // class 12, object 13: crease angle
        w(BYTE(1))(ULONGLONG(1));                                         // vertices: array 1, written here
        points();
        w(BYTE(0))(BYTE(0));                                              // no normals, no colours
        triangle(2, 0, 1, 2);                                             // vertex indices: array 2
        w(BYTE(0))(BYTE(0))(BYTE(0));                                     // normal, colour indices, UVs
        shapeStart(*b, false);                                            // object 14
        w(WORD(13));                                                      // the same primitive, once
        shapeStart(*c, false);                                            // object 15
        w(WORD(0x8000 | 12))(0.0);                                        // object 16
        w(BYTE(1))(ULONGLONG(1));                                         // the shared vertices, by id only
        w(BYTE(0))(BYTE(0));
        triangle(3, 2, 1, 0);
        w(BYTE(0))(BYTE(0))(BYTE(0));
        w.Wide(L"")(ULONGLONG(0));                                        // body name, no proxy meshes
        w(BYTE(1)).Wide(L"Work body")(BYTE(0));                           // work instance: visible, name, no transform
        w(ULONGLONG(1))(WORD(4));                                         // assembly: parent instances
        w(WORD(0));                                                       // root: no child body
        w(BYTE(1)).Wide(L"Root Instance")(BYTE(0));
        w(WORD(9)).Wide(L"M")(ULONGLONG(0));                              // work body, name, user objects
        return w.bytes;
    }

    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    std::shared_ptr<VyaMeshPrimitive::VertexArray> vertices;
    boost::intrusive_ptr<VyaMesh> shared{new VyaMesh};
    boost::intrusive_ptr<VyaMesh> own{new VyaMesh};
    boost::intrusive_ptr<VymMesh> a;
    boost::intrusive_ptr<VymMesh> b;
    boost::intrusive_ptr<VymMesh> c;
};

boost::intrusive_ptr<VymModel> ReadDocument(const Bytes& bytes)
{
    boost::intrusive_ptr<VymModel> read;
    Load(bytes, [&](CArchive& ar) { read = LoadReference<VymModel>(ar); });
    if (read)
        FinishReading(*read);
    return read;
}

TEST_F(SmallDocumentTest, RecordIsTheExpectedBytesWithSharedPartsWrittenOnce)
{
    // The instance record holds the child assembly before the child body, so
    // the root's record is split around the whole subtree.
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(model.get()); });
    EXPECT_EQ(bytes, Expected());
}

TEST_F(SmallDocumentTest, ReadBackSharesWhatTheSourceSharedAndWritesTheSameBytes)
{
    const Bytes bytes = Store([&](CArchive& ar) { ar.WriteObject(model.get()); });
    const boost::intrusive_ptr<VymModel> read = ReadDocument(bytes);
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->GetWorkBody());
    const auto& shapes = read->GetWorkBody()->GetShapes();
    ASSERT_EQ(shapes.size(), 3u);
    std::vector<boost::intrusive_ptr<const VyaMesh>> primitives;
    for (const auto& shape : shapes)
    {
        const VymMesh* mesh = RuntimeClassDownCast<VymMesh>(shape.get());
        ASSERT_NE(mesh, nullptr);
        primitives.push_back(mesh->GetPrimitive());
    }
    EXPECT_EQ(primitives[0], primitives[1]) << "one primitive for both shapes";
    EXPECT_NE(primitives[0], primitives[2]);
    EXPECT_EQ(primitives[0]->GetVertexArray(), primitives[2]->GetVertexArray()) << "one vertex array for both";
    EXPECT_EQ(*primitives[0]->GetVertexArray(), kTriangle);
    EXPECT_EQ(primitives[0]->GetCreaseAngle(), 0.5);
    EXPECT_EQ(shapes.front()->GetName(), L"a");
    EXPECT_FALSE((*std::next(shapes.begin()))->IsVisible());
    EXPECT_EQ(shapes.back()->GetColor(), ON_Color(10, 20, 30, 0));

    // GUIDs, names, flags and sharing all came back: writing the read
    // document gives the very same bytes.
    EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteObject(read.get()); }), bytes);
}

} // namespace
} // namespace Vy::Test
