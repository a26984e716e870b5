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

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/resource.h>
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
// The program as its tests build it: `--pause-at POINT` first holds the job
// at that point, `--open-result` opens its result (tests/app/shell/hooked/).
#ifndef ORVATH_HOOKED_PROGRAM
#define ORVATH_HOOKED_PROGRAM ""
#endif
// A library that, loaded into the program (LD_PRELOAD) with
// ORVATH_TEST_HELD_AT_LOAD=FILE, holds its start-up among the libraries'
// initialisers for two seconds, FILE made once it holds
// (tests/app/shell/hooked/HoldAtLoad.cpp).
#ifndef ORVATH_HOLD_AT_LOAD_LIBRARY
#define ORVATH_HOLD_AT_LOAD_LIBRARY ""
#endif

// A run of the program.
struct ProgramRun
{
    bool finished = false;   // false: still running at the deadline (killed)
    int exitCode = -1;       // the status, or 128 + the signal that ended it
    std::string err;
    std::string out;
    long maxResidentKiB = 0;   // the process's peak memory (resident), when it ended by itself
};

std::string ReadWhole(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Changes of the environment for the program: a value, or none (removed).
using Environment = std::map<std::string, std::optional<std::string>>;

// This process's environment with the changes, as "NAME=value" texts.
std::vector<std::string> ChangedEnvironment(const Environment& changes)
{
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        const std::string entry = *v;
        if (!changes.count(entry.substr(0, entry.find('='))))
            variables.push_back(entry);
    }
    for (const auto& [name, value] : changes)
        if (value)
            variables.push_back(name + "=" + *value);
    return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& t : texts)
        pointers.push_back(t.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts the program with the arguments (bytes, as a shell passes them) in
// the changed environment, its files and attributes as given: its process,
// or -1 (a failure of the test).
pid_t SpawnProgram(const std::vector<std::string>& arguments, const Environment& environment,
                   const posix_spawn_file_actions_t& actions, const posix_spawnattr_t* attributes,
                   const char* program = ORVATH_PROGRAM)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argPointers = Pointers(argv);
    std::vector<std::string> variables = ChangedEnvironment(environment);
    std::vector<char*> envPointers = Pointers(variables);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0].c_str(), &actions, attributes, argPointers.data(), envPointers.data()) != 0) {
        ADD_FAILURE() << "cannot start " << argv[0];
        return -1;
    }
    return pid;
}

// A started program whose standard error (and output) go to files.
struct StartedProgram
{
    pid_t pid = -1;
    fs::path errPath, outPath;
};

