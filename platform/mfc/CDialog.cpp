/*
 * Runs dialogs by describing their contents in a request, handing it to a UI back end and applying
 * the answers that come back. The contents have one of two sources: child windows built from a
 * dialog template, or, when the identifier has no template, the field and button records the
 * program added to the dialog. m_bFromTemplate picks the source, and both modes end in the same
 * handlers. A modal run creates the window, builds the contents, initialises them and asks
 * repeatedly until EndDialog sets m_bEnded. A modeless dialog needs a template and is not asked
 * for answers here.
 */
#include "platform/mfc/CDialog.h"

#include "platform/mfc/CButton.h"
#include "platform/mfc/CComboBox.h"
#include "platform/mfc/CException.h"
#include "platform/mfc/CListCtrl.h"
#include "platform/mfc/DataExchange.h"
#include "platform/mfc/DialogTemplate.h"
#include "platform/win32/MessageBox.h"

#include <algorithm>
#include <stdexcept>

IMPLEMENT_DYNAMIC(CDialog, CWnd)

namespace {
// Bounds the loop in DoModal: after 100 answers that leave the dialog open it throws instead of
// asking again, so a back end that keeps repeating a refused answer cannot hang the program.
constexpr int kMaxAnswers = 100;
}

// Creates no window and looks up no template; an identifier without a template shows up in Create
// as FALSE and in DoModal as a dialog made of field records.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd) : m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}

CDialog::~CDialog() = default;

namespace {

// Gives false for null too, because the cast of a null pointer yields null. Callers rely on a true
// result to static_cast the window to CButton.
bool IsRadio(const CWnd* w)
{
    const auto* b = dynamic_cast<const CButton*>(w);
    return b && (b->GetButtonStyle() == BS_RADIOBUTTON || b->GetButtonStyle() == BS_AUTORADIOBUTTON);
}

// Accepts both the automatic styles and the plain ones. TakeTemplateAnswers has to tell them apart
// again, because a plain box does not change its own state when clicked.
bool IsCheckBox(const CWnd* w)
{
    const auto* b = dynamic_cast<const CButton*>(w);
    if (!b)
        return false;
    const UINT style = b->GetButtonStyle();
    return style == BS_CHECKBOX || style == BS_AUTOCHECKBOX || style == BS_3STATE || style == BS_AUTO3STATE;
}

// Owner-drawn buttons count as push buttons; check boxes, radio buttons and other button styles do
// not.
bool IsPushButton(const CWnd* w)
{
    const auto* b = dynamic_cast<const CButton*>(w);
    if (!b)
        return false;
    const UINT style = b->GetButtonStyle();
    return style == BS_PUSHBUTTON || style == BS_DEFPUSHBUTTON || style == BS_OWNERDRAW;
}

// The radio buttons of the group that starts at `first`.
std::vector<CButton*> RadioGroup(CWnd* first)
{
    // Walks forward from the given window and stops before the next one with WS_GROUP; the first
    // window's own WS_GROUP is ignored, or the group would end at once. Windows of other kinds in
    // between are skipped without ending the group. Started from a middle button, it returns just
    // the rest of the group.
    std::vector<CButton*> group;
    for (CWnd* w = first; w; w = w->GetWindow(GW_HWNDNEXT)) {
        if (w != first && (w->GetStyle() & WS_GROUP))
            break;
        if (IsRadio(w))
            group.push_back(static_cast<CButton*>(w));
    }
    return group;
}

// The position of each text is the check state it stands for (0, 1, 2). Presenting a box indexes
// this list and taking an answer searches it, so the order must not change.
const std::vector<std::wstring> kCheckChoices = {L"unchecked", L"checked", L"indeterminate"};

} // namespace

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd)
{
    // Checked before anything is stored, so a refused call leaves the template identifier and
    // parent of the existing window as they were.
    if (m_hWnd)
        return FALSE;
    m_nIDTemplate = nIDTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    const DialogResource* resource = FindDialogResource(AfxGetResourceHandle(), nIDTemplate);
    if (!resource)
        return FALSE;
    const CRect size = DialogUnitsToPixels(0, 0, resource->cx, resource->cy);
    // The parent is passed on for templates with WS_CHILD; other dialogs are created without one,
    // though m_pParentWnd keeps it.
    CWnd* parent = (resource->style & WS_CHILD) ? m_pParentWnd : nullptr;
    // A title set before creation wins over the template's caption.
    CString title;
    GetWindowText(title);
    if (title.IsEmpty())
        title = resource->caption;
    // Reset before the window exists, so that an EndDialog called during WM_INITDIALOG takes the
    // modeless path and hides the window.
    m_bModal = false;
    m_bEnded = false;
    if (!CWnd::Create(nullptr, title, resource->style, size, parent, nIDTemplate))
        return FALSE;
    // The controls must exist before WM_INITDIALOG, since its handler exchanges data with them.
    CreateTemplateControls();
    SendMessage(WM_INITDIALOG);
    // Tested again because the handler may have destroyed the window.
    return m_hWnd != nullptr;
}

