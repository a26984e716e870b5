/*
 * Turns plane files into a subtree of plane symbols in the view's model. Import reads the files
 * first, then in reflect mode ties the planes to palette entries and point sets by name and fits
 * their rectangles, and only then empties or extends the group. The SegmentPlane records carry the
 * results between the steps: MatchFile sets paletteSegment and pointSet, SizePlane rewrites the
 * plane, and the last loop builds symbols from them. paletteSegment refers to an entry of the
 * caller's palette vector, which must therefore stay unchanged until Import returns.
 */
#include "app/pointset/ImportSegmentPlaneCommand.h"
#include "mesh/ParallelLoop.h"

#include "app/frame/CustomFileDialog.h"
#include "app/frame/RememberedFolder.h"
#include "core/model/EraseShapeAndEmptyParents.h"
#include "app/pointset/HasPointSet.h"
#include "core/model/PlaneSymbol.h"
#include "core/model/PointSetSegments.h"
#include "app/pointset/SegmentPlaneFile.h"
#include "app/frame/CMainFrame.h"
#include "core/base/StringUtil.h"
#include "core/model/CreateModelObject.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/view/VyvView.h"
#include "platform/mfc/CCmdUI.h"
#include "platform/mfc/CDocument.h"
#include "platform/win32/MessageBox.h"
#include "ui/VoxelDialog.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <stdexcept>

using namespace Vy;

