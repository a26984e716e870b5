/*
 * Turns a voxel image into a triangle mesh at the palette's threshold and shows it in another
 * view. Run checks the image, the target view and the placement before it asks for the method,
 * then derives the iso value, runs the polygoniser, adds normals, and hands a placed mesh to the
 * target. A normal volume takes a detour: a binary copy is polygonised, while the vertex normals
 * are sampled from the original through VoxelIndexMapper and VoxelNormalSampler. The mesh stays in
 * the image's own coordinates until the placement is applied at the end.
 */
#include "app/voxel/VoxelToPolygonCommand.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "core/voxel/VoxelVolumeAccess.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "app/frame/ResultView.h"
#include "app/frame/ShownPlacements.h"
#include "app/voxel/PolygonToVoxelCommand.h"
#include "app/frame/VoxelCommandUtil.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "app/frame/ElapsedTime.h"
#include "core/volumedisplay/VoxelQuantizers.h"
#include "core/base/RegistryUtil.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "volume/polygonize/ExecutePolygonizeThread.h"

namespace {

constexpr const wchar_t* kSection = L"VoxelToPolygonDialog";
constexpr const wchar_t* kMethodKey = L"METHOD";

using Normals = boost::multi_array<ON_3fVector, 3>;

} // namespace

VoxelToPolygonDialog::VoxelToPolygonDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"ポリゴン化");
    // The order of the texts fixes the meaning of m_nMethod (0, 1, 2), which Run casts directly to
    // MarchingMethod; reordering them would also change what a stored choice means.
    AddControl(IDC_METHOD, L"ポリゴン化手法",
               {L"Marching Cubes", L"Marching Tetrahedra 2分割", L"Marching Tetrahedra 4分割"});
}

BOOL VoxelToPolygonDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    int32_t stored = 0;
    // The stored value must reach m_nMethod before UpdateData(FALSE) copies the member to the
    // radio buttons.
    if (Vy::RegistryUtil::Load(kSection, kMethodKey, stored) && stored >= 0 && stored <= 2)
        m_nMethod = stored;
    UpdateData(FALSE);
    return TRUE;
}

void VoxelToPolygonDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_METHOD, m_nMethod);
}

void VoxelToPolygonDialog::OnOK()
{
    // When the exchange fails the dialog stays open and nothing is stored; a cancelled dialog does
    // not store its choice either.
    if (!UpdateData(TRUE))
        return;
    Vy::RegistryUtil::Save(kSection, kMethodKey, static_cast<int32_t>(m_nMethod));
    EndDialog(IDOK);
}

bool GetPolygonizeIsoValue(const boost::intrusive_ptr<Vy::VymRasterImage3D>& image, Vy::VyvView* view, double& iso,
                           double* margin)
{
    int level = 0;
    // On this return iso and margin are left as the caller set them.
    if (!GetMainVoxelPalette().GetThreshold(&level))
        return false;
    iso = level;
    if (margin)
        *margin = kIsoMargin;
    // For other element types the level is itself a voxel value, so no quantizer is needed. This
    // also serves the binary volume made from normals.
    if (!image->IsVolumeType<float>() && !image->IsVolumeType<double>())
        return true;
    // A missing view, drawer or quantizer ends in a null pointer, both casts below then fail, and
    // the function returns false.
    Vy::VyvModelDrawer* drawer = view ? view->GetModelDrawer() : nullptr;
    const auto quantizer = drawer ? drawer->GetVoxelQuantizer() : nullptr;
    // The quantizers are asked with a 16-bit index, so the level is clamped to 0..65535 before the
    // cast could wrap it.
    const auto index = static_cast<unsigned short>(std::clamp(level, 0, 65535));
    ON_Interval range;
    if (const auto distance = std::dynamic_pointer_cast<const DistanceVoxelQuantizer>(quantizer)) {
        iso = distance->ValueAt(index);
        range = distance->GetRange();
    } else if (const auto general = std::dynamic_pointer_cast<const GeneralVoxelQuantizer>(quantizer)) {
        iso = general->ValueAt(index);
        range = general->GetRange();
    } else {
        return false;
    }
    // Values that are lengths go with the model's size: so does the margin.
    const double span = std::fabs(range.Length());
    // A range of length 200 gives a margin of 0.0002. With an empty or infinite range the plain
    // kIsoMargin set above remains.
    if (margin && std::isfinite(span) && span > 0.0)
        *margin = kIsoMargin * span;
    return true;
}

