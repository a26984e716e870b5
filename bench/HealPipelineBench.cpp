// The healing job's pipeline, phase by phase, on a generated broken mesh.
//
// The mesh is a torus around a sphere that cuts through its tube (the two
// surfaces cross each other), with holes punched into both and zero-area
// triangles (a few collapsed ones, and the sphere's poles): the kind of input
// the job exists for. Its box is nearly a cube (108 x 108 x 90), so the grid
// at resolution 1000 is close to the largest the job makes. It is written as a binary STL file first (not
// timed); then the program runs the steps of `Orvath FILE.stl` with the
// distance-offset healer, without dialogs, in the order the job runs them,
// and prints the seconds of each step and the peak resident memory reached
// by its end:
//   read            STL import with welding
//   input check     free edges, degenerate and self-intersecting triangles
//                   (the job runs it beside the voxelisation; here alone)
//   setup           merge, the healer's copy of the mesh, volume allocation
//   slice+stack x/y/z  the OpenGL cross-sections of the shell, per axis
//   distance        distance sampling inside the shell
//   marching cubes  iso-surface at the offset level
//   outer shell     the outermost closed piece
//   result check    normals and the same check on the result
//   write           the binary STL file
//
// One configuration per process, so that the peak memory is its own:
//   HealPipelineBench --triangles 100000 --resolution 200
// (--dir DIRECTORY for the files, --keep to leave the generated and the healed
// file there; by default both are removed).
// bench/run-heal-pipeline.sh runs the four configurations of the job's
// benchmark. Needs no display: OpenGL runs on Mesa's llvmpipe.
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

#include <boost/any.hpp>

#include "app/heal/DistanceOffsetVolume.h"
#include "app/heal/MeshCheckResult.h"
#include "app/heal/OuterShellExtraction.h"
#include "app/heal/PolygonHealCommand.h"
#include "app/heal/PolygonHealDialog.h"
#include "app/heal/PolygonHealer.h"
#include "app/heal/PolygonToVoxelUtil.h"
#include "app/heal/PolygonToVoxel_OpenGL.h"
#include "app/heal/SliceAndStack.h"
#include "app/heal/VoxelVolumeUtil.h"
#include "core/formats/VyxStlExporter.h"
#include "core/formats/VyxStlImporter.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"
#include "platform/win32/ScriptedUiBackEnd.h"
#include "platform/win32/UiBackEnd.h"
#include "volume/polygonize/ExecutePolygonizeThread.h"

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

class PhaseTable
{
public:
    template <class Step>
    auto Run(const char* name, Step&& step)
    {
        const auto start = Clock::now();
        auto result = step();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        m_total += seconds;
        std::printf("%-16s %9.2f s   peak %6.2f GiB\n", name, seconds, PeakResidentGiB());
        std::fflush(stdout);
        return result;
    }
    double Total() const { return m_total; }

private:
    double m_total = 0;
};

std::wstring Wide(const std::filesystem::path& path)
{
    return path.wstring();
}

