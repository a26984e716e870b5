/*
 * Turns a cut through a voxel volume into a 2-D array of samples and computes the world rectangle
 * that the cut covers. A grid maps a pixel to a voxel index, a sampler maps a voxel index to a
 * value, and SampleSliceOnPlane joins the two for every pixel. Axis grids merely permute indices,
 * while plane grids convert world points to index space once in the constructor and then step
 * linearly. Grid and sampler stay unchanged while the rows are sampled in parallel. The template
 * definitions live here, so the element types that callers can link are those instantiated
 * explicitly.
 */
#include "core/volumedisplay/VoxelSlicing.h"

#include "core/base/ParallelExceptionTrap.h"
#include "core/model/VymIVoxel.h"
#include "core/model/VyuLimitPlane.h"
#include "core/voxel/VyaOctreeVoxel.h"
#include "platform/opennurbs/ON_BoundingBox.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace Vy {

namespace {

// For n = 10, -3 becomes 0 and 12 becomes 9. The inner max keeps the upper bound at 0 for an empty
// axis, since std::clamp needs its lower bound not above its upper one.
int ClampIndex(std::int64_t i, std::int64_t n)
{
    return static_cast<int>(std::clamp<std::int64_t>(i, 0, std::max<std::int64_t>(n - 1, 0)));
}

// floor(value) clamped to [0, n - 1] before it becomes an int (a value far
// outside the volume, or not finite, never reaches the int conversion).
int ClampFloor(double value, std::size_t n)
{
    const double top = static_cast<double>(n == 0 ? 0 : n - 1);
    // Written as a negated comparison so that NaN takes this way too, along with negative values.
    if (!(value >= 0.0))
        return 0;
    const double f = std::floor(value);
    // Compared as doubles before the cast: for n = 10 a value of 9.7 gives 9, and 10.2 or infinity
    // also gives 9.
    return static_cast<int>(f > top ? top : f);
}

std::array<std::size_t, 3> FinestShape(const VyaOctreeVoxel& octree)
{
    return octree.VoxelShape(octree.DepthMax());
}

// Rounds to three decimals, halves upward.
double ThreeDecimals(double t)
{
    return std::floor(1000.0 * t + 0.5) / 1000.0;
}

// The world-to-index map of a voxel shape: index = M (p - origin), M the
// inverse of the matrix whose columns are X/nx, Y/ny, Z/nz.
struct IndexFrame {
    ON_3dPoint origin;
    double m[3][3] = {};

    IndexFrame(const VymIVoxel& voxel, const std::array<std::size_t, 3>& n)
    {
        origin = voxel.GetOrigin();
        // A placement that is not finite leaves the box no width: the
        // picture would be empty and still pass for a made one.
        if (!std::isfinite(origin.x) || !std::isfinite(origin.y) || !std::isfinite(origin.z))
            throw std::runtime_error("invalid voxel origin");
        // The axis vectors span the whole volume, so dividing by the count gives the step of one
        // voxel. An empty axis divides by 1 instead of 0.
        const ON_3dVector axes[3] = {voxel.GetVectorX() / double(std::max<std::size_t>(n[0], 1)),
                                     voxel.GetVectorY() / double(std::max<std::size_t>(n[1], 1)),
                                     voxel.GetVectorZ() / double(std::max<std::size_t>(n[2], 1))};
        // Columns a, b, c; the inverse rows are the cross products over the
        // determinant.
        const ON_3dVector& a = axes[0];
        const ON_3dVector& b = axes[1];
        const ON_3dVector& c = axes[2];
        const ON_3dVector bc = ON_CrossProduct(b, c);
        const ON_3dVector ca = ON_CrossProduct(c, a);
        const ON_3dVector ab = ON_CrossProduct(a, b);
        // The triple product a . (b x c), the signed volume of one voxel.
        const double det = a * bc;
        const double scale = a.Length() * b.Length() * c.Length();
        // The determinant is compared with the product of the edge lengths, so the test depends on
        // the angles between the axes and not on the voxel size: tiny voxels pass, nearly coplanar
        // axes do not.
        if (!std::isfinite(det) || !std::isfinite(scale) || scale == 0.0 || std::fabs(det) <= 1e-12 * scale)
            throw std::runtime_error("invalid voxel axes");
        // Row 0 is perpendicular to b and c and gives 1 on a, so it reads off the first index
        // alone. With a = (2, 0, 0) and the other axes along y and z, a point 5 units from the
        // origin in x has index 2.5 and lies in voxel 2.
        const ON_3dVector rows[3] = {bc / det, ca / det, ab / det};
        for (int i = 0; i < 3; ++i) {
            m[i][0] = rows[i].x;
            m[i][1] = rows[i].y;
            m[i][2] = rows[i].z;
        }
    }

