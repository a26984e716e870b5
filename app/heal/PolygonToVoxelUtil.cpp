/*
 * Collects the meshes of a view into one primitive, pads a grid around it and fills a raster image
 * under a progress dialog. PolygonToVoxel runs CollectMergedMeshForVoxel and then
 * PolygonToVoxelMesh; that method, and VoxelizeInBlocks once per block, go through Voxelize, which
 * sizes the volume and passes a ConvertToVoxelProgressStatus to RunConvertToVoxelWork. An
 * interactive collection leaves its meshes in m_collected and m_single until
 * MakeCollectedMeshesEditable takes them after the user's OK, so the two calls belong together in
 * that order. A null batch pointer means dialogs and message boxes; otherwise texts go into the
 * batch.
 */
#include "app/heal/PolygonToVoxelUtil.h"

#include "app/frame/CMainFrame.h"
#include "app/frame/CTarnwickApp.h"
#include "app/frame/CTarnwickDoc.h"
#include "app/heal/PolygonToVoxelDialog.h"
#include "app/heal/PolygonToVoxel_OpenGL.h"
#include "core/base/UserText.h"
#include "core/voxel/VoxelVolumeAccess.h"
#include "core/voxel/VoxelVolumeUtil.h"
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/DrawSelectedElementTool.h"
#include "app/frame/MeshCommandUtil.h"
#include "app/frame/ResultView.h"
#include "app/frame/ShownPlacements.h"
#include "core/drawer/MeshDefectFinders.h"
#include "core/geometry/TriangleCollision.h"
#include "app/frame/CTarnwickView.h"
#include "app/frame/Tarnwick_BREPView.h"
#include "app/frame/VoxelDisplaySetup.h"
#include "core/volumedisplay/VoxelQuantizers.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/model/MergeMeshShapes.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/base/StringUtil.h"
#include "core/model/VymBody.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/SystemInfo.h"

#include <boost/any.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <typeinfo>

using Vy::VymModel;
using Vy::VymRasterImage3D;
using Vy::VyaMeshPrimitive;

namespace {

// Bytes a voxelisation of the type holds at its peak per voxel: the 8-bit
// volume of the distance methods lives beside the float volume they make.
size_t PeakBytesPerVoxel(int type)
{
    // The case numbers must stay in step with VoxelMethodOfType and with the volumes Voxelize
    // installs. Types 0 and 1 count 1 + 4 = 5 bytes, so a grid of 1000 x 1000 x 1000 needs
    // 5,000,000,000 bytes here although Voxelize itself installs 1 byte per voxel.
    switch (type) {
    case 0:
    case 1:
        return sizeof(unsigned char) + sizeof(float);
    case 2:
    case 3:
        return sizeof(unsigned char);
    case 4:
        return sizeof(ON_3fVector);
    case 5:
        return sizeof(float);
    default:
        throw std::runtime_error("invalid voxel type");
    }
}

// Whether the volume fits: its byte size must be addressable and not exceed
// the machine's memory (a larger request would be granted by overcommit and
// then kill the process while it is being filled).
bool VolumeFitsInMemory(const std::array<size_t, 3>& counts, size_t bytesPerVoxel)
{
    size_t bytes = 0;
    try {
        // A size that overflows counts as not fitting; a wrapped, small product would otherwise
        // pass the comparison below.
        bytes = CheckedVolumeByteSize(counts, bytesPerVoxel);
    } catch (const std::overflow_error&) {
        return false;
    }
    MEMORYSTATUSEX status;
    if (!GlobalMemoryStatusEx(&status))
        return true;   // unknown: the allocation itself decides
    // The limit is the installed memory, not what is free at the moment, so a request that passes
    // can still fail in InstallVolume.
    return bytes <= status.ullTotalPhys;
}

// T must be the element type that the chosen method expects to find in the image; Voxelize picks
// it by method.
template <class T>
void InstallVolume(VymRasterImage3D& image, const std::array<size_t, 3>& counts)
{
    // Installed empty first, then sized: both writes are announced.
    image.GetModifiableAnyVolumes() = MakeEmptyVolume<T>();
    // The cast yields a reference, so the resize acts on the volume inside the image and not on a
    // copy. It throws boost::bad_any_cast if the image holds another element type.
    auto& volume = boost::any_cast<boost::multi_array<T, 3>&>(image.GetModifiableAnyVolumes());
    try {
        volume.resize(boost::extents[counts[0]][counts[1]][counts[2]]);
    } catch (const std::bad_alloc&) {
        ThrowCannotAllocateVolume();
    }
}

} // namespace

