/*
 * Builds the text of a slice file completely in memory and only then hands it to WriteFile.
 * WriteSliceFiles checks the whole list of slice numbers before the first file, then runs the two
 * per-slice writers, which check their own slice again because they can also be called directly.
 * WriteFile does not throw when a file cannot be written: it records the first failure in
 * m_firstFailure, and WriteSliceFiles clears that record at its start and turns it into an
 * exception at its end. Both kinds of file take their in-plane axes from kInPlane, so rows and
 * columns of one match u and w of the other.
 */
#include "app/voxel/DistanceVoxelSliceWriter.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "core/voxel/VoxelVolumeAccess.h"
#include "app/frame/SlicePolygonByPlanes.h"
#include "core/base/FileWriteFailure.h"
#include "core/base/StringUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "platform/win32/ReplacingFile.h"
#include "platform/opennurbs/ON_Line.h"

namespace {

constexpr const char* kSeparator = ", ";
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kAxisLetters[3] = {"x", "y", "z"};
// The in-plane axes (first, second) of each slice axis.
constexpr int kInPlane[3][2] = {{1, 2}, {0, 2}, {0, 1}};

std::string Real(double value)
{
    // %g with six digits needs at most 13 characters for a double, as in -1.23457e-308, so 32
    // leave room. 12.3456789 becomes 12.3457.
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

const FloatVolume& Distances(const Vy::VymRasterImage3D& image)
{
    // Casting to a reference avoids a copy of the volume; a volume of another element type makes
    // the cast throw.
    return boost::any_cast<const FloatVolume&>(image.GetAnyVolumes());
}

// The vector spans the whole volume along the axis, not one voxel: WritePolylineSegments divides
// it by the voxel count to get the step.
ON_3dVector AxisVector(const Vy::VymRasterImage3D& image, int axis)
{
    return axis == 0 ? image.GetVectorX() : axis == 1 ? image.GetVectorY() : image.GetVectorZ();
}

} // namespace

DistanceVoxelSliceWriter::DistanceVoxelSliceWriter(std::string folder,
                                                   std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>> meshes,
                                                   boost::intrusive_ptr<Vy::VymRasterImage3D> image, float threshold)
    : m_folder(std::move(folder)), m_meshes(std::move(meshes)), m_image(std::move(image)), m_threshold(threshold)
{
    // Paths would start at the root ("/innerpos_...").
    if (m_folder.empty())
        throw std::invalid_argument(DistanceVoxelSliceText::kNoFolder);
    // The other methods dereference m_image without a test, so a null image has to be stopped
    // here.
    if (!m_image)
        throw std::invalid_argument(DistanceVoxelSliceText::kNoImage);
}

void DistanceVoxelSliceWriter::CheckSlices(Axis axis, const std::vector<int>& slices) const
{
    // Runs even for an empty list, so a volume that does not hold floats is refused in that case
    // too. In the message n is made signed, so an axis without voxels shows -1 as its upper limit
    // and not a huge wrapped number.
    const size_t n = Distances(*m_image).shape()[axis];
    for (int slice : slices)
        if (slice < 0 || static_cast<size_t>(slice) >= n)
            throw std::out_of_range(DistanceVoxelSliceText::kSliceOutsideVolume + std::to_string(slice) + " (0 - " +
                                    std::to_string(static_cast<long long>(n) - 1) + ")");
}

void DistanceVoxelSliceWriter::WriteSliceFiles(Axis axis, const std::vector<int>& slices)
{
    CheckSlices(axis, slices);
    // Without this, a failure left from an earlier call would be reported again.
    m_firstFailure.clear();
    for (int slice : slices) {
        WritePolylineFile(axis, slice);
        WriteInnerPosFile(axis, slice);
    }
    if (!m_firstFailure.empty())
        throw Vy::FileNotWrittenError(L"スライスファイルの書き出しに失敗しました", Vy::CreateUnicodeString(m_firstFailure),
                                      m_firstFailureError);
}

std::string DistanceVoxelSliceWriter::MakeSliceFileName(Axis axis, const std::string& kind, int slice) const
{
    // Folder "out", kind "polyline", axis Z and slice 3 give "out/polyline_z3.txt".
    return m_folder + "/" + kind + "_" + kAxisLetters[axis] + std::to_string(slice) + ".txt";
}

void DistanceVoxelSliceWriter::WriteInnerPosFile(Axis axis, int slice)
{
    CheckSlices(axis, {slice});
    const FloatVolume& volume = Distances(*m_image);
    const VolumeView<const float> v(volume);
    const size_t n[3] = {v.nx(), v.ny(), v.nz()};
    const int rowAxis = kInPlane[axis][0];
    const int columnAxis = kInPlane[axis][1];
    std::string text;
    for (size_t r = 0; r < n[rowAxis]; ++r)
        for (size_t c = 0; c < n[columnAxis]; ++c) {
            // Puts the three indices back into x, y, z order. For axis Y, slice 5, r = 2 and c =
            // 7, the in-plane axes are 0 and 2, so the voxel read is (2, 5, 7).
            size_t at[3];
            at[axis] = static_cast<size_t>(slice);
            at[rowAxis] = r;
            at[columnAxis] = c;
            if (v(at[0], at[1], at[2]) >= m_threshold)
                text += std::to_string(r) + kSeparator + std::to_string(c) + kSeparator;
        }
    // A slice without a matching cell still gets its file, with empty text.
    WriteFile(MakeSliceFileName(axis, "innerpos", slice), text);
}

void DistanceVoxelSliceWriter::WritePolylineFile(Axis axis, int slice)
{
    CheckSlices(axis, {slice});
    const size_t count = Distances(*m_image).shape()[axis];
    const ON_3dPoint origin = m_image->GetOrigin();
    // The line covers the full length of the axis and the slicer gets one plane per voxel layer,
    // so a slice number serves directly as the plane index in Cut.
    const ON_Line line(origin, origin + AxisVector(*m_image, axis));
    std::string text;
    for (const auto& mesh : m_meshes) {
        const PlaneSlicer slicer(mesh, line, count, false);
        // Leaves before WriteFile, so the lines already collected from earlier meshes are dropped
        // as well.
        if (!slicer.IsValid())
            return;
        std::vector<std::vector<ON_3dPoint>> closed, open;
        slicer.Cut(static_cast<size_t>(slice), closed, nullptr, &open);
        WritePolylineSegments(axis, text, closed, true);
        WritePolylineSegments(axis, text, open, false);
    }
    WriteFile(MakeSliceFileName(axis, "polyline", slice), text);
}

void DistanceVoxelSliceWriter::WritePolylineSegments(Axis axis, std::string& text,
                                                     const std::vector<std::vector<ON_3dPoint>>& polylines,
                                                     bool closed) const
{
    const ON_3dPoint origin = m_image->GetOrigin();
    const auto n = Distances(*m_image).shape();
    std::array<ON_3dVector, 2> steps;
    for (int i = 0; i < 2; ++i) {
        const int a = kInPlane[axis][i];
        steps[i] = AxisVector(*m_image, a) / static_cast<double>(n[a]);
    }
    const auto coordinate = [&](const ON_3dPoint& p, int i) {
        const ON_3dVector d = p - origin;
        const ON_3dVector& s = steps[static_cast<size_t>(i)];
        // Projects the offset from the origin onto the step and divides by the squared step
        // length, which gives a position in voxels and presumes perpendicular axes. With an axis
        // vector (10, 0, 0) over 5 voxels the step is (2, 0, 0); a point 3 units along x gives 6 /
        // 4 = 1.5, the middle of voxel 1.
        return (d.x * s.x + d.y * s.y + d.z * s.z) / (s.x * s.x + s.y * s.y + s.z * s.z);
    };
    const auto point = [&](const ON_3dPoint& p) {
        return Real(coordinate(p, 0)) + kSeparator + Real(coordinate(p, 1));
    };
    for (const auto& polyline : polylines) {
        const size_t count = polyline.size();
        // Written as i + 1 < count because count - 1 would wrap for an empty polyline. A polyline
        // of no or one point adds only a line end. Points A, B, C give the segments A-B and B-C.
        for (size_t i = 0; i + 1 < count; ++i)
            text += point(polyline[i]) + kSeparator + point(polyline[i + 1]) + kSeparator;
        // Two points are left out because the closing segment would only run back over the one
        // already written.
        if (closed && count > 2)
            text += point(polyline[count - 1]) + kSeparator + point(polyline[0]);
        text += kLineEnd;
    }
}

void DistanceVoxelSliceWriter::WriteFile(const std::string& path, const std::string& text)
{
    ReplacingFile file(path);
    // Commit is reached only when Write succeeded. The error code is taken while the file object
    // still exists, and later failures do not replace the first.
    if (file.Write(text) && file.Commit())
        return;
    if (m_firstFailure.empty()) {
        m_firstFailure = path;
        m_firstFailureError = file.Error();
    }
}
