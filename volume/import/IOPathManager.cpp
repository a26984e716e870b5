/*
 * Turns one chosen path into the paths of the files that belong with it, and holds the file dialog
 * and the outside-folder notice that the import commands share. The constructor classifies the
 * path with GetHeaderType and fills one Impl by the branch for that type; the accessors then
 * return what was found at that moment, so files that appear later need a new object. The Create
 * functions derive names from the chosen path instead, by swapping its extension. ChooseVolumeFile
 * supplies such a path before an import, and DataFilesOutsideHeaderNotice takes the files that
 * were read after it.
 */
#include "volume/import/IOPathManager.h"

#include "core/base/RegistryUtil.h"
#include "core/base/StringUtil.h"
#include "core/model/VymIVoxel.h"
#include "platform/mfc/CFileDialog.h"
#include "platform/win32/MessageBox.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/MHDReader.h"
#include "volume/import/ReadVGIParameter.h"
#include "volume/import/SdxWrapper.h"

#include <filesystem>
#include <system_error>

namespace VyDicom {

namespace fs = std::filesystem;

namespace {

// The extension of the last path element, from its last '.'; empty without.
std::wstring LastExtension(const std::wstring& path)
{
    const size_t slash = path.rfind(L'/');
    const size_t dot = path.rfind(L'.');
    // Comparing the two positions keeps a dot in a folder name from counting: in "d.v2/scan" the
    // dot at 1 lies before the slash at 4, so the result is empty.
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash))
        return {};
    return path.substr(dot);
}

// Whether the path exists (a folder counts); the status query's error for
// anything but a missing file.
bool Exists(const std::wstring& path)
{
    const fs::path file(CString(path).ToNativePath());
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // The second code means that a parent of the path is a plain file, so the path cannot exist
    // either. Other failures, such as a folder that may not be searched, must not pass for an
    // absent file, because the set would then be read without it.
    if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
        throw fs::filesystem_error("cannot query the file status", file, ec);
    return fs::exists(status);
}

boost::optional<std::wstring> IfExists(const std::wstring& path)
{
    return Exists(path) ? boost::optional<std::wstring>(path) : boost::none;
}

// An absent entry stays absent; a present one goes from the native byte form to wide text, with no
// check that the file exists.
boost::optional<std::wstring> Widened(const std::optional<std::string>& path)
{
    return path ? boost::optional<std::wstring>(CString::FromNativePath(*path).GetString()) : boost::none;
}

} // namespace

// Filled by the constructor and not changed afterwards. An empty optional means that no such file
// was found or named; `path` keeps the chosen text because the Create functions start from it.
struct IOPathManager::Impl
{
    std::wstring path;
    boost::optional<std::wstring> headerPath;
    boost::optional<std::wstring> rawPath;
    boost::optional<std::wstring> segmentPath;
    boost::optional<std::wstring> presetPath;
    boost::optional<std::wstring> namePath;
    HeaderFileType headerType = NoHeader;
};

// Drops just the last extension: "a/V.1.raw" with ".seg" gives "a/V.1.seg". An empty `extension`
// leaves the bare stem with its folder, which the constructor uses to build the "_segment.raw"
// name.
std::wstring IOPathManager::WithExtension(const std::wstring& path, const std::wstring& extension)
{
    const std::wstring current = LastExtension(path);
    return path.substr(0, path.size() - current.size()) + extension;
}

// Only the ".raw" test looks at the disk. The other types follow from the name alone, so a TSV,
// VGI or MHDI result does not prove that the header exists, and the constructor tests for it
// again.
IOPathManager::HeaderFileType IOPathManager::GetHeaderType(const std::wstring& path)
{
    const std::wstring extension = LastExtension(path);
    if (extension == L".raw" && Exists(WithExtension(path, L".tsv")))
        return TSV;
    if (extension == L".tsv")
        return TSV;
    if (extension == L".vgi")
        return VGI;
    if (extension == L".mhdi")
        return MHDI;
    return NoHeader;
}