// The image pointer and the strategy are kept as raw pointers, so both must outlive the run.
// Voxelize meets this by keeping the strategy as a local and passing its caller's image until the
// progress dialog returns.
ConvertToVoxelProgressStatus::ConvertToVoxelProgressStatus(boost::intrusive_ptr<VyaMeshPrimitive> mesh,
                                                           boost::intrusive_ptr<VymRasterImage3D>* image,
                                                           PolygonToVoxelStrategy* strategy, int32_t method)
    : m_mesh(std::move(mesh)), m_pImage(image), m_pStrategy(strategy), m_nMethod(method)
{
    SetDialogTitle(PolygonToVoxelText::kProgressTitle);
}

ConvertToVoxelProgressStatus::~ConvertToVoxelProgressStatus() = default;

// The outcome travels in the record, not in the return value. The void pointer must come from a
// ConvertToVoxelProgressStatus pointer, as the cast back is unchecked.
UINT RunConvertToVoxelWork(void* argument)
{
    auto* status = static_cast<ConvertToVoxelProgressStatus*>(argument);
    try {
        const auto method = static_cast<PolygonToVoxelStrategy::VoxelMethod>(status->m_nMethod);
        status->m_pStrategy->Voxelize(status->m_mesh, *status->m_pImage, method, status);
        // A strategy that returns normally after a stop request still counts as not succeeded.
        // Voxelize then tells a stop from an error by asking IsRequestStop.
        status->SetSucceeded(!status->IsRequestStop());
    } catch (const std::exception& error) {
        status->SetStatusText(Vy::UserText(error.what()));
        status->SetSucceeded(false);
    } catch (...) {
        status->SetStatusText(PolygonToVoxelText::kUnexpectedError);
        status->SetSucceeded(false);
    }
    // Comes after the success flag and the text are set on each path, so a reader that sees the
    // record finished finds both settled.
    status->SetFinished();
    return 0;
}

void AllocateVectorVolume(VymRasterImage3D& image)
{
    image.GetModifiableAnyVolumes() = MakeEmptyVolume<ON_3fVector>();
}

PolygonToVoxelStrategy::VoxelMethod VoxelMethodOfType(int type)
{
    using M = PolygonToVoxelStrategy::VoxelMethod;
    // The position in the table is the voxel type, for example 3 gives FilledZ. Reordering entries
    // would change the meaning of batch parameters and break the match with PeakBytesPerVoxel.
    static const M methods[] = {M::Distance, M::DistanceOffset, M::Binary, M::FilledZ, M::Normal, M::SignedDistance};
    if (type < 0 || type >= static_cast<int>(std::size(methods)))
        throw std::runtime_error("invalid voxel type");
    return methods[type];
}

// For n = 2500, two blocks would give 1250 voxels each, so three are taken: the length is 833 and
// the bounds are 0, 833, 1666, 2500, the last block holding 834. The result has one entry more
// than there are blocks.
std::vector<int64_t> DivideVoxelAxis(int64_t n)
{
    constexpr int64_t kMaxBlock = 1000;
    if (n <= 0)
        throw std::invalid_argument("voxel count must be positive");
    int64_t blocks = 1;
    if (n > kMaxBlock) {
        blocks = 2;
        while (n / blocks > kMaxBlock)
            ++blocks;
    }
    // Integer division drops a remainder smaller than the number of blocks, which is why the final
    // bound is n itself and not blocks * length.
    const int64_t length = n / blocks;
    std::vector<int64_t> bounds;
    for (int64_t k = 0; k < blocks; ++k)
        bounds.push_back(k * length);
    bounds.push_back(n);   // the last block takes the rest
    return bounds;
}