boost::intrusive_ptr<Vy::VymRasterImage3D> MakeBinaryVolumeFromNormals(const Vy::VymRasterImage3D& normals)
{
    const auto& source = boost::any_cast<const Normals&>(normals.GetAnyVolumes());
    auto image = Vy::CreateModelObject<Vy::VymRasterImage3D>(normals.GetModel());
    image->SetOrigin(normals.GetOrigin());
    image->SetVectors(normals.GetVectorX(), normals.GetVectorY(), normals.GetVectorZ());
    AllocateUCharVolume(*image);
    const auto n = VolumeExtents(source);
    // Replaced whole: a multi_array assigned to one of other extents keeps its own.
    image->GetModifiableAnyVolumes() = MakeFirstIndexFastestVolume<unsigned char>(n);
    // Taken only after the assignment above, which replaces the array inside the any and would
    // leave an earlier reference dangling.
    auto& binary = boost::any_cast<UCharVolume&>(image->GetModifiableAnyVolumes());
    const VolumeView<const ON_3fVector> in(source);
    const VolumeView<unsigned char> out(binary);
    for (size_t z = 0; z < n[2]; ++z)
        for (size_t y = 0; y < n[1]; ++y)
            for (size_t x = 0; x < n[0]; ++x) {
                // The test is exact, so even a very short vector becomes solid.
                const ON_3fVector& v = in(x, y, z);
                out(x, y, z) = (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f) ? 0 : 255;
            }
    return image;
}

VoxelIndexMapper::VoxelIndexMapper(const Vy::VymRasterImage3D& image, const std::array<size_t, 3>& counts)
    : m_origin(image.GetOrigin())
{
    const ON_3dVector& x = image.GetVectorX();
    const ON_3dVector& y = image.GetVectorY();
    const ON_3dVector& z = image.GetVectorZ();
    // Map divides each coordinate by the pitch of one axis, which is right only when each frame
    // vector lies along its own axis.
    if (x.y != 0.0 || x.z != 0.0 || y.x != 0.0 || y.z != 0.0 || z.x != 0.0 || z.y != 0.0)
        throw std::runtime_error("not supported voxel coordinate");
    const double extents[3] = {x.x, y.y, z.z};
    for (int a = 0; a < 3; ++a) {
        // The frame vectors span the whole image: an extent of 100 over 50 voxels gives a pitch of
        // 2. A count of 0 yields pitch 0 here, and the check below throws for it.
        m_size[a] = counts[static_cast<size_t>(a)] ? extents[a] / static_cast<double>(counts[static_cast<size_t>(a)]) : 0.0;
        if (m_size[a] == 0.0 || !std::isfinite(m_size[a]))
            throw std::runtime_error("voxel size is zero");
    }
}

std::array<double, 3> VoxelIndexMapper::Map(const ON_3dPoint& p) const
{
    // The half voxel moves whole numbers from voxel borders to voxel centres. With origin 0 and
    // pitch 2, voxel 1 covers 2 to 4, and its centre 3 maps to 3 / 2 - 0.5 = 1.
    return {(p.x - m_origin.x) / m_size[0] - 0.5, (p.y - m_origin.y) / m_size[1] - 0.5,
            (p.z - m_origin.z) / m_size[2] - 0.5};
}

// Keeps a reference, not a copy, so the volume must outlive the sampler.
VoxelNormalSampler::VoxelNormalSampler(const Normals& volume) : m_volume(volume)
{
    for (size_t a = 0; a < 3; ++a) {
        m_n[a] = volume.shape()[a];
        // Sample reads voxel i + 1 and computes the extent minus 2 in unsigned arithmetic, so both
        // need at least two voxels on each axis.
        if (m_n[a] <= 1)
            throw std::runtime_error("voxel size is too small");
    }
}

