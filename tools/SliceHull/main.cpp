// SLICEHULL: the mesh converter of the DICOM import.
//
//   SLICEHULL "folder/*.*" -o=FILE.stl -t=THRESHOLD -dxy=PITCH -dz=GAP -g=SIGMA -group=N [-medcon=PATH]
//             [-images=LIST]
//
// Reads the slices of series group N (numbered as SliceDump numbers them;
// with -images only the slices of those numbers, their 1-based places in the
// group as SliceDump's acquisition-time list gives them, e.g. "1-4,7"),
// stacks them as the volume import does (slices ordered along the stack
// normal, pitches from the pixel spacing, the gap from the positions; where
// those are missing or irregular the stacking's defaults are taken without
// asking, but slices at uneven gaps are resampled where their positions put
// them), rescales every pixel (slope, intercept: "HU" for CT), resamples
// the stack to the pitch -dxy within a slice and the gap -dz between slices
// (0 keeps the original), smooths it with a Gaussian of sigma -g voxels of
// the resampled grid (0: none) and writes the surface at the threshold -t as
// a binary STL in patient coordinates, closed along the volume's border,
// with its triangles facing away from the values above the threshold.
// -progress=NAME names the program's progress record of the run. Exit codes:
// tools/README.md. Progress and Stop: the program's record.
#include "core/formats/VyxStlExporter.h"
#include "core/voxel/VoxelGaussianBlur.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/opennurbs/ON_Xform.h"
#include "tools/common/ConverterCommon.h"
#include "tools/common/DicomSeries.h"
#include "volume/import/DicomImporter.h"
#include "volume/polygonize/PolygonizeByMarchingCubes.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <set>

using namespace Converter;

