// ImportVGCommand: reads a VG Studio volume (a ".vgi" description and the raw
// file it names) into a new raster volume of the view's model, placed under
// a new instance named "voxel" (ImportRawCommand.h: PlaceVoxelInstance and
// the replace modes).
//
// ImportVGL makes the raster in the model (registered, not in the tree):
// origin (0, 0, 0), axes (nx rx, 0, 0), (0, ny ry, 0), (0, 0, nz rz); voxel
// types 0 and 1 as unsigned 8-bit, 2 and 3 as unsigned 16-bit, 4 as float
// or, with convertTo16Bit, as unsigned 16-bit through the data range
// (FloatTo16BitReader.h; "invalide volume range" unless lower < upper).
// Signed data are stored with the sign bit inverted and the offset 128 or
// 32768, so that a stored value minus the offset is the file's value.
// The data block (after SkipHeader bytes) must fit in the file before
// anything is allocated ("volume file is shorter than its data block").
// "unsupported vgi type" for a type outside 0-4.
//
// OnCommand asks for the file when m_strPath is empty (the dialog remembers
// its folder in the section "ImportVGCommand", value "OldFolder"); errors are
// shown in a message box; the model's tree changes only after the volume was
// read; a data file outside the description's folder is named in a notice
// afterwards (DataFilesOutsideHeaderNotice). User-interface thread only.
#pragma once

#include "core/framework/VycUninterruptCommand.h"
#include "core/model/VymIntrusivePtr.h"
#include "platform/mfc/CString.h"

#include <boost/intrusive_ptr.hpp>

#include <array>
#include <string>

namespace Vy {
class VymRasterImage3D;
class VyvView;
void intrusive_ptr_add_ref(const VymRasterImage3D* object);
void intrusive_ptr_release(const VymRasterImage3D* object);
} // namespace Vy

namespace VyDicom {

class ReadVGIParameter;

class ImportVGCommand : public Vy::VycUninterruptCommand
{
public:
    explicit ImportVGCommand(Vy::VyvView* view);
    ~ImportVGCommand() override;

    static boost::intrusive_ptr<Vy::VymRasterImage3D> ImportVGL(const ReadVGIParameter& parameter,
                                                                boost::intrusive_ptr<Vy::VymModel> model,
                                                                bool convertTo16Bit);

    Vy::VyvView* m_pView;
    CString m_strPath;
    int m_nReplaceMode = 0;
    bool m_bConvertTo16Bit = false;

protected:
    void OnCommand() override;
    static std::wstring GetFileName(const wchar_t* label, const wchar_t* extension, int open);
};

// The element block of `raster`'s new array of T (nx x ny x nz) from the
// file at byte `skip`; with invertSignBit the top bit of every element is
// flipped (signed data into an unsigned array).
template <class T>
void ReadRawVoxels(Vy::VymRasterImage3D& raster, const std::array<size_t, 3>& size, uint64_t skip,
                   const std::string& fileName, bool invertSignBit);
// Floats mapped into a new unsigned 16-bit array (FloatTo16BitReader.h).
void ReadFloatVoxelsAs16Bit(Vy::VymRasterImage3D& raster, const std::array<size_t, 3>& size, uint64_t skip,
                            const std::string& fileName, const std::array<double, 2>& range, size_t chunkSize);

} // namespace VyDicom
