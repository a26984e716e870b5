/*
 * Turns voxel presets into Boost XML archives and back, either one preset alone or a whole list.
 * The serialize functions walk the fields in file order for both directions, and the class version
 * found in the file selects the branches for older layouts. While reading, segment numbers that do
 * not fit their field are noted in a thread-local string and the read goes on; CheckPresetLimits
 * then judges the finished preset. A single preset failing either test raises an exception,
 * whereas the list loader drops it and continues with the next.
 */
#include "ui/VoxelPresetFile.h"

#include "core/base/StringUtil.h"
#include "core/drawer/VyvModelDrawer.h"
#include "ui/PaletteResources.h"
#include "ui/PresetArchive.h"
#include "ui/PresetSerialization.h"

#include <boost/archive/xml_wiarchive.hpp>
#include <boost/archive/xml_woarchive.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/utility.hpp>
#include <boost/serialization/version.hpp>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace VyUI {

VoxelSegmentData::VoxelSegmentData() : name(Vy::LoadResourceString(IDS_SEGMENT_NEW)) {}
VoxelSegmentData::VoxelSegmentData(const VoxelSegmentData&) = default;
VoxelSegmentData& VoxelSegmentData::operator=(const VoxelSegmentData&) = default;
VoxelSegmentData::~VoxelSegmentData() = default;

bool VoxelSegmentData::operator==(const VoxelSegmentData& other) const
{
    return id == other.id && display_type == other.display_type && opacity_type == other.opacity_type &&
           opacity == other.opacity && color == other.color && name == other.name && lock == other.lock;
}

ON_Color VoxelSegmentData::EncodeColor() const
{
    return Vy::VyvModelDrawer::EncodeSegmentColor(color, display_type, opacity_type, opacity);
}

VoxelPresetData::VoxelPresetData() = default;
VoxelPresetData::VoxelPresetData(const VoxelPresetData&) = default;
VoxelPresetData& VoxelPresetData::operator=(const VoxelPresetData&) = default;
VoxelPresetData::~VoxelPresetData() = default;

void CheckPresetLimits(const VoxelPresetData& p)
{
    const auto refuse = [](const char* what) { throw std::runtime_error(std::string("invalid preset: ") + what); };
    if (p.brightness < 1 || p.brightness > 5)
        refuse("brightness");
    // Bounding the lower end from below and the upper end from above is enough, because the lower
    // must also be smaller than the upper. Equal ends are refused: 0 to 65535 passes, 500 to 500
    // does not.
    if (p.range[0] < 0 || p.range[0] >= p.range[1] || p.range[1] > 65535)
        refuse("range");
    for (int i = 0; i < 2; ++i)
        if (p.nAlphaS[i] < 0 || p.nAlphaS[i] > 255 || p.nAlphaE[i] < 0 || p.nAlphaE[i] > 255)
            refuse("opacity");
    if (p.nAlphaB < 0 || p.nAlphaB > 255)
        refuse("border opacity");
    if (p.nWidthB < 0 || p.nWidthB > 10)
        refuse("border width");
    for (const VoxelSegmentData& s : p.segments) {
        // The three segment fields are unsigned, so an upper bound suffices here; a negative
        // number in a file is caught earlier, by ExchangeSmallUnsigned.
        if (s.display_type > 2)
            refuse("segment display type");
        if (s.opacity_type > 1)
            refuse("segment opacity type");
        if (s.opacity > 100)
            refuse("segment opacity");
    }
}

namespace {

// As many segments as a 16-bit id can tell apart.
constexpr std::size_t kMaxSegments = 65536;

// The segment vector of a preset, with the class attributes of a vector.
struct SegmentList {
    // Not owned: points into the preset being written or read, which must outlive this wrapper.
    std::vector<VoxelSegmentData>* segments;
};

// The preset list, with the class attributes of a map.
struct PresetList {
    // Not owned. The pointer is non-const because load inserts through it; save only reads.
    VoxelPresetMap* presets;
};

} // namespace

} // namespace VyUI

// The version numbers written with new files. A change to the stored fields needs a higher number
// here and a version branch in the matching serialize, or files already written no longer match
// the fields read. The two wrappers are short-lived stack objects, so track_never keeps their
// addresses out of the archive's object tracking.
BOOST_CLASS_VERSION(VyUI::VoxelPresetData, 3)
BOOST_CLASS_VERSION(VyUI::VoxelSegmentData, 2)
BOOST_CLASS_TRACKING(VyUI::SegmentList, boost::serialization::track_never)
BOOST_CLASS_TRACKING(VyUI::PresetList, boost::serialization::track_never)