void PolygonToVoxelUtil::Report(PolygonToVoxelBatchParam* batch, const std::wstring& text)
{
    if (batch)
        batch->m_message = text;
    else
        AfxMessageBox(text.c_str(), MB_OK);
}

namespace {

// The shape is found by pointer identity. A merged primitive that no shape of the model holds
// matches nothing, and the view is then just repainted.
void ShowCollidingTriangles(Tarnwick_3DViewBase* view, const boost::intrusive_ptr<VyaMeshPrimitive>& mesh)
{
    const boost::intrusive_ptr<VymModel> model = view ? view->GetModel() : nullptr;
    if (!model)
        return;
    Vy::VyaElementCollectVisitor<Vy::VymMesh> meshes;
    model->Traverse(meshes);
    for (const auto& shape : meshes.GetElements())
        if (shape->GetPrimitive().get() == mesh.get())
            shape->GetModifiablePrimitive();   // marks the colours changed
    view->Invalidate(TRUE);
}

} // namespace

boost::intrusive_ptr<VyaMeshPrimitive> PolygonToVoxelUtil::CollectMergedMeshForVoxel(Tarnwick_3DViewBase* view,
                                                                                      PolygonToVoxelBatchParam* batch,
                                                                                      CTarnwickApp* app, bool& open)
{
    open = false;
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> meshes;
    const boost::intrusive_ptr<VymModel> model = view ? view->GetModel() : nullptr;
    // The user, asked next, may still cancel: the B-rep bodies stay until
    // MakeCollectedMeshesEditable.
    CollectEditableMeshesOfModel(model, app, meshes, batch != nullptr);
    // Searched in the collected meshes before they are placed, so the selection given to the view
    // refers to those shapes and not to moved ones.
    std::vector<Vy::VyvSelectionInfo> freeEdges;
    const size_t count = FindMeshFreeEdges(meshes, &freeEdges);
    if (count != 0 && view) {
        ShowSelectedElements(view, freeEdges);
        view->Invalidate(TRUE);
    }
    // The volume goes elsewhere than the bodies (the other view's model, a
    // file), under no placement: it is made of the meshes as the view shows
    // them, each moved (a mirror turned) by the placement of its instance.
    if (!CanPlaceShapes(model.get(), meshes)) {
        Report(batch, ShownPlacementText::kNotFinite);
        return nullptr;
    }
    // Declared outside the call so that what PlacedShapes stores in it lives until the merge below
    // has read the placed shapes.
    boost::intrusive_ptr<VymModel> scratch;
    const std::vector<boost::intrusive_ptr<Vy::VymMesh>> placed = PlacedShapes(model.get(), meshes, scratch);
    boost::intrusive_ptr<VyaMeshPrimitive> merged = MergeMeshesForVoxel(placed, count, batch, open);
    // The merged primitive is compared with the collected meshes, not the placed ones. A lone mesh
    // that was replaced by a moved one therefore leaves m_single null, and confirmation will not
    // swap the moved primitive for the unmoved one.
    m_single.reset();
    for (const auto& mesh : meshes)
        if (merged && mesh && mesh->GetPrimitive().get() == merged.get())
            m_single = mesh;
    // Must follow the loop above, since the move empties the local list. A batch run asks no
    // confirmation and so keeps nothing.
    m_collected = batch ? std::vector<boost::intrusive_ptr<Vy::VymMesh>>() : std::move(meshes);
    return merged;
}

void PolygonToVoxelUtil::MakeCollectedMeshesEditable(boost::intrusive_ptr<VyaMeshPrimitive>& mesh)
{
    // Tested before the meshes are made editable: that step can give the mesh a new primitive,
    // after which the old pointer would no longer match and the caller would go on with the
    // outdated one.
    const bool single = m_single && mesh.get() == m_single->GetPrimitive().get();
    MakeMeshesEditable(m_collected);
    if (single)
        mesh = m_single->GetModifiablePrimitive();
    // Dropping the state releases the references and keeps a later confirmation from acting on
    // this collection again.
    m_collected.clear();
    m_single.reset();
}