// Builds the child windows of the current template and records in m_bFromTemplate which mode the
// dialog works in. False means there is no template, which DoModal accepts as the field-record
// mode.
bool CDialog::CreateTemplateControls()
{
    const DialogResource* resource = FindDialogResource(AfxGetResourceHandle(), m_nIDTemplate);
    m_bFromTemplate = resource != nullptr;
    if (!resource)
        return false;
    CString title;
    GetWindowText(title);
    // Matters for DoModal, which creates the window with whatever title it had, possibly none;
    // Create has already chosen a title by now.
    if (title.IsEmpty())
        SetWindowText(resource->caption.c_str());
    for (const DialogControlTemplate& control : resource->controls) {
        std::unique_ptr<CWnd> window = MakeControl(control.className);
        const CRect place = DialogUnitsToPixels(control.x, control.y, control.cx, control.cy);
        const DWORD style = control.style | WS_CHILD | (control.hidden ? 0u : WS_VISIBLE);
        // A control that cannot be created is dropped and the remaining ones are still made, so
        // true does not promise that every control exists.
        if (!window->Create(control.className.c_str(), control.text.c_str(), style, place, this,
                            static_cast<UINT>(control.id)))
            continue;
        window->ModifyStyleEx(0, control.exStyle);
        if (auto* combo = dynamic_cast<CComboBox*>(window.get()))
            for (const std::wstring& item : control.items)
                combo->AddString(item.c_str());
        // Ownership moves to the dialog here, so this stays the last use of the window in the
        // loop.
        AdoptWindow(std::move(window));
    }
    return true;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Create reaches OnInitDialog through this message, while DoModal calls it directly.
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::OnCmdMsg(UINT nID, int nCode)
{
    // Notifications other than a click are reported as not handled. A click on a button other than
    // OK or Cancel also ends in FALSE unless an override deals with it.
    if (nCode != static_cast<int>(BN_CLICKED))
        return FALSE;
    if (nID == IDOK) {
        OnOK();
        return TRUE;
    }
    if (nID == IDCANCEL) {
        OnCancel();
        return TRUE;
    }
    return FALSE;
}

bool CDialog::HasControl(int nIDC) const { return FindControl(nIDC) || GetDlgItem(nIDC); }

// Takes a snapshot of the visible child windows in sibling order. Windows with identifier 0 are
// left out, which keeps 0 free as the "all fields" value of TakeTemplateAnswers.
std::vector<UiDialogField> CDialog::PresentedTemplateControls() const
{
    std::vector<UiDialogField> fields;
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        if (!w->IsWindowVisible() || w->GetDlgCtrlID() == 0)
            continue;
        UiDialogField field;
        field.id = static_cast<int>(w->GetDlgCtrlID());
        CString text;
        w->GetWindowText(text);
        field.label = text.GetString();
        field.readOnly = !w->IsWindowEnabled();
        if (auto* edit = dynamic_cast<CEdit*>(w)) {
            field.label.clear();
            field.value = text.GetString();
            field.readOnly = field.readOnly || (edit->GetStyle() & ES_READONLY);
        } else if (auto* combo = dynamic_cast<CComboBox*>(w)) {
            // The window text of a combo box is its current value, not a caption, so it must not
            // appear as the label.
            field.label.clear();
            for (int i = 0; i < combo->GetCount(); ++i) {
                CString item;
                combo->GetLBText(i, item);
                field.choices.push_back(item.GetString());
            }
            // A drop-down with an edit field takes any text.
            if ((combo->GetStyle() & 0x3u) != CBS_DROPDOWNLIST)
                field.choices.clear();
            field.value = text.GetString();
        } else if (IsCheckBox(w)) {
            field.choices = kCheckChoices;
            // The clamp keeps the index inside the three texts whatever state the button reports.
            field.value = kCheckChoices[static_cast<size_t>(std::clamp(static_cast<CButton*>(w)->GetCheck(), 0, 2))];
        } else if (IsRadio(w)) {
            // Consecutive radio buttons become one field under the first one's identifier. With A
            // (WS_GROUP), B and C in a row, A yields a field with three choices, while B and C are
            // skipped because a radio button precedes them and they start no group.
            const CWnd* prev = w->GetWindow(GW_HWNDPREV);
            if (!(w->GetStyle() & WS_GROUP) && prev && IsRadio(prev))
                continue;   // presented with the group's first button
            const std::vector<CButton*> group = RadioGroup(w);
            for (CButton* b : group) {
                CString caption;
                b->GetWindowText(caption);
                field.choices.push_back(caption.GetString());
                if (b->GetCheck() == BST_CHECKED)
                    field.value = caption.GetString();
            }
            // Replaces the state taken from the first button: the field can be answered as long as
            // one button of the group is enabled.
            field.readOnly = std::none_of(group.begin(), group.end(), [](CButton* b) { return b->IsWindowEnabled(); });
        } else if (auto* list = dynamic_cast<CListCtrl*>(w)) {
            UiDialogList shown;
            shown.multiSelect = !list->IsSingleSelection();
            shown.sortable = true;
            for (int c = 0; c < list->GetColumnCount(); ++c)
                shown.columns.push_back(list->GetColumnHeading(c).GetString());
            for (int i = 0; i < list->GetItemCount(); ++i) {
                std::vector<std::wstring> row;
                // A list without columns still yields one cell per row, so its item texts are
                // shown.
                for (int c = 0; c < std::max(list->GetColumnCount(), 1); ++c)
                    row.push_back(list->GetItemText(i, c).GetString());
                shown.rows.push_back(std::move(row));
                if (list->GetItemState(i, LVIS_SELECTED))
                    shown.selected.push_back(static_cast<size_t>(i));
            }
            field.list = std::move(shown);
        } else if (dynamic_cast<CStatic*>(w) && field.id != 0xFFFF && field.id != -1 && !field.label.empty()) {
            // A text the program sets (a label's identifier is IDC_STATIC).
            field.value = field.label;
            field.label.clear();
            field.readOnly = true;
        } else {
            continue;   // labels, group boxes, push buttons and other windows
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

// OK and Cancel are left out because the request carries them separately, as okEnabled and
// cancelOffered. Disabled buttons are omitted rather than shown as disabled.
std::vector<std::pair<int, std::wstring>> CDialog::PresentedButtons() const
{
    std::vector<std::pair<int, std::wstring>> buttons;
    for (CWnd* w = GetWindow(GW_CHILD); w; w = w->GetWindow(GW_HWNDNEXT)) {
        const int id = static_cast<int>(w->GetDlgCtrlID());
        if (!IsPushButton(w) || id == IDOK || id == IDCANCEL || !w->IsWindowVisible() || !w->IsWindowEnabled())
            continue;
        CString caption;
        w->GetWindowText(caption);
        buttons.emplace_back(id, caption.GetString());
    }
    return buttons;
}

// Applies answers to the child windows as a user would, with the notifications that go with them.
// An onlyId of 0 applies every field, another value just that one.
void CDialog::TakeTemplateAnswers(const std::vector<UiDialogField>& fields, int onlyId)
{
    for (const UiDialogField& field : fields) {
        if (onlyId && field.id != onlyId)
            continue;
        // Looked up and tested for each field at its turn, because the handler of an earlier
        // field's notification may have disabled this control.
        CWnd* w = GetDlgItem(field.id);
        if (!w || !w->IsWindowEnabled())
            continue;
        CString current;
        w->GetWindowText(current);
        if (dynamic_cast<CEdit*>(w)) {
            // Unchanged text sends no EN_CHANGE. The text is set first so that the handler reads
            // the new one.
            if (current != CString(field.value)) {
                w->SetWindowText(field.value.c_str());
                w->NotifyParentCommand(EN_CHANGE);
            }
        } else if (auto* combo = dynamic_cast<CComboBox*>(w)) {
            if (current == CString(field.value))
                continue;
            // A drop-down list can only select. An editable combo box selects a matching item and
            // otherwise takes the text as typed: with items 10 and 20, the answer 20 selects index
            // 1 and 15 is typed. An empty answer is typed as well.
            const int index = combo->FindStringExact(-1, field.value.c_str());
            if ((combo->GetStyle() & 0x3u) == CBS_DROPDOWNLIST || (index >= 0 && field.value.size()))
                combo->SelectFromList(index);
            else
                combo->TypeText(field.value.c_str());
        } else if (IsCheckBox(w)) {
            auto* box = static_cast<CButton*>(w);
            const auto it = std::find(kCheckChoices.begin(), kCheckChoices.end(), field.value);
            // A text that is none of the three states keeps the present one, so the loop below
            // does nothing.
            const int wanted = it == kCheckChoices.end() ? box->GetCheck() : static_cast<int>(it - kCheckChoices.begin());
            // A user changes a box by clicking it.
            for (int clicks = 0; box->GetCheck() != wanted && clicks < 3; ++clicks) {
                // An automatic box advances by one state per click, so a three-state box going
                // from unchecked to indeterminate needs two. The limit of three ends the loop when
                // the wanted state is not reached, for instance because a handler sets the box
                // back.
                if (box->GetButtonStyle() == BS_AUTOCHECKBOX || box->GetButtonStyle() == BS_AUTO3STATE)
                    box->Click();
                else {
                    box->SetCheck(wanted);
                    box->NotifyParentCommand(BN_CLICKED);
                }
            }
        } else if (IsRadio(w)) {
            for (CButton* b : RadioGroup(w)) {
                CString caption;
                b->GetWindowText(caption);
                // The answer names a button by its caption. A button already checked is not
                // clicked again, so an unchanged group sends no notification.
                if (caption == CString(field.value) && b->GetCheck() != BST_CHECKED && b->IsWindowEnabled()) {
                    if (b->GetButtonStyle() == BS_AUTORADIOBUTTON)
                        b->Click();
                    else {
                        b->SetCheck(BST_CHECKED);
                        b->NotifyParentCommand(BN_CLICKED);
                    }
                }
            }
        } else if (auto* list = dynamic_cast<CListCtrl*>(w); list && field.list) {
            for (int i = 0; i < list->GetItemCount(); ++i) {
                const bool wanted = std::find(field.list->selected.begin(), field.list->selected.end(),
                                              static_cast<size_t>(i)) != field.list->selected.end();
                // Touches just the rows whose selection differs from the answer.
                if (wanted != (list->GetItemState(i, LVIS_SELECTED) != 0))
                    list->SetItemState(i, wanted ? LVIS_SELECTED : 0u, LVIS_SELECTED);
            }
        }
    }
}

// Lets the button window take the click when there is one. Without one, OK and Cancel still reach
// their handlers, so a template lacking those buttons can be closed; other answers do nothing.
void CDialog::PressButton(INT_PTR answer)
{
    CWnd* button = GetDlgItem(static_cast<int>(answer));
    if (auto* b = dynamic_cast<CButton*>(button)) {
        b->Click();
        return;
    }
    if (answer == IDOK) {
        if (m_bOKEnabled)
            OnOK();
    } else if (answer == IDCANCEL) {
        OnCancel();
    }
}

// Returns the result given to EndDialog, or -1 when the window cannot be created or the back end
// gives up on the dialog.
INT_PTR CDialog::DoModal()
{
    m_bEnded = false;
    m_bModal = true;
    m_nModalResult = -1;
    CString title;
    GetWindowText(title);
    if (!Create(nullptr, title, 0, RECT{0, 0, 0, 0}, nullptr, m_nIDTemplate))
        return -1;
    // Destroys the window on every way out below, including an exception from a handler or from
    // the answer limit. It is declared after the creation succeeded, so a failed one has nothing
    // to destroy.
    struct Destroyer {
        CDialog& dialog;
        ~Destroyer() { dialog.DestroyWindow(); }
    } destroyer{*this};

    if (CreateTemplateControls())
        ShowWindow(SW_SHOW);
    // May already call EndDialog; the loop then does not run and the back end is never asked.
    OnInitDialog();
    int refused = 0;
    bool afterButton = false;
    for (int answers = 0; !m_bEnded; ++answers) {
        if (answers == kMaxAnswers)
            throw std::runtime_error("CDialog::DoModal: the dialog refused " + std::to_string(kMaxAnswers) +
                                     " answers");
        const INT_PTR answer = AskBackEnd(refused, afterButton);
        // Passed as the attempt number of the next request. The first request carries 0; if OK
        // then fails validation, the second carries 1.
        if (answer == IDOK || answer == IDCANCEL)
            ++refused;   // counts only if the dialog goes on
        // A push button that leaves the dialog open: the user comes back to
        // the buttons, the fields as answered.
        afterButton = answer != IDOK && answer != IDCANCEL && answer != -1;
        // In template mode -1 ends the dialog, and any other answer is pressed as a button.
        if (m_bFromTemplate) {
            if (answer == -1)
                EndDialog(-1);
            else
                PressButton(answer);
            continue;
        }
        if (answer == IDOK) {
            if (m_bOKEnabled)   // a disabled OK button does nothing
                OnOK();
        } else if (answer == IDCANCEL) {
            OnCancel();
        } else if (std::any_of(m_buttons.begin(), m_buttons.end(),
                               [answer](const auto& button) { return button.first == answer; })) {
            // One of the program's own buttons: the click goes through OnCmdMsg, where a derived
            // class can handle it, and the dialog stays open unless that handler ends it.
            OnCmdMsg(static_cast<UINT>(answer), static_cast<int>(BN_CLICKED));
        } else {
            EndDialog(-1);
        }
    }
    return m_nModalResult;
}

// Presents the current state once and returns the raw answer; ending the dialog is left to the
// caller. The callbacks capture this object and update the request while the back end is still
// showing it.
INT_PTR CDialog::AskBackEnd(int attempt, bool afterButton)
{
    CString title;
    GetWindowText(title);
    if (m_bFromTemplate) {
        UiDialogRequest request;
        request.title = title.GetString();
        request.fields = PresentedTemplateControls();
        request.buttons = PresentedButtons();
        request.attempt = attempt;
        request.afterButton = afterButton;
        // OK must be enabled in the flag and, when the template has an OK button, in its window
        // too.
        request.okEnabled = m_bOKEnabled && (!GetDlgItem(IDOK) || GetDlgItem(IDOK)->IsWindowEnabled());
        // A template without a Cancel button (an about box) closes with OK.
        request.cancelOffered = GetDlgItem(IDCANCEL) != nullptr;
        // Applies just the changed field, then rebuilds fields and buttons, because the
        // notification handlers may have altered, hidden or enabled other controls.
        request.onChange = [this](UiDialogRequest& shown, int changedId) {
            TakeTemplateAnswers(shown.fields, changedId);
            shown.fields = PresentedTemplateControls();
            shown.buttons = PresentedButtons();
        };
        request.onColumnClick = [this](UiDialogRequest& shown, int fieldId, int column) {
            if (auto* list = dynamic_cast<CListCtrl*>(GetDlgItem(fieldId)))
                list->ClickColumnHeader(column);
            shown.fields = PresentedTemplateControls();
        };
        const INT_PTR answer = GetUiBackEnd()->RunModalDialog(request);
        // After Cancel or -1 the final answers are dropped, but changes already applied through
        // onChange stay in the controls.
        if (answer != IDCANCEL && answer != -1)
            TakeTemplateAnswers(request.fields, 0);
        return answer;
    }
    UiDialogRequest request;
    request.title = title.GetString();
    request.fields = PresentedControls();
    request.buttons = m_buttons;
    request.attempt = attempt;
    request.afterButton = afterButton;
    request.okEnabled = m_bOKEnabled;
    // Stores all fields, not just the changed one, so OnControlChange sees a consistent set;
    // changedId only tells it which field caused the call.
    request.onChange = [this](UiDialogRequest& shown, int changedId) {
        TakeAnswers(shown.fields, true, changedId);
        shown.fields = PresentedControls();
        shown.okEnabled = m_bOKEnabled;
    };
    // The selection is stored before the handler runs because it is held as row numbers, which
    // would point at other rows once the handler has sorted the list.
    request.onColumnClick = [this](UiDialogRequest& shown, int fieldId, int column) {
        TakeAnswers(shown.fields, false, 0);
        OnListColumnClick(fieldId, column);
        shown.fields = PresentedControls();
        shown.okEnabled = m_bOKEnabled;
    };
    const INT_PTR answer = GetUiBackEnd()->RunModalDialog(request);
    if (answer != IDCANCEL && answer != -1)
        TakeAnswers(request.fields, false, 0);
    return answer;
}

// Copies the field records and fills each list from its bound control at the time of the call. The
// records themselves hold no rows, so a list field with no control bound is presented empty.
std::vector<UiDialogField> CDialog::PresentedControls() const
{
    std::vector<UiDialogField> fields = m_controls;
    for (UiDialogField& field : fields) {
        if (!field.list)
            continue;
        const CListCtrl* control = FindListControl(field.id);
        UiDialogList list;
        list.sortable = field.list->sortable;
        if (control) {
            list.multiSelect = !control->IsSingleSelection();
            for (int c = 0; c < control->GetColumnCount(); ++c)
                list.columns.push_back(control->GetColumnHeading(c).GetString());
            for (int i = 0; i < control->GetItemCount(); ++i) {
                std::vector<std::wstring> row;
                for (int c = 0; c < std::max(control->GetColumnCount(), 1); ++c)
                    row.push_back(control->GetItemText(i, c).GetString());
                list.rows.push_back(std::move(row));
                if (control->GetItemState(i, LVIS_SELECTED))
                    list.selected.push_back(static_cast<size_t>(i));
            }
        }
        field.list = std::move(list);
    }
    return fields;
}

// Stores answers in the field records or, for lists, in the bound controls. Identifiers without a
// record are ignored.
void CDialog::TakeAnswers(const std::vector<UiDialogField>& fields, bool notify, int changedId)
{
    for (const UiDialogField& field : fields) {
        UiDialogField* control = FindControl(field.id);
        if (!control)
            continue;
        if (!control->list) {
            control->value = field.value;
            continue;
        }
        CListCtrl* list = FindListControl(field.id);
        if (!list || !field.list)
            continue;
        // Index -1 addresses all items: the old selection is cleared before the answered rows are
        // set.
        list->SetItemState(-1, 0, LVIS_SELECTED);
        // Rows beyond the end are skipped, and a single-selection list takes the first valid one.
        // With 3 rows and the answer 5, 1, 2, row 5 is ignored, row 1 is selected and the loop
        // stops.
        for (size_t row : field.list->selected)
            if (row < static_cast<size_t>(list->GetItemCount())) {
                list->SetItemState(static_cast<int>(row), LVIS_SELECTED, LVIS_SELECTED);
                if (list->IsSingleSelection())
                    break;
            }
    }
    // Called after the loop, so the handler finds every answer stored.
    if (notify)
        OnControlChange(changedId);
}

// Only marks the end. A modal window lives on until DoModal leaves its loop and destroys it; a
// modeless one is hidden and still has to be destroyed by its user.
void CDialog::EndDialog(int nResult)
{
    m_bEnded = true;
    m_nModalResult = nResult;
    if (!m_bModal && m_hWnd)
        ShowWindow(SW_HIDE);
}

// A CUserException from DoDataExchange means the exchange was refused and becomes FALSE; other
// exceptions pass through. Members written before the exception keep their new values.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate)
{
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (CUserException&) {
        return FALSE;
    }
    return TRUE;
}

void CDialog::OnControlChange(int /*nIDC*/) {}

// An override changes the bound list control itself; AskBackEnd reads the rows again afterwards.
void CDialog::OnListColumnClick(int /*nIDC*/, int /*column*/) {}

void CDialog::AddListControl(int nIDC, const std::wstring& label, bool sortable)
{
    AddControl(nIDC, label);
    UiDialogList list;
    list.sortable = sortable;
    // AddControl has just added or updated this identifier, so the lookup cannot give null. Any
    // earlier list record is replaced.
    FindControl(nIDC)->list = std::move(list);
}

// A known identifier gets the new caption and keeps its place in the order.
void CDialog::AddButton(int nID, const std::wstring& caption)
{
    for (auto& button : m_buttons)
        if (button.first == nID) {
            button.second = caption;
            return;
        }
    m_buttons.emplace_back(nID, caption);
}

// The field must have been added first, and a list field accepts nothing but a CListCtrl. Binding
// again replaces the earlier control. The pointer is stored without ownership, so the control must
// outlive its use by the dialog.
bool CDialog::BindControl(int nIDC, CWnd* pControl)
{
    const UiDialogField* control = FindControl(nIDC);
    if (!control || !pControl || (control->list && !dynamic_cast<CListCtrl*>(pControl)))
        return false;
    for (auto& [id, bound] : m_boundControls)
        if (id == nIDC) {
            bound = pControl;
            return true;
        }
    m_boundControls.emplace_back(nIDC, pControl);
    return true;
}

// Null when nothing is bound and also when the bound control is not a list, which can happen if
// the field became a list after binding.
CListCtrl* CDialog::FindListControl(int nIDC) const
{
    for (const auto& [id, bound] : m_boundControls)
        if (id == nIDC)
            return dynamic_cast<CListCtrl*>(bound);
    return nullptr;
}

// A child window takes precedence, then the OK flag, then the field record. For OK the flag
// follows the window, because DoModal and AskBackEnd consult the flag.
BOOL CDialog::EnableDlgItem(int nID, BOOL bEnable)
{
    if (CWnd* control = GetDlgItem(nID)) {
        control->EnableWindow(bEnable);
        if (nID == IDOK)
            m_bOKEnabled = bEnable != FALSE;
        return TRUE;
    }
    if (nID == IDOK) {
        m_bOKEnabled = bEnable != FALSE;
        return TRUE;
    }
    return SetControlReadOnly(nID, !bEnable) ? TRUE : FALSE;
}

BOOL CDialog::IsDlgItemEnabled(int nID) const
{
    // Searches in the same order as EnableDlgItem; an unknown identifier counts as disabled.
    if (const CWnd* control = GetDlgItem(nID))
        return control->IsWindowEnabled();
    if (nID == IDOK)
        return m_bOKEnabled ? TRUE : FALSE;
    const UiDialogField* control = FindControl(nID);
    return control && !control->readOnly ? TRUE : FALSE;
}

bool CDialog::SetControlReadOnly(int nIDC, bool readOnly)
{
    UiDialogField* control = FindControl(nIDC);
    if (!control)
        return false;
    control->readOnly = readOnly;
    return true;
}

// For a known identifier the label and choices are replaced while value, read-only state and list
// stay. Adding a new one may move the records in memory, so pointers from FindControl or
// GetControlChoices must not be kept across this call.
void CDialog::AddControl(int nIDC, const std::wstring& label, std::vector<std::wstring> choices)
{
    if (UiDialogField* control = FindControl(nIDC)) {
        control->label = label;
        control->choices = std::move(choices);
        return;
    }
    UiDialogField field;
    field.id = nIDC;
    field.label = label;
    field.choices = std::move(choices);
    m_controls.push_back(std::move(field));
}

// The present value is left alone even if it is not among the new choices.
bool CDialog::SetControlChoices(int nIDC, std::vector<std::wstring> choices)
{
    UiDialogField* control = FindControl(nIDC);
    if (!control)
        return false;
    control->choices = std::move(choices);
    return true;
}

// Points into the field record; null for an unknown identifier.
const std::vector<std::wstring>* CDialog::GetControlChoices(int nIDC) const
{
    const UiDialogField* control = FindControl(nIDC);
    return control ? &control->choices : nullptr;
}

// Reads the child window if there is one, else the field record. An unknown identifier empties the
// string and returns 0.
int CDialog::GetDlgItemText(int nID, CString& rString) const
{
    if (const CWnd* child = GetDlgItem(nID)) {
        child->GetWindowText(rString);
        return rString.GetLength();
    }
    const UiDialogField* control = FindControl(nID);
    rString = control ? CString(control->value) : CString();
    return rString.GetLength();
}

// A null string is stored as an empty one. False means that neither a child window nor a field
// record has this identifier.
bool CDialog::SetDlgItemText(int nID, LPCTSTR lpszString)
{
    if (CWnd* child = GetDlgItem(nID)) {
        child->SetWindowText(lpszString ? lpszString : L"");
        return true;
    }
    UiDialogField* control = FindControl(nID);
    if (!control)
        return false;
    control->value = lpszString ? lpszString : L"";
    return true;
}

// Fills the controls from the dialog's members through DoDataExchange.
BOOL CDialog::OnInitDialog()
{
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

// When the exchange is refused the dialog stays open, and DoModal asks again with a higher attempt
// number.
void CDialog::OnOK()
{
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

// Skips the data exchange, so the members are not updated from the controls.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// The pointer leads into m_controls and holds until that vector grows.
UiDialogField* CDialog::FindControl(int nIDC)
{
    auto it = std::find_if(m_controls.begin(), m_controls.end(), [nIDC](const auto& f) { return f.id == nIDC; });
    return it == m_controls.end() ? nullptr : &*it;
}

const UiDialogField* CDialog::FindControl(int nIDC) const { return const_cast<CDialog*>(this)->FindControl(nIDC); }
