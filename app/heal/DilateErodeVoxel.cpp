#include "app/heal/DilateErodeVoxel.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "core/voxel/VoxelVolumeAccess.h"
#include "ui/ProgressStatusBase.h"

namespace {

// Set is the top of the element range (255, 65535), pending one below it.
template <class T>
constexpr T kSet = std::numeric_limits<T>::max();
template <class T>
constexpr T kPending = static_cast<T>(std::numeric_limits<T>::max() - 1);
template <class T>
constexpr T kEmpty = 0;
// Below this many voxels a loop runs on one thread.
constexpr int64_t kParallelThreshold = 32768;

// Slices next to each other are marked by different threads at the same
// time: every access during marking is atomic (relaxed: only the values 0
// and the set value are tested, and those do not change within the pass).
template <class T>
T Load(T* voxel)
{
    return std::atomic_ref<T>(*voxel).load(std::memory_order_relaxed);
}

template <class T>
void Store(T* voxel, T value)
{
    std::atomic_ref<T>(*voxel).store(value, std::memory_order_relaxed);
}

template <class T>
bool HasFaceNeighbour(const VolumeView<T>& view, size_t i, size_t j, size_t k, T value)
{
    return Load(&view(i - 1, j, k)) == value || Load(&view(i + 1, j, k)) == value ||
           Load(&view(i, j - 1, k)) == value || Load(&view(i, j + 1, k)) == value ||
           Load(&view(i, j, k - 1)) == value || Load(&view(i, j, k + 1)) == value;
}

// The same test for a voxel that may lie on the volume's outer layer: a
// neighbour beyond the border does not exist and holds no value.
template <class T>
bool HasFaceNeighbourWithin(const VolumeView<T>& view, size_t i, size_t j, size_t k, T value)
{
    return (i > 0 && Load(&view(i - 1, j, k)) == value) || (i + 1 < view.nx() && Load(&view(i + 1, j, k)) == value) ||
           (j > 0 && Load(&view(i, j - 1, k)) == value) || (j + 1 < view.ny() && Load(&view(i, j + 1, k)) == value) ||
           (k > 0 && Load(&view(i, j, k - 1)) == value) || (k + 1 < view.nz() && Load(&view(i, j, k + 1)) == value);
}

// Marks, over the voxels of the box [lo, hi) at least `inset` voxels inside
// it, every voxel holding `from` with a face neighbour holding `neighbour`
// as pending. With no inset the box is the whole volume and the voxels of
// its outer layer are tested against the neighbours they have.
template <class T>
void MarkPass(const VolumeView<T>& view, const int64_t (&lo)[3], const int64_t (&hi)[3], int64_t inset, T from,
              T neighbour, VyUI::ProgressStatusBase* progress)
{
    std::mutex stepMutex;
    const int64_t boxVoxels = (hi[0] - lo[0]) * (hi[1] - lo[1]) * (hi[2] - lo[2]);
#pragma omp parallel for schedule(static) if (boxVoxels >= kParallelThreshold)
    for (int64_t k = lo[2] + inset; k < hi[2] - inset; ++k)
    {
        for (int64_t j = lo[1] + inset; j < hi[1] - inset; ++j)
            for (int64_t i = lo[0] + inset; i < hi[0] - inset; ++i)
            {
                const auto x = static_cast<size_t>(i), y = static_cast<size_t>(j), z = static_cast<size_t>(k);
                T* voxel = &view(x, y, z);
                if (Load(voxel) != from)
                    continue;
                const bool outer = i == 0 || j == 0 || k == 0 || x + 1 == view.nx() || y + 1 == view.ny() ||
                                   z + 1 == view.nz();
                if (outer ? HasFaceNeighbourWithin(view, x, y, z, neighbour)
                          : HasFaceNeighbour(view, x, y, z, neighbour))
                    Store(voxel, kPending<T>);
            }
        if (progress)
        {
            std::lock_guard<std::mutex> lock(stepMutex);
            progress->SetCurStep(progress->GetCurStep() + 1);
        }
    }
}

template <class T>
void CommitPass(boost::multi_array<T, 3>& volume, T to)
{
    T* data = volume.data();
    const auto count = static_cast<int64_t>(volume.num_elements());
#pragma omp parallel for schedule(static) if (count >= kParallelThreshold)
    for (int64_t n = 0; n < count; ++n)
        if (data[n] == kPending<T>)
            data[n] = to;
}

// The voxels that held the pending value before the call: data of the
// stored volume, not marks of a pass. One bit per voxel, only when there is
// any (a volume of the system's own holds none at rest).
template <class T> std::vector<uint64_t> FindStoredPendingValues(const boost::multi_array<T, 3>& volume)
{
    const T* data = volume.data();
    const auto count = static_cast<int64_t>(volume.num_elements());
    bool any = false;
#pragma omp parallel for schedule(static) reduction(|| : any) if (count >= kParallelThreshold)
    for (int64_t n = 0; n < count; ++n)
        any = any || data[n] == kPending<T>;
    if (!any)
        return {};
    const int64_t words = (count + 63) / 64;
    std::vector<uint64_t> bits(static_cast<size_t>(words));
#pragma omp parallel for schedule(static) if (count >= kParallelThreshold)
    for (int64_t w = 0; w < words; ++w) {
        uint64_t word = 0;
        for (int64_t n = w * 64; n < std::min(count, (w + 1) * 64); ++n)
            if (data[n] == kPending<T>)
                word |= uint64_t{1} << (n - w * 64);
        bits[static_cast<size_t>(w)] = word;
    }
    return bits;
}

// Puts the stored pending values back after a pass resolved its marks.
template <class T> void RestoreStoredPendingValues(boost::multi_array<T, 3>& volume, const std::vector<uint64_t>& bits)
{
    T* data = volume.data();
    const auto words = static_cast<int64_t>(bits.size());
#pragma omp parallel for schedule(static) if (words * 64 >= kParallelThreshold)
    for (int64_t w = 0; w < words; ++w)
        for (uint64_t word = bits[static_cast<size_t>(w)]; word != 0; word &= word - 1)
            data[w * 64 + std::countr_zero(word)] = kPending<T>;
}

void StartPass(VyUI::ProgressStatusBase* progress, const wchar_t* verb, size_t pass, size_t passes, int64_t nz)
{
    if (!progress)
        return;
    progress->SetStatusText(std::wstring(verb) + L"[" + std::to_wstring(pass + 1) + L"/" + std::to_wstring(passes) +
                            L"]実行中...");
    progress->SetCurStep(static_cast<uint64_t>(pass) * static_cast<uint64_t>(nz));
}

// Sets to empty the six faces of the box [lo, hi): beyond them everything
// counts as empty for the erosion. A stored pending value there is cleared
// for good: it is no longer put back after the later passes.
template <class T>
void ClearBoxFaces(const VolumeView<T>& view, const int64_t (&lo)[3], const int64_t (&hi)[3], const T* data,
                   std::vector<uint64_t>& stored)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        const int u = (axis + 1) % 3;
        const int v = (axis + 2) % 3;
        for (int64_t face : {lo[axis], hi[axis] - 1})
            for (int64_t a = lo[u]; a < hi[u]; ++a)
                for (int64_t b = lo[v]; b < hi[v]; ++b)
                {
                    int64_t index[3];
                    index[axis] = face;
                    index[u] = a;
                    index[v] = b;
                    T& voxel = view(static_cast<size_t>(index[0]), static_cast<size_t>(index[1]),
                                    static_cast<size_t>(index[2]));
                    voxel = kEmpty<T>;
                    if (!stored.empty()) {
                        const auto n = static_cast<size_t>(&voxel - data);
                        stored[n / 64] &= ~(uint64_t{1} << (n % 64));
                    }
                }
    }
}

