/*
 * Carries one number from the registry into an edit field and back once it has been validated. The
 * layout's default fills m_value first, a stored value may replace it when the dialog opens, and
 * DoDataExchange moves it in both directions. The derived dialogs pass in the layout.
 */
#include "app/frame/RememberedValueDialog.h"

#include <cstdint>
#include <type_traits>

#include "core/base/RegistryUtil.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

template <class T>
RememberedValueDialog<T>::RememberedValueDialog(const Layout& layout, CWnd* parent)
    : CDialog(layout.templateID, parent), m_value(layout.defaultValue), m_layout(layout)
{
    SetWindowText(layout.caption);
    AddControl(layout.editID, layout.label);
}

template <class T>
BOOL RememberedValueDialog<T>::OnInitDialog()
{
    CDialog::OnInitDialog();
    T stored{};
    // Read into a local, so a failed load leaves the constructor's default in m_value.
    if (Vy::RegistryUtil::Load(m_layout.section.c_str(), m_layout.key, stored))
        m_value = stored;
    UpdateData(FALSE);
    return TRUE;
}

template <class T>
void RememberedValueDialog<T>::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // The range check must directly follow its DDX call, since a failed DDV returns the focus to
    // the control exchanged last.
    DDX_Text(pDX, m_layout.editID, m_value);
    if (!m_layout.bounds)
        return;
    if constexpr (std::is_integral_v<T>)
        DDV_MinMaxInt(pDX, m_value, m_layout.bounds->min, m_layout.bounds->max);
    else
        DDV_MinMaxDouble(pDX, m_value, m_layout.bounds->min, m_layout.bounds->max);
}

template <class T>
void RememberedValueDialog<T>::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    Vy::RegistryUtil::Save(m_layout.section.c_str(), m_layout.key, m_value);
    EndDialog(IDOK);
}

// The member definitions are in this source file, so a dialog for another number type needs its
// own instantiation here.
template class RememberedValueDialog<int>;
template class RememberedValueDialog<double>;

DilationDialog::DilationDialog(CWnd* parent)
    : RememberedValueDialog<int>(
          {23363, L"ボクセル膨張", L"膨張ボクセル数", 1227, L"DilationDialog", L"Dilation_SIZE", 10, Bounds{1, 500}},
          parent)
{
}

ErosionDialog::ErosionDialog(CWnd* parent)
    : RememberedValueDialog<int>(
          {204, L"ボクセル縮小", L"縮小ボクセル数", 1113, L"ErosionDialog", L"EROSION_SIZE", 10, Bounds{1, 500}},
          parent)
{
}

DivisionVoxelDialog::DivisionVoxelDialog(CWnd* parent)
    : RememberedValueDialog<double>({217, L"ボクセル出力", L"解像度(mm/voxel)", 1113, L"DivisionVoxelDialog",
                                     L"THICKNESS", 0.01, Bounds{1e-12, 1e12}},
                                    parent)
{
}
