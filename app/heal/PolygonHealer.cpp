#include "app/heal/PolygonHealer.h"

#include "app/heal/BlockSparseFloatVolume.h"
#include "app/heal/DistanceOffsetVolume.h"
#include "app/heal/HealJobMessages.h"
#include "app/heal/HealPhaseObserver.h"
#include "app/heal/OuterShellExtraction.h"
#include "app/heal/OutsideRegion.h"
#include "app/heal/PolygonToVoxelUtil.h"
#include "app/heal/PolygonToVoxel_OpenGL.h"
#include "core/base/UserText.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"
#include "ui/CancelException.h"
#include "volume/polygonize/ExecutePolygonizeThread.h"
#include "volume/polygonize/PolygonizeStrings.h"

#include <boost/any.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr const wchar_t* kUnexpectedErrorText = L"予期せぬエラーが発生しました";

// The record of one step of the healer run under a progress dialog. The work
// catches everything, as the dialog shows its text and only a clean run is
// marked succeeded; what it caught is kept, and ThrowIfFailed raises it again
// on the calling thread once the dialog has closed.
class HealStepStatus : public VyUI::ProgressStatusBase
{
public:
    // A stopped step (not succeeded, nothing thrown): CancelException; a
    // failed one: what its work threw.
    void ThrowIfFailed() const
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        if (!IsSucceeded())
            throw VyUI::CancelException();
    }

protected:
    template <class Body>
    void RunCatchingAll(Body&& body)
    {
        try {
            body();
        } catch (const std::exception& error) {
            std::wstring text;
            if (HealJobText::MemoryShortageOf(error) != HealJobText::MemoryShortage::None)
                text = HealJobText::kOutOfMemory;
            else
                text = Vy::UserText(error.what());
            SetStatusText(text);
            SetSucceeded(false);
            m_failure = std::current_exception();
        } catch (...) {
            SetStatusText(kUnexpectedErrorText);
            SetSucceeded(false);
            std::string text;
            Vy::ConvertUnicode2MBS(kUnexpectedErrorText, text);
            m_failure = std::make_exception_ptr(std::runtime_error(text));
        }
        SetFinished();
    }

private:
    std::exception_ptr m_failure;
};

// The voxelisation step: `work` runs the voxeliser on the dialog's record.
class HealVoxelizeStatus : public HealStepStatus
{
public:
    using Work = std::function<void(VyUI::ProgressStatusBase*)>;

    explicit HealVoxelizeStatus(Work work) : m_work(std::move(work)) { SetDialogTitle(L"ボクセル化実行中"); }

    static UINT Run(void* parameter)
    {
        auto& status = *static_cast<HealVoxelizeStatus*>(parameter);
        status.RunCatchingAll([&status] {
            status.m_work(&status);
            if (!status.IsRequestStop())
                status.SetSucceeded(true);
        });
        return 0;
    }

private:
    Work m_work;
};

class PolygonizeProgressStatus : public HealStepStatus
{
public:
    explicit PolygonizeProgressStatus(std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes)
        : m_meshes(std::move(meshes))
    {
        SetDialogTitle(Vy::LoadResourceString(VyDicom::IDS_CONVERTING_TO_POLYGON));
        SetStatusText(L"ポリゴン最外殻抽出中");
        EnableStop(false);
        SetSnakeMode(true);
    }

    static UINT Run(void* parameter)
    {
        auto& status = *static_cast<PolygonizeProgressStatus*>(parameter);
        status.RunCatchingAll([&status] {
            std::array<uint64_t, 2> counts{0, 0};
            status.m_outerShells = ExtractOuterShells(status.m_meshes, counts);
            status.SetSucceeded(true);
        });
        return 0;
    }

    const std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& GetOuterShells() const { return m_outerShells; }

private:
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> m_meshes;
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> m_outerShells;
};

class PolygonHealerBinary : public PolygonHealer
{
public:
    PolygonHealerBinary(const std::array<int, 3>& counts, const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh)
        : PolygonHealer(counts, mesh)
    {
    }

protected:
    void PostProcessVoxel(boost::intrusive_ptr<Vy::VymRasterImage3D> image) override
    {
        FillVoxelInside(boost::any_cast<UCharVolume&>(image->GetModifiableAnyVolumes()));
    }
    int GetVoxelMethod() const override { return PolygonToVoxelStrategy::Binary; }
};