ON_3fVector VoxelNormalSampler::Sample(double x, double y, double z) const
{
    const double c[3] = {x, y, z};
    size_t i[3];
    double f[3];
    for (int a = 0; a < 3; ++a) {
        // A coordinate that is not finite is treated as 0, since casting it to an index would be
        // undefined.
        const double t = std::isfinite(c[a]) ? std::trunc(c[a]) : 0.0;
        double fraction = std::isfinite(c[a]) ? c[a] - t : 0.0;
        const double last = static_cast<double>(m_n[a] - 2);
        double index = t;
        // With 5 voxels the last cell starts at 3. Coordinate 3.7 gives cell 3 and fraction 0.7;
        // 4.2 gives cell 3 and fraction 1, which is voxel 4; -1.2 gives cell 0 and fraction 0. So
        // i + 1 stays inside the volume.
        if (index > last) {
            index = last;
            fraction = 1.0;
        } else if (index < 0.0) {
            index = 0.0;
            fraction = 0.0;
        }
        i[a] = static_cast<size_t>(index);
        f[a] = fraction;
    }
    const VolumeView<const ON_3fVector> v(m_volume);
    const auto lerp = [](const ON_3fVector& a, const ON_3fVector& b, double t) {
        return ON_3fVector(static_cast<float>(a.x + (b.x - a.x) * t), static_cast<float>(a.y + (b.y - a.y) * t),
                           static_cast<float>(a.z + (b.z - a.z) * t));
    };
    // Interpolates within slice k along x and then y; the return below blends two such slices
    // along z. The result is generally not of unit length, so the caller normalises it.
    const auto plane = [&](size_t k) {
        const ON_3fVector row0 = lerp(v(i[0], i[1], k), v(i[0] + 1, i[1], k), f[0]);
        const ON_3fVector row1 = lerp(v(i[0], i[1] + 1, k), v(i[0] + 1, i[1] + 1, k), f[0]);
        return lerp(row0, row1, f[1]);
    };
    return lerp(plane(i[2]), plane(i[2] + 1), f[2]);
}

void AssignVertexNormalsFromVoxels(Vy::VyaMeshPrimitive& mesh, const Vy::VymRasterImage3D& normals)
{
    const auto& volume = boost::any_cast<const Normals&>(normals.GetAnyVolumes());
    // The constructors of the mapper and sampler do the checks that throw. They run before the
    // parallel loop, because an exception must not leave an OpenMP region.
    const VoxelIndexMapper mapper(normals, VolumeExtents(volume));
    const VoxelNormalSampler sampler(volume);
    const auto vertices = mesh.GetVertexArray();
    const size_t count = vertices ? vertices->size() : 0;
    auto out = std::make_shared<Vy::VyaMeshPrimitive::NormalArray>(count);
    const int64_t n = static_cast<int64_t>(count);
#pragma omp parallel for schedule(static)
    // Each vertex writes its own element of an array already at full size, so the threads need no
    // lock.
    for (int64_t v = 0; v < n; ++v) {
        const auto at = mapper.Map((*vertices)[static_cast<size_t>(v)]);
        const ON_3fVector s = sampler.Sample(at[0], at[1], at[2]);
        ON_3dVector d(s.x, s.y, s.z);
        const double length = d.Length();
        // A zero sample has no direction and is stored as the zero vector.
        if (length > 0.0)
            d = ON_3dVector(d.x / length, d.y / length, d.z / length);
        (*out)[static_cast<size_t>(v)] = d;
    }
    // Normals are stored one per vertex in vertex order, so the triangles' vertex indexes serve
    // for them too. A mesh without triangles gets an empty array.
    auto indexes = std::make_shared<Vy::VyaMeshPrimitive::IndexArray>(
        mesh.GetVertexIndexArray() ? *mesh.GetVertexIndexArray() : Vy::VyaMeshPrimitive::TriangleIndexArray{});
    mesh.SetNormalArray(out);
    mesh.SetNormalIndexArray(indexes);
}

void VoxelToPolygonCommand::OnCommand() { Run(); }

