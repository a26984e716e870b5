#include "core/base/PKZipReader.h"

#include "core/base/StringUtil.h"

#include <minizip/unzip.h>

namespace Vy {
namespace {

// minizip reads bytes past the end of a cut file as zeros, so an archive
// whose directory was cut off or damaged can still open. Walking the
// directory once, entry by entry, refuses those; the archive is then left at
// its first entry, as minizip opens it.
bool DirectoryIsReadable(unzFile file)
{
    unz_global_info64 info{};
    if (unzGetGlobalInfo64(file, &info) != UNZ_OK)
        return false;
    ZPOS64_T count = 0;
    int status = unzGoToFirstFile(file);
    while (status == UNZ_OK)
    {
        ++count;
        status = unzGoToNextFile(file);
    }
    // minizip does not stop by the count when it reads 0xFFFF, which in an
    // archive without zip64 records may be exact: the walk then ends on the
    // end record instead.
    const bool ended = status == UNZ_END_OF_LIST_OF_FILE || (info.number_entry == 0xFFFF && status == UNZ_BADZIPFILE);
    return ended && count == info.number_entry && unzGoToFirstFile(file) == UNZ_OK;
}

} // namespace

PKZipReader::~PKZipReader()
{
    CloseZip();
}

void* PKZipReader::OpenZip(const std::wstring& path)
{
    CloseZip();
    // A NUL character would cut the name short and so name another file.
    std::string narrow;
    if (path.find(L'\0') != std::wstring::npos || !ConvertUnicode2MBS(path, narrow) || narrow.empty())
        return nullptr;
    unzFile file = unzOpen64(narrow.c_str());
    if (file && !DirectoryIsReadable(file))
    {
        unzClose(file);
        file = nullptr;
    }
    if (file)
        m_archive = std::make_shared<Archive>(Archive{file});
    return file;
}

PKZipReader& PKZipReader::operator=(const PKZipReader& other)
{
    if (this != &other && m_archive != other.m_archive)
    {
        CloseZip();
        m_archive = other.m_archive;
    }
    return *this;
}

bool PKZipReader::CloseZip()
{
    if (!m_archive)
        return true;
    const std::shared_ptr<Archive> archive = std::move(m_archive);
    m_archive.reset();
    // Another copy still reads it: only this share is given up.
    if (archive.use_count() > 1)
        return true;
    return unzClose(archive->handle) == UNZ_OK;
}

} // namespace Vy
