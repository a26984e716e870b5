#include "app/voxel/NormalVoxelMorphology.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>

#include "app/heal/SliceStacking.h"
#include "core/voxel/VoxelVolumeAccess.h"
#include "ui/ProgressStatusBase.h"

namespace {

using Normals = VolumeView<ON_3fVector>;

bool IsZero(const ON_3fVector& v) { return v.x == 0.0f && v.y == 0.0f && v.z == 0.0f; }

bool SameVector(const ON_3fVector& a, const ON_3fVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

struct Box {
    int64_t lo[3];
    int64_t hi[3];
};

constexpr int kOffsets[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};

class Kernel
{
public:
    // (The temporaries are made in the initialiser list: a multi_array
    // assigned to an array of other extents is not resized.)
    Kernel(boost::multi_array<ON_3fVector, 3>& volume, VyUI::ProgressStatusBase* progress)
        : m_volume(volume), m_progress(Announce(progress)),
          m_sum(MakeFirstIndexFastestVolume<ON_3fVector>(VolumeExtents(volume))),
          m_mark(MakeFirstIndexFastestVolume<unsigned char>(VolumeExtents(volume)))
    {
    }

    // One pass over the voxels of the box at least `inset` voxels inside it.
    // Growing: surface voxels beside an inside voxel become inside and feed
    // their outside neighbours; shrinking: surface voxels beside an outside
    // voxel become outside and feed their inside neighbours. A voxel of the
    // volume's outer layer has only the neighbours within the volume.
    // resolveStep: the progress step at the start of the second sweep.
    void Pass(const Box& box, int64_t inset, bool grow, uint64_t resolveStep)
    {
        const ON_3fVector inside = NormalInsideMarker();
        const ON_3fVector zero(0.0f, 0.0f, 0.0f);
        const ON_3fVector& touching = grow ? inside : zero;   // what makes a surface voxel change
        const ON_3fVector& fed = grow ? zero : inside;         // which neighbours take its normal
        const ON_3fVector& becomes = grow ? inside : zero;
        const Normals v(m_volume);
        const VolumeView<ON_3fVector> sum(m_sum);
        const VolumeView<unsigned char> mark(m_mark);

        // A slice adds into the sums of its own and its two neighbouring
        // slices: slices three apart never share a sum, so each third of the
        // slices runs in parallel, one third after the other, and every sum
        // receives its additions in the same order whatever the threads.
        for (int64_t phase = 0; phase < 3; ++phase) {
#pragma omp parallel for schedule(static)
            for (int64_t k = box.lo[2] + inset + phase; k < box.hi[2] - inset; k += 3) {
                ForRow(box, inset, k, [&](size_t i, size_t j, size_t kk) {
                    const ON_3fVector& n = v(i, j, kk);
                    if (!IsValidVoxelNormal(n) || !HasNeighbour(v, i, j, kk, touching))
                        return;
                    for (const auto& o : kOffsets) {
                        const size_t a = i + o[0], b = j + o[1], c = kk + o[2];
                        if (Within(v, a, b, c) && SameVector(v(a, b, c), fed)) {
                            ON_3fVector& s = sum(a, b, c);
                            s = ON_3fVector(s.x + n.x, s.y + n.y, s.z + n.z);
                        }
                    }
                    mark(i, j, kk) = 1;
                });
                Step();
            }
        }
        if (m_progress)
            m_progress->SetCurStep(resolveStep);
#pragma omp parallel for schedule(static)
        for (int64_t k = box.lo[2] + inset; k < box.hi[2] - inset; ++k) {
            ForRow(box, inset, k, [&](size_t i, size_t j, size_t kk) {
                if (mark(i, j, kk)) {
                    v(i, j, kk) = becomes;
                    return;
                }
                ON_3fVector& s = sum(i, j, kk);
                if (IsZero(s))
                    return;
                const double length = std::sqrt(double(s.x) * s.x + double(s.y) * s.y + double(s.z) * s.z);
                v(i, j, kk) = ON_3fVector(static_cast<float>(s.x / length), static_cast<float>(s.y / length),
                                          static_cast<float>(s.z / length));
                s = zero;
            });
            Step();
        }
    }

    void ClearBoxFaces(const Box& box)
    {
        const Normals v(m_volume);
        for (int axis = 0; axis < 3; ++axis) {
            const int u = (axis + 1) % 3, w = (axis + 2) % 3;
            for (int64_t face : {box.lo[axis], box.hi[axis] - 1})
                for (int64_t a = box.lo[u]; a < box.hi[u]; ++a)
                    for (int64_t b = box.lo[w]; b < box.hi[w]; ++b) {
                        int64_t index[3];
                        index[axis] = face;
                        index[u] = a;
                        index[w] = b;
                        v(size_t(index[0]), size_t(index[1]), size_t(index[2])) = ON_3fVector(0.0f, 0.0f, 0.0f);
                    }
        }
    }

private:
    static VyUI::ProgressStatusBase* Announce(VyUI::ProgressStatusBase* progress)
    {
        if (progress)
            progress->SetStatusText(L"準備中...");
        return progress;
    }

    template <class F>
    static void ForRow(const Box& box, int64_t inset, int64_t k, F f)
    {
        for (int64_t j = box.lo[1] + inset; j < box.hi[1] - inset; ++j)
            for (int64_t i = box.lo[0] + inset; i < box.hi[0] - inset; ++i)
                f(size_t(i), size_t(j), size_t(k));
    }

    // (An index one below 0 wraps to the largest size_t, so one test per
    // axis covers both sides.)
    static bool Within(const Normals& v, size_t i, size_t j, size_t k)
    {
        return i < v.nx() && j < v.ny() && k < v.nz();
    }

    static bool HasNeighbour(const Normals& v, size_t i, size_t j, size_t k, const ON_3fVector& value)
    {
        for (const auto& o : kOffsets) {
            const size_t a = i + o[0], b = j + o[1], c = k + o[2];
            if (Within(v, a, b, c) && SameVector(v(a, b, c), value))
                return true;
        }
        return false;
    }

    void Step()
    {
        if (!m_progress)
            return;
        std::lock_guard<std::mutex> lock(m_stepMutex);
        m_progress->SetCurStep(m_progress->GetCurStep() + 1);
    }

    boost::multi_array<ON_3fVector, 3>& m_volume;
    VyUI::ProgressStatusBase* m_progress;
    boost::multi_array<ON_3fVector, 3> m_sum;
    boost::multi_array<unsigned char, 3> m_mark;
    std::mutex m_stepMutex;
};

void RunPasses(boost::multi_array<ON_3fVector, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress,
               bool erode)
{
    const auto extents = VolumeExtents(volume);
    const uint64_t nz = extents[2];
    if (progress)
        progress->SetTotalSteps(uint64_t(passes) * nz * 2);
    if (passes == 0 || extents[0] == 0 || extents[1] == 0 || extents[2] == 0)
        return;
    Kernel kernel(volume, progress);
    Box box{{0, 0, 0}, {int64_t(extents[0]), int64_t(extents[1]), int64_t(extents[2])}};
    for (size_t p = 0; p < passes; ++p) {
        if (progress) {
            progress->SetStatusText(std::wstring(erode ? L"収縮[" : L"膨張[") + std::to_wstring(p + 1) + L"/" +
                                    std::to_wstring(passes) + L"]実行中...");
            progress->SetCurStep(2 * p * nz);
        }
        // The erosion clears its box faces after each pass, so it works only
        // inside them; the dilation grows into the outer layer as well.
        kernel.Pass(box, erode ? 1 : 0, !erode, (2 * p + 1) * nz);
        if (!erode)
            continue;
        kernel.ClearBoxFaces(box);
        bool empty = false;
        for (int axis = 0; axis < 3; ++axis) {
            ++box.lo[axis];
            --box.hi[axis];
            empty = empty || box.lo[axis] >= box.hi[axis];
        }
        if (empty)
            break;
    }
    if (progress) {
        progress->SetCurStep(uint64_t(passes) * nz * 2);
        progress->SetStatusText(L"終了中...");
    }
}

} // namespace

void DilateVoxel(boost::multi_array<ON_3fVector, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress)
{
    RunPasses(volume, passes, progress, false);
}

void ErodeVoxel(boost::multi_array<ON_3fVector, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress)
{
    RunPasses(volume, passes, progress, true);
}
