// Every command of the command sweep gives the same result, where nothing a
// user cares about changed: the command run on a regular model and on its
// twin (ModelTwins.h: the model moved far from the origin, scaled, mirrored
// in its data or by its placement, given in another order) leaves the same
// document, mapped back by the inverse of the change, tells the same
// numbers, changed as lengths, areas or volumes change, and draws the same
// picture of the fitted view (RunRecord.h says how each is weighed).
//
// Each command runs as the sweep runs it (SweepSession.h: the menu item's
// update handler, the command, every dialog answered with the values it
// proposes, the view clicked once in the middle and Esc), once on the model
// and once on each twin, each in a session of its own. One test per relation
// and model (and group of entries), so that CTest runs them side by side.
// ORVATH_SWEEP_LOG=1 prints each command's runs with their times;
// ORVATH_SWEEP_COMMAND=<class> runs one command only.
#include "tests/app/shell/sweep/ModelTwins.h"
#include "tests/app/shell/sweep/RunRecord.h"
#include "tests/app/shell/sweep/SweepSession.h"
#include "tests/support/HangWatchdog.h"
#include "tests/support/Invariance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace SweepTest;

// The sweep's point set (a sphere of 400 points with their normals, in two
// segments) four times as large, each coordinate on a grid of 1/16: a float
// holds every such coordinate exactly as far as 1e6 from the origin, so that
// a twin's points lie where they should and only what a command computes is
// rounded.
void AddGridPointSet(const ModelPtr& model)
{
    AddPointSet(model);
    const auto& children = model->GetRootInstance()->GetChildAssembly()->GetChildInstances();
    auto* points = Vy::RuntimeClassDownCast<Vy::VymPointSet>(children.back()->GetChildBody()->GetShapes().front().get());
    std::vector<ON_3fPoint> snapped;
    for (const ON_3fPoint& p : points->GetPoints())
        snapped.emplace_back(std::round(p.x * 64) / 16, std::round(p.y * 64) / 16, std::round(p.z * 64) / 16);
    points->SetPoints(snapped);
}

// A closed curved mesh about as large as the sweep's boxes (the commands'
// fixed defaults, a voxel of 0.01 and the like, cost by the model's size):
// the sweep's torus of 16 x 8 quadrilaterals, 2 across and 0.5 high.
MeshPtr SmallTorus()
{
    MeshPtr torus = Torus(16, 8);
    for (ON_3dPoint& p : *torus->GetModifiableVertexArray())
        p = ON_3dPoint(p.x / 4, p.y / 4, p.z / 4);
    torus->CreateNormalPerTriangle();
    return torus;
}

// A regular model of the sweep, with the bounds its data sets.
struct RegularModel
{
    const char* name;
    std::function<void(const Scene&)> build;
    Group groups[3];
    size_t groupCount;
    // A distance volume: its values are lengths.
    bool valuesAreLengths = false;
    // Whether the model has an order of its own to change (a grid of
    // voxels has none: its twin in another order is itself).
    bool ordered = true;
    // Translations as far as 1e8: not where the data is single precision
    // (at 1e8 a float holds every eighth unit, more than the model's size).
    bool farthest = true;
    Bounds bounds{};
};

const std::vector<RegularModel>& RegularModels()
{
    static const std::vector<RegularModel> models{
        {.name = "ClosedMesh",
         .build = [](const Scene& s) { AddMeshInOwnBody(s.shown, SmallTorus()); },
         .groups = {Group::MeshView, Group::Program},
         .groupCount = 2},
        {.name = "TwoBodies",
         .build =
             [](const Scene& s) {
                 AddMeshInOwnBody(s.shown, BoxMesh(ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1)));
                 AddMeshInOwnBody(s.shown, BoxMesh(ON_3dPoint(1.5, 0, 0), ON_3dPoint(2, 0.75, 0.5)));
             },
         .groups = {Group::MeshView},
         .groupCount = 1},
        {.name = "DistanceVolume",
         .build = [](const Scene& s) { AddFloatVolume(s.shown); },
         .groups = {Group::MeshView},
         .groupCount = 1,
         .valuesAreLengths = true,
         .ordered = false},
        // Points are kept in single precision: a point a command gives back
        // is the float nearest to what it computed, half a unit in the last
        // place where it lies, and what it computed from points rounded so
        // another half.
        {.name = "PointSet",
         .build = [](const Scene& s) { AddGridPointSet(s.shown); },
         .groups = {Group::MeshView},
         .groupCount = 1,
         .farthest = false,
         .bounds = {.floatUlps = 1}},
        {.name = "Brep",
         .build =
             [](const Scene& s) {
                 AddBrep(s.shown);
                 AddBrep(s.other);
             },
         .groups = {Group::MeshView, Group::BrepView, Group::Program},
         .groupCount = 3},
    };
    return models;
}

// How long the user lets work with a Stop button run: long enough for every
// command on these small models, so that a result never depends on the
// machine's load.
constexpr std::chrono::milliseconds kTwinPatience{30000 * VyTest::kSanitizerSlowdown};