namespace VyUI {
namespace {

// The first segment number of the preset being read that its field cannot
// hold (empty while there is none): the preset is refused once it has been
// read whole, so that the list file goes on with the next preset.
thread_local std::string t_outOfRange;

// A segment's 8- and 16-bit field: the stream reads such a number through a
// wider unsigned type and cuts it down (300 became 44, -1 became 65535), so
// the number is read whole and the preset refused when its field cannot
// hold it.
template <class Archive, class T>
void ExchangeSmallUnsigned(Archive& ar, const char* name, T& field)
{
    if constexpr (Archive::is_saving::value) {
        ar << boost::serialization::make_nvp(name, field);
    } else {
        long long value = 0;
        ar >> boost::serialization::make_nvp(name, value);
        // A number that does not fit leaves the field as it was and is noted, the first one
        // winning; throwing here would stop the archive in the middle of the preset. An opacity of
        // 300 is noted as "invalid segment: opacity 300", while 200 fits the 8-bit field and is
        // left for CheckPresetLimits to refuse.
        if (value >= 0 && value <= static_cast<long long>(std::numeric_limits<T>::max()))
            field = static_cast<T>(value);
        else if (t_outOfRange.empty())
            t_outOfRange = std::string("invalid segment: ") + name + " " + std::to_string(value);
    }
}

// Reads one preset through `read`; returns what was past its field's type
// (empty when nothing was).
template <class Read>
std::string ReadNotingTypes(const Read& read)
{
    // An earlier read that ended in an exception may have left its note behind, so the string is
    // emptied before reading as well as after the move.
    t_outOfRange.clear();
    read();
    std::string what = std::move(t_outOfRange);
    t_outOfRange.clear();
    return what;
}

} // namespace
} // namespace VyUI

