// The model drawer's settings, colour tables, segment colour encoding,
// screening indexes and display caches (no GL needed).
#include "core/drawer/VyvModelDrawerCaches.h"

#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/model/VymTexture.h"
#include "core/render/VyvTextureManager.h"
#include "tests/core/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

using namespace Vy;

namespace {

// Opens the drawer's protected cache operations to the tests.
class OpenDrawer : public VyvModelDrawer
{
public:
    // Initialize runs here because a drawer that is only constructed has a null status and no
    // texture manager, and the tests built on MakeDrawer read settings straight away.
    OpenDrawer() { Initialize(); }
    using VyvModelDrawer::DestroyUnusedDisplayCaches;
    using VyvModelDrawer::FindLinkedDisplayCache;
    using VyvModelDrawer::LinkDisplayCache;
    using VyvModelDrawer::m_DeletedObjects;
    using VyvModelDrawer::m_DisplayCaches;
    using VyvModelDrawer::ScreenSizeToWorld;
};

std::shared_ptr<OpenDrawer> MakeDrawer()
{
    return std::make_shared<OpenDrawer>();
}

// Answers a screening request with a fixed number, whatever the arguments. It makes the operator
// concrete so that the inherited GetScreenedIndexes can be called without a drawing.
class FixedScreening : public VyvModelDrawer::ScreeningOperator
{
public:
    explicit FixedScreening(unsigned count) : m_count(count) {}
    unsigned GetScreeningCount(int, bool, unsigned) const override { return m_count; }

private:
    unsigned m_count;
};

// Reads a status built on its own, without a drawer, so the values come from the member
// initialisers and not from Initialize.
TEST(VyvModelDrawerStatus, DefaultsAreTheDocumentedOnes)
{
    const VyvModelDrawerStatus s;
    EXPECT_FALSE(s.m_bScreening);
    EXPECT_FALSE(s.m_bShowVertex);
    EXPECT_FALSE(s.m_bShowFacetEdges);
    EXPECT_FALSE(s.m_bShowNormalVectors);
    EXPECT_EQ(s.m_dPointSetSize, 1.0);
    EXPECT_EQ(s.m_dPointSetNormalSize, 10.0);
    EXPECT_TRUE(s.m_bAutoLoadTexture);
    EXPECT_TRUE(s.m_bEnabledTexture);
    EXPECT_FALSE(s.m_bEnabledBackfaceCulling);
    EXPECT_TRUE(s.m_bIgnoreAlphaForSliceVoxel);
    EXPECT_EQ(s.m_dRenderMeshDistTol, 0.05);
    // The change counters begin at 1, not 0.
    EXPECT_EQ(s.m_nVolumeColorChangedCount, 1u);
    EXPECT_EQ(s.m_nSegmentColorChangedCount, 1u);
    EXPECT_EQ(s.m_nScreeningChangedCount, 1u);
    // The cast to unsigned packs red, green, blue and alpha into one number, so a single
    // comparison also covers the alpha of 127. The other colour checks here use the same cast.
    EXPECT_EQ(static_cast<unsigned>(s.m_VoxelSegmentBorderColor), static_cast<unsigned>(ON_Color(255, 0, 0, 127)));
    EXPECT_EQ(s.m_eDrawSliceType, Slice::Type(2));
    EXPECT_EQ(s.m_DrawSliceRasterImage3DPlane.second, Slice::Axis(2));
    EXPECT_TRUE(s.m_bShowBoundingBox);
    EXPECT_TRUE(s.m_bShowOctreeLines);
}

// Guards IsEqual against forgetting a field. A new status field needs its own entry in the list
// below, since a field missing from both IsEqual and the list would go unnoticed.
TEST(VyvModelDrawerStatus, CloneIsEqualAndEverySingleFieldChangeMakesItUnequal)
{
    using Change = std::function<void(VyvModelDrawerStatus&)>;
    // Each change must move the field away from its default, or the clone would rightly stay
    // equal. Border alpha goes from 127 to 128, the slice type from 2 to 0 and the slice axis from
    // 2 to 1. Plane and axis share one pair, so each half has its own entry.
    const std::vector<std::pair<const char*, Change>> changes = {
        {"screening", [](auto& s) { s.m_bScreening = true; }},
        {"vertex", [](auto& s) { s.m_bShowVertex = true; }},
        {"transparent", [](auto& s) { s.m_bForceTransparentMode = true; }},
        {"facet edges", [](auto& s) { s.m_bShowFacetEdges = true; }},
        {"normals", [](auto& s) { s.m_bShowNormalVectors = true; }},
        {"point size", [](auto& s) { s.m_dPointSetSize = 2.0; }},
        {"normal size", [](auto& s) { s.m_dPointSetNormalSize = 3.0; }},
        {"facet lighting", [](auto& s) { s.m_bDisableFacetLighting = true; }},
        {"auto load", [](auto& s) { s.m_bAutoLoadTexture = false; }},
        {"texture", [](auto& s) { s.m_bEnabledTexture = false; }},
        {"culling", [](auto& s) { s.m_bEnabledBackfaceCulling = true; }},
        {"shape colour", [](auto& s) { s.m_bDrawMeshByShapeColor = true; }},
        {"slice alpha", [](auto& s) { s.m_bIgnoreAlphaForSliceVoxel = false; }},
        {"border only", [](auto& s) { s.m_bDrawSelectedSegmentBorderOnly = true; }},
        {"tolerance", [](auto& s) { s.m_dRenderMeshDistTol = 0.1; }},
        {"volume counter", [](auto& s) { ++s.m_nVolumeColorChangedCount; }},
        {"segment counter", [](auto& s) { ++s.m_nSegmentColorChangedCount; }},
        {"screening counter", [](auto& s) { ++s.m_nScreeningChangedCount; }},
        {"border width", [](auto& s) { s.m_dVoxelSegmentBorderWidth = 2.0; }},
        {"border alpha", [](auto& s) { s.m_VoxelSegmentBorderColor.SetAlpha(128); }},
        {"slice type", [](auto& s) { s.m_eDrawSliceType = Slice::Type(0); }},
        {"slice plane", [](auto& s) { s.m_DrawSliceRasterImage3DPlane.first.origin.x = 1.0; }},
        {"slice axis only", [](auto& s) { s.m_DrawSliceRasterImage3DPlane.second = Slice::Axis(1); }},
        {"bounding box", [](auto& s) { s.m_bShowBoundingBox = false; }},
        {"octree lines", [](auto& s) { s.m_bShowOctreeLines = false; }},
    };
    const auto original = std::make_shared<VyvModelDrawerStatus>();
    EXPECT_TRUE(original->IsEqual(original->Clone()));
    for (const auto& [name, change] : changes)
    {
        // A fresh clone for each change keeps the others at their defaults. With one shared clone,
        // the first change would keep it unequal and hide a later field that IsEqual ignores.
        auto clone = original->Clone();
        change(*clone);
        // Compared in both directions, because equality has to be symmetric.
        EXPECT_FALSE(original->IsEqual(clone)) << name;
        EXPECT_FALSE(clone->IsEqual(original)) << name;
    }
}

TEST(VyvModelDrawer, SetStatusStoresACopyAndGettersReadIt)
{
    auto drawer = MakeDrawer();
    auto status = drawer->CloneStatus();
    status->m_bShowFacetEdges = true;
    EXPECT_TRUE(drawer->SetStatus(status));
    EXPECT_TRUE(drawer->IsShowFacetEdges());
    // Changing the status after handing it over shows whether the drawer kept the caller's object
    // or its own copy.
    status->m_bShowFacetEdges = false;
    EXPECT_TRUE(drawer->IsShowFacetEdges()) << "the caller's status is not shared";
    EXPECT_NE(drawer->GetStatus().get(), status.get());

    drawer->SetShowVertex(true);
    EXPECT_TRUE(drawer->GetStatus()->m_bShowVertex);
    // Axis 1 differs from the default axis 2, so a setter that did nothing would be caught.
    drawer->SetDrawSliceRasterImage3DPlane(ON_Plane::World_xy, Slice::Axis(1));
    EXPECT_EQ(drawer->GetDrawSliceRasterImage3DPlane().second, Slice::Axis(1));
}

// Caches use these counters to see that their content is out of date. A setter that advanced too
// few would leave stale caches, and one that advanced too many would rebuild caches needlessly.
TEST(VyvModelDrawer, EachSettingAdvancesExactlyItsOwnCounter)
{
    struct Case {
        const char* name;
        std::function<void(VyvModelDrawer&)> set;
        int volume, segment, screening;
    };
    // The numbers are the expected steps of the volume, segment and screening counters. Several
    // entries hand back the table or operator the drawer already has: the setters count the call
    // itself and do not compare contents. The last two entries change plain settings, which
    // advance none of the three counters.
    const std::vector<Case> cases = {
        {"quantizer", [](auto& d) { d.SetVoxelQuantizer(std::make_shared<VyvModelDrawer::VoxelQuantizer>()); }, 1, 0, 0},
        {"volume table", [](auto& d) { d.SetVolumeColorTable(d.GetVolumeColorTable()); }, 1, 0, 0},
        {"default volume table", [](auto& d) { d.SetDefaultVolumeColorTable(); }, 1, 0, 0},
        {"sampler", [](auto& d) { d.SetSegmentSamplerForSlice(nullptr); }, 0, 1, 0},
        {"segment table", [](auto& d) { d.SetSegmentColorTable(d.GetSegmentColorTable()); }, 0, 1, 0},
        {"default segment table", [](auto& d) { d.SetDefaultSegmentColorTable(); }, 0, 1, 0},
        {"screening operator", [](auto& d) { d.SetScreeningOperator(d.GetScreeningOperator()); }, 0, 0, 1},
        {"screening switch", [](auto& d) { d.SetScreening(true); }, 0, 0, 0},
        {"point size", [](auto& d) { d.SetPointSetSize(4.0); }, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        auto drawer = MakeDrawer();
        // A clone keeps the old counter values even if the setter changes the drawer's status in
        // place.
        const auto before = drawer->CloneStatus();
        c.set(*drawer);
        const auto after = drawer->GetStatus();
        EXPECT_EQ(after->m_nVolumeColorChangedCount - before->m_nVolumeColorChangedCount, unsigned(c.volume)) << c.name;
        EXPECT_EQ(after->m_nSegmentColorChangedCount - before->m_nSegmentColorChangedCount, unsigned(c.segment))
            << c.name;
        EXPECT_EQ(after->m_nScreeningChangedCount - before->m_nScreeningChangedCount, unsigned(c.screening)) << c.name;
    }
}

TEST(VyvModelDrawer, DefaultVolumeTableIsAGreyRampWhoseAlphaGrows)
{
    auto drawer = MakeDrawer();
    const auto& table = drawer->GetVolumeColorTable();
    // The indexes sit at the ends of the table and on both sides of a step: 255 gives level 0, 256
    // gives level 1, 40000 gives 156 and 65535 gives 255.
    for (int i : {0, 255, 256, 40000, 65535})
    {
        const int level = i / 256;
        EXPECT_EQ(static_cast<unsigned>(table[i]), static_cast<unsigned>(ON_Color(level, level, level, level))) << i;
    }
}

TEST(VyvModelDrawer, DefaultSegmentTableRepeatsEvery256LabelsAndDecodesToItself)
{
    auto drawer = MakeDrawer();
    const auto& table = drawer->GetSegmentColorTable();
    EXPECT_EQ(static_cast<unsigned>(table[0]), static_cast<unsigned>(table[256]));
    EXPECT_EQ(static_cast<unsigned>(table[0]), static_cast<unsigned>(table[512]));
    // The alpha of a segment table entry is a code, not an opacity. Code 250 means the segment's
    // own colour at 100 percent, which is why the decoded entries below have alpha 255.
    EXPECT_EQ(static_cast<unsigned>(table[0]), static_cast<unsigned>(ON_Color(255, 0, 0, 250)))
        << "label 0: hue 0, saturation 1, value 1";
    // The largest channel of a colour is its HSV value, so 0.75 * 255 = 191.25 is stored as 191.
    EXPECT_EQ(std::max({table[64].Red(), table[64].Green(), table[64].Blue()}), 191) << "label 64 has value 0.75";
    EXPECT_NE(static_cast<unsigned>(table[1]), static_cast<unsigned>(table[0]));
    // Walks the whole table with a volume colour unlike the expected results, so any leak of the
    // volume colour into the decoded one would show. ASSERT stops at the first bad label instead
    // of reporting thousands.
    for (int i = 0; i < 65536; ++i)
    {
        const ON_Color decoded = VyvModelDrawer::DecodeSegmentColor(ON_Color(1, 2, 3, 4), table[i]);
        ON_Color expected = table[i];
        expected.SetAlpha(255);
        ASSERT_EQ(static_cast<unsigned>(decoded), static_cast<unsigned>(expected)) << i;
    }
}

TEST(VyvModelDrawer, SegmentColoursEncodeToTheirAlphaCodes)
{
    // Red is in the lowest byte, then green, then blue. The 7 in the top byte is there to be
    // ignored: the encoded alpha must come from the code alone.
    const DWORD rgb = 64u | (128u << 8) | (255u << 16) | (7u << 24);
    struct Case {
        BYTE display, opacityType, opacity;
        int code;
    };
    // Display type 0 gives 141, or 40 + opacity when the opacity type is 1, so 50 becomes 90.
    // Display type 1 gives 251, or 150 + opacity, so 50 becomes 200. Display type 2 is always 40,
    // and its opacity type is not even checked, as the row with 7 shows.
    for (const Case& c : std::vector<Case>{{0, 0, 99, 141},
                                           {0, 1, 50, 90},
                                           {1, 0, 99, 251},
                                           {1, 1, 50, 200},
                                           {1, 1, 0, 150},
                                           {2, 0, 99, 40},
                                           {2, 7, 99, 40}})
    {
        const ON_Color color = VyvModelDrawer::EncodeSegmentColor(rgb, c.display, c.opacityType, c.opacity);
        EXPECT_EQ(static_cast<unsigned>(color), static_cast<unsigned>(ON_Color(64, 128, 255, c.code)))
            << int(c.display) << "/" << int(c.opacityType) << "/" << int(c.opacity);
    }
    // Code 200 stands for 50 percent, and 50 * 255 / 100 = 127.5 is rounded up to 128. The volume
    // colour plays no part.
    const ON_Color half = VyvModelDrawer::EncodeSegmentColor(rgb, 1, 1, 50);
    EXPECT_EQ(static_cast<unsigned>(VyvModelDrawer::DecodeSegmentColor(ON_Color(0u), half)),
              static_cast<unsigned>(ON_Color(64, 128, 255, 128)));
    EXPECT_EQ(static_cast<unsigned>(
                  VyvModelDrawer::DecodeSegmentColor(ON_Color(9, 9, 9, 9), VyvModelDrawer::EncodeSegmentColor(rgb, 2, 0, 0))),
              0u)
        << "hidden segments decode to transparent black";

    // EXPECT_THROW sees only the exception's type, so the inner handler compares the message and
    // then throws again for the macro to catch.
    EXPECT_THROW(
        try { VyvModelDrawer::EncodeSegmentColor(rgb, 3, 0, 0); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid segment display type");
            throw;
        },
        std::runtime_error);
    // Opacity type 2 is rejected for display type 1, although a hidden segment accepts any value
    // there.
    EXPECT_THROW(
        try { VyvModelDrawer::EncodeSegmentColor(rgb, 1, 2, 0); } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "invalid segment opacity type");
            throw;
        },
        std::runtime_error);
}

