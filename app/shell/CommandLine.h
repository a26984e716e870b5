// The command line of the program: `Orvath [--resolution N] FILE`,
// `Orvath --help`, `Orvath --version`.
//
// FILE is the path the healing job works on: exactly one, not empty (unless
// --help or --version is asked), taken byte for byte (a name that is not
// UTF-8 reaches the file system unchanged, CString::FromNativePath).
// --resolution N answers the healing dialog up front with one of its
// resolutions (50, 100, 200, 500, 1000) for this run: the job asks nothing
// and remembers nothing.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct CommandLine
{
    std::wstring path;
    std::optional<int> resolution;
    bool help = false;
    bool version = false;
};

// std::invalid_argument with a message for the user on a malformed line: an
// unknown option, a resolution not offered, no file, an empty file name, a
// second file, a file or a resolution beside --version.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The usage text.
std::string CommandLineUsage();

// What the program's about box shows (its caption, version line and, when the
// program has one, its copyright line), one per line, UTF-8.
std::string VersionText();
