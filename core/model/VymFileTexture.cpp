/*
 * A texture that stores just the path of its picture file and goes to the file when asked. Load
 * reads the picture into a new image on each call, and CopyTextureFile duplicates the file itself.
 * Failures come back as null or false.
 */
#include "core/model/VymFileTexture.h"

#include "platform/mfc/CString.h"

#include <filesystem>
#include <system_error>

#include "core/base/StringUtil.h"
#include "core/base/SystemUtil.h"
#include "core/model/VymModel.h"
#include "platform/image/CImage.h"

namespace Vy {

IMPLEMENT_SERIAL(VymFileTexture, VymTexture, VERSIONABLE_SCHEMA | 16)

VY_IMPLEMENT_MODEL_REFCOUNT(VymFileTexture)

VymFileTexture::VymFileTexture() : m_path(this)
{
}

VymFileTexture::~VymFileTexture() = default;

void VymFileTexture::SetTextureFilePath(const std::wstring& path)
{
    // The path is not checked here; a missing file shows up later, when Load returns null.
    m_path.Set(path);
}

std::wstring VymFileTexture::GetTextureUrl() const
{
    return L"file://" + GetTextureFilePath();
}

std::shared_ptr<const CImage> VymFileTexture::Load() const
{
    auto image = std::make_shared<CImage>();
    const std::wstring& path = GetTextureFilePath();
    std::wstring stem;
    std::wstring extension;
    SplitFileExtension(path, stem, extension, true);
    // The extension, not the file's content, picks the reader. The two report differently, so the
    // HRESULT of CImage::Load is reduced to a bool.
    const bool loaded = CreateCIString(extension, false) == L"tga" ? LoadTGA(path, *image)
                                                                    : SUCCEEDED(image->Load(path.c_str()));
    // The TGA reader passes over image types it does not know and reports
    // success with no picture; that is no image either.
    if (!loaded || image->IsNull())
        return nullptr;
    return image;
}

bool VymFileTexture::CopyTextureFile(const std::wstring& path) const
{
    // The paths' own bytes, also where they are not UTF-8.
    const std::string from = CString(GetTextureFilePath().c_str()).ToNativePath();
    const std::string to = CString(path.c_str()).ToNativePath();
    // With an error code, a file system failure such as a missing source gives false instead of an
    // exception. An existing target file is replaced.
    std::error_code error;
    const bool copied = std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    return copied && !error;
}

bool VymFileTexture::DeepCopy(boost::intrusive_ptr<VymFileTexture> target, VyuDuplicateMap& map) const
{
    const bool complete = VymTexture::DeepCopy(target, map);
    // Copies the path, not the file, so both textures name the same picture.
    target->SetTextureFilePath(GetTextureFilePath());
    return complete;
}

boost::intrusive_ptr<VymModelObject> VymFileTexture::OnDuplicate(VyuDuplicateMap& map,
                                                                 boost::intrusive_ptr<VymModel> target) const
{
    return DuplicateThrough<VymFileTexture>(map, std::move(target));
}

} // namespace Vy