TEST(VyvModelDrawer, SegmentCodesDecodeAgainstTheVolumeColour)
{
    const ON_Color v(10, 20, 30, 200);
    // The alpha of 0 is a placeholder that entry replaces with the code under test.
    const ON_Color s(100, 110, 120, 0);
    const auto entry = [&](int code) {
        ON_Color e = s;
        e.SetAlpha(code);
        return e;
    };
    struct Case {
        int code;
        ON_Color expected;
    };
    // Codes 41 to 140 keep the volume's colour with an opacity of code - 40 percent, and 151 to
    // 250 take the segment's colour with code - 150 percent; 1 percent is 2.55, rounded to 3. Code
    // 141 returns the volume colour untouched, and 251 joins the segment's colour with the
    // volume's alpha of 200. At 0 percent, codes 40 and 150, the colour channels are cleared too.
    for (const Case& c : std::vector<Case>{{40, ON_Color(0u)},
                                           {150, ON_Color(0u)},
                                           {41, ON_Color(10, 20, 30, 3)},
                                           {140, ON_Color(10, 20, 30, 255)},
                                           {141, v},
                                           {151, ON_Color(100, 110, 120, 3)},
                                           {250, ON_Color(100, 110, 120, 255)},
                                           {251, ON_Color(100, 110, 120, 200)}})
        EXPECT_EQ(static_cast<unsigned>(VyvModelDrawer::DecodeSegmentColor(v, entry(c.code))),
                  static_cast<unsigned>(c.expected))
            << c.code;
    // These codes lie outside the valid ranges: below 40, in the gap between 141 and 150, and
    // above 251.
    for (int bad : {0, 39, 145, 252, 255})
    {
        try
        {
            VyvModelDrawer::DecodeSegmentColor(v, entry(bad));
            // Reached only if decoding did not throw. ADD_FAILURE records the failure and the loop
            // goes on to the next code.
            ADD_FAILURE() << bad << " decoded";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ(e.what(), "invalid segment color encoding") << bad;
        }
    }
}

