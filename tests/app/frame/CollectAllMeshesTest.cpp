// The mesh collection of a model and the model object factory.
#include "app/frame/CollectAllMeshes.h"

#include "core/model/CreateModelObject.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymFace.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymModelEventListener.h"

#include <gtest/gtest.h>

using namespace Vy;

namespace {

using MeshList = std::vector<boost::intrusive_ptr<VymMesh>>;

boost::intrusive_ptr<VymMesh> NamedMesh(VymModel& model, const wchar_t* name)
{
    auto mesh = CreateModelObject<VymMesh>(&model);
    mesh->SetName(name);
    return mesh;
}

std::vector<std::wstring> Names(const MeshList& meshes)
{
    std::vector<std::wstring> names;
    for (const auto& mesh : meshes)
        names.push_back(mesh->GetName());
    return names;
}

} // namespace

// Mesh shapes in list order, then the proxy meshes of the body (after its
// B-rep faces, which give nothing); an assembly instanced twice gives its
// meshes twice; the list is appended to, not cleared.
TEST(CollectAllMeshes, MeshesComeInTreeOrderOncePerPath)
{
    auto model = VymModel::CreateModel();
    VymBody* work = model->GetWorkBody();
    work->AddShape(CreateModelObject<VymFace>(model.get()));
    work->AddShape(NamedMesh(*model, L"shape"));
    work->AddProxyMesh(ProxyMeshMapKey(0.01, 8.0), NamedMesh(*model, L"proxy fine"));
    work->AddProxyMesh(ProxyMeshMapKey(0.1, 8.0), NamedMesh(*model, L"proxy coarse"));

    // A second instance of the root's assembly, under a new assembly.
    auto shared = model->GetRootInstance()->GetChildAssembly();
    auto top = CreateModelObject<VymAssembly>(model.get());
    for (int i = 0; i < 2; ++i) {
        auto instance = CreateModelObject<VymInstance>(model.get());
        instance->SetChildAssembly(shared);
        top->AddChildInstance(instance, false);
    }
    auto root = CreateModelObject<VymInstance>(model.get());
    root->SetChildAssembly(top);
    model->SetRootInstance(root);

    MeshList out{NamedMesh(*model, L"before")};
    CollectAllMeshes(model, out);
    EXPECT_EQ(Names(out), (std::vector<std::wstring>{L"before", L"shape", L"proxy fine", L"proxy coarse", L"shape",
                                                      L"proxy fine", L"proxy coarse"}));
}

TEST(CollectAllMeshes, AModelWithoutRootGivesNothing)
{
    auto model = VymModel::CreateModel();
    model->SetRootInstance(nullptr);
    MeshList out{NamedMesh(*model, L"kept")};
    CollectAllMeshes(model, out);
    EXPECT_EQ(Names(out), std::vector<std::wstring>{L"kept"});
    CollectAllMeshes(nullptr, out);
    EXPECT_EQ(out.size(), 1u);
}

// The model hears of a new object before the caller has filled it.
TEST(CreateModelObject, TheModelIsToldBeforeTheCallerFillsTheObject)
{
    struct Recorder : VymModelEventListener
    {
        std::vector<std::wstring> seen;
        void OnCreateModelObject(VymModelObject* object) override
        {
            if (auto* mesh = dynamic_cast<VymMesh*>(object))
                seen.push_back(L"[" + mesh->GetName() + L"]");
        }
    };
    auto model = VymModel::CreateModel();
    auto recorder = std::make_shared<Recorder>();
    model->AddEventListener(recorder);
    const size_t before = model->GetRegisteredObjectCount();
    auto mesh = NamedMesh(*model, L"filled later");
    ASSERT_FALSE(recorder->seen.empty());
    EXPECT_EQ(recorder->seen.front(), L"[]");
    EXPECT_EQ(mesh->GetModel(), model.get());
    EXPECT_EQ(model->GetRegisteredObjectCount(), before + 1);
    EXPECT_THROW(CreateModelObject<VymMesh>(nullptr), std::invalid_argument);
}