boost::intrusive_ptr<VyaMeshPrimitive> PolygonToVoxelUtil::MergeMeshesForVoxel(
    const std::vector<boost::intrusive_ptr<Vy::VymMesh>>& meshes, size_t freeEdges, PolygonToVoxelBatchParam* batch,
    bool& open)
{
    open = freeEdges != 0;
    if (open) {
        // Without a batch an open mesh only brings a notice, and the flag goes on to the dialog.
        // In a batch, type 0 continues silently with an open mesh while the other types are
        // refused.
        if (!batch) {
            AfxMessageBox(PolygonToVoxelText::kOpenMesh, MB_OK);
        } else if (batch->m_nVoxelType != 0) {
            batch->m_message = PolygonToVoxelText::kOpenMesh;
            return nullptr;
        }
    }
    std::vector<boost::intrusive_ptr<Vy::VymMesh>> withPrimitive;
    for (const auto& mesh : meshes)
        if (mesh && mesh->GetModifiablePrimitive())   // marks the primitive changed, as a write would
            withPrimitive.push_back(mesh);
    if (withPrimitive.empty()) {
        Report(batch, PolygonToVoxelText::kNoMesh);
        return nullptr;
    }
    // A single mesh hands out its own primitive, not a merged copy. The pointer comparisons in
    // CollectMergedMeshForVoxel and ShowCollidingTriangles rely on this identity.
    if (withPrimitive.size() == 1)
        return withPrimitive.front()->GetModifiablePrimitive();   // shared: a colouring shows in the view
    return Vy::MergeMeshShapePrimitives(withPrimitive);
}

bool PolygonToVoxelUtil::PolygonToVoxel(Tarnwick_3DViewBase* view, PolygonToVoxelBatchParam* batch,
                                        boost::intrusive_ptr<VymModel> model, CTarnwickApp* app, CTarnwickView* view1,
                                        Tarnwick_BREPView* view2)
{
    bool open = false;
    const boost::intrusive_ptr<VyaMeshPrimitive> mesh = CollectMergedMeshForVoxel(view, batch, app, open);
    // The collection has already reported why there is no mesh, so nothing is told here.
    if (!mesh)
        return false;
    return PolygonToVoxelMesh(view, batch, mesh, open, std::move(model), view1, view2);
}

