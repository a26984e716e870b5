#pragma once
// Line-by-line reading of outside text files, shared by the text readers.
//
// OpenTextFileForReading opens a regular file (a FIFO or a device would block
// or never end) given by its wide path; false when that is not possible.
// ReadTextLine reads one line up to a line feed and drops one carriage
// return right before it, so that LF and CR LF files read the same; false at
// the end of the stream with nothing read.

#include <fstream>
#include <istream>
#include <string>

namespace Vy {

bool OpenTextFileForReading(const std::wstring& path, std::ifstream& stream);
bool ReadTextLine(std::istream& stream, std::string& line);

} // namespace Vy
