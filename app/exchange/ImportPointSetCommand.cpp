/*
 * Imports one or more point files into the view's model and gives their segment values numbers and
 * names in the voxel palette. OnCommand asks for the files and the two choices, new or add and
 * separate segments or not, and hands them to Import. Import reads the files in turn and stops at
 * the first that fails; a requested reset of an existing tree waits until every file was read.
 * SegmentNumbering then renumbers the points against the segments the palette already lists, and
 * the new names go back to the palette with colours from the drawer.
 */
#include "app/exchange/ImportPointSetCommand.h"

#include "app/exchange/ReaderReasonText.h"

#include "app/frame/CustomFileDialog.h"
#include "app/exchange/ImportPLYCommand.h"
#include "app/exchange/ImportPlacement.h"
#include "app/frame/RememberedFolder.h"
#include "app/frame/CMainFrame.h"
#include "core/base/StringUtil.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/formats/InputFile.h"
#include "core/formats/PointSetText.h"
#include "core/model/CreateModelObject.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/win32/MessageBox.h"
#include "ui/VoxelDialog.h"

#include <cstdio>
#include <exception>

namespace {

constexpr const wchar_t* kSection = L"ImportPointSetCommand";
constexpr const wchar_t* kFilter = L"Drumlin Support Files (*.npts; *.pts; *.asc; *.ply)|*.npts;*.pts;*.asc;*.ply|"
                                   L"NPTS Files (*.npts)|*.npts|"
                                   L"PTS Files (*.pts)|*.pts|"
                                   L"ASC Files (*.asc)|*.asc|"
                                   L"PLY Files (*.ply)|*.ply|"
                                   L"All Files (*.*)|*.*|";
// One entry for each value of a 16-bit segment number, 0 to 65535, so tables of this size can be
// indexed by such a value without a range check.
constexpr size_t kSegmentValues = 65536;

// "新規" / "追加" and the separation check box, switched on.
class Listener : public CustomFileDialog::Listener
{
public:
    void OnInitDialog(CustomFileDialog* dialog) override
    {
        dialog->GetRadio0()->SetWindowText(L"新規");
        dialog->GetRadio1()->SetWindowText(L"追加");
        dialog->GetOptionCheck()->SetWindowText(L"異なるファイル間でセグメント値を分離");
        // The member is set first and UpdateData(FALSE) then copies it to the check box; without
        // that call the box would not show the option as on.
        dialog->m_nOption = 1;
        dialog->UpdateData(FALSE);
    }
};

std::wstring FiveDigits(const wchar_t* format, unsigned value)
{
    // The longest text made here, "セグメント" with five digits, takes 10 characters and the
    // terminator. A longer format needs a larger buffer.
    wchar_t text[16];
    std::swprintf(text, 16, format, value);
    return text;
}

// Looks only at the body directly under the instance and passes over shapes of other kinds. The
// result is empty when there is no body; the class test is what makes the static cast valid.
std::vector<boost::intrusive_ptr<Vy::VymPointSet>> PointSetsOf(const Vy::VymInstance& instance)
{
    std::vector<boost::intrusive_ptr<Vy::VymPointSet>> sets;
    if (const auto body = instance.GetChildBody())
        for (const auto& shape : body->GetShapes())
            if (shape->IsKindOf(Vy::VymPointSet::GetThisClass()))
                sets.push_back(boost::static_pointer_cast<Vy::VymPointSet>(shape));
    return sets;
}

// The segment values of one import: which the palette lists, and the names
// of those this import adds.
class SegmentNumbering
{
public:
    // A listed id is used directly as an index, so it must be below kSegmentValues.
    explicit SegmentNumbering(const std::vector<VyUI::VoxelSegmentData>& listed)
        : m_listed(kSegmentValues, false), m_names(kSegmentValues)
    {
        for (const VyUI::VoxelSegmentData& segment : listed)
            m_listed[segment.id] = true;
    }

    // Renumbers the segment values of the instance's point sets.
    void Renumber(const Vy::VymInstance& instance, bool separate)
    {
        // One map serves all point sets of the instance, so a value shared by two of them ends up
        // as the same new number.
        std::vector<int> map(kSegmentValues, -1);
        for (const auto& set : PointSetsOf(instance))
            for (unsigned short& value : set->GetModifiableSegments()) {
                // A value is assigned once, at its first point, and later points reuse the answer.
                // With separation on and only 0 listed, the values 0, 0, 1 become 1, 1, 2: 0 moves
                // to 1, the second 0 reads the map, and 1 is by then taken. Asking again for each
                // point would split one segment over several numbers.
                if (map[value] < 0)
                    map[value] = Assign(value, instance.GetName(), separate);
                value = static_cast<unsigned short>(map[value]);
            }
    }

