#include "app/heal/PolygonHealer.h"

#include "app/heal/OuterShellExtraction.h"
#include "app/heal/PolygonToVoxelUtil.h"
#include "app/heal/PolygonToVoxel_OpenGL.h"
#include "app/heal/VoxelVolumeUtil.h"
#include "core/framework/StringUtil.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"
#include "ui/ProgressStatusBase.h"
#include "volume/polygonize/ExecutePolygonizeThread.h"
#include "volume/polygonize/PolygonizeStrings.h"

#include <boost/any.hpp>

#include <stdexcept>

namespace {

constexpr const wchar_t* kUnexpectedErrorText = L"予期せぬエラーが発生しました";

// Work functions of the healer catch everything: the record keeps the text,
// and only a clean run marks it succeeded.
template <class Body>
void RunCatchingAll(VyUI::ProgressStatusBase& status, Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        std::wstring text;
        Vy::ConvertMBS2Unicode(error.what(), text);
        status.SetStatusText(text);
        status.SetSucceeded(false);
    } catch (...) {
        status.SetStatusText(kUnexpectedErrorText);
        status.SetSucceeded(false);
    }
    status.SetFinished();
}

class ConvertToVoxelProgressStatus : public VyUI::ProgressStatusBase
{
public:
    ConvertToVoxelProgressStatus(boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh,
                                 boost::intrusive_ptr<Vy::VymRasterImage3D>* image, int method)
        : m_pMesh(std::move(mesh)), m_pImage(image), m_nMethod(method)
    {
        SetDialogTitle(L"ボクセル化実行中");
    }

    static UINT Run(void* parameter)
    {
        auto& status = *static_cast<ConvertToVoxelProgressStatus*>(parameter);
        RunCatchingAll(status, [&status] {
            PolygonToVoxel_OpenGL voxelizer;
            voxelizer.Voxelize(status.m_pMesh, *status.m_pImage,
                               static_cast<PolygonToVoxelStrategy::VoxelMethod>(status.m_nMethod), &status);
            if (!status.IsRequestStop())
                status.SetSucceeded(true);
        });
        return 0;
    }

private:
    boost::intrusive_ptr<Vy::VyaMeshPrimitive> m_pMesh;
    boost::intrusive_ptr<Vy::VymRasterImage3D>* m_pImage;
    int m_nMethod;
};

class PolygonizeProgressStatus : public VyUI::ProgressStatusBase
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
        RunCatchingAll(status, [&status] {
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
    PolygonHealerBinary(const std::array<int, 3>& counts, const boost::intrusive_ptr<Vy::VyaMeshPrimitive>& mesh)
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
    PolygonHealerDistance(const std::array<int, 3>& counts, const boost::intrusive_ptr<Vy::VyaMeshPrimitive>& mesh)
        : PolygonHealer(counts, mesh)
    {
    }

protected:
    int GetVoxelMethod() const override { return PolygonToVoxelStrategy::Distance; }
};

class PolygonHealerDistanceOffset : public PolygonHealer
{
public:
    PolygonHealerDistanceOffset(const std::array<int, 3>& counts, const boost::intrusive_ptr<Vy::VyaMeshPrimitive>& mesh)
        : PolygonHealer(counts, mesh)
    {
    }

protected:
    int GetVoxelMethod() const override { return PolygonToVoxelStrategy::DistanceOffset; }

    // Keeps the outermost shell of the one extracted surface.
    void PostProcessMesh() override
    {
        if (m_results.size() != 1)
            return;
        boost::intrusive_ptr<Vy::VyaMesh> shared(new Vy::VyaMesh);
        m_results.front()->ShallowCopy(shared);
        m_results.clear();
        PolygonizeProgressStatus status({shared});
        VyUI::ExecThreadAndWait(&PolygonizeProgressStatus::Run, &status, 10, false, true);
        if (!status.IsSucceeded())
            return;
        for (const auto& shell : status.GetOuterShells())
            m_results.push_back(shell);
    }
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

PolygonHealer::PolygonHealer(const std::array<int, 3>& counts, const boost::intrusive_ptr<Vy::VyaMeshPrimitive>& mesh)
    : m_counts(counts)
{
    if (!mesh)
        throw std::invalid_argument("PolygonHealer: no mesh to heal");
    m_pMesh = mesh->Duplicate();
}

PolygonHealer::~PolygonHealer() = default;

void PolygonHealer::PostProcessVoxel(boost::intrusive_ptr<Vy::VymRasterImage3D> /*image*/) {}

void PolygonHealer::PostProcessMesh() {}

boost::intrusive_ptr<Vy::VymRasterImage3D> PolygonHealer::Voxelize()
{
    if (!m_pModel)
        m_pModel = Vy::VymModel::CreateModel();
    boost::intrusive_ptr<Vy::VymRasterImage3D> image = m_pModel->Create<Vy::VymRasterImage3D>();

    ON_BoundingBox box;
    m_pMesh->CalcBoundingBox(box);
    const std::array<int, 3> margins{kHealMargin, kHealMargin, kHealMargin};
    const PaddedGrid grid = CalcPaddedGrid(box, m_counts, margins);
    image->SetOrigin(grid.origin);
    image->SetVectors(grid.x, grid.y, grid.z);
    AllocateVoxelVolume(*image, m_counts, margins);

    ConvertToVoxelProgressStatus status(m_pMesh, &image, GetVoxelMethod());
    VyUI::ExecThreadAndWait(&ConvertToVoxelProgressStatus::Run, &status, 10, false, true);
    return status.IsSucceeded() ? image : nullptr;
}

PolygonHealer::MeshList PolygonHealer::Heal()
{
    const boost::intrusive_ptr<Vy::VymRasterImage3D> image = Voxelize();
    if (!image)
        return {};
    m_pVolume = image;
    PostProcessVoxel(image);

    double level = 0.0;
    bool flipSign = false;
    bool withAir = false;
    switch (GetVoxelMethod()) {
    case PolygonToVoxelStrategy::Distance: level = 0.0; flipSign = true; withAir = true; break;
    case PolygonToVoxelStrategy::DistanceOffset: level = CalcDistanceOffsetLevel(image); break;
    case PolygonToVoxelStrategy::Binary: level = 127.0; flipSign = true; withAir = true; break;
    default: throw std::runtime_error("Unsupported PolygonToVoxelStrategy::VoxelMethod.");
    }
    const boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh =
        VyDicom::ExecutePolygonizeThread(image, level, 0.0, flipSign, false, withAir, VyDicom::MarchingCubes, nullptr);
    if (mesh)
        m_results.push_back(mesh);
    PostProcessMesh();
    return m_results;
}

std::unique_ptr<PolygonHealer> CreatePolygonHealer(int healerType, const std::array<int, 3>& counts,
                                                   const boost::intrusive_ptr<Vy::VyaMeshPrimitive>& mesh)
{
    switch (healerType) {
    case HealerType::PolygonHealerBinary: return std::make_unique<PolygonHealerBinary>(counts, mesh);
    case HealerType::PolygonHealerDistanceOffset: return std::make_unique<PolygonHealerDistanceOffset>(counts, mesh);
    case HealerType::PolygonHealerDistance: return std::make_unique<PolygonHealerDistance>(counts, mesh);
    default: throw std::runtime_error("Unsupported HealerType.");
    }
}
