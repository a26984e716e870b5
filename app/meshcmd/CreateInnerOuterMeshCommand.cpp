/*
 * Turns the meshes of a view into an outer and an inner surface, the inner one lying a chosen
 * offset inside. The dialog supplies grid counts and offset, a voxel conversion writes a distance
 * volume into the result view's model, and that volume is polygonized at two levels. After both
 * surfaces exist the model is reset and filled with them, then their intersecting triangles are
 * coloured and reported. The order matters, since the volume is read out of the same model that
 * the reset prepares for the results.
 */
#include "app/meshcmd/CreateInnerOuterMeshCommand.h"

#include "app/heal/PolygonToVoxelUtil.h"
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/ResultView.h"
#include "core/geometry/TriangleCollision.h"
#include "app/frame/CMainFrame.h"
#include "app/voxel/PolygonToVoxelCommand.h"
#include "core/base/RegistryUtil.h"
#include "core/model/VyaElementCollectVisitor.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMaterial.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"
#include "volume/polygonize/ExecutePolygonizeThread.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace {

using Vy::VyaMeshPrimitive;

constexpr wchar_t kDialogSection[] = L"CreateInnerOuterMeshDialog";
constexpr wchar_t kSizeXValue[] = L"X_SIZE";
constexpr wchar_t kSizeYValue[] = L"Y_SIZE";
constexpr wchar_t kSizeZValue[] = L"Z_SIZE";
constexpr wchar_t kOffsetValue[] = L"OFFSET";
// The signed distance volume (voxel type 5): its level is a length, so the
// surface at the offset lies that far inside the one at 0. (A binary shell
// volume has no level that means a length: every offset gave the same inner
// surface.)
constexpr int32_t kSignedDistanceVoxels = 5;

// Gives the first volume in traversal order, or null when there is none. The command calls it
// before and after the conversion to see whether a new volume has appeared.
boost::intrusive_ptr<Vy::VymRasterImage3D> FirstRasterVolume(Vy::VymModel& model)
{
    Vy::VyaElementCollectVisitor<Vy::VymRasterImage3D> volumes;
    model.Traverse(volumes);
    return volumes.GetElements().empty() ? nullptr : volumes.GetElements().front();
}

// The plain colour of surface `which` at index 0, the colour of its
// intersecting triangles at 1.
void ColourSurface(VyaMeshPrimitive& surface, const CollisionPairList& pairs, int which)
{
    auto colors = std::make_shared<VyaMeshPrimitive::ColorArray>(
        which == 0 ? VyaMeshPrimitive::ColorArray{ON_Color(0, 0, 255, 255), ON_Color(255, 0, 127, 255)}
                   : VyaMeshPrimitive::ColorArray{ON_Color(0, 255, 0, 255), ON_Color(255, 127, 0, 255)});
    const auto triangles = surface.GetVertexIndexArray();
    // Each triangle starts at index 0, the plain colour. For four triangles and the pairs (2,0)
    // and (2,3), surface 0 gets 0,0,1,0 and surface 1 gets 1,0,0,1.
    std::vector<size_t> index(triangles ? triangles->size() : 0, 0);
    for (const auto& pair : pairs)
        index.at(which == 0 ? pair.first : pair.second) = 1;
    surface.SetColorArray(std::move(colors));
    // The variant alternative is chosen by its index, which marks the entries as one per triangle.
    surface.SetColorIndexArray(std::make_shared<VyaMeshPrimitive::IndexArray>(
        std::in_place_index<VyaMeshPrimitive::kPerTriangle>, std::move(index)));
}

} // namespace

CreateInnerOuterMeshDialog::CreateInnerOuterMeshDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"内外面生成");
    AddControl(IDC_SIZE_X, L"X方向(10-1000)");
    AddControl(IDC_SIZE_Y, L"Y方向(10-1000)");
    AddControl(IDC_SIZE_Z, L"Z方向(10-1000)");
    AddControl(IDC_OFFSET, L"内外差オフセット(mm)");
}

BOOL CreateInnerOuterMeshDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Values are loaded into locals, and a member is overwritten just when its load reports
    // success; otherwise it keeps its default.
    int32_t count = 0;
    if (Vy::RegistryUtil::Load(kDialogSection, kSizeXValue, count))
        m_nSizeX = count;
    if (Vy::RegistryUtil::Load(kDialogSection, kSizeYValue, count))
        m_nSizeY = count;
    if (Vy::RegistryUtil::Load(kDialogSection, kSizeZValue, count))
        m_nSizeZ = count;
    double offset = 0.0;
    if (Vy::RegistryUtil::Load(kDialogSection, kOffsetValue, offset))
        m_dOffset = offset;
    // Copies the members into the controls, so it has to follow the loads.
    UpdateData(FALSE);
    return TRUE;
}

void CreateInnerOuterMeshDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_SIZE_X, m_nSizeX);
    // Each range test directly follows the exchange of its own field, because MFC puts the focus
    // on the control exchanged last when a test fails.
    DDV_MinMaxInt(pDX, m_nSizeX, 10, 1000);
    DDX_Text(pDX, IDC_SIZE_Y, m_nSizeY);
    DDV_MinMaxInt(pDX, m_nSizeY, 10, 1000);
    DDX_Text(pDX, IDC_SIZE_Z, m_nSizeZ);
    DDV_MinMaxInt(pDX, m_nSizeZ, 10, 1000);
    DDX_Text(pDX, IDC_OFFSET, m_dOffset);
    DDV_MinMaxDouble(pDX, m_dOffset, 0.01, 10.0);
}

