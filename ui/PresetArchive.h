// PresetArchive: the files of the palettes' presets and cameras, XML
// archives of Boost.Serialization (wide-character archives, UTF-8 text).
//
// WritePresetArchive lets the caller write its root element into a wide XML
// output archive, then writes the text as the palettes' files have it:
// archive library version 14 in the signature line (the element layout of
// the types written here is the same in the later versions Boost writes),
// CR LF line ends, UTF-8; all or nothing, through a temporary file renamed
// over the target after a checked close.
//
// ReadPresetArchive reads the whole file, decodes it and hands a wide XML
// input archive over it to the caller; while the caller reads,
// PresetArchiveCharactersLeft() tells how many characters are still unread,
// so that counts from the file can be bounded before anything is allocated.
// LF and CR LF line ends are both accepted; each CR LF is read as the line
// end it was written for (inside a value as well), as a text file is read.
// Only a regular file is read: a FIFO, device or folder at the name fails at
// once (a FIFO is not waited for).
//
// Both throw std::runtime_error (or the archive's exceptions, derived from
// std::exception) with a text that says what failed (a file that cannot be
// written: Vy::FileNotWrittenError "設定ファイルの書き出しに失敗しました", the
// path and why); each caller decides whether its user hears of it or it is
// passed over. One thread per call.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace boost::archive {
class xml_woarchive;
class xml_wiarchive;
} // namespace boost::archive

namespace VyUI {

// The file's folder is made with its missing parents first.
void WritePresetArchive(const std::wstring& path, const std::function<void(boost::archive::xml_woarchive&)>& write);
// fileMissing (when given) is set when the file does not exist (the reader
// is not called and std::runtime_error is thrown).
void ReadPresetArchive(const std::wstring& path, const std::function<void(boost::archive::xml_wiarchive&)>& read,
                       bool* fileMissing = nullptr);
// Keeps a list file that exists but could not be read whole beside it
// (its name + ".bak", replacing an older copy), so that writing the part
// that could be read back over it loses nothing.
void KeepDamagedPresetFile(const std::wstring& path);
// Tells the user that the list file `path` could not be written.
void ReportPresetFileNotSaved(const std::wstring& path);

// Characters not yet read by the archive of the running ReadPresetArchive on
// this thread (0 outside one).
std::size_t PresetArchiveCharactersLeft();

// The archive text of WritePresetArchive, as it would be written (tests and
// the writer share it).
std::string FormatPresetArchive(const std::function<void(boost::archive::xml_woarchive&)>& write);

} // namespace VyUI