TEST(VyvModelDrawer, ScreenedIndexesAreEvenlySpaced)
{
    struct Case {
        bool perTriangle;
        unsigned total, count;
        std::vector<unsigned> expected;
    };
    // The 0 has no influence, because the wanted count is passed to GetScreenedIndexes directly.
    const FixedScreening op(0);
    // Item i of the result is i * total / count in whole numbers. For 4 triangles screened to 2,
    // triangles 0 and 2 are chosen and each gives its three corners, 0 1 2 and 6 7 8. A count
    // above the total repeats indexes, and a count of 0 still yields index 0.
    for (const Case& c : std::vector<Case>{{false, 10, 5, {0, 2, 4, 6, 8}},
                                           {true, 4, 2, {0, 1, 2, 6, 7, 8}},
                                           {false, 3, 6, {0, 0, 1, 1, 2, 2}},
                                           {false, 4, 4, {0, 1, 2, 3}},
                                           {false, 5, 0, {0}}})
    {
        // The 99 already in the vector must survive in front of the new indexes.
        std::vector<unsigned> v{99};
        op.GetScreenedIndexes(c.perTriangle, c.total, c.count, v);
        std::vector<unsigned> expected{99};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(v, expected) << c.total << "/" << c.count << " appends, never clears";
    }
}