void CreateInnerOuterMeshDialog::OnOK()
{
    // Fails on text that is no number or lies out of range; the dialog then stays open and nothing
    // is saved.
    if (!UpdateData(TRUE))
        return;
    Vy::RegistryUtil::Save(kDialogSection, kSizeXValue, m_nSizeX);
    Vy::RegistryUtil::Save(kDialogSection, kSizeYValue, m_nSizeY);
    Vy::RegistryUtil::Save(kDialogSection, kSizeZValue, m_nSizeZ);
    Vy::RegistryUtil::Save(kDialogSection, kOffsetValue, m_dOffset);
    EndDialog(IDOK);
}

void CreateInnerOuterMeshCommand::OnUpdateCommand(CCmdUI* item)
{
    // Collects without making the meshes editable, so updating the menu item does not turn B-rep
    // bodies into meshes. A stopped collection disables the item.
    const auto meshes = CollectViewMeshesUnlessStopped(m_pView, false);
    item->Enable(meshes && !meshes->empty() ? TRUE : FALSE);
}

void CreateInnerOuterMeshCommand::OnCommand()
{
    Vy::VyvView* target = FindResultView(m_pView);
    // Tested before the dialog opens, so the user does not enter values that could not be used.
    if (!target) {
        ReportMissingView();
        return;
    }
    CreateInnerOuterMeshDialog dialog;
    if (dialog.DoModal() != IDOK)
        return;
    const boost::intrusive_ptr<Vy::VymModel> model = target->GetModel();

    PolygonToVoxelBatchParam batch;
    batch.m_nVoxelCountX = dialog.m_nSizeX;
    batch.m_nVoxelCountY = dialog.m_nSizeY;
    batch.m_nVoxelCountZ = dialog.m_nSizeZ;
    batch.m_nVoxelType = kSignedDistanceVoxels;
    // Holding a reference keeps the old volume's address from being reused, which makes the
    // pointer comparison after the conversion reliable.
    const boost::intrusive_ptr<Vy::VymRasterImage3D> before = FirstRasterVolume(*model);
    // Reads the meshes from the command's own view but puts the volume into the result view's
    // model.
    PolygonToVoxelCommand(m_pView).Run(&batch, model);
    // The conversion tells a failure only through the batch's message; a
    // stopped one leaves the model as it was. Either way the volume found
    // there is not made from these meshes.
    if (!batch.m_message.empty()) {
        AfxMessageBox(batch.m_message.c_str(), MB_OK);
        return;
    }
    const boost::intrusive_ptr<Vy::VymRasterImage3D> volume = FirstRasterVolume(*model);
    if (!volume || volume == before)
        return;

    std::array<boost::intrusive_ptr<Vy::VyaMesh>, 2> surfaces;
    for (int i = 0; i < 2; ++i) {
        VyDicom::PolygonizeOptions options;
        // Pass 0 makes the outer surface, pass 1 the inner one: an offset of 2.0 gives the levels
        // 0.0 and 2.0.
        options.iso = i == 0 ? 0.0 : dialog.m_dOffset;
        options.flipSign = true;
        options.withAir = true;
        options.method = VyDicom::MarchingCubes;
        std::wstring error;
        const auto result = VyDicom::ExecutePolygonizeThread(volume, options, &error);
        // Returning here comes before the model is reset, so a failed pass does not leave a result
        // with a single surface. An empty error text ends the command without a message.
        if (!result) {
            if (!error.empty())
                AfxMessageBox(error.c_str(), MB_OK);
            return;
        }
        // Done before the copy so that the normals are there to be handed over with the rest of
        // the mesh.
        result->CreateNormalPerTriangle();
        surfaces[i] = new Vy::VyaMesh;
        result->ShallowCopy(surfaces[i]);
    }

    ResetResultModel(target);
    const auto assembly = model->GetRootInstance()->GetChildAssembly();
    // Each surface gets its own instance, body, shape and material, with the outer one added
    // first.
    for (int i = 0; i < 2; ++i) {
        const auto instance = model->Create<Vy::VymInstance>();
        instance->SetName(i == 0 ? InnerOuterMeshText::kOuterName : InnerOuterMeshText::kInnerName);
        assembly->AddChildInstance(instance, false);
        const auto body = model->Create<Vy::VymBody>();
        instance->SetChildBody(body);
        const auto shape = model->Create<Vy::VymMesh>();
        shape->SetPrimitive(surfaces[i]);
        body->AddShape(shape);
        shape->SetMaterial(model->Create<Vy::VymMaterial>());
    }

    CollisionPairList pairs;
    // The argument order fixes the meaning of a pair: `first` is a triangle of the outer surface
    // and `second` one of the inner, as ColourSurface expects for 0 and 1.
    CollectMeshPairCollisions(surfaces[0], surfaces[1], pairs);
    ColourSurface(*surfaces[0], pairs, 0);
    ColourSurface(*surfaces[1], pairs, 1);
    if (!pairs.empty()) {
        CString text;
        // The number shown is that of pairs, so a triangle crossing three others counts three
        // times.
        text.Format(InnerOuterMeshText::kIntersecting, static_cast<int>(pairs.size()));
        AfxMessageBox(text.GetString(), MB_OK);
    }
    InvalidatePalettes(true);
    ShowResultFrame(target);
}