class PolygonHealerDistance : public PolygonHealer
{
public:
    PolygonHealerDistance(const std::array<int, 3>& counts, const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh)
        : PolygonHealer(counts, mesh)
    {
    }

protected:
    int GetVoxelMethod() const override { return PolygonToVoxelStrategy::Distance; }
};

class PolygonHealerDistanceOffset : public PolygonHealer
{
public:
    PolygonHealerDistanceOffset(const std::array<int, 3>& counts, const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh)
        : PolygonHealer(counts, mesh)
    {
    }

protected:
    int GetVoxelMethod() const override { return PolygonToVoxelStrategy::DistanceOffset; }

    // The distances are measured where the marching cubes read them, near
    // the mesh (every voxel within the level plus one voxel edge of it), and
    // kept in a block-sparse volume (memory only there); every other voxel
    // reads the far value. No shell is drawn: the surface at the level is the
    // one of the exact distances everywhere.
    //
    // Of that surface only the outer part is made: the sheets between the
    // outside (OutsideRegion: the voxels beyond the level joined to the
    // grid's border) and the rest, so those around cavities and around the
    // holes the offset closes are never made. When that is one piece, it is
    // the outer shell itself (the largest piece, holding every other one).
    // Of several pieces (several bodies) the outer-shell selection keeps
    // more than the outside's sheets (a piece in one body's cavity stays
    // unless every kept piece holds it), so then the whole surface is made
    // for it.
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> ExtractSurface() override
    {
        const boost::intrusive_ptr<Vy::VymRasterImage3D> grid = MakeGridImage();
        const std::array<std::size_t, 3> extents = GridExtents();
        const VyDicom::PolygonizeFrame frame{grid->GetOrigin(), grid->GetVectorX(), grid->GetVectorY(),
                                             grid->GetVectorZ(), 0.0};
        VyDicom::PolygonizeOptions options = HealPolygonizeOptions();
        options.iso = CalcDistanceOffsetLevel(frame.x, frame.y, frame.z, extents);
        std::unique_ptr<BlockSparseFloatVolume> distances;
        HealVoxelizeStatus status([&](VyUI::ProgressStatusBase* progress) {
            const HealPhaseScope phase(m_pObserver, HealPhase::Distance);
            distances = CreateBandDistanceOffsetVolume(m_pMesh, grid, extents, options.iso, progress);
        });
        VyUI::RunLockedUnderProgressDialog(&HealVoxelizeStatus::Run, &status);
        status.ThrowIfFailed();
        const HealPhaseScope phase(m_pObserver, HealPhase::MarchingCubes);
        std::wstring error;
        boost::intrusive_ptr<Vy::VyaMeshPrimitive> outer;
        {
            const OutsideRegion outside(*distances, options.iso);
            outer = PolygonizedOrThrow(
                VyDicom::ExecutePolygonizeThread(OuterSurfaceSource(*distances, outside), frame, options, &error),
                error);
        }
        m_bOuterShellMade = CountPiecesJoinedAtVertices(*outer) <= 1;
        if (m_bOuterShellMade)
            return outer;
        outer.reset();
        return PolygonizedOrThrow(VyDicom::ExecutePolygonizeThread(*distances, frame, options, &error), error);
    }

    // Keeps the outermost shell of the one extracted surface: the outer
    // surface made as one piece when it is a closed piece of positive volume,
    // as the outer-shell selection would keep it (nothing else), or what the
    // selection keeps of the whole surface.
    void PostProcessMesh() override
    {
        if (m_results.size() != 1)
            return;
        boost::intrusive_ptr<Vy::VyaMesh> shared(new Vy::VyaMesh);
        m_results.front()->ShallowCopy(shared);
        m_results.clear();
        const HealPhaseScope phase(m_pObserver, HealPhase::OuterShell);
        if (m_bOuterShellMade) {
            if (shared->GetVertexIndexArray() && !shared->GetVertexIndexArray()->empty() &&
                shared->CalcVolume(ON_3dPoint(0.0, 0.0, 0.0)) > 0.0)
                m_results.push_back(shared);
            return;
        }
        PolygonizeProgressStatus status({shared});
        VyUI::RunLockedUnderProgressDialog(&PolygonizeProgressStatus::Run, &status);
        status.ThrowIfFailed();
        for (const auto& shell : status.GetOuterShells())
            m_results.push_back(shell);
    }

private:
    bool m_bOuterShellMade = false;   // the extracted surface is the outer surface, one piece
};

} // namespace