// The target model is changed only at the end, after Voxelize has succeeded; each earlier return
// leaves its contents alone.
bool PolygonToVoxelUtil::PolygonToVoxelMesh(Tarnwick_3DViewBase* view, PolygonToVoxelBatchParam* batch,
                                            boost::intrusive_ptr<VyaMeshPrimitive> mesh, bool open,
                                            boost::intrusive_ptr<VymModel> model, CTarnwickView* view1,
                                            Tarnwick_BREPView* view2)
{
    if (!mesh)
        throw std::invalid_argument("no mesh to voxelize");
    ON_BoundingBox box;
    mesh->CalcBoundingBox(box);

    PolygonToVoxelDialog dialog(view, nullptr);
    dialog.m_bOpenMesh = open;
    dialog.SetBoundingBox(box);

    int counts[3];
    int margins[3];
    int type = 0;
    // A batch run keeps the mesh's own box as the range; the dialog may replace it below.
    ON_BoundingBox range = box;
    if (batch) {
        counts[0] = static_cast<int>(batch->m_nVoxelCountX);
        counts[1] = static_cast<int>(batch->m_nVoxelCountY);
        counts[2] = static_cast<int>(batch->m_nVoxelCountZ);
        margins[0] = margins[1] = margins[2] = 1;
        type = batch->m_nVoxelType;
    } else {
        // Cancelling returns before MakeCollectedMeshesEditable, so the B-rep bodies stay as they
        // were.
        if (dialog.DoModelessWait() != IDOK)
            return false;
        // May replace the primitive, so the steps below must use the updated mesh variable.
        MakeCollectedMeshesEditable(mesh);
        for (int i = 0; i < 3; ++i) {
            counts[i] = dialog.m_nVoxelCount[i];
            margins[i] = dialog.m_nMargin[i];
        }
        type = dialog.m_nVoxelType;
        dialog.GetRangeBox(range);
    }
    // Checked before CalcPaddedBox, which throws for the same values; here the user or the batch
    // gets a message instead.
    for (int i = 0; i < 3; ++i)
        if (counts[i] <= 0 || margins[i] < 0) {
            Report(batch, PolygonToVoxelText::kEmptyRange);
            return false;
        }
    // Summed in 64 bits because doubling a large margin could overflow an int. A count of 100 with
    // margin 1 gives 102 voxels.
    const int64_t totals[3] = {counts[0] + 2 * int64_t{margins[0]}, counts[1] + 2 * int64_t{margins[1]},
                               counts[2] + 2 * int64_t{margins[2]}};
    const ON_BoundingBox padded = CalcPaddedBox(range, counts, margins);

    // Only the solid fill looks for self-intersections. A batch run goes on without asking even
    // when pairs are found.
    if (type == 3) {
        CollisionPairList pairs;
        CountSelfCollidingTriangles(mesh, pairs);   // colours the colliding triangles
        if (!pairs.empty()) {
            if (view)
                ShowCollidingTriangles(view, mesh);
            if (!batch && AfxMessageBox(PolygonToVoxelText::kSelfIntersection, MB_YESNO) != IDYES)
                return false;
        }
    }

    CWaitCursor wait;
    Tarnwick_3DViewBase* targetView = nullptr;
    // With a model given by the caller targetView stays null and the display steps at the end are
    // skipped. If no result view is found, model stays null and Voxelize throws
    // std::invalid_argument.
    if (!model) {
        targetView = FindResultView(view, view1, view2);
        model = targetView ? targetView->GetModel() : nullptr;
    }

    boost::intrusive_ptr<VymRasterImage3D> image;
    const bool done = Voxelize(batch, model, mesh, image, padded, type, totals[0], totals[1], totals[2]);
    // A run that was stopped or failed (its message has been given) keeps the
    // target model as it was: a half-filled volume would replace what the
    // user had there.
    if (!image || !done)
        return false;
    // The image was created through this model but joins its work body only now; the local pointer
    // keeps it alive across Initialize.
    model->Initialize();
    model->GetWorkBody()->AddShape(image);
    MarkModelModified(model.get());
    if (targetView) {
        UpdateVoxelDisplay(targetView, true, true);
        // Follows the display set-up because it reads the quantizer of the target view's drawer
        // and then adjusts the palette.
        if (type == 1)
            ApplyDistanceOffsetThreshold(image, targetView);
        if (view)
            targetView->ChangeViewDirection(view->GetModelViewMatrix(), view->GetScale(), view->GetViewAngle());
    }
    return true;
}

bool PolygonToVoxelUtil::Voxelize(PolygonToVoxelBatchParam* batch, boost::intrusive_ptr<VymModel> model,
                                  boost::intrusive_ptr<VyaMeshPrimitive> mesh,
                                  boost::intrusive_ptr<VymRasterImage3D>& image, const ON_BoundingBox& box, int type,
                                  int64_t nx, int64_t ny, int64_t nz)
{
    if (!model)
        throw std::invalid_argument("no model to voxelize into");
    // Resolved first, so that an invalid type throws before the model creates an image.
    const PolygonToVoxelStrategy::VoxelMethod method = VoxelMethodOfType(type);

    // Refused before anything is made: a grid over a flat or empty range has
    // no voxel size, and a volume beyond the machine's memory cannot be had.
    const ON_3dVector diagonal = box.m_max - box.m_min;
    // Written as a negated comparison so that a NaN extent also counts as flat; the isfinite tests
    // catch infinite ones.
    const bool flat = !(diagonal.x > 0.0 && diagonal.y > 0.0 && diagonal.z > 0.0) ||
                      !std::isfinite(diagonal.x) || !std::isfinite(diagonal.y) || !std::isfinite(diagonal.z);
    if (flat || nx <= 0 || ny <= 0 || nz <= 0) {
        Report(batch, PolygonToVoxelText::kEmptyRange);
        return false;
    }
    const std::array<size_t, 3> counts{static_cast<size_t>(nx), static_cast<size_t>(ny), static_cast<size_t>(nz)};
    if (!VolumeFitsInMemory(counts, PeakBytesPerVoxel(type))) {
        Report(batch, PolygonToVoxelText::kTooLarge);
        return false;
    }

    // Set before the filling starts, so after a stop or an error the caller can hold a partly
    // filled image and must look at the return value.
    image = model->Create<VymRasterImage3D>();
    image->SetOrigin(box.m_min);
    // The vectors span the whole volume, not one voxel: a width of 100 with 50 voxels gives an x
    // vector of length 100 and voxels 2 wide.
    image->SetVectors(ON_3dVector(diagonal.x, 0, 0), ON_3dVector(0, diagonal.y, 0), ON_3dVector(0, 0, diagonal.z));

    PolygonToVoxel_OpenGL strategy;
    switch (method) {
    case PolygonToVoxelStrategy::Normal:
        InstallVolume<ON_3fVector>(*image, counts);
        break;
    case PolygonToVoxelStrategy::SignedDistance:
        InstallVolume<float>(*image, counts);
        break;
    // Covers the two distance methods, the shell and the solid. A new method with another element
    // type needs its own case here and its own size in PeakBytesPerVoxel.
    default:
        InstallVolume<unsigned char>(*image, counts);
        break;
    }

    // Passes the address of the caller's pointer, so an image that the strategy puts in its place
    // reaches the caller.
    ConvertToVoxelProgressStatus status(mesh, &image, &strategy, method);
    VyUI::RunLockedUnderProgressDialog(RunConvertToVoxelWork, &status);
    if (status.IsSucceeded())
        return true;
    if (!status.IsRequestStop())
        Report(batch, status.GetStatusText());
    return false;
}

