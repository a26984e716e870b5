// The typed model walk, the gathering of every object of a model, and
// object creation through the model.
#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/brep/ModelTree.h"
#include "core/model/VymMemTexture.h"
#include "core/model/VymModelEventListener.h"
#include "tests/core/brep/BrepShapes.h"

namespace Vy::Test {
namespace {

using ObjectSet = std::set<boost::intrusive_ptr<VymObject>>;

// Records every call as "+name" (pre) or "-name" (post), naming objects by a
// label the test gives; answers false for the objects in `skip`.
struct Recorder : ModelTreeVisitor
{
    // Labels are keyed by bare address, which keeps nothing alive, so the test must hold the
    // labelled objects while the recorder is in use.
    std::map<const void*, std::string> names;
    std::set<const void*> skip;
    std::vector<std::string> calls;

    template <class T>
    bool Pre(const boost::intrusive_ptr<T>& object)
    {
        // Recorded before the answer is given, so a skipped object still shows up with its "+"
        // call.
        calls.push_back("+" + NameOf(object.get()));
        return !skip.count(object.get());
    }
    template <class T>
    void Post(const boost::intrusive_ptr<T>& object)
    {
        calls.push_back("-" + NameOf(object.get()));
    }
    std::string NameOf(const void* object) const
    {
        const auto found = names.find(object);
        // An object without a label appears as "?", so a test that cares about one object can
        // label just that one, and a forgotten label shows in a full comparison.
        return found == names.end() ? "?" : found->second;
    }
};

struct Insert : ModelTreeVisitor
{
    // Not owned, and dereferenced at each visit without a test, so it must be set before the walk
    // starts.
    ObjectSet* all = nullptr;
    template <class T>
    bool Pre(const boost::intrusive_ptr<T>& object)
    {
        all->insert(object);
        return true;
    }
};

// The parameter type turns pointers to different kinds of object into pointers to their common
// base, so a mixed list can be compared directly with a gathered set.
ObjectSet SetOf(std::initializer_list<boost::intrusive_ptr<VymObject>> objects)
{
    return ObjectSet(objects.begin(), objects.end());
}

TEST(ModelTreeWalk, VisitsAFaceBeforeItsPartsAndAgainAfterThem)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    // Only the first co-edge is followed down; the rest are skipped by the
    // visitor, which still sees their post call.
    Recorder r;
    r.names = {{s.face.get(), "F"}, {s.surface.get(), "S"}, {s.loop.get(), "L"}};
    for (size_t i = 0; i < 4; ++i)
    {
        const std::string n = std::to_string(i);
        r.names[s.t[i].get()] = "t" + n;
        r.names[s.uv[i].get()] = "uv" + n;
        r.names[s.e[i].get()] = "e" + n;
        r.names[s.c[i].get()] = "c" + n;
        r.names[s.v[i].get()] = "v" + n;
        if (i > 0)
            r.skip.insert(s.t[i].get());
    }
    TraverseModelTree(s.face, r);
    // The list fixes the order at each level: surface before loop, UV curve before edge, and the
    // edge's curve before its start and end vertex. Co-edges 1 to 3 show as bare pairs because
    // their "+" call answered false.
    const std::vector<std::string> expected{"+F",  "+S",  "-S",  "+L",  "+t0", "+uv0", "-uv0", "+e0",
                                            "+c0", "-c0", "+v0", "-v0", "+v1", "-v1",  "-e0",  "-t0",
                                            "+t1", "-t1", "+t2", "-t2", "+t3", "-t3",  "-L",   "-F"};
    EXPECT_EQ(r.calls, expected);
}

TEST(ModelTreeWalk, DescendsOnlyIntoFacesAndMeshesOfABodyAndSkipsTheSurfaceTexture)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    Square s = MakeSquare(*model);
    body->AddShape(s.face);
    // Its vertices are made for this edge alone, so they could enter the set only by a walk down
    // through the edge itself.
    auto looseEdge = MakeEdge(*model, MakeVertex(*model, ON_3dPoint(5, 0, 0)), MakeVertex(*model, ON_3dPoint(6, 0, 0)));
    body->AddShape(looseEdge);
    auto mesh = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    body->AddShape(mesh);
    auto proxy = MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    // Held under a key apart from the shapes, so finding it later shows that the walk goes through
    // both collections.
    body->AddProxyMesh(ProxyMeshMapKey(0.1, 0.1), proxy);
    auto surfaceMaterial = model->Create<VymMaterial>();
    auto surfaceTexture = model->Create<VymMemTexture>();
    // Surface and mesh each get a material and a texture of their own. Sharing them would hide the
    // difference tested below, where the mesh's texture is found and the surface's is not.
    s.surface->SetMaterial(surfaceMaterial);
    s.surface->SetTexture(surfaceTexture);
    auto meshMaterial = model->Create<VymMaterial>();
    auto meshTexture = model->Create<VymMemTexture>();
    mesh->SetMaterial(meshMaterial);
    mesh->SetTexture(meshTexture);
    auto user = model->Create<VymUserObject>();
    model->AddUserObject(user);