IOPathManager::IOPathManager(const std::wstring& path) : m_pImpl(new Impl)
{
    // The destructor does not run when a constructor throws, and the status queries and header
    // readers below can throw. The unique_ptr owns the Impl until release() at the end hands it
    // back to m_pImpl.
    std::unique_ptr<Impl> impl(m_pImpl);
    impl->path = path;
    impl->headerType = GetHeaderType(path);
    const auto siblings = [&] {
        impl->segmentPath = IfExists(WithExtension(path, L".seg"));
        if (!impl->segmentPath) {
            // For "a/V.tsv" without "a/V.seg", the slash is at 1, the stem is "V" and the folder
            // "a/", which gives "a/V_segment.raw". Without a slash the folder is empty and the
            // name stays relative.
            const size_t slash = path.rfind(L'/');
            const std::wstring stem = WithExtension(path, L"").substr(slash == std::wstring::npos ? 0 : slash + 1);
            const std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
            impl->segmentPath = IfExists(folder + stem + L"_segment.raw");
        }
        impl->presetPath = IfExists(WithExtension(path, L".vop"));
        impl->namePath = IfExists(WithExtension(path, L".name"));
    };
    switch (impl->headerType) {
    case TSV:
        impl->headerPath = IfExists(WithExtension(path, L".tsv"));
        impl->rawPath = IfExists(WithExtension(path, L".raw"));
        siblings();
        break;
    case VGI:
        impl->headerPath = IfExists(WithExtension(path, L".vgi"));
        // A missing description is not parsed and leaves the raw path empty; the siblings are
        // still looked up from the chosen name.
        if (impl->headerPath)
            impl->rawPath = std::wstring(CString::FromNativePath(ReadVGIParameter(*impl->headerPath).GetFileName()).GetString());
        siblings();
        break;
    case MHDI:
        impl->headerPath = IfExists(WithExtension(path, L".mhdi"));
        if (impl->headerPath) {
            // A null reader leaves every path except headerPath empty.
            if (const auto reader = mhd::CreateMHDReader(ConvertToMultiByte(*impl->headerPath))) {
                impl->rawPath = std::wstring(CString::FromNativePath(reader->GetElementDataFile()).GetString());
                impl->segmentPath = Widened(reader->GetSegmentFile());
                impl->presetPath = Widened(reader->GetPresetFile());
                impl->namePath = Widened(reader->GetNameFile());
            }
        }
        break;
    case NoHeader: {
        // A chosen ".RAW" (any case) is the data file itself; another
        // extension names the set, whose data file is stem + ".raw".
        std::wstring extension = LastExtension(path);
        Vy::ToLower(extension);
        impl->rawPath = extension == L".raw" ? path : WithExtension(path, L".raw");
        break;
    }
    }
    impl.release();
}

IOPathManager::~IOPathManager() { delete m_pImpl; }

IOPathManager::HeaderFileType IOPathManager::GetHeaderFileType() const { return m_pImpl->headerType; }
boost::optional<std::wstring> IOPathManager::HeaderPath() const { return m_pImpl->headerPath; }
boost::optional<std::wstring> IOPathManager::RawPath() const { return m_pImpl->rawPath; }
boost::optional<std::wstring> IOPathManager::SegmentPath() const { return m_pImpl->segmentPath; }
boost::optional<std::wstring> IOPathManager::PresetPath() const { return m_pImpl->presetPath; }
boost::optional<std::wstring> IOPathManager::NamePath() const { return m_pImpl->namePath; }
std::wstring IOPathManager::CreateTSVPath() const { return WithExtension(m_pImpl->path, L".tsv"); }
std::wstring IOPathManager::CreateRawPath() const { return WithExtension(m_pImpl->path, L".raw"); }
std::wstring IOPathManager::CreateSegmentPath() const { return WithExtension(m_pImpl->path, L".seg"); }
std::wstring IOPathManager::CreatePresetPath() const { return WithExtension(m_pImpl->path, L".vop"); }
std::wstring IOPathManager::CreateOctSegPath() const { return WithExtension(m_pImpl->path, L".octseg"); }

