// Cost of a plane symbol file of many planes (2 million planes, about 56 MB,
// inside the file-size bound): reading it, and importing it into a model.
// The reader keeps no parse tree and stops at one plane per segment number,
// so the peak resident size stays near the file's size plus 65,536 planes
// and their symbols, whatever the file's length.
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/pointset/ImportSegmentPlaneCommand.h"
#include "app/pointset/SegmentPlaneFile.h"
#include "core/model/VymModel.h"

namespace {

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;   // KiB on Linux
}

// A file of `count` planes, named by segment numbers that repeat.
std::filesystem::path WritePlaneFile(int64_t count)
{
    std::random_device random;
    const auto folder = std::filesystem::temp_directory_path() / ("orvath-planebench-" + std::to_string(random()));
    std::filesystem::create_directories(folder);
    const auto path = folder / "planes.xml";
    std::ofstream out(path, std::ios::binary);
    out << "<planes>\n";
    for (int64_t i = 0; i < count; ++i)
        out << '<' << (i % 65536) << " a=\"0\"b=\"0\"c=\"1\"d=\"" << (i % 10) << "\"/>\n";
    out << "</planes>\n";
    return path;
}

void BM_ReadPlaneFile(benchmark::State& state)
{
    const auto path = WritePlaneFile(state.range(0));
    const double before = PeakResidentMiB();
    size_t planes = 0;
    for (auto _ : state) {
        std::vector<Vy::SegmentPlane> read;
        std::string why;
        benchmark::DoNotOptimize(Vy::ReadSegmentPlaneFile(path.wstring(), read, &why));
        planes = read.size();
    }
    state.counters["planes"] = static_cast<double>(planes);
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
    state.counters["peak_rss_growth_MiB"] = PeakResidentMiB() - before;
    std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_ReadPlaneFile)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportPlaneFile(benchmark::State& state)
{
    const auto path = WritePlaneFile(state.range(0));
    const double before = PeakResidentMiB();
    for (auto _ : state) {
        const auto model = Vy::VymModel::CreateModel();
        benchmark::DoNotOptimize(ImportSegmentPlaneCommand::Import(*model, {path.wstring()}, {true, false}, {}));
    }
    state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(path)) / (1 << 20);
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
    state.counters["peak_rss_growth_MiB"] = PeakResidentMiB() - before;
    std::filesystem::remove_all(path.parent_path());
}
BENCHMARK(BM_ImportPlaneFile)->Arg(2000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
