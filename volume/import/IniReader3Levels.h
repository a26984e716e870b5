// A reader of three-level INI text (VG Studio ".vgi" descriptions) into a
// property tree: groups ("{name}"), sections ("[name]") and "key = value"
// lines, looked up afterwards by dotted paths such as "volume1.file1.Name".
//
// Lines are trimmed (the stream locale's blanks); empty lines and lines that
// begin with ';' or '#' are skipped. A group line is a child of the root; a
// section line a child of the current group (the root before any group); a
// key line a child of the current section (the root when there is none, also
// right after a group line). Names and values are trimmed; text after the
// closing '}' or ']' is ignored; a value is everything after the first '='.
// Groups and sections left without children are dropped. Errors throw
// boost::property_tree::ini_parser::ini_parser_error with the line number
// and one of: "read error", "unmatched '{'", "duplicate group name",
// "unmatched '['", "duplicate section name", "'=' character not found in
// line", "key expected", "duplicate key name"; the file form adds its file
// name and reports "cannot open file" (line 0), also for anything but a
// regular file (a FIFO, a device) and for one above kMaxIniBytes. On an error `pt` is left as
// it was. Instantiated for boost::property_tree::ptree only. Any thread.
#pragma once

#include <cstddef>
#include <istream>
#include <locale>
#include <string>

#include <boost/property_tree/ptree_fwd.hpp>

namespace boost::property_tree::ini_parser {

// Largest description file read.
inline constexpr std::size_t kMaxIniBytes = std::size_t(1) << 20;

template <class Ptree>
void read_ini_3levels(std::basic_istream<typename Ptree::key_type::value_type>& stream, Ptree& pt);

template <class Ptree>
void read_ini_3levels(const std::string& filename, Ptree& pt, const std::locale& loc = std::locale());

} // namespace boost::property_tree::ini_parser