PaddedGrid CalcPaddedGrid(const ON_BoundingBox& box, const std::array<int, 3>& counts,
                          const std::array<int, 3>& margins)
{
    const ON_BoundingBox grown = CalcPaddedBox(box, counts.data(), margins.data());
    const ON_3dVector extent = grown.m_max - grown.m_min;
    return PaddedGrid{grown.m_min, ON_3dVector(extent.x, 0, 0), ON_3dVector(0, extent.y, 0),
                      ON_3dVector(0, 0, extent.z)};
}

std::array<int, 3> CalcHealMargins(const ON_BoundingBox& box, const std::array<int, 3>& counts)
{
    // The voxel edges before the margins, u; the grid's own are up to 0.5 %
    // longer (CalcPaddedBox). With m margin voxels along an axis the first
    // voxel centre lies 1.005 m u_i less half an edge, more than
    // (1.005 m - 0.5025) u_i, beyond the box, and the level is at most
    // 0.6 x 1.005 |u|: m >= 0.6 |u| / u_i + 1.5 holds the level and one edge
    // (at most 1.005 u_i) of that axis.
    std::array<int, 3> margins{kHealMargin, kHealMargin, kHealMargin};
    const ON_3dVector extent = box.m_max - box.m_min;
    double u[3];
    for (int i = 0; i < 3; ++i) {
        if (counts[i] <= 0)
            return margins;   // refused with the padded box
        u[i] = extent[i] / counts[i];
    }
    const double diagonal = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
    // Beyond this the grid could not be held anyway; its extents still fit
    // in an int, so it is refused for its memory, not wrapped round.
    constexpr double kMostMargin = 1 << 28;
    for (int i = 0; i < 3; ++i) {
        if (!(u[i] > 0.0) || !std::isfinite(diagonal))
            continue;
        const double needed = std::ceil(0.6 * diagonal / u[i] + 1.5);
        if (needed > kHealMargin)
            margins[i] = static_cast<int>(std::min(needed, kMostMargin));
    }
    return margins;
}

ON_3dVector HealGrid::Pitch() const
{
    return ON_3dVector(x.x / static_cast<double>(extents[0]), y.y / static_cast<double>(extents[1]),
                       z.z / static_cast<double>(extents[2]));
}

HealGrid CalcHealGrid(const ON_BoundingBox& box, const std::array<int, 3>& counts)
{
    HealGrid grid;
    grid.margins = CalcHealMargins(box, counts);
    static_cast<PaddedGrid&>(grid) = CalcPaddedGrid(box, counts, grid.margins);
    for (int i = 0; i < 3; ++i)
        grid.extents[i] = static_cast<std::size_t>(counts[i]) + 2 * static_cast<std::size_t>(grid.margins[i]);
    return grid;
}

PolygonHealer::PolygonHealer(const std::array<int, 3>& counts, boost::intrusive_ptr<const Vy::VyaMeshPrimitive> mesh)
    : m_pMesh(std::move(mesh)), m_counts(counts)
{
    if (!m_pMesh)
        throw std::invalid_argument("PolygonHealer: no mesh to heal");
}

PolygonHealer::~PolygonHealer() = default;

void PolygonHealer::PostProcessVoxel(boost::intrusive_ptr<Vy::VymRasterImage3D> /*image*/) {}

void PolygonHealer::PostProcessMesh() {}

boost::intrusive_ptr<Vy::VymRasterImage3D> PolygonHealer::MakeGridImage()
{
    if (!m_pModel)
        m_pModel = Vy::VymModel::CreateModel();
    boost::intrusive_ptr<Vy::VymRasterImage3D> image = m_pModel->Create<Vy::VymRasterImage3D>();
    const HealGrid grid = Grid();
    image->SetOrigin(grid.origin);
    image->SetVectors(grid.x, grid.y, grid.z);
    return image;
}

const HealGrid& PolygonHealer::Grid() const
{
    if (!m_grid) {
        ON_BoundingBox box;
        m_pMesh->CalcBoundingBox(box);
        m_grid = CalcHealGrid(box, m_counts);
    }
    return *m_grid;
}

std::array<std::size_t, 3> PolygonHealer::GridExtents() const
{
    return Grid().extents;
}

