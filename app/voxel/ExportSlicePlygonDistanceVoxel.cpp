/*
 * Collects the raster images and mesh primitives of the 3-D views, splits the meshes into groups,
 * asks for axis, slices and folder, and passes it all to DistanceVoxelSliceWriter. The data is
 * gathered and checked before the dialog opens, so nobody fills it in for a scene that cannot be
 * exported. The dialog's OnOK turns the edit texts into m_slices and m_folder, which hold the
 * user's input only after DoModal has returned IDOK.
 */
#include "app/voxel/ExportSlicePlygonDistanceVoxel.h"

#include <stdexcept>

#include "app/voxel/ModelGathering.h"
#include "app/frame/CollectViewMeshes.h"
#include "app/frame/CMainFrame.h"
#include "app/frame/Tarnwick_3DViewBase.h"
#include "app/voxel/AnalyzeVoxelCommand.h"
#include "app/voxel/DistanceVoxelSliceWriter.h"
#include "core/base/StringUtil.h"
#include "core/nurbs/MeshUtil.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

ExportSlicePolygonDistanceVoxelDialog::ExportSlicePolygonDistanceVoxelDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"Dialog");
    AddControl(IDC_AXIS, L"軸", {L"X軸", L"Y軸", L"Z軸"});
    AddControl(IDC_SLICES, L"スライス位置(0始まり、カンマ区切り)");
    AddControl(IDC_FOLDER, L"出力先フォルダ");
}

BOOL ExportSlicePolygonDistanceVoxelDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    // Has to precede UpdateData(FALSE), which copies the members into the controls. Index 2 is the
    // third radio button, Z.
    m_nAxis = 2;
    UpdateData(FALSE);
    return TRUE;
}

void ExportSlicePolygonDistanceVoxelDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Radio(pDX, IDC_AXIS, m_nAxis);
    DDX_Text(pDX, IDC_SLICES, m_strSlices);
    DDX_Text(pDX, IDC_FOLDER, m_strFolder);
}

void ExportSlicePolygonDistanceVoxelDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Parsed into a local list, so m_slices keeps its value when the text is refused and the
    // dialog stays open.
    std::vector<int> slices;
    if (!ParseSliceNumbers(m_strSlices.GetString(), slices)) {
        AfxMessageBox(ExportSliceText::kBadSlices, MB_OK, 0);
        return;
    }
    std::string folder;
    // Text that cannot be converted counts as an empty folder, which the writer's constructor then
    // refuses with kNoFolder.
    if (!Vy::ConvertUnicode2UTF8(m_strFolder.GetString(), folder))
        folder.clear();
    m_slices = std::move(slices);
    m_folder = std::move(folder);
    EndDialog(IDOK);
}

bool ParseSliceNumbers(const std::wstring& text, std::vector<int>& out)
{
    std::vector<int> numbers;
    size_t start = 0;
    // In "0,,3" the first comma is at 1 and the next other character at 3, so the pieces are "0"
    // and "3". A leading comma makes the first piece empty, and the parse fails.
    while (true) {
        const size_t comma = text.find(L',', start);
        const std::wstring piece = text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start);
        try {
            // std::stoi throws for a piece without digits and for one outside int. It stops at the
            // first character that does not fit, so "2.7" gives 2. "-1" passes here and is refused
            // later by the writer's range check.
            numbers.push_back(std::stoi(piece));
        } catch (const std::exception&) {
            return false;
        }
        if (comma == std::wstring::npos)
            break;
        start = text.find_first_not_of(L',', comma);
        if (start == std::wstring::npos)
            return false;   // a trailing comma leaves an empty piece
    }
    // Reached only when every piece was read, so a failed parse leaves out untouched.
    out = std::move(numbers);
    return true;
}

void ExportSlicePlygonDistanceVoxel::OnCommand()
{
    std::vector<Tarnwick_3DViewBase*> views;
    CollectViews(views);
    std::vector<boost::intrusive_ptr<Vy::VymRasterImage3D>> images;
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    for (Tarnwick_3DViewBase* view : views) {
        const boost::intrusive_ptr<Vy::VymModel> model = view->GetModel();
        std::vector<boost::intrusive_ptr<Vy::VymShape>> shapes;
        CollectNonFacetShapes(model, shapes);
        for (const auto& shape : shapes)
            if (auto image = boost::dynamic_pointer_cast<Vy::VymRasterImage3D>(shape))
                images.push_back(std::move(image));
        // Read only: the export must not turn tessellated bodies into meshes.
        for (const auto& mesh : CollectViewMeshesUpToStop(view, false))
            if (const auto primitive = mesh->GetPrimitive())
                // The division only reads its source (parts share its arrays).
                meshes.push_back(boost::const_pointer_cast<Vy::VyaMesh>(primitive));
    }
    // The count runs over all views together, so one volume in each of two views is refused too.
    if (images.size() != 1) {
        AfxMessageBox(AnalyzeVoxelText::kNotOneVolume, MB_OK, 0);
        return;
    }
    if (meshes.empty()) {
        AfxMessageBox(ExportSliceText::kNoMesh, MB_OK, 0);
        return;
    }
    std::vector<boost::intrusive_ptr<Vy::VyaMeshPrimitive>> groups;
    for (const auto& mesh : meshes) {
        std::vector<boost::intrusive_ptr<Vy::VyaMesh>> parts;
        // Each group becomes a mesh of its own for the writer, which cuts them one after another
        // into the same slice file.
        Vy::MeshUtil::DivideMeshPrimitivesByGroup(mesh, parts);
        groups.insert(groups.end(), parts.begin(), parts.end());
    }
    ExportSlicePolygonDistanceVoxelDialog dialog;
    if (dialog.DoModal() != IDOK)
        return;
    // An MFC radio group without a selected button gives -1, which would index the writer's axis
    // tables out of range.
    if (dialog.m_nAxis < 0 || dialog.m_nAxis > 2)
        return;
    DistanceVoxelSliceWriter writer(dialog.m_folder, std::move(groups), images.front(), 0.0f);
    // The cast relies on the radio order X, Y, Z matching the values 0, 1, 2 of Axis.
    writer.WriteSliceFiles(static_cast<DistanceVoxelSliceWriter::Axis>(dialog.m_nAxis), dialog.m_slices);
}