namespace {

int Fail(int code, const std::string& message)
{
    std::cerr << "SLICEHULL: " << message << std::endl;
    return code;
}

// Stops the marching cubes when the program asks to.
class StopListener : public VyDicom::PolygonizeProgressListener
{
public:
    explicit StopListener(Progress& progress) : m_progress(progress) {}
    bool OnProgress(int, int) override { return !m_progress.IsCancelled(); }

private:
    Progress& m_progress;
};

// Value at a fractional grid position (trilinear; the position lies in the
// grid).
float Sample(const std::vector<float>& values, const std::array<size_t, 3>& n, double x, double y, double z)
{
    const auto cell = [](double t, size_t count, size_t& i, double& f) {
        i = std::min(static_cast<size_t>(std::floor(std::max(t, 0.0))), count > 1 ? count - 2 : 0);
        f = count > 1 ? std::clamp(t - static_cast<double>(i), 0.0, 1.0) : 0.0;
    };
    size_t i, j, k;
    double fx, fy, fz;
    cell(x, n[0], i, fx);
    cell(y, n[1], j, fy);
    cell(z, n[2], k, fz);
    const size_t i1 = std::min(i + 1, n[0] - 1), j1 = std::min(j + 1, n[1] - 1), k1 = std::min(k + 1, n[2] - 1);
    const auto at = [&](size_t a, size_t b, size_t c) { return static_cast<double>(values[a + n[0] * (b + n[1] * c)]); };
    const double c00 = at(i, j, k) * (1 - fx) + at(i1, j, k) * fx;
    const double c10 = at(i, j1, k) * (1 - fx) + at(i1, j1, k) * fx;
    const double c01 = at(i, j, k1) * (1 - fx) + at(i1, j, k1) * fx;
    const double c11 = at(i, j1, k1) * (1 - fx) + at(i1, j1, k1) * fx;
    return static_cast<float>((c00 * (1 - fy) + c10 * fy) * (1 - fz) + (c01 * (1 - fy) + c11 * fy) * fz);
}

// The number of samples of pitch `to` that cover (count - 1) steps of pitch
// `from`.
size_t ResampledCount(size_t count, double from, double to)
{
    if (count <= 1 || !(to > 0.0) || !(from > 0.0))
        return count;
    return static_cast<size_t>(std::floor(static_cast<double>(count - 1) * from / to + 1e-9)) + 1;
}

// Where each stacked slice lies along the normal from the first, when the
// slices' own positions step unevenly (a slice missing from the series, a
// scanner's uneven steps): the stacking's even gap, its mean, would move
// them. Empty when the steps are even (within 1 %, as the stacking judges
// them) or a position is not given: the even gap places the slices then.
std::vector<double> UnevenSliceDistances(const SliceGroup& group, const VyDicom::SliceStack& stack)
{
    const size_t count = stack.order.size();
    if (count < 3)
        return {};
    std::vector<double> distances(count);
    for (size_t k = 0; k < count; ++k) {
        const DicomSlice& slice = *group[stack.order[k]];
        double p[3];
        for (int a = 0; a < 3; ++a) {
            const std::optional<double> value = ParseDouble(slice.position[a]);
            if (!value || !std::isfinite(*value))
                return {};
            p[a] = *value;
        }
        distances[k] = ON_DotProduct(ON_3dPoint(p[0], p[1], p[2]) - stack.origin, stack.normal);
    }
    const double mean = (distances.back() - distances.front()) / static_cast<double>(count - 1);
    if (!(mean > 0.0))
        return {};
    for (size_t k = 1; k < count; ++k)
        if (std::fabs(distances[k] - distances[k - 1] - mean) / mean > 0.01)
            return distances;
    return {};
}

// The fractional slice index of the distance z along the normal, between
// the two slices around it (distances ascending).
double SliceIndexAt(const std::vector<double>& distances, double z)
{
    const auto above = std::upper_bound(distances.begin(), distances.end(), z);
    if (above == distances.begin())
        return 0.0;
    if (above == distances.end())
        return static_cast<double>(distances.size() - 1);
    const size_t k = static_cast<size_t>(above - distances.begin()) - 1;
    const double step = distances[k + 1] - distances[k];
    return static_cast<double>(k) + (step > 0.0 ? (z - distances[k]) / step : 0.0);
}

// The step between samples along the normal over unevenly placed slices:
// the smallest step between slices, so that the resampling keeps every
// slice's values, but no finer than a quarter of the mean step.
double UnevenSamplingStep(const std::vector<double>& distances)
{
    const double mean = (distances.back() - distances.front()) / static_cast<double>(distances.size() - 1);
    double smallest = mean;
    for (size_t k = 1; k < distances.size(); ++k)
        if (distances[k] - distances[k - 1] > 0.0)
            smallest = std::min(smallest, distances[k] - distances[k - 1]);
    return std::max(smallest, mean / 4.0);
}

// Why the resampling pitches (the stack's own, or those of -dxy and -dz)
// cannot give a sound surface, or nothing. The stack's values were held to
// the same limits by the stacking.
std::optional<std::string> ScaleProblem(const std::array<double, 3>& pitch)
{
    using Limits = VyDicom::DicomValueLimits;
    if (!Limits::IsUsablePitch(pitch[0]) || !Limits::IsUsablePitch(pitch[1]))
        return "pixel spacing out of range (1e-6 to 1e6)";
    if (!Limits::IsUsablePitch(pitch[2]))
        return "slice gap out of range (1e-6 to 1e6)";
    return std::nullopt;
}

// A rescale or spacing attribute that is given but is no finite number
// (the stacking would quietly take its default instead).
std::optional<std::string> UnreadableScale(const DicomSlice& slice)
{
    const auto unreadable = [](const std::string& text) {
        if (text.empty())
            return false;
        const std::optional<double> value = ParseDouble(text);
        return !value || !std::isfinite(*value);
    };
    if (unreadable(slice.slope) || unreadable(slice.intercept))
        return "rescale slope or intercept is no finite number in " + slice.path;
    if (unreadable(slice.pixelSpacing[0]) || unreadable(slice.pixelSpacing[1]))
        return "pixel spacing is no finite number in " + slice.path;
    return std::nullopt;
}

int Run(int argc, char** argv)
{
    Arguments arguments;
    std::string error;
    if (!arguments.Parse(argc, argv, {"o", "t", "dxy", "dz", "g", "group", "medcon", "images", "progress"}, error))
        return Fail(kExitBadArguments, error);
    const std::string output = arguments.Get("o").value_or("");
    const std::optional<double> threshold = ParseDouble(arguments.Get("t").value_or(""));
    const std::optional<double> dxy = ParseDouble(arguments.Get("dxy").value_or("0"));
    const std::optional<double> dz = ParseDouble(arguments.Get("dz").value_or("0"));
    const std::optional<double> sigma = ParseDouble(arguments.Get("g").value_or("0"));
    const std::optional<int> groupNumber = ParseInt(arguments.Get("group").value_or(""));
    if (output.empty() || !threshold || !std::isfinite(*threshold) || !dxy || !(*dxy >= 0.0) || !std::isfinite(*dxy) ||
        !dz || !(*dz >= 0.0) || !std::isfinite(*dz) || !sigma || !(*sigma >= 0.0) || !std::isfinite(*sigma) ||
        !groupNumber)
        return Fail(kExitBadArguments, "-o, -t, -dxy, -dz, -g and -group need valid values");
    const std::string medcon = arguments.Get("medcon").value_or("");

    Progress progress(arguments.Get("progress").value_or(""));
    if (progress.IsCancelled())
        return Fail(kExitCancelled, "stopped");
    std::vector<DicomSlice> slices;
    if (!ReadDicomHeaders(ExpandFilePattern(arguments.pattern), false, progress, slices))
        return Fail(kExitCancelled, "stopped");
    const std::vector<SliceGroup> groups = GroupSeries(slices);
    if (groups.empty())
        return Fail(kExitNoDicomFiles, "no DICOM image in " + arguments.pattern);
    if (*groupNumber < 1 || static_cast<size_t>(*groupNumber) > groups.size())
        return Fail(kExitNoSuchGroup, "no such group");
    SliceGroup group = groups[static_cast<size_t>(*groupNumber) - 1];
    if (const auto images = arguments.Get("images")) {
        std::vector<int> numbers;
        if (!VyDicom::ParseImageNumbers(*images, group.size(), numbers))
            return Fail(kExitBadArguments, "-images needs image numbers of the group");
        SliceGroup chosen;
        for (const int number : numbers) {
            if (static_cast<size_t>(number) > group.size())
                return Fail(kExitNoSuchGroup, "no image " + std::to_string(number) + " in the group");
            chosen.push_back(group[static_cast<size_t>(number) - 1]);
        }
        group = std::move(chosen);
    }

    // The slices as the volume import receives them, to stack them the same way.
    const std::string work = std::filesystem::path(output).parent_path().string();
    VyDicom::CsvRow header;
    for (const std::string& column : TagListHeader())
        header.push_back(CString(column.c_str()).GetString());
    header.push_back(L"");
    std::vector<VyDicom::SdxWrapper::Sheet> sheets(group.size());
    progress.SetTotal(static_cast<int>(group.size()) + 2);
    PixelDecoder decoder(false, medcon, work.empty() ? "." : work);
    for (size_t i = 0; i < group.size(); ++i) {
        if (const auto problem = UnreadableScale(*group[i]))
            return Fail(kExitBadScale, *problem);
        std::vector<int16_t> pixels;
        bool unsignedWords = false;
        if (!decoder.Decode(*group[i], pixels, unsignedWords, error))
            return Fail(kExitCannotDecode, error);
        sheets[i].pixels.assign(pixels.begin(), pixels.end());
        for (const std::string& field : TagListRow(*group[i], static_cast<int>(i + 1), "", unsignedWords))
            sheets[i].tags.push_back(CString(field.c_str()).GetString());
        sheets[i].tags.push_back(L"");
        if (!progress.Advance())
            return Fail(kExitCancelled, "stopped");
    }
    VyDicom::DicomImporter::DicomHeaderEditCallback acceptDefaults;
    VyDicom::SliceStack stack;
    try {
        stack = VyDicom::StackDicomSlices(header, sheets, &acceptDefaults);
    } catch (const VyDicom::DicomValueOutOfRange& e) {
        return Fail(kExitBadScale, e.what());
    } catch (const std::exception& e) {
        return Fail(kExitNoMesh, e.what());
    }

    const double gap = stack.gap > 0.0 ? stack.gap : 1.0;
    const std::vector<double> distances = UnevenSliceDistances(group, stack);
    const std::array<double, 3> pitch{*dxy > 0.0 ? *dxy : stack.pitch[0], *dxy > 0.0 ? *dxy : stack.pitch[1],
                                      *dz > 0.0                ? *dz
                                      : !distances.empty() ? UnevenSamplingStep(distances)
                                                           : gap};
    if (const auto problem = ScaleProblem(pitch))
        return Fail(kExitBadScale, *problem);

    // Rescaled values in stacking order, x fastest.
    const std::array<size_t, 3> n = stack.shape;
    std::vector<float> values(n[0] * n[1] * n[2]);
    for (size_t k = 0; k < n[2]; ++k) {
        const size_t s = stack.order[k];
        for (size_t p = 0; p < n[0] * n[1]; ++p)
            values[p + n[0] * n[1] * k] =
                static_cast<float>(static_cast<double>(stack.coding[s].Value(sheets[s].pixels[p])) * stack.slopes[s] +
                                   stack.intercepts[s]);
    }
    // Unevenly placed slices: samples at even steps along the normal, each
    // between the two slices around it.
    const size_t layers =
        distances.empty() ? ResampledCount(n[2], gap, pitch[2])
                          : static_cast<size_t>(std::floor((distances.back() - distances.front()) / pitch[2] + 1e-9)) + 1;
    const std::array<size_t, 3> m{ResampledCount(n[0], stack.pitch[0], pitch[0]),
                                  ResampledCount(n[1], stack.pitch[1], pitch[1]), layers};
    auto grid = Vy::MakeVoxelArray<float>(m);
    float* out = grid.data();
    for (size_t k = 0; k < m[2]; ++k) {
        const double slice = distances.empty() ? k * pitch[2] / gap
                                               : SliceIndexAt(distances, distances.front() + k * pitch[2]);
        for (size_t j = 0; j < m[1]; ++j)
            for (size_t i = 0; i < m[0]; ++i)
                out[i + m[0] * (j + m[1] * k)] =
                    Sample(values, n, i * pitch[0] / stack.pitch[0], j * pitch[1] / stack.pitch[1], slice);
    }
    if (*sigma > 0.0) {
        const size_t width = 2 * static_cast<size_t>(std::ceil(3.0 * *sigma)) + 1;
        Vy::GaussianBlurArray(grid, *sigma * *sigma, std::max<size_t>(width, 3));
    }
    if (!progress.Advance())
        return Fail(kExitCancelled, "stopped");

    StopListener listener(progress);
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh = VyDicom::PolygonizeByMarchingCubes::Execute<float>(
        grid.data(), static_cast<int>(m[0]), static_cast<int>(m[1]), static_cast<int>(m[2]), 1.0, 1.0, 1.0, *threshold,
        0.0, true, false, true, &listener);
    if (progress.IsCancelled())
        return Fail(kExitCancelled, "stopped");
    if (!mesh)
        return Fail(kExitNoMesh, "the volume is too small for a surface");
    // Grid point (i, j, k) lies at the first slice's first pixel plus i, j, k
    // resampled steps along the row and column directions and the normal.
    ON_Xform place;
    const ON_3dVector axes[3] = {stack.rowDirection * pitch[0], stack.columnDirection * pitch[1],
                                 stack.normal * pitch[2]};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            place.m_xform[r][c] = r == 0 ? axes[c].x : (r == 1 ? axes[c].y : axes[c].z);
        place.m_xform[r][3] = r == 0 ? stack.origin.x : (r == 1 ? stack.origin.y : stack.origin.z);
    }
    std::set<void*> done;
    mesh->Transform(place, done);
    mesh->CreateNormalPerTriangle();   // the STL facets carry them
    if (!Vy::VyxStlExporter::ExportSTL_binary(CString(output.c_str()).GetString(), {mesh}))
        return Fail(kExitWriteFailed, "cannot write " + output);
    progress.Advance();
    return kExitOk;
}

} // namespace

int main(int argc, char** argv)
{
    return RunReportingAllocationFailure("SLICEHULL", &Run, argc, argv);
}