namespace {

constexpr const wchar_t* kSection = L"ImportSegmentPlaneCommand";
constexpr const wchar_t* kGroupName = L"PlaneSymbol";

std::wstring FiveDigits(unsigned value)
{
    // Segment numbers have 16 bits and so at most five digits (65535), which gives their names one
    // length: 7 becomes 00007.
    wchar_t text[16];
    std::swprintf(text, 16, L"%05u", value);
    return text;
}

std::wstring FileNameOf(const std::wstring& path)
{
    std::wstring folder;
    std::wstring name;
    SplitFileName(path, folder, name);
    return name;
}

// The palette entry of a plane of `stem`'s file: "<stem>：%05d", else
// "セグメント%05d", first in palette order.
const VyUI::VoxelSegmentData* FindPaletteSegment(const std::vector<VyUI::VoxelSegmentData>& palette,
                                                 const std::wstring& stem, uint16_t segment)
{
    // The loop over the names is the outer one, so an entry named after the file wins even when a
    // general entry stands earlier in the palette.
    for (const std::wstring& name : {stem + L"：" + FiveDigits(segment), L"セグメント" + FiveDigits(segment)})
        for (const VyUI::VoxelSegmentData& entry : palette)
            if (entry.name == name)
                return &entry;
    return nullptr;
}

// Reflect mode: the palette entry and point set of each plane of one file.
void MatchFile(const std::wstring& fileName, std::vector<SegmentPlane>& planes,
               const std::map<std::wstring, boost::intrusive_ptr<VymInstance>>& instances,
               const std::vector<VyUI::VoxelSegmentData>& palette)
{
    std::wstring stem;
    std::wstring extension;
    SplitFileExtension(fileName, stem, extension, true);
    // The stem keeps its final dot, so the extension is added without one: scan.xml gives "scan."
    // and then "scan.ply".
    const std::wstring cloudName = stem + L"ply";
    const auto found = instances.find(cloudName);
    // Without a root instance of that name the planes get no palette entry either, even if the
    // palette has a general entry for their segment.
    if (found == instances.end())
        return;
    std::vector<boost::intrusive_ptr<VymPointSet>> sets;
    if (const boost::intrusive_ptr<VymBody> body = found->second->GetChildBody())
        for (const auto& shape : body->GetShapes())
            if (auto* set = RuntimeClassDownCast<VymPointSet>(shape.get()))
                sets.emplace_back(set);
    for (SegmentPlane& plane : planes)
    {
        // The cloud's name serves as the stem here: segment 3 of scan.xml is sought as
        // "scan.ply：00003", then as "セグメント00003".
        plane.paletteSegment = FindPaletteSegment(palette, cloudName, plane.segment);
        if (!plane.paletteSegment)
            continue;
        // A lone set is taken whatever its labels are; SizePlane then picks out the segment's
        // points if the set has a label for each point.
        if (sets.size() == 1)
        {
            plane.pointSet = sets.front();
            continue;
        }
        // Among several sets only the first label of each is compared with the palette id, and the
        // first match is taken.
        for (const auto& set : sets)
            if (!set->GetSegments().empty() && set->GetSegments().front() == plane.paletteSegment->id)
            {
                plane.pointSet = set;
                break;
            }
    }
}

// Reflect mode: the rectangle over the extents of the segment's points on
// the plane. A plane whose set has no point of the segment stays as read.
void SizePlane(SegmentPlane& record)
{
    // Needs both pointSet and paletteSegment. Import tests only pointSet, which is enough because
    // MatchFile sets it only after a palette entry was found.
    const VymPointSet& set = *record.pointSet;
    const std::vector<ON_3fPoint>& points = set.GetPoints();
    const std::vector<unsigned short>& labels = set.GetSegments();
    // Labels that do not follow the points say nothing about them.
    const bool perPoint = HasPerPointSegments(set);
    const unsigned short id = record.paletteSegment->id;
    const ON_Plane& plane = record.plane;
    const double inf = std::numeric_limits<double>::infinity();
    // The extents start inverted, so the first point sets both ends, and a segment without points
    // leaves s0 above s1 for the test after the loop.
    double s0 = inf, s1 = -inf, t0 = inf, t1 = -inf;
    const long long n = static_cast<long long>(points.size());
#pragma omp parallel if (n >= kParallelLoopMinItems)
    {
        // Each thread gathers extents of its own and merges them once in the critical section, so
        // the point loop itself takes no lock.
        double ls0 = inf, ls1 = -inf, lt0 = inf, lt1 = -inf;
#pragma omp for schedule(static)
        for (long long i = 0; i < n; ++i)
        {
            if (perPoint && labels[static_cast<size_t>(i)] != id)
                continue;
            const ON_3fPoint& p = points[static_cast<size_t>(i)];
            double s = 0.0;
            double t = 0.0;
            // s and t are the point's coordinates along the plane's axes; its distance from the
            // plane plays no part in the rectangle.
            if (!plane.ClosestPointTo(ON_3dPoint(p.x, p.y, p.z), &s, &t))
                continue;
            ls0 = std::min(ls0, s);
            ls1 = std::max(ls1, s);
            lt0 = std::min(lt0, t);
            lt1 = std::max(lt1, t);
        }
#pragma omp critical
        {
            s0 = std::min(s0, ls0);
            s1 = std::max(s1, ls1);
            t0 = std::min(t0, lt0);
            t1 = std::max(t1, lt1);
        }
    }
    // Nothing has been written to the record yet, so returning here keeps the plane as read. A
    // single point passes the test and gives width and height 0.
    if (!(s0 <= s1) || !(t0 <= t1))
        return;
    // `plane` refers to record.plane itself, so the centre is worked out from the old origin
    // before that is overwritten, and the equation, which depends on the origin, is updated after
    // it. Extents s 2 to 6 and t -1 to 3 put the origin at (4, 1) in the old coordinates, with
    // width 4 and height 4.
    record.plane.origin = plane.PointAt(0.5 * (s0 + s1), 0.5 * (t0 + t1));
    record.plane.UpdateEquation();
    record.plane.SetWidth(s1 - s0);
    record.plane.SetHeight(t1 - t0);
}

// The group assembly under the root instance named "PlaneSymbol", made when
// there is none (or it holds no assembly).
boost::intrusive_ptr<VymAssembly> PlaneSymbolGroup(VymModel& model, VymAssembly& root)
{
    for (const auto& instance : root.GetChildInstances())
        if (instance->GetName() == kGroupName)
        {
            if (auto group = instance->GetChildAssembly())
                return group;
            // The first instance with the name decides: if it holds no assembly the search ends,
            // and a new instance of the same name is added beside it.
            break;
        }
    auto instance = CreateModelObject<VymInstance>(&model);
    instance->SetName(kGroupName);
    auto group = CreateModelObject<VymAssembly>(&model);
    instance->SetChildAssembly(group);
    root.AddChildInstance(instance, false);
    return group;
}

constexpr const wchar_t* kFilter = L"Plane Symbol Files (*.xml)|*.xml|All Files (*.*)|*.*||";

// "新規" (replace the planes read before) and "追加"; the check box asks to
// tie the planes to the palette's segments and their point sets.
class Listener : public CustomFileDialog::Listener
{
public:
    void OnInitDialog(CustomFileDialog* dialog) override
    {
        dialog->GetRadio0()->SetWindowText(L"新規");
        dialog->GetRadio1()->SetWindowText(L"追加");
        dialog->GetOptionCheck()->SetWindowText(L"セグメント情報反映");
    }
};

// The files chosen in the dialog and the modes; false when it was cancelled.
// The first file's folder is remembered.
bool ChoosePlaneFiles(std::vector<std::wstring>& paths, ImportSegmentPlaneCommand::Options& options)
{
    CustomFileDialog dialog(TRUE, nullptr, nullptr, OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT,
                            kFilter);
    dialog.m_listener = std::make_shared<Listener>();
    if (!AskPathsInRememberedFolder(dialog, kSection, L"平面インポート", paths))
        return false;
    // The button order set in Listener gives the meaning: index 0 is "新規", hence replace.
    options.replace = dialog.m_nRadio == 0;
    options.reflect = dialog.m_nOption != 0;
    return true;
}

} // namespace

ImportSegmentPlaneCommand::ImportSegmentPlaneCommand(Vy::VyvView* view) : m_pView(view)
{
}