enum class Family { Translated, Scaled, Mirrored, Reordered };

std::vector<TwinOf> Twins(Family family, const RegularModel& model)
{
    std::vector<TwinOf> twins;
    const auto add = [&](const Inv::Relation& r, bool placement = false, bool bodies = false) {
        twins.push_back({r, placement, model.valuesAreLengths, bodies});
    };
    switch (family) {
    case Family::Translated:
        for (const Inv::Relation& r : Inv::Translations())
            if (model.farthest || r.amount < 1e7)
                add(r);
        break;
    case Family::Scaled:
        for (const Inv::Relation& r : Inv::Scales())
            add(r);
        break;
    case Family::Mirrored:
        add(Inv::Mirror());
        add(Inv::Mirror(), true);
        break;
    case Family::Reordered:
        add(Inv::Permute(1));
        add(Inv::Permute(1), false, true);
        break;
    }
    return twins;
}

// Commands whose work is tied to the world or to a unit of length by
// design, with the twins they cannot follow and why: there the twin's run
// must end as well as the model's (no fault the model's run had not), and
// nothing more is asked of it.
struct TiedCommand
{
    const char* command;
    bool translation = false;
    bool scale = false;
    bool bodyOrder = false;
    const char* reason;
    // The run on the twin scaled up does not end within a case's bound: its
    // work grows with the model's size over the fixed unit.
    bool notScaledUp = false;
};

const std::vector<TiedCommand>& TiedCommands()
{
    static const std::vector<TiedCommand> tied{
        {.command = "OffsetCylinderCommand",
         .translation = true,
         .scale = true,
         .reason = "it offsets in cylindrical coordinates about the world's z axis, on a grid of cells 0.1 long"},
        {.command = "CPolygonDistanceCommand",
         .bodyOrder = true,
         .reason = "it colours the first of two meshes by its distance to the second"},
        // Scaled up, the expansion's fixed steps of 0.01 take a thousand
        // times as many to fill slices a thousand times as large.
        {.command = "Test3DExpansionCommand",
         .translation = true,
         .scale = true,
         .reason = "it grows a circle of radius 3 about the world's z axis in every slice",
         .notScaledUp = true},
        {.command = "ExtrudeMeshCommand",
         .scale = true,
         .reason = "it sweeps every part one unit along the world's z axis"},
        // Their dialogs bound the tolerance or the offset in units: the
        // twin's user cannot type the model's value scaled.
        {.command = "HealMeshFreeEdgeCommand",
         .scale = true,
         .reason = "its dialog takes a tolerance from 0.0001 to 1 unit only"},
        {.command = "CCheckFaceCommand",
         .scale = true,
         .reason = "its dialog takes a tolerance from 0.0001 to 1 unit only"},
        {.command = "CreateInnerOuterMeshCommand",
         .scale = true,
         .reason = "its dialog takes an offset from 0.01 to 10 units only"},
        {.command = "ViewBoxCommand",
         .scale = true,
         .reason = "its clipping box is the model's box widened by a fixed 1e-9 units (by 1e-12 of its coordinates "
                   "far from the origin)"},
        {.command = "Test3DEnvelopeCommand",
         .translation = true,
         .scale = true,
         .reason = "it grows a circle of radius 3 about the world's z axis in every slice",
         .notScaledUp = true},
    };
    return tied;
}

// Whether the command's run on the twin is left out (see notScaledUp).
bool LeftOut(const std::string& command, const TwinOf& twin)
{
    for (const TiedCommand& tied : TiedCommands())
        if (command == tied.command && tied.notScaledUp && twin.relation.kind == Inv::Kind::Scale &&
            twin.relation.amount > 1)
            return true;
    return false;
}

// The reason a command cannot follow the twin, or null.
const char* TiedReason(const std::string& command, const TwinOf& twin)
{
    for (const TiedCommand& tied : TiedCommands())
        if (command == tied.command &&
            ((tied.translation && twin.relation.kind == Inv::Kind::Translate) ||
             (tied.scale && twin.relation.kind == Inv::Kind::Scale) ||
             (tied.bodyOrder && twin.relation.kind == Inv::Kind::Permute && twin.bodies)))
            return tied.reason;
    return nullptr;
}

// How the runs of a family are weighed where the twins differ by a cause
// that is no fault to mend: a tie the result's rules break by the order or
// side they meet things in, a value kept in single precision, a design tied
// to units. Each bound says what it allows and why, no more than the cause.
struct Weighing
{
    // Not weighed: a difference still to mend, or a tie not yet bounded (the
    // command's runs of the family are not made; the sweep's own far, tiny
    // and odd models still run it).
    bool open = false;
    // Pixels a colour may lie from where the model's picture has it; -1: the
    // pictures are not weighed.
    int pictureReach = 0;
    // Levels (of 255) a colour's channels may differ by.
    int colourLevels = 0;
    // Meshes weighed as surfaces (corners, counts, edges, side out), not as
    // the triangles a tie picked.
    bool surfaces = false;
    // Meshes weighed as shapes (every corner of either on the other's
    // surface, edges, side out), not by the points a tie sampled.
    bool shapes = false;
    // Positions within this of the model's size (0: the model's own bound).
    double relative = 0;
    // Voxels at a distance band's edge may be in the band in one run only
    // (Bounds::bandFringe).
    bool bandFringe = false;
};

