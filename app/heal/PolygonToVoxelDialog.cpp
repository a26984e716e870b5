#include "app/heal/PolygonToVoxelDialog.h"

#include "platform/mfc/DataExchange.h"

IMPLEMENT_DYNAMIC(PolygonToVoxelDialog, PolygonToVoxelWithSizeDialog)

const std::vector<std::wstring>& VoxelTypeLabels()
{
    static const std::vector<std::wstring> labels = {
        L"連続値（境界＋内外判定）", L"連続値（境界オフセット位置）", L"二値（境界のみ）",
        L"二値（内外情報のみ）",     L"ベクトル（法線情報付き）",     L"連続値（距離情報付き）"};
    return labels;
}

PolygonToVoxelDialog::PolygonToVoxelDialog(Tarnwick_3DViewBase* view, CWnd* parent)
    : PolygonToVoxelWithSizeDialog(IDD, view, parent)
{
    const wchar_t* const axes[3] = {L"X", L"Y", L"Z"};
    for (int a = 0; a < 3; ++a)
        AddControl(IDC_MARGIN[a], std::wstring(L"余白セル数 ") + axes[a] + L"方向");
    AddControl(IDC_TYPE, L"ボクセルタイプ", VoxelTypeLabels());
}

PolygonToVoxelDialog::~PolygonToVoxelDialog() = default;

BOOL PolygonToVoxelDialog::OnInitDialog()
{
    PolygonToVoxelWithSizeDialog::OnInitDialog();
    // A remembered type that names none of the choices (another version's,
    // an edited store) would select nothing, and OK would pass on a type
    // that no conversion knows: the first type is proposed instead.
    if (m_nVoxelType < 0 || static_cast<size_t>(m_nVoxelType) >= VoxelTypeLabels().size())
        m_nVoxelType = 0;
    if (m_bOpenMesh) {
        // Normals and signed distances need a closed mesh: those two types
        // are not offered.
        m_nVoxelType = 0;
        std::vector<std::wstring> offered = VoxelTypeLabels();
        offered.resize(4);
        SetControlChoices(IDC_TYPE, std::move(offered));
    }
    UpdateData(FALSE);
    return TRUE;
}

void PolygonToVoxelDialog::DoDataExchange(CDataExchange* pDX)
{
    PolygonToVoxelWithSizeDialog::DoDataExchange(pDX);
    for (int a = 0; a < 3; ++a) {
        DDX_Text(pDX, IDC_MARGIN[a], m_nMargin[a]);
        DDV_MinMaxInt(pDX, m_nMargin[a], 1, 1000);
    }
    DDX_Radio(pDX, IDC_TYPE, m_nVoxelType);
}