    ObjectSet all;
    GetAllDescendant(model, all);
    EXPECT_TRUE(all.count(surfaceMaterial));
    EXPECT_FALSE(all.count(surfaceTexture)) << "a face's surface texture is not walked";
    EXPECT_TRUE(all.count(meshMaterial));
    EXPECT_TRUE(all.count(meshTexture));
    EXPECT_TRUE(all.count(proxy));
    EXPECT_TRUE(all.count(user));
    EXPECT_TRUE(all.count(looseEdge));
    EXPECT_FALSE(all.count(looseEdge->GetCurve())) << "an edge held as a shape is a leaf";
    EXPECT_FALSE(all.count(looseEdge->GetVertex(0)));
    for (const auto& part : AllOf(s))
        EXPECT_TRUE(all.count(part));
    // model, root instance, assembly, work instance, body, the square's 23
    // parts, the surface material, loose edge, mesh, its two attachments,
    // the proxy mesh and the user object.
    EXPECT_EQ(all.size(), 5u + 23u + 1u + 1u + 3u + 1u + 1u);
}

TEST(ModelTreeWalk, GatheringAddsToTheSetAndHoldsABodyUnderTwoInstancesOnce)
{
    auto model = VymModel::CreateModel();
    auto body = WorkBody(*model);
    Square s = MakeSquare(*model);
    body->AddShape(s.face);
    auto assembly = model->GetRootInstance()->GetChildAssembly();
    auto second = model->Create<VymInstance>();
    assembly->AddChildInstance(second, false);
    // Now two instances of the same assembly lead to one body, which a walk meets once through
    // each.
    second->SetChildBody(body);

    Recorder r;
    r.names[body.get()] = "B";
    TraverseModelTree(model, r);
    EXPECT_EQ(std::count(r.calls.begin(), r.calls.end(), "+B"), 2) << "the walk keeps no record of visits";

    auto stranger = VymModel::CreateModel();
    // The set starts with a foreign model and with a face that the walk will reach again.
    ObjectSet all{stranger, s.face};
    GetAllDescendant(model, all);
    EXPECT_TRUE(all.count(stranger)) << "what the set held stays";
    // One for the stranger, six for the model, root instance, assembly, two instances and the
    // body, and 23 for the square. The face was in the set beforehand, yet its parts are all
    // counted, so an object already present must not stop the descent.
    EXPECT_EQ(all.size(), 1u + 6u + 23u);
}

TEST(ModelTreeWalk, AModelWithoutRootInstanceGivesItselfAndItsUserObjects)
{
    auto model = VymModel::CreateModel();
    // A new model comes with a root instance, as the other tests rely on, so it has to be taken
    // away first.
    model->SetRootInstance(nullptr);
    auto user = model->Create<VymUserObject>();
    model->AddUserObject(user);
    ObjectSet all;
    GetAllDescendant(model, all);
    EXPECT_EQ(all, SetOf({model, user}));
    // A null model adds nothing and does not clear the set, so the two objects from the call above
    // remain.
    GetAllDescendant(nullptr, all);
    EXPECT_EQ(all.size(), 2u);
}

TEST(ModelTreeWalk, ADegenerateCoEdgeGivesItsUVCurveAndAnEdgeWithoutEndGivesTheRest)
{
    auto model = VymModel::CreateModel();
    Square s = MakeSquare(*model);
    // Three gaps are made in one face before a single walk: a co-edge without edge, an edge
    // without end vertex and a face without surface. The walk has to pass each of them and still
    // reach what lies beyond.
    s.t[2]->EraseEdge();
    s.t[2]->SetDegenerate(true);
    s.e[0]->EraseVertex(1);
    s.face->EraseSurface();
    ObjectSet all;
    Insert insert;
    insert.all = &all;
    TraverseModelTree(s.face, insert);
    EXPECT_TRUE(all.count(s.uv[2]));
    // The test still holds this edge, so it exists; it is absent because no co-edge leads to it
    // any more.
    EXPECT_FALSE(all.count(s.e[2]));
    EXPECT_TRUE(all.count(s.c[0]));
    EXPECT_TRUE(all.count(s.v[0]));
    EXPECT_TRUE(all.count(s.loop)) << "a face without surface still has its loops walked";
}

TEST(ModelCreate, EveryObjectMadeIsRegisteredAndAnnouncedOnce)
{
    struct Counting : VymModelEventListener
    {
        std::vector<VymModelObject*> created;
        void OnCreateModelObject(VymModelObject* object) override { created.push_back(object); }
    };
    auto model = VymModel::CreateModel();
    auto listener = std::make_shared<Counting>();
    // Added after the model is made and before the first object, so the list holds just the two
    // objects created below.
    model->AddEventListener(listener);
    auto face = model->Create<VymFace>();
    auto edge = model->Create<VymEdge>();
    // Comparing the whole list checks the order too, and a second announcement of either object
    // would make it too long.
    EXPECT_EQ(listener->created, (std::vector<VymModelObject*>{face.get(), edge.get()}));
    EXPECT_EQ(face->GetModel(), model.get());
    EXPECT_TRUE(model->IsRegistered(edge.get()));
}

} // namespace
} // namespace Vy::Test
