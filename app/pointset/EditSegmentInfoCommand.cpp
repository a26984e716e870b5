/*
 * Runs a loop of modal picks on the view. Each round builds a new filter and pick tool for the
 * current mode and waits for the user, then passes the picked elements on: as segment numbers to
 * the palette, or as point indices grouped by point set to the move or delete step. The mode is a
 * local flag of OnCommand, so EditSegments and MakeNewSegment learn what to do from the selection
 * alone. A cancelled pick either switches the mode or ends the loop, told apart by the key that
 * cancelled it.
 */
#include "app/pointset/EditSegmentInfoCommand.h"
#include "app/pointset/PickToolColours.h"

#include "app/pointset/HasPointSet.h"
#include "core/model/PlaneSymbol.h"
#include "app/pointset/SegmentPointMove.h"
#include "app/pointset/SeparatePointSetBySegmentCommand.h"
#include "core/drawer/SymbolPickFilter.h"
#include "app/frame/CMainFrame.h"
#include "core/framework/VycPickTool.h"
#include "core/base/VyuScopeExitAction.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CDocument.h"
#include "ui/VoxelDialog.h"

#include <algorithm>
#include <memory>

namespace {

constexpr UINT kModeKey = 77; // M

const wchar_t* const kNewSegmentGuide = L"＜新規セグメント登録モード＞\n";
const wchar_t* const kEditGuide = L"＜既存セグメント編集モード＞\n";
const wchar_t* const kKeysGuide =
    L"   [左クリック]選択, [左ドラッグ]範囲選択, [+Ctrl]追加選択\n   [M]モード切り替え, [Enter]確定, [Esc]キャンセル";

} // namespace

EditSegmentInfoCommand::EditSegmentInfoCommand(Vy::VyvView* view) : m_pView(view) {}

EditSegmentInfoCommand::~EditSegmentInfoCommand() = default;

