// The healing job's pipeline, phase by phase, on a generated broken mesh or
// on a given STL file.
//
// The generated mesh is a torus around a sphere that cuts through its tube
// (the two surfaces cross each other), with holes punched into both and
// zero-area triangles (a few collapsed ones, and the sphere's poles): the kind
// of input the job exists for. Its box is nearly a cube (108 x 108 x 90), so
// the grid at resolution 1000 is close to the largest the job makes. It is
// written as a binary STL file first (not timed). Then the program runs the
// steps of `Orvath FILE.stl` with the distance-offset healer, without
// dialogs: it reads and checks the file, builds the shipped PolygonHealer and
// heals, timing the healer's own phases through its phase observer, then
// checks and writes the result. It prints the seconds of each step, the
// processor seconds of all its threads (steadier than the wall time on a
// shared machine), the peak resident memory reached by its end and its page
// faults (each fault of fresh memory is costly on a virtual machine), and
// when it began on the steady clock (for `perf record -k CLOCK_MONOTONIC`
// and `perf report --time START,END`):
//   read            STL import with welding
//   input check     free edges, degenerate and self-intersecting triangles
//                   (the job runs it beside the voxelisation; here alone)
//   setup           merge, the healer's copy of the mesh
//   distance, marching cubes, outer shell
//                   the healer's phases (HealPhaseObserver.h)
//   round           the result as the file holds it (single precision)
//   result check    the same check on that
//   write           the binary STL file (facet normals from the corners,
//                   beside the check in the job; here after it)
//
// One configuration per process, so that the peak memory is its own:
//   HealPipelineBench --triangles 100000 --resolution 200
//   HealPipelineBench --input part.stl --resolution 500
// (--dir DIRECTORY for the files, --keep to leave the generated and the healed
// file there; by default both are removed, a given input never).
// bench/run-heal-pipeline.sh runs the four configurations of the job's
// benchmark. Needs no display (the job draws nothing).
#include <sys/resource.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/heal/HealMemory.h"
#include "app/heal/HealPhaseObserver.h"
#include "app/heal/MeshCheckResult.h"
#include "app/heal/PolygonHealCommand.h"
#include "app/heal/PolygonHealDialog.h"
#include "app/heal/PolygonHealer.h"
#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/formats/VyxStlPrecision.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/UiBackEnd.h"

namespace {

using Vy::VyaMesh;
using Vy::VyaMeshPrimitive;
using Clock = std::chrono::steady_clock;

struct Soup
{
    std::shared_ptr<VyaMeshPrimitive::VertexArray> vertices = std::make_shared<VyaMeshPrimitive::VertexArray>();
    std::shared_ptr<VyaMeshPrimitive::TriangleIndexArray> triangles =
        std::make_shared<VyaMeshPrimitive::TriangleIndexArray>();
};

// A closed (u, v) grid mapped by `at`, two triangles per cell; every 997th
// cell is left out (holes) and every 1499th gets a collapsed second triangle.
template <class Map>
void AddGrid(Soup& soup, int nu, int nv, bool closedV, Map&& at)
{
    const size_t base = soup.vertices->size();
    const int rows = closedV ? nv : nv + 1;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < rows; ++j)
            soup.vertices->push_back(at(double(i) / nu, double(j) / nv));
    auto index = [&](int i, int j) { return base + static_cast<size_t>((i % nu) * rows + (closedV ? j % nv : j)); };
    size_t cell = 0;
    for (int i = 0; i < nu; ++i)
        for (int j = 0; j < nv; ++j, ++cell) {
            if (cell % 997 == 500)
                continue;
            soup.triangles->push_back({index(i, j), index(i + 1, j), index(i + 1, j + 1)});
            if (cell % 1499 == 700)
                soup.triangles->push_back({index(i, j), index(i, j), index(i + 1, j + 1)});
            else
                soup.triangles->push_back({index(i, j), index(i + 1, j + 1), index(i, j + 1)});
        }
}

