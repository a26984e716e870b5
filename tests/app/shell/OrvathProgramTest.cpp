// The program itself on hostile and unusual input, run as a user runs it: a
// small generator writes each file, the real binary heals it in a process of
// its own (with a deadline: a hang is a failure), and the test checks the exit
// status, the one message on stderr, and whether a healed file exists and is
// clean by the job's own check of the written file.
#include "app/heal/MeshCheckResult.h"
#include "core/formats/VyxStlImporter.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "tests/core/formats/StlTestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Vy::Test::BinaryStl;
using Vy::Test::Float3;
using Vy::Test::StlFacet;

#ifndef ORVATH_PROGRAM
#define ORVATH_PROGRAM ""   // no program in this build: the tests skip
#endif

// A run of the program.
struct ProgramRun
{
    bool finished = false;   // false: still running at the deadline (killed)
    int exitCode = -1;
    std::string err;
};

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the program with the arguments (bytes, as a shell passes them), no
// terminal and standard input empty; kills it at the deadline.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const fs::path& workDir,
               std::chrono::seconds deadline = std::chrono::seconds(300))
{
    const fs::path errPath = workDir / ".stderr";
    std::vector<std::string> argv{ORVATH_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> pointers;
    for (std::string& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun run;
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return run;
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            run.finished = true;
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.err = ReadWhole(errPath);
    fs::remove(errPath);
    return run;
}

// ---- the generator ----

// The twelve outward triangles of an axis-aligned box.
std::vector<StlFacet> BoxFacets(const std::array<double, 3>& low, const std::array<double, 3>& high)
{
    auto corner = [&](int i) {
        return Float3{static_cast<float>(i & 1 ? high[0] : low[0]), static_cast<float>(i & 2 ? high[1] : low[1]),
                      static_cast<float>(i & 4 ? high[2] : low[2])};
    };
    const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    const Float3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
    std::vector<StlFacet> facets;
    for (int q = 0; q < 6; ++q) {
        const auto& v = quads[q];
        facets.push_back(StlFacet{normals[q], {corner(v[0]), corner(v[1]), corner(v[2])}, 0});
        facets.push_back(StlFacet{normals[q], {corner(v[0]), corner(v[2]), corner(v[3])}, 0});
    }
    return facets;
}

std::vector<StlFacet> Cube(double at, double size)
{
    return BoxFacets({at, at, at}, {at + size, at + size, at + size});
}

std::string Number(double value)
{
    char text[40];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// One text solid; `normal` replaces every facet's normal when given, and
// `corner` the text of every vertex line's first coordinate of one facet.
std::string TextSolid(const std::string& name, const std::vector<StlFacet>& facets,
                      const std::optional<std::string>& normal = std::nullopt)
{
    std::string text = "solid " + name + "\n";
    for (const StlFacet& f : facets) {
        text += "  facet normal " +
                (normal ? *normal : Number(f.normal[0]) + " " + Number(f.normal[1]) + " " + Number(f.normal[2])) +
                "\n    outer loop\n";
        for (const Float3& c : f.corners)
            text += "      vertex " + Number(c[0]) + " " + Number(c[1]) + " " + Number(c[2]) + "\n";
        text += "    endloop\n  endfacet\n";
    }
    return text + "endsolid " + name + "\n";
}

std::vector<StlFacet> WithCorner(std::vector<StlFacet> facets, size_t facet, float value)
{
    facets[facet].corners[1][1] = value;
    return facets;
}

// ---- the job's own check of a written file ----

struct Check
{
    uint64_t triangles = 0, freeEdges = 0, degenerate = 0, selfIntersecting = 0;
};

std::optional<Check> CheckWrittenFile(const fs::path& path)
{
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    Vy::VyxStlReadStatus status;
    if (!Vy::VyxStlImporter::ImportSTL(CString::FromNativePath(path.string()).GetString(), meshes, status))
        return std::nullopt;
    const auto model = Vy::VymModel::CreateModel();
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> shapes;
    for (const auto& mesh : meshes) {
        shapes.push_back(model->Create<Vy::VymMesh>());
        shapes.back()->SetPrimitive(mesh);
    }
    const MeshCheckResult result(nullptr, shapes);
    return Check{result.GetTriangleCount(), result.GetFreeEdgeCount(), result.GetDegenerateTriangleCount(),
                 result.GetSelfIntersectingTriangleCount()};
}

// The report's last block: the output's counts as the job printed them.
std::optional<Check> ReportedOutput(const std::string& err)
{
    const size_t rule = err.rfind("-------------------------------\n");
    if (rule == std::string::npos)
        return std::nullopt;
    std::istringstream lines(err.substr(rule + 32));
    std::vector<uint64_t> counts;
    std::string line;
    while (std::getline(lines, line) && counts.size() < 5) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            return std::nullopt;
        counts.push_back(std::stoull(line.substr(tab + 1)));
    }
    if (counts.size() != 5)
        return std::nullopt;
    return Check{counts[1], counts[2], counts[3], counts[4]};
}

class OrvathProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("orvath-program-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(m_dir / name, std::ios::binary) << bytes;
        return m_dir / name;
    }

    // The names in the folder that the job made (healed files).
    std::vector<std::string> HealedNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().filename().string().find("_heal_") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }

    fs::path m_dir;
};

