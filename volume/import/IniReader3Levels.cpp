/*
 * Parses INI text with groups, sections and keys into a property tree in one pass over the lines.
 * The pointers group and section say where the next node goes; a new group or section line first
 * drops its predecessor if that stayed empty, and the same is done once more after the last line.
 * The tree is built in a local object and swapped into the caller's at the end. The file form
 * loads the whole file, hands it to the stream form and adds the file name to its errors.
 */
#include "volume/import/IniReader3Levels.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <sstream>
#include <type_traits>

#include "platform/win32/RegularFile.h"

namespace boost::property_tree::ini_parser {

namespace {

template <class Ch>
std::basic_string<Ch> TrimmedBy(const std::basic_string<Ch>& text, const std::locale& loc)
{
    size_t first = 0, last = text.size();
    while (first < last && std::isspace(text[first], loc))
        ++first;
    while (last > first && std::isspace(text[last - 1], loc))
        --last;
    return text.substr(first, last - first);
}

// Drops the node `name` from `parent` when it has no children.
template <class Ptree>
void DropIfEmpty(Ptree* parent, Ptree*& node)
{
    // With no section open, the parent may be null or the address of a group already erased, so it
    // must not be touched here.
    if (!node)
        return;
    if (node->empty()) {
        for (auto it = parent->begin(); it != parent->end(); ++it)
            if (&it->second == node) {
                parent->erase(it);
                break;
            }
    }
    // Cleared for a kept node too, so that later keys are not added to a section that has ended.
    node = nullptr;
}

} // namespace

template <class Ptree>
void read_ini_3levels(std::basic_istream<typename Ptree::key_type::value_type>& stream, Ptree& pt)
{
    using Ch = typename Ptree::key_type::value_type;
    using Str = std::basic_string<Ch>;
    const Ch semicolon = stream.widen(';');
    const Ch hash = stream.widen('#');
    const Ch lbracket = stream.widen('[');
    const Ch rbracket = stream.widen(']');
    const Ch lbrace = stream.widen('{');
    const Ch rbrace = stream.widen('}');
    const Ch equals = stream.widen('=');
    const Ch newline = stream.widen('\n');
    const std::locale loc = stream.getloc();

    Ptree local;
    Ptree* group = nullptr;
    Ptree* section = nullptr;
    Ptree* sectionParent = nullptr;
    unsigned long lineNumber = 0;
    Str line;
    // Captures lineNumber by reference, so the error carries the line being read at the throw; the
    // file name stays empty until the file form fills it in.
    const auto fail = [&](const char* message) { throw ini_parser_error(message, "", lineNumber); };

    while (stream.good()) {
        ++lineNumber;
        std::getline(stream, line, newline);
        // Reaching the end is no error: a last line without a newline is still parsed, and after a
        // final newline one empty line is read and skipped.
        if (!stream.good() && !stream.eof())
            fail("read error");
        if constexpr (std::is_same_v<Ch, char>) {
            // A byte-order mark, as editors save UTF-8, opens the file and is
            // no part of its first line.
            if (lineNumber == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0)
                line.erase(0, 3);
        }
        line = TrimmedBy(line, loc);
        if (line.empty() || line[0] == semicolon || line[0] == hash)
            continue;
        if (line[0] == lbrace) {
            // The section goes first, as its removal may leave the group empty: in "{a}", "[b]",
            // "{c}", b is erased from a and then a from the root.
            DropIfEmpty(sectionParent, section);
            DropIfEmpty(&local, group);
            const size_t end = line.find(rbrace);
            if (end == Str::npos)
                fail("unmatched '{'");
            const Str name = TrimmedBy(line.substr(1, end - 1), loc);
            if (local.find(name) != local.not_found())
                fail("duplicate group name");
            // The pointer survives later insertions, as a property tree does not move its children
            // when siblings are added.
            group = &local.push_back(std::make_pair(name, Ptree()))->second;
        } else if (line[0] == lbracket) {
            Ptree* receiver = group ? group : &local;
            // Dropping before the duplicate check lets an empty section's name be used again:
            // "[a]", "[a]", "k = 1" gives one section a.
            DropIfEmpty(sectionParent, section);
            const size_t end = line.find(rbracket);
            if (end == Str::npos)
                fail("unmatched '['");
            const Str name = TrimmedBy(line.substr(1, end - 1), loc);
            if (receiver->find(name) != receiver->not_found())
                fail("duplicate section name");
            section = &receiver->push_back(std::make_pair(name, Ptree()))->second;
            sectionParent = receiver;
        } else {
            Ptree* receiver = section ? section : &local;
            const size_t eq = line.find(equals);
            if (eq == Str::npos)
                fail("'=' character not found in line");
            // The line is trimmed, so a later position leaves at least one non-blank character for
            // the key.
            if (eq == 0)
                fail("key expected");
            const Str key = TrimmedBy(line.substr(0, eq), loc);
            const Str value = TrimmedBy(line.substr(eq + 1), loc);
            // Keys, sections and groups at the root share one set of names, so a root key "a" also
            // bars a later group "a".
            if (receiver->find(key) != receiver->not_found())
                fail("duplicate key name");
            receiver->push_back(std::make_pair(key, Ptree(value)));
        }
    }
    DropIfEmpty(sectionParent, section);
    DropIfEmpty(&local, group);
    pt.swap(local);
}

template <class Ptree>
void read_ini_3levels(const std::string& filename, Ptree& pt, const std::locale& loc)
{
    // A regular file of a header's size only: a FIFO, a device or an
    // endless line is refused before anything is parsed.
    std::string text;
    if (!ReadRegularFile(filename, text, kMaxIniBytes))
        throw ini_parser_error("cannot open file", filename, 0);
    std::basic_istringstream<typename Ptree::key_type::value_type> stream(text);
    stream.imbue(loc);
    try {
        read_ini_3levels(stream, pt);
    } catch (ini_parser_error& e) {
        // Built from message() and not from what(), whose text already includes the position.
        throw ini_parser_error(e.message(), filename, e.line());
    }
}

template void read_ini_3levels<ptree>(std::basic_istream<char>&, ptree&);
template void read_ini_3levels<ptree>(const std::string&, ptree&, const std::locale&);

} // namespace boost::property_tree::ini_parser