struct KnownDifference
{
    const char* command; // null: every command
    Family family;
    const char* seen;
    Weighing weighing;
    const char* model = nullptr; // null: every model
    bool placementOnly = false;  // only the mirror given as the placement
    bool dataOnly = false;       // only the mirror given in the data
    double amount = 0;           // only the twin moved this far or scaled by this (0: every twin)
};

const std::vector<KnownDifference>& KnownDifferences()
{
    static const std::vector<KnownDifference> known{
        // Lines and points are rasterised by rules that are not mirror
        // images of themselves: a mirrored edge or normal lights a
        // neighbouring pixel. Bound: each pixel that differs has its colour
        // within one pixel in the other picture.
        {.command = "ShowFacetEdges",
         .family = Family::Mirrored,
         .seen = "17 pixels of the mirrored model's edges differ",
         .weighing = {.pictureReach = 1}},
        {.command = "ShowPointNormals",
         .family = Family::Mirrored,
         .seen = "18 pixels of the mirrored model's normals differ",
         .weighing = {.pictureReach = 1}},
        {.command = "FacetPickMode",
         .family = Family::Mirrored,
         .seen = "18 pixels of the mirrored model's normals differ",
         .weighing = {.pictureReach = 1}},
        {.command = "MeshPickMode",
         .family = Family::Mirrored,
         .seen = "18 pixels of the mirrored model's normals differ",
         .weighing = {.pictureReach = 1}},
        // The same normals of the model scaled by 1e3, drawn as long on the
        // screen: an end that falls on a pixel's edge is rounded by the
        // scaled coordinates' last bits.
        {.command = "ShowPointNormals",
         .family = Family::Scaled,
         .seen = "2 pixels of the normals of the torus scaled by 1e3 differ",
         .weighing = {.pictureReach = 1},
         .model = "ClosedMesh"},
        {.command = "FacetPickMode",
         .family = Family::Scaled,
         .seen = "2 pixels of the normals of the torus scaled by 1e3 differ",
         .weighing = {.pictureReach = 1},
         .model = "ClosedMesh"},
        {.command = "MeshPickMode",
         .family = Family::Scaled,
         .seen = "2 pixels of the normals of the torus scaled by 1e3 differ",
         .weighing = {.pictureReach = 1},
         .model = "ClosedMesh"},
        // Points and the volume's frame lines, as lines above: a centre half
        // way between pixels rounds the same way, not the mirrored way; and
        // coincident points of another order cover each other the other way
        // round.
        {.command = nullptr,
         .family = Family::Mirrored,
         .seen = "40 pixels of the mirrored point set differ",
         .weighing = {.pictureReach = 1},
         .model = "PointSet"},
        {.command = nullptr,
         .family = Family::Mirrored,
         .seen = "2 red pixels of the mirrored volume's drawing differ",
         .weighing = {.pictureReach = 1},
         .model = "DistanceVolume"},
        // The segment colour's points are blended over the coincident
        // points of the other segment: drawn in another order, or mirrored
        // so that another point is drawn last at a pixel, the blend rounds
        // to the neighbouring level.
        {.command = "EditSegmentInfoCommand",
         .family = Family::Reordered,
         .seen = "1 pixel of the point set in another order differs by one level of red",
         .weighing = {.colourLevels = 1},
         .model = "PointSet"},
        {.command = "EditSegmentInfoCommand",
         .family = Family::Mirrored,
         .seen = "1 pixel of the mirrored point set differs by one level of red",
         .weighing = {.colourLevels = 1},
         .model = "PointSet"},
        // Distances are coloured on a fixed scale of units, red at -5, green
        // at 0, blue at +5: the picture of a scaled twin shows its scaled
        // distances on that same scale. A bound of the command's design: its
        // pictures of scaled twins are not weighed.
        {.command = "CPolygonDistanceCommand",
         .family = Family::Scaled,
         .seen = "the distance colours of the two boxes scaled are other colours (1160 of 3072 pixels)",
         .weighing = {.pictureReach = -1},
         .model = "TwoBodies"},
        // Every ring starts where its hull crosses the line through the
        // centre left of the centre, and its edges are halved from there: the
        // mirrored model's rings start at the mirror of the model's crossing
        // right of the centre, so they hold other points of the same hulls
        // and are stitched otherwise. Mirrored by the placement, the meshes
        // are sliced as shown, mirrored: the same rings. Weighed as shapes:
        // every corner of either lies on the other's surface.
        {.command = "ConvexHullCommand",
         .family = Family::Mirrored,
         .seen = "the mirrored two boxes' shrink shape has other points on its rings (0.25 from the model's), the "
                 "mirrored torus's other triangles, the B-rep's (mirrored by its placement) other triangles",
         .weighing = {.shapes = true}},
        // The inner and outer surfaces are taken from a float volume of
        // signed distances (the command's voxel type). The twin's distances,
        // measured at voxel centres rounded where it lies, round to the
        // neighbouring float in some voxels: by up to half a float step, 3.7e-9
        // near the inner level of 0.1, which moves a crossing by that over the
        // distance's change along the cell edge, more where the edge meets the
        // surface at a glancing angle, and now and then the cell's case. The
        // surfaces keep the model's counts and sides (the voxels' signs are the
        // model's), but corners lie up to 1.1e-9 (outer) and 5.7e-8 (inner)
        // from the model's at 1e5, 6.8e-9 and 5.7e-8 at 1e6, and at 1e8, where
        // the centres themselves are rounded by 7.5e-9, 7.6e-7 and 9.1e-7;
        // beyond the 1e-9 of the size asked of a mesh. Bound: weighed as
        // surfaces (a cell's case may change), corners within 1e-7 of the
        // model's size at 1e5 and 1e6 (seen: 2.7e-8 of the torus's size of
        // 2.1) and 4e-7 at 1e8 (seen: 3.2e-7 on the torus).
        {.command = "CreateInnerOuterMeshCommand",
         .family = Family::Translated,
         .seen = "the inner and outer meshes have the model's counts, but corners up to 5.7e-8 from the model's at 1e5 "
                 "and 1e6 and 9.1e-7 at 1e8, and in some cells other triangles (distances kept in single precision)",
         .weighing = {.surfaces = true, .relative = 1e-7}},
        {.command = "CreateInnerOuterMeshCommand",
         .family = Family::Translated,
         .seen = "at 1e8 the torus's inner mesh has corners up to 9.1e-7 from the model's (distances at voxel centres "
                 "rounded by 7.5e-9, kept in single precision)",
         .weighing = {.surfaces = true, .relative = 4e-7},
         .amount = 1e8},
        // The marching cubes split a cell's polygon along the diagonal their
        // table names for the cell's corners; for the mirrored corners the
        // table names the other diagonal in some cells, so the mirrored
        // surface has the model's corners to the bit and other triangles
        // there. Under a mirroring placement the voxels are made of the
        // meshes as shown, mirrored: the same cells are cut otherwise.
        // Bound: weighed as surfaces, corners within the harness's 1e-9.
        {.command = "CreateInnerOuterMeshCommand",
         .family = Family::Mirrored,
         .seen = "the surfaces of the model mirrored (in the data or by its placement) have the model's corners and in "
                 "some cells the other diagonal",
         .weighing = {.surfaces = true}},
        // The healer keeps its distances in a float volume: a value near the
        // level is rounded by up to half a unit in the last place of a
        // float (2e-9 at the sweep's level of 0.04), and a crossing moves by
        // that over the distance's change along the cell edge, more where
        // the edge meets the surface at a glancing angle. The twin's
        // distances, computed where it lies or at its scale, round to the
        // neighbouring float in some voxels: corners move by 2e-9 to 1e-8 of
        // the model's size (at 1e8, where the distances themselves are
        // computed to 1e-8, by up to 1.4e-7 units), beyond the harness's
        // 1e-9 of the size. Bound: corners within 1e-7 of the model's size,
        // about a float's relative step (seen: 5e-8 at 1e8, 2e-8 scaled).
        {.command = "PolygonHealCommand",
         .family = Family::Translated,
         .seen = "the healed mesh's corners lie up to 1e-8 from the model's at 1e5 and 1e6, 1.4e-7 at 1e8 (distances "
                 "kept in single precision)",
         .weighing = {.relative = 1e-7}},
        {.command = "PolygonHealCommand",
         .family = Family::Scaled,
         .seen = "the healed mesh's corners lie up to 2e-8 of the model's size from the model's scaled (distances "
                 "kept in single precision)",
         .weighing = {.relative = 1e-7}},
        // The marching cubes' table, as for the inner and outer surfaces;
        // weighed as surfaces.
        {.command = "PolygonHealCommand",
         .family = Family::Mirrored,
         .seen = "the healed mesh of the mirrored model (in the data or by its placement) has the model's corners "
                 "and in some cells the other diagonal",
         .weighing = {.surfaces = true}},
        // The distance voxels' band is the shell drawn with antialiased
        // contours, whose fringe sets a voxel for any coverage however
        // small. The torus's vertices, rounded where the twin lies at 1e8,
        // move by up to 7.5e-9 (3e-9 of its size, 4e-7 of a pixel): enough
        // to set or clear a fringe voxel, which then holds its distance or
        // the far value. The same rounding given to the model at the origin
        // does the same; at 1e6 the rounding leaves the fringe as it is. A
        // bound of the input's own rounding: such a voxel holds the far
        // value in one run and a distance in the other and lies at the
        // band's edge in both, one voxel in a thousand at most; every other
        // voxel is weighed as before.
        {.command = "PolygonToVoxelCommand",
         .family = Family::Translated,
         .seen = "at 1e8 four voxels of the torus's band edge hold 0.034 where the model's hold the far value 2.93",
         .weighing = {.bandFringe = true},
         .model = "ClosedMesh",
         .amount = 1e8},
        // The slice expansion's rings are the model's mirrored, point for
        // point, but where two rings are the same circle (an outline no ray
        // of the circle meets leaves it as it started) each band between
        // them is made of rectangles whose diagonals are equally long; the
        // stitching's tie rule (advance the upper ring) is taken along the
        // ring's own turn, counter-clockwise on the model and on its mirror
        // alike, so the mirrored rectangles are cut along the other diagonal.
        // Weighed as surfaces.
        {.command = "Test3DEnvelopeCommand",
         .family = Family::Mirrored,
         .seen = "the rings of the two boxes mirrored are the model's, but their bands are cut along the other diagonal",
         .weighing = {.surfaces = true},
         .model = "TwoBodies"},
        {.command = "Test3DExpansionCommand",
         .family = Family::Mirrored,
         .seen = "the rings of the two boxes mirrored are the model's, but their bands are cut along the other diagonal",
         .weighing = {.surfaces = true},
         .model = "TwoBodies"},
        {.command = "Test3DEnvelopeCommand",
         .family = Family::Mirrored,
         .seen = "the rings of the B-rep mirrored (by its placement) are the model's, but their bands are cut along the "
                 "other diagonal",
         .weighing = {.surfaces = true},
         .model = "Brep"},
        {.command = "Test3DExpansionCommand",
         .family = Family::Mirrored,
         .seen = "the rings of the B-rep mirrored (by its placement) are the model's, but their bands are cut along the "
                 "other diagonal",
         .weighing = {.surfaces = true},
         .model = "Brep"},
        // Marching cubes split each cell by their case table, which is not
        // its own mirror image: the surface of the volume laid the other way
        // along x has the model's corners mirrored (within 1.1e-16) but not
        // all of its triangles. Mirrored by its placement the volume's cells
        // are the model's. Weighed as surfaces.
        {.command = "VoxelToPolygonCommand",
         .family = Family::Mirrored,
         .seen = "the surface of the distance volume mirrored in its data has the model's corners mirrored but other "
                 "triangles",
         .weighing = {.surfaces = true},
         .model = "DistanceVolume",
         .dataOnly = true},
        // The distance volume's voxels are floats: scaled by 1e3 each is
        // rounded by up to 6e-8 of its value, which moves a surface vertex
        // between two voxels by that over the two values' difference, 5.5e-9
        // of the model's size, beyond the 1e-9 asked of a mesh (scaled by
        // 1e-3 the rounding happens to stay within it). Bound: corners within
        // 1e-7 of the model's size, about a float's relative step.
        {.command = "VoxelToPolygonCommand",
         .family = Family::Scaled,
         .seen = "scaled by 1e3 the surface's vertices lie up to 5.5e-9 from the model's scaled",
         .weighing = {.relative = 1e-7},
         .model = "DistanceVolume",
         .amount = 1e3},
        // The B-rep mirrored in its data: its tessellation faces out
        // (closed, positive volume), but its rectangles (the box's sides,
        // the cylinder's side between its circles) are cut along the other
        // diagonal: their four corners lie on one circle in the face's
        // parameters, where the Delaunay triangulator keeps the diagonal it
        // drew first, and the mirrored face (reversed in u, its loops
        // turned) gives it the corners in another order. A tie: every
        // command that reads the tessellation follows. Mirrored by its
        // placement the tessellation is the model's. Meshes are weighed as
        // surfaces; the pictures, which show the triangles, are not.
        {.command = nullptr,
         .family = Family::Mirrored,
         .seen = "the box's sides and the cylinder's side of the B-rep mirrored in its data are cut along the other "
                 "diagonal",
         .weighing = {.pictureReach = -1, .surfaces = true},
         .model = "Brep",
         .dataOnly = true},
        // The scaled B-rep's tessellation has the model's counts, but the
        // cylinder's caps are cut otherwise: their corners all lie on one
        // circle, so every triangulation of them is a Delaunay one and the
        // rounding of the corners, which changes with the scale, decides.
        // Weighed as the mirrored B-rep is.
        {.command = nullptr,
         .family = Family::Scaled,
         .seen = "the cylinder's caps of the scaled B-rep are cut into other triangles",
         .weighing = {.pictureReach = -1, .surfaces = true},
         .model = "Brep"},
    };
    return known;
}

