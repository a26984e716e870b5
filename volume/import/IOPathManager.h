// The files of one volume file set, worked out from the one path the user
// chose, and the command base of the raw volume commands.
//
// A set shares a folder and a stem: the element data (".raw"), at most one
// header (".tsv", ".vgi" or ".mhdi"), segment labels (".seg", else stem +
// "_segment.raw"), a display preset (".vop"), a names file (".name") and
// octree segments (".octseg"). The header type of a path: ".raw" with a
// ".tsv" beside it, or ".tsv", is TSV; ".vgi" VGI; ".mhdi" MHDI; anything
// else NoHeader (extensions compared exactly, from the last '.' of the last
// path element). The constructor looks at the disk once:
//   TSV:  header, raw, segment, preset and name paths where those files exist;
//   VGI:  the ".vgi" when it exists; then the description's data file as raw
//         path (not checked), segment, preset and name as for TSV;
//   MHDI: the ".mhdi" when it exists; then the header's data file and its
//         LIST entries; no siblings are looked for;
//   NoHeader: the ".raw" path (not checked): the chosen path itself when its
//         extension is ".raw" in any case ("V.RAW" is read as it is named),
//         otherwise stem + ".raw".
// A status query that fails for another reason than a missing file raises
// std::filesystem::filesystem_error; the VGI and MHDI readers' errors pass
// on. Create*Path replace the last extension (or add one) and do not look at
// the disk. Paths are wide text; folders are separated by '/'.
//
// IORawCommand holds what the raw import, raw export and octree export
// share: the path (asked for with the file dialog when empty), the volume,
// the option flags, the view and the voxel palette (may be null). Its file
// dialogs remember their folder in the registry section "IORawCommand",
// value "OldFolder". User-interface thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/optional.hpp>

#include "core/framework/VycUninterruptCommand.h"
#include "core/model/VymIntrusivePtr.h"

namespace Vy {
class VymIVoxel;
class VyvView;
void intrusive_ptr_add_ref(const VymIVoxel* object);
void intrusive_ptr_release(const VymIVoxel* object);
} // namespace Vy

namespace VyUI {
class VoxelDialog;
}

class CCmdUI;

namespace VyDicom {

class IOPathManager
{
public:
    enum HeaderFileType
    {
        TSV = 0,
        VGI = 1,
        MHDI = 2,
        NoHeader = 3
    };

    explicit IOPathManager(const std::wstring& path);
    ~IOPathManager();
    IOPathManager(const IOPathManager&) = delete;
    IOPathManager& operator=(const IOPathManager&) = delete;

    static HeaderFileType GetHeaderType(const std::wstring& path);
    HeaderFileType GetHeaderFileType() const;

    boost::optional<std::wstring> HeaderPath() const;
    boost::optional<std::wstring> RawPath() const;
    boost::optional<std::wstring> SegmentPath() const;
    boost::optional<std::wstring> PresetPath() const;
    boost::optional<std::wstring> NamePath() const;

    std::wstring CreateTSVPath() const;
    // The element block of a set with a tab-separated header: the readers
    // find it as stem + ".raw" beside the header, whatever name was chosen.
    std::wstring CreateRawPath() const;
    std::wstring CreateSegmentPath() const;
    std::wstring CreatePresetPath() const;
    std::wstring CreateOctSegPath() const;

    // The path with its last extension replaced by `extension` (with its
    // dot), or with it added when the last path element has none.
    static std::wstring WithExtension(const std::wstring& path, const std::wstring& extension);

private:
    struct Impl;
    Impl* m_pImpl;
};

// The file dialog of the volume commands: label L and extension E give the
// filter "L Files (*.E)|*.E|All Files (*.*)|*.*||", the default extension and
// the title ("Choose L file" to open, "Save L file" to save); it opens in the
// folder stored in the registry `section`, value "OldFolder", and stores the
// chosen file's folder there on OK. The chosen path, empty when cancelled.
std::wstring ChooseVolumeFile(const wchar_t* section, const wchar_t* label, const wchar_t* extension, int open);

// What a successful import tells the user when a header named data files
// outside its own folder tree (an absolute or "../" name, or a link that
// leads out): the text kDataFilesOutsideHeader and each such file's
// canonical path on a line of its own, so that a header cannot pass another
// file off as the set's voxels unseen. Empty when every file lies in the
// header's folder or below it (the usual set), or without a header.
std::wstring DataFilesOutsideHeaderNotice(const boost::optional<std::wstring>& headerPath,
                                          const std::vector<std::wstring>& dataFiles);

class IORawCommand : public Vy::VycUninterruptCommand
{
public:
    struct Option
    {
        bool bVolume = true;
        bool bSegment = true;
        bool bPreset = true;
    };

    IORawCommand(Vy::VyvView* view, VyUI::VoxelDialog* dialog);
    ~IORawCommand() override;

    std::wstring m_strPath;
    boost::intrusive_ptr<const Vy::VymIVoxel> m_pVoxel;
    Option m_option;
    Vy::VyvView* m_pView;
    VyUI::VoxelDialog* m_pVoxelDialog;

protected:
    // The chosen path, empty when cancelled; open != 0: a file to open,
    // otherwise a file to save.
    static std::wstring GetHeaderFileName(int open);
    static std::wstring GetPresetFileName(int open);
    static std::wstring GetRawFileName(int open);
    static std::wstring GetSegmentFileName(int open);
    static std::wstring GetFileName(const wchar_t* label, const wchar_t* extension, int open);

    // The flow of the export commands: the only voxel shape of the view's
    // model unless m_pVoxel is set (nothing happens for none or several),
    // the save dialog unless m_strPath is set, then `exportVoxel` under the
    // wait cursor; an std::exception is shown in a message box.
    void RunExport(const std::function<void(boost::intrusive_ptr<const Vy::VymIVoxel>)>& exportVoxel);
    // The export commands' item: enabled when the view's model holds exactly
    // one voxel shape with an exportable volume.
    void UpdateExportItem(CCmdUI* ui) const;
};

} // namespace VyDicom
