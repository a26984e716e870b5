/*
 * Brings a DICOM folder into a model as a voxel volume or a surface mesh, with external converter
 * programs doing the extraction. The interactive imports ask for the folder, then the group and
 * its slices, run the converter under a progress dialog, and convert and place the result;
 * ImportAsVoxelWithParameter takes these choices from its caller instead. Each extraction leaves
 * its code in m_nLastConverterCode, which ShowExtractionFailure turns into a message, so that call
 * has to follow the failed run before another one starts. AddShapeAsInstance, which initialises
 * the model again, is the last step, after the user's questions and the extraction.
 */
#include "volume/import/DicomImporter.h"

#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/VymAssembly.h"
#include "core/model/VymBody.h"
#include "core/model/VymInstance.h"
#include "core/model/VymMesh.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/render/VyvAllViewLocker.h"
#include "mesh/VyaMesh.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWinThread.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/win32/MessageBox.h"
#include "ui/CFolderDialog.h"
#include "ui/ShowProgressDialog.h"
#include "volume/import/DicomDialogs.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/DicomUtils.h"

namespace VyDicom {

namespace {

constexpr const wchar_t* kRegistrySection = L"DicomImporter";
constexpr const wchar_t* kFacetSection = L"GenerateFacetFromImageCommand";
// Shifts signed values into an unsigned 16-bit range: -32768 to 32767 become 0 to 65535, so -1000
// is held as 31768.
constexpr int kVoxelOffset = 32768;
// A group whose acquisition-time text is longer than this holds several
// acquisitions: its slices are chosen by time.
constexpr size_t kSingleAcquisitionTextLength = 16;

void ShowMessage(UINT id) { AfxMessageBox(Vy::LoadResourceString(id).c_str(), MB_OK); }

// The converter runs under a modeless progress dialog with all views
// locked; both end before the result is looked at.
template <class Run>
int RunUnderProgress(Run run)
{
    VyUI::ShowProgressDialog dialog(AfxGetMainWnd(), true, false, false);
    dialog.Create();
    dialog.SetStatusText(Vy::LoadResourceString(IDS_IMPORTING_DICOM).c_str());
    int code = 0;
    {
        // The inner block ends the lock before the dialog is destroyed and before a caller can
        // open a message box.
        Vy::VyvAllViewLocker locker;
        code = run(&dialog);
    }
    dialog.DestroyWindow();
    return code;
}

// The row of the group list whose "GroupNumber" field is `group`; null when
// there is none.
const CsvRow* FindGroupRow(const CsvRow& header, const std::vector<CsvRow>& rows, int group)
{
    const int column = FindValueColumn(header, L"GroupNumber");
    if (column < 0)
        return nullptr;
    // Rows that are too short or whose field is no number are passed over, and the first match
    // wins. The result points into rows, so it is valid only while that vector exists unchanged.
    for (const CsvRow& row : rows) {
        int number = 0;
        if (static_cast<size_t>(column) < row.size() && ParseTagInt(row[static_cast<size_t>(column)], number) &&
            number == group)
            return &row;
    }
    return nullptr;
}

// A stacked volume as the imports leave it: offset 32768, white, in an
// instance "voxel" of the reset model. Values the volume could not hold
// are said.
void PlaceVolume(const boost::intrusive_ptr<Vy::VymModel>& model,
                 const boost::intrusive_ptr<Vy::VymRasterImage3D>& volume, size_t clampedVoxels)
{
    // This has to be the same offset that the callers gave to ConvertVoxel, or every value of the
    // volume would be shifted.
    volume->SetOffset(kVoxelOffset);
    volume->SetColor(ON_Color(255, 255, 255, 255));
    AddShapeAsInstance(model, volume, L"voxel");
    // The volume is already placed at this point; the message only informs and does not undo the
    // import.
    if (clampedVoxels > 0) {
        CString text;
        // The resource text has to take three arguments in this order: the count as unsigned long
        // long, then the lowest and the highest value, -32768 and 32767.
        text.Format(Vy::LoadResourceString(IDS_VOXELS_CLAMPED).c_str(), static_cast<unsigned long long>(clampedVoxels),
                    -kVoxelOffset, 65535 - kVoxelOffset);
        AfxMessageBox(text.GetString(), MB_OK);
    }
}

} // namespace

// A null path selects the registered or default program. Only the pointer is tested, so an empty
// string is kept as given.
DicomImporter::DicomImporter(const wchar_t* medconPath, const wchar_t* rawConverterPath,
                             const wchar_t* meshConverterPath)
    : m_strMedconPath(medconPath ? medconPath : DicomUtils::FindMedconPathFromRegistry()),
      m_strRawConverterPath(rawConverterPath ? rawConverterPath : DicomUtils::GetDefaultRawConverterPath()),
      m_strMeshConverterPath(meshConverterPath ? meshConverterPath : DicomUtils::GetDefaultMeshConverterPath())
{
}

DicomImporter::~DicomImporter() = default;

std::wstring DicomImporter::SpecifyDicomFolder() const
{
    std::wstring folder;
    Vy::RegistryUtil::Load(kRegistrySection, L"OldFolder", folder);
    CWnd* mainWindow = AfxGetMainWnd();
    VyUI::CFolderDialog dialog(Vy::LoadResourceString(IDS_SELECT_DICOM_FOLDER).c_str(),
                               folder.empty() ? nullptr : folder.c_str(),
                               mainWindow ? mainWindow->GetSafeHwnd() : nullptr, true);
    // Cancelling returns an empty text, which the imports take as the end of the import, and the
    // remembered folder stays as it was.
    if (dialog.DoModal() != IDOK)
        return {};
    folder = dialog.GetFolderName();
    Vy::RegistryUtil::Save(kRegistrySection, L"OldFolder", folder);
    return folder;
}

// Returns the group number, -1 when the user cancelled, or -2 when the lists could not be had.
// Callers show a message for -2 only. imageNumbers is written only when slices were chosen by
// time; otherwise it stays as passed in.
int DicomImporter::SpecifyGroup(const wchar_t* folder, std::vector<int>& imageNumbers) const
{
    CsvRow header;
    std::vector<CsvRow> rows;
    if (SdxWrapper::ExtractGroup(m_strRawConverterPath.c_str(), folder, header, rows) != 0)
        return -2;
    // The dialog keeps references to header and rows, which is why both are locals of this method
    // and outlive it.
    SelectDicomGroupDialog groupDialog(header, rows);
    if (groupDialog.DoModal() != IDOK)
        return -1;
    const int group = groupDialog.GetSelectedGroup();
    // The group's row, found by its number (the list need not count its rows
    // from 1).
    const CsvRow* row = FindGroupRow(header, rows, group);
    if (!row)
        return -2;
    constexpr size_t kAcquisitionColumn = 6;
    // A row with fewer than seven fields, or a text of up to 16 characters in the seventh, counts
    // as a single acquisition and needs no second question. With 17 characters the time list is
    // fetched and shown.
    if (row->size() <= kAcquisitionColumn || (*row)[kAcquisitionColumn].size() <= kSingleAcquisitionTextLength)
        return group;

    CsvRow timeHeader;
    std::vector<CsvRow> timeRows;
    if (SdxWrapper::ExtractAcquisitionTime(m_strRawConverterPath.c_str(), folder, group, timeHeader, timeRows) != 0)
        return -2;
    SelectDICOMAcquisitionTimeDialog timeDialog(timeHeader, timeRows);
    // Cancelling the choice of times gives up the whole import; it does not fall back to all
    // slices of the group.
    if (timeDialog.DoModal() != IDOK)
        return -1;
    imageNumbers = timeDialog.GetSelectedImageNumbers();
    return group;
}

bool DicomImporter::ExtractAndLoadRaw(const wchar_t* folder, int group, std::vector<int> imageNumbers, CsvRow& header,
                                      std::vector<SdxWrapper::Sheet>& sheets) const
{
    // The lambda runs once, before RunUnderProgress returns, so it may capture by reference and
    // move imageNumbers away. The member keeps the code after this method has reduced it to true
    // or false.
    m_nLastConverterCode = RunUnderProgress([&](VyUI::ShowProgressDialog* dialog) {
        return SdxWrapper::ExtractAndLoadRaw(m_strRawConverterPath.c_str(), m_strMedconPath.c_str(), folder, group,
                                             std::move(imageNumbers), header, sheets, dialog);
    });
    return m_nLastConverterCode == 0;
}

void DicomImporter::ShowExtractionFailure(const std::wstring& folder, const std::wstring& converter) const
{
    std::wstring text = Vy::LoadResourceString(IDS_IMPORT_FAILED);
    const int code = m_nLastConverterCode;
    // A stopped run gets only the general sentence, without folder or reason.
    if (code != kSdxStopped) {
        std::wstring reason;
        if (code == kSdxNotStarted) {
            // The path of the program is added, so the user can see which file could not be
            // started. The caller therefore has to pass the converter it really used: the raw one
            // for volumes, the mesh one for surfaces.
            reason = Vy::LoadResourceString(IDS_CONVERTER_NOT_STARTED) + L" " + converter;
        } else if (code == kSdxUnreadableOutput || code == kSdxNoRawFileColumn || code == kSdxBadRawFile) {
            reason = Vy::LoadResourceString(IDS_CONVERTER_OUTPUT_UNREADABLE);
        } else {
            reason = Vy::LoadResourceString(IDS_CONVERTER_FAILED);
            // The number is put in by search and not by a format call, so a translated text
            // without "%d" is simply shown as it is. This happens before the converter's own words
            // are appended, so a "%d" in those is left alone.
            const size_t at = reason.find(L"%d");
            if (at != std::wstring::npos)
                reason.replace(at, 2, std::to_wstring(code));
            // The converter's own words name the file and what is wrong.
            const std::wstring said = LastConverterMessage();
            if (!said.empty())
                reason += L"\r\n" + said;
        }
        text += L"\r\n\r\n" + folder + L"\r\n" + reason;
    }
    AfxMessageBox(text.c_str(), MB_OK);
}

bool DicomImporter::ExtractAndLoadMesh(const wchar_t* folder, int group, int threshold, double xyResolution,
                                       double zResolution, double gaussianSigma,
                                       std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes,
                                       const std::vector<int>& imageNumbers) const
{
    // Same pattern as ExtractAndLoadRaw, with the mesh converter; the threshold is a whole number
    // in the dialog and is passed on as a double.
    m_nLastConverterCode = RunUnderProgress([&](VyUI::ShowProgressDialog* dialog) {
        return SdxWrapper::ExtractAndLoadMesh(m_strMeshConverterPath.c_str(), m_strMedconPath.c_str(), folder, group,
                                              static_cast<double>(threshold), xyResolution, zResolution, gaussianSigma,
                                              meshes, dialog, imageNumbers);
    });
    return m_nLastConverterCode == 0;
}

bool DicomImporter::SpecifyFacetParam(double& xyResolution, double& zResolution, int& threshold,
                                      double& gaussianSigma) const
{
    GenerateFacetOptionDialog dialog(nullptr);
    dialog.m_strTitle = Vy::LoadResourceString(IDS_FACET_OPTION_TITLE);
    // The stored values go into the dialog's members before DoModal, because its first data
    // exchange copies the members into the edit boxes.
    Vy::RegistryUtil::Load(kFacetSection, L"XYResolution", dialog.m_dXYResolution);
    Vy::RegistryUtil::Load(kFacetSection, L"ZResolution", dialog.m_dZResolution);
    Vy::RegistryUtil::Load(kFacetSection, L"threshold", dialog.m_nThreshold);
    Vy::RegistryUtil::Load(kFacetSection, L"GaussianDispersion", dialog.m_dGaussianSigma);
    // On cancel neither the caller's variables nor the stored values are changed.
    if (dialog.DoModal() != IDOK)
        return false;
    dialog.GetValue(xyResolution, zResolution, threshold, gaussianSigma);
    Vy::RegistryUtil::Save(kFacetSection, L"XYResolution", xyResolution);
    Vy::RegistryUtil::Save(kFacetSection, L"ZResolution", zResolution);
    Vy::RegistryUtil::Save(kFacetSection, L"threshold", threshold);
    // The value stored under this name is the sigma. Load and Save have to use the same name, and
    // another one would lose the values users already have stored.
    Vy::RegistryUtil::Save(kFacetSection, L"GaussianDispersion", gaussianSigma);
    return true;
}

boost::intrusive_ptr<Vy::VymRasterImage3D> DicomImporter::ImportAsVoxel(boost::intrusive_ptr<Vy::VymModel> model,
                                                                        const wchar_t* folder,
                                                                        DicomHeaderEditCallback* callback)
{
    const std::wstring chosen = folder ? std::wstring(folder) : SpecifyDicomFolder();
    // An empty text means a cancelled dialog only when the dialog was shown; a folder given by the
    // caller goes on even when it is empty.
    if (!folder && chosen.empty())
        return nullptr;
    std::vector<int> imageNumbers;
    const int group = SpecifyGroup(chosen.c_str(), imageNumbers);
    if (group == -2)
        ShowMessage(IDS_NO_VOXEL_GROUP);
    // Covers both -1 and -2; the message for -2 has been shown just above, and a cancelled choice
    // ends silently.
    if (group < 0)
        return nullptr;
    // Filled in before the conversion, so that the callback already knows its folder and group
    // when ConvertVoxel receives it.
    if (callback) {
        callback->m_strFolder = chosen;
        callback->m_nGroup = group;
    }
    CsvRow header;
    std::vector<SdxWrapper::Sheet> sheets;
    if (!ExtractAndLoadRaw(chosen.c_str(), group, imageNumbers, header, sheets)) {
        ShowExtractionFailure(chosen, m_strRawConverterPath);
        return nullptr;
    }
    boost::intrusive_ptr<Vy::VymRasterImage3D> volume;
    // The conversion can fail in two ways: an exception brings its own text, which is shown, while
    // a null volume gets the general message below.
    try {
        volume = ConvertVoxel(model, header, sheets, kVoxelOffset, callback);
    } catch (const std::exception& e) {
        AfxMessageBox(ConvertToUnicode(e.what()).c_str(), MB_OK);
        return nullptr;
    }
    if (!volume) {
        ShowMessage(IDS_CONVERT_TO_VOXEL_FAILED);
        return nullptr;
    }
    PlaceVolume(model, volume, m_nClampedVoxels);
    return volume;
}

boost::intrusive_ptr<Vy::VymRasterImage3D>
DicomImporter::ImportAsVoxelWithParameter(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* folder, int group,
                                          const std::array<double, 2>& pixelSpacing, double sliceGap)
{
    CsvRow header;
    std::vector<SdxWrapper::Sheet> sheets;
    // The empty list stands for no choice of slices, as when SpecifyGroup has not asked for times.
    if (!ExtractAndLoadRaw(folder, group, {}, header, sheets)) {
        // A wide string must not be built from a null pointer, so a null folder is reported as an
        // empty text.
        ShowExtractionFailure(folder ? folder : L"", m_strRawConverterPath);
        return nullptr;
    }
    // The caller's spacing and slice gap reach the conversion through a callback object that lives
    // only for this call.
    DicomHeaderEditCallback callback;
    callback.m_dPixelSpacing[0] = pixelSpacing[0];
    callback.m_dPixelSpacing[1] = pixelSpacing[1];
    callback.m_dSliceGap = sliceGap;
    // An exception from the conversion goes on to the caller here, whereas ImportAsVoxel shows it
    // as a message.
    boost::intrusive_ptr<Vy::VymRasterImage3D> volume = ConvertVoxel(model, header, sheets, kVoxelOffset, &callback);
    if (!volume) {
        ShowMessage(IDS_INVALID_DICOM_TAGS);
        return nullptr;
    }
    PlaceVolume(model, volume, m_nClampedVoxels);
    return volume;
}

boost::intrusive_ptr<Vy::VymMesh> DicomImporter::ImportAsFacet(boost::intrusive_ptr<Vy::VymModel> model,
                                                               const wchar_t* folder)
{
    const std::wstring chosen = folder ? std::wstring(folder) : SpecifyDicomFolder();
    if (!folder && chosen.empty())
        return nullptr;
    // The slices chosen by acquisition time are the mesh's, as they are the
    // volume's: a group of several acquisitions would otherwise give one
    // surface of all of them, however many were picked.
    std::vector<int> imageNumbers;
    const int group = SpecifyGroup(chosen.c_str(), imageNumbers);
    if (group == -2)
        ShowMessage(IDS_NO_FACET_GROUP);
    if (group < 0)
        return nullptr;
    double xy = 0.0, z = 0.0, sigma = 0.0;
    int threshold = 0;
    // The options are asked before the converter starts, so cancelling them costs no conversion
    // run.
    if (!SpecifyFacetParam(xy, z, threshold, sigma))
        return nullptr;
    std::vector<boost::intrusive_ptr<Vy::VyaMesh>> meshes;
    if (!ExtractAndLoadMesh(chosen.c_str(), group, threshold, xy, z, sigma, meshes, imageNumbers)) {
        ShowExtractionFailure(chosen, m_strMeshConverterPath);
        return nullptr;
    }
    boost::intrusive_ptr<Vy::VyaMesh> mesh;
    // A single mesh is used as it is, without a copy. Three meshes are merged into one new mesh,
    // and none at all gives an empty mesh, since Merge is not called without sources.
    if (meshes.size() == 1) {
        mesh = meshes.front();
    } else {
        mesh = new Vy::VyaMesh;
        // A vector of mesh pointers does not convert to a vector of const base pointers, though
        // each element does, so the list is built anew from the iterators.
        std::vector<boost::intrusive_ptr<const Vy::VyaMeshPrimitive>> sources(meshes.begin(), meshes.end());
        if (!sources.empty())
            Vy::VyaMeshPrimitive::Merge(mesh, sources, nullptr, nullptr, nullptr);
    }
    // The shape is created before AddShapeAsInstance initialises the model again; the local
    // pointer holds a reference to it across that step.
    boost::intrusive_ptr<Vy::VymMesh> shape = model->Create<Vy::VymMesh>();
    shape->SetPrimitive(mesh);
    AddShapeAsInstance(model, shape, L"polygon");
    return shape;
}

// Builds the chain from the root instance through its child assembly to a new instance, that
// instance's body, and the shape. Whatever the model held before is given up, so an import
// replaces the content and does not add to it.
void AddShapeAsInstance(boost::intrusive_ptr<Vy::VymModel> model, boost::intrusive_ptr<Vy::VymShape> shape,
                        const std::wstring& name)
{
    // Has to come first: the instance, the body and the root used below belong to the model as it
    // is after this call.
    model->Initialize();
    boost::intrusive_ptr<Vy::VymInstance> instance = model->Create<Vy::VymInstance>();
    boost::intrusive_ptr<Vy::VymBody> body = model->Create<Vy::VymBody>();
    model->GetRootInstance()->GetChildAssembly()->AddChildInstance(instance, false);
    instance->SetChildBody(body);
    instance->SetName(name);
    body->AddShape(shape);
}

} // namespace VyDicom