TEST(VyvModelDrawer, InitializeGivesStatusTextureManagerAndTables)
{
    // A plain drawer, not OpenDrawer, because the state before Initialize is tested as well.
    VyvModelDrawer drawer;
    EXPECT_EQ(drawer.GetStatus(), nullptr);
    EXPECT_EQ(drawer.GetTextureManager(), nullptr);
    drawer.Initialize();
    ASSERT_NE(drawer.GetStatus(), nullptr);
    EXPECT_NE(drawer.GetTextureManager(), nullptr);
    EXPECT_EQ(drawer.GetVolumeColorTable()[65535].Alpha(), 255);
    EXPECT_EQ(drawer.GetSegmentColorTable()[3].Alpha(), 250);
    EXPECT_FALSE(drawer.GetVoxelQuantizer()->IsSkipQuantizedVolume());
    EXPECT_EQ(drawer.GetVoxelQuantizer()->Quantize(0.5), 0u);
    EXPECT_EQ(drawer.GetRC(), nullptr);
}

TEST(VyvModelDrawer, ScreenSizeWithoutAViewStaysInPixels)
{
    auto drawer = MakeDrawer();
    // With no view there is no scale to convert by, so the size comes back unchanged. The normal
    // size below is the default of 10 for the same reason.
    EXPECT_EQ(drawer->ScreenSizeToWorld(5.0), 5.0);
    EXPECT_EQ(drawer->GetPointSetNormalWorldSize(), 10.0);
}