// Whether a known difference is of a command's run on a twin (any twin of
// the family where `twin` is null).
bool KnownFor(const KnownDifference& known, const std::string& command, const RegularModel& model, Family family,
              const TwinOf* twin)
{
    if ((known.command && command != known.command) || known.family != family ||
        (known.model && std::string(known.model) != model.name))
        return false;
    if (!twin)
        return !known.placementOnly && !known.dataOnly && known.amount == 0;
    return (!known.placementOnly || twin->asPlacement) &&
           (!known.dataOnly || (twin->relation.kind == Inv::Kind::Mirror && !twin->asPlacement)) &&
           (known.amount == 0 || twin->relation.amount == known.amount);
}

// How a command's run on a twin is weighed: every known difference of it
// taken together (any twin of the family where `twin` is null).
Weighing WeighingFor(const std::string& command, const RegularModel& model, Family family, const TwinOf* twin)
{
    Weighing weighing;
    for (const KnownDifference& known : KnownDifferences())
        if (KnownFor(known, command, model, family, twin)) {
            const Weighing& w = known.weighing;
            weighing.open = weighing.open || w.open;
            weighing.pictureReach = weighing.pictureReach < 0 || w.pictureReach < 0
                                        ? -1
                                        : std::max(weighing.pictureReach, w.pictureReach);
            weighing.colourLevels = std::max(weighing.colourLevels, w.colourLevels);
            weighing.surfaces = weighing.surfaces || w.surfaces;
            weighing.shapes = weighing.shapes || w.shapes;
            weighing.relative = std::max(weighing.relative, w.relative);
            weighing.bandFringe = weighing.bandFringe || w.bandFringe;
        }
    return weighing;
}