int Run(size_t triangleTarget, int resolution, const std::filesystem::path& directory, bool keepFiles)
{
    std::filesystem::create_directories(directory);
    const std::filesystem::path input = directory / ("broken_" + std::to_string(triangleTarget) + ".stl");
    const std::filesystem::path output = directory / ("healed_" + std::to_string(resolution) + ".stl");
    {
        const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> generated{MakeBrokenMesh(triangleTarget)};
        if (!Vy::VyxStlExporter::ExportSTL_binary(Wide(input).c_str(), generated))
            throw std::runtime_error("cannot write the generated mesh to " + input.string());
    }

    PhaseTable phases;
    const auto meshes = phases.Run("read", [&] {
        std::vector<boost::intrusive_ptr<VyaMesh>> read;
        if (!Vy::VyxStlImporter::ImportSTL(Wide(input).c_str(), read) || read.empty())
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
    const std::array<int, 3> margins{kHealMargin, kHealMargin, kHealMargin};
    boost::intrusive_ptr<VyaMeshPrimitive> work;
    const auto volumeModel = Vy::VymModel::CreateModel();   // a shape does not keep its model alive
    const auto shell = phases.Run("setup", [&] {
        work = PolygonHealCommand::MergeMeshPrimitives(shapes)->Duplicate();
        ON_BoundingBox workBox;
        work->CalcBoundingBox(workBox);
        const PaddedGrid grid = CalcPaddedGrid(workBox, counts, margins);
        auto image = volumeModel->Create<Vy::VymRasterImage3D>();
        image->SetOrigin(grid.origin);
        image->SetVectors(grid.x, grid.y, grid.z);
        AllocateVoxelVolume(*image, counts, margins);
        return image;
    });
    auto& shellVolume = boost::any_cast<UCharVolume&>(shell->GetModifiableAnyVolumes());
    const char* axisNames[3] = {"slice+stack x", "slice+stack y", "slice+stack z"};
    const SliceAxis axes[3] = {SliceAxis::X, SliceAxis::Y, SliceAxis::Z};
    for (int a = 0; a < 3; ++a)
        phases.Run(axisNames[a], [&] {
            SliceAndStack<unsigned char>(work, *shell, shellVolume, axes[a], true, a > 0, nullptr,
                                          PolygonToVoxel_OpenGL::kOffsetShellLevel);
            return 0;
        });
    const auto distances = phases.Run("distance", [&] { return CreateDistanceOffsetVolume(work, shell, nullptr); });
    const auto surface = phases.Run("marching cubes", [&] {
        std::wstring error;
        auto mesh = VyDicom::ExecutePolygonizeThread(distances, CalcDistanceOffsetLevel(distances), 0.0, false, false,
                                                     false, VyDicom::MarchingCubes, &error);
        if (!mesh)
            throw std::runtime_error("polygonisation failed");
        return mesh;
    });
    const auto kept = phases.Run("outer shell", [&] {
        boost::intrusive_ptr<VyaMesh> piece(new VyaMesh);
        surface->ShallowCopy(piece);
        std::array<uint64_t, 2> pieces{0, 0};
        return ExtractOuterShells({piece}, pieces);
    });
    const auto outputCheck = phases.Run("result check", [&] {
        PolygonHealCommand::ShapeList healed;
        const auto resultModel = Vy::VymModel::CreateModel();
        for (const auto& piece : kept) {
            piece->CreateNormalPerTriangle();
            auto shape = resultModel->Create<Vy::VymMesh>();
            shape->SetPrimitive(piece);
            healed.push_back(shape);
        }
        return std::make_shared<MeshCheckResult>(nullptr, healed);
    });
    phases.Run("write", [&] {
        const std::vector<boost::intrusive_ptr<const VyaMeshPrimitive>> written(kept.begin(), kept.end());
        if (!Vy::VyxStlExporter::ExportSTL_binary(Wide(output).c_str(), written))
            throw std::runtime_error("cannot write " + output.string());
        return 0;
    });

    std::printf("%-16s %9.2f s   peak %6.2f GiB\n", "total", phases.Total(), PeakResidentGiB());
    std::printf("grid %d x %d x %d (+%d each side), input %llu triangles (%llu free edges, %llu degenerate, "
                "%llu self-intersecting), output %llu triangles (%llu free edges, %llu self-intersecting)\n",
                counts[0], counts[1], counts[2], kHealMargin,
                static_cast<unsigned long long>(inputCheck->GetTriangleCount()),
                static_cast<unsigned long long>(inputCheck->GetFreeEdgeCount()),
                static_cast<unsigned long long>(inputCheck->GetDegenerateTriangleCount()),
                static_cast<unsigned long long>(inputCheck->GetSelfIntersectingTriangleCount()),
                static_cast<unsigned long long>(outputCheck->GetTriangleCount()),
                static_cast<unsigned long long>(outputCheck->GetFreeEdgeCount()),
                static_cast<unsigned long long>(outputCheck->GetSelfIntersectingTriangleCount()));
    if (!keepFiles) {
        std::filesystem::remove(input);
        std::filesystem::remove(output);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    size_t triangles = 100000;
    int resolution = 100;
    std::filesystem::path directory = std::filesystem::temp_directory_path() / "orvath-heal-bench";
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
        } else {
            std::fprintf(stderr, "usage: %s [--triangles N] [--resolution R] [--dir DIRECTORY] [--keep]\n", argv[0]);
            return 2;
        }
    }
    if (triangles < 1000 || resolution < 1) {
        std::fprintf(stderr, "need at least 1000 triangles and a resolution of 1 or more\n");
        return 2;
    }
    // Progress displays go to a back end that records them silently.
    ScopedUiBackEnd quiet(std::make_shared<ScriptedUiBackEnd>());
    std::printf("healing pipeline: about %zu triangles at resolution %d\n", triangles, resolution);
    try {
        return Run(triangles, resolution, directory, keepFiles);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
}
