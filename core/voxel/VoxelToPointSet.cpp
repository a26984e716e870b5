/*
 * Turns raster volumes into points, colours and, for vector data, normals. The scalar converter
 * walks the voxels twice: once to find the range of finite scalars, once to write a point and a
 * colour per voxel. The other two converters run it first and then add normals in the same
 * x-fastest order, so index i means the same voxel in all the arrays. The free functions at the
 * end pick a converter from the element type found at run time; null volumes are refused before a
 * point set exists.
 */
#include "core/voxel/VoxelToPointSet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/model/VymModel.h"
#include "core/voxel/VoxelErrors.h"
#include "core/voxel/VoxelTypeDispatch.h"
#include "platform/opennurbs/ON_Color.h"

namespace Vy {

namespace {

// The colouring scalar of one element, and whether the element stands for no
// value (a zero vector).
template <class T, class Operator>
struct ColourScalar;

template <class T>
struct ColourScalar<T, ScalarScalarOperator>
{
    static double Of(T v) { return double(v); }
    static bool IsBlank(T) { return false; }
};

template <>
struct ColourScalar<ON_3fVector, VectorScalarOperator>
{
    // Without the clamp, a z just above 1 from rounding would make acos return NaN. The scalar
    // runs from -pi at z = -1 through -pi/2 at z = 0 to 0 at z = 1, so it rises with z.
    static double Of(const ON_3fVector& v) { return double(-std::acos(std::clamp(v.z, -1.0f, 1.0f))); }
    static bool IsBlank(const ON_3fVector& v) { return v.IsZero(); }
};

template <>
struct ColourScalar<ON_3dVector, VectorScalarOperator>
{
    static double Of(const ON_3dVector& v) { return -std::acos(std::clamp(v.z, -1.0, 1.0)); }
    static bool IsBlank(const ON_3dVector& v) { return v.IsZero(); }
};

// The tag's value is unused; its type selects T. The array is fetched by a reference cast, so a
// volume of another element type throws boost::bad_any_cast.
std::array<size_t, 3> Extents(const VymRasterImage3D& volume, auto tag)
{
    using T = typename decltype(tag)::type;
    const VoxelArray<T>& array = GetVolumeArray<T>(volume);
    return {array.shape()[0], array.shape()[1], array.shape()[2]};
}

// A new point set in the volume's model; in a model of its own, released at
// once, when the volume belongs to none.
boost::intrusive_ptr<VymPointSet> CreatePointSetFor(const VymRasterImage3D& volume)
{
    if (VymModel* model = volume.GetModel())
        return model->Create<VymPointSet>();
    // The returned pointer is made before this local is destroyed, so the point set is already
    // held when the model's reference is dropped.
    const boost::intrusive_ptr<VymModel> own = VymModel::CreateModel();
    return own->Create<VymPointSet>();
}

// The hue-ramp colour of s in [lo, hi] (lo < hi, all finite).
ON_Color RampColour(double s, double lo, double hi)
{
    double t = (s - lo) / (hi - lo);
    // With lo = -1.5e308 and hi = 1.5e308 the difference is infinite; halving each term first
    // keeps it finite, and s = 0 still gives t = 0.5.
    if (!std::isfinite(hi - lo))
        t = (s * 0.5 - lo * 0.5) / (hi * 0.5 - lo * 0.5); // the span overflows
    t = std::clamp(t, 0.0, 1.0);
    ON_Color colour;
    // Hue goes in as radians and falls as s rises: s = 5 in [3, 7] gives t = 0.5, hence 120
    // degrees, green.
    colour.SetHSV((1.0 - t) * 240.0 * ON_PI / 180.0, 1.0, 1.0);
    colour.SetAlpha(255);
    return colour;
}

void CheckVolume(const boost::intrusive_ptr<const VymRasterImage3D>& volume)
{
    if (!volume)
        throw std::invalid_argument("no volume given");
}

} // namespace

template <class T, class Operator>
boost::intrusive_ptr<VymPointSet> ScalarVoxelConverter<T, Operator>::Convert(
    boost::intrusive_ptr<const VymRasterImage3D> volume) const
{
    using Scalar = ColourScalar<T, Operator>;
    CheckVolume(volume);
    const boost::intrusive_ptr<VymPointSet> pointSet = CreatePointSetFor(*volume);
    const VoxelArrayView<const T> view = ViewOf(GetVolumeArray<T>(*volume));
    const std::array<size_t, 3> n = view.extent;
    const size_t count = VymIVoxel::VoxelCount(n);

    // Starting from reversed infinities lets the first finite scalar set both bounds: 3, 7, 5 end
    // as lo = 3, hi = 7. If no scalar is finite they stay infinite, but the ramp is then not
    // reached.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (size_t z = 0; z < n[2]; ++z)
        for (size_t y = 0; y < n[1]; ++y)
            for (size_t x = 0; x < n[0]; ++x)
            {
                const double s = Scalar::Of(view(x, y, z));
                if (std::isfinite(s))
                {
                    lo = std::min(lo, s);
                    hi = std::max(hi, s);
                }
            }

    std::vector<ON_3fPoint>& points = pointSet->GetModifiablePoints();
    std::vector<ON_Color>& colours = pointSet->GetModifiableColors();
    points.resize(count);
    colours.resize(count);
    // Must stay ahead of the divisions below, which would divide by a zero extent.
    if (count == 0)
        return pointSet;

    const ON_3dVector dx = volume->GetVectorX() / double(n[0]);
    const ON_3dVector dy = volume->GetVectorY() / double(n[1]);
    const ON_3dVector dz = volume->GetVectorZ() / double(n[2]);
    // Half a step along each axis moves from the outer corner to the first centre: X = (10, 0, 0)
    // with 5 voxels gives steps of 2 and offsets 1, 3, 5, 7, 9.
    ON_3dPoint slice = volume->GetOrigin() + (dx + dy + dz) / 2.0;
    size_t i = 0;
    // Positions come from repeated addition in double. Each row restarts from its slice's running
    // position, so rounding gathered along x does not carry into the next row.
    for (size_t z = 0; z < n[2]; ++z, slice = slice + dz)
    {
        ON_3dPoint row = slice;
        for (size_t y = 0; y < n[1]; ++y, row = row + dy)
        {
            ON_3dPoint p = row;
            for (size_t x = 0; x < n[0]; ++x, p = p + dx, ++i)
            {
                points[i] = ON_3fPoint(p);
                const T& element = view(x, y, z);
                const double s = Scalar::Of(element);
                // Past this test s is finite and lies within [lo, hi], as the first pass read the
                // same values. Equal bounds are handled before the ramp, which would otherwise
                // divide by zero.
                if (Scalar::IsBlank(element) || !std::isfinite(s))
                    colours[i] = ON_Color(0, 0, 0, 0);
                else if (lo == hi)
                    colours[i] = ON_Color(255, 255, 255, 255);
                else
                    colours[i] = RampColour(s, lo, hi);
            }
        }
    }
    return pointSet;
}

template <class V>
boost::intrusive_ptr<VymPointSet> VectorVoxelConverter<V>::Convert(boost::intrusive_ptr<const VymRasterImage3D> volume) const
{
    const boost::intrusive_ptr<VymPointSet> pointSet = ScalarVoxelConverter<V, VectorScalarOperator>().Convert(volume);
    CopyVectorVolumeToPointSetNormals(volume, pointSet);
    return pointSet;
}

// The number of normals comes from the vector volume, not from the points, so callers must pass a
// point set made from equal extents.
template <class V>
void VectorVoxelConverter<V>::CopyVectorVolumeToPointSetNormals(boost::intrusive_ptr<const VymRasterImage3D> volume,
                                                                boost::intrusive_ptr<VymPointSet> pointSet) const
{
    CheckVolume(volume);
    const VoxelArrayView<const V> view = ViewOf(GetVolumeArray<V>(*volume));
    std::vector<ON_3fVector>& normals = pointSet->GetModifiableNormals();
    normals.resize(VymIVoxel::VoxelCount(view.extent));
    size_t i = 0;
    // Going through ON_3dVector lets one expression serve both vector types; a float component
    // survives the detour unchanged.
    for (size_t z = 0; z < view.extent[2]; ++z)
        for (size_t y = 0; y < view.extent[1]; ++y)
            for (size_t x = 0; x < view.extent[0]; ++x)
                normals[i++] = ON_3fVector(ON_3dVector(view(x, y, z)));
}

template <class T, class V>
boost::intrusive_ptr<VymPointSet> ScalarVectorVoxelConverter<T, V>::Convert(
    boost::intrusive_ptr<const VymRasterImage3D> scalar, boost::intrusive_ptr<const VymRasterImage3D> vector) const
{
    CheckVolume(scalar);
    CheckVolume(vector);
    // Compared axis by axis, because equal totals are not enough: 2 x 3 x 4 and 4 x 3 x 2 both
    // hold 24 voxels but order them differently.
    if (Extents(*scalar, VoxelTypeTag<T>{}) != Extents(*vector, VoxelTypeTag<V>{}))
        throw std::runtime_error(VoxelErrors::kPointSetVolumesDiffer);
    const boost::intrusive_ptr<VymPointSet> pointSet = ScalarVoxelConverter<T, ScalarScalarOperator>().Convert(scalar);
    VectorVoxelConverter<V>().CopyVectorVolumeToPointSetNormals(vector, pointSet);
    return pointSet;
}

// The member templates are defined in this source file, so a combination used from elsewhere needs
// a line here to link.
template struct ScalarVoxelConverter<unsigned char, ScalarScalarOperator>;
template struct ScalarVoxelConverter<unsigned short, ScalarScalarOperator>;
template struct ScalarVoxelConverter<float, ScalarScalarOperator>;
template struct ScalarVoxelConverter<double, ScalarScalarOperator>;
template struct ScalarVoxelConverter<ON_3fVector, VectorScalarOperator>;
template struct ScalarVoxelConverter<ON_3dVector, VectorScalarOperator>;
template struct VectorVoxelConverter<ON_3fVector>;
template struct VectorVoxelConverter<ON_3dVector>;
template struct ScalarVectorVoxelConverter<unsigned char, ON_3fVector>;
template struct ScalarVectorVoxelConverter<unsigned char, ON_3dVector>;
template struct ScalarVectorVoxelConverter<unsigned short, ON_3fVector>;
template struct ScalarVectorVoxelConverter<unsigned short, ON_3dVector>;

std::shared_ptr<UnitaryVoxelConverter> CreateUnitaryVoxelConverter(boost::intrusive_ptr<const VymRasterImage3D> volume)
{
    CheckVolume(volume);
    std::shared_ptr<UnitaryVoxelConverter> converter;
    VisitVolumeType(*volume, [&](auto tag) {
        using T = typename decltype(tag)::type;
        // Chosen at compile time, so the scalar converter, which casts elements to double, is not
        // instantiated for vectors. The pointer stays empty if the visitor is not called.
        if constexpr (std::is_same_v<T, ON_3fVector> || std::is_same_v<T, ON_3dVector>)
            converter = std::make_shared<VectorVoxelConverter<T>>();
        else
            converter = std::make_shared<ScalarVoxelConverter<T, ScalarScalarOperator>>();
    });
    return converter;
}

std::shared_ptr<BinaryVoxelConverter> CreateBinaryVoxelConverter(boost::intrusive_ptr<const VymRasterImage3D> scalar,
                                                                 boost::intrusive_ptr<const VymRasterImage3D> vector)
{
    CheckVolume(scalar);
    CheckVolume(vector);
    // The return type is spelled out because the branches return different pointer types, or
    // nullptr.
    const auto forScalar = [&](auto scalarTag) -> std::shared_ptr<BinaryVoxelConverter> {
        using T = typename decltype(scalarTag)::type;
        if (vector->IsVolumeType<ON_3fVector>())
            return std::make_shared<ScalarVectorVoxelConverter<T, ON_3fVector>>();
        if (vector->IsVolumeType<ON_3dVector>())
            return std::make_shared<ScalarVectorVoxelConverter<T, ON_3dVector>>();
        return nullptr;
    };
    if (scalar->IsVolumeType<unsigned char>())
        return forScalar(VoxelTypeTag<unsigned char>{});
    if (scalar->IsVolumeType<unsigned short>())
        return forScalar(VoxelTypeTag<unsigned short>{});
    return nullptr;
}

boost::intrusive_ptr<VymPointSet> ConvertToPointSet(boost::intrusive_ptr<const VymRasterImage3D> volume)
{
    const std::shared_ptr<UnitaryVoxelConverter> converter = CreateUnitaryVoxelConverter(volume);
    return converter ? converter->Convert(volume) : nullptr;
}

boost::intrusive_ptr<VymPointSet> ConvertToPointSet(boost::intrusive_ptr<const VymRasterImage3D> scalar,
                                                    boost::intrusive_ptr<const VymRasterImage3D> vector)
{
    // Sizes are compared only inside Convert, so an unsupported pair of differing extents yields
    // an empty pointer, not an error.
    const std::shared_ptr<BinaryVoxelConverter> converter = CreateBinaryVoxelConverter(scalar, vector);
    return converter ? converter->Convert(scalar, vector) : nullptr;
}

} // namespace Vy
