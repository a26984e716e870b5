// The collision check command in its two modes.
#include "core/geometry/TriangleCollision.h"
#include "app/frame/CTarnwickView.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

constexpr UINT kPairCheck = 33090;
constexpr UINT kSelfCheck = 33100;

class CollisionCommand : public ProgramFrameTest::ProgramFrame
{
protected:
    boost::intrusive_ptr<Vy::VymMesh> Add(const HealTest::MeshPtr& mesh, Vy::VymBody* body = nullptr)
    {
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        (body ? body : model->GetWorkBody())->AddShape(shape);
        return shape;
    }
    // The work body once more under a second instance.
    void InstanceWorkBodyAgain()
    {
        const auto model = document.GetVymModel();
        auto instance = model->Create<Vy::VymInstance>();
        instance->SetChildBody(model->GetWorkBody());
        model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    }
    static bool StartsWith(const std::wstring& text, const std::wstring& head)
    {
        return text.compare(0, head.size(), head) == 0;
    }
};

} // namespace

// Two crossing boxes: the report
// names pairs and the colliding triangles of both meshes; a third mesh makes
// the pair check refuse, and two meshes make the self check refuse.
TEST_F(CollisionCommand, CountsAndRefusalsFollowTheMode)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto a = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    const auto b = Add(HealTest::MakeBox(ON_3dPoint(0.5, 0.5, 0.5), ON_3dPoint(1.5, 1.5, 1.5)));

    CollisionPairList pairs;
    CollectMeshPairCollisions(a->GetPrimitive(), b->GetPrimitive(), pairs);
    ASSERT_FALSE(pairs.empty());
    const size_t singles = CountDistinctTriangles(pairs, true) + CountDistinctTriangles(pairs, false);
    const std::wstring expected = L"干渉あり(ペア数" + std::to_wstring(pairs.size()) + L", 単独数" +
                                  std::to_wstring(singles) + L") [";
    const auto before = std::chrono::steady_clock::now();
    std::vector<std::wstring> texts = Run(*view, kPairCheck);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(StartsWith(texts[0], expected)) << texts[0];
    // The time in the report is the check's wall time in seconds.
    const double reported = std::stod(texts[0].substr(expected.size()));
    EXPECT_GE(reported, 0.0);
    EXPECT_LE(reported, elapsed) << texts[0];
    EXPECT_TRUE(a->GetPrimitive()->GetColorIndexArray());
    EXPECT_TRUE(b->GetPrimitive()->GetColorIndexArray());
    EXPECT_EQ(Run(*view, kSelfCheck), std::vector<std::wstring>{L"1個のポリゴンが必要です"});

    Add(HealTest::MakeBox(ON_3dPoint(5, 0, 0), ON_3dPoint(6, 1, 1)));
    EXPECT_EQ(Run(*view, kPairCheck), std::vector<std::wstring>{L"2個のポリゴンが必要です"});
    EXPECT_FALSE(frame.IsCommandRunning());
}

// A body under two instances holds one mesh: the pair check does not pair
// it with itself, and the self check finds a clean box clean and drops old
// colour marks.
TEST_F(CollisionCommand, ABodyUnderTwoInstancesIsOneMesh)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    const auto box = Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
    InstanceWorkBodyAgain();
    box->GetModifiablePrimitive()->SetColorArray(
        std::make_shared<Vy::VyaMeshPrimitive::ColorArray>(Vy::VyaMeshPrimitive::ColorArray{ON_Color(1, 2, 3)}));

    EXPECT_EQ(Run(*view, kPairCheck), std::vector<std::wstring>{L"2個のポリゴンが必要です"});
    const std::vector<std::wstring> texts = Run(*view, kSelfCheck);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_TRUE(StartsWith(texts[0], L"干渉なし [")) << texts[0];
    EXPECT_FALSE(box->GetPrimitive()->GetColorArray());
}