// Dialog fields whose proposed value is not the model's own: a fixed
// default length, or a coordinate of the world kept within the model's range
// (0 clamped to its lowest z). The twin's user types the value the model's
// user accepted, changed as the twin changes its kind of number.
enum class FieldKind { X, Y, Z, Length };

struct RetypedField
{
    const wchar_t* title;
    const wchar_t* label; // the start of the field's label
    FieldKind kind;
};

const std::vector<RetypedField>& RetypedFields()
{
    static const std::vector<RetypedField> fields{
        {L"Z→体積", L"Z", FieldKind::Z},
        {L"ボクセル出力", L"解像度(mm/voxel)", FieldKind::Length},
        {L"トレランス設定", L"トレランス (mm)", FieldKind::Length},
        {L"シュリンク形状", L"距離トレランス", FieldKind::Length},
        {L"内外面生成", L"内外差オフセット(mm)", FieldKind::Length},
        {L"テセレートオプション", L"距離トレランス", FieldKind::Length},
    };
    return fields;
}

bool IsRetyped(const UiDialogRequest& dialog, const UiDialogField& field)
{
    return std::any_of(RetypedFields().begin(), RetypedFields().end(), [&](const RetypedField& retyped) {
        return dialog.title == retyped.title && field.label.rfind(retyped.label, 0) == 0;
    });
}