ImportSegmentPlaneCommand::~ImportSegmentPlaneCommand() = default;

const wchar_t* const ImportSegmentPlaneCommand::kPartlyReadText = L"の読み込みに失敗しました";

std::vector<std::wstring> ImportSegmentPlaneCommand::Import(VymModel& model, const std::vector<std::wstring>& paths,
                                                            const Options& options,
                                                            const std::vector<VyUI::VoxelSegmentData>& palette)
{
    std::vector<std::wstring> names;
    // paths, names and files share the index f throughout; the records are later changed in place,
    // and a file that gave no planes keeps its empty slot.
    std::vector<std::vector<SegmentPlane>> files(paths.size());
    std::vector<std::wstring> failures;
    for (size_t f = 0; f < paths.size(); ++f)
    {
        names.push_back(FileNameOf(paths[f]));
        std::string why;
        if (!ReadSegmentPlaneFile(paths[f], files[f], &why))
            failures.push_back(names[f] + kPartlyReadText + L" (" + CreateUnicodeString(why) + L")");
    }

    const boost::intrusive_ptr<VymAssembly> root = GetOrCreateRootAssembly(model);
    // This throw comes before the group is looked up or emptied, so planes from an earlier import
    // are still there.
    if (!root)
        throw std::runtime_error("the model has no root instance");
    if (options.reflect)
    {
        // When several root instances share a name, the later one replaces the earlier in the map
        // and is the one matched.
        std::map<std::wstring, boost::intrusive_ptr<VymInstance>> instances;
        for (const auto& instance : root->GetChildInstances())
            instances[instance->GetName()] = instance;
        for (size_t f = 0; f < files.size(); ++f)
            MatchFile(names[f], files[f], instances, palette);
        for (auto& planes : files)
            for (SegmentPlane& plane : planes)
                if (plane.pointSet)
                    SizePlane(plane);
    }

    // The group is fetched only after matching and sizing, so a "PlaneSymbol" instance made here
    // is not among the names that files are matched against.
    const boost::intrusive_ptr<VymAssembly> group = PlaneSymbolGroup(model, *root);
    if (options.replace)
        group->EraseAllChildInstances();
    for (size_t f = 0; f < files.size(); ++f)
    {
        // Outside reflect mode a file without planes still gets its instance, with an empty
        // assembly.
        if (options.reflect && files[f].empty())
            continue;
        auto fileInstance = CreateModelObject<VymInstance>(&model);
        fileInstance->SetName(names[f]);
        auto fileAssembly = CreateModelObject<VymAssembly>(&model);
        fileInstance->SetChildAssembly(fileAssembly);
        group->AddChildInstance(fileInstance, false);
        for (const SegmentPlane& record : files[f])
        {
            auto planeInstance = CreateModelObject<VymInstance>(&model);
            planeInstance->SetName(FiveDigits(record.segment));
            auto body = CreateModelObject<VymBody>(&model);
            planeInstance->SetChildBody(body);
            fileAssembly->AddChildInstance(planeInstance, false);
            auto symbol = CreateModelObject<PlaneSymbol>(&model);
            symbol->SetPlane(record.plane);
            // The id needs only the palette entry: a plane whose point set was not found still
            // takes it and keeps the rectangle as read.
            if (options.reflect && record.paletteSegment)
                symbol->SetSegmentId(record.paletteSegment->id);
            symbol->SetColor(ON_Color(0, 255, 0, 31));
            body->AddShape(symbol);
        }
    }
    return failures;
}

void ImportSegmentPlaneCommand::OnCommand()
{
    if (!m_pView)
        return;
    std::vector<std::wstring> paths;
    Options options;
    if (!ChoosePlaneFiles(paths, options) || paths.empty())
        return;

    const boost::intrusive_ptr<VymModel> model = m_pView->GetModel();
    if (!model)
        return;
    // The preset stays empty outside reflect mode or without a main frame; Import then finds no
    // palette entry, and the planes go in as read.
    VyUI::VoxelDialog::PresetData preset;
    if (options.reflect)
        if (CMainFrame* frame = GetMainFrame())
            frame->GetVoxelPalette().GetParameter(preset);
    const std::vector<std::wstring> failures = Import(*model, paths, options, preset.segments);
    if (!failures.empty())
    {
        // The lines are joined with a break between them and none at the end. The import is
        // already done at this point, so the message only reports, and the steps after it run with
        // or without failures.
        std::wstring text;
        for (const std::wstring& line : failures)
            text += (text.empty() ? L"" : L"\n") + line;
        AfxMessageBox(text.c_str());
    }

    if (CDocument* document = m_pView->GetDocument())
        document->SetModifiedFlag(TRUE);
    InvalidatePalettes(true);
    m_pView->Invalidate(TRUE);
    m_pView->Fit(true, 0.03, boost::none);
}

void ImportSegmentPlaneCommand::OnUpdateCommand(CCmdUI* item)
{
    item->Enable(HasPointSet(m_pView));
}