    // The result is fractional; its floor is the voxel. In the difference of two results the
    // origin cancels, which PlaneSliceGrid uses to get index-space steps.
    ON_3dPoint ToIndex(const ON_3dPoint& p) const
    {
        const ON_3dVector d = p - origin;
        return ON_3dPoint(m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
                          m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z);
    }
};

// The eight corners of the axis-aligned box around the shape's parallelepiped.
std::array<ON_3dPoint, 8> BoxCorners(const VymIVoxel& voxel)
{
    ON_BoundingBox box;
    voxel.CalcBoundingBox(box);
    std::array<ON_3dPoint, 8> corners;
    // The bits of i choose the minimum or maximum end in x, y and z: i = 5 takes the maximum x,
    // minimum y and maximum z.
    for (int i = 0; i < 8; ++i)
        corners[i] = box.Corner(i & 1, (i >> 1) & 1, (i >> 2) & 1);
    return corners;
}

// Checks the origin and the two in-plane axes for finite numbers and the axes for a length above
// zero; zaxis is not looked at.
bool IsFinitePlane(const ON_Plane& plane)
{
    const double values[] = {plane.origin.x, plane.origin.y, plane.origin.z, plane.xaxis.x, plane.xaxis.y,
                             plane.xaxis.z,  plane.yaxis.x,  plane.yaxis.y,  plane.yaxis.z};
    for (double v : values)
        if (!std::isfinite(v))
            return false;
    return plane.xaxis.Length() > 0.0 && plane.yaxis.Length() > 0.0;
}

// A pixel count from a length in voxel steps; refused when it cannot be an
// image extent.
std::size_t PixelCount(double steps)
{
    // Rounding first keeps numerical noise from adding a pixel: 2.0004 steps become 2.0 and give 2
    // pixels, 2.0006 become 2.001 and give 3.
    const double count = std::ceil(ThreeDecimals(steps));
    // The limit is that of int, because pixel coordinates and extents are handled as int
    // elsewhere. The test comes before the cast, which would be undefined for such values.
    if (!std::isfinite(count) || count > double(INT_MAX))
        throw std::runtime_error("slice grid too large");
    return count > 0.0 ? static_cast<std::size_t>(count) : 0;
}

} // namespace

// ---- Samplers ------------------------------------------------------------------

template <class T>
DefaultSampler<boost::multi_array<T, 3>>::DefaultSampler(const boost::multi_array<T, 3>& array)
{
    std::ptrdiff_t offset = 0;
    for (int i = 0; i < 3; ++i) {
        // The checked cast makes sure that a clamped index later fits an int.
        m_shape[i] = boost::numeric_cast<int>(array.shape()[i]);
        m_stride[i] = array.strides()[i];
        // origin() is the address of index (0, 0, 0), which an array with other index bases does
        // not contain. Adding base x stride per axis moves to the first real element, so Sample
        // can count from 0.
        offset += static_cast<std::ptrdiff_t>(array.index_bases()[i]) * array.strides()[i];
    }
    m_first = array.origin() + offset;
}

template <class T>
T DefaultSampler<boost::multi_array<T, 3>>::Sample(const std::array<int, 3>& index) const
{
    std::ptrdiff_t at = 0;
    // With strides 1, 10 and 200 the index (3, 2, 1) is read at offset 3 + 20 + 200 = 223.
    for (int i = 0; i < 3; ++i)
        at += static_cast<std::ptrdiff_t>(ClampIndex(index[i], m_shape[i])) * m_stride[i];
    return m_first[at];
}

// m_shape is initialised from m_octree and not from the parameter, which has been moved from by
// then; this needs m_octree to be declared before m_shape. The store must not be null.
DefaultSampler<std::shared_ptr<const VyaOctreeVoxel>>::DefaultSampler(std::shared_ptr<const VyaOctreeVoxel> octree)
    : m_octree(std::move(octree)), m_shape(FinestShape(*m_octree))
{
}