    // The records of the values this import named, ascending.
    void AppendNewSegments(std::vector<VyUI::VoxelSegmentData>& segments, const Vy::VyvModelDrawer* drawer) const
    {
        for (size_t value = 0; value < kSegmentValues; ++value) {
            // An empty name means this import did not claim the value, so a segment that was
            // already listed and merely gained points gets no second record.
            if (m_names[value].empty())
                continue;
            VyUI::VoxelSegmentData record;
            record.id = static_cast<std::uint16_t>(value);
            record.display_type = 0;
            if (drawer) {
                const ON_Color color = drawer->GetSegmentColorTable()[value];
                record.color = RGB(color.Red(), color.Green(), color.Blue());
            }
            record.name = m_names[value];
            segments.push_back(record);
        }
    }

private:
    // Taken means listed in the palette or already named during this import, so files imported
    // together also see each other's numbers.
    bool IsFree(size_t value) const { return !m_listed[value] && m_names[value].empty(); }

    int Assign(unsigned short value, const std::wstring& fileName, bool separate)
    {
        // Without separation no value changes, and equal values from different files share a
        // segment. Only a value not yet taken gets a name, such as "セグメント00007" for 7.
        if (!separate) {
            if (IsFree(value))
                m_names[value] = FiveDigits(L"セグメント%05u", value);
            return value;
        }
        size_t target = value;
        // A free value keeps its number. Otherwise the search starts at 0 and takes the lowest
        // free one, so gaps in the palette's list are filled first.
        if (!IsFree(value)) {
            target = 0;
            while (target < kSegmentValues && !IsFree(target))
                ++target;
            if (target == kSegmentValues)
                return value;   // no free value: the points join the segment
        }
        // The name keeps the value from the file even when the number moved: 7 from b.ply placed
        // at 0 is listed as id 0 with the name "b.ply：00007".
        m_names[target] = fileName + FiveDigits(L"：%05u", value);
        return static_cast<int>(target);
    }

    std::vector<bool> m_listed;
    std::vector<std::wstring> m_names;
};

// The message of a file that was not read: the path, the command's text and,
// when the reader gave one, its reason in parentheses.
std::wstring ReadFailureText(const std::wstring& path, const std::string& why)
{
    std::wstring text = path + ImportPointSetCommand::kReadFailedText;
    if (!why.empty())
        text += L" (" + ReaderReasonText(why) + L")";
    return text;
}

// The notice of a file read with lines that held no point: the path, the
// command's text, how many lines and the first of them.
std::wstring SkippedLinesText(const std::wstring& path, const Vy::PointTextSkips& skipped)
{
    return path + ImportPointSetCommand::kSkippedLinesText + L" (" + std::to_wstring(skipped.lines) + L" 行、最初は " +
           std::to_wstring(skipped.firstLine) + L" 行目)";
}

} // namespace

const wchar_t* const ImportPointSetCommand::kReadFailedText = L"の読み込みに失敗しました";
const wchar_t* const ImportPointSetCommand::kSkippedLinesText = L"の点として読めない行を読み飛ばしました";

// The view is kept as a plain pointer and not owned, so it must outlive the command. With a null
// view, Import returns false without a message.
ImportPointSetCommand::ImportPointSetCommand(Vy::VyvView* view) : m_pView(view) {}

ImportPointSetCommand::~ImportPointSetCommand() = default;

