/*
 * Builds version blocks as trees of length-prefixed nodes, keeps them in memory for loaded modules
 * and answers version queries from them. RegisterModuleVersionInfo must have stored a block under
 * an address inside its module before a query can find it. The GetFileVersionInfo functions
 * compare the queried file with the file loaded at that address and copy the stored block; the
 * file's contents are not read. VerQueryValueW then walks the caller's copy without the lock.
 * g_mutex guards the list of registrations.
 */
#include "platform/win32/VersionResource.h"

#include "platform/mfc/CString.h"
#include "platform/win32/Utf16.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <link.h>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// ------------------------------------------------------------------ building

void Align4(std::vector<BYTE>& out)
{
    // Pads relative to the start of the block, which is how Aligned computes offsets when reading.
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// Overwrites two bytes that must already exist, low byte first; bits above the sixteenth are
// dropped.
void PutWord(std::vector<BYTE>& out, std::size_t at, std::size_t value)
{
    out[at] = static_cast<BYTE>(value & 0xFF);
    out[at + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

void AppendUtf16z(std::vector<BYTE>& out, std::wstring_view text)
{
    std::u16string units = WideToUtf16(text);
    units.push_back(u'\0');
    const std::vector<BYTE> bytes = Utf16ToBytes(units);
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// Appends one node; `children` appends the nodes below it.
template <class Children>
void AppendNode(std::vector<BYTE>& out, std::wstring_view key, WORD type, const std::vector<BYTE>& value,
                std::size_t valueLength, Children&& children)
{
    // This padding lies before start, so it counts in the parent's length and not in this node's.
    // A node with key "A" and text "hi" takes 6 + 4 bytes, 2 of padding and 6 of value: length 18,
    // and its next sibling starts 20 bytes after it.
    Align4(out);
    const std::size_t start = out.size();
    // Room for the three header words, which are written last because the length is known only
    // after the children. start is an index since appending may reallocate out.
    out.resize(start + 6, 0);
    AppendUtf16z(out, key);
    Align4(out);
    out.insert(out.end(), value.begin(), value.end());
    children();
    const std::size_t length = out.size() - start;
    // Has to come before PutWord, which would silently cut a longer length to 16 bits.
    if (length > 0xFFFF)
        throw std::length_error("version block node larger than 64 KiB");
    PutWord(out, start, length);
    PutWord(out, start + 2, valueLength);
    PutWord(out, start + 4, type);
}

const auto kNoChildren = [] {};

std::wstring TableKey(WORD language, WORD codePage)
{
    // Eight hex digits and the zero: language 0x0409 with code page 1200 gives "040904b0".
    wchar_t key[9];
    std::swprintf(key, 9, L"%04x%04x", language, codePage);
    return key;
}

// ------------------------------------------------------------------ reading

struct Node
{
    std::size_t end = 0;             // one past the node's last byte
    std::u16string key;
    WORD type = 0;
    // As stored: UTF-16 units when type is 1, bytes otherwise. valueBytes holds the size in bytes.
    WORD valueLength = 0;
    // Counted from the start of the block, like end and childrenOffset.
    std::size_t valueOffset = 0;
    std::size_t valueBytes = 0;
    // May lie past end when there are no children, so a walk has to test it against end first.
    std::size_t childrenOffset = 0;
};

// Rounds up to a multiple of 4: 18 becomes 20, and 20 stays.
std::size_t Aligned(std::size_t offset) { return (offset + 3) & ~static_cast<std::size_t>(3); }

WORD Word(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// The node at offset, which must lie wholly before limit.
std::optional<Node> ReadNode(const BYTE* block, std::size_t offset, std::size_t limit)
{
    // The order matters: with offset beyond limit the unsigned subtraction would wrap around.
    if (offset > limit || limit - offset < 6)
        return std::nullopt;
    const std::size_t length = Word(block + offset);
    // Refusing lengths below the header size also guarantees that a walk over siblings moves
    // forward.
    if (length < 6 || length > limit - offset)
        return std::nullopt;
    Node node;
    node.end = offset + length;
    node.valueLength = Word(block + offset + 2);
    node.type = Word(block + offset + 4);
    std::size_t pos = offset + 6;
    while (true)
    {
        // pos does not pass node.end, as it grows by 2 only after this test, so the subtraction
        // cannot wrap.
        if (node.end - pos < 2)
            return std::nullopt;   // the key has no terminating zero
        const char16_t unit = static_cast<char16_t>(Word(block + pos));
        pos += 2;
        if (unit == u'\0')
            break;
        node.key.push_back(unit);
    }
    // A text value of 3 units, such as "hi" with its zero, takes 6 bytes.
    node.valueBytes = node.type == 1 ? std::size_t{node.valueLength} * 2 : node.valueLength;
    node.valueOffset = Aligned(pos);
    if (node.valueBytes > 0 && (node.valueOffset > node.end || node.end - node.valueOffset < node.valueBytes))
        return std::nullopt;
    // A node that ends right after its key, at byte 10, would get offset 12; pulling it back to 10
    // keeps the pointer given out by VerQueryValueW within the block.
    if (node.valueBytes == 0)
        node.valueOffset = std::min(node.valueOffset, node.end);
    node.childrenOffset = Aligned(node.valueOffset + node.valueBytes);
    return node;
}

// Ignores case for ASCII letters; other characters must match exactly.
bool KeyEquals(const std::u16string& key, std::wstring_view name)
{
    const std::u16string wanted = WideToUtf16(name);
    if (key.size() != wanted.size())
        return false;
    const auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
    for (std::size_t i = 0; i < key.size(); ++i)
        if (lower(key[i]) != lower(wanted[i]))
            return false;
    return true;
}

// ------------------------------------------------------------------ modules

struct Registration
{
    // Some address inside the module; it is resolved to a file again at each lookup.
    const void* address;
    std::vector<BYTE> block;
};

std::mutex g_mutex;
std::vector<Registration>& Registrations()
{
    // Created on the first call, so a module can register during static initialisation. Callers
    // hold g_mutex.
    static std::vector<Registration> registrations;
    return registrations;
}

// The file of the loaded object whose segments hold `address`.
std::optional<fs::path> ModuleFile(const void* address)
{
    struct Search
    {
        std::uintptr_t address = 0;
        bool found = false;
        bool mainProgram = false;
        std::string name;
    } search;
    search.address = reinterpret_cast<std::uintptr_t>(address);
    // The callback is a plain C function pointer, so its state travels through data; returning 1
    // ends the iteration, 0 goes on to the next object.
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            for (int i = 0; i < info->dlpi_phnum; ++i)
            {
                const ElfW(Phdr)& ph = info->dlpi_phdr[i];
                const std::uintptr_t begin = info->dlpi_addr + ph.p_vaddr;
                // Testing begin first keeps the subtraction from wrapping for addresses below the
                // segment.
                if (ph.p_type == PT_LOAD && s->address >= begin && s->address - begin < ph.p_memsz)
                {
                    s->found = true;
                    s->name = info->dlpi_name ? info->dlpi_name : "";
                    // The main program is listed with an empty name, so its path is taken from
                    // /proc/self/exe below.
                    s->mainProgram = s->name.empty();
                    return 1;
                }
            }
            return 0;
        },
        &search);
    if (!search.found)
        return std::nullopt;
    if (search.mainProgram)
    {
        std::error_code ec;
        const fs::path program = fs::read_symlink("/proc/self/exe", ec);
        return ec ? std::nullopt : std::optional(program);
    }
    return fs::path(search.name);
}

std::optional<std::vector<BYTE>> FindBlock(LPCWSTR filename)
{
    if (!filename)
        return std::nullopt;
    const fs::path wanted(CString(filename).ToNativePath());   // names that are not UTF-8 too
    std::lock_guard lock(g_mutex);
    for (const Registration& r : Registrations())
    {
        const auto file = ModuleFile(r.address);
        std::error_code ec;
        // Compares file identity, not spelling, so a relative path or a symbolic link matches too.
        // With ec, a file that does not exist is a mismatch and not an exception. The block is
        // copied while the lock is held.
        if (file && fs::equivalent(wanted, *file, ec) && !ec)
            return r.block;
    }
    return std::nullopt;
}

} // namespace

std::vector<BYTE> BuildVersionInfoBlock(const VS_FIXEDFILEINFO& fixed, const std::vector<VersionStringTable>& tables)
{
    std::vector<BYTE> out;
    std::vector<BYTE> fixedBytes(sizeof fixed);
    std::memcpy(fixedBytes.data(), &fixed, sizeof fixed);   // DWORDs, little-endian like the file format
    // Type 0 marks a binary value, whose length counts bytes; the nodes of type 1 count UTF-16
    // units.
    AppendNode(out, L"VS_VERSION_INFO", 0, fixedBytes, fixedBytes.size(), [&] {
        AppendNode(out, L"StringFileInfo", 1, {}, 0, [&] {
            for (const VersionStringTable& table : tables)
            {
                AppendNode(out, TableKey(table.language, table.codePage), 1, {}, 0, [&] {
                    for (const auto& [name, text] : table.strings)
                    {
                        // The terminating zero is part of the value and is counted in
                        // units.size().
                        std::u16string units = WideToUtf16(text);
                        units.push_back(u'\0');
                        AppendNode(out, name, 1, Utf16ToBytes(units), units.size(), kNoChildren);
                    }
                });
            }
        });
        AppendNode(out, L"VarFileInfo", 1, {}, 0, [&] {
            std::vector<BYTE> translations;
            // Four bytes a table, in table order: 0x0409 and 1200 become 09 04 B0 04. A caller can
            // form the table's key from them.
            for (const VersionStringTable& table : tables)
                for (const WORD w : {table.language, table.codePage})
                {
                    translations.push_back(static_cast<BYTE>(w & 0xFF));
                    translations.push_back(static_cast<BYTE>(w >> 8));
                }
            AppendNode(out, L"Translation", 0, translations, translations.size(), kNoChildren);
        });
    });
    return out;
}

void RegisterModuleVersionInfo(const void* addressInModule, std::vector<BYTE> block)
{
    std::lock_guard lock(g_mutex);
    for (Registration& r : Registrations())
    {
        // A second registration from the same module replaces its block, even when it passes a
        // different address.
        if (ModuleFile(r.address) == ModuleFile(addressInModule))
        {
            r.block = std::move(block);
            return;
        }
    }
    Registrations().push_back({addressInModule, std::move(block)});
}

DWORD GetFileVersionInfoSizeW(LPCWSTR filename, DWORD* handle)
{
    if (handle)
        *handle = 0;
    const auto block = FindBlock(filename);
    return block ? static_cast<DWORD>(block->size()) : 0;
}

BOOL GetFileVersionInfoW(LPCWSTR filename, DWORD /*handle*/, DWORD len, void* data)
{
    const auto block = FindBlock(filename);
    // The whole block must fit; a shorter buffer is left untouched. GetFileVersionInfoSizeW gives
    // the size needed.
    if (!block || !data || len < block->size())
        return FALSE;
    std::memcpy(data, block->data(), block->size());
    return TRUE;
}

// Follows a path such as \StringFileInfo\040904b0\Name down from the root, one component per
// level. On success value points into the caller's block, so it is valid only as long as that
// memory, and len is the stored length: characters with the zero for text, bytes for binary. On
// FALSE neither is written.
BOOL VerQueryValueW(const void* block, DWORD blockSize, LPCWSTR subBlock, const void** value, UINT* len)
{
    if (!block || !subBlock || !value || !len)
        return FALSE;
    const auto* bytes = static_cast<const BYTE*>(block);
    std::optional<Node> node = ReadNode(bytes, 0, blockSize);
    if (!node || !KeyEquals(node->key, L"VS_VERSION_INFO"))
        return FALSE;

    const std::wstring_view path(subBlock);
    std::size_t start = 0;
    while (start < path.size())
    {
        std::size_t end = path.find(L'\\', start);
        if (end == std::wstring_view::npos)
            end = path.size();
        const std::wstring_view component = path.substr(start, end - start);
        start = end + 1;
        // Skips the empty piece before a leading backslash; the path "\" therefore answers with
        // the root's fixed information.
        if (component.empty())
            continue;
        std::optional<Node> found;
        for (std::size_t child = node->childrenOffset; child < node->end;)
        {
            const std::optional<Node> next = ReadNode(bytes, child, node->end);
            // Without a valid length the next sibling cannot be located, so the query ends here.
            if (!next)
                return FALSE;
            if (KeyEquals(next->key, component))
            {
                found = next;
                break;
            }
            child = Aligned(next->end);
        }
        if (!found)
            return FALSE;
        // The next component is searched among this node's children, with its end as their limit.
        node = found;
    }
    *value = bytes + node->valueOffset;
    *len = node->valueLength;
    return TRUE;
}