float DefaultSampler<std::shared_ptr<const VyaOctreeVoxel>>::Sample(const std::array<int, 3>& index) const
{
    return m_octree->GetVolume(ClampIndex(index[0], std::int64_t(m_shape[0])),
                               ClampIndex(index[1], std::int64_t(m_shape[1])),
                               ClampIndex(index[2], std::int64_t(m_shape[2])), boost::none);
}

OctreeSegmentSampler::OctreeSegmentSampler(std::shared_ptr<const VyaOctreeVoxel> octree)
    : m_octree(std::move(octree)), m_shape(FinestShape(*m_octree))
{
}

// Clamps first, like the volume sampler above, because the store's lookup does not do so itself.
unsigned short OctreeSegmentSampler::Sample(const std::array<int, 3>& index) const
{
    return m_octree->GetSegment(ClampIndex(index[0], std::int64_t(m_shape[0])),
                                ClampIndex(index[1], std::int64_t(m_shape[1])),
                                ClampIndex(index[2], std::int64_t(m_shape[2])), boost::none);
}

// A further element type needs a line here, or its use in another source file fails to link.
template class DefaultSampler<boost::multi_array<unsigned char, 3>>;
template class DefaultSampler<boost::multi_array<unsigned short, 3>>;
template class DefaultSampler<boost::multi_array<unsigned int, 3>>;
template class DefaultSampler<boost::multi_array<std::uint64_t, 3>>;
template class DefaultSampler<boost::multi_array<float, 3>>;
template class DefaultSampler<boost::multi_array<double, 3>>;
template class DefaultSampler<boost::multi_array<ON_3fVector, 3>>;
template class DefaultSampler<boost::multi_array<ON_3dVector, 3>>;

// ---- Grids ---------------------------------------------------------------------

AxisSliceGrid::AxisSliceGrid(const VymIVoxel& voxel, int d, int k) : AxisSliceGrid(voxel.VoxelShape(), d, k)
{
}

// The members are stored first, but the direction is checked before it is used as a subscript.
// Columns and rows follow the cyclic order after d: for d = 1 they run along axes 2 and 0.
AxisSliceGrid::AxisSliceGrid(const std::array<std::size_t, 3>& n, int d, int k) : shape(n), dir(d), index(k)
{
    if (d < 0 || d > 2)
        throw std::runtime_error("invalid dir");
    A = n[(d + 1) % 3];
    B = n[(d + 2) % 3];
}

// VoxelIndex does not refuse an index outside but shows the nearest slice, so a caller that wants
// to treat it as outside has to ask here.
bool AxisSliceGrid::IsIndexInside() const
{
    return index >= 0 && static_cast<std::size_t>(index) < shape[dir];
}

// For dir 1 and index 4, pixel (2, 3) sets axis 1 to 4, axis 2 to 2 and axis 0 to 3, which is
// voxel (3, 4, 2).
std::array<int, 3> AxisSliceGrid::VoxelIndex(std::size_t u, std::size_t v) const
{
    std::array<int, 3> at{};
    at[dir] = ClampIndex(index, std::int64_t(shape[dir]));
    at[(dir + 1) % 3] = ClampIndex(std::int64_t(u), std::int64_t(shape[(dir + 1) % 3]));
    at[(dir + 2) % 3] = ClampIndex(std::int64_t(v), std::int64_t(shape[(dir + 2) % 3]));
    return at;
}