// Starts the program (or another build of it) with the arguments (bytes, as
// a shell passes them), no terminal and standard input empty.
StartedProgram StartProgram(const std::vector<std::string>& arguments, const fs::path& workDir,
                            const Environment& environment = {}, const char* program = ORVATH_PROGRAM)
{
    // Beside the folder, which holds only what the program and the case made.
    StartedProgram started{-1, workDir.string() + ".stderr", workDir.string() + ".stdout"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, started.outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, started.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    started.pid = SpawnProgram(arguments, environment, actions, nullptr, program);
    posix_spawn_file_actions_destroy(&actions);
    return started;
}

// The exit status, or 128 + the signal that ended the process.
int StatusCode(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Waits for a started program; kills it at the deadline. The files it wrote
// its output to are removed.
ProgramRun WaitForProgram(const StartedProgram& started, std::chrono::seconds deadline)
{
    ProgramRun run;
    if (started.pid < 0)
        return run;
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    for (;;) {
        rusage usage{};
        const pid_t done = ::wait4(started.pid, &status, WNOHANG, &usage);
        if (done == started.pid) {
            run.finished = true;
            run.maxResidentKiB = usage.ru_maxrss;
            break;
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(started.pid, SIGKILL);
            ::waitpid(started.pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    run.exitCode = StatusCode(status);
    run.err = ReadWhole(started.errPath);
    run.out = ReadWhole(started.outPath);
    fs::remove(started.errPath);
    fs::remove(started.outPath);
    return run;
}

// Runs the program (StartProgram) to its end; kills it at the deadline.
ProgramRun RunProgram(const std::vector<std::string>& arguments, const fs::path& workDir,
                      std::chrono::seconds deadline = std::chrono::seconds(300), const Environment& environment = {})
{
    return WaitForProgram(StartProgram(arguments, workDir, environment), deadline);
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

// The report's after block: the output's counts as the job printed them.
std::optional<Check> ReportedOutput(const std::string& err)
{
    const std::string heading = "-------------------------------\nヒーリング後\n";
    const size_t block = err.rfind(heading);
    if (block == std::string::npos)
        return std::nullopt;
    std::istringstream lines(err.substr(block + heading.size()));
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
    void TearDown() override
    {
        fs::remove_all(m_dir);
        fs::remove_all(ConfigHomePath());
    }

    // A settings home of the test's own for the program (XDG_CONFIG_HOME),
    // empty at first: nothing is remembered.
    Environment OwnConfigHome() const
    {
        fs::remove_all(ConfigHomePath());
        return {{"XDG_CONFIG_HOME", ConfigHomePath().string()}};
    }
    fs::path ConfigHomePath() const { return m_dir.string() + ".config"; }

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
    std::vector<std::string> absent = {};   // none may be in stderr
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
const std::string kVoxelising = "ボクセル化実行中";   // the voxeliser's progress title
const std::string kHealFailed = "ポリゴンヒーリングに失敗しました";
const std::string kCancelled = "ポリゴンヒーリングをキャンセルしました";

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
         "cube_heal_50.stl", {"閉じていません"}},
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
        {"a text file with binary garbage on its fourth line names that line",
         [&](const fs::path& d) {
             std::string text = "solid cube\n  facet normal 0.000000e+00 0.000000e+00 1.000000e+00\n    outer loop\n" +
                                std::string("\x01\x02\xff\xfe") + std::string(80, '\x07') +
                                "\n      vertex 0 0 0\nendloop\nendfacet\nendsolid cube\n";
             return Heal(Put(d, "garbled.stl", text));
         },
         1, {kLoadFailed, "garbled.stl: 4行目がSTLの書式に合いません"}, "", {"バイナリ"}},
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
        {"an output name taken by a folder fails with the save message before the work",
         [&](const fs::path& d) {
             fs::create_directory(d / "cube_heal_50.stl");
             return Heal(Put(d, "cube.stl", BinaryStl(cube)));
         },
         1, {"STLファイル保存に失敗しました", "cube_heal_50.stl: ファイルを作れません（同じ名前のフォルダーがあります）"},
         "", {kVoxelising}},
        {"a file name that is not UTF-8 heals under its own bytes",
         [&](const fs::path& d) { return Heal(Put(d, "caf\xE9.stl", BinaryStl(cube))); }, 0, {"処理時間"},
         "caf\xE9_heal_50.stl"},
        {"a name that is not an STL file asks for one, in a command line's words too",
         [&](const fs::path& d) { return Heal(Put(d, "notes.txt", "hello")); }, 1,
         {"STLファイルをドラッグ＆ドロップしてください",
          "拡張子が .stl ではありません（STLファイル（拡張子 .stl）のパスを指定してください）"},
         ""},
        {"a second file is a usage error",
         [&](const fs::path& d) {
             return std::vector<std::string>{Put(d, "a.stl", BinaryStl(cube)).string(),
                                             Put(d, "b.stl", BinaryStl(cube)).string()};
         },
         2, {"使い方: Orvath", "が余分です"}, ""},
        {"a file beside --version is a usage error, not passed over",
         [&](const fs::path& d) {
             return std::vector<std::string>{"--version", Put(d, "cube.stl", BinaryStl(cube)).string()};
         },
         2, {"使い方: Orvath", "--version にはファイルを指定できません"}, "", {"Version"}},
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
        for (const std::string& text : c.absent)
            EXPECT_EQ(run.err.find(text), std::string::npos) << "\"" << text << "\" in:\n" << run.err;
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

// Thin and elongated boxes, whose thin axes get ten small voxels while the
// level follows the long axes' voxels, heal closed: the file the job writes
// (its name carrying the voxel counts without the margins) has no free edge.
TEST_F(OrvathProgramTest, ThinAndElongatedBoxesHealClosed)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    struct Thin
    {
        std::array<double, 3> size;
        const char* resolution;
        const char* healedName;
    };
    for (const Thin& t : {Thin{{80, 1, 1}, "50", "bar_heal_50x10x10.stl"},
                          Thin{{150, 1, 1}, "100", "bar_heal_100x10x10.stl"},
                          Thin{{300, 1, 1}, "200", "bar_heal_200x10x10.stl"},
                          Thin{{1, 1000, 1}, "1000", "bar_heal_10x1000x10.stl"},
                          Thin{{100, 100, 1}, "100", "bar_heal_100x100x10.stl"}}) {
        SCOPED_TRACE(std::string(t.healedName));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const fs::path input = Put(m_dir, "bar.stl", BinaryStl(BoxFacets({0, 0, 0}, t.size)));
        const ProgramRun run = RunProgram(Heal(input, t.resolution), m_dir);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(0, run.exitCode) << run.err;
        const std::optional<Check> check = CheckWrittenFile(m_dir / t.healedName);
        ASSERT_TRUE(check.has_value()) << run.err;
        EXPECT_GT(check->triangles, 0u);
        EXPECT_EQ(0u, check->freeEdges);
        EXPECT_EQ(0u, check->degenerate);
        EXPECT_EQ(0u, check->selfIntersecting);
    }
}

// The names in a folder, sorted.
std::vector<std::string> NamesIn(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The report says what its time covers (the healing from the voxelising to
// the outer shell, not the reading, the checks or the writing) and heads its
// two blocks of counts as before and after the healing.
TEST_F(OrvathProgramTest, TheReportSaysWhatItsTimeCoversAndWhichBlockIsBeforeAndAfter)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", BinaryStl(Cube(0, 10)));
    const ProgramRun run = RunProgram(Heal(input), m_dir, std::chrono::seconds(240), OwnConfigHome());
    ASSERT_EQ(0, run.exitCode) << run.err;
    const size_t at = run.err.find("解像度\t");
    ASSERT_NE(at, std::string::npos) << run.err;
    const std::string counts = "頂点数\t[0-9]+\n三角形数\t[0-9]+\nフリーエッジ数\t0\n縮退三角形数\t0\n自己干渉三角形数\t0\n";
    const std::string rule = "-------------------------------\n";
    EXPECT_TRUE(std::regex_match(
        run.err.substr(at),
        std::regex("解像度\t50（--resolution で指定）\n"
                   "処理時間（ボクセル化から最外殻抽出まで。読み込み、分析、保存を除く）\t[0-9.e-]+\\[sec\\]\n" +
                   rule + "ヒーリング前\n" + counts + rule + "ヒーリング後\n" + counts)))
        << run.err.substr(at);
    const std::optional<Check> reported = ReportedOutput(run.err);
    ASSERT_TRUE(reported.has_value()) << run.err;
    EXPECT_GT(reported->triangles, 1000u);
}

// An output name up to the file system's limit of 255 bytes is written: the
// hidden name the file is written under first is never longer than that.
TEST_F(OrvathProgramTest, OutputNamesUpToTheFileSystemsLimitAreWritten)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const std::string cube = BinaryStl(Cube(0, 10));
    const std::string suffix = "_heal_50.stl";
    std::string japanese;   // 81 characters of three bytes each: 243 bytes
    for (int i = 0; i < 81; ++i)
        japanese += "\xE5\xBD\xA2";   // 形
    for (const std::string& stem : {std::string(247 - suffix.size(), 'a'), std::string(248 - suffix.size(), 'b'),
                                    std::string(255 - suffix.size(), 'c'), japanese}) {
        SCOPED_TRACE(std::to_string(stem.size() + suffix.size()) + " bytes");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const fs::path input = Put(m_dir, stem + ".stl", cube);
        const ProgramRun run = RunProgram(Heal(input), m_dir, std::chrono::seconds(240));
        EXPECT_EQ(0, run.exitCode) << run.err;
        const std::optional<Check> check = CheckWrittenFile(m_dir / (stem + suffix));
        ASSERT_TRUE(check.has_value()) << run.err;
        EXPECT_EQ(0u, check->freeEdges);
        EXPECT_EQ((std::vector<std::string>{stem + ".stl", stem + suffix}), NamesIn(m_dir));
    }
}

size_t Occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

const std::string kStopped = "ポリゴンヒーリングを中止しました";

// A stop signal in any phase of the job: the program is held at a point of
// the phase (by the tests' build of it, which can), the signal comes
// from outside as a user's would, and the run ends with 128 + the signal and one line saying
// so. The folder holds what it held before: the input and an older healed
// file, untouched, although the new one had been written beside it when the
// signal came in the writing phase.
TEST_F(OrvathProgramTest, AStopSignalInAnyPhaseLeavesTheFolderAsItWas)
{
    if (std::string(ORVATH_HOOKED_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    struct Stop
    {
        const char* point;
        int signal;
        const char* signalName;
        bool temporaryFile;   // the output's temporary file exists when the signal comes
    };
    const Stop stops[] = {
        {"begin:read", SIGINT, "SIGINT", false},
        {"begin:distance", SIGTERM, "SIGTERM", false},
        {"begin:marching cubes", SIGHUP, "SIGHUP", false},
        {"begin:outer shell", SIGINT, "SIGINT", false},
        {"begin:result check", SIGTERM, "SIGTERM", false},
        {"end:write", SIGINT, "SIGINT", true},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.point);
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
        const fs::path older = Put(m_dir, "cube_heal_50.stl", "an older healed file");
        std::vector<std::string> arguments{"--pause-at", stop.point};
        for (const std::string& argument : Heal(input))
            arguments.push_back(argument);
        const StartedProgram started = StartProgram(arguments, m_dir, {}, ORVATH_HOOKED_PROGRAM);
        ASSERT_GT(started.pid, 0);
        const std::string paused = std::string("paused at ") + stop.point;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (ReadWhole(started.errPath).find(paused) == std::string::npos &&
               std::chrono::steady_clock::now() < end && ::waitpid(started.pid, nullptr, WNOHANG) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const std::vector<std::string> before = NamesIn(m_dir);
        const uintmax_t firstSize = before.empty() ? 0 : fs::file_size(m_dir / before[0]);
        ::kill(started.pid, stop.signal);
        const ProgramRun run = WaitForProgram(started, std::chrono::seconds(60));
        ASSERT_TRUE(run.finished);
        ASSERT_NE(run.err.find(paused), std::string::npos) << "never paused:\n" << run.err;
        if (stop.temporaryFile) {
            ASSERT_EQ(3u, before.size()) << testing::PrintToString(before);
            EXPECT_EQ(0u, before[0].rfind(".cube_heal_50.stl.", 0)) << before[0];
            EXPECT_GT(firstSize, 84u);   // written whole, not yet in place
        }
        EXPECT_EQ(128 + stop.signal, run.exitCode) << run.err;
        EXPECT_EQ(1u, Occurrences(run.err, kStopped)) << run.err;
        EXPECT_NE(run.err.find(kStopped + "（" + stop.signalName + " を受けました）: " + input.string() + "\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("処理時間"), std::string::npos) << run.err;
        EXPECT_EQ((std::vector<std::string>{"cube.stl", "cube_heal_50.stl"}), NamesIn(m_dir));
        EXPECT_EQ("an older healed file", ReadWhole(older));
    }
}

// A run killed while it writes (SIGKILL, as the out-of-memory killer sends)
// leaves its hidden temporary file; the next run of the same output removes
// it. It removes nothing else: not a file of that name's pattern that is not
// the program's (a user's), not one whose writer still runs (it holds its
// lock), not one of another output.
TEST_F(OrvathProgramTest, ALaterRunRemovesTheLeftoverOfAKilledWriterAndNothingElse)
{
    if (std::string(ORVATH_HOOKED_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    std::vector<std::string> arguments{"--pause-at", "end:write"};
    for (const std::string& argument : Heal(input))
        arguments.push_back(argument);
    const StartedProgram started = StartProgram(arguments, m_dir, {}, ORVATH_HOOKED_PROGRAM);
    ASSERT_GT(started.pid, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (ReadWhole(started.errPath).find("paused at end:write") == std::string::npos &&
           std::chrono::steady_clock::now() < end && ::waitpid(started.pid, nullptr, WNOHANG) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(started.pid, SIGKILL);
    const ProgramRun killed = WaitForProgram(started, std::chrono::seconds(60));
    ASSERT_EQ(128 + SIGKILL, killed.exitCode) << killed.err;
    const std::vector<std::string> left = NamesIn(m_dir);
    ASSERT_EQ(2u, left.size()) << testing::PrintToString(left);
    ASSERT_EQ(0u, left[0].rfind(".cube_heal_50.stl.", 0)) << left[0];

    const std::string header = "stl binary output" + std::string(63, '\0');
    Put(m_dir, ".cube_heal_50.stl.Notes1", "a user's own notes");
    Put(m_dir, ".other_heal_50.stl.Abc123", header);
    const fs::path live = Put(m_dir, ".cube_heal_50.stl.Live01", header);
    const int held = ::open(live.c_str(), O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(0, ::fcntl(held, F_OFD_SETLK, &lock));   // a writer that still runs

    const ProgramRun later = RunProgram(Heal(input), m_dir, std::chrono::seconds(240));
    ::close(held);
    EXPECT_EQ(0, later.exitCode) << later.err;
    EXPECT_EQ((std::vector<std::string>{".cube_heal_50.stl.Live01", ".cube_heal_50.stl.Notes1", ".other_heal_50.stl.Abc123",
                                        "cube.stl", "cube_heal_50.stl"}),
              NamesIn(m_dir));
}

// The shipped program has no pause hook of its tests: a variable that named
// one in an older build, inherited from a test's environment, changes
// nothing; the run heals and ends.
TEST_F(OrvathProgramTest, AnInheritedTestVariableDoesNotHoldTheProgram)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    const ProgramRun run =
        RunProgram(Heal(input), m_dir, std::chrono::seconds(120), {{"ORVATH_TEST_PAUSE_AT", std::string("begin:read")}});
    ASSERT_TRUE(run.finished) << "held:\n" << run.err;
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(run.err.find("paused"), std::string::npos) << run.err;
    EXPECT_TRUE(fs::exists(m_dir / "cube_heal_50.stl"));
}

// A result the job's own check finds open is not a success: the report is
// shown (its after block counts the free edges), then one line says that the
// result is not closed, naming the file, and the program ends with status 3.
// The file stays (it is the run's result). The tests' build of the program
// opens the result as a fault of the healing would leave it.
TEST_F(OrvathProgramTest, AResultTheJobFindsOpenEndsWithAStatusOfItsOwn)
{
    if (std::string(ORVATH_HOOKED_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    std::vector<std::string> arguments{"--open-result"};
    for (const std::string& argument : Heal(input))
        arguments.push_back(argument);
    const ProgramRun run = WaitForProgram(StartProgram(arguments, m_dir, {}, ORVATH_HOOKED_PROGRAM), std::chrono::seconds(240));
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(3, run.exitCode) << run.err;
    const fs::path output = m_dir / "cube_heal_50.stl";
    const std::string line = "ヒーリング結果が閉じていません（フリーエッジが 3 本あります）: " + output.string() + "\n";
    EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
    EXPECT_EQ(1u, Occurrences(run.err, "閉じていません")) << run.err;
    EXPECT_LT(run.err.find("処理時間"), run.err.find(line)) << "the line comes after the report:\n" << run.err;
    const std::optional<Check> reported = ReportedOutput(run.err.substr(0, run.err.find(line)));
    ASSERT_TRUE(reported.has_value()) << run.err;
    EXPECT_EQ(3u, reported->freeEdges);
    const std::optional<Check> check = CheckWrittenFile(output);
    ASSERT_TRUE(check.has_value());
    EXPECT_EQ(3u, check->freeEdges);
    EXPECT_EQ(check->triangles, reported->triangles);

    // The same build without the hook: closed, status 0, no such line.
    fs::remove(output);
    const ProgramRun closed = WaitForProgram(StartProgram(Heal(input), m_dir, {}, ORVATH_HOOKED_PROGRAM), std::chrono::seconds(240));
    EXPECT_EQ(0, closed.exitCode) << closed.err;
    EXPECT_EQ(closed.err.find("閉じていません"), std::string::npos) << closed.err;
}

// The arguments that run the program (ORVATH_PROGRAM) with them under an
// address-space limit (RLIMIT_AS, as `ulimit -v` sets it) of `kib` KiB: a
// shell sets the limit and then becomes the program.
std::vector<std::string> UnderAddressSpaceLimit(long kib, const std::vector<std::string>& arguments)
{
    std::vector<std::string> line{"-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", ORVATH_PROGRAM};
    line.insert(line.end(), arguments.begin(), arguments.end());
    return line;
}

// A UV sphere of the radius, n rings (about 4 n^2 triangles), outward.
std::vector<StlFacet> Sphere(double radius, int n)
{
    const double pi = std::acos(-1.0);
    auto point = [&](int i, int j) {
        const double theta = pi * i / n, phi = pi * j / n;
        return Float3{static_cast<float>(radius * std::sin(theta) * std::cos(phi)),
                      static_cast<float>(radius * std::sin(theta) * std::sin(phi)),
                      static_cast<float>(radius * std::cos(theta))};
    };
    std::vector<StlFacet> facets;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < 2 * n; ++j) {
            const Float3 a = point(i, j), b = point(i + 1, j), c = point(i + 1, j + 1), d = point(i, j + 1);
            if (i != n - 1)
                facets.push_back(StlFacet{{0, 0, 0}, {a, b, c}, 0});
            if (i != 0)
                facets.push_back(StlFacet{{0, 0, 0}, {a, c, d}, 0});
        }
    return facets;
}

// A run started with SIGINT ignored (a background job of a script, which
// the shell starts so) is not stopped by it, also while a step with a Stop
// button runs: SIGINT comes every 10 ms through the whole run, which heals
// and ends as without it.
TEST_F(OrvathProgramTest, ASigintIgnoredAtTheStartStaysIgnoredThroughTheRun)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "sphere.stl", Vy::Test::BinaryStl(Sphere(10, 60)));
    std::vector<std::string> line{"-c", "trap '' INT && exec \"$0\" \"$@\"", ORVATH_PROGRAM};
    for (const std::string& argument : Heal(input, "200"))
        line.push_back(argument);
    const StartedProgram started = StartProgram(line, m_dir, {}, "/bin/sh");
    ASSERT_GT(started.pid, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    // Running, the end left for WaitForProgram.
    const auto running = [&] {
        siginfo_t ended{};
        return ::waitid(P_PID, static_cast<id_t>(started.pid), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               ended.si_pid == 0 && std::chrono::steady_clock::now() < end;
    };
    // Once the program speaks, the shell has set the trap and become it.
    while (ReadWhole(started.errPath).empty() && running())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    while (running()) {
        ::kill(started.pid, SIGINT);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const ProgramRun run = WaitForProgram(started, std::chrono::seconds(10));
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_EQ(run.err.find(kStopped), std::string::npos) << run.err;
    EXPECT_EQ(std::vector<std::string>{"sphere_heal_200.stl"}, HealedNames());
}

// A stop signal that comes while the program is still starting (its
// libraries' initialisers: a noticeable part of its start-up) is not lost
// and does not end it without a word: the run stops with the line and the
// status of any stop. A library loaded for the test holds the start-up
// there, in the middle of the libraries' initialisers, until the signal has
// come.
TEST_F(OrvathProgramTest, AStopSignalWhileTheProgramStartsIsToldLikeAnyOther)
{
    if (std::string(ORVATH_PROGRAM).empty() || std::string(ORVATH_HOLD_AT_LOAD_LIBRARY).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    const fs::path held = m_dir.string() + ".held";
    fs::remove(held);
    // (A sanitizer's run time would refuse a library loaded before it.)
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    const StartedProgram started = StartProgram(
        Heal(input), m_dir,
        {{"LD_PRELOAD", ORVATH_HOLD_AT_LOAD_LIBRARY},
         {"ORVATH_TEST_HELD_AT_LOAD", held.string()},
         {"ASAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") + ":verify_asan_link_order=0"}});
    ASSERT_GT(started.pid, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(held) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(fs::exists(held));
    ::kill(started.pid, SIGINT);
    const ProgramRun run = WaitForProgram(started, std::chrono::seconds(60));
    fs::remove(held);
    EXPECT_EQ(128 + SIGINT, run.exitCode) << run.err;
    EXPECT_NE(run.err.find(kStopped + "（SIGINT を受けました）"), std::string::npos) << run.err;
    EXPECT_EQ(std::vector<std::string>{"cube.stl"}, NamesIn(m_dir));
}

// What a run reserves beyond its memory is bounded: under an address-space
// limit (ulimit -v) of twice the peak memory of the same run without a limit
// plus the README's allowance, the job heals as it does without one, to the
// same bytes.
TEST_F(OrvathProgramTest, UnderTheReadmesAddressSpaceLimitTheJobHealsAsWithoutOne)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space for itself";
#endif
    // The README: "twice its peak memory plus 256 MiB and 8 MiB for each processor".
    const long allowanceKiB = 256 * 1024 + 8 * 1024 * static_cast<long>(std::thread::hardware_concurrency());
    const fs::path input = Put(m_dir, "ball.stl", BinaryStl(Sphere(10.0, 40)));
    const fs::path output = m_dir / "ball_heal_200.stl";
    const ProgramRun unlimited = RunProgram(Heal(input, "200"), m_dir);
    ASSERT_EQ(0, unlimited.exitCode) << unlimited.err;
    ASSERT_GT(unlimited.maxResidentKiB, 0);
    const std::string healed = ReadWhole(output);
    fs::remove(output);
    const long limitKiB = 2 * unlimited.maxResidentKiB + allowanceKiB;
    const ProgramRun limited = WaitForProgram(
        StartProgram(UnderAddressSpaceLimit(limitKiB, Heal(input, "200")), m_dir, {}, "/bin/sh"), std::chrono::seconds(300));
    EXPECT_EQ(0, limited.exitCode) << "peak " << unlimited.maxResidentKiB << " KiB, limit " << limitKiB << " KiB:\n"
                                   << limited.err;
    EXPECT_TRUE(ReadWhole(output) == healed) << "the healed file differs";
}

// Memory running short, wherever it happens, ends the run in the program's
// words: the heal's headline, the file, "メモリが足りません" with the resolution
// asked, status 1, and the folder as it was; no library's text (a line of the
// OpenMP run time's own aside, which the program cannot keep from printing).
// A limit that leaves enough heals as without one.
TEST_F(OrvathProgramTest, WhenMemoryRunsShortTheProgramSaysSoInItsOwnWords)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves terabytes of address space for itself";
#endif
    const std::string ball = BinaryStl(Sphere(10.0, 40));
    for (const long mib : {150, 170, 190, 210, 230, 250, 270}) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const fs::path input = Put(m_dir, "ball.stl", ball);
        const ProgramRun run = WaitForProgram(
            StartProgram(UnderAddressSpaceLimit(mib * 1024, Heal(input, "200")), m_dir, {}, "/bin/sh"),
            std::chrono::seconds(300));
        ASSERT_TRUE(run.finished) << run.err;
        if (run.exitCode == 0 && mib > 150) {
            EXPECT_TRUE(fs::exists(m_dir / "ball_heal_200.stl"));
            continue;
        }
        EXPECT_EQ(1, run.exitCode) << run.err;
        EXPECT_NE(run.err.find(kHealFailed + "\n" + input.string() + ": メモリが足りません（解像度 200 のヒーリング"),
                  std::string::npos)
            << run.err;
        std::string own;   // the output without the OpenMP run time's line
        std::istringstream lines(run.err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("libgomp:", 0) != 0)
                own += line + "\n";
        for (const char* library : {"Resource temporarily unavailable", "cannot allocate", "bad_alloc", "Memory is not enough"})
            EXPECT_EQ(own.find(library), std::string::npos) << own;
        EXPECT_EQ(std::vector<std::string>{"ball.stl"}, NamesIn(m_dir));
    }
}

// The report's first line: the resolution used and where it came from.
std::string ResolutionLine(const std::string& err)
{
    const size_t at = err.find("解像度\t");
    return at == std::string::npos ? std::string() : err.substr(at, err.find('\n', at) - at);
}

// --resolution answers this run only: a later run without it heals at what
// the dialog remembers (nothing yet: 50), and the report says where each
// resolution came from. Under LANG=C the libraries' texts are Japanese like
// the program's own.
TEST_F(OrvathProgramTest, TheResolutionOptionIsForThisRunOnly)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    Environment english = OwnConfigHome();
    english.insert({{"LANG", std::string("C")}, {"LC_ALL", std::nullopt}, {"LC_MESSAGES", std::nullopt}});
    const ProgramRun option = RunProgram(Heal(input, "100"), m_dir, std::chrono::seconds(240), english);
    EXPECT_EQ(0, option.exitCode) << option.err;
    EXPECT_EQ("解像度\t100（--resolution で指定）", ResolutionLine(option.err)) << option.err;
    EXPECT_TRUE(fs::exists(m_dir / "cube_heal_100.stl"));
    EXPECT_NE(option.err.find("ポリゴンに変換中"), std::string::npos) << option.err;
    for (const char* english : {"Now, converting to Polygon", "Now, aborting", "Memory is not enough"})
        EXPECT_EQ(option.err.find(english), std::string::npos) << option.err;

    const ProgramRun remembered = RunProgram({input.string()}, m_dir, std::chrono::seconds(240), english);
    EXPECT_EQ(0, remembered.exitCode) << remembered.err;
    EXPECT_EQ("解像度\t50（既定値）", ResolutionLine(remembered.err)) << remembered.err;
    EXPECT_TRUE(fs::exists(m_dir / "cube_heal_50.stl"));
}

// --version prints what the about box shows: its caption and its version
// line (and a copyright line when the program has one), wherever the
// program is kept: also in a folder named with blanks and Japanese, and in
// one whose name is not UTF-8 (a Shift-JIS name unpacked from an archive),
// where the program's own file was looked up by a name with U+FFFD in place
// of those bytes and the box showed " Version " and an empty caption.
TEST_F(OrvathProgramTest, VersionPrintsTheAboutBox)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const ProgramRun run = RunProgram({"--version"}, m_dir, std::chrono::seconds(60));
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_TRUE(run.err.empty()) << run.err;
    EXPECT_TRUE(std::regex_match(run.out, std::regex("バージョン情報 Orvath\nOrvath Version [0-9]+\\.[0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << run.out;

    for (const std::string folder : {"足 データ", "\x91\xab \x83" "f\x81[\x83^"}) {
        const fs::path kept = m_dir / folder / "Orvath";
        fs::create_directories(kept.parent_path());
        std::error_code linked;
        fs::create_hard_link(ORVATH_PROGRAM, kept, linked);
        if (linked)
            fs::copy_file(ORVATH_PROGRAM, kept);
        const fs::path work = m_dir / "work";
        fs::create_directories(work);
        const ProgramRun moved = WaitForProgram(StartProgram({"--version"}, work, {}, kept.c_str()), std::chrono::seconds(60));
        EXPECT_EQ(0, moved.exitCode) << moved.err;
        EXPECT_EQ(moved.out, run.out) << "kept in " << kept;
    }
}

// What is typed on the terminal once the program has shown a text.
struct Typing
{
    std::string shown;
    std::string typed;
};

// Runs the program on a terminal of its own (a pseudo-terminal that is its
// controlling terminal, standard input, output and error), typing each
// step's text once the program has shown the step's text (after what the
// step before waited for); what it showed on the terminal is in `err`.
ProgramRun RunOnTerminal(const std::vector<std::string>& arguments, const std::vector<Typing>& typing,
                         const Environment& environment = {}, std::chrono::seconds deadline = std::chrono::seconds(240))
{
    ProgramRun run;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    const std::string terminal = ::ptsname(master);
    // Held open here too, so that the terminal stays while the output is read.
    const int held = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened after the new session begins: it becomes the controlling terminal.
    posix_spawn_file_actions_addopen(&actions, 0, terminal.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    const pid_t pid = SpawnProgram(arguments, environment, actions, &attributes);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (pid < 0) {
        ::close(held);
        ::close(master);
        return run;
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    bool exited = false;
    size_t step = 0;
    size_t seen = 0;   // the output up to here has been waited for
    for (;;) {
        if (step < typing.size()) {
            const size_t shown = run.err.find(typing[step].shown, seen);
            if (shown != std::string::npos) {
                seen = shown + typing[step].shown.size();
                const std::string& typed = typing[step++].typed;
                if (::write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
                    ADD_FAILURE() << "cannot type " << typed;
            }
        }
        pollfd ready{master, POLLIN, 0};
        if (::poll(&ready, 1, 20) > 0 && (ready.revents & POLLIN)) {
            char buffer[4096];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0) {
                run.err.append(buffer, static_cast<size_t>(n));
                continue;
            }
        }
        if (exited)
            break;   // and nothing more to read
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            exited = run.finished = true;
            continue;
        }
        if (std::chrono::steady_clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
    }
    run.exitCode = StatusCode(status);
    ::close(held);
    ::close(master);
    return run;
}

// The prompt on a terminal: a person's choice is healed at and remembered,
// and the report says so; the next run without a terminal takes the
// remembered choice. Cancel ends the run with its reason and status 1, the
// prompt's about entry shows what --version prints, and Ctrl-C at the prompt
// stops the run like any stop signal.
TEST_F(OrvathProgramTest, ThePromptOnATerminal)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    const Environment home = OwnConfigHome();

    // 2) 100 for the resolution, then OK.
    const std::string resolution = "解像度 [";
    const std::string buttons = "[1]: ";
    const ProgramRun chosen = RunOnTerminal({input.string()}, {{resolution, "2\n"}, {buttons, "\n"}}, home);
    ASSERT_TRUE(chosen.finished) << chosen.err;
    EXPECT_EQ(0, chosen.exitCode) << chosen.err;
    EXPECT_NE(chosen.err.find("解像度\t100（ダイアログで選択）"), std::string::npos) << chosen.err;
    EXPECT_TRUE(fs::exists(m_dir / "cube_heal_100.stl"));
    fs::remove(m_dir / "cube_heal_100.stl");
    const ProgramRun remembered = RunProgram({input.string()}, m_dir, std::chrono::seconds(240), home);
    EXPECT_EQ(0, remembered.exitCode) << remembered.err;
    EXPECT_EQ("解像度\t100（前回の値）", ResolutionLine(remembered.err)) << remembered.err;
    fs::remove(m_dir / "cube_heal_100.stl");

    // Keep the resolution; 3) the about entry, its OK; back at the buttons, 2) Cancel.
    const ProgramRun version = RunProgram({"--version"}, m_dir, std::chrono::seconds(60));
    const ProgramRun about =
        RunOnTerminal({input.string()}, {{resolution, "\n"}, {buttons, "3\n"}, {buttons, "\n"}, {buttons, "2\n"}}, home);
    ASSERT_TRUE(about.finished) << about.err;
    EXPECT_EQ(1, about.exitCode) << about.err;
    ASSERT_FALSE(version.out.empty());
    std::istringstream lines(version.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_NE(about.err.find(line), std::string::npos) << "\"" << line << "\" not shown in:\n" << about.err;
    EXPECT_NE(about.err.find("ポリゴンヒーリングをキャンセルしました"), std::string::npos) << about.err;
    EXPECT_EQ(std::vector<std::string>{"cube.stl"}, NamesIn(m_dir));

    const ProgramRun interrupted = RunOnTerminal({input.string()}, {{resolution, "\x03"}}, home);
    ASSERT_TRUE(interrupted.finished) << interrupted.err;
    EXPECT_EQ(128 + SIGINT, interrupted.exitCode) << interrupted.err;
    EXPECT_NE(interrupted.err.find(kStopped + "（SIGINT を受けました）"), std::string::npos) << interrupted.err;
    EXPECT_EQ(std::vector<std::string>{"cube.stl"}, NamesIn(m_dir));
}

// Back from the version information the prompt is where the user left it,
// at its buttons, the chosen resolution kept: "1" there is OK, not the first
// resolution. The about box has OK alone. The end of the input (Ctrl-D) at
// the prompt cancels, and the message starts on a line of its own.
TEST_F(OrvathProgramTest, AfterTheVersionInformationThePromptIsBackAtItsButtons)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    const std::string resolution = "解像度 [";
    const std::string buttons = "[1]: ";
    const std::string aboutButtons = "1) OK  [1]: ";
    const ProgramRun run = RunOnTerminal(
        {input.string()}, {{resolution, "2\n"}, {buttons, "3\n"}, {aboutButtons, "1\n"}, {buttons, "1\n"}},
        OwnConfigHome());
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(0, run.exitCode) << run.err;
    EXPECT_NE(run.err.find("解像度\t100（ダイアログで選択）"), std::string::npos) << run.err;
    EXPECT_EQ(std::vector<std::string>({"cube.stl", "cube_heal_100.stl"}), NamesIn(m_dir));
    const size_t aboutBox = run.err.find(aboutButtons);
    ASSERT_NE(aboutBox, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(resolution, aboutBox), std::string::npos) << "asked the resolution again:\n" << run.err;

    for (const std::vector<Typing>& typing : std::vector<std::vector<Typing>>{{{resolution, "\x04"}},
                                                                            {{resolution, "\n"}, {buttons, "\x04"}}}) {
        const ProgramRun ended = RunOnTerminal({input.string()}, typing, OwnConfigHome());
        ASSERT_TRUE(ended.finished) << ended.err;
        EXPECT_EQ(1, ended.exitCode) << ended.err;
        const size_t cancelled = ended.err.find(kCancelled);
        ASSERT_NE(cancelled, std::string::npos) << ended.err;
        // The box's line holds its caption and the message, not the prompt.
        const size_t line = ended.err.rfind('\n', cancelled) + 1;
        EXPECT_EQ("オルヴァス: ", ended.err.substr(line, cancelled - line)) << ended.err;
    }
}

// A wrong answer at the prompt is not taken silently: the program says why
// before it asks again (the resolution's list, then the buttons), and the
// run goes on with the next answer.
TEST_F(OrvathProgramTest, AWrongAnswerAtThePromptIsToldBeforeItIsAskedAgain)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    const std::string resolution = "解像度 [";
    const std::string buttons = "[1]: ";
    const ProgramRun run = RunOnTerminal(
        {input.string()}, {{resolution, "7\n"}, {resolution, "\n"}, {buttons, "yes\n"}, {buttons, "2\n"}}, OwnConfigHome());
    ASSERT_TRUE(run.finished) << run.err;
    EXPECT_EQ(1, run.exitCode) << run.err;
    const size_t choice = run.err.find("「7」は選べません（1 から 5 の番号か、一覧にある値を入力してください）");
    ASSERT_NE(choice, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(resolution, choice), std::string::npos) << "not asked again:\n" << run.err;
    const size_t button = run.err.find("「yes」は選べません（1 から 3 の番号か、ボタンの名前を入力してください）");
    ASSERT_NE(button, std::string::npos) << run.err;
    EXPECT_NE(run.err.find(buttons, button), std::string::npos) << "not asked again:\n" << run.err;
    EXPECT_NE(run.err.find("ポリゴンヒーリングをキャンセルしました"), std::string::npos) << run.err;
}

// Every file below a folder: its path, then its bytes and modification time.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> files;
    if (!fs::exists(root))
        return files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory())
            continue;
        struct stat status{};
        ::lstat(entry.path().c_str(), &status);
        files[fs::relative(entry.path(), root).string()] = ReadWhole(entry.path()) + "@" +
                                                           std::to_string(status.st_mtim.tv_sec) + "." +
                                                           std::to_string(status.st_mtim.tv_nsec);
    }
    return files;
}

// Every file and folder below a folder (empty when it does not exist).
std::vector<std::string> EntriesBelow(const fs::path& root)
{
    std::vector<std::string> entries;
    if (fs::exists(root))
        for (const auto& entry : fs::recursive_directory_iterator(root))
            entries.push_back(fs::relative(entry.path(), root).string());
    return entries;
}

// A run that writes no setting makes nothing in the settings home, no
// empty folder either: a heal without a terminal, one with --resolution, a
// refused file, the version information.
TEST_F(OrvathProgramTest, ARunThatWritesNoSettingMakesNoFolder)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    const fs::path notes = Put(m_dir, "notes.txt", "hello");
    const std::vector<std::pair<std::vector<std::string>, int>> runs = {
        {{input.string()}, 0}, {Heal(input, "100"), 0}, {{notes.string()}, 1}, {{"--version"}, 0}};
    for (const auto& [arguments, status] : runs) {
        SCOPED_TRACE(testing::PrintToString(arguments));
        const ProgramRun run = RunProgram(arguments, m_dir, std::chrono::seconds(240), OwnConfigHome());
        EXPECT_EQ(status, run.exitCode) << run.err;
        EXPECT_EQ(std::vector<std::string>{}, EntriesBelow(ConfigHomePath()));
    }
}

// Without a terminal the program asks nothing and shows no dialog's
// transcript; it heals at the remembered resolution and changes no setting:
// a settings home that was empty holds no file afterwards (no crash journal
// left behind either), and one that holds a choice made at the prompt is left as it was,
// to its files' times, so that the next run still says where its resolution
// came from.
TEST_F(OrvathProgramTest, WithoutATerminalTheProgramAsksNothingAndChangesNoSetting)
{
    if (std::string(ORVATH_PROGRAM).empty())
        GTEST_SKIP() << "no program in this build";
    const fs::path input = Put(m_dir, "cube.stl", Vy::Test::BinaryStl(Cube(0, 10)));
    const Environment home = OwnConfigHome();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const ProgramRun quiet = RunProgram({input.string()}, m_dir, std::chrono::seconds(240), home);
        EXPECT_EQ(0, quiet.exitCode) << quiet.err;
        EXPECT_EQ("解像度\t50（既定値）", ResolutionLine(quiet.err)) << quiet.err;
        for (const char* transcript : {"== ", "-> ", "解像度 = ", "精度"})
            EXPECT_EQ(quiet.err.find(transcript), std::string::npos) << quiet.err;
        EXPECT_TRUE(Snapshot(ConfigHomePath()).empty()) << testing::PrintToString(Snapshot(ConfigHomePath()));
        fs::remove(m_dir / "cube_heal_50.stl");
    }

    // 2) 100 at the prompt, remembered; then runs without a terminal.
    const ProgramRun chosen = RunOnTerminal({input.string()}, {{"解像度 [", "2\n"}, {"[1]: ", "\n"}}, home);
    ASSERT_EQ(0, chosen.exitCode) << chosen.err;
    const std::map<std::string, std::string> remembered = Snapshot(ConfigHomePath());
    ASSERT_FALSE(remembered.empty());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const ProgramRun quiet = RunProgram({input.string()}, m_dir, std::chrono::seconds(240), home);
        EXPECT_EQ(0, quiet.exitCode) << quiet.err;
        EXPECT_EQ("解像度\t100（前回の値）", ResolutionLine(quiet.err)) << quiet.err;
        EXPECT_EQ(remembered, Snapshot(ConfigHomePath()));
    }
}

} // namespace
