/*
 * Imports a volume described by a ".vgi" file into a new raster and places it in the view's model.
 * OnCommand parses the description, ImportVGL creates the raster and picks a reader by voxel type,
 * and PlaceVoxelInstance adds the result to the tree once the data is complete. Signed integers
 * are stored as unsigned ones with an offset on the raster, and floats are either kept or reduced
 * to 16 bits over the described data range. The path stays in m_strPath, so a later run of the
 * same object does not ask again.
 */
#include "volume/import/ImportVGCommand.h"

#include "core/base/StringUtil.h"
#include "core/model/VymModel.h"
#include "core/model/VymRasterImage3D.h"
#include "core/view/VyvView.h"
#include "core/voxel/EmptyVoxelArrays.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CWaitCursor.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/RegularFile.h"
#include "volume/import/DicomStrings.h"
#include "volume/import/FloatTo16BitReader.h"
#include "volume/import/IOPathManager.h"
#include "volume/import/ImportRawCommand.h"
#include "volume/import/ReadVGIParameter.h"
#include "volume/import/SdxWrapper.h"
#include "volume/import/VolumeHeader.h"
#include "volume/import/VoxelArrayAccess.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <type_traits>

namespace VyDicom {

namespace {

// A size that cannot be queried counts as 0, so the block check treats the file as empty.
uint64_t FileBytesOrZero(const std::string& fileName)
{
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(fileName, ec);
    return ec ? 0 : size;
}

} // namespace

// Reads one block of T that starts `skip` bytes into the file and replaces the raster's volume
// with it. With `invertSignBit`, signed integers become unsigned ones in the same order; for
// floats the flag has no effect.
template <class T>
void ReadRawVoxels(Vy::VymRasterImage3D& raster, const std::array<size_t, 3>& size, uint64_t skip,
                   const std::string& fileName, bool invertSignBit)
{
    std::ifstream in;
    if (!OpenRegularInput(fileName, in))   // a FIFO or a device is no data file
        throw std::ios_base::failure("cannot read the volume data file " + fileName);
    in.exceptions(std::ios::failbit | std::ios::badbit);
    // Called for its check alone, since `skip` is already the start. It precedes the allocation,
    // so a file that is too short fails before the raster's volume is replaced.
    DataBlockStart(static_cast<int64_t>(skip), Vy::VymIVoxel::VoxelByteSize(size, sizeof(T)), FileBytesOrZero(fileName));
    Vy::SetEmptyVoxelArray<T>(raster);
    auto& array = boost::any_cast<boost::multi_array<T, 3>&>(raster.GetModifiableAnyVolumes());
    array.resize(boost::extents[size[0]][size[1]][size[2]]);
    in.seekg(static_cast<std::streamoff>(skip));
    ReadArrayBlock(in, array);
    // Floating types have no bitwise operator, so this branch must be dropped at compile time for
    // the float instantiation.
    if constexpr (std::is_integral_v<T>) {
        if (!invertSignBit)
            return;
        // This is 128 for one byte and 32768 for two. Flipping that bit adds half the range:
        // signed -128, 0 and 127 are stored as 128, 0 and 127 when read unsigned, and become 0,
        // 128 and 255.
        constexpr T kSignBit = static_cast<T>(T(1) << (sizeof(T) * 8 - 1));
        T* data = array.data();
        // Signed because older OpenMP versions accept no unsigned loop variable. Each pass changes
        // only its own element, so the threads need no locking.
        const auto n = static_cast<std::ptrdiff_t>(array.num_elements());
#pragma omp parallel for schedule(static)
        for (std::ptrdiff_t i = 0; i < n; ++i)
            data[i] = static_cast<T>(data[i] ^ kSignBit);
    }
}

// The template body is visible only in this source file, so other callers can link just these
// three element types; a further type needs its own line here.
template void ReadRawVoxels<unsigned char>(Vy::VymRasterImage3D&, const std::array<size_t, 3>&, uint64_t,
                                           const std::string&, bool);
template void ReadRawVoxels<unsigned short>(Vy::VymRasterImage3D&, const std::array<size_t, 3>&, uint64_t,
                                            const std::string&, bool);
template void ReadRawVoxels<float>(Vy::VymRasterImage3D&, const std::array<size_t, 3>&, uint64_t, const std::string&,
                                   bool);

void ReadFloatVoxelsAs16Bit(Vy::VymRasterImage3D& raster, const std::array<size_t, 3>& size, uint64_t skip,
                            const std::string& fileName, const std::array<double, 2>& range, size_t chunkSize)
{
    const size_t count = Vy::VymIVoxel::VoxelCount(size);
    Vy::VymIVoxel::VoxelByteSize(size, sizeof(unsigned short));
    // The volume must hold unsigned short before the cast below, which throws for any other type.
    Vy::SetEmptyVoxelArray<unsigned short>(raster);
    // The array is taken here, on the model's thread, and only resized on
    // the allocation thread.
    auto& array = boost::any_cast<boost::multi_array<unsigned short, 3>&>(raster.GetModifiableAnyVolumes());
    ReadFloatsAs16Bit(fileName, skip, count, FloatDataRange{range[0], range[1]},
                      [&array, size] {
                          array.resize(boost::extents[size[0]][size[1]][size[2]]);
                          return array.data();
                      },
                      chunkSize);
}

ImportVGCommand::ImportVGCommand(Vy::VyvView* view) : m_pView(view) {}

ImportVGCommand::~ImportVGCommand() = default;

// Builds the raster without touching the model's tree, which is left to the caller.
// `convertTo16Bit` matters for float data only.
boost::intrusive_ptr<Vy::VymRasterImage3D> ImportVGCommand::ImportVGL(const ReadVGIParameter& parameter,
                                                                      boost::intrusive_ptr<Vy::VymModel> model,
                                                                      bool convertTo16Bit)
{
    const int type = parameter.GetVoxelType();
    const std::array<size_t, 3> size = parameter.GetSize();
    const std::array<double, 3> resolution = parameter.GetResolution();
    const uint64_t skip = parameter.GetSkipHeader();
    const std::string fileName = parameter.GetFileName();
    // Tested before the raster is created. The default branch of the switch treats whatever passes
    // here without a case of its own as float, so a new enumerator between these bounds needs its
    // own case.
    if (type < ReadVGIParameter::Int8 || type > ReadVGIParameter::Float32)
        throw std::runtime_error(kUnsupportedVgiType);

    boost::intrusive_ptr<Vy::VymRasterImage3D> raster = model->Create<Vy::VymRasterImage3D>();
    raster->SetOrigin(ON_3dPoint(0.0, 0.0, 0.0));
    // Each vector spans the whole volume along its axis, not one voxel: 512 voxels at a resolution
    // of 0.5 give a length of 256.
    raster->SetVectors(ON_3dVector(static_cast<double>(size[0]) * resolution[0], 0.0, 0.0),
                       ON_3dVector(0.0, static_cast<double>(size[1]) * resolution[1], 0.0),
                       ON_3dVector(0.0, 0.0, static_cast<double>(size[2]) * resolution[2]));
    switch (type) {
    case ReadVGIParameter::Int8:
    case ReadVGIParameter::UInt8:
        ReadRawVoxels<unsigned char>(*raster, size, skip, fileName, type == ReadVGIParameter::Int8);
        // The offset records the shift made by the sign flip: a stored 128 stands for the value 0
        // in the file.
        if (type == ReadVGIParameter::Int8)
            raster->SetOffset(128);
        break;
    case ReadVGIParameter::Int16:
    case ReadVGIParameter::UInt16:
        ReadRawVoxels<unsigned short>(*raster, size, skip, fileName, type == ReadVGIParameter::Int16);
        if (type == ReadVGIParameter::Int16)
            raster->SetOffset(32768);
        break;
    default:
        if (!convertTo16Bit) {
            ReadRawVoxels<float>(*raster, size, skip, fileName, false);
        } else {
            const std::array<double, 2> range = parameter.GetDataRange();
            // Equal or reversed ends, such as 5 to 5, leave no span to scale over. The range is
            // tested only for the conversion, so floats that are kept as they are do not need a
            // valid one.
            if (!ON_Interval(range[0], range[1]).IsIncreasing())
                throw std::runtime_error(kInvalidVolumeRange);
            ReadFloatVoxelsAs16Bit(*raster, size, skip, fileName, range, kFloatChunkValues);
        }
        break;
    }
    return raster;
}

// The separate registry section keeps this command's last folder apart from that of the raw
// commands.
std::wstring ImportVGCommand::GetFileName(const wchar_t* label, const wchar_t* extension, int open)
{
    return ChooseVolumeFile(L"ImportVGCommand", label, extension, open);
}

void ImportVGCommand::OnCommand()
{
    try {
        if (m_strPath.IsEmpty())
            m_strPath = GetFileName(L"VG Studio Max", L"vgi", 1);
        if (m_strPath.IsEmpty())
            return;
        CWaitCursor wait;
        const boost::intrusive_ptr<Vy::VymModel> model = m_pView ? m_pView->GetModel() : nullptr;
        if (!model)
            throw std::runtime_error("no model to import into");
        // The description is parsed once and serves both the import and the notice below, so both
        // refer to the same data file.
        const ReadVGIParameter parameter(m_strPath.GetString());
        const boost::intrusive_ptr<Vy::VymRasterImage3D> raster = ImportVGL(parameter, model, m_bConvertTo16Bit);
        // Comes after the whole read, so an exception up to this point leaves the existing tree as
        // it was.
        PlaceVoxelInstance(model, raster, m_nReplaceMode);
        const std::wstring dataFile = CString::FromNativePath(parameter.GetFileName()).GetString();
        const std::wstring notice = DataFilesOutsideHeaderNotice(std::wstring(m_strPath.GetString()), {dataFile});
        if (!notice.empty())
            AfxMessageBox(notice.c_str(), MB_OK | MB_ICONINFORMATION);
    } catch (const std::exception& e) {
        AfxMessageBox(Vy::CreateUnicodeString(e.what()).c_str(), MB_OK);
    }
}

} // namespace VyDicom
