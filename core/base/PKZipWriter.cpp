#include "core/base/PKZipWriter.h"

#include "core/base/StringUtil.h"

#include <minizip/zip.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Vy {

PKZipWriter::~PKZipWriter()
{
    CloseZip();
}

void* PKZipWriter::OpenZip(const std::wstring& path)
{
    CloseZip();
    // A NUL character would cut the name short and so name another file.
    std::string narrow;
    if (path.find(L'\0') != std::wstring::npos || !ConvertUnicode2MBS(path, narrow) || narrow.empty())
        return nullptr;

    // The folder is taken as the system sees the path: on this system a ':'
    // or '\' belongs to a file name and separates nothing.
    const fs::path folder = fs::path(narrow).parent_path();
    if (!folder.empty())
    {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec || !fs::is_directory(folder, ec))
            return nullptr;
    }
    zipFile file = zipOpen64(narrow.c_str(), APPEND_STATUS_CREATE);
    if (file)
        m_archive = std::make_shared<Archive>(Archive{file});
    return file;
}

PKZipWriter& PKZipWriter::operator=(const PKZipWriter& other)
{
    if (this == &other)
        return *this;
    if (m_archive != other.m_archive)
    {
        CloseZip();   // with this writer's own comment
        m_archive = other.m_archive;
    }
    m_comment = other.m_comment;
    return *this;
}

void PKZipWriter::SetComment(const std::string& comment)
{
    // minizip takes the comment as a C string, and its reader looks for the
    // end record only in the last 65535 bytes of a file.
    if (comment.size() > kMaxCommentBytes)
        throw std::invalid_argument("PKZipWriter::SetComment: a zip comment may hold at most 65513 bytes");
    if (comment.find('\0') != std::string::npos)
        throw std::invalid_argument("PKZipWriter::SetComment: a zip comment cannot hold a NUL byte");
    m_comment = comment;
}

bool PKZipWriter::CloseZip()
{
    if (!m_archive)
        return true;
    const std::shared_ptr<Archive> archive = std::move(m_archive);
    m_archive.reset();
    // Another copy still writes to it: only this share is given up.
    if (archive.use_count() > 1)
        return true;
    return zipClose(archive->handle, m_comment.c_str()) == ZIP_OK;   // releases the handle also on failure
}

} // namespace Vy