// The model's value of a field as the twin's user types it.
std::wstring TwinValue(const std::wstring& value, FieldKind kind, const TwinOf& twin)
{
    const Inv::Relation& r = twin.relation;
    double v = std::wcstod(value.c_str(), nullptr);
    if (kind == FieldKind::Length) {
        v *= r.LengthFactor();
    } else {
        ON_3dPoint p(0, 0, 0);
        p[int(kind)] = v;
        v = r.Apply(p)[int(kind)];
    }
    wchar_t text[64];
    std::swprintf(text, 64, L"%.17g", v);
    return text;
}

// The typing of the twin's user in a command's dialogs: the retyped fields
// with the model's values changed.
SweepUi::Retyping TwinRetyping(const RunRecord& model, const TwinOf& twin)
{
    return [&model, twin](size_t dialog, const UiDialogRequest& request) {
        std::map<int, std::wstring> typed;
        if (dialog >= model.dialogs.size() || model.dialogs[dialog].title != request.title)
            return typed;
        for (const UiDialogField& field : request.fields)
            for (const RetypedField& retyped : RetypedFields())
                if (request.title == retyped.title && field.label.rfind(retyped.label, 0) == 0)
                    for (const UiDialogField& accepted : model.dialogs[dialog].fields)
                        if (accepted.id == field.id)
                            typed[field.id] = TwinValue(accepted.value, retyped.kind, twin);
        // An import reads what its file holds: nothing of it is the twin's.
        if (model.openedInput)
            typed.clear();
        return typed;
    };
}

struct TwinCase
{
    const RegularModel* model;
    Group group;
};

void PrintTo(const TwinCase& c, std::ostream* out) { *out << c.model->name << " " << GroupName(c.group); }

std::vector<TwinCase> TwinCases()
{
    std::vector<TwinCase> cases;
    for (const RegularModel& model : RegularModels())
        for (size_t g = 0; g < model.groupCount; ++g)
            cases.push_back({&model, model.groups[g]});
    return cases;
}