// One hostile or unusual input: how it is made, how the program is called,
// and what must come of it.
struct Case
{
    std::string name;
    // Makes the input (and whatever else the case needs) in the folder and
    // returns the arguments of the program.
    std::function<std::vector<std::string>(const fs::path& dir)> setUp;
    int exitCode;
    std::vector<std::string> messages;   // each must be in stderr
    std::string healedName;              // the healed file that must exist, clean; empty: none
};

std::vector<std::string> Heal(const fs::path& file, const char* resolution = "50")
{
    return {"--resolution", resolution, file.string()};
}

fs::path Put(const fs::path& dir, const std::string& name, const std::string& bytes)
{
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
}

const std::string kLoadFailed = "STLファイル読み込みに失敗しました";
const std::string kHealFailed = "ポリゴンヒーリングに失敗しました";

TEST_F(OrvathProgramTest, HostileAndUnusualInputsEndAsTheyShould)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<StlFacet> cube = Cube(0, 10);
    std::vector<StlFacet> collinear;   // a box's twelve triangles, its corners spread along one line
    for (const StlFacet& f : cube) {
        StlFacet g = f;
        for (Float3& c : g.corners) {
            const float t = c[0] + 2 * c[1] + 4 * c[2];
            c = Float3{t, 2 * t, 3 * t};
        }
        collinear.push_back(g);
    }
    const std::vector<Case> cases = {
        {"a cube heals cleanly",
         [&](const fs::path& d) { return Heal(Put(d, "cube.stl", BinaryStl(cube))); }, 0, {"処理時間"},
         "cube_heal_50.stl"},
        {"text normals written as nan heal",
         [&](const fs::path& d) { return Heal(Put(d, "nan.stl", TextSolid("nan", cube, "nan nan nan"))); }, 0,
         {"処理時間"}, "nan_heal_50.stl"},
        {"text normals written as -nan heal",
         [&](const fs::path& d) { return Heal(Put(d, "negnan.stl", TextSolid("n", cube, "-nan -nan -nan"))); }, 0,
         {"処理時間"}, "negnan_heal_50.stl"},
        {"a binary NaN corner is refused at reading",
         [&](const fs::path& d) { return Heal(Put(d, "nancorner.stl", BinaryStl(WithCorner(cube, 4, nan)))); }, 1,
         {kLoadFailed, "5番目の三角形の頂点座標が有限の数ではありません"}, ""},
        {"a binary infinite corner is refused at reading",
         [&](const fs::path& d) { return Heal(Put(d, "inf.stl", BinaryStl(WithCorner(cube, 0, -inf)))); }, 1,
         {kLoadFailed, "1番目の三角形の頂点座標が有限の数ではありません"}, ""},
        {"a text nan vertex is refused at reading",
         [&](const fs::path& d) {
             std::string text = TextSolid("v", cube);
             text.replace(text.find("vertex 10"), 9, "vertex nan");
             return Heal(Put(d, "nanvertex.stl", text));
         },
         1, {kLoadFailed, "行目の頂点座標が有限の数ではありません"}, ""},
        {"a binary box of +-3.4e38 is too large",
         [&](const fs::path& d) {
             return Heal(Put(d, "huge.stl", BinaryStl(BoxFacets({-3.4e38, -3.4e38, -3.4e38}, {3.4e38, 3.4e38, 3.4e38}))));
         },
         1, {kHealFailed, "座標が大きすぎてヒーリングできません"}, ""},
        {"a text box of +-1e39 is out of range at reading",
         [&](const fs::path& d) {
             std::string text = "solid big\nfacet normal 0 0 1\nouter loop\nvertex -1e39 0 0\nvertex 1e39 0 0\n"
                                "vertex 0 1e39 1\nendloop\nendfacet\nendsolid big\n";
             return Heal(Put(d, "big.stl", text));
         },
         1, {kLoadFailed, "4行目の頂点座標が単精度の範囲を超えています"}, ""},
        {"a cube of side 1e-9 is too small for the healing's tolerances",
         [&](const fs::path& d) {
             return Heal(Put(d, "nano.stl", BinaryStl(BoxFacets({0, 0, 0}, {1e-9, 1e-9, 1e-9}))));
         },
         1, {kHealFailed, "モデルが小さすぎてヒーリングできません"}, ""},
        {"a cube of 1e-310 is finer than single precision",
         [&](const fs::path& d) {
             std::string text = "solid tiny\n";
             for (const StlFacet& f : cube) {
                 text += "facet normal 0 0 0\nouter loop\n";
                 for (const Float3& c : f.corners)
                     text += "vertex " + Number(c[0] * 1e-311) + " " + Number(c[1] * 1e-311) + " " +
                             Number(c[2] * 1e-311) + "\n";
                 text += "endloop\nendfacet\n";
             }
             return Heal(Put(d, "tiny.stl", text + "endsolid tiny\n"));
         },
         1, {kHealFailed, "単精度の刻み"}, ""},
        {"only zero-area triangles are refused like flat input",
         [&](const fs::path& d) { return Heal(Put(d, "collinear.stl", BinaryStl(collinear))); }, 1,
         {kHealFailed, "ヒーリングする体積がありません"}, ""},
        {"an empty mesh has its own message",
         [&](const fs::path& d) { return Heal(Put(d, "empty.stl", BinaryStl({}))); }, 1,
         {kHealFailed, "三角形が一つもありません"}, ""},
        {"an empty file has its own message",
         [&](const fs::path& d) { return Heal(Put(d, "zero.stl", "")); }, 1, {kLoadFailed, "ファイルが空です"}, ""},
        {"a binary count that does not match the length says so",
         [&](const fs::path& d) { return Heal(Put(d, "short.stl", BinaryStl(cube).substr(0, 84 + 50 * 11 + 7))); },
         1, {kLoadFailed, "三角形数 12 に必要な 684 バイトとファイルの長さ 641 バイトが一致しません"}, ""},
        {"a text file whose second solid breaks off heals the first and warns",
         [&](const fs::path& d) {
             std::string second = TextSolid("second", Cube(20, 5));
             second.resize(second.rfind('\n', second.size() / 2) + 1);   // ends inside a facet
             return Heal(Put(d, "twosolids.stl", TextSolid("first", cube) + second));
         },
         0, {"STLファイルの一部だけを読み込みました", "行目の後、ソリッドの途中でファイルが終わっています",
             "1 個のソリッドをヒーリングします", "処理時間"},
         "twosolids_heal_50.stl"},
        {"an input that is a FIFO is refused without waiting",
         [&](const fs::path& d) {
             ::mkfifo((d / "fifo.stl").c_str(), 0600);
             return Heal(d / "fifo.stl");
         },
         1, {kLoadFailed, "通常のファイルではありません"}, ""},
        {"an input linked to /dev/zero is refused without reading it",
         [&](const fs::path& d) {
             fs::create_symlink("/dev/zero", d / "z.stl");
             return Heal(d / "z.stl");
         },
         1, {kLoadFailed, "通常のファイルではありません"}, ""},
        {"an output name taken by a symlink is replaced and its target untouched",
         [&](const fs::path& d) {
             Put(d, "precious.txt", "keep me");
             fs::create_symlink(d / "precious.txt", d / "cube_heal_50.stl");
             return Heal(Put(d, "cube.stl", BinaryStl(cube)));
         },
         0, {"処理時間"}, "cube_heal_50.stl"},
        {"an output name taken by a FIFO is replaced",
         [&](const fs::path& d) {
             ::mkfifo((d / "cube_heal_50.stl").c_str(), 0600);
             return Heal(Put(d, "cube.stl", BinaryStl(cube)));
         },
         0, {"処理時間"}, "cube_heal_50.stl"},
        {"an output name taken by a folder fails with the save message and no report",
         [&](const fs::path& d) {
             fs::create_directory(d / "cube_heal_50.stl");
             return Heal(Put(d, "cube.stl", BinaryStl(cube)));
         },
         1, {"STLファイル保存に失敗しました", "同じ名前のフォルダーがあります"}, ""},
        {"a file name that is not UTF-8 heals under its own bytes",
         [&](const fs::path& d) { return Heal(Put(d, "caf\xE9.stl", BinaryStl(cube))); }, 0, {"処理時間"},
         "caf\xE9_heal_50.stl"},
        {"a name that is not an STL file asks for one",
         [&](const fs::path& d) { return Heal(Put(d, "notes.txt", "hello")); }, 1,
         {"STLファイルをドラッグ＆ドロップしてください", "拡張子が .stl ではありません"}, ""},
        {"a second file is a usage error",
         [&](const fs::path& d) {
             return std::vector<std::string>{Put(d, "a.stl", BinaryStl(cube)).string(),
                                             Put(d, "b.stl", BinaryStl(cube)).string()};
         },
         2, {"使い方: Orvath", "が余分です"}, ""},
        {"no file is a usage error", [](const fs::path&) { return std::vector<std::string>{}; }, 2,
         {"使い方: Orvath", "STLファイルが指定されていません"}, ""},
        {"an empty file name is a usage error", [](const fs::path&) { return std::vector<std::string>{""}; }, 2,
         {"使い方: Orvath", "STLファイル名が空です"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const std::vector<std::string> arguments = c.setUp(m_dir);
        const ProgramRun run = RunProgram(arguments, m_dir, std::chrono::seconds(240));
        ASSERT_TRUE(run.finished) << "no end in sight:\n" << run.err;
        EXPECT_EQ(c.exitCode, run.exitCode) << run.err;
        for (const std::string& message : c.messages)
            EXPECT_NE(run.err.find(message), std::string::npos) << "missing \"" << message << "\" in:\n" << run.err;
        if (c.exitCode != 0) {
            EXPECT_EQ(run.err.find("処理時間"), std::string::npos) << "a report after a failure:\n" << run.err;
            // One message: its headline once, the file it concerns named.
            if (c.exitCode == 1) {
                EXPECT_EQ(run.err.find(c.messages[0]), run.err.rfind(c.messages[0])) << run.err;
                EXPECT_NE(run.err.find(m_dir.string() + "/"), std::string::npos) << run.err;
            }
        }
        const std::vector<std::string> healed = HealedNames();
        if (c.healedName.empty()) {
            for (const std::string& name : healed)   // only what the case put there itself
                EXPECT_TRUE(fs::is_directory(m_dir / name)) << name;
            continue;
        }
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(m_dir / c.healedName))) << run.err;
        const std::optional<Check> check = CheckWrittenFile(m_dir / c.healedName);
        ASSERT_TRUE(check.has_value());
        EXPECT_GT(check->triangles, 1000u);
        EXPECT_EQ(0u, check->freeEdges);
        EXPECT_EQ(0u, check->degenerate);
        EXPECT_EQ(0u, check->selfIntersecting);
        const std::optional<Check> reported = ReportedOutput(run.err);
        ASSERT_TRUE(reported.has_value()) << run.err;
        EXPECT_EQ(check->triangles, reported->triangles);
        if (fs::exists(m_dir / "precious.txt")) {
            EXPECT_EQ("keep me", ReadWhole(m_dir / "precious.txt"));
        }
    }
}

