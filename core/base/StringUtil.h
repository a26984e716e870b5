// String, path and encoding utilities used by every library of the system.
//
// Paths are handled as Windows paths: a separator is one of '\', '/' and ':',
// and a separator or dot at index 0 never counts as found (so "\b.stl" has no
// directory and ".ini" no extension). Because '/' is a separator, Linux paths
// split the same way. Only the functions whose comment says so touch the file
// system; they take Linux paths (the wide text is passed to the system as
// UTF-8).
//
// Wide strings hold one code point per wchar_t (32-bit here). Narrow strings in
// the "ANSI code page" are UTF-8, exactly like the UTF-8 forms. The system's
// conversions are used without flags, so they never reject input: an invalid
// UTF-8 sequence becomes one U+FFFD per maximal invalid subpart, an unpaired
// surrogate or a value above U+10FFFF becomes U+FFFD, and a surrogate pair
// stored in two wchar_t (UTF-16 code units) becomes its code point. Every
// conversion stops at the first zero character of its source.
//
// Case operations (CreateCIString, ToLower, IsFileExtension) fold ASCII letters
// only, whatever the locale.
//
// Threads: the path, text and file-system functions keep no state. The string
// tables are guarded by a lock (register and look up from any thread). The
// random source is one process-wide object created on first use; Random and
// SRandom are serialised by a lock, so the sequence a thread sees depends on
// how its draws interleave with those of other threads.
//
// Nothing here throws except RegisterStringTable (std::invalid_argument for a
// contradicting table) and std::bad_alloc.
#pragma once

#include "platform/win32/WinTypes.h"

#include <span>
#include <string>
#include <vector>

class CMenu;
class CWinApp;
// A menu handle, as the Windows headers declare it (a pointer to an opaque
// structure); the menu stand-in must keep this type.
struct HMENU__;
using HMENU = HMENU__*;

