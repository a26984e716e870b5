// The inner and outer surfaces of a view's meshes, shown in the other view.
#include "app/heal/PolygonToVoxelUtil.h"
#include "app/meshcmd/CreateInnerOuterMeshCommand.h"
#include "app/frame/ResultView.h"
#include "core/geometry/TriangleCollision.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "core/base/RegistryUtil.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "ui/AssemblyDialog.h"
#include "ui/AssemblyTree.h"
#include "platform/win32/MessageBox.h"
#include "tests/app/heal/HealTestMeshes.h"
#include "tests/app/meshcmd/ProgramFrameFixture.h"
#include "tests/app/voxel/VoxelTestImages.h"

#include <gtest/gtest.h>

#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Vy::VyaMeshPrimitive;
using Messages = std::vector<std::wstring>;

constexpr UINT kInnerOuter = 33098;

class InnerOuterCommand : public ProgramFrameTest::ProgramFrame
{
protected:
    void Add(const HealTest::MeshPtr& mesh)
    {
        const auto model = document.GetVymModel();
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(boost::static_pointer_cast<Vy::VyaMesh>(mesh));
        model->GetWorkBody()->AddShape(shape);
    }
    // An old volume in the other view's model: the command must never take
    // its surfaces from it.
    HealTest::ImagePtr AddOldVolume(Vy::VyvView& other)
    {
        const auto image = VoxelTest::MakeFilledImage<unsigned char>(
            other.GetModel(), {4, 4, 4}, [](size_t x, size_t y, size_t z) { return VoxelTest::OnFace(x, y, z, 4) ? 0 : 255; });
        other.GetModel()->GetWorkBody()->AddShape(image);
        return image;
    }
    static std::vector<boost::intrusive_ptr<Vy::VymRasterImage3D>> Volumes(Vy::VymModel& model)
    {
        Vy::VyaElementCollectVisitor<Vy::VymRasterImage3D> volumes;
        model.Traverse(volumes);
        return volumes.GetElements();
    }
    static void Answer(ScriptedUiBackEnd& ui, const wchar_t* count, const wchar_t* offset)
    {
        ui.QueueDialogAnswer(IDOK, {{CreateInnerOuterMeshDialog::IDC_SIZE_X, count},
                                    {CreateInnerOuterMeshDialog::IDC_SIZE_Y, count},
                                    {CreateInnerOuterMeshDialog::IDC_SIZE_Z, count},
                                    {CreateInnerOuterMeshDialog::IDC_OFFSET, offset}});
    }
};

} // namespace

// Without another view the command says so before any dialog, and neither
// model changes.
TEST_F(InnerOuterCommand, WithoutAnotherViewNothingIsAsked)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10)));
    EXPECT_EQ(Run(*view, kInnerOuter), Messages{kNoOtherViewMessage});
    EXPECT_TRUE(ui->GetDialogs().empty());
    EXPECT_TRUE(ui->GetProgressDisplays().empty());
    EXPECT_EQ(document.GetVymModel()->GetWorkBody()->GetShapes().size(), 1u);
}

// A voxelisation that fails (an open mesh cannot be a shell volume) shows
// the conversion's message and stops: the volume already in the other view
// is not polygonised, and that model keeps what it held.
TEST_F(InnerOuterCommand, AFailedVoxelisationStopsWithItsMessage)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    Add(TestMeshes::MakeMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}}));
    const auto old = AddOldVolume(*other);
    const auto assembly = other->GetModel()->GetRootInstance()->GetChildAssembly();
    const size_t instances = assembly->GetChildInstances().size();
    Answer(*ui, L"10", L"0.5");
    EXPECT_EQ(Run(*view, kInnerOuter), Messages{PolygonToVoxelText::kOpenMesh});
    ASSERT_EQ(ui->GetDialogs().size(), 1u);
    const auto shapes = other->GetModel()->GetWorkBody()->GetShapes();
    ASSERT_EQ(shapes.size(), 1u);
    EXPECT_EQ(shapes.front().get(), old.get());
    EXPECT_EQ(assembly->GetChildInstances().size(), instances);
}

// Cancel leaves everything as it was.
TEST_F(InnerOuterCommand, CancelChangesNothing)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10)));
    const auto old = AddOldVolume(*other);
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kInnerOuter).empty());
    EXPECT_TRUE(ui->GetProgressDisplays().empty());
    EXPECT_EQ(Volumes(*other->GetModel()), std::vector<boost::intrusive_ptr<Vy::VymRasterImage3D>>{old});
}

namespace {

// The mesh of the body under an instance.
boost::intrusive_ptr<Vy::VyaMeshPrimitive> SurfaceOf(const Vy::VymInstance& instance)
{
    const auto body = instance.GetChildBody();
    if (!body || body->GetShapes().size() != 1)
        return nullptr;
    auto* mesh = Vy::RuntimeClassDownCast<Vy::VymMesh>(body->GetShapes().front().get());
    return mesh ? mesh->GetModifiablePrimitive() : nullptr;
}

} // namespace