// Projects the bounding box onto the plane, chooses the pixel counts from the rectangle's size in
// index space, then stores the corner and the two pixel steps in index space for VoxelIndex.
PlaneSliceGrid::PlaneSliceGrid(const ON_Plane& requested, const VymIVoxel& voxel)
    : shape(voxel.VoxelShape()), plane(requested)
{
    if (!IsFinitePlane(requested))
        throw std::runtime_error("invalid voxel axes");
    const IndexFrame frame(voxel, shape);

    // The shape's box in plane coordinates.
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (const ON_3dPoint& corner : BoxCorners(voxel)) {
        const ON_3dVector d = corner - requested.origin;
        // Dot products with the axes are coordinates that PointAt can turn back into points,
        // provided the axes are perpendicular unit vectors.
        const double c[3] = {d * requested.xaxis, d * requested.yaxis, d * requested.zaxis};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], c[i]);
            hi[i] = std::max(hi[i], c[i]);
        }
    }
    const ON_3dPoint c00 = frame.ToIndex(requested.PointAt(lo[0], lo[1]));
    const ON_3dPoint c10 = frame.ToIndex(requested.PointAt(hi[0], lo[1]));
    const ON_3dPoint c01 = frame.ToIndex(requested.PointAt(lo[0], hi[1]));
    // The length is measured in index space and so counts voxel steps whatever the voxel size. A
    // cube of 10 x 10 x 10 unit voxels cut along the diagonal of a face is 14.142 steps wide and
    // gets 15 columns.
    A = PixelCount((c10 - c00).Length());
    B = PixelCount((c01 - c00).Length());
    // Divides instead of multiplying so that the test itself cannot overflow; it keeps A x B
    // within a sixteenth of the size_t range. The check of A guards the division.
    if (A != 0 && B > std::numeric_limits<std::size_t>::max() / 16 / A)
        throw std::runtime_error("slice grid too large");
    // Taken from the rounded count, so the pixels fill the rectangle exactly: 14.142 units over 15
    // columns give a width of about 0.943. An empty side gets 0 instead of a division by zero.
    pixelWidth = A ? (hi[0] - lo[0]) / double(A) : 0.0;
    pixelHeight = B ? (hi[1] - lo[1]) / double(B) : 0.0;

    // From here on the plane's own (0, 0) is the rectangle's low corner. The plane equation
    // depends on the origin, so it has to be updated with it.
    plane.origin = requested.PointAt(lo[0], lo[1]);
    plane.UpdateEquation();
    o = frame.ToIndex(plane.PointAt(0.0, 0.0));
    // The world-to-index map is affine, so one pixel step is the same vector everywhere in the
    // plane and VoxelIndex needs no further matrix product.
    du = frame.ToIndex(plane.PointAt(pixelWidth, 0.0)) - o;
    dv = frame.ToIndex(plane.PointAt(0.0, pixelHeight)) - o;
}

std::array<int, 3> PlaneSliceGrid::VoxelIndex(std::size_t u, std::size_t v) const
{
    // The half step addresses the pixel's centre. In the diagonal example, with the corner at
    // index 0 and du.x = 0.667, column 0 falls at 0.33 in voxel 0 and column 14 at 9.67 in voxel
    // 9.
    const double fu = double(u) + 0.5;
    const double fv = double(v) + 0.5;
    return {ClampFloor(o.x + fu * du.x + fv * dv.x, shape[0]), ClampFloor(o.y + fu * du.y + fv * dv.y, shape[1]),
            ClampFloor(o.z + fu * du.z + fv * dv.z, shape[2])};
}

// ---- Resampling ------------------------------------------------------------------

template <class T, class Grid>
std::shared_ptr<boost::multi_array<T, 3>> SampleSliceOnPlane(const Grid& grid, const VoxelSampler<T>& sampler)
{
    // In Fortran order the first index runs fastest, so element (u, v, 0) lies at u + v x A; the
    // row pointers below rely on this.
    auto slice = std::make_shared<boost::multi_array<T, 3>>(boost::extents[grid.A][grid.B][1],
                                                            boost::fortran_storage_order());
    if (grid.A == 0 || grid.B == 0)
        return slice;
    T* const out = slice->data();
    // Signed, since older OpenMP versions accept no unsigned loop variable.
    const std::ptrdiff_t rows = static_cast<std::ptrdiff_t>(grid.B);
    const std::size_t width = grid.A;
    ParallelExceptionTrap trap;
#pragma omp parallel for schedule(static)
    for (std::ptrdiff_t v = 0; v < rows; ++v) {
        // An exception must not leave an OpenMP loop body, as that would end the program; the trap
        // catches it inside, and Rethrow raises it after the loop. Rows do not overlap in memory,
        // so the writes need no lock.
        trap.Run([&] {
            T* row = out + v * static_cast<std::ptrdiff_t>(width);
            for (std::size_t u = 0; u < width; ++u)
                row[u] = sampler.Sample(grid.VoxelIndex(u, static_cast<std::size_t>(v)));
        });
    }
    trap.Rethrow();
    return slice;
}