bool PolygonToVoxelUtil::VoxelizeInBlocks(PolygonToVoxelBatchParam* batch, boost::intrusive_ptr<VymModel> model,
                                          boost::intrusive_ptr<VyaMeshPrimitive> mesh, CTarnwickApp* app,
                                          const ON_BoundingBox& box, int type, double voxelSize,
                                          OnVoxelCreatedFunc& created)
{
    // The negated test rejects NaN as well as zero and negative sizes.
    if (!(voxelSize > 0.0) || !std::isfinite(voxelSize))
        throw std::invalid_argument("voxel size must be positive");
    const ON_3dVector extent = box.m_max - box.m_min;
    const double extents[3] = {extent.x, extent.y, extent.z};
    std::vector<int64_t> bounds[3];
    double steps[3];
    // All three axes are checked before the first block is made, so a bad extent produces no
    // blocks at all.
    for (int a = 0; a < 3; ++a) {
        if (!(extents[a] > 0.0) || !std::isfinite(extents[a])) {
            Report(batch, PolygonToVoxelText::kEmptyRange);
            return false;
        }
        // An extent of 10 with voxel size 3 gives 3 + 1 = 4 voxels of 2.5. An exact multiple also
        // gets one more: 9 gives 4 voxels of 2.25.
        const double voxels = std::trunc(extents[a] / voxelSize) + 1.0;
        // Compared as a double before the cast, because converting a value too large for int64_t
        // is undefined. The negated form also stops a NaN.
        if (!(voxels < static_cast<double>(std::numeric_limits<int32_t>::max()))) {
            Report(batch, PolygonToVoxelText::kTooLarge);
            return false;
        }
        const int64_t n = static_cast<int64_t>(voxels);
        steps[a] = extents[a] / static_cast<double>(n);   // never above the voxel size
        bounds[a] = DivideVoxelAxis(n);
    }
    // Each corner is computed from the box origin and a global index, not by adding up block
    // sizes, so neighbouring blocks get identical coordinates on their shared face.
    const auto corner = [&](int a, int64_t index) { return box.m_min[a] + static_cast<double>(index) * steps[a]; };
    // The bounds hold one entry more than the blocks, hence the + 1. Blocks reach the callback
    // with z running fastest, then y, then x.
    for (size_t bx = 0; bx + 1 < bounds[0].size(); ++bx)
        for (size_t by = 0; by + 1 < bounds[1].size(); ++by)
            for (size_t bz = 0; bz + 1 < bounds[2].size(); ++bz) {
                const int64_t lo[3] = {bounds[0][bx], bounds[1][by], bounds[2][bz]};
                const int64_t hi[3] = {bounds[0][bx + 1], bounds[1][by + 1], bounds[2][bz + 1]};
                const ON_BoundingBox block(ON_3dPoint(corner(0, lo[0]), corner(1, lo[1]), corner(2, lo[2])),
                                           ON_3dPoint(corner(0, hi[0]), corner(1, hi[1]), corner(2, hi[2])));
                // A new pointer per block: the loop gives up its reference before the next block
                // is begun, so keeping an image is up to the callback.
                boost::intrusive_ptr<VymRasterImage3D> image;
                // Blocks already passed to the callback are not taken back when a later one fails.
                if (!Voxelize(batch, model, mesh, image, block, type, hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]))
                    return false;
                created(image);
                if (app && app->m_pMainWnd) {
                    // The loop does not return to the message loop between blocks, so UpdateWindow
                    // is needed to have the invalidated window painted at once.
                    app->m_pMainWnd->Invalidate(TRUE);
                    app->m_pMainWnd->UpdateWindow();
                }
            }
    return true;
}

