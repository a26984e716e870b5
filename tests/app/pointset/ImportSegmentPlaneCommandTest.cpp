/*
 * Checks the reading of segment planes from XML text and their import into a model as plane
 * symbols. The first group of tests hands strings straight to the reader and looks at the planes
 * kept, the success flag and the reason for stopping. The second writes real files to a temporary
 * folder, runs the import command on a fresh model and walks the resulting tree: root assembly,
 * group instance, one instance per file, one per segment, and the symbol in its body. Successive
 * imports within a test act on the same model, so their order decides what the group holds.
 */
#include "app/pointset/ImportSegmentPlaneCommand.h"

#include "core/model/EraseShapeAndEmptyParents.h"
#include "core/model/PlaneSymbol.h"
#include "app/pointset/SegmentPlaneFile.h"
#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "tests/core/model/ModelFixtures.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>

namespace {

using namespace Vy;
using boost::intrusive_ptr;
namespace fs = std::filesystem;

// Returns the planes even when the reader reports failure, because several tests check which
// planes were kept before the stop. Both pointers may be null when a test has no interest in the
// flag or the reason.
std::vector<SegmentPlane> ReadText(const std::string& text, bool* whole = nullptr, std::string* why = nullptr)
{
    std::vector<SegmentPlane> planes;
    const bool ok = ReadSegmentPlaneText(text, planes, why);
    if (whole)
        *whole = ok;
    return planes;
}

// The flag and the planes are independent results: a stop partway gives false together with the
// planes before it, while a skipped plane leaves the flag true.
TEST(SegmentPlaneFileTest, PlanesAreReadInOrderUntilTheFirstThingThatIsNoPlane)
{
    const struct {
        const char* name;
        std::string text;
        // Expected numbers after reduction to 16 bits: 70000 - 65536 = 4464, and -1 wraps to
        // 65535.
        std::vector<uint16_t> segments;
        // True when the reader got through the whole text. A plane left out for its missing normal
        // or its origin that is not finite does not make it false, but an unreadable name or
        // coefficient does.
        bool whole;
    } cases[] = {
        {"one plane", R"(<planes><00003 a="0" b="0" c="1" d="-5"/></planes>)", {3}, true},
        {"low 16 bits, signs, spaces",
         R"(<planes><70000 a=" 0 " b="0" c="1" d="+2.5"/><-1 a="1" b="0" c="0" d="0"/><+7 a="0" b="1" c="0" d="1e1"/></planes>)",
         {4464, 65535, 7}, true},
        {"stops at a name that is no number",
         R"(<planes><1 a="0" b="0" c="1" d="0"/><2 a="0" b="0" c="1" d="0"/><p3 a="0" b="0" c="1" d="0"/><4 a="0" b="0" c="1" d="0"/></planes>)",
         {1, 2}, false},
        {"stops at a missing coefficient", R"(<planes><1 a="0" b="0" c="1" d="0"/><2 a="0" b="0" c="1"/></planes>)", {1}, false},
        {"stops at a coefficient that is no number", R"(<planes><1 a="0" b="x" c="1" d="0"/></planes>)", {}, false},
        {"attributes of planes read as a non-number", R"(<planes v="1"><1 a="0" b="0" c="1" d="0"/></planes>)", {}, false},
        {"no planes element", R"(<other><1 a="0" b="0" c="1" d="0"/></other>)", {}, false},
        {"not well-formed", R"(<planes><1 a="0" b="0" c="1" d="0">)", {}, false},
        {"a plane without a normal or a finite origin is skipped, the rest read",
         R"(<planes><1 a="0" b="0" c="0" d="1"/><2 a="nan" b="0" c="1" d="0"/><3 a="0" b="0" c="1" d="0"/><4 a="1e-160" b="0" c="0" d="1"/></planes>)",
         {3}, true},
        {"comments and text between planes", "<planes>\n <!-- z = 5 -->\n <5 a=\"0\" b=\"0\" c=\"1\" d=\"-5\"/>\n</planes>", {5}, true},
        {"a declaration, a byte-order mark, references in values, nested elements of a plane",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<planes><1 a='&#48;' b=\"&#x30;\" c=\"1\" d=\" 0 \"><n><m/></n>text</1></planes>",
         {1}, true},
        {"the first of repeated coefficients", R"(<planes><1 a="0" a="x" b="0" c="1" d="0"/></planes>)", {1}, true},
        {"an end tag that names another element", R"(<planes><1 a="0" b="0" c="1" d="0"></2></planes>)", {}, false},
        {"a reference that is not closed", R"(<planes><1 a="&#48" b="0" c="1" d="0"/></planes>)", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool whole = false;
        const auto planes = ReadText(c.text, &whole);
        EXPECT_EQ(whole, c.whole);
        std::vector<uint16_t> segments;
        for (const auto& p : planes)
            segments.push_back(p.segment);
        EXPECT_EQ(segments, c.segments);
    }
    const auto planes = ReadText(R"(<planes><00003 a="0" b="0" c="1" d="-5"/></planes>)");
    ASSERT_EQ(planes.size(), 1u);
    // The coefficients state 0x + 0y + 1z - 5 = 0, so the point of the plane nearest the world
    // origin is (0, 0, 5). The text carries no extent, hence the zero width and height below.
    EXPECT_EQ(planes[0].plane.origin, ON_3dPoint(0, 0, 5));
    EXPECT_EQ(planes[0].plane.Width(), 0.0);
    EXPECT_EQ(planes[0].plane.Height(), 0.0);
}

// The 100000 start tags are never closed. A reader that recursed once per element would use up the
// stack here, so returning normally with no planes is itself part of what is tested.
TEST(SegmentPlaneFileTest, ADeeplyNestedFileIsRefusedBeforeParsing)
{
    std::string text = "<planes>";
    for (int i = 0; i < 100000; ++i)
        text += "<x>";
    bool whole = true;
    EXPECT_TRUE(ReadText(text, &whole).empty());
    EXPECT_FALSE(whole);
}

// No arrangement of the text takes the reader deeper than its bound: end
// tags hidden in a document type declaration do not hide the nesting after
// it (the file is refused, cleanly, for the declaration), nor does anything
// else; nesting within the bound is read.
TEST(SegmentPlaneFileTest, NoArrangementOfTheTextReachesTheEndOfTheStack)
{
    // Builds balanced nesting: `depth` start tags, the inner text, then as many end tags. Balance
    // matters because the nesting is then the one thing the reader can object to.
    const auto nested = [](int depth, const std::string& inside) {
        std::string text;
        for (int i = 0; i < depth; ++i)
            text += "<x>";
        text += inside;
        for (int i = 0; i < depth; ++i)
            text += "</x>";
        return text;
    };
    // As many end tags as the nesting that follows has start tags. A depth count that also ran
    // over the declaration would go down by 60000 and come back to 0, and so miss the real depth.
    std::string hidden;
    for (int i = 0; i < 60000; ++i)
        hidden += "</x>";
    const std::string plane = R"(<1 a="0" b="0" c="1" d="0"/>)";
    // The accepted case sits exactly on the bound: the planes element and the plane make two
    // levels, and 254 more inside give 256.
    const struct {
        const char* what;
        std::string text;
        bool whole;
        const char* reason;
    } cases[] = {
        {"end tags in a document type declaration", "<!DOCTYPE planes [" + hidden + "]>" + nested(60000, ""), false,
         "document type declaration"},
        {"a plain document type declaration", "<!DOCTYPE planes><planes>" + plane + "</planes>", false,
         "document type declaration"},
        {"nesting beyond the bound inside a plane", "<planes><1 a=\"0\" b=\"0\" c=\"1\" d=\"0\">" + nested(60000, "") + "</1></planes>",
         false, "nested deeper than 256"},
        {"nesting beyond the bound after the planes", "<planes>" + plane + "</planes>" + nested(60000, ""), false,
         "nested deeper than 256"},
        {"nesting within the bound", "<planes><1 a=\"0\" b=\"0\" c=\"1\" d=\"0\">" + nested(254, "") + "</1></planes>",
         true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts as the opposite of the expected value, so the check below passes only if the flag
        // was really written.
        bool whole = !c.whole;
        std::string why;
        const auto planes = ReadText(c.text, &whole, &why);
        EXPECT_EQ(whole, c.whole);
        // Refusal for depth or for a declaration yields no planes at all, even where a complete
        // plane stands before the offending nesting. This differs from a stop at an unreadable
        // plane, which keeps the earlier ones.
        EXPECT_EQ(planes.size(), c.whole ? 1u : 0u);
        // An empty expected reason is found at position 0 of any string, so the accepted case
        // places no demand on the text.
        EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
}

// A file lists one plane per segment number: beyond the 65,536 numbers the
// reading stops with its reason, keeping the planes before, so that no file
// makes more symbols than segments.
TEST(SegmentPlaneFileTest, AFileOfMorePlanesThanSegmentNumbersStopsWithItsReason)
{
    std::string text = "<planes>\n";
    // The inclusive bound writes one plane too many: numbers 0 to 65535 fill the limit and the
    // element named 65536 is the one that must stop the reading.
    for (size_t i = 0; i <= kMaxSegmentPlanes; ++i)
        text += "<" + std::to_string(i) + " a=\"0\" b=\"0\" c=\"1\" d=\"-5\"/>\n";
    text += "</planes>\n";
    bool whole = true;
    std::string why;
    const auto planes = ReadText(text, &whole, &why);
    EXPECT_FALSE(whole);
    EXPECT_EQ(planes.size(), kMaxSegmentPlanes);
    EXPECT_NE(why.find("more than 65536 planes"), std::string::npos) << why;
}

// Gives each test a folder and a model of its own, and helpers that read the imported tree back by
// instance names and order.
class PlaneImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The random suffix keeps test processes that run at the same time from writing into, or
        // removing, each other's folder.
        dir = fs::temp_directory_path() / ("orvath-planes-" + std::to_string(std::random_device()()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::wstring Write(const std::string& name, const std::string& text)
    {
        const fs::path path = dir / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is handed to an import.
        std::ofstream(path) << text;
        return path.wstring();
    }
    // Finds the group by name, wherever it stands among the root's children, and gives null when
    // there is none. The root must have a child assembly, which is not so after the last shape was
    // erased and before the next import.
    intrusive_ptr<VymAssembly> Group() const
    {
        for (const auto& instance : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
            if (instance->GetName() == L"PlaneSymbol")
                return instance->GetChildAssembly();
        return nullptr;
    }
    // Names come in child order, which the tests rely on to tell earlier imports from later ones.
    // Without a group the list is empty.
    std::vector<std::wstring> FileInstanceNames() const
    {
        std::vector<std::wstring> names;
        if (auto group = Group())
            for (const auto& instance : group->GetChildInstances())
                names.push_back(instance->GetName());
        return names;
    }
    // The symbols of one file instance, with the names of their instances.
    std::vector<std::pair<std::wstring, intrusive_ptr<PlaneSymbol>>> Symbols(size_t file) const
    {
        std::vector<std::pair<std::wstring, intrusive_ptr<PlaneSymbol>>> result;
        // The group must exist and `file` must be below its number of children, since neither is
        // checked here. Tests therefore compare the file instance names or their count first, or
        // import a file known to get an instance.
        auto it = Group()->GetChildInstances().begin();
        std::advance(it, file);
        for (const auto& instance : (*it)->GetChildAssembly()->GetChildInstances())
            result.emplace_back(instance->GetName(), RuntimeClassDownCast<PlaneSymbol>(
                                                         instance->GetChildBody()->GetShapes().front().get()));
        return result;
    }

    fs::path dir;
    intrusive_ptr<VymModel> model = VymModel::CreateModel();
    const std::string zEquals5 = R"(<planes><7 a="0" b="0" c="1" d="-5"/></planes>)";
};

TEST_F(PlaneImportTest, APlaneBecomesASymbolUnderFileAndSegmentInstancesOfTheGroup)
{
    const auto path = Write("scan.xml", zEquals5);
    // Of the two flags, the first replaces what earlier imports left in the group and the second
    // turns on reflect mode. The last argument is the segment palette, empty here as there is
    // nothing to match.
    ImportSegmentPlaneCommand::Import(*model, {path}, {true, false}, {});
    EXPECT_EQ(FileInstanceNames(), std::vector<std::wstring>{L"scan.xml"});
    const auto symbols = Symbols(0);
    ASSERT_EQ(symbols.size(), 1u);
    // The segment number is padded to five digits, so 7 in the file becomes 00007.
    EXPECT_EQ(symbols[0].first, L"00007");
    ASSERT_TRUE(symbols[0].second);
    EXPECT_EQ(symbols[0].second->GetPlane().origin, ON_3dPoint(0, 0, 5));
    EXPECT_EQ(symbols[0].second->GetPlane().Width(), 0.0);
    EXPECT_EQ(symbols[0].second->GetColor(), ON_Color(0, 255, 0, 31));
    EXPECT_FALSE(symbols[0].second->GetSegmentId());
    // The group was appended at the end of the root assembly.
    EXPECT_EQ(model->GetRootInstance()->GetChildAssembly()->GetChildInstances().back()->GetName(), L"PlaneSymbol");
}

TEST_F(PlaneImportTest, ReplaceKeepsOnlyTheLastImportAndAddKeepsEvery)
{
    const auto a = Write("a.xml", zEquals5);
    // Has no planes element, so it yields no planes. Outside reflect mode it still gets a file
    // instance, which the count after the adding import shows.
    const auto empty = Write("empty.xml", "<nothing/>");
    ImportSegmentPlaneCommand::Import(*model, {a, empty}, {true, false}, {});
    // The first import left two file instances; this one replaces both with its own, and the
    // adding import after it brings the number to 1 + 2 = 3. A second a.xml is listed beside the
    // first, not merged with it.
    ImportSegmentPlaneCommand::Import(*model, {a}, {true, false}, {});
    EXPECT_EQ(FileInstanceNames(), std::vector<std::wstring>{L"a.xml"});
    ImportSegmentPlaneCommand::Import(*model, {a, empty}, {false, false}, {});
    EXPECT_EQ(FileInstanceNames(), (std::vector<std::wstring>{L"a.xml", L"a.xml", L"empty.xml"}));
    // In reflect mode a file without planes gets no instance.
    ImportSegmentPlaneCommand::Import(*model, {empty}, {false, true}, {});
    EXPECT_EQ(FileInstanceNames().size(), 3u);
    // One group throughout.
    int groups = 0;
    for (const auto& instance : model->GetRootInstance()->GetChildAssembly()->GetChildInstances())
        groups += instance->GetName() == L"PlaneSymbol";
    EXPECT_EQ(groups, 1);
}

// What is not a plane file ends its own reading only: a FIFO (no waiting for
// a writer), a device without end, a folder, a missing file, one beyond the
// size bound and one that is not XML are each named with their reason,
// nothing escapes, and the good file among them is read.
TEST_F(PlaneImportTest, EveryFileThatFailsIsNamedWithItsReasonAndTheOthersAreRead)
{
    ASSERT_EQ(::mkfifo((dir / "fifo.xml").c_str(), 0600), 0);
    {
        // The inner scope closes the new, empty file before it is resized by path.
        std::ofstream((dir / "huge.xml").string());
    }
    // One byte over the limit, the smallest size that must be refused.
    fs::resize_file(dir / "huge.xml", kMaxSegmentPlaneFileBytes + 1);   // sparse: costs no disk
    fs::create_directories(dir / "folder.xml");
    const struct {
        std::wstring path;
        std::wstring line;   // after the name and kPartlyReadText
    } cases[] = {
        {(dir / "fifo.xml").wstring(), L" (it is not a regular file)"},
        {L"/dev/zero", L" (it is not a regular file)"},
        {(dir / "folder.xml").wstring(), L" (it is a folder)"},
        {(dir / "missing.xml").wstring(), L" (cannot open it: No such file or directory)"},
        {(dir / "huge.xml").wstring(), L" (it is larger than 67108864 bytes)"},
        {Write("text.xml", "not xml at all"), L""},
    };
    std::vector<std::wstring> paths;
    for (const auto& c : cases)
        paths.push_back(c.path);
    // The good file comes last, so it is reached only if none of the failures before it ended the
    // import.
    paths.push_back(Write("good.xml", zEquals5));
    std::vector<std::wstring> failures;
    ASSERT_NO_THROW(failures = ImportSegmentPlaneCommand::Import(*model, paths, {true, false}, {}));
    // One line per failing file, in the order of the paths; the good file adds none. The loop
    // below relies on this to pair each line with its case by index.
    ASSERT_EQ(failures.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::wstring name = fs::path(cases[i].path).filename().wstring();
        const std::wstring start = name + ImportSegmentPlaneCommand::kPartlyReadText;
        EXPECT_EQ(failures[i].substr(0, start.size()), start);
        // An empty expectation leaves the reason unchecked: for text that is not XML only the file
        // name and the fixed message are compared.
        if (!cases[i].line.empty()) {
            EXPECT_EQ(failures[i].substr(start.size()), cases[i].line);
        }
    }
    // Files that failed have an instance too, as reflect mode is off, so the good file's index is
    // the last of all paths.
    ASSERT_EQ(FileInstanceNames().size(), paths.size());
    EXPECT_EQ(FileInstanceNames().back(), L"good.xml");
    EXPECT_EQ(Symbols(paths.size() - 1).size(), 1u);
}

TEST_F(PlaneImportTest, AnImportAfterTheLastShapeWasErasedRebuildsTheRootAssembly)
{
    auto shape = Vy::Test::MakeBoxMesh(*model, {}, {1, 1, 1});
    Vy::Test::WorkBody(*model)->AddShape(shape);
    EraseShapeAndEmptyParents(shape);
    // The state the test needs: erasing the only shape also removed its emptied parents, up to the
    // root's child assembly. The import has to create that assembly before it can append the
    // group.
    ASSERT_FALSE(model->GetRootInstance()->GetChildAssembly());
    ImportSegmentPlaneCommand::Import(*model, {Write("a.xml", zEquals5)}, {true, false}, {});
    EXPECT_EQ(FileInstanceNames(), std::vector<std::wstring>{L"a.xml"});
}

TEST_F(PlaneImportTest, ReflectModeSizesThePlaneToItsSegmentsPointsAndTakesTheSegment)
{
    // The point cloud "scan.ply" under the root: points labelled 12 fill
    // (0,0)-(2,4) at z = 5; points of another segment lie far away.
    auto cloud = model->Create<VymInstance>();
    // Shares its stem with scan.xml. The palette entry named after this cloud is the one that must
    // be matched for segment 3.
    cloud->SetName(L"scan.ply");
    auto body = model->Create<VymBody>();
    cloud->SetChildBody(body);
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(cloud, false);
    auto set = CreateModelObject<VymPointSet>(model.get());
    set->SetPoints({{0, 0, 5}, {2, 1, 5}, {1, 4, 5}, {50, 50, 5}});
    // Labels run parallel to the points. The fourth point has label 13 and would stretch the
    // rectangle out to 50 if it were counted.
    set->SetSegments({12, 12, 12, 13});
    body->AddShape(set);

    // Segment 3 appears under two clouds, so matching by number alone could give 14 instead of 12.
    // Segment 9 is listed under a name without a cloud, and segment 8 is absent.
    std::vector<VyUI::VoxelSegmentData> palette(3);
    palette[0].id = 11;
    palette[0].name = L"セグメント00009";
    palette[1].id = 12;
    palette[1].name = L"scan.ply：00003";
    palette[2].id = 14;
    palette[2].name = L"other.ply：00003";

    const auto path = Write("scan.xml",
                            R"(<planes><3 a="0" b="0" c="1" d="-5"/><9 a="0" b="0" c="1" d="0"/><8 a="1" b="0" c="0" d="0"/></planes>)");
    ImportSegmentPlaneCommand::Import(*model, {path}, {true, true}, palette);
    const auto symbols = Symbols(0);
    ASSERT_EQ(symbols.size(), 3u);

    const PlaneSymbol& sized = *symbols[0].second;
    EXPECT_EQ(sized.GetSegmentId(), boost::optional<uint16_t>(12));
    const VyuLimitPlane& plane = sized.GetPlane();
    // The points span 2 by 4, so the area is 8 and the longer side 4. Checking product and maximum
    // accepts either side as the width, so the test does not depend on how the plane's axes are
    // turned.
    EXPECT_NEAR(plane.Width() * plane.Height(), 8.0, 1e-9);
    EXPECT_NEAR(std::max(plane.Width(), plane.Height()), 4.0, 1e-9);
    // The origin moves to the middle of the segment's points: (0 + 2) / 2 = 1 and (0 + 4) / 2 = 2,
    // with z staying at 5 on the plane.
    EXPECT_NEAR(plane.origin.x, 1.0, 1e-9);
    EXPECT_NEAR(plane.origin.y, 2.0, 1e-9);
    EXPECT_NEAR(plane.origin.z, 5.0, 1e-9);

    // Segment 9 has an entry ("セグメント00009") but, with two labels in the
    // one set, no point of id 11: the symbol has the id and no size.
    EXPECT_EQ(symbols[1].second->GetSegmentId(), boost::optional<uint16_t>(11));
    EXPECT_EQ(symbols[1].second->GetPlane().Width(), 0.0);
    // Segment 8 has no entry at all.
    EXPECT_FALSE(symbols[2].second->GetSegmentId());
    EXPECT_EQ(symbols[2].second->GetPlane().Width(), 0.0);
}

} // namespace