// ---- Display caches -----------------------------------------------------------

struct CacheFixture {
    // Declaration order matters: the mesh is built from the model, so the model comes first.
    // Destruction runs in reverse, so the fixture releases its drawer before the objects the
    // caches were linked to.
    boost::intrusive_ptr<VymModel> model = VymModel::CreateModel();
    boost::intrusive_ptr<VymMesh> mesh = Test::MakeBoxMesh(*model, ON_3dPoint(0, 0, 0), ON_3dPoint(1, 1, 1));
    std::shared_ptr<OpenDrawer> drawer = MakeDrawer();

    // The creator lives only for this call, while the cache stays with the drawer. The returned
    // pointer dangles once a lookup or a clean-up pass destroys the cache.
    VyvModelDrawer::DisplayCache* LinkMeshCache()
    {
        ModelDrawerCaches::MeshDisplayCacheCreator creator(*drawer, mesh->GetPrimitive().get());
        return drawer->LinkDisplayCache(mesh.get(), &creator);
    }
};

TEST(VyvModelDrawerCaches, MeshCacheSurvivesAColourChangeButNotANewPrimitive)
{
    CacheFixture f;
    VyvModelDrawer::DisplayCache* cache = f.LinkMeshCache();
    ASSERT_NE(dynamic_cast<ModelDrawerCaches::MeshDisplayCache*>(cache), nullptr);
    f.mesh->SetColor(ON_Color(1, 2, 3, 255));
    EXPECT_EQ(f.drawer->FindLinkedDisplayCache(f.mesh.get()), cache);

    // Reports a new primitive without replacing it, which is enough to make the cache stale.
    f.mesh->IncPrimitiveChangedCount();
    // The const reference selects the const overload. It has to run first, since the non-const
    // lookup removes the stale cache and would leave nothing to observe.
    const OpenDrawer& constDrawer = *f.drawer;
    EXPECT_EQ(constDrawer.FindLinkedDisplayCache(f.mesh.get()), nullptr);
    EXPECT_EQ(f.drawer->m_DisplayCaches.size(), 1u) << "the const lookup destroys nothing";
    EXPECT_EQ(f.drawer->FindLinkedDisplayCache(f.mesh.get()), nullptr);
    EXPECT_TRUE(f.drawer->m_DisplayCaches.empty()) << "the non-const lookup destroys the stale cache";
}