// Each line creates one pairing of element type and grid; a pairing that is not listed here does
// not link from other files.
#define VY_SAMPLE_INSTANCE(T, Grid)                                                                                \
    template std::shared_ptr<boost::multi_array<T, 3>> SampleSliceOnPlane<T, Grid>(const Grid&,                     \
                                                                                   const VoxelSampler<T>&);
VY_SAMPLE_INSTANCE(unsigned char, AxisSliceGrid)
VY_SAMPLE_INSTANCE(unsigned short, AxisSliceGrid)
VY_SAMPLE_INSTANCE(unsigned int, AxisSliceGrid)
VY_SAMPLE_INSTANCE(std::uint64_t, AxisSliceGrid)
VY_SAMPLE_INSTANCE(unsigned char, PlaneSliceGrid)
VY_SAMPLE_INSTANCE(unsigned short, PlaneSliceGrid)
VY_SAMPLE_INSTANCE(unsigned int, PlaneSliceGrid)
VY_SAMPLE_INSTANCE(std::uint64_t, PlaneSliceGrid)
VY_SAMPLE_INSTANCE(float, PlaneSliceGrid)
VY_SAMPLE_INSTANCE(double, PlaneSliceGrid)
VY_SAMPLE_INSTANCE(ON_3fVector, PlaneSliceGrid)
VY_SAMPLE_INSTANCE(ON_3dVector, PlaneSliceGrid)

// ---- Slice rectangles --------------------------------------------------------------

bool GetSlicePlane(const ON_Plane& plane, boost::intrusive_ptr<const VymIVoxel> voxel, VyuLimitPlane& out)
{
    ON_BoundingBox box;
    voxel->CalcBoundingBox(box);
    double xlo = std::numeric_limits<double>::max(), ylo = xlo;
    double xhi = -xlo, yhi = -xlo;
    for (const ON_3dPoint& c : BoxCorners(*voxel)) {
        // Measured from the world origin instead of the plane's, which is enough because just the
        // differences of the extremes are used.
        const ON_3dVector p(c.x, c.y, c.z);
        xlo = std::min(xlo, plane.xaxis * p);
        xhi = std::max(xhi, plane.xaxis * p);
        ylo = std::min(ylo, plane.yaxis * p);
        yhi = std::max(yhi, plane.yaxis * p);
    }
    ON_Plane moved = plane;
    // A box is symmetric about its centre, so a rectangle centred on the projected centre and as
    // wide as the projection covers all eight corners.
    moved.origin = plane.ClosestPointTo(box.Center());
    moved.UpdateEquation();
    out = VyuLimitPlane(moved);
    out.SetWidth(xhi - xlo);
    out.SetHeight(yhi - ylo);
    return true;
}

bool GetSlicePlane(int dir, int index, boost::intrusive_ptr<const VymIVoxel> voxel, VyuLimitPlane& out)
{
    if (dir < 0 || dir > 2)
        return false;
    const std::array<std::size_t, 3> n = voxel->VoxelShape();
    // This also refuses every index on an empty axis, so the division by n[dir] below is never by
    // zero.
    if (index < 0 || static_cast<std::size_t>(index) >= n[dir])
        return false;
    const ON_3dVector axes[3] = {voxel->GetVectorX(), voxel->GetVectorY(), voxel->GetVectorZ()};
    const ON_3dVector& normal = axes[dir];
    const ON_3dVector& x = axes[(dir + 1) % 3];
    const ON_3dVector& y = axes[(dir + 2) % 3];
    // Half of each in-plane vector leads to the middle of the face, and index + 0.5 to the middle
    // of the slice: index 3 of 10 lies at 0.35 of the axis vector. The step follows the axis
    // vector itself, which need not be perpendicular to the face.
    const ON_3dPoint centre = voxel->GetOrigin() + 0.5 * x + 0.5 * y + normal * ((index + 0.5) / double(n[dir]));
    ON_Plane plane;
    plane.CreateFromFrame(centre, x.UnitVector(), y.UnitVector());
    out = VyuLimitPlane(plane);
    out.SetWidth(x.Length());
    out.SetHeight(y.Length());
    return true;
}

} // namespace Vy
