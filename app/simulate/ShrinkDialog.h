#pragma once
// ShrinkDialog ("シュリンク形状", template 202): the parameters of the
// slice-based shape commands (the shrink shape and the two 3-D
// simulations), asked before they run and remembered in the registry
// section "ShrinkDialog".
//
// Members, controls and ranges: m_nStartSlice, the number of slices (edit
// 1113, 2..10000, default 100); m_nTestSlice, a test slice count (1114,
// 0..100, default 5); m_dTolerance, a distance tolerance (1110, 1e-8..1000,
// default 0.01); m_dMin and m_dMax, the lower and upper z limits (1115,
// 1116, any number, default 0), which apply when m_bCheckMin or m_bCheckMax
// is set (check boxes 1162 "Z範囲最小値指定", 1163 "Z範囲最大値指定";
// each limit's edit is enabled only while its box is checked); and
// m_strTexture, the texture image path (1202, default empty). The test
// slice count and the tolerance are remembered but used by no command.
//
// Opening reads each remembered value (numbers only when stored with their
// exact size: 4 bytes for integers and flags, 8 for doubles, and doubles
// only when finite), shows the
// values and reads them back, so that a stored value out of range is
// reported at once. OK saves all eight values after the checks pass (a
// refused value keeps the dialog open and saves nothing); Cancel saves
// nothing. User-interface thread only.

#include "platform/mfc/CDialog.h"
#include "platform/mfc/CString.h"

class ShrinkDialog : public CDialog
{
public:
    enum { IDD = 202 };
    enum {
        IDC_TOLERANCE = 1110,
        IDC_START_SLICE = 1113,
        IDC_TEST_SLICE = 1114,
        IDC_MIN = 1115,
        IDC_MAX = 1116,
        IDC_CHECK_MIN = 1162,
        IDC_CHECK_MAX = 1163,
        IDC_TEXTURE = 1202,
    };

    explicit ShrinkDialog(CWnd* parent = nullptr);

    int m_nStartSlice = 100;
    int m_nTestSlice = 5;
    double m_dTolerance = 0.01;
    double m_dMin = 0.0;
    double m_dMax = 0.0;
    BOOL m_bCheckMin = 0;
    BOOL m_bCheckMax = 0;
    CString m_strTexture;

protected:
    BOOL OnInitDialog() override;
    void DoDataExchange(CDataExchange* pDX) override;
    void OnOK() override;
    // A click of either check box reads the controls back and enables that
    // box's limit edit by its new state.
    void OnControlChange(int nIDC) override;

private:
    void LoadRemembered();
    void SaveRemembered() const;
};