// About `triangles` triangles: four fifths torus, one fifth sphere.
boost::intrusive_ptr<VyaMeshPrimitive> MakeBrokenMesh(size_t triangles)
{
    const double scale = std::sqrt(static_cast<double>(triangles) / 100000.0);
    const int torusAround = static_cast<int>(std::lround(250 * scale));
    const int torusAcross = static_cast<int>(std::lround(160 * scale));
    const int sphereAround = static_cast<int>(std::lround(140 * scale));
    const int sphereAcross = static_cast<int>(std::lround(72 * scale));
    constexpr double pi = std::numbers::pi;
    Soup soup;
    AddGrid(soup, torusAround, torusAcross, true, [&](double u, double v) {
        const double r = 40.0 + 14.0 * std::cos(2 * pi * v);
        return ON_3dPoint(r * std::cos(2 * pi * u), r * std::sin(2 * pi * u), 14.0 * std::sin(2 * pi * v));
    });
    AddGrid(soup, sphereAround, sphereAcross, false, [&](double u, double v) {
        const double polar = pi * v;
        return ON_3dPoint(45.0 * std::sin(polar) * std::cos(2 * pi * u), 45.0 * std::sin(polar) * std::sin(2 * pi * u),
                          45.0 * std::cos(polar));
    });
    boost::intrusive_ptr<VyaMeshPrimitive> mesh(new VyaMesh);
    mesh->SetVertexArray(soup.vertices);
    mesh->SetVertexIndexArray(soup.triangles);
    mesh->CreateNormalPerTriangle();   // the STL writer wants a normal per triangle
    return mesh;
}

double PeakResidentGiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);   // ru_maxrss is in KiB
}

// Page faults of the process so far. On a virtual machine each fault of
// fresh memory can cost tens of microseconds, so the phases that touch the
// most new pages show here.
long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Processor seconds of all threads so far (user and system): on a shared
// machine the wall time of a phase depends on the others' load, this less.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Prints each phase with its seconds and the peak memory reached by its end:
// the steps this program runs itself, and the healer's own phases as its
// observer hears them.
class PhaseTable : public HealPhaseObserver
{
public:
    template <class Step>
    auto Run(const char* name, Step&& step)
    {
        const Mark start = Now();
        auto result = step();
        Print(name, start);
        return result;
    }
    void OnPhaseBegin(HealPhase /*phase*/) override { m_phaseStart = Now(); }
    void OnPhaseEnd(HealPhase phase) override { Print(HealPhaseName(phase), m_phaseStart); }
    double Total() const { return m_total; }

private:
    struct Mark
    {
        Clock::time_point time;
        double cpu;
        long faults;
    };
    static Mark Now() { return {Clock::now(), CpuSeconds(), PageFaults()}; }

    void Print(const char* name, const Mark& start)
    {
        const double seconds = std::chrono::duration<double>(Clock::now() - start.time).count();
        m_total += seconds;
        std::printf("%-16s %9.2f s   cpu %7.2f s   peak %6.2f GiB   page faults %8ld   from %.3f\n", name, seconds,
                    CpuSeconds() - start.cpu, PeakResidentGiB(), PageFaults() - start.faults,
                    std::chrono::duration<double>(start.time.time_since_epoch()).count());
        std::fflush(stdout);
    }

    double m_total = 0;
    Mark m_phaseStart{};
};

std::wstring Wide(const std::filesystem::path& path)
{
    return path.wstring();
}

