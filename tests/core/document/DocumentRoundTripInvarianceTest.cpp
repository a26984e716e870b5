// The document's Save As then Open gives the same model, to the bit (the
// document holds doubles in binary): the model and its twins moved far from
// the origin, scaled, mirrored or given in another order, with placements,
// hidden instances and names with blanks and non-ASCII text, under file
// names with a blank and with non-ASCII text.
#include "core/document/VywDocument.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "tests/core/base/TempFolder.h"
#include "tests/core/framework/FrameworkFixtures.h"
#include "tests/support/Invariance.h"
#include "tests/support/RoundTripModels.h"

#include <string>
#include <vector>

namespace {

namespace Inv = Vy::Test::Invariance;
using Vy::Test::RoundTrip::Octahedron;
using MeshPtr = boost::intrusive_ptr<Vy::VyaMeshPrimitive>;

// What Save As then Open must keep, read out of a model's tree in order.
struct Placed
{
    std::wstring instance;
    bool visible = true;
    // Tells an instance without a transform from one whose transform is the identity. The
    // transform below means something only when this is true.
    bool placed = false;
    ON_Xform transform;
    std::wstring body;
    std::vector<std::wstring> shapes;
    // Holds only the shapes that are meshes, while the names above cover every shape. The pointers
    // share the model's own mesh data and copy nothing.
    std::vector<MeshPtr> meshes;
};

// Walks the tree depth first and appends to the list, so the caller passes an empty one. Children
// follow in the order their assembly holds them, which lets two trees be compared index by index
// and makes a changed order show up as a difference.
void Collect(const boost::intrusive_ptr<Vy::VymInstance>& instance, std::vector<Placed>& out)
{
    Placed p;
    p.instance = instance->GetName();
    p.visible = instance->IsVisible();
    p.placed = bool(instance->GetTransform());
    if (p.placed)
        p.transform = *instance->GetTransform();
    if (const auto body = instance->GetChildBody())
    {
        p.body = body->GetName();
        for (const auto& shape : body->GetShapes())
        {
            p.shapes.push_back(shape->GetName());
            if (auto* mesh = dynamic_cast<Vy::VymMesh*>(shape.get()))
                p.meshes.push_back(mesh->GetModifiablePrimitive());
        }
    }
    // Added before the children are visited, so a parent stands ahead of everything under it.
    out.push_back(p);
    if (const auto assembly = instance->GetChildAssembly())
        for (const auto& child : assembly->GetChildInstances())
            Collect(child, out);
}

::testing::AssertionResult SameTree(const std::vector<Placed>& saved, const std::vector<Placed>& opened)
{
    // The sizes must agree first, since the loop reads both lists with the same index. The mesh
    // counts are checked below for the same reason.
    if (saved.size() != opened.size())
        return ::testing::AssertionFailure() << "opened " << opened.size() << " instances, saved " << saved.size();
    for (size_t i = 0; i < saved.size(); ++i)
    {
        const Placed &s = saved[i], &o = opened[i];
        const std::string where = "instance " + std::to_string(i) + ": ";
        if (s.instance != o.instance || s.body != o.body || s.shapes != o.shapes)
            return ::testing::AssertionFailure() << where << "a name changed";
        if (s.visible != o.visible)
            return ::testing::AssertionFailure() << where << "shown or hidden changed";
        // The transforms are compared exactly, with no tolerance, and only when both instances
        // have one.
        if (s.placed != o.placed || (s.placed && !(s.transform == o.transform)))
            return ::testing::AssertionFailure() << where << "the placement changed";
        if (s.meshes.size() != o.meshes.size())
            return ::testing::AssertionFailure() << where << "meshes lost";
        // The arrays are dereferenced to compare their contents, as the two documents hold
        // separate mesh objects whose addresses differ.
        for (size_t m = 0; m < s.meshes.size(); ++m)
            if (*s.meshes[m]->GetVertexArray() != *o.meshes[m]->GetVertexArray() ||
                *s.meshes[m]->GetVertexIndexArray() != *o.meshes[m]->GetVertexIndexArray())
                return ::testing::AssertionFailure() << where << "mesh " << m << " is not the saved one to the bit";
    }
    return ::testing::AssertionSuccess();
}

class DocumentRoundTripInvariance : public VyTest::FrameworkTest
{
protected:
    // The twin of the model in a document: the mesh in the work body, the
    // same mesh in a named body of a hidden instance placed by the relation,
    // and a second instance under an assembly.
    void Fill(Vy::VywDocument& document, const Inv::Relation& r)
    {
        const auto model = document.GetVymModel();
        model->SetName(L"模型 twin");
        const auto work = boost::intrusive_ptr<Vy::VymBody>(model->GetWorkBody());
        auto shape = model->Create<Vy::VymMesh>();
        // The twin comes back under a more general mesh type, so it is cast to the one the shape
        // is given here.
        shape->SetPrimitive(boost::dynamic_pointer_cast<Vy::VyaMesh>(Inv::Twin(*Octahedron(), r)));
        shape->SetName(L"work mesh");
        work->AddShape(shape);

        auto assembly = model->Create<Vy::VymInstance>();
        // The instance needs an assembly of its own before the two parts can be added under it
        // further down.
        assembly->SetChildAssembly(model->Create<Vy::VymAssembly>());
        assembly->SetName(L"an assembly 組");
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(assembly, false);
        // The hidden part is added first, and both go through the same steps, so they differ only
        // in visibility and names. The flag is written as a digit: the hidden body is "body é 0"
        // and its mesh "mesh 0", the shown ones end in 1.
        for (const bool visible : {false, true})
        {
            auto instance = model->Create<Vy::VymInstance>();
            instance->SetChildBody(model->Create<Vy::VymBody>());
            instance->SetVisible(visible);
            instance->SetName(visible ? L"shown part" : L"hidden 部品");
            instance->GetChildBody()->SetName(L"body é " + std::to_wstring(visible));
            ON_Xform placement = r.Xform();
            ON_Xform shift(1.0);
            // One third has no finite binary or decimal form and 1e-7 is tiny beside the other
            // values, so rounding on the way to the file or back would change the placement and
            // fail the exact comparison.
            shift.Translation(1.0 / 3.0, -2.5, 1e-7);
            // The product applies the shift first and the relation after it, so a scaling or
            // mirroring relation acts on the shift too.
            placement = placement * shift;
            instance->SetTransform(placement);
            auto copy = model->Create<Vy::VymMesh>();
            // Each part gets a mesh of its own, not the one in the work body.
            copy->SetPrimitive(boost::dynamic_pointer_cast<Vy::VyaMesh>(Inv::Twin(*Octahedron(), r)));
            copy->SetName(L"mesh " + std::to_wstring(visible));
            instance->GetChildBody()->AddShape(copy);
            assembly->GetChildAssembly()->AddChildInstance(instance, false);
        }
    }

