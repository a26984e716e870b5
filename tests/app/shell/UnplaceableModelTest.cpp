// The commands that make their result of the shapes as the view shows them
// (each moved by the placement of its instance) on a model whose instance
// carries a placement that is not finite, as a damaged document or an import
// may bring one: each says that the shapes cannot be placed, and leaves the
// document as it was, unmarked, with no file written. Run through the main
// frame as the command sweep runs a command (SweepSession.h), whose checks
// apply as well.
#include "app/frame/ShownPlacements.h"
#include "tests/app/shell/sweep/SweepSession.h"
#include "tests/support/HangWatchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace SweepTest;

// The transform of the root assembly's last instance, the one NewBody made.
void PlaceLastInstance(const ModelPtr& model, const ON_Xform& placement)
{
    model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back()->SetTransform(placement);
}

ON_Xform Broken(double value)
{
    ON_Xform placement;
    placement.Translation(1, 2, 3);
    placement.m_xform[0][3] = value;
    return placement;
}

const OddModel kMeshUnderNaN{.name = "MeshUnderNaNPlacement", .build = [](const Scene& s) {
                                 AddMeshInOwnBody(s.shown, BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
                                 PlaceLastInstance(s.shown, Broken(std::numeric_limits<double>::quiet_NaN()));
                             }};

const OddModel kMeshUnderInfinity{.name = "MeshUnderInfinitePlacement", .build = [](const Scene& s) {
                                      AddMeshInOwnBody(s.shown, BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
                                      PlaceLastInstance(s.shown, Broken(std::numeric_limits<double>::infinity()));
                                  }};

// A volume in the work body, whose instance's placement is not finite.
const OddModel kVolumeUnderNaN{.name = "VolumeUnderNaNPlacement", .build = [](const Scene& s) {
                                   AddByteVolume(s.shown);
                                   s.shown->GetWorkBody()->GetParentInstances().front()->SetTransform(
                                       Broken(std::numeric_limits<double>::quiet_NaN()));
                               }};

const OddModel kPointsUnderNaN{.name = "PointsUnderNaNPlacement", .build = [](const Scene& s) {
                                   AddPointSet(s.shown);
                                   PlaceLastInstance(s.shown, Broken(std::numeric_limits<double>::quiet_NaN()));
                               }};

// The B-rep's box under a placement that is not finite, its cylinder as it
// is, in both main models.
const OddModel kBrepUnderNaN{.name = "BrepUnderNaNPlacement", .build = [](const Scene& s) {
                                 for (const ModelPtr& model : {s.shown, s.other}) {
                                     auto body = NewBody(model);
                                     Vy::Test::MakeBox(*model, *body, ON_3dVector(1, 2, 3));
                                     PlaceLastInstance(model, Broken(std::numeric_limits<double>::quiet_NaN()));
                                 }
                             }};

struct UnplaceableCase
{
    const char* command;
    Group group;
    const OddModel* model;
    std::string kind = {}; // the kind of file a save dialog writes, when not its first
};

void PrintTo(const UnplaceableCase& c, std::ostream* out)
{
    *out << c.command << " " << GroupName(c.group) << " " << c.model->name << " " << c.kind;
}

const std::vector<UnplaceableCase>& UnplaceableCases()
{
    static const std::vector<UnplaceableCase> cases{
        {"PolygonHealCommand", Group::MeshView, &kMeshUnderNaN},
        {"PolygonToVoxelCommand", Group::MeshView, &kMeshUnderNaN},
        {"DivisionVoxelCommand", Group::MeshView, &kMeshUnderNaN},
        {"CreateInnerOuterMeshCommand", Group::MeshView, &kMeshUnderNaN},
        {"ExtrudeMeshCommand", Group::MeshView, &kMeshUnderNaN},
        {"ConvexHullCommand", Group::MeshView, &kMeshUnderNaN},
        {"Test3DEnvelopeCommand", Group::MeshView, &kMeshUnderNaN},
        {"Test3DExpansionCommand", Group::MeshView, &kMeshUnderInfinity},
        {"ExportShapeCommand", Group::MeshView, &kMeshUnderNaN, "stl"},
        {"ExportShapeCommand", Group::MeshView, &kMeshUnderNaN, "ply"},
        {"ExportPLYCommand", Group::MeshView, &kMeshUnderInfinity},
        {"ExportPLYCommand", Group::MeshView, &kPointsUnderNaN},
        {"TessellateCommand", Group::Program, &kBrepUnderNaN},
        {"VoxelToPolygonCommand", Group::MeshView, &kVolumeUnderNaN},
        {"ExportShapeCommand", Group::BrepView, &kBrepUnderNaN, "stl"},
    };
    return cases;
}

class UnplaceableModel : public ::testing::TestWithParam<UnplaceableCase>
{
};

TEST_P(UnplaceableModel, TheCommandSaysSoAndChangesNothing)
{
    const UnplaceableCase& c = GetParam();
    VyTest::HangWatchdog watchdog(kBound);
    watchdog.NameCrashes();
    SweepSession session(*c.model, c.group);
    const std::vector<Command> entries = EntriesFor(*c.model, c.group, session.RecentFileItems());
    const auto command =
        std::find_if(entries.begin(), entries.end(), [&](const Command& entry) { return entry.name == c.command; });
    ASSERT_NE(command, entries.end());
    const Outcome outcome = session.Run(*command, {Answer::Defaults, 0, c.kind}, watchdog);
    ASSERT_TRUE(outcome.enabled);
    for (const std::string& fault : outcome.faults)
        ADD_FAILURE() << fault;
    std::string shown;
    for (const std::wstring& message : outcome.messages)
        shown += " [" + Utf8(message) + "]";
    EXPECT_NE(std::find(outcome.messages.begin(), outcome.messages.end(),
                        std::wstring(ShownPlacementText::kNotFinite)),
              outcome.messages.end())
        << "none of the messages says the placement is not finite:" << shown;
    EXPECT_FALSE(outcome.changed);
    EXPECT_FALSE(session.Document().IsModified());
    EXPECT_TRUE(FolderContents(session.Folder()).empty()) << "a file was written";
}

INSTANTIATE_TEST_SUITE_P(Commands, UnplaceableModel, ::testing::ValuesIn(UnplaceableCases()),
                         [](const ::testing::TestParamInfo<UnplaceableCase>& info) {
                             return std::string(info.param.command) + "_" + GroupName(info.param.group) + "_" +
                                    info.param.model->name + (info.param.kind.empty() ? "" : "_" + info.param.kind);
                         });

} // namespace
