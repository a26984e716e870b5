#include "app/pointset/SegmentPlaneFile.h"

#include "core/formats/InputFile.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <new>
#include <sstream>
#include <stdexcept>

namespace Vy {

namespace {

// The deepest element nesting of the text, counted without parsing it: start
// tags open, end tags and empty-element tags close; comments, CDATA,
// declarations and processing instructions are skipped, and quoted
// attribute values inside a tag may hold '>'.
int MaxElementDepth(const std::string& text)
{
    int depth = 0;
    int deepest = 0;
    size_t i = 0;
    const auto skipPast = [&](const char* end) {
        const size_t at = text.find(end, i);
        i = at == std::string::npos ? text.size() : at + std::char_traits<char>::length(end);
    };
    while ((i = text.find('<', i)) != std::string::npos)
    {
        if (text.compare(i, 4, "<!--") == 0)
            skipPast("-->");
        else if (text.compare(i, 9, "<![CDATA[") == 0)
            skipPast("]]>");
        else if (text.compare(i, 2, "<?") == 0)
            skipPast("?>");
        else if (text.compare(i, 2, "<!") == 0)
            skipPast(">");
        else
        {
            const bool end = text.compare(i, 2, "</") == 0;
            char quote = 0;
            size_t j = i + 1;
            for (; j < text.size(); ++j)
            {
                if (quote)
                {
                    if (text[j] == quote)
                        quote = 0;
                }
                else if (text[j] == '"' || text[j] == '\'')
                    quote = text[j];
                else if (text[j] == '>')
                    break;
            }
            const bool empty = j < text.size() && j > i + 1 && text[j - 1] == '/';
            if (end)
                --depth;
            else if (!empty)
                deepest = std::max(deepest, ++depth);
            else
                deepest = std::max(deepest, depth + 1);
            i = j;
        }
    }
    return deepest;
}

// The element name as a segment number: an unsigned 64-bit decimal value,
// optionally signed ("-" negates modulo 2^64), nothing else; its low 16 bits.
uint16_t SegmentNumber(const std::string& name)
{
    size_t start = 0;
    bool negate = false;
    if (!name.empty() && (name[0] == '+' || name[0] == '-'))
    {
        negate = name[0] == '-';
        start = 1;
    }
    uint64_t value = 0;
    const char* first = name.data() + start;
    const char* last = name.data() + name.size();
    const auto [end, error] = std::from_chars(first, last, value);
    if (first == last || error != std::errc() || end != last)
        throw std::invalid_argument("plane element name is no number");
    if (negate)
        value = uint64_t(0) - value;
    return static_cast<uint16_t>(value & 0xFFFFu);
}

// A coefficient: a decimal number with white space around it allowed.
double Coefficient(const boost::property_tree::ptree& element, const char* name)
{
    const std::string text = element.get<std::string>(std::string("<xmlattr>.") + name);
    size_t first = 0;
    size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
        ++first;
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
        --last;
    // A leading plus, as stream input takes it.
    if (first < last && text[first] == '+' && first + 1 < last && text[first + 1] != '-')
        ++first;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data() + first, text.data() + last, value);
    if (first == last || error != std::errc() || end != text.data() + last)
        throw std::invalid_argument("plane coefficient is no number");
    return value;
}

void ReadPlanes(const std::string& text, std::vector<SegmentPlane>& planes)
{
    if (MaxElementDepth(text) > kMaxSegmentPlaneDepth)
        throw std::runtime_error("plane file nested too deeply");
    std::istringstream stream(text);
    boost::property_tree::ptree document;
    // Comments are left out, so that a comment between planes is no plane.
    boost::property_tree::read_xml(stream, document, boost::property_tree::xml_parser::no_comments);
    const boost::property_tree::ptree& list = document.get_child("planes");
    planes.reserve(planes.size() + list.size());
    for (const auto& [name, element] : list)
    {
        SegmentPlane record;
        record.segment = SegmentNumber(name);
        const double equation[4] = {Coefficient(element, "a"), Coefficient(element, "b"),
                                    Coefficient(element, "c"), Coefficient(element, "d")};
        ON_Plane plane;
        // A plane without a normal places nothing: it is left out.
        if (!plane.CreateFromEquation(equation))
            continue;
        record.plane = VyuLimitPlane(plane);
        planes.push_back(std::move(record));
    }
}

} // namespace

bool ReadSegmentPlaneText(const std::string& text, std::vector<SegmentPlane>& planes, std::string* why)
{
    try
    {
        ReadPlanes(text, planes);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return FailWith(why, "not enough memory to read it");
    }
    catch (const std::exception& e)
    {
        return FailWith(why, e.what());
    }
}

bool ReadSegmentPlaneFile(const std::wstring& path, std::vector<SegmentPlane>& planes, std::string* why)
{
    std::vector<char> bytes;
    if (!LoadInputFile(path.c_str(), bytes, 0, why, kMaxSegmentPlaneFileBytes))
        return false;
    try
    {
        return ReadSegmentPlaneText(std::string(bytes.begin(), bytes.end()), planes, why);
    }
    catch (const std::bad_alloc&)
    {
        return FailWith(why, "not enough memory to read it");
    }
}

} // namespace Vy