std::vector<std::uint16_t>
EditSegmentInfoCommand::CollectSegmentNumbers(const std::vector<Vy::VyvSelectionInfo>& selection)
{
    std::vector<std::uint16_t> numbers;
    for (const Vy::VyvSelectionInfo& element : selection) {
        if (const auto* symbol = Vy::RuntimeClassDownCast<Vy::PlaneSymbol>(element.m_shape.get())) {
            if (const auto id = symbol->GetSegmentId())
                numbers.push_back(*id);
        } else if (const auto* set = Vy::RuntimeClassDownCast<Vy::VymPointSet>(element.m_shape.get())) {
            // A set with several labels does not stand for one segment and adds nothing, and
            // neither does a plane symbol without a segment id.
            if (set->GetSegments().size() == 1)
                numbers.push_back(set->GetSegments().front());
        }
    }
    // std::unique drops only equal neighbours, so the sort must come first: 7, 3, 7 becomes 3, 7,
    // 7 and then 3, 7.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

void EditSegmentInfoCommand::OnCommand()
{
    if (!m_pView)
        return;
    // The split comes before the first pick, so that a set picked whole stands for one segment and
    // CollectSegmentNumbers can count it.
    SeparatePointSetBySegmentCommand(m_pView).DoCommand();
    const std::shared_ptr<Vy::VycTool> previous = m_pView->GetCurrentTool();
    // The lambda holds its own shared pointer, which keeps the previous tool alive while the pick
    // tools take its place in the view.
    Vy::VyuScopeExitAction restore([this, previous] { m_pView->SetCurrentTool(previous); });

    bool newSegmentMode = false;
    for (;;) {
        auto filter = std::make_shared<Vy::SymbolPickFilter>();
        // All kinds are switched off first, so that only those named below depend on this code and
        // the mode decides between single points and whole symbols.
        filter->SetAll(false);
        filter->m_bPointSet = true;
        filter->m_bModel = true;
        filter->m_bSymbolModel = false;
        if (newSegmentMode)
            filter->m_bPoint = true;
        else
            filter->m_bPickSymbol = true;
        auto tool = std::make_shared<Vy::VycPickTool>();
        tool->SetPickFilter(filter);
        tool->EnabledRegionalPick(true);
        tool->EnabledMultiElementPick(true);
        // M has to end the modal pick, because the filter and the guide text are fixed when the
        // tool is made; the next round makes them anew for the other mode.
        tool->SetAdditionalCancelKey(kModeKey);
        tool->SetGuideMessage(std::wstring(newSegmentMode ? kNewSegmentGuide : kEditGuide) + kKeysGuide);
        Vy::UseFaintPickColours(*tool);
        m_pView->SetCurrentTool(tool);
        if (!tool->DoModalPick(nullptr)) {
            if (tool->GetKeyByCancel() != kModeKey)
                break;
            newSegmentMode = !newSegmentMode;
            continue;
        }
        if (newSegmentMode)
            MakeNewSegment(tool->GetSelectedElements());
        else
            EditSegments(tool->GetSelectedElements());
    }
}

void EditSegmentInfoCommand::EditSegments(const std::vector<Vy::VyvSelectionInfo>& selection)
{
    CMainFrame* frame = GetMainFrame();
    if (!frame)
        return;
    std::vector<std::uint16_t> numbers = CollectSegmentNumbers(selection);
    VyUI::VoxelDialog& palette = frame->GetVoxelPalette();
    // One number and several take different palette calls; with none, as after picking a symbol
    // without an id, nothing opens.
    if (numbers.size() == 1)
        palette.AddSegmentItemFromOutside(numbers.front(), false, nullptr);
    else if (numbers.size() > 1)
        palette.EditSegmentItemsFromOutside(numbers);
}

void EditSegmentInfoCommand::MakeNewSegment(const std::vector<Vy::VyvSelectionInfo>& selection)
{
    CMainFrame* frame = GetMainFrame();
    // m_pView is used without a test here, since OnCommand returns early on a null view.
    const boost::intrusive_ptr<Vy::VymModel> model = m_pView->GetModel();
    if (!frame || !model)
        return;
    std::uint16_t number = 0;
    bool deleteRequested = false;
    // A false result stops here only when no deletion was asked for; a delete request goes on to
    // the same gathering of points below.
    if (!frame->GetVoxelPalette().AddSegmentItemFromOutside(number, true, &deleteRequested) && !deleteRequested)
        return;
    Vy::PickedPoints picked;
    for (const Vy::VyvSelectionInfo& element : selection) {
        const auto portion = std::dynamic_pointer_cast<Vy::VyvPointSetSelectionPortion>(element.m_portion);
        auto* set = Vy::RuntimeClassDownCast<Vy::VymPointSet>(element.m_shape.get());
        if (!portion || !set || portion->m_elements.empty())
            continue;
        // The same set can come in several selection elements, and its indices are gathered in one
        // entry: A {1, 2}, B {5}, A {9} gives A {1, 2, 9}, B {5}.
        auto entry = std::find_if(picked.begin(), picked.end(), [&](const auto& e) { return e.first.get() == set; });
        if (entry == picked.end()) {
            picked.emplace_back(boost::intrusive_ptr<Vy::VymPointSet>(set), std::vector<uint64_t>{});
            // emplace_back may move the vector's storage and makes the old end iterator invalid,
            // so the entry is looked up again.
            entry = std::prev(picked.end());
        }
        entry->second.insert(entry->second.end(), portion->m_elements.begin(), portion->m_elements.end());
    }
    if (picked.empty())
        return;
    Vy::OrderPicksAsInModel(*model, picked);
    Vy::MoveToNewSegment(*model, std::move(picked), number,
                         deleteRequested ? Vy::PickedPointsAction::Delete : Vy::PickedPointsAction::MoveToNewSet);
    if (CDocument* document = m_pView->GetDocument())
        document->SetModifiedFlag(TRUE);
    InvalidatePalettes(true);
    m_pView->Invalidate(TRUE);
}

void EditSegmentInfoCommand::OnUpdateCommand(CCmdUI* item) { item->Enable(Vy::HasPointSet(m_pView)); }
