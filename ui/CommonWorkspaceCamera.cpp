/*
 * Holds the camera list in memory and maps it to and from an XML archive. Load and Save wrap the
 * vector in a CameraList and hand it to the preset archive helpers; the serialize overloads then
 * descend from list to camera to matrix, the same code serving both directions. Exceptions from
 * the helpers end here as a false return.
 */
#include "ui/CommonWorkspaceCamera.h"

#include "platform/mfc/CString.h"
#include "ui/PresetArchive.h"
#include "ui/PresetSerialization.h"

#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/array.hpp>
#include <boost/serialization/boost_array.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include <filesystem>

namespace VyUI {

CameraData::CameraData() = default;
CameraData::CameraData(double scale, const ON_Xform& m, const std::wstring& name) : dScale(scale), matrix(m), sName(name)
{
}
CameraData::CameraData(const CameraData&) = default;
CameraData& CameraData::operator=(const CameraData&) = default;
CameraData::~CameraData() = default;

namespace {

// The root element "m_arrayCamera": the list with the class attributes of a
// vector.
struct CameraList {
    std::vector<CameraData>* cameras;
};

} // namespace

} // namespace VyUI

// The wrapper is a short-lived local whose address identifies nothing, so the archive must not
// track it as a shared object.
BOOST_CLASS_TRACKING(VyUI::CameraList, boost::serialization::track_never)

namespace boost::serialization {

template <class Archive>
void serialize(Archive& ar, ON_Xform& xform, const unsigned int)
{
    // The 16 elements in row order, as a fixed array "m".
    boost::array<double, 16> m;
    // i / 4 is the row and i % 4 the column, so element 6 is row 1, column 2. When saving, the
    // copy back below stores the same values again.
    for (int i = 0; i < 16; ++i)
        m[static_cast<size_t>(i)] = xform.m_xform[i / 4][i % 4];
    ar& make_nvp("m", m);
    for (int i = 0; i < 16; ++i)
        xform.m_xform[i / 4][i % 4] = m[static_cast<size_t>(i)];
}

// These names and their order are the file format; changing either makes existing preset files
// unreadable.
template <class Archive>
void serialize(Archive& ar, VyUI::CameraData& camera, const unsigned int)
{
    ar& make_nvp("dScale", camera.dScale);
    ar& make_nvp("matrix", camera.matrix);
    ar& make_nvp("sName", camera.sName);
}

template <class Archive>
void serialize(Archive& ar, VyUI::CameraList& list, const unsigned int)
{
    VyUI::SerializeBoundedVector(ar, *list.cameras, "camera");
}

} // namespace boost::serialization

namespace VyUI {

CommonWorkspaceCamera::CommonWorkspaceCamera(const wchar_t* filePath) : m_strFilePath(filePath ? filePath : L"") {}
CommonWorkspaceCamera::CommonWorkspaceCamera(const CommonWorkspaceCamera&) = default;
CommonWorkspaceCamera& CommonWorkspaceCamera::operator=(const CommonWorkspaceCamera&) = default;
CommonWorkspaceCamera::~CommonWorkspaceCamera() = default;

void CommonWorkspaceCamera::AddData(const CameraData& data) { m_arrayCamera.push_back(data); }

void CommonWorkspaceCamera::InsertData(size_t index, const CameraData& data)
{
    m_arrayCamera.insert(m_arrayCamera.begin() + static_cast<std::ptrdiff_t>(index), data);
}

// Later cameras move down by one, so positions kept outside the list must be renumbered by the
// caller. The index must be below the size.
void CommonWorkspaceCamera::RemoveData(size_t index)
{
    m_arrayCamera.erase(m_arrayCamera.begin() + static_cast<std::ptrdiff_t>(index));
}

bool CommonWorkspaceCamera::Load()
{
    m_arrayCamera.clear();
    m_bLoadFailed = false;
    // Set by the reader when there is no file. That case returns false too, but is not marked as a
    // failed load and makes no backup.
    bool missing = false;
    try {
        ReadPresetArchive(
            m_strFilePath,
            [this](boost::archive::xml_wiarchive& archive) {
                CameraList list{&m_arrayCamera};
                archive >> boost::serialization::make_nvp("m_arrayCamera", list);
            },
            &missing);
        return true;
    } catch (const std::exception&) {
        if (!missing) {
            m_bLoadFailed = true;
            KeepDamagedPresetFile(m_strFilePath);
        }
        return false;
    }
}

// Does not look at m_bLoadFailed: a caller that wants to spare a damaged file has to ask
// LoadFailed() first.
bool CommonWorkspaceCamera::Save()
{
    try {
        WritePresetArchive(m_strFilePath, [this](boost::archive::xml_woarchive& archive) {
            const CameraList list{&m_arrayCamera};
            archive << boost::serialization::make_nvp("m_arrayCamera", list);
        });
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace VyUI