    VyTest::TempFolder folder;
};

} // namespace

TEST_F(DocumentRoundTripInvariance, SaveAsThenOpenGivesTheTwinToTheBit)
{
    // The unmoved model goes first, so a fault in plain saving shows up before any twin is tried.
    std::vector<Inv::Relation> relations = {Inv::Translate(0.0)};
    for (const Inv::Relation& r : Inv::AllRelations())
        relations.push_back(r);
    for (const std::string name : {"model.q7t", "my model.q7t", "模型 élan.q7t"})
    {
        for (const Inv::Relation& r : relations)
        {
            SCOPED_TRACE(Inv::Road("document Save As / Open, file " + name, r));
            // The name is UTF-8 and the document takes a wide path, so it is converted. Each
            // relation writes over the file that the one before left under the same name.
            const std::wstring path = CString::FromUtf8(folder.File(name)).GetString();
            Vy::VywDocument saved;
            Fill(saved, r);
            // Marks the document as changed, so that the check after the save shows that saving
            // clears the mark.
            saved.SetModifiedFlag();
            // Without a saved file there is nothing to open, so a failure here ends the whole test
            // and not just this pass.
            ASSERT_TRUE(saved.OnSaveDocument(path.c_str()));
            EXPECT_FALSE(saved.IsModified());

            Vy::VywDocument opened;
            ASSERT_TRUE(opened.LoadNativeFile(path.c_str()));
            EXPECT_EQ(opened.GetVymModel()->GetName(), saved.GetVymModel()->GetName());
            // Both trees are read only now, so the opened one is compared with the saved model as
            // it stands after the save.
            std::vector<Placed> before, after;
            Collect(saved.GetVymModel()->GetRootInstance(), before);
            Collect(opened.GetVymModel()->GetRootInstance(), after);
            EXPECT_TRUE(SameTree(before, after));
            // Neither saving nor opening may show a message. The messages are not cleared between
            // passes, so one from an earlier pass would be reported again here.
            EXPECT_TRUE(ui->GetMessages().empty());
        }
    }
}