// The model's size: the diagonal of its box as built.
double ModelSize(const RegularModel& model)
{
    CTarnwickDoc document;
    document.OnNewDocument();
    model.build(Scene{document, document.GetVymModel(), document.GetSecondModel(), nullptr, L""});
    RunRecord record;
    RecordDocument(document, record);
    ON_BoundingBox box;
    for (const WorldMesh& mesh : record.meshes)
        for (const ON_3dPoint& p : mesh.vertices)
            box.Set(p, TRUE);
    for (const WorldPoints& points : record.points)
        for (const ON_3dPoint& p : points.points)
            box.Set(p, TRUE);
    for (const WorldVolume& volume : record.volumes) {
        box.Set(volume.origin, TRUE);
        box.Set(volume.origin + volume.axes[0] + volume.axes[1] + volume.axes[2], TRUE);
    }
    for (const WorldFace& face : record.faces)
        if (face.box.IsValid())
            box.Union(face.box);
    return Inv::ModelSize(box);
}

// Writes a picture as a PPM file (ORVATH_TWIN_PICTURES=<folder> keeps the
// pictures of the runs that differ, to look at).
void WritePicture(const Picture& picture, const std::filesystem::path& path)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%d %d\n255\n", picture.width, picture.height);
    std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), file);
    std::fclose(file);
}

// What a run left, recorded.
RunRecord Record(SweepSession& session, const Command& command, const Outcome& outcome)
{
    RunRecord record;
    record.enabled = outcome.enabled;
    if (!outcome.enabled)
        return record;
    RecordDocument(session.Document(), record);
    record.messages = outcome.messages;
    // The fields the twin's user types over are no proposal of the twin's.
    std::vector<UiDialogRequest> proposed = outcome.dialogs;
    for (UiDialogRequest& dialog : proposed)
        std::erase_if(dialog.fields, [&](const UiDialogField& field) { return IsRetyped(dialog, field); });
    record.proposals = ProposedTexts(proposed);
    record.dialogs = outcome.dialogs;
    record.stopped = session.Ui().Stopped();
    if (session.IsOpen())
        record.picture = ViewPicture(*session.CommandView());
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(session.Folder(), error), end; !error && it != end;
         it.increment(error))
        record.files.push_back(std::filesystem::relative(it->path(), session.Folder(), error).string());
    std::sort(record.files.begin(), record.files.end());
    record.faults = outcome.faults;
    record.openedInput = !session.Ui().OpenedPaths().empty() || command.opensDocument;
    return record;
}

// The faults of the twin's run that the model's run had not.
std::vector<std::string> NewFaults(const RunRecord& base, const RunRecord& twin)
{
    std::vector<std::string> faults;
    for (const std::string& fault : twin.faults)
        if (std::find(base.faults.begin(), base.faults.end(), fault) == base.faults.end())
            faults.push_back("a fault the model's run had not: " + fault);
    return faults;
}

// The differences between the model's run and its twin's, in words.
std::vector<std::string> Differences(const RunRecord& base, const RunRecord& twin, const TwinOf& t, double size,
                                     Bounds bounds, const Weighing& weighing)
{
    bounds.relative = std::max(bounds.relative, weighing.relative);
    bounds.bandFringe = bounds.bandFringe || weighing.bandFringe;
    std::vector<std::string> differences;
    if (base.enabled != twin.enabled) {
        differences.push_back(std::string("the item is ") + (twin.enabled ? "enabled" : "disabled") +
                              " where it was not on the model");
        return differences;
    }
    if (!base.enabled)
        return differences;
    differences = NewFaults(base, twin);
    if (base.stopped || twin.stopped)
        differences.push_back(std::string("the user stopped the ") + (twin.stopped ? "twin's" : "model's") +
                              " run after waiting " + std::to_string(kTwinPatience.count() / 1000) + " s");
    CompareTexts("messages", base.messages, twin.messages, t, size, differences);
    CompareTexts("dialog fields", base.proposals, twin.proposals, t, size, differences);
    CompareMeshes(base, twin, t, size, bounds, differences,
                  weighing.shapes     ? MeshWeighing::Shapes
                  : weighing.surfaces ? MeshWeighing::Surfaces
                                      : MeshWeighing::Triangles);
    ComparePoints(base, twin, t, size, bounds, differences);
    CompareVolumes(base, twin, t, size, bounds, differences);
    CompareFaces(base, twin, t, size, bounds, differences);
    ComparePlanes(base, twin, t, size, bounds, differences);
    // What an input file brought in is drawn as the file holds it.
    if (weighing.pictureReach >= 0 && !twin.openedInput)
        ComparePictures(base.picture, twin.picture, t, differences, weighing.pictureReach, weighing.colourLevels);
    if (base.files != twin.files)
        differences.push_back("the run wrote " + std::to_string(twin.files.size()) + " files where the model's wrote " +
                              std::to_string(base.files.size()));
    return differences;
}

