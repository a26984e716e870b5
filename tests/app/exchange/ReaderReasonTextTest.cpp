// The reasons the STL, OBJ, PLY and Abaqus readers give for files they do
// not read, as the user reads them: in the program's language, keeping the
// line, the count, the token and the file named.
#include "app/exchange/ReaderReasonText.h"

#include "core/base/StringUtil.h"
#include "core/formats/InpOps.h"
#include "core/formats/PlyReader.h"
#include "core/formats/VyxObjImporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "tests/core/base/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdexcept>

namespace {

// The reason a reader gives for `text` written as `name`.
std::string ReasonFor(const VyTest::TempFolder& folder, const std::string& name, const std::string& text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a reader opens it. Binary mode keeps each \n as a single byte on every platform.
    std::ofstream(folder.Path() / name, std::ios::binary) << text;
    const std::wstring path = (folder.Path() / name).wstring();
    // The text after the last dot picks the reader; anything but ply, obj and stl goes to the Inp
    // reader.
    const std::string extension = name.substr(name.rfind('.') + 1);
    std::string why;
    try {
        if (extension == "ply") {
            std::vector<ON_3dPoint> points;
            std::vector<ON_3dVector> normals;
            std::vector<ON_Color> colors;
            std::vector<Vy::VyaMeshPrimitive::TriangleIndex> faces;
            EXPECT_FALSE(Vy::ReadPly(path.c_str(), points, normals, colors, nullptr, &faces, &why)) << name;
        } else if (extension == "obj") {
            std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
            Vy::VyxObjImporter importer;
            EXPECT_FALSE(importer.Import(path.c_str(), Vy::VymModel::CreateModel(), meshes, &why)) << name;
        } else if (extension == "stl") {
            // This reader reports through a status instead of a string, so the status is turned
            // into text afterwards to give the same kind of result as the other branches.
            Vy::VyxStlReadStatus status;
            std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
            EXPECT_FALSE(Vy::VyxStlImporter::ImportSTL(path.c_str(), meshes, status)) << name;
            why = Vy::DescribeStlReadProblem(status);
        } else {
            const auto model = Vy::VymModel::CreateModel();
            EXPECT_FALSE(ImportInpFile(false, false, path, model->GetWorkBody(), 1.0, &why)) << name;
        }
    } catch (const std::runtime_error& e) {
        // A reader may also refuse by throwing, in which case the message is the reason. Other
        // exception types pass through and fail the test.
        why = e.what();
    }
    return why;
}

} // namespace

// Every reason shown holds no English word: what is left once the quoted
// tokens and the format's own names (keywords, element types, STL, Inp) are
// taken out has no run of three letters; the numbers and tokens of the
// reason are kept.
TEST(ReaderReasonText, ReadersReasonsAreShownInTheProgramsLanguage)
{
    VyTest::TempFolder folder;
    const std::string plyHeader = "ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\n"
                                  "property float z\n";
    const struct {
        const char* name;
        // A std::string, so rows can join the shared header or repeat a character. Laid out as
        // binary STL, the 84 bytes of binary.stl are an 80-byte header and a count of 0x78787878,
        // or 2021161080 triangles, with no data after it.
        std::string text;
        // Where this is empty, only the language of the reason is checked.
        std::vector<std::wstring> kept;   // in the text shown
    } cases[] = {
        {"cut.ply", plyHeader + "end_header\n0 0 0\n", {}},
        {"word.ply", plyHeader + "end_header\n0 0 0\n1 abc 0\n", {L"9 行目", L"\"abc\""}},
        {"noheader.ply", "solid x\n", {}},
        {"format.ply", "ply\nformat utf8 1.0\nend_header\n", {}},
        {"type.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty quad x\nend_header\n", {}},
        {"empty.ply", "", {}},
        {"nan.ply", plyHeader + "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\nnan 0 0\n3 0 1 1\n", {}},
        {"keyword.obj", "v 0 0 0\ncurv 0 1\n", {L"2", L"\"curv\""}},
        {"word.obj", "v 0 zero 0\n", {L"1", L"\"zero\""}},
        {"grammar.stl", "solid x\n facet\n", {L"2"}},
        {"early.stl", "solid x\n facet normal 0 0 1\n", {}},
        {"binary.stl", std::string(84, 'x'), {}},
        {"data.inp", "1, 0, 0, 0\n*Node\n", {}},
        {"shells.inp", "*Node\n1,0,0,0\n2,1,0,0\n3,0,1,0\n*Element, type=S3\n1, 1,2,3\n", {L"S3", L"1"}},
        {"nodes.inp", "*Node\n1,0,0,0\n", {}},
        {"element.inp", "*Node\n1,0,0,0\n*Element, type=C3D4\n1, 1,2,3\n", {L"C3D4", L"4"}},
        {"missing.inp", "*Node\n1,0,0,0\n2,1,0,0\n3,0,1,0\n4,0,0,1\n*Element, type=C3D4\n1, 1,2,3,9\n", {}},
        {"system.inp", "*System\n1,1,1, 1,1,1\n", {}},
        {"nodesystem.inp", "*Node, system=Q\n1, 0, 0, 0\n", {L"system=Q"}},
        {"instance.inp", "*Part, name=P\n*End Part\n*Instance, name=I, part=P\nabc\n", {}},
        {"include.inp", "*Include, input=gone.inp\n", {L"gone.inp"}},
        {"unplaced.inp", "*Part, name=P\n*Node\n1,0,0,0\n2,1,0,0\n3,0,1,0\n4,0,0,1\n*Element, type=C3D4\n1, 1,2,3,4\n*End Part\n", {}},
        {"inside.inp", "*Node\n1,0,0,0\n2,1,0,0\n3,0,1,0\n4,0,0,1\n*Element, type=C3D4\n1, 1,2,3,4\n2, 1,2,3,4\n", {}},
    };
    // Quoted tokens come first, so "curv" goes as a whole, quotes included.
    const std::wregex allowed(LR"("[^"]*"|\*[A-Za-z]+|system=\w+|input=|[\w.-]+\.(inp|ply|obj|stl)|C3D\d+|S\d+R?|STL|Inp|solid)");
    const std::wregex english(LR"([A-Za-z]{3,})");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string why = ReasonFor(folder, c.name, c.text);
        // An empty reason would pass the language check below without proving anything, so the
        // test stops here.
        ASSERT_FALSE(why.empty());
        const std::wstring shown = ReaderReasonText(why);
        const std::wstring rest = std::regex_replace(shown, allowed, L"");
        EXPECT_FALSE(std::regex_search(rest, english)) << why << " -> " << Vy::CreateMBSString(shown);
        // Searched in the full text, not in what is left of it: the removal above has already
        // taken out quoted tokens, S3 and gone.inp.
        for (const std::wstring& kept : c.kept)
            EXPECT_NE(shown.find(kept), std::wstring::npos) << Vy::CreateMBSString(shown);
    }
}