TEST(VyvModelDrawerCaches, PlainCacheFollowsTheShapeCounter)
{
    CacheFixture f;
    auto points = f.model->Create<VymPointSet>();
    // Without a creator the drawer links a plain cache, which goes stale with the object's general
    // change counter and not with a primitive counter.
    VyvModelDrawer::DisplayCache* cache = f.drawer->LinkDisplayCache(points.get(), nullptr);
    EXPECT_EQ(f.drawer->FindLinkedDisplayCache(points.get()), cache);
    points->IncChangedCount();
    EXPECT_EQ(f.drawer->FindLinkedDisplayCache(points.get()), nullptr);
}

TEST(VyvModelDrawerCaches, ANewSegmentTableRenewsPointSetCachesOnly)
{
    CacheFixture f;
    auto points = f.model->Create<VymPointSet>();
    ModelDrawerCaches::PointSetDisplayCacheCreator creator(*f.drawer);
    f.drawer->LinkDisplayCache(points.get(), &creator);
    f.LinkMeshCache();
    // Setting the same table again is enough, because the segment counter advances on every call.
    // Point set caches depend on that counter and mesh caches do not.
    f.drawer->SetSegmentColorTable(f.drawer->GetSegmentColorTable());
    EXPECT_EQ(f.drawer->FindLinkedDisplayCache(points.get()), nullptr);
    EXPECT_NE(f.drawer->FindLinkedDisplayCache(f.mesh.get()), nullptr);
}