// input: the STL file to heal; output: where the healed one goes.
int Run(const std::filesystem::path& input, const std::filesystem::path& output, int resolution)
{
    PhaseTable phases;
    const auto meshes = phases.Run("read", [&] {
        std::vector<boost::intrusive_ptr<VyaMesh>> read;
        Vy::VyxStlReadStatus status;
        if (!Vy::VyxStlImporter::ImportSTL(Wide(input).c_str(), read, status, Vy::VyxStlFacetNormals::Skip) ||
            read.empty())
            throw std::runtime_error("cannot read " + input.string());
        return read;
    });
    const auto model = Vy::VymModel::CreateModel();
    PolygonHealCommand::ShapeList shapes;
    for (const auto& mesh : meshes) {
        auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(mesh);
        shapes.push_back(shape);
    }
    const auto inputCheck =
        phases.Run("input check", [&] { return std::make_shared<MeshCheckResult>(nullptr, shapes); });

    const ON_BoundingBox box = PolygonHealCommand::CalcMeshesBoundingBox(shapes);
    const std::array<int, 3> counts = CalcHealVoxelCounts(resolution, box);
    auto healer = phases.Run("setup", [&] {
        return CreatePolygonHealer(HealerType::PolygonHealerDistanceOffset, counts,
                                   PolygonHealCommand::MergeMeshPrimitives(shapes));
    });
    healer->SetPhaseObserver(&phases);
    PolygonHealer::MeshList kept = healer->Heal();
    healer.reset();   // as the command does: the volumes go before the result check
    if (kept.empty())
        throw std::runtime_error("nothing was left of the mesh at this resolution");
    // As the file job does: each healed mesh as the file holds it (rounded to
    // single precision), freed once its copy is made; the check counts those
    // copies and the writer takes the facet normals from their corners.
    const auto written = phases.Run("round", [&] {
        std::vector<boost::intrusive_ptr<VyaMesh>> rounded;
        for (auto& piece : kept) {
            boost::intrusive_ptr<VyaMesh> mesh(new VyaMesh);
            piece->ShallowCopy(mesh);   // as the command hands the healer's results on
            piece.reset();
            rounded.push_back(Vy::RoundToStlPrecision(std::move(mesh)));
        }
        return rounded;
    });
    const auto outputCheck = phases.Run("result check", [&] {
        PolygonHealCommand::ShapeList healed;
        const auto resultModel = Vy::VymModel::CreateModel();
        for (const auto& piece : written) {
            auto shape = resultModel->Create<Vy::VymMesh>();
            shape->SetPrimitive(piece);
            healed.push_back(shape);
        }
        return std::make_shared<MeshCheckResult>(nullptr, healed);
    });
    phases.Run("write", [&] {
        const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> meshes(written.begin(), written.end());
        Vy::VyxStlWriteStatus status;
        if (!Vy::VyxStlExporter::ExportSTL_binary(Wide(output).c_str(), meshes, status,
                                                  Vy::VyxStlNormals::FromTriangles))
            throw std::runtime_error("cannot write " + output.string());
        return 0;
    });

    std::printf("%-16s %9.2f s   cpu %7.2f s   peak %6.2f GiB   page faults %8ld\n", "total", phases.Total(),
                CpuSeconds(), PeakResidentGiB(), PageFaults());
    const std::array<int, 3> margins = CalcHealMargins(box, counts);
    std::printf("grid %d x %d x %d (+%d, %d, %d each side), input %llu triangles (%llu free edges, %llu degenerate, "
                "%llu self-intersecting), output %llu triangles (%llu free edges, %llu degenerate, "
                "%llu self-intersecting)\n",
                counts[0], counts[1], counts[2], margins[0], margins[1], margins[2],
                static_cast<unsigned long long>(inputCheck->GetTriangleCount()),
                static_cast<unsigned long long>(inputCheck->GetFreeEdgeCount()),
                static_cast<unsigned long long>(inputCheck->GetDegenerateTriangleCount()),
                static_cast<unsigned long long>(inputCheck->GetSelfIntersectingTriangleCount()),
                static_cast<unsigned long long>(outputCheck->GetTriangleCount()),
                static_cast<unsigned long long>(outputCheck->GetFreeEdgeCount()),
                static_cast<unsigned long long>(outputCheck->GetDegenerateTriangleCount()),
                static_cast<unsigned long long>(outputCheck->GetSelfIntersectingTriangleCount()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    KeepFreedMemoryForReuse();   // as the shipped program does
    size_t triangles = 100000;
    int resolution = 100;
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "orvath-heal-bench";
    std::filesystem::path input;
    bool keepFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string name = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (name == "--keep") {
            keepFiles = true;
        } else if (name == "--triangles" && value) {
            triangles = std::strtoull(value, nullptr, 10);
            ++i;
        } else if (name == "--resolution" && value) {
            resolution = std::atoi(value);
            ++i;
        } else if (name == "--dir" && value) {
            directory = value;
            ++i;
        } else if (name == "--input" && value) {
            input = value;
            ++i;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--triangles N | --input FILE.stl] [--resolution R] [--dir DIRECTORY] [--keep]\n",
                         argv[0]);
            return 2;
        }
    }
    if ((input.empty() && triangles < 1000) || resolution < 1) {
        std::fprintf(stderr, "need at least 1000 triangles and a resolution of 1 or more\n");
        return 2;
    }
    // Progress displays go to a back end that records them silently.
    ScopedUiBackEnd quiet(std::make_shared<ScriptedUiBackEnd>());
    try {
        std::filesystem::create_directories(directory);
        const bool generated = input.empty();
        if (generated) {
            input = directory / ("broken_" + std::to_string(triangles) + ".stl");
            const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> mesh{MakeBrokenMesh(triangles)};
            if (!Vy::VyxStlExporter::ExportSTL_binary(Wide(input).c_str(), mesh))
                throw std::runtime_error("cannot write the generated mesh to " + input.string());
            std::printf("healing pipeline: about %zu triangles at resolution %d\n", triangles, resolution);
        } else {
            std::printf("healing pipeline: %s at resolution %d\n", input.string().c_str(), resolution);
        }
        const std::filesystem::path output = directory / ("healed_" + std::to_string(resolution) + ".stl");
        const int status = Run(input, output, resolution);
        if (!keepFiles) {
            if (generated)
                std::filesystem::remove(input);
            std::filesystem::remove(output);
        }
        return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
}