// A cube far from the origin, where single precision is coarse: at a grid
// single precision can hold the file is written and the report counts what
// the file holds; at a finer one the job refuses before healing.
TEST_F(OrvathProgramTest, FarFromTheOriginTheReportCountsTheWrittenFileOrTheGridIsRefused)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    struct Far
    {
        double at;
        const char* resolution;
        bool healed;
    };
    for (const Far& f : {Far{1e6, "50", true}, Far{1e6, "200", false}, Far{1e7, "50", false}, Far{1e5, "200", true}}) {
        SCOPED_TRACE(std::to_string(f.at) + " at " + f.resolution);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const fs::path input = Put(m_dir, "far.stl", BinaryStl(Cube(f.at, 10)));
        const ProgramRun run = RunProgram(Heal(input, f.resolution), m_dir);
        ASSERT_TRUE(run.finished);
        const fs::path output = m_dir / (std::string("far_heal_") + f.resolution + ".stl");
        if (!f.healed) {
            EXPECT_EQ(1, run.exitCode) << run.err;
            EXPECT_NE(run.err.find("単精度の刻み"), std::string::npos) << run.err;
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        EXPECT_EQ(0, run.exitCode) << run.err;
        const std::optional<Check> check = CheckWrittenFile(output);
        const std::optional<Check> reported = ReportedOutput(run.err);
        ASSERT_TRUE(check.has_value());
        ASSERT_TRUE(reported.has_value()) << run.err;
        EXPECT_EQ(check->triangles, reported->triangles);
        EXPECT_EQ(check->freeEdges, reported->freeEdges);
        EXPECT_EQ(check->degenerate, reported->degenerate);
        EXPECT_EQ(check->selfIntersecting, reported->selfIntersecting);
        // Where a voxel spans a few steps of single precision only, the
        // round corners' small triangles may collapse in the file (counted
        // above); with more steps none does.
        if (f.at < 1e6) {
            EXPECT_EQ(0u, check->degenerate);
        }
    }
}

} // namespace