// A closed box gives its outer surface (level 0) and its inner one (the
// offset) in the other view, which held an old volume before; the colours
// and the warning follow the intersecting pairs. The accepted values are
// remembered for the next dialog.
TEST_F(InnerOuterCommand, AClosedBoxGivesAnOuterAndAnInnerSurface)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(10, 10, 10)));
    const auto old = AddOldVolume(*other);
    Answer(*ui, L"10", L"0.5");
    const Messages texts = Run(*view, kInnerOuter);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0].substr(texts[0].size() - 4), L" sec") << "the conversion's time";

    EXPECT_TRUE(Volumes(*other->GetModel()).empty()) << "the model holds the surfaces only";
    const auto& instances = other->GetModel()->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    std::vector<std::wstring> names;
    for (const auto& instance : instances)
        names.emplace_back(instance->GetName());
    ASSERT_GE(names.size(), 2u);
    EXPECT_EQ(names[names.size() - 2], InnerOuterMeshText::kOuterName);
    EXPECT_EQ(names.back(), InnerOuterMeshText::kInnerName);
    const auto outer = SurfaceOf(**std::prev(instances.end(), 2));
    const auto inner = SurfaceOf(*instances.back());
    ASSERT_TRUE(outer && inner);
    ASSERT_FALSE(outer->GetVertexIndexArray()->empty());
    ASSERT_FALSE(inner->GetVertexIndexArray()->empty());

    ON_BoundingBox outerBox, innerBox;
    outer->CalcBoundingBox(outerBox);
    inner->CalcBoundingBox(innerBox);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_LE(outerBox.m_min[axis], innerBox.m_min[axis]) << axis;
        EXPECT_GE(outerBox.m_max[axis], innerBox.m_max[axis]) << axis;
        // Within about two voxels (10 / 10 and the margin) of the box.
        EXPECT_NEAR(outerBox.m_min[axis], 0.0, 2.5) << axis;
        EXPECT_NEAR(outerBox.m_max[axis], 10.0, 2.5) << axis;
    }

    CollisionPairList pairs;
    CollectMeshPairCollisions(outer, inner, pairs);
    const struct
    {
        boost::intrusive_ptr<Vy::VyaMeshPrimitive> surface;
        ON_Color plain;
        ON_Color marked;
        bool first;
    } surfaces[] = {{outer, ON_Color(0, 0, 255, 255), ON_Color(255, 0, 127, 255), true},
                    {inner, ON_Color(0, 255, 0, 255), ON_Color(255, 127, 0, 255), false}};
    for (const auto& s : surfaces) {
        ASSERT_TRUE(s.surface->GetColorArray());
        EXPECT_EQ(*s.surface->GetColorArray(), (VyaMeshPrimitive::ColorArray{s.plain, s.marked}));
        const auto index = s.surface->GetColorIndexArray();
        ASSERT_TRUE(index && index->index() == VyaMeshPrimitive::kPerTriangle);
        const auto& perTriangle = std::get<VyaMeshPrimitive::kPerTriangle>(*index);
        ASSERT_EQ(perTriangle.size(), s.surface->GetVertexIndexArray()->size());
        std::set<size_t> marked;
        for (const auto& pair : pairs)
            marked.insert(s.first ? pair.first : pair.second);
        for (size_t t = 0; t < perTriangle.size(); ++t)
            EXPECT_EQ(perTriangle[t], marked.count(t) ? 1u : 0u) << t;
        EXPECT_TRUE(s.surface->GetNormalArray()) << "one normal per triangle";
    }
    if (pairs.empty()) {
        EXPECT_EQ(texts.size(), 1u);
    } else {
        CString warning;
        warning.Format(InnerOuterMeshText::kIntersecting, static_cast<int>(pairs.size()));
        EXPECT_EQ(texts.back(), warning.GetString());
    }

    double offset = 0.0;
    int32_t count = 0;
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"CreateInnerOuterMeshDialog", L"OFFSET", offset));
    EXPECT_EQ(offset, 0.5);
    EXPECT_TRUE(Vy::RegistryUtil::Load(L"CreateInnerOuterMeshDialog", L"Z_SIZE", count));
    EXPECT_EQ(count, 10);
    ui->QueueDialogAnswer(IDCANCEL);
    EXPECT_TRUE(Run(*view, kInnerOuter).empty());
    const auto fields = ui->GetDialogs().back().request.fields;   // a copy: GetDialogs gives a temporary
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[2].value, L"10");
    EXPECT_EQ(fields[3].value, L"0.5");
}

namespace {

// Every item of a tree is expanded when it has children.
bool AllExpanded(const CTreeCtrl& tree, HTREEITEM item)
{
    for (; item; item = tree.GetNextSiblingItem(item)) {
        if (tree.ItemHasChildren(item) && !(tree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED))
            return false;
        if (!AllExpanded(tree, tree.GetChildItem(item)))
            return false;
    }
    return true;
}

} // namespace

