// DicomImporter: imports one DICOM series group as a voxel volume or as a
// mesh, through the outside converters (SdxWrapper.h).
//
// An import asks for the folder (CFolderDialog, remembered in the registry
// section "DicomImporter", value "OldFolder") unless one is given, lets the
// user choose the group (and, for groups whose list entry has an
// acquisition-time text longer than 16 characters, the slices by acquisition
// time), runs the converter under a progress dialog with all views locked,
// and puts the result into the model as a new instance: "voxel" (a raster of
// unsigned 16-bit voxels with the offset 32768 and a white colour) or
// "polygon" (a mesh shape). The model is reset to its default tree first
// (AddShapeAsInstance), so afterwards it holds "Work body" and the new
// instance only. Failures are shown in message boxes and give null.
//
// Slice stacking (ConvertVoxel) turns the converter's tag list and raw slices
// into the volume; see DicomImporter.cpp for the rules. Pixel spacing follows
// DICOM's order: the tag (0028:0030) holds the spacing between rows, then
// between columns; the callback's m_dPixelSpacing holds the spacing along
// the row direction (x, between columns) first, then along the column
// direction (y, between rows).
//
// User-interface thread only. The importer holds only its three paths.
#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>
#include <boost/noncopyable.hpp>

#include "core/model/VymIntrusivePtr.h"
#include "platform/opennurbs/ON_Point.h"
#include "volume/import/SdxWrapper.h"

namespace Vy {
class VymRasterImage3D;
class VymIVoxel;
void intrusive_ptr_add_ref(const VymRasterImage3D* object);
void intrusive_ptr_release(const VymRasterImage3D* object);
} // namespace Vy

namespace VyDicom {

class DicomImporter : private boost::noncopyable
{
public:
    // Asked for values the tag list lacks or that are inconsistent. The
    // importer sets m_nGroup and m_strFolder; the stacking sets the message
    // and the proposal before each EditHeader and reads the values back.
    class DicomHeaderEditCallback
    {
    public:
        virtual ~DicomHeaderEditCallback() = default;
        // Shows m_strMessage and the values, lets the user change spacing
        // and gap; false when the user cancels. The base accepts the proposal.
        virtual bool EditHeader() { return true; }

        int m_nGroup = -1;
        std::wstring m_strFolder;
        std::wstring m_strMessage;
        double m_dPixelSpacing[2] = {0.0, 0.0}; // along the row direction (x), along the column direction (y)
        double m_dSliceGap = 0.0;
    };

    // Null paths take the defaults (DicomUtils.h); empty ones are kept.
    DicomImporter(const wchar_t* medconPath = nullptr, const wchar_t* rawConverterPath = nullptr,
                  const wchar_t* meshConverterPath = nullptr);
    virtual ~DicomImporter();

    boost::intrusive_ptr<Vy::VymRasterImage3D> ImportAsVoxel(boost::intrusive_ptr<Vy::VymModel> model,
                                                             const wchar_t* folder, DicomHeaderEditCallback* callback);
    // No dialog: the group given, every slice; `pixelSpacing` (x, y) and
    // `sliceGap` serve wherever the stacking has to ask. Stacking errors are
    // thrown, not shown.
    boost::intrusive_ptr<Vy::VymRasterImage3D> ImportAsVoxelWithParameter(boost::intrusive_ptr<Vy::VymModel> model,
                                                                          const wchar_t* folder, int group,
                                                                          const std::array<double, 2>& pixelSpacing,
                                                                          double sliceGap);
    boost::intrusive_ptr<Vy::VymMesh> ImportAsFacet(boost::intrusive_ptr<Vy::VymModel> model, const wchar_t* folder);

    const std::wstring& GetMedconPath() const { return m_strMedconPath; }
    const std::wstring& GetRawConverterPath() const { return m_strRawConverterPath; }
    const std::wstring& GetMeshConverterPath() const { return m_strMeshConverterPath; }

protected:
    std::wstring SpecifyDicomFolder() const;
    // The group, or -1 (cancelled) or -2 (a list could not be made or does
    // not hold the group chosen).
    int SpecifyGroup(const wchar_t* folder, std::vector<int>& imageNumbers) const;
    bool ExtractAndLoadRaw(const wchar_t* folder, int group, std::vector<int> imageNumbers, CsvRow& header,
                           std::vector<SdxWrapper::Sheet>& sheets) const;
    bool SpecifyFacetParam(double& xyResolution, double& zResolution, int& threshold, double& gaussianSigma) const;
    // imageNumbers: the slices chosen by acquisition time (empty: all).
    bool ExtractAndLoadMesh(const wchar_t* folder, int group, int threshold, double xyResolution, double zResolution,
                            double gaussianSigma, std::vector<boost::intrusive_ptr<Vy::VyaMesh>>& meshes,
                            const std::vector<int>& imageNumbers = {}) const;

public:
    // The stacking (public so that it can be used without the converters).
    // Throws std::runtime_error with the reason text; an exception leaves no
    // volume in the model's tree.
    boost::intrusive_ptr<Vy::VymRasterImage3D> ConvertVoxel(boost::intrusive_ptr<Vy::VymModel> model,
                                                            const CsvRow& header,
                                                            const std::vector<SdxWrapper::Sheet>& sheets, int offset,
                                                            DicomHeaderEditCallback* callback) const;
    void EditHeaderByCallback(DicomHeaderEditCallback* callback, const std::wstring& message, double pixelSpacing[2],
                              double& sliceGap) const;
    // How many voxels of the last ConvertVoxel had a rescaled value beyond
    // what the volume holds and were set to its nearest end (0 or 65535).
    size_t GetClampedVoxelCount() const { return m_nClampedVoxels; }

private:
    // The failure message of an extraction: the folder and the reason of the
    // last converter run (nothing more after a Stop).
    void ShowExtractionFailure(const std::wstring& folder, const std::wstring& converter) const;

