/*
 * Turns a voxel volume into a triangle mesh by building one polygoniser object that is at once the
 * job, its progress record and the holder of its result. The public entries fill in the options
 * and construct the polygoniser for the element type and the method; the constructor reads the
 * array's layout and rejects bad input by throwing, which the entry turns into the error text.
 * RunUnderProgress then hands the object to RunPolygonizer, which calls Execute and turns
 * exceptions of the run into m_strError. Execute lets the algorithm work in grid coordinates and
 * moves the vertices to the world afterwards, unless the scaled and centred frame was asked for.
 * The voxels or the slice source are only referred to, so they must outlive the run.
 */
#include "volume/polygonize/ExecutePolygonizeThread.h"

#include "core/base/StringUtil.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/mfc/CException.h"
#include "ui/ProgressStatusBase.h"
#include "volume/polygonize/PolygonizeByMarchingCubes.h"
#include "volume/polygonize/PolygonizeByMarchingTetrahedra.h"
#include "volume/polygonize/PolygonizeStrings.h"

#include <array>
#include <climits>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

namespace VyDicom {

namespace {

// A null text gives an empty string instead of reaching the conversion.
std::wstring WideText(const char* text)
{
    std::wstring wide;
    Vy::ConvertMBS2Unicode(text ? text : "", wide);
    return wide;
}

// The polygoniser is the progress record of its run.
class Polygonizer : public VyUI::ProgressStatusBase
{
public:
    // options.iso already holds the volume's offset.
    explicit Polygonizer(const PolygonizeOptions& options)
        : m_dIso(options.iso), m_dZOffset(options.zOffset), m_bFlipSign(options.flipSign),
          m_bScaledCentred(options.scaledCentred), m_bWithAir(options.withAir), m_dCornerMargin(options.cornerMargin)
    {
        SetDialogTitle(Vy::LoadResourceString(IDS_CONVERTING_TO_POLYGON));
    }

    // Returning null without throwing also counts as failure: RunPolygonizer then leaves
    // m_strError empty, which is how a stopped run or a grid too small for a cell differs from an
    // error.
    virtual boost::intrusive_ptr<Vy::VyaMeshPrimitive> Execute() = 0;

    // Set by Execute and handed out by RunUnderProgress only when the run succeeded.
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> m_pResult;
    std::wstring m_strError;
    const double m_dIso;
    const double m_dZOffset;
    const bool m_bFlipSign;
    const bool m_bScaledCentred;
    const bool m_bWithAir;
    const double m_dCornerMargin;
};

// The grid's place in the world and the progress protocol, for either
// algorithm and any way of reading the grid.
template <class Algorithm>
class PlacedPolygonizer : public Polygonizer, public Algorithm::ProgressListener
{
public:
    // The base class receives the options with the offset already in iso, while the body checks
    // the caller's own options. The check reads only fields that the offset leaves alone.
    PlacedPolygonizer(const PolygonizeFrame& frame, const std::array<int, 3>& counts,
                      const PolygonizeOptions& options)
        : Polygonizer(WithOffset(frame.offset, options))
    {
        // Throws during construction, so the entry reports it and no progress dialog is started.
        CheckFrame(frame, options);
        m_origin = frame.origin;
        // A whole-volume axis over its voxel count is one voxel step: an axis of length 100 with
        // 200 voxels gives steps of 0.5. An empty axis is divided by 1, which avoids a division by
        // zero.
        m_vecX = frame.x / (counts[0] > 0 ? counts[0] : 1);
        m_vecY = frame.y / (counts[1] > 0 ? counts[1] : 1);
        m_vecZ = frame.z / (counts[2] > 0 ? counts[2] : 1);
    }