bool ImportPointSetCommand::Import(const std::vector<std::wstring>& paths, float scale, bool separateSegments,
                                   bool initModel)
{
    // Declared outside the try block so that the handler can tell whether files were already added
    // when the exception came.
    std::vector<boost::intrusive_ptr<Vy::VymInstance>> instances;
    try {
        const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
        if (!model)
            return false;
        // AppendNamedInstance throws without a root assembly, so a missing one is dealt with
        // before any file is read: by a reset when one was asked for, else by a message.
        if (!GetRootAssembly(model)) {
            if (!initModel) {
                ReportNoRootAssembly();
                return false;
            }
            model->Initialize();
        }

        for (const std::wstring& path : paths) {
            boost::intrusive_ptr<Vy::VymInstance> instance;
            std::string why;
            const std::wstring extension = LowerCaseExtension(path);
            if (extension == L"ply") {
                // Passes false for the reset even when a new model was chosen; resetting for each
                // file would drop the files read before it.
                instance = ImportPLYCommand(m_pView, PlyImportAs::PointSet).Import(path.c_str(), false, &why);
            } else {
                std::vector<ON_3fPoint> points;
                std::vector<ON_3fVector> normals;
                Vy::PointTextSkips skipped;
                // Every extension other than ply and npts goes to the PTS reader, including asc
                // and none at all. That reader supplies no normals, so the vector stays empty.
                bool read = extension == L"npts" ? Vy::ReadNptsFile(path, points, normals, &skipped)
                                                 : Vy::ReadPtsFile(path, points, &skipped);
                // A file with nothing but unreadable lines counts as failed and names the first of
                // them. One with neither points nor skipped lines still becomes an empty point
                // set.
                if (read && points.empty() && skipped.lines)
                    read = Vy::FailWith(&why, "line " + std::to_string(skipped.firstLine) + " holds no point");
                if (read) {
                    // Created only after a successful read, so a failed file leaves no empty
                    // instance in the tree.
                    instance = AppendNamedInstance(model, ImportedFileName(path));
                    const auto set = Vy::CreateModelObject<Vy::VymPointSet>(model.get());
                    set->SetColor(ON_Color(255, 255, 255));
                    set->SetPoints(points);
                    set->SetNormals(normals);
                    PutShapeInNewBody(model, instance, set);
                    if (skipped.lines)
                        AfxMessageBox(SkippedLinesText(path, skipped).c_str());
                }
            }
            if (!instance) {
                AfxMessageBox(ReadFailureText(path, why).c_str());
                // The files read before stay in the model: the change is the
                // document's like any other.
                if (!instances.empty())
                    FinishImportInView(m_pView);
                return false;
            }
            instance->SetName(ImportedFileName(path));
            // Scales the stored points in place, so 1500 with a scale of 0.001 becomes 1.5.
            // Normals are left alone, and OnCommand passes 1, which skips the loop.
            if (scale != 1.0f)
                for (const auto& set : PointSetsOf(*instance))
                    for (ON_3fPoint& point : set->GetModifiablePoints())
                        point = ON_3fPoint(point.x * scale, point.y * scale, point.z * scale);
            instances.push_back(instance);
        }

        CMainFrame* frame = GetMainFrame();
        // Reached only when every file was read, so a failure further up returns before this
        // reset. The counted pointers in the list keep the new instances alive across it.
        if (initModel) {
            model->Initialize();
            if (frame)
                frame->GetVoxelPalette().SetParameter(VyUI::VoxelDialog::PresetData());
        }
        // Fetched after the reset, because an assembly taken earlier need not be the model's root
        // any more.
        const boost::intrusive_ptr<Vy::VymAssembly> root = GetRootAssembly(model);
        for (const auto& instance : instances)
            root->AddChildInstance(instance, false);

        VyUI::VoxelDialog::PresetData parameters;
        if (frame)
            frame->GetVoxelPalette().GetParameter(parameters);
        // Built after the palette was reset, so that segments of a replaced model do not count as
        // taken.
        SegmentNumbering numbering(parameters.segments);
        // The same numbering serves all files, in the order given. With nothing listed, separation
        // on and two files that both use 0 and 1, the first keeps 0 and 1 and the second gets 2
        // and 3.
        for (const auto& instance : instances)
            numbering.Renumber(*instance, separateSegments);
        if (frame)
            frame->GetVoxelPalette().GetParameter(parameters);
        Vy::VyvModelDrawer* drawer = m_pView->GetModelDrawer();
        // Has to come before AppendNewSegments, which copies each new segment's colour out of this
        // table.
        if (drawer)
            drawer->SetDefaultSegmentColorTable();
        numbering.AppendNewSegments(parameters.segments, drawer);
        if (frame)
            frame->GetVoxelPalette().SetParameter(parameters);

        // Comes last, so the repaint follows the renumbering and the palette update.
        FinishImportInView(m_pView);
        return true;
    } catch (const std::exception& e) {
        AfxMessageBox(ImportExceptionText(e).c_str());
        // Files already in the list stay in the model, so the document is marked modified just as
        // after a file that failed to read.
        if (!instances.empty())
            FinishImportInView(m_pView);
        return false;
    }
}

void ImportPointSetCommand::OnCommand()
{
    CustomFileDialog dialog(TRUE, nullptr, nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT,
                            kFilter);
    dialog.m_listener = std::make_shared<Listener>();
    std::vector<std::wstring> paths;
    if (!AskPathsInRememberedFolder(dialog, kSection, L"点群インポート", paths))
        return;
    CWaitCursor wait;
    // The first radio button, "新規", asks for a reset model; the check box decides whether segment
    // values are kept apart between files.
    Import(paths, 1.0f, dialog.m_nOption != 0, dialog.m_nRadio == 0);
}

void ImportPointSetCommand::OnUpdateCommand(CCmdUI* item)
{
    // Offered whatever the model holds, since Import itself checks for a model and a root
    // assembly.
    item->Enable(TRUE);
}