bool VoxelToPolygonCommand::Run()
{
    const boost::intrusive_ptr<Vy::VymRasterImage3D> image = RequireFirstRasterImage(m_pView);
    if (!image)
        return false;
    Vy::VyvView* target = FindResultView(m_pView);
    if (!target) {
        AfxMessageBox(VoxelToPolygonText::kNoTargetView, MB_OK, 0);
        return false;
    }
    // The mesh goes into the other view's model under no placement: it is
    // made where this view shows the image.
    const ON_Xform placement = ShownPlacementsOfShapes(*m_pView->GetModel(), {image.get()}).front();
    if (!IsApplicable(placement)) {
        AfxMessageBox(ShownPlacementText::kNotFinite, MB_OK, 0);
        return false;
    }
    VoxelToPolygonDialog dialog;
    if (dialog.DoModal() != IDOK)
        return false;
    CWaitCursor wait;
    // Started after the dialog closes, so the user's thinking time is not counted.
    const auto start = std::chrono::steady_clock::now();
    const bool normals = image->IsVolumeType<ON_3fVector>();
    const boost::intrusive_ptr<Vy::VymRasterImage3D> source = normals ? MakeBinaryVolumeFromNormals(*image) : image;
    double iso = 0.0;
    double margin = 0.0;
    if (!GetPolygonizeIsoValue(source, m_pView, iso, &margin))
        return false;
    VyUI::VoxelDialog::PresetData preset;
    GetMainVoxelPalette().GetParameter(preset);
    VyDicom::PolygonizeOptions options;
    // Taking the surface slightly lower puts a voxel equal to the threshold clearly on one side:
    // level 100 is cut at 99.999999.
    options.iso = iso - margin;
    options.zOffset = 0.0;
    options.flipSign = preset.bReverse == 0;
    options.scaledCentred = false;
    // The air layer is used only for marching cubes (method 0) with an unreversed palette.
    options.withAir = preset.bReverse == 0 && dialog.m_nMethod == 0;
    options.method = static_cast<VyDicom::MarchingMethod>(dialog.m_nMethod);
    // Between fewer than two voxel centres there is nothing to polygonise:
    // the polygoniser gives no mesh and no reason then.
    const std::array<size_t, 3> counts = image->VoxelShape();
    // A normal volume is refused even with the air layer, because VoxelNormalSampler would throw
    // for it once the mesh was made.
    if ((normals || !options.withAir) && (counts[0] < 2 || counts[1] < 2 || counts[2] < 2)) {
        AfxMessageBox(VoxelToPolygonText::kTooFewVoxels, MB_OK, 0);
        return false;
    }
    std::wstring error;
    const boost::intrusive_ptr<Vy::VyaMeshPrimitive> result = VyDicom::ExecutePolygonizeThread(source, options, &error);
    if (!result) {
        // Without an error text the command ends silently.
        if (!error.empty())
            AfxMessageBox(error.c_str(), MB_OK, 0);
        return false;
    }
    // Sampled from the original image, since the source holds only 0 and 255. This must happen
    // before the placement is applied: the mapper expects vertices in the image's own coordinates.
    if (normals)
        AssignVertexNormalsFromVoxels(*result, *image);
    else
        result->CreateNormalPerTriangle();

    const size_t vertices = result->GetVertexArray() ? result->GetVertexArray()->size() : 0;
    const size_t triangles = result->GetVertexIndexArray() ? result->GetVertexIndexArray()->size() : 0;
    // Taken before the mesh is shown, so the reported time covers polygonising and normals but not
    // the display.
    const double seconds = SecondsSince(start);
    wchar_t report[128];
    std::swprintf(report, 128, L"%lf sec, %zu vertexes, %zu triangles", seconds, vertices, triangles);

    boost::intrusive_ptr<Vy::VyaMesh> mesh(new Vy::VyaMesh);
    // Without a placement to apply, a shallow copy is enough; otherwise PlacedCopy builds the
    // moved mesh.
    if (placement.IsIdentity())
        result->ShallowCopy(mesh);
    else
        mesh = PlacedCopy(*result, placement);
    ShowMeshesInView(target, m_pView, {mesh});
    AfxMessageBox(report, MB_OK, 0);
    return true;
}