namespace boost::serialization {

template <class Archive>
void serialize(Archive& ar, VyUI::VoxelSegmentData& s, const unsigned int version)
{
    VyUI::ExchangeSmallUnsigned(ar, "id", s.id);
    if (version >= 2) {
        VyUI::ExchangeSmallUnsigned(ar, "display_type", s.display_type);
        VyUI::ExchangeSmallUnsigned(ar, "opacity_type", s.opacity_type);
        VyUI::ExchangeSmallUnsigned(ar, "opacity", s.opacity);
    } else {
        // Before version 2 a single number held both settings. Type 2, for example, becomes
        // segment colour with an opacity of its own, which is then set to 100 percent; type 3
        // becomes hidden.
        int type = 0;
        ar& make_nvp("type", type);
        switch (type) {
        case 0: s.display_type = 0; s.opacity_type = 0; break;
        case 1: s.display_type = 1; s.opacity_type = 0; break;
        case 2: s.display_type = 1; s.opacity_type = 1; break;
        case 3: s.display_type = 2; s.opacity_type = 0; break;
        default: throw std::runtime_error("invalid segment display type");
        }
        s.opacity = 100;
    }
    ar& make_nvp("color", s.color);
    ar& make_nvp("name", s.name);
    // Version 0 has no such element, so lock keeps the value it had before the read.
    if (version >= 1)
        ar& make_nvp("lock", s.lock);
}

template <class Archive>
void serialize(Archive& ar, VyUI::SegmentList& list, const unsigned int)
{
    VyUI::SerializeBoundedVector(ar, *list.segments, "segments", VyUI::kMaxSegments);
}

template <class Archive>
void serialize(Archive& ar, VyUI::VoxelPresetData& p, const unsigned int version)
{
    ar& make_nvp("sName", p.sName);
    ar& make_nvp("bCheckV", p.bCheckV);
    ar& make_nvp("bCheck", p.bCheck);
    ar& make_nvp("bReverse", p.bReverse);
    ar& make_nvp("nV", p.nV);
    // The archive is read strictly in order, so the second element has to be consumed here before
    // nS; its value replaces the first.
    if (version == 0)
        ar& make_nvp("bReverse", p.bReverse);
    ar& make_nvp("nS", p.nS);
    ar& make_nvp("nE", p.nE);
    ar& make_nvp("nAlphaS", p.nAlphaS);
    ar& make_nvp("nAlphaE", p.nAlphaE);
    ar& make_nvp("colorV", p.colorV);
    ar& make_nvp("colorS", p.colorS);
    ar& make_nvp("colorE", p.colorE);
    ar& make_nvp("range", p.range);
    ar& make_nvp("brightness", p.brightness);
    VyUI::SegmentList segments{&p.segments};
    ar& make_nvp("segments", segments);
    // Border and pick colours keep the values the preset had before the read, which are the
    // defaults for a freshly constructed one.
    if (version == 0)
        return;
    if (version >= 3) {
        ar& make_nvp("nWidthB", p.nWidthB);
    } else {
        double width = 0.0;
        ar& make_nvp("dWidthB", width);
        // Tested before rounding, because converting NaN, an infinity or a huge number to an
        // integer has no usable result. Within the bound the rounded width fits an int: 2.5
        // becomes 3, and 10.5 becomes 11, which CheckPresetLimits refuses later.
        if (!std::isfinite(width) || std::fabs(width) > 1e9)
            throw std::runtime_error("invalid preset: border width");
        p.nWidthB = static_cast<int>(std::lround(width));   // halves away from zero
    }
    ar& make_nvp("colorB", p.colorB);
    ar& make_nvp("nAlphaB", p.nAlphaB);
    if (version >= 2)
        ar& make_nvp("colorP", p.colorP);
}

template <class Archive>
void save(Archive& ar, const VyUI::PresetList& list, const unsigned int)
{
    using Item = std::pair<const std::wstring, VyUI::VoxelPresetData>;
    VyUI::SaveCollectionHeader<Archive, Item>(ar, list.presets->size());
    for (const Item& item : *list.presets)
        ar << make_nvp("item", item);
}

template <class Archive>
void load(Archive& ar, VyUI::PresetList& list, const unsigned int)
{
    using Item = std::pair<std::wstring, VyUI::VoxelPresetData>;
    // The list sets no limit of its own on the number of presets, unlike the segments with
    // kMaxSegments.
    const std::size_t n = VyUI::LoadCollectionHeader<Archive, Item>(ar, "presets", std::numeric_limits<std::size_t>::max());
    for (std::size_t i = 0; i < n; ++i) {
        // A new item for each round, so that fields absent from an older layout start from their
        // defaults and not from the preceding preset.
        Item item;
        // The item has been read to its end even when a number was noted, so the archive already
        // stands at the next one.
        if (!VyUI::ReadNotingTypes([&] { ar >> make_nvp("item", item); }).empty())
            continue;   // nor one with a number its field cannot hold
        try {
            VyUI::CheckPresetLimits(item.second);
        } catch (const std::runtime_error&) {
            continue;   // a preset the palette cannot show is left out
        }
        // The map key is the name stored beside the preset, not its sName. If a name occurs twice,
        // insert keeps the first.
        list.presets->insert(std::move(item));
    }
}

template <class Archive>
void serialize(Archive& ar, VyUI::PresetList& list, const unsigned int version)
{
    split_free(ar, list, version);
}

} // namespace boost::serialization

namespace VyUI {

void WriteVoxelPresetFile(const std::wstring& path, const VoxelPresetData& preset)
{
    WritePresetArchive(path, [&preset](boost::archive::xml_woarchive& archive) {
        archive << boost::serialization::make_nvp("data", preset);
    });
}

VoxelPresetData ReadVoxelPresetFile(const std::wstring& path)
{
    VoxelPresetData preset;
    ReadPresetArchive(path, [&preset](boost::archive::xml_wiarchive& archive) {
        const std::string outOfRange =
            ReadNotingTypes([&] { archive >> boost::serialization::make_nvp("data", preset); });
        // The note is turned into an exception once the preset has been read; the limits are
        // checked after that, so the caller receives a preset that passed both tests or none.
        if (!outOfRange.empty())
            throw std::runtime_error(outOfRange);
    });
    CheckPresetLimits(preset);
    return preset;
}

void WriteVoxelPresetList(const std::wstring& path, const VoxelPresetMap& presets)
{
    WritePresetArchive(path, [&presets](boost::archive::xml_woarchive& archive) {
        // The cast serves the wrapper's non-const pointer; saving does not change the map.
        const PresetList list{const_cast<VoxelPresetMap*>(&presets)};
        archive << boost::serialization::make_nvp("m_presets", list);
    });
}

void ReadVoxelPresetList(const std::wstring& path, VoxelPresetMap& presets, bool* fileMissing)
{
    // Emptied before the file is opened, so no former preset survives a read that fails.
    presets.clear();
    ReadPresetArchive(
        path,
        [&presets](boost::archive::xml_wiarchive& archive) {
            PresetList list{&presets};
            archive >> boost::serialization::make_nvp("m_presets", list);
        },
        fileMissing);
}

} // namespace VyUI
