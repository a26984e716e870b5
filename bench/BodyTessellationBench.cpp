// Speed of the B-rep body tessellation (face tessellation, merging and
// stitching): a body of 100 cylinders (300 faces: 100 revolved sides with a
// seam edge, 200 plane caps trimmed by circles) at distance tolerances 0.01
// and 0.001 of a radius 1. Reports faces per second and the peak resident
// memory of the process when the benchmark ends.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include "core/model/VymBody.h"
#include "core/model/VymModel.h"
#include "core/tessellation/VyaMeshBody.h"
#include "tests/core/tessellation/TessellationBodies.h"

namespace {

double PeakResidentMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB
}

void BM_TessellateHundredCylinders(benchmark::State& state)
{
    const double tolerance = state.range(0) == 0 ? 0.01 : 0.001;
    const auto model = Vy::VymModel::CreateModel();
    const boost::intrusive_ptr<Vy::VymBody> body(model->GetWorkBody());
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j)
            Vy::Test::MakeCylinder(*model, *body, 1.0, 3.0, ON_3dPoint(3.0 * i, 3.0 * j, 0.0));
    size_t faces = 0, triangles = 0;
    for (auto _ : state)
    {
        const boost::intrusive_ptr<Vy::VyaMeshBody> mesh(new Vy::VyaMeshBody(body, tolerance, 0.5, 8.0));
        if (!mesh->Tessellate(nullptr))
        {
            state.SkipWithError("the body did not tessellate");
            return;
        }
        faces = mesh->GetAllTessellatedFaces().size();
        triangles = mesh->GetVertexIndexArray()->size();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(faces));
    state.counters["faces"] = static_cast<double>(faces);
    state.counters["triangles"] = static_cast<double>(triangles);
    state.counters["faces/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(faces),
                           benchmark::Counter::kIsRate);
    state.counters["peak_MiB"] = PeakResidentMiB();
}
BENCHMARK(BM_TessellateHundredCylinders)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