namespace Vy {

// ---------------------------------------------------------------- paths

// Splits after the last separator (found at an index > 0): dir keeps the
// separator ("C:\a\b.stl" -> "C:\a\" + "b.stl"); without one dir is empty and
// name is the whole path. Always true.
bool SplitFileName(const std::wstring& path, std::wstring& dir, std::wstring& name);
// The same on UTF-8 text (converted to wide text, split, converted back).
bool SplitFileName(const std::string& path, std::string& dir, std::string& name);

// Splits at the last '.' of the whole string (found at an index > 0; a dot in
// a folder name counts when the file name has none). The dot goes to the stem
// when dotInStem is true, otherwise it begins ext. Without a dot stem is the
// path and ext is empty. Always true.
bool SplitFileExtension(const std::wstring& path, std::wstring& stem, std::wstring& ext, bool dotInStem);
bool SplitFileExtension(const std::string& path, std::string& stem, std::string& ext, bool dotInStem);

// The path with its extension replaced by newExt (given without dot); a path
// without a dot gets newExt appended directly, with no dot.
std::wstring ConvertExt(const std::wstring& path, const std::wstring& newExt);

// Whether the extension of path (after its last dot) equals ext (given without
// dot), ASCII letters compared without case. A path without a dot has the
// empty extension.
bool IsFileExtension(const std::wstring& path, const std::wstring& ext);
bool IsFileExtension(const std::string& path, const std::string& ext);

// first + second with one separator between them: an empty part gives the
// other; '/' is added when first ends with neither '\' nor '/'; a leading '\'
// or '/' of second is dropped.
std::wstring ConnectPath(const std::wstring& first, const std::wstring& second);

// Drops one trailing '\' (a backslash only) and splits with SplitFileName
// ("C:\a\b\" -> "C:\a\" + "b"). True when name is not empty.
bool GetParentDir(const std::wstring& path, std::wstring& parent, std::wstring& name);

// Removes one trailing '\' (a backslash only).
void EraseLastBackSlash(std::wstring& s);

// False for an empty string, otherwise c = the last character.
bool GetLastChar(const std::wstring& s, wchar_t& c);

// File system: the running program's folder (with its trailing '/') and file
// name. False, with both empty, when the program's file cannot be read.
bool GetModulePath(std::wstring& dir, std::wstring& name);

// File system: creates every missing folder of path, outermost first. The walk
// up the path stops at the first existing folder or at a path of 2 characters
// or fewer (a drive such as "C:"). True when nothing was missing; otherwise the
// result of creating the full path (an intermediate failure shows there).
bool CreateDirectories(const std::wstring& path);

// File system: removes the folder and everything in it, ignoring every
// failure. Symbolic links are removed as links, never followed (a link given
// as the folder is removed alone; platform/win32/TempFolder.h). False only
// for an empty path.
bool RemoveDirectories(const std::wstring& dir);

// File system: deletes every file directly inside folder, which ends with its
// '/'; sub-folders (and links to folders) stay. The pattern "*.*" is appended
// to the argument as it is, so without the trailing '/' the files of the parent
// folder whose names begin with the last component are deleted instead. Files
// are collected and deleted in batches of 1000; an empty argument means the
// current folder. False at the first file that cannot be deleted (the rest
// stay), otherwise true.
bool RemoveFiles(const std::wstring& folder);

// ---------------------------------------------------------------- text

// "ANSI code page" (UTF-8 here) and UTF-8 to and from wide text. The output
// is replaced; see the top of this file for invalid input. Always true.
bool ConvertMBS2Unicode(const std::string& mbs, std::wstring& out);
bool ConvertUnicode2MBS(const std::wstring& text, std::string& out);
bool ConvertUTF82Unicode(const std::string& utf8, std::wstring& out);
bool ConvertUnicode2UTF8(const std::wstring& text, std::string& out);

// Converted copies: ConvertMBS2Unicode and ConvertUnicode2MBS into a fresh
// string (empty if a conversion ever failed).
std::wstring CreateUnicodeString(const std::string& mbs);
std::string CreateMBSString(const std::wstring& text);

// Two upper-case hexadecimal digits per byte, high nibble first (0x01 0xAB ->
// "01AB"). The output is replaced. Always true.
bool ConvertBytes2MBS(const std::vector<BYTE>& bytes, std::string& out);
bool ConvertBytes2Unicode(const std::vector<BYTE>& bytes, std::wstring& out);

// The inverse: digits are 0-9 and upper-case A-F only. An odd length or any
// other character gives false and an empty vector.
bool ConvertMBS2Bytes(const std::string& hex, std::vector<BYTE>& out);
bool ConvertUnicode2Bytes(const std::wstring& hex, std::vector<BYTE>& out);

// A copy with every ASCII letter in upper (upper true) or lower case; other
// characters stay. A key for case-insensitive comparisons.
std::wstring CreateCIString(const std::wstring& s, bool upper);

// Turns the ASCII upper-case letters of s into lower case, nothing else.
void ToLower(std::wstring& s);

// ---------------------------------------------------------------- string tables

// Languages of the compiled-in string tables (Windows language identifiers).
enum class ResourceLanguage : WORD
{
    English = 0x0409,
    Japanese = 0x0411
};

// Where a module's tables come in the search: the program's first, then the
// libraries' in the order of their first registration.
enum class ResourceModule
{
    Program,
    Library
};

struct ResourceStringEntry
{
    UINT id;
    const wchar_t* text;   // copied at registration; null reads as empty
};

// Adds entries to the table of module in one language; the texts are copied.
// Meant for a library's or the program's start-up, callable from any thread.
// Throws std::invalid_argument when an id already holds another text in that
// module and language, or when module was registered with another kind.
void RegisterStringTable(const std::wstring& module, ResourceModule kind, ResourceLanguage language,
                         std::span<const ResourceStringEntry> entries);

// The language the system prefers for string look-ups. Until it is set it
// comes from the environment's message locale (LC_ALL, LC_MESSAGES, LANG, the
// first one set): Japanese for a locale beginning with "ja", otherwise English.
ResourceLanguage GetResourceLanguage();
void SetResourceLanguage(ResourceLanguage language);

// The text of string id: the first module (in search order) that holds id in
// any language gives it, in the preferred language when it has that, else in
// English, else in another language it has. Empty when no module holds id.
std::wstring LoadResourceString(UINT id);

// ---------------------------------------------------------------- others

// The handle of the (sub)menu of menu that holds the command id: the items
// are tried in order, each pop-up item's submenu searched (depth first) right
// after the item itself. Null for a null menu or when no item has id.
HMENU FindMenuIncludingItem(CMenu* menu, UINT id);

// The application object (AfxGetApp); null while there is none.
CWinApp* GetVyCommonApp();

// A value in [low, high) for low < high from the process-wide Mersenne Twister
// (std::mt19937, seeded with 1 when SRandom was never called):
// low + (high - low) * u * 2^-32 for the engine's next output u.
double Random(double low, double high);

// Replaces the process-wide source by a std::mt19937 seeded with seed.
void SRandom(int seed);

} // namespace Vy
