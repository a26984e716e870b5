/*
 * Carries the slice parameters between the registry, the dialog's members and its controls. The
 * members sit in the middle: loading fills them from the registry, DoDataExchange moves them to or
 * from the controls, and saving writes them back. Opening must load before it shows, and OK must
 * read the controls before it saves. The two check flags also decide whether the limit edits are
 * enabled.
 */
#include "app/simulate/ShrinkDialog.h"

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "core/base/RegistryUtil.h"
#include "platform/mfc/DataExchange.h"
#include "platform/win32/MessageBox.h"

namespace {

constexpr const wchar_t* kSection = L"ShrinkDialog";
constexpr const wchar_t* kStartSliceKey = L"EDIT_START_SLICE";
constexpr const wchar_t* kTestSliceKey = L"EDIT_TEST_SLICE";
constexpr const wchar_t* kToleranceKey = L"EDIT_TOLE";
constexpr const wchar_t* kMinKey = L"EDIT_MIN";
constexpr const wchar_t* kMaxKey = L"EDIT_MaX";
constexpr const wchar_t* kCheckMinKey = L"CHECK_MIN";
constexpr const wchar_t* kCheckMaxKey = L"CHECK_MAX";
constexpr const wchar_t* kTextureKey = L"EDIT_TEXTURE";

// No stands first and yes second, the order of the flag values 0 and 1.
const std::vector<std::wstring> kCheckChoices = {L"いいえ", L"はい"};

// Reads into a temporary, so a missing or rejected value leaves the member as it was, for example
// 100 for the start slice by default.
template <class T>
void LoadIfStored(const wchar_t* key, T& member)
{
    T stored{};
    if (!Vy::RegistryUtil::Load(kSection, key, stored))
        return;
    // A number that is not finite is no value: the edits take none back, so
    // OK would be refused for ever, also for a limit whose edit is disabled.
    if constexpr (std::is_floating_point_v<T>)
        if (!std::isfinite(stored))
            return;
    member = stored;
}

} // namespace

ShrinkDialog::ShrinkDialog(CWnd* parent) : CDialog(IDD, parent)
{
    SetWindowText(L"シュリンク形状");
    AddControl(IDC_TEXTURE, L"テクスチャファイルパス");
    AddControl(IDC_START_SLICE, L"初期スライス断面数");
    AddControl(IDC_TEST_SLICE, L"検査スライス断面数");
    AddControl(IDC_TOLERANCE, L"距離トレランス");
    AddControl(IDC_CHECK_MIN, L"Z範囲最小値指定", kCheckChoices);
    AddControl(IDC_MIN, L"Z範囲最小値");
    AddControl(IDC_CHECK_MAX, L"Z範囲最大値指定", kCheckChoices);
    AddControl(IDC_MAX, L"Z範囲最大値");
}

// Runs while the dialog opens, so a stored value replaces whatever the caller put into the public
// member beforehand.
void ShrinkDialog::LoadRemembered()
{
    LoadIfStored(kStartSliceKey, m_nStartSlice);
    LoadIfStored(kTestSliceKey, m_nTestSlice);
    LoadIfStored(kToleranceKey, m_dTolerance);
    LoadIfStored(kMinKey, m_dMin);
    LoadIfStored(kMaxKey, m_dMax);
    LoadIfStored(kCheckMinKey, m_bCheckMin);
    LoadIfStored(kCheckMaxKey, m_bCheckMax);
    CString texture;
    if (Vy::RegistryUtil::Load(kSection, kTextureKey, texture))
        m_strTexture = texture;
}

void ShrinkDialog::SaveRemembered() const
{
    // The braces refuse a narrowing conversion, so widening the member's type fails to compile
    // instead of silently cutting the value to four bytes.
    Vy::RegistryUtil::Save(kSection, kStartSliceKey, int32_t{m_nStartSlice});
    Vy::RegistryUtil::Save(kSection, kTestSliceKey, int32_t{m_nTestSlice});
    Vy::RegistryUtil::Save(kSection, kToleranceKey, m_dTolerance);
    Vy::RegistryUtil::Save(kSection, kMinKey, m_dMin);
    Vy::RegistryUtil::Save(kSection, kMaxKey, m_dMax);
    Vy::RegistryUtil::Save(kSection, kCheckMinKey, int32_t{m_bCheckMin});
    Vy::RegistryUtil::Save(kSection, kCheckMaxKey, int32_t{m_bCheckMax});
    Vy::RegistryUtil::Save(kSection, kTextureKey, m_strTexture);
}

BOOL ShrinkDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    LoadRemembered();
    UpdateData(FALSE);
    // A stored start slice of 1 is shown by the call above and refused here, as the range checks
    // reject only when reading.
    UpdateData(TRUE);
    EnableDlgItem(IDC_MIN, m_bCheckMin != 0);
    EnableDlgItem(IDC_MAX, m_bCheckMax != 0);
    return TRUE;
}

void ShrinkDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_START_SLICE, m_nStartSlice);
    // Each range check directly follows its own field's exchange, because a failing check returns
    // the focus to the control exchanged last.
    DDV_MinMaxInt(pDX, m_nStartSlice, 2, 10000);
    DDX_Text(pDX, IDC_TEST_SLICE, m_nTestSlice);
    DDV_MinMaxInt(pDX, m_nTestSlice, 0, 100);
    DDX_Text(pDX, IDC_MIN, m_dMin);
    DDX_Text(pDX, IDC_MAX, m_dMax);
    DDX_Check(pDX, IDC_CHECK_MIN, m_bCheckMin);
    DDX_Check(pDX, IDC_CHECK_MAX, m_bCheckMax);
    DDX_Text(pDX, IDC_TEXTURE, m_strTexture);
    DDX_Text(pDX, IDC_TOLERANCE, m_dTolerance);
    DDV_MinMaxDouble(pDX, m_dTolerance, 1e-8, 1000.0);
}

void ShrinkDialog::OnControlChange(int nIDC)
{
    if (nIDC != IDC_CHECK_MIN && nIDC != IDC_CHECK_MAX)
        return;
    UpdateData(TRUE);
    if (nIDC == IDC_CHECK_MIN)
        EnableDlgItem(IDC_MIN, m_bCheckMin != 0);
    else
        EnableDlgItem(IDC_MAX, m_bCheckMax != 0);
}

void ShrinkDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    // Reached only once every check has passed, so the members hold what the controls show.
    SaveRemembered();
    EndDialog(IDOK);
}