// The passes of either kernel. Dilation: empty voxels beside a set voxel
// become set, over the whole volume including its outer layer. Erosion: set voxels beside an empty one
// become empty, then the faces of the box, which shrinks by one voxel per
// pass until it is empty.
template <class T>
void RunPasses(boost::multi_array<T, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress, bool erode)
{
    const VolumeView<T> view(volume);
    int64_t lo[3] = {0, 0, 0};
    int64_t hi[3] = {static_cast<int64_t>(view.nx()), static_cast<int64_t>(view.ny()),
                     static_cast<int64_t>(view.nz())};
    if (progress)
        progress->SetTotalSteps(static_cast<uint64_t>(passes) * static_cast<uint64_t>(hi[2]));
    if (passes == 0 || hi[0] == 0 || hi[1] == 0 || hi[2] == 0)
        return;
    const T from = erode ? kSet<T> : kEmpty<T>;
    const T to = erode ? kEmpty<T> : kSet<T>;
    std::vector<uint64_t> stored = FindStoredPendingValues(volume);
    for (size_t p = 0; p < passes; ++p)
    {
        StartPass(progress, erode ? L"収縮" : L"膨張", p, passes, static_cast<int64_t>(view.nz()));
        // The erosion clears its box faces after marking, so it marks only
        // inside them; the dilation grows into the outer layer as well.
        MarkPass(view, lo, hi, erode ? 1 : 0, from, to, progress);
        CommitPass(volume, to);
        RestoreStoredPendingValues(volume, stored);
        if (!erode)
            continue;
        ClearBoxFaces(view, lo, hi, volume.data(), stored);
        bool empty = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            ++lo[axis];
            --hi[axis];
            empty = empty || lo[axis] >= hi[axis];
        }
        if (empty)
            break;
    }
}

} // namespace

void DilateVoxel(boost::multi_array<unsigned char, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress)
{
    RunPasses(volume, passes, progress, false);
}

void ErodeVoxel(boost::multi_array<unsigned char, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress)
{
    RunPasses(volume, passes, progress, true);
}

void DilateVoxel(boost::multi_array<unsigned short, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress)
{
    RunPasses(volume, passes, progress, false);
}

void ErodeVoxel(boost::multi_array<unsigned short, 3>& volume, size_t passes, VyUI::ProgressStatusBase* progress)
{
    RunPasses(volume, passes, progress, true);
}