    std::wstring m_strMedconPath;
    std::wstring m_strRawConverterPath;
    std::wstring m_strMeshConverterPath;
    mutable int m_nLastConverterCode = 0;   // the result of the last ExtractAndLoad run
    mutable size_t m_nClampedVoxels = 0;    // of the last ConvertVoxel
};

// The ranges within which slice values make a usable volume and surface:
// pixel spacings and slice gaps in millimetres from 1 nm to 1 km, positions
// within 1e15 mm and rescaled 16-bit values within 1e30 (both still held by
// the floats of an STL file). Values beyond these come from damaged headers:
// the volume they give is collapsed, saturated or unreadable.
struct DicomValueLimits
{
    static constexpr double kMinPitch = 1e-6;
    static constexpr double kMaxPitch = 1e6;
    static constexpr double kMaxCoordinate = 1e15;
    static constexpr double kMaxRescaled = 1e30;

    static bool IsUsablePitch(double pitch);   // spacings and gaps; also finite
};

// Thrown by the stacking for a tag value out of DicomValueLimits; its text
// (a resource string of DicomStrings.h) names the tag.
class DicomValueOutOfRange : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How the raw words of one sheet read: unsigned where the tag list gives
// the pixel representation (0028:0103) 0, signed otherwise; the values the
// file declares padding (Pixel Padding Value (0028:0120), up to the Pixel
// Padding Range Limit (0028:0121) when given), which hold no image.
struct RawPixelCoding
{
    bool isUnsigned = false;
    bool hasPadding = false;
    long paddingLow = 0;
    long paddingHigh = 0;

    long Value(short word) const { return isUnsigned ? static_cast<long>(static_cast<unsigned short>(word)) : word; }
    bool IsPadding(long value) const { return hasPadding && value >= paddingLow && value <= paddingHigh; }
};

// The geometry of a stack of DICOM slices (the stacking without the voxel
// values; see DicomSliceStacking.cpp): voxel counts (columns, rows, slices),
// the slices in stacking order (sheet indices), the first slice's position,
// the unit row and column directions and normal, the pitch along the row
// and the column direction, the slice gap, and each sheet's rescale slope
// and intercept and raw word coding. Throws as ConvertVoxel does; asks the
// callback as it does.
// A value out of DicomValueLimits (pixel spacing, position, slice gap,
// rescale slope or intercept) is never asked for: it throws
// DicomValueOutOfRange naming its tag.
struct SliceStack
{
    std::array<size_t, 3> shape{0, 0, 0};
    std::vector<size_t> order;
    ON_3dPoint origin{0.0, 0.0, 0.0};
    ON_3dVector rowDirection{1.0, 0.0, 0.0};
    ON_3dVector columnDirection{0.0, 1.0, 0.0};
    ON_3dVector normal{0.0, 0.0, 1.0};
    std::array<double, 2> pitch{1.0, 1.0};
    double gap = 0.0;
    std::vector<double> slopes;
    std::vector<double> intercepts;
    std::vector<RawPixelCoding> coding;
};

SliceStack StackDicomSlices(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets,
                            DicomImporter::DicomHeaderEditCallback* callback);

// Asking the callback (DicomImporter::EditHeaderByCallback): without one,
// std::runtime_error with the message; non-positive proposals are completed
// first (a spacing by the callback's value or 1, a gap by the callback's
// value or the mean spacing); a cancelled edit throws the message; values
// read back outside DicomValueLimits throw IDS_INVALID_PIXEL_SPACING or
// IDS_INVALID_PIXEL_SIZE.
void EditSliceHeader(DicomImporter::DicomHeaderEditCallback* callback, const std::wstring& message,
                     double pixelSpacing[2], double& sliceGap);

// Resets the model to its default tree, then adds a new instance named
// `name` whose new body holds the shape.
void AddShapeAsInstance(boost::intrusive_ptr<Vy::VymModel> model, boost::intrusive_ptr<Vy::VymShape> shape,
                        const std::wstring& name);

// The value of `tag` shared by every sheet: false when there is no sheet,
// the tag is missing (FindValueColumn, with all its value columns before the
// last column), a value does not parse or differs between sheets.
bool ReadCommonIntTag(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets, const std::wstring& tag,
                      int& value);
bool ReadCommonDoubleTags(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets,
                          const std::wstring& tag, std::array<double, 2>& values);
bool ReadCommonDoubleTags(const CsvRow& header, const std::vector<SdxWrapper::Sheet>& sheets,
                          const std::wstring& tag, std::array<double, 6>& values);

// Tag texts: a whole field as an int (optional sign, digits, 32-bit range),
// or as a finite double (optional sign, fraction, exponent; not-a-number and
// infinities do not parse).
bool ParseTagInt(const std::wstring& text, int& value);
bool ParseTagDouble(const std::wstring& text, double& value);

} // namespace VyDicom