class CommandTwins : public ::testing::TestWithParam<TwinCase>
{
protected:
    // Runs every entry of the case's group on the model and on each twin of
    // the family, and fails for every difference, naming the command, the
    // model and the twin.
    void RunFamily(Family family)
    {
        const RegularModel& regular = *GetParam().model;
        const Group group = GetParam().group;
        if (family == Family::Reordered && !regular.ordered)
            GTEST_SKIP() << regular.name << " has no order of its own: its twin in another order is itself";
        const bool log = std::getenv("ORVATH_SWEEP_LOG") != nullptr;
        VyTest::HangWatchdog watchdog(kBound);
        watchdog.NameCrashes();
        const double size = ModelSize(regular);
        const OddModel base{.name = regular.name, .build = regular.build};
        std::vector<Command> entries;
        std::vector<RunRecord> records;
        {
            SweepSession session(base, group, kTwinPatience);
            entries = EntriesFor(base, group, session.RecentFileItems());
            for (const Command& command : entries) {
                // A run no twin is weighed against is not made (an open
                // difference costs no time).
                if (WeighingFor(command.name, regular, family, nullptr).open) {
                    records.emplace_back();
                    continue;
                }
                const Outcome outcome = session.Run(command, {}, watchdog);
                records.push_back(Record(session, command, outcome));
                if (log) {
                    std::string texts;
                    for (const auto& text : records.back().messages)
                        texts += " [" + Utf8(text) + "]";
                    for (const auto& text : records.back().proposals)
                        texts += " {" + Utf8(text) + "}";
                    for (const auto& volume : records.back().volumes)
                        texts += " <" + std::to_string(volume.values.size()) + " voxel values>";
                    for (const auto& mesh : records.back().meshes)
                        texts += " <" + std::to_string(mesh.triangles.size()) + " triangles>";
                    std::printf("TWIN %-45s %-8s %-16s %-32s %6.3fs%s\n",
                                (command.name + " " + std::to_string(command.id)).c_str(), GroupName(group),
                                regular.name, "model", outcome.seconds, texts.c_str());
                }
            }
        }
        const std::vector<TwinOf> twins = Twins(family, regular);
        for (const TwinOf& twin : twins) {
            const std::string name = std::string(regular.name) + ", twin " + twin.Name();
            const OddModel twinModel{.name = name.c_str(), .build = [&](const Scene& scene) {
                                         regular.build(scene);
                                         MakeTwin(scene.document, twin);
                                     }};
            SweepSession session(twinModel, group, kTwinPatience);
            // The settings' lengths are the twin's user's: the distance
            // tolerance of tessellations goes with the scale.
            session.App().m_appSetting.m_dDistTol *= twin.relation.LengthFactor();
            const std::vector<Command> twinEntries = EntriesFor(twinModel, group, session.RecentFileItems());
            ASSERT_EQ(twinEntries.size(), entries.size());
            for (size_t i = 0; i < entries.size(); ++i) {
                const Weighing weighing = WeighingFor(entries[i].name, regular, family, &twin);
                if (LeftOut(entries[i].name, twin) || weighing.open)
                    continue;
                session.Ui().SetRetyping(TwinRetyping(records[i], twin));
                const Outcome outcome = session.Run(entries[i], {}, watchdog);
                const RunRecord record = Record(session, entries[i], outcome);
                const bool tied = TiedReason(entries[i].name, twin);
                const auto differences = tied ? NewFaults(records[i], record)
                                              : Differences(records[i], record, twin, size, regular.bounds, weighing);
                if (log)
                    std::printf("TWIN %-45s %-8s %-16s %-32s %6.3fs%s\n",
                                (entries[i].name + " " + std::to_string(entries[i].id)).c_str(), GroupName(group),
                                regular.name, twin.Name().c_str(), outcome.seconds,
                                differences.empty() ? "" : " DIFFERS");
                if (const char* folder = std::getenv("ORVATH_TWIN_PICTURES"); folder && !differences.empty()) {
                    const std::string stem = std::string(folder) + "/" + regular.name + "-" + entries[i].name + "-" +
                                             std::to_string(entries[i].id) + "-" + std::to_string(&twin - &twins[0]);
                    WritePicture(records[i].picture, stem + "-model.ppm");
                    WritePicture(record.picture, stem + "-twin.ppm");
                }
                for (const std::string& difference : differences)
                    ADD_FAILURE() << entries[i].name << " (" << entries[i].id << ") in " << GroupName(group) << " on "
                                  << regular.name << ", twin " << twin.Name() << ": " << difference;
            }
        }
    }
};

} // namespace

TEST_P(CommandTwins, TranslatedTwinGivesTheTranslatedResult) { RunFamily(Family::Translated); }
TEST_P(CommandTwins, ScaledTwinGivesTheScaledResult) { RunFamily(Family::Scaled); }
TEST_P(CommandTwins, MirroredTwinGivesTheMirroredResult) { RunFamily(Family::Mirrored); }
TEST_P(CommandTwins, ReorderedTwinGivesTheSameResult) { RunFamily(Family::Reordered); }

INSTANTIATE_TEST_SUITE_P(RegularModels, CommandTwins, ::testing::ValuesIn(TwinCases()),
                         [](const ::testing::TestParamInfo<TwinCase>& info) {
                             return std::string(info.param.model->name) + "_" + GroupName(info.param.group);
                         });
