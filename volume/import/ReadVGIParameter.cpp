/*
 * Turns a volume description into the type, size, header length, file name, resolution and data
 * range kept by ReadVGIParameter. The constructor parses the file into a property tree, replaces
 * the data file's name in it by a path joined to the description's folder, and then reads the
 * values by dotted paths: group, section, key. A missing or unreadable required value ends the
 * construction with an exception, so no half-filled object reaches the caller.
 */
#include "volume/import/ReadVGIParameter.h"

#include "volume/import/DicomStrings.h"
#include "volume/import/IniReader3Levels.h"
#include "volume/import/SdxWrapper.h"

#include <boost/property_tree/ptree.hpp>

#include <sstream>
#include <stdexcept>
#include <type_traits>

namespace VyDicom {

namespace {

using boost::property_tree::ptree;

// The numbers at the start of a value, read in turn (the standard stream
// failure when one does not read).
template <class T, size_t N>
std::array<T, N> ReadNumbers(const std::string& text)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    // With these exceptions a value with too few numbers throws in place of leaving zeros; text
    // after the Nth number is not looked at.
    in.exceptions(std::ios::failbit | std::ios::badbit);
    std::array<T, N> values{};
    for (T& value : values) {
        if constexpr (std::is_unsigned_v<T>) {
            // A sign would be read and wrapped around by the stream.
            in >> std::ws;
            if (in.peek() == '-' || in.peek() == '+')
                throw std::runtime_error(kInvalidHeaderNumber);
        }
        in >> value;
    }
    return values;
}

// The folder of a path, joined with a name the way the description's names
// are meant: folder + '/' + name.
std::string JoinDataPath(const std::string& descriptionPath, std::string name)
{
    // Backslashes in the name become '/': "/data/scan.vgi" and "raw\vol.raw" give
    // "/data/raw/vol.raw".
    for (char& c : name)
        if (c == '\\')
            c = '/';
    const size_t slash = descriptionPath.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : descriptionPath.substr(0, slash);
    if (name.empty())
        return folder;
    // A name that starts with '/' is still placed below the folder, without a second slash:
    // "/data" and "/vol.raw" give "/data/vol.raw".
    if (folder.empty() || folder.back() == '/' || folder.back() == ':' || name.front() == '/')
        return folder + name;
    return folder + "/" + name;
}

const ptree& FindPrimitiveGroup(const ptree& tree)
{
    // The exact name wins wherever it stands; otherwise the first group in file order whose name
    // starts with the 15 letters of "volumeprimitive" is taken, such as "volumeprimitive2". The
    // result refers into the tree, which must outlive it.
    if (const auto found = tree.find("volumeprimitive1"); found != tree.not_found())
        return found->second;
    for (const auto& [name, child] : tree)
        if (name.compare(0, 15, "volumeprimitive") == 0)
            return child;
    throw std::runtime_error(kVolumePrimitiveNotFound);
}

} // namespace

ReadVGIParameter::ReadVGIParameter(const std::wstring& path)
{
    const std::string narrowPath = ConvertToMultiByte(path);
    ptree tree;
    boost::property_tree::ini_parser::read_ini_3levels(narrowPath, tree, std::locale());
    // get throws when the name is missing, so put replaces an existing value here and does not add
    // a node. The file name read further down is this joined path.
    tree.put("volume1.file1.Name", JoinDataPath(narrowPath, tree.get<std::string>("volume1.file1.Name")));

    const ptree& file = tree.get_child("volume1.file1");
    const std::string format = file.get<std::string>("FileFormat");
    if (format != "raw")
        throw std::runtime_error("unsupported vgi\nFileFormat = " + format);
    const std::string datatype = file.get<std::string>("Datatype");
    const std::string bits = file.get<std::string>("BitsPerElement");
    const std::string typeText = "unsupported vgi\nvolume1.file1.Datatype = " + datatype;
    const std::string bitsText = typeText + "\nvolume1.file1.BitsPerElement = " + bits;
    if (datatype == "integer" || datatype == "unsigned integer") {
        const bool isSigned = datatype == "integer";
        if (bits == "8")
            m_nType = isSigned ? Int8 : UInt8;
        else if (bits == "16")
            m_nType = isSigned ? Int16 : UInt16;
        else
            throw std::runtime_error(bitsText);
    } else if (datatype == "float") {
        if (bits != "32")
            throw std::runtime_error(bitsText);
        m_nType = Float32;
    } else {
        throw std::runtime_error(typeText);
    }
    m_size = ReadNumbers<size_t, 3>(file.get<std::string>("Size"));
    if (m_size[0] == 0 || m_size[1] == 0 || m_size[2] == 0)
        throw std::runtime_error(kInvalidVolumeSize);
    if (const auto skip = file.get_optional<std::string>("SkipHeader")) {
        // A value given but not read (beyond the range, as 18446744073709551615)
        // is refused: taken as 0, the voxels would be read from the header's
        // bytes.
        std::istringstream in(*skip);
        in.imbue(std::locale::classic());
        // Signed, so that a minus sign shows as a negative value and can be refused.
        long long value = 0;
        in >> std::ws;
        // A key with an empty value counts as no key: the member keeps its initial value.
        if (!in.eof()) {
            if (!(in >> value))
                throw std::runtime_error(std::string(kInvalidHeaderNumber) + ": SkipHeader " + *skip);
            if (value < 0)
                throw std::runtime_error(kInvalidHeaderNumber);
            m_nSkipHeader = static_cast<size_t>(value);
        }
    }
    m_strFileName = file.get<std::string>("Name");
    m_resolution = ReadNumbers<double, 3>(FindPrimitiveGroup(tree).get_child("geometry").get<std::string>("resolution"));
    // Required for the integer types too; read as doubles, so negative bounds are accepted.
    m_dataRange = ReadNumbers<double, 2>(file.get<std::string>("datarange"));
}

} // namespace VyDicom