// The inner surface lies the offset inside the outer one (within a voxel):
// a 20 mm cube at 20 voxels a side gives an outer surface on the cube and an
// inner one 1 mm or 4 mm inside it, without collisions and so without the
// message to make the offset larger. The other view's frame comes to the
// front and the assembly palette's tree is expanded.
TEST_F(InnerOuterCommand, TheInnerSurfaceLiesTheOffsetInsideTheOuterOne)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    Add(HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(20, 20, 20)));
    const double voxel = 20.0 / 20;
    for (const double offset : {1.0, 4.0}) {
        SCOPED_TRACE(offset);
        frame.MDIActivate(view->GetParent());
        ASSERT_NE(frame.MDIGetActive(), other->GetParent());
        Answer(*ui, L"20", std::to_wstring(offset).c_str());
        const Messages texts = Run(*view, kInnerOuter);
        ASSERT_EQ(texts.size(), 1u) << "the time only, no collision message";
        const auto& instances = other->GetModel()->GetRootInstance()->GetChildAssembly()->GetChildInstances();
        ASSERT_GE(instances.size(), 2u);
        const auto outer = SurfaceOf(**std::prev(instances.end(), 2));
        const auto inner = SurfaceOf(*instances.back());
        ASSERT_TRUE(outer && inner);
        ON_BoundingBox outerBox, innerBox;
        outer->CalcBoundingBox(outerBox);
        inner->CalcBoundingBox(innerBox);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(outerBox.m_min[axis], 0.0, voxel) << axis;
            EXPECT_NEAR(outerBox.m_max[axis], 20.0, voxel) << axis;
            EXPECT_NEAR(innerBox.m_min[axis], outerBox.m_min[axis] + offset, voxel) << axis;
            EXPECT_NEAR(innerBox.m_max[axis], outerBox.m_max[axis] - offset, voxel) << axis;
        }
        CollisionPairList pairs;
        CollectMeshPairCollisions(outer, inner, pairs);
        EXPECT_TRUE(pairs.empty());
        EXPECT_EQ(frame.MDIGetActive(), other->GetParent()) << "the other view's frame in front";
        const CTreeCtrl& tree = *frame.GetAssemblyPalette().GetTreeCtrl();
        EXPECT_TRUE(tree.GetRootItem());
        EXPECT_TRUE(AllExpanded(tree, tree.GetRootItem()));
    }
}

// The surfaces lie where the view shows the meshes: a cube shown under its
// instance's placement (none, moved, mirrored) gives outer and inner
// surfaces about the placed cube, facing as the unplaced cube's do.
TEST_F(InnerOuterCommand, TheSurfacesLieWhereThePlacementShowsTheMeshes)
{
    CTarnwickView* view = Open<CTarnwickView>(false);
    Tarnwick_BREPView* other = Open<Tarnwick_BREPView>(false);
    const auto model = document.GetVymModel();
    const double voxel = 20.0 / 10;
    double unplacedVolume = 0.0;
    for (const auto& [name, placement] : HealTest::InstancePlacements()) {
        SCOPED_TRACE(name);
        model->Initialize();
        HealTest::AddPlacedMesh(*model, placement, HealTest::MakeBox(ON_3dPoint(0, 0, 0), ON_3dPoint(20, 20, 20)));

        Answer(*ui, L"10", L"4");
        Run(*view, kInnerOuter);
        const auto& instances = other->GetModel()->GetRootInstance()->GetChildAssembly()->GetChildInstances();
        ASSERT_GE(instances.size(), 2u);
        const auto outer = SurfaceOf(**std::prev(instances.end(), 2));
        const auto inner = SurfaceOf(*instances.back());
        ASSERT_TRUE(outer && inner);
        ON_BoundingBox placed(ON_3dPoint(0, 0, 0), ON_3dPoint(20, 20, 20));
        placed.Transform(placement);
        ON_BoundingBox outerBox, innerBox;
        outer->CalcBoundingBox(outerBox);
        inner->CalcBoundingBox(innerBox);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(outerBox.m_min[axis], placed.m_min[axis], voxel) << axis;
            EXPECT_NEAR(outerBox.m_max[axis], placed.m_max[axis], voxel) << axis;
            EXPECT_NEAR(innerBox.m_min[axis], placed.m_min[axis] + 4, voxel) << axis;
            EXPECT_NEAR(innerBox.m_max[axis], placed.m_max[axis] - 4, voxel) << axis;
        }
        const double volume = outer->CalcVolume(placed.Center());
        if (unplacedVolume == 0.0)
            unplacedVolume = volume;
        // Facing the other way the volume would change its sign; the
        // mirrored cells may be cut along their other diagonal.
        EXPECT_NEAR(volume, unplacedVolume, 0.01 * std::abs(unplacedVolume)) << "the outer surface faces as before";
    }
}