    boost::intrusive_ptr<Vy::VyaMeshPrimitive> Execute() override
    {
        // Unit spacing keeps the algorithm's vertices in grid coordinates, which MoveToWorld
        // needs. Real step lengths are used only when no world transform follows; applying both
        // would scale the mesh twice.
        double sx = 1, sy = 1, sz = 1;
        if (m_bScaledCentred) {
            sx = m_vecX.Length();
            sy = m_vecY.Length();
            sz = m_vecZ.Length();
        }
        m_pResult = Polygonize(sx, sy, sz);
        // Null comes back for a stopped run or too few voxels, so it must be tested before the
        // vertex array is touched.
        if (!m_pResult)
            return nullptr;
        if (!m_bScaledCentred) {
            MoveToWorld(*m_pResult->GetModifiableVertexArray());
            // Axes of negative determinant (a volume mirrored by a transform)
            // mirror the grid's surface too: turned back, it faces out again.
            if (ON_DotProduct(ON_CrossProduct(m_vecX, m_vecY), m_vecZ) < 0.0)
                m_pResult->ReverseFaces(false);
        }
        return m_pResult;
    }

    // Called by the algorithm between pieces of work. Returning false asks it to give up, and the
    // marching cubes then return null. With 10 slices they report 1 to 9 of 10, or 0 to 10 of 10
    // when the air layer is on.
    bool OnProgress(int done, int total) override
    {
        SetCurStep(static_cast<uint64_t>(static_cast<int64_t>(done)));
        SetTotalSteps(static_cast<uint64_t>(static_cast<int64_t>(total)));
        return !IsRequestStop();
    }

protected:
    // The spacing is the voxel step lengths for the scaled and centred frame, and 1 on each axis
    // otherwise.
    virtual boost::intrusive_ptr<Vy::VyaMeshPrimitive> Polygonize(double sx, double sy, double sz) = 0;

    // The marching cubes' options of this run.
    PolygonizeByMarchingCubes::Options CubesOptions(double sx, double sy, double sz)
    {
        PolygonizeByMarchingCubes::Options options;
        options.spacing = {sx, sy, sz};
        options.iso = m_dIso;
        options.zOffset = m_dZOffset;
        options.flipSign = m_bFlipSign;
        options.scaledCentred = m_bScaledCentred;
        options.withAir = m_bWithAir;
        options.cornerMargin = m_dCornerMargin;
        // The polygoniser listens to its own run, so Stop requests reach the algorithm through
        // OnProgress.
        options.listener = this;
        return options;
    }

