#include "core/base/GZip.h"

#include "platform/win32/FileWriteError.h"

#include "core/base/StringUtil.h"

#include <zlib.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace fs = std::filesystem;

namespace Vy {
namespace {

constexpr unsigned kChunk = 64 * 1024;

bool IsUsablePath(const std::string& path)
{
    return !path.empty() && path.find('\0') == std::string::npos;
}

// Closes a gzip handle on every path out of a scope; Close() reports the
// result of zlib's close (which also reports a stream cut short).
class GzFile
{
public:
    explicit GzFile(gzFile file) : m_file(file) {}
    ~GzFile()
    {
        if (m_file)
            gzclose(m_file);
    }
    GzFile(const GzFile&) = delete;
    GzFile& operator=(const GzFile&) = delete;

    gzFile Get() const { return m_file; }
    bool Close()
    {
        gzFile file = m_file;
        m_file = nullptr;
        return file && gzclose(file) == Z_OK;
    }

private:
    gzFile m_file;
};

// A new file beside the destination that becomes the destination once it is
// complete; removed again unless committed.
class TemporarySibling
{
public:
    explicit TemporarySibling(const std::string& destination) : m_destination(destination) {}
    ~TemporarySibling()
    {
        if (!m_path.empty())
        {
            std::error_code ec;
            fs::remove(m_path, ec);
        }
    }
    TemporarySibling(const TemporarySibling&) = delete;
    TemporarySibling& operator=(const TemporarySibling&) = delete;

    // Creates the file exclusively through open(path) (which must fail with
    // EEXIST when the name is taken, as a create with "x" does) and returns
    // its result, or a null result when no free name was found.
    template <class Open>
    auto Create(Open open) -> decltype(open(std::string()))
    {
        thread_local std::mt19937_64 engine{std::random_device{}()};
        for (int attempt = 0; attempt < 16; ++attempt)
        {
            char suffix[24];
            std::snprintf(suffix, sizeof suffix, ".%016llx~",
                          static_cast<unsigned long long>(engine()));
            const std::string candidate = m_destination + suffix;
            errno = 0;
            auto result = open(candidate);
            if (result)
            {
                m_path = candidate;
                return result;
            }
            if (errno != EEXIST)
                break;
        }
        return {};
    }

    // Renames the finished file over the destination.
    bool Commit()
    {
        std::error_code ec;
        fs::rename(m_path, m_destination, ec);
        if (ec)
            return false;
        m_path.clear();
        return true;
    }

private:
    std::string m_destination;
    std::string m_path;   // empty while no file exists or after the commit
};

} // namespace

bool GZipCompress(const std::string& src, const std::string& dst, int level)
{
    if (static_cast<unsigned>(level) > 9u || !IsUsablePath(src) || !IsUsablePath(dst))
        return false;
    std::ifstream in(src, std::ios::binary);
    if (!in)
        return false;

    // The system's reason of a failed write, for the caller's message.
    const auto writeFailed = [] {
        SetLastFileWriteError(errno != 0 ? errno : EIO);
        return false;
    };
    TemporarySibling temporary(dst);
    const std::string mode = "wb" + std::to_string(level) + "x";
    GzFile out(temporary.Create([&mode](const std::string& path) { return gzopen(path.c_str(), mode.c_str()); }));
    if (!out.Get())
        return writeFailed();

    std::vector<char> buffer(kChunk);
    while (in)
    {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const std::streamsize count = in.gcount();
        errno = 0;
        if (count > 0 && gzwrite(out.Get(), buffer.data(), static_cast<unsigned>(count)) != count)
            return writeFailed();
    }
    if (in.bad())
        return false;
    in.close();
    errno = 0;
    if (!out.Close())
        return writeFailed();
    errno = 0;
    return temporary.Commit() || writeFailed();
}

bool GZipCompress(const std::wstring& src, const std::wstring& dst, int level)
{
    // The conversion stops at a NUL character, which would name another file.
    if (src.find(L'\0') != std::wstring::npos || dst.find(L'\0') != std::wstring::npos)
        return false;
    std::string narrowSrc, narrowDst;
    if (!ConvertUnicode2MBS(src, narrowSrc) || !ConvertUnicode2MBS(dst, narrowDst))
        return false;
    return GZipCompress(narrowSrc, narrowDst, level);
}

bool GZipDecompress(const std::string& src, const std::string& dst)
{
    if (!IsUsablePath(src) || !IsUsablePath(dst))
        return false;
    GzFile in(gzopen(src.c_str(), "rb"));
    if (!in.Get())
        return false;

    TemporarySibling temporary(dst);
    std::FILE* out = temporary.Create([](const std::string& path) { return std::fopen(path.c_str(), "wbx"); });
    if (!out)
        return false;

    std::vector<char> buffer(kChunk);
    bool ok = true;
    for (;;)
    {
        const int count = gzread(in.Get(), buffer.data(), kChunk);
        if (count < 0)
        {
            ok = false;
            break;
        }
        if (count == 0)
            break;
        if (std::fwrite(buffer.data(), 1, static_cast<std::size_t>(count), out) != static_cast<std::size_t>(count))
        {
            ok = false;
            break;
        }
    }
    const bool closedOut = std::fclose(out) == 0;
    const bool closedIn = in.Close();   // fails for a stream that ended early
    return ok && closedOut && closedIn && temporary.Commit();
}

bool GZipDecompress(const std::string& src, std::deque<BYTE>& out, std::size_t maxBytes, bool* tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (!IsUsablePath(src))
        return false;
    GzFile in(gzopen(src.c_str(), "rb"));
    if (!in.Get())
        return false;

    const std::size_t originalSize = out.size();
    std::size_t appended = 0;
    std::array<BYTE, kChunk> buffer;
    bool ok = true;
    try
    {
        for (;;)
        {
            const int count = gzread(in.Get(), buffer.data(), kChunk);
            if (count < 0 || static_cast<std::size_t>(count) > maxBytes - appended)
            {
                if (count >= 0 && tooLarge)
                    *tooLarge = true;
                ok = false;
                break;
            }
            if (count == 0)
                break;
            out.insert(out.end(), buffer.begin(), buffer.begin() + count);
            appended += static_cast<std::size_t>(count);
        }
    }
    catch (...)
    {
        out.resize(originalSize);
        throw;
    }
    ok = in.Close() && ok;
    if (!ok)
        out.resize(originalSize);
    return ok;
}

bool IsGzipCompressedFile(const std::string& path)
{
    if (!IsUsablePath(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    unsigned char signature[2] = {0, 0};
    if (!in.read(reinterpret_cast<char*>(signature), 2))
        return false;
    return signature[0] == 0x1F && signature[1] == 0x8B;
}

} // namespace Vy