boost::intrusive_ptr<Vy::VymRasterImage3D> PolygonHealer::AllocateVolume()
{
    const HealPhaseScope allocation(m_pObserver, HealPhase::Allocate);
    boost::intrusive_ptr<Vy::VymRasterImage3D> image = MakeGridImage();
    AllocateVoxelVolume(*image, m_counts, Grid().margins);
    return image;
}

boost::intrusive_ptr<Vy::VymRasterImage3D> PolygonHealer::Voxelize()
{
    boost::intrusive_ptr<Vy::VymRasterImage3D> image = AllocateVolume();
    const int method = GetVoxelMethod();
    HealVoxelizeStatus status([&](VyUI::ProgressStatusBase* progress) {
        PolygonToVoxel_OpenGL voxelizer(m_pObserver);
        voxelizer.Voxelize(m_pMesh, image, static_cast<PolygonToVoxelStrategy::VoxelMethod>(method), progress);
    });
    VyUI::RunLockedUnderProgressDialog(&HealVoxelizeStatus::Run, &status);
    status.ThrowIfFailed();
    return image;
}

VyDicom::PolygonizeOptions PolygonHealer::HealPolygonizeOptions()
{
    VyDicom::PolygonizeOptions options;   // marching cubes, no z offset, world coordinates
    // Every vertex stays a thousandth of its voxel edge off the grid points:
    // no vertices merge (which could pinch an edge between four triangles),
    // and none lies so close to another that single precision, in which the
    // result is written, makes them one or a triangle collinear (a voxel
    // spans many thousand steps of single precision wherever the job heals).
    options.cornerMargin = 1e-3;
    return options;
}

boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonHealer::PolygonizedOrThrow(
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh, const std::wstring& error)
{
    // The grid always has two voxels and more along each axis, so a missing
    // mesh without a text was stopped.
    if (!mesh && error.empty())
        throw VyUI::CancelException();
    // Memory ran out: the caller tells it in its own words.
    if (!mesh && error == VyDicom::kMemoryNotEnough)
        throw std::bad_alloc();
    if (!mesh) {
        std::string text;
        Vy::ConvertUnicode2MBS(error, text);
        throw std::runtime_error(text);
    }
    return mesh;
}

boost::intrusive_ptr<Vy::VyaMeshPrimitive> PolygonHealer::ExtractSurface()
{
    boost::intrusive_ptr<Vy::VymRasterImage3D> image = Voxelize();
    m_pVolume = image;
    PostProcessVoxel(image);

    VyDicom::PolygonizeOptions options = HealPolygonizeOptions();
    switch (GetVoxelMethod()) {
    case PolygonToVoxelStrategy::Distance:
        options.iso = 0.0;
        options.flipSign = true;
        options.withAir = true;
        break;
    case PolygonToVoxelStrategy::DistanceOffset:
        options.iso = CalcDistanceOffsetLevel(image);
        break;
    case PolygonToVoxelStrategy::Binary:
        options.iso = 127.0;
        options.flipSign = true;
        options.withAir = true;
        break;
    default: throw std::runtime_error("Unsupported PolygonToVoxelStrategy::VoxelMethod.");
    }
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh;
    {
        const HealPhaseScope phase(m_pObserver, HealPhase::MarchingCubes);
        std::wstring error;
        mesh = PolygonizedOrThrow(VyDicom::ExecutePolygonizeThread(image, options, &error), error);
    }
    // Nothing reads the volume once it is polygonised, and it is the largest
    // allocation of the whole road (four bytes per voxel): the outer shell
    // and the caller's checks run without it.
    image.reset();
    m_pVolume.reset();
    return mesh;
}

PolygonHealer::MeshList PolygonHealer::Heal()
{
    m_results.push_back(ExtractSurface());
    PostProcessMesh();
    return m_results;
}

std::unique_ptr<PolygonHealer> CreatePolygonHealer(int healerType, const std::array<int, 3>& counts,
                                                   const boost::intrusive_ptr<const Vy::VyaMeshPrimitive>& mesh)
{
    switch (healerType) {
    case HealerType::PolygonHealerBinary: return std::make_unique<PolygonHealerBinary>(counts, mesh);
    case HealerType::PolygonHealerDistanceOffset: return std::make_unique<PolygonHealerDistanceOffset>(counts, mesh);
    case HealerType::PolygonHealerDistance: return std::make_unique<PolygonHealerDistance>(counts, mesh);
    default: throw std::runtime_error("Unsupported HealerType.");
    }
}