    ON_3dPoint m_origin;
    ON_3dVector m_vecX, m_vecY, m_vecZ;   // one voxel step along each axis

private:
    // The parts of the frame that place the vertices must be finite: the
    // origin in world coordinates, the axes, the z offset.
    static void CheckFrame(const PolygonizeFrame& frame, const PolygonizeOptions& options)
    {
        const auto finite = [](const auto& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
        // The origin is left out for the scaled and centred frame because only MoveToWorld uses
        // it. The axes are checked in both cases, since their lengths become the spacing there.
        if ((!options.scaledCentred && !finite(frame.origin)) || !finite(frame.x) || !finite(frame.y) ||
            !finite(frame.z) || !std::isfinite(options.zOffset))
            throw std::runtime_error(kFrameNotFinite);
    }

    // The options with the volume's offset added to the iso value.
    static PolygonizeOptions WithOffset(double offset, PolygonizeOptions options)
    {
        // The options are taken by value, so the caller's iso stays as it was. An iso of 100 with
        // an offset of 24 compares the elements with 124.
        options.iso += offset;
        return options;
    }

    // Grid point (i, j, k) to the centre of voxel (i, j, k).
    void MoveToWorld(std::vector<ON_3dPoint>& vertices) const
    {
        // Half a step along each axis moves from the volume's corner to the centre of the first
        // voxel. With the origin at 0 and steps of 0.5, grid point 0 lands at 0.25 and grid point
        // 3 at 1.75.
        const ON_3dPoint base = m_origin + (m_vecX + m_vecY + m_vecZ) * 0.5;
        // A signed count, because OpenMP 2.0 loops accept only signed loop variables.
        const ptrdiff_t count = static_cast<ptrdiff_t>(vertices.size());
#pragma omp parallel for schedule(static) if (count >= kMinParallelItems)
        for (ptrdiff_t i = 0; i < count; ++i) {
            ON_3dPoint& v = vertices[static_cast<size_t>(i)];
            // Each iteration reads and writes only its own vertex, so the threads need no locking.
            // The right side is complete before v is overwritten.
            v = base + m_vecX * v.x + m_vecY * v.y + m_vecZ * v.z;
        }
    }
};

PolygonizeFrame FrameOf(const Vy::VymRasterImage3D& volume)
{
    return PolygonizeFrame{volume.GetOrigin(), volume.GetVectorX(), volume.GetVectorY(), volume.GetVectorZ(),
                           static_cast<double>(volume.GetOffset())};
}

// The counts of the image's array of element type T (boost::bad_any_cast for
// another type, std::overflow_error beyond int).
template <class T>
std::array<int, 3> CountsOf(const Vy::VymRasterImage3D& volume)
{
    // Casting to a const reference reads the array in place; casting to a value would copy all the
    // voxels.
    const auto& array = boost::any_cast<const boost::multi_array<T, 3>&>(volume.GetAnyVolumes());
    std::array<int, 3> counts{};
    for (int i = 0; i < 3; ++i) {
        // Tested before the narrowing below, which would otherwise yield a wrong count.
        if (array.shape()[i] > static_cast<size_t>(INT_MAX))
            throw std::overflow_error("voxel count too large");
        counts[i] = static_cast<int>(array.shape()[i]);
    }
    return counts;
}

// A polygoniser of a raster image's array.
template <class T, class Algorithm>
class PolygonizerImpl : public PlacedPolygonizer<Algorithm>
{
public:
    PolygonizerImpl(const Vy::VymRasterImage3D& volume, const PolygonizeOptions& options)
        : PlacedPolygonizer<Algorithm>(FrameOf(volume), CountsOf<T>(volume), options)
    {
        const auto& array = boost::any_cast<const boost::multi_array<T, 3>&>(volume.GetAnyVolumes());
        // In a boost::multi_array, origin() is the address of index (0, 0, 0), which is not the
        // first element when the index bases are not zero. The loop adds base times stride per
        // axis: a base of 1 with a stride of 4 moves the pointer by 4 elements.
        m_pVoxels = array.origin();
        for (int i = 0; i < 3; ++i)
            m_pVoxels += array.index_bases()[i] * array.strides()[i];
        // These casts cannot overflow, because CountsOf has already run for the base class and
        // thrown for larger extents.
        m_layout.nx = static_cast<int>(array.shape()[0]);
        m_layout.ny = static_cast<int>(array.shape()[1]);
        m_layout.nz = static_cast<int>(array.shape()[2]);
        // Taking the strides from the array lets the algorithm read any storage order without a
        // copy.
        m_layout.strideX = array.strides()[0];
        m_layout.strideY = array.strides()[1];
        m_layout.strideZ = array.strides()[2];
    }

protected:
    const T* m_pVoxels = nullptr;   // not owned; valid while the caller holds the volume
    GridLayout m_layout;
};

template <class T>
class PolygonizerCubes : public PolygonizerImpl<T, PolygonizeByMarchingCubes>
{
public:
    using PolygonizerImpl<T, PolygonizeByMarchingCubes>::PolygonizerImpl;

protected:
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> Polygonize(double sx, double sy, double sz) override
    {
        // The explicit this-> is required because the members belong to a base class that depends
        // on T.
        return PolygonizeByMarchingCubes::Execute(this->m_pVoxels, this->m_layout, this->CubesOptions(sx, sy, sz));
    }
};

// Marching cubes over a grid read through its source.
class PolygonizerCubesOfSlices : public PlacedPolygonizer<PolygonizeByMarchingCubes>
{
public:
    // Keeps a reference to the source, which therefore has to live until the run is over. The
    // counts are read here for the voxel steps, and the algorithm asks for them again when it
    // runs.
    PolygonizerCubesOfSlices(const PolygonizeSliceSource& source, const PolygonizeFrame& frame,
                             const PolygonizeOptions& options)
        : PlacedPolygonizer<PolygonizeByMarchingCubes>(frame, source.Counts(), options), m_source(source)
    {
    }

protected:
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> Polygonize(double sx, double sy, double sz) override
    {
        return PolygonizeByMarchingCubes::Execute(m_source, CubesOptions(sx, sy, sz));
    }

private:
    const PolygonizeSliceSource& m_source;   // not owned
};

template <class T>
class PolygonizerTetrahedra : public PolygonizerImpl<T, PolygonizeByMarchingTetrahedra>
{
public:
    PolygonizerTetrahedra(const Vy::VymRasterImage3D& volume, const PolygonizeOptions& options, bool split4)
        : PolygonizerImpl<T, PolygonizeByMarchingTetrahedra>(volume, options), m_bSplit4(split4)
    {
        // Runs after the base class is built, so a frame that is not finite is reported before
        // this combination.
        if (options.withAir)
            throw std::runtime_error(kTetrahedraWithAir);
    }

protected:
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> Polygonize(double sx, double sy, double sz) override
    {
        return PolygonizeByMarchingTetrahedra::Execute(this->m_pVoxels, this->m_layout, sx, sy, sz, this->m_dIso,
                                                       this->m_dZOffset, this->m_bFlipSign,
                                                       this->m_bScaledCentred, m_bSplit4, this);
    }

private:
    const bool m_bSplit4;
};

template <class T>
std::shared_ptr<Polygonizer> CreateFor(const Vy::VymRasterImage3D& volume, const PolygonizeOptions& options)
{
    // There is no default case: a value outside the enumeration leaves the switch and reaches the
    // throw below it.
    switch (options.method) {
    case MarchingCubes:
        return std::make_shared<PolygonizerCubes<T>>(volume, options);
    case MarchingTetrahedraSplit2:
    case MarchingTetrahedraSplit4:
        return std::make_shared<PolygonizerTetrahedra<T>>(volume, options,
                                                          options.method == MarchingTetrahedraSplit4);
    }
    throw std::runtime_error(kInvalidMarchingType);
}

// The type chosen here must match the array's element type exactly, since the constructors cast to
// that very array type and would throw otherwise.
std::shared_ptr<Polygonizer> CreatePolygonizer(const Vy::VymRasterImage3D& volume, const PolygonizeOptions& options)
{
    if (volume.IsVolumeType<unsigned char>())
        return CreateFor<unsigned char>(volume, options);
    if (volume.IsVolumeType<unsigned short>())
        return CreateFor<unsigned short>(volume, options);
    if (volume.IsVolumeType<float>())
        return CreateFor<float>(volume, options);
    if (volume.IsVolumeType<double>())
        return CreateFor<double>(volume, options);
    throw std::runtime_error(kUnsupportedVoxelType);
}

UINT RunPolygonizer(void* record)
{
    // The pointer must have been converted from a Polygonizer*, as RunUnderProgress does. A cast
    // from void* adjusts no address, so the address of another base of the same object would be
    // misread.
    auto* polygonizer = static_cast<Polygonizer*>(record);
    // Cleared first, so that an exception at any later step leaves the run marked as failed.
    polygonizer->SetSucceeded(false);
    try {
        polygonizer->SetStatusText(Vy::LoadResourceString(IDS_CONVERTING_TO_POLYGON));
        polygonizer->SetSucceeded(polygonizer->Execute() != nullptr);
    } catch (const std::bad_alloc&) {
        polygonizer->m_strError = kMemoryNotEnough;
    } catch (CException& e) {
        // Before std::exception: the framework's exceptions derive from it.
        wchar_t message[255] = {};
        // The buffer starts zeroed, so a call that writes no text appends an empty string.
        e.GetErrorMessage(message, 255);
        polygonizer->m_strError += message;
    } catch (CException* e) {
        wchar_t message[255] = {};
        e->GetErrorMessage(message, 255);
        polygonizer->m_strError += message;
        // MFC exceptions thrown by pointer are released by their catcher through Delete(), after
        // the message has been read.
        e->Delete();
    } catch (const std::exception& e) {
        // A text set earlier in the run is kept in preference to the general one.
        if (polygonizer->m_strError.empty())
            polygonizer->m_strError = WideText(e.what());
    } catch (...) {
        if (polygonizer->m_strError.empty())
            polygonizer->m_strError = kUnknownError;
    }
    // The handlers above fall through to here, so a failed run is marked finished just like a
    // successful one.
    polygonizer->SetFinished();
    return 0;
}

// Runs the polygoniser on the calling thread under its progress dialog; its
// mesh, or null with its error text.
boost::intrusive_ptr<Vy::VyaMeshPrimitive> RunUnderProgress(Polygonizer& polygonizer, std::wstring* error)
{
    VyUI::RunLockedUnderProgressDialog(RunPolygonizer, &polygonizer);
    if (polygonizer.IsSucceeded())
        return polygonizer.m_pResult;
    // Reached only on failure, so the caller's string is left untouched on success.
    if (error)
        *error = polygonizer.m_strError;
    return nullptr;
}

} // namespace

boost::intrusive_ptr<Vy::VyaMeshPrimitive> ExecutePolygonizeThread(
    boost::intrusive_ptr<const Vy::VymRasterImage3D> image, double iso, double zOffset, bool flipSign,
    bool scaledCentred, bool withAir, MarchingMethod method, std::wstring* error)
{
    // cornerMargin has no positional parameter and keeps its default of 0, so coinciding vertices
    // are merged.
    PolygonizeOptions options;
    options.iso = iso;
    options.zOffset = zOffset;
    options.flipSign = flipSign;
    options.scaledCentred = scaledCentred;
    options.withAir = withAir;
    options.method = method;
    return ExecutePolygonizeThread(std::move(image), options, error);
}

// The image is held by value: this reference keeps the voxels alive while the polygoniser reads
// them through a bare pointer.
boost::intrusive_ptr<Vy::VyaMeshPrimitive> ExecutePolygonizeThread(
    boost::intrusive_ptr<const Vy::VymRasterImage3D> image, const PolygonizeOptions& options, std::wstring* error)
{
    if (!image) {
        if (error)
            *error = WideText(kNoVolume);
        return nullptr;
    }
    std::shared_ptr<Polygonizer> polygonizer;
    // Only construction needs this handler; RunPolygonizer catches what the run itself throws.
    try {
        polygonizer = CreatePolygonizer(*image, options);
    } catch (const std::exception& e) {
        if (error)
            *error = WideText(e.what());
        return nullptr;
    }

    return RunUnderProgress(*polygonizer, error);
}

boost::intrusive_ptr<Vy::VyaMeshPrimitive> ExecutePolygonizeThread(const PolygonizeSliceSource& source,
                                                                  const PolygonizeFrame& frame,
                                                                  const PolygonizeOptions& options,
                                                                  std::wstring* error)
{
    // Tested before the source is asked for anything.
    if (options.method != MarchingCubes) {
        if (error)
            *error = WideText(kInvalidMarchingType);
        return nullptr;
    }
    // The optional lets the object be built inside the try block, where its constructor may throw,
    // and still exist for the run after it.
    std::optional<PolygonizerCubesOfSlices> polygonizer;
    try {
        polygonizer.emplace(source, frame, options);
    } catch (const std::exception& e) {
        if (error)
            *error = WideText(e.what());
        return nullptr;
    }
    return RunUnderProgress(*polygonizer, error);
}

} // namespace VyDicom