// ---- what was read

namespace {

// The canonical form of a path that exists; the lexical normal form of one
// that does not.
fs::path Resolved(const std::wstring& path)
{
    const fs::path native(CString(path.c_str()).ToNativePath());
    std::error_code ec;
    // Links in the existing part of the path are followed here, so a link inside the header's
    // folder is judged by where it leads. The lexical form is used only when this query fails.
    fs::path resolved = fs::weakly_canonical(native, ec);
    return ec ? native.lexically_normal() : resolved;
}

// Whether `file` lies in `folder` or below it.
bool IsWithin(const fs::path& file, const fs::path& folder)
{
    // Against "/d/set", "/d/set/x.raw" gives "x.raw" and is inside, while "/d/other/x.raw" gives
    // "../other/x.raw" and is outside. Whole path elements are compared, so a folder named "..x"
    // is not taken for a step up. An empty result means that no relative path exists, which counts
    // as outside.
    const fs::path relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

std::wstring DataFilesOutsideHeaderNotice(const boost::optional<std::wstring>& headerPath,
                                          const std::vector<std::wstring>& dataFiles)
{
    if (!headerPath || headerPath->empty())
        return {};
    // The header is resolved before its parent is taken, so a linked header is measured from the
    // folder of its target.
    const fs::path folder = Resolved(*headerPath).parent_path();
    std::wstring notice;
    for (const std::wstring& file : dataFiles) {
        const fs::path resolved = Resolved(file);
        if (file.empty() || IsWithin(resolved, folder))
            continue;
        // The heading goes in front of the first file reported only; later ones just add a line.
        notice += (notice.empty() ? std::wstring(kDataFilesOutsideHeader) : std::wstring()) + L"\n" +
                  CString::FromNativePath(resolved.string()).GetString();
    }
    return notice;
}

// ---- command base

IORawCommand::IORawCommand(Vy::VyvView* view, VyUI::VoxelDialog* dialog) : m_pView(view), m_pVoxelDialog(dialog) {}

IORawCommand::~IORawCommand() = default;

std::wstring IORawCommand::GetHeaderFileName(int open) { return GetFileName(L"Header", L"tsv", open); }
std::wstring IORawCommand::GetPresetFileName(int open) { return GetFileName(L"VoxelPreset", L"vop", open); }
std::wstring IORawCommand::GetRawFileName(int open) { return GetFileName(L"Raw", L"raw", open); }
std::wstring IORawCommand::GetSegmentFileName(int open) { return GetFileName(L"Segment", L"seg", open); }

std::wstring IORawCommand::GetFileName(const wchar_t* label, const wchar_t* extension, int open)
{
    return ChooseVolumeFile(L"IORawCommand", label, extension, open);
}

std::wstring ChooseVolumeFile(const wchar_t* section, const wchar_t* label, const wchar_t* extension, int open)
{
    std::wstring folder;
    Vy::RegistryUtil::Load(section, L"OldFolder", folder);
    const std::wstring ext = extension;
    const std::wstring filter = std::wstring(label) + L" Files (*." + ext + L")|*." + ext + L"|All Files (*.*)|*.*||";
    CFileDialog dialog(open != 0, ext.c_str(), nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, filter.c_str(), nullptr,
                       0, TRUE);
    const std::wstring title = std::wstring(open ? L"Choose " : L"Save ") + label + L" file";
    // The dialog structure stores bare pointers, so `folder` and `title` must stay alive and
    // unchanged until DoModal returns.
    dialog.m_ofn.lpstrInitialDir = folder.c_str();
    dialog.m_ofn.lpstrTitle = title.c_str();
    if (dialog.DoModal() != IDOK)
        return {};
    const std::wstring path = dialog.GetPathName().GetString();
    std::wstring chosenFolder, name;
    Vy::SplitFileName(path, chosenFolder, name);
    // Reached only after OK, so cancelling keeps the folder stored before.
    Vy::RegistryUtil::Save(section, L"OldFolder", chosenFolder);
    return path;
}

} // namespace VyDicom