TEST(VyvModelDrawerCaches, BlocksStayBelowAGibibyte)
{
    CacheFixture f;
    struct Case {
        std::size_t elements, bytes;
        std::vector<int> ends;
    };
    const std::size_t G = std::size_t(1) << 30;
    // G / 84 elements of 84 bytes take 1073741760 bytes, 64 short of a gibibyte, and stay in one
    // block. One element more passes the limit and is split in half, at 6391320. Three times G /
    // 28 elements of 28 bytes need three blocks, which end at 38347922, 76695844 and the total.
    for (const Case& c : std::vector<Case>{{G / 84, 84, {}},
                                           {G / 84 + 1, 84, {int((G / 84 + 1) / 2)}},
                                           {1000, 28, {}},
                                           {3 * (G / 28), 28, {int(G / 28), int(2 * (G / 28))}}})
    {
        VyvModelDrawer::NormalScreeningDisplayCache cache(*f.drawer);
        cache.MakeBlocks(c.elements, c.bytes);
        EXPECT_EQ(cache.m_BlockEnds, c.ends) << c.elements;
        // m_BlockEnds holds only the inner boundaries, so there is one more buffer than there are
        // ends.
        EXPECT_EQ(cache.m_BlockVbos.size(), c.ends.size() + 1);
        // An unsplit cache gives no range, which tells the caller to draw everything at once.
        if (c.ends.empty())
            EXPECT_FALSE(cache.BlockRange(0, unsigned(c.elements)));
        else
        {
            // The last block starts at the last stored end and runs to the total the caller
            // passes. The 7777 is arbitrary and must come back as given.
            const auto last = cache.BlockRange(c.ends.size(), 7777);
            ASSERT_TRUE(last);
            EXPECT_EQ(last->first, unsigned(c.ends.back()));
            EXPECT_EQ(last->second, 7777u);
        }
    }
    const std::size_t exact = G / 84; // 3 corners x 28 bytes; one short of a gibibyte
    // A box mesh is far below the limit, so the mesh cache has no inner ends and a single edge
    // index buffer.
    ModelDrawerCaches::MeshDisplayCache small(*f.drawer, f.mesh->GetPrimitive().get(), 0);
    EXPECT_TRUE(small.m_BlockEnds.empty());
    EXPECT_EQ(small.m_EdgeIndexVbos.size(), 1u);
    (void)exact;
}

TEST(VyvModelDrawerCaches, DeletedObjectsLoseTheirCachesAtTheNextPassOnly)
{
    CacheFixture f;
    f.LinkMeshCache();
    // Only queues the object. The cache stays until DestroyUnusedDisplayCaches runs, which empties
    // both the cache map and the queue.
    f.drawer->OnDeleteModelObject(f.mesh.get());
    EXPECT_EQ(f.drawer->m_DisplayCaches.size(), 1u) << "not before the next pass";
    EXPECT_EQ(f.drawer->m_DeletedObjects.size(), 1u);
    f.drawer->DestroyUnusedDisplayCaches();
    EXPECT_TRUE(f.drawer->m_DisplayCaches.empty());
    EXPECT_TRUE(f.drawer->m_DeletedObjects.empty());

    // The same mesh is reported again, now without a cache. Queuing it would leave the next pass
    // an entry with nothing to destroy.
    f.drawer->OnDeleteModelObject(f.mesh.get());
    EXPECT_TRUE(f.drawer->m_DeletedObjects.empty()) << "an object without a cache is not queued";
}

} // namespace