ON_BoundingBox CalcPaddedBox(const ON_BoundingBox& box, const int counts[3], const int margins[3])
{
    for (int i = 0; i < 3; ++i) {
        if (counts[i] <= 0)
            throw std::invalid_argument("voxel count must be positive");
        if (margins[i] < 0)
            throw std::invalid_argument("voxel margin must not be negative");
    }
    // Extent 10, count 100 and margin 1 grow each side by 0.1 * 1.005 = 0.1005. The box is then
    // 10.201 wide, and 102 voxels over it measure about 0.10001, less than the growth, so the
    // outer layer stays clear of the original box. A margin of 0 leaves its axis unchanged.
    ON_3dVector d = box.m_max - box.m_min;
    d.x = d.x * margins[0] / counts[0];
    d.y = d.y * margins[1] / counts[1];
    d.z = d.z * margins[2] / counts[2];
    d = d * 1.005;
    return ON_BoundingBox(box.m_min - d, box.m_max + d);
}

double CalcDistanceOffsetLevel(const boost::intrusive_ptr<VymRasterImage3D>& image)
{
    // A null image ends in the same exception as a wrong element type.
    if (!image || !image->IsVolumeType<float>())
        throw std::bad_cast();
    return CalcDistanceOffsetLevel(image->GetVectorX(), image->GetVectorY(), image->GetVectorZ(),
                                   image->VoxelShape());
}

double CalcDistanceOffsetLevel(const ON_3dVector& x, const ON_3dVector& y, const ON_3dVector& z,
                               const std::array<size_t, 3>& n)
{
    if (n[0] == 0 || n[1] == 0 || n[2] == 0)
        throw std::invalid_argument("empty volume");
    // The sum of the three edge vectors of one voxel. Vectors of length 100 along the axes with
    // 100 voxels each give (1, 1, 1), length about 1.732, and so a level of about 1.039.
    const ON_3dVector diagonal =
        x / static_cast<double>(n[0]) + y / static_cast<double>(n[1]) + z / static_cast<double>(n[2]);
    return 0.6 * diagonal.Length();
}

void ApplyDistanceOffsetThreshold(const boost::intrusive_ptr<VymRasterImage3D>& image, Tarnwick_3DViewBase* view)
{
    // Returns quietly where CalcDistanceOffsetLevel would throw, so this test also guards the call
    // below.
    if (!image || !image->IsVolumeType<float>())
        return;
    VyUI::VoxelDialog& palette = GetMainVoxelPalette();
    VyUI::VoxelDialog::PresetData preset;
    // The current settings are read first so that writing them back changes only the threshold and
    // the reversed display.
    palette.GetParameter(preset);
    const double level = CalcDistanceOffsetLevel(image);
    Vy::VyvModelDrawer* drawer = view ? view->GetModelDrawer() : nullptr;
    // The cast gives null when the drawer uses another kind of quantizer; the threshold then stays
    // while the display is still reversed.
    const auto quantizer =
        drawer ? std::dynamic_pointer_cast<const DistanceVoxelQuantizer>(drawer->GetVoxelQuantizer()) : nullptr;
    if (quantizer)
        preset.nV = static_cast<int>(quantizer->Quantize(level));
    preset.bReverse = 1;
    palette.SetParameter(preset);
}
