// Dialog data exchange: copying values between a dialog's data members and
// its controls (CDialog.h), with validation.
//
// With m_bSaveAndValidate FALSE a DDX_ function writes the member into the
// control's text; with TRUE it reads the text back into the member. A text
// that cannot be read shows the standard prompt in the program's language ("整数を入力してください。"
// and the like) in a message box and ends the exchange (Fail); the members
// exchanged before it keep their new values. DDV_ functions check the value
// just exchanged, when saving. Numbers are read and written in the C locale;
// doubles are written with 15 significant digits.
//
// List controls (DDX_CBIndex), radio groups (DDX_Radio, on the group's first
// identifier) and check boxes (DDX_Check: choices unchecked, checked[,
// indeterminate]) exchange the index of the chosen entry among the control's
// choices; -1 (no entry) is the empty text. A control identifier the dialog
// does not have is a fault of the dialog: std::logic_error.
#pragma once

#include "platform/mfc/CString.h"
#include "platform/win32/WinTypes.h"

class CDialog;
class CWnd;

class CDataExchange {
public:
    BOOL m_bSaveAndValidate;
    CDialog* m_pDlgWnd;

    CDataExchange(CDialog* pDlgWnd, BOOL bSaveAndValidate);

    // Names the control being exchanged (the one a later Fail is about).
    void PrepareCtrl(int nIDC) { m_idLastControl = nIDC; }
    int GetLastControl() const { return m_idLastControl; }
    // Ends the exchange: throws CUserException (UpdateData returns FALSE).
    [[noreturn]] void Fail();

private:
    int m_idLastControl = 0;
};

// Binds the control object to the dialog's control nIDC (both directions;
// std::logic_error when the dialog has no such control or a list control is
// bound to an object that is no CListCtrl).
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value);
void DDX_Text(CDataExchange* pDX, int nIDC, double& value);
void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index);
void DDX_Radio(CDataExchange* pDX, int nIDC, int& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange* pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxDouble(CDataExchange* pDX, const double& value, double minVal, double maxVal);
