#include "platform/opennurbs/ON_Material.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_BinaryArchive.h"

#include <cmath>
#include <iterator>
#include <memory>

// openNURBS's class id of ON_Material.
ON_OBJECT_IMPLEMENT(ON_Material, ON_Object, "60B5DBBC-E660-11d3-BFE4-0010830122F0")

namespace {

constexpr double kMaxShine = 255.0;
// The first openNURBS whose default transparent colour is no longer grey 128.
constexpr unsigned int kNoGreyTransparentVersion = 200912010u;

// Reads one obsolete texture entry of the version 1 record (bitmap file
// name, mode, bitmap index) and forgets it.
// Writes the obsolete texture entry of the first texture of `type` (file
// name, mode 1 modulate or 2 decal, bitmap index 0), or an empty one.
bool WriteV3Texture(ON_BinaryArchive& archive, const std::vector<ON_Texture>& textures, ON_Texture::TYPE type)
{
    for (const ON_Texture& texture : textures) {
        if (texture.m_type == type)
            return archive.WriteString(texture.m_filename) &&
                   archive.WriteInt(texture.m_mode == ON_Texture::decal_texture ? 2 : 1) && archive.WriteInt(0);
    }
    return archive.WriteString(ON_wString()) && archive.WriteInt(0) && archive.WriteInt(0);
}

// Reads an obsolete texture entry; a file name makes a texture of `type`.
bool ReadV3Texture(ON_BinaryArchive& archive, std::vector<ON_Texture>& textures, ON_Texture::TYPE type)
{
    ON_Texture texture;
    int mode = 0;
    int bitmap_index = 0;
    if (!archive.ReadString(texture.m_filename) || !archive.ReadInt(&mode) || !archive.ReadInt(&bitmap_index))
        return false;
    if (texture.m_filename.IsEmpty())
        return true;
    texture.m_type = type;
    texture.m_mode = mode == 2 ? ON_Texture::decal_texture : ON_Texture::modulate_texture;
    textures.push_back(texture);
    return true;
}

} // namespace

ON_Material::ON_Material()
{
    Default();
}

void ON_Material::Default()
{
    m_material_index = 0;
    m_material_id = ON_nil_uuid;
    m_plugin_id = ON_nil_uuid;
    m_material_name.Destroy();
    m_flamingo_library.Destroy();
    m_ambient.SetRGB(0, 0, 0);
    m_diffuse.SetRGB(128, 128, 128);
    m_emission.SetRGB(0, 0, 0);
    m_specular.SetRGB(255, 255, 255);
    m_reflection.SetRGB(255, 255, 255);
    m_transparent.SetRGB(255, 255, 255);
    m_index_of_refraction = 1.0;
    m_reflectivity = 0.0;
    m_shine = 0.0;
    m_transparency = 0.0;
    m_textures.clear();
}

double ON_Material::MaxShine()
{
    return kMaxShine;
}

void ON_Material::SetShine(double shine)
{
    if (std::isnan(shine))
        return;
    m_shine = shine < 0.0 ? 0.0 : (shine > kMaxShine ? kMaxShine : shine);
}

void ON_Material::SetTransparency(double transparency)
{
    if (std::isnan(transparency))
        return;
    m_transparency = transparency < 0.0 ? 0.0 : (transparency > 1.0 ? 1.0 : transparency);
}

ON_Color ON_Material::Diffuse() const
{
    return ON_Color(static_cast<unsigned int>(m_diffuse) & 0x00FFFFFFu);
}

// ----------------------------------------------------------------- writing

bool ON_Material::Write(ON_BinaryArchive& archive) const
{
    return archive.Archive3dmVersion() <= 3 ? WriteV3(archive) : WriteV4(archive);
}

bool ON_Material::WriteV3(ON_BinaryArchive& archive) const
{
    // Version 1.1: the colours, then display fields that nothing uses any
    // more but old readers expect (shadows on, wireframe mode 0 with density
    // 2 and colour black, a solid line style), then the three obsolete
    // texture slots (bitmap, bump with scale 1, environment), all empty.
    bool ok = archive.Write3dmChunkVersion(1, 1) && archive.WriteColor(m_ambient) &&
              archive.WriteColor(m_diffuse) && archive.WriteColor(m_emission) && archive.WriteColor(m_specular) &&
              archive.WriteDouble(Shine()) && archive.WriteDouble(m_transparency);
    ok = ok && archive.WriteChar(static_cast<unsigned char>(1)) && archive.WriteChar(static_cast<unsigned char>(1)) &&
         archive.WriteChar(static_cast<unsigned char>(0)) && archive.WriteChar(static_cast<unsigned char>(2)) &&
         archive.WriteColor(ON_Color(0, 0, 0));
    ok = ok && archive.WriteShort(static_cast<short>(0)) && archive.WriteShort(static_cast<short>(0)) &&
         archive.WriteDouble(0.0) && archive.WriteDouble(1.0);
    ok = ok && WriteV3Texture(archive, m_textures, ON_Texture::bitmap_texture) &&
         WriteV3Texture(archive, m_textures, ON_Texture::bump_texture) && archive.WriteDouble(1.0) &&
         WriteV3Texture(archive, {}, ON_Texture::bitmap_texture); // no environment map
    ok = ok && archive.WriteInt(m_material_index) && archive.WriteUuid(m_plugin_id) &&
         archive.WriteString(m_flamingo_library) && archive.WriteString(m_material_name);
    // The 1.1 fields.
    return ok && archive.WriteUuid(m_material_id) && archive.WriteColor(m_reflection) &&
           archive.WriteColor(m_transparent) && archive.WriteDouble(m_index_of_refraction);
}

bool ON_Material::WriteV4(ON_BinaryArchive& archive) const
{
    // Major version 2 keeps version 3 readers away from this record.
    if (!archive.Write3dmChunkVersion(2, 0) || !archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 3))
        return false;
    bool ok = archive.WriteUuid(m_material_id) && archive.WriteInt(m_material_index) &&
              archive.WriteString(m_material_name) && archive.WriteUuid(m_plugin_id) &&
              archive.WriteColor(m_ambient) && archive.WriteColor(m_diffuse) && archive.WriteColor(m_emission) &&
              archive.WriteColor(m_specular) && archive.WriteColor(m_reflection) &&
              archive.WriteColor(m_transparent) && archive.WriteDouble(m_index_of_refraction) &&
              archive.WriteDouble(m_reflectivity) && archive.WriteDouble(m_shine) &&
              archive.WriteDouble(m_transparency);
    // The texture table: each texture in an object frame.
    if (ok && archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0)) {
        ok = archive.WriteInt(static_cast<int>(m_textures.size()));
        for (std::size_t i = 0; ok && i < m_textures.size(); ++i)
            ok = archive.WriteObject(m_textures[i]);
        if (!archive.EndWrite3dmChunk())
            ok = false;
    } else {
        ok = false;
    }
    // 1.1: the library name; 1.2: no material channels; 1.3: not shared,
    // lighting not disabled.
    ok = ok && archive.WriteString(m_flamingo_library) && archive.WriteInt(0) && archive.WriteBool(false) &&
         archive.WriteBool(false);
    if (!archive.EndWrite3dmChunk())
        ok = false;
    return ok;
}

// ----------------------------------------------------------------- reading

bool ON_Material::Read(ON_BinaryArchive& archive)
{
    Default();
    int major = 0;
    int minor = 0;
    if (!archive.Read3dmChunkVersion(&major, &minor))
        return false;
    if (major == 1)
        return ReadV3(archive, minor);
    if (major == 2)
        return ReadV4(archive);
    return false;
}

bool ON_Material::ReadV3(ON_BinaryArchive& archive, int minor_version)
{
    double shine = 0.0;
    double transparency = 0.0;
    if (!archive.ReadColor(m_ambient) || !archive.ReadColor(m_diffuse) || !archive.ReadColor(m_emission) ||
        !archive.ReadColor(m_specular) || !archive.ReadDouble(&shine) || !archive.ReadDouble(&transparency))
        return false;
    SetShine(shine);
    SetTransparency(transparency);

    // Obsolete display fields: four flags, a colour, a line style.
    unsigned char flags[4];
    ON_Color wire_color;
    short line_style[2];
    double line_widths[2];
    if (!archive.ReadChar(4, flags) || !archive.ReadColor(wire_color) || !archive.ReadShort(2, line_style) ||
        !archive.ReadDouble(2, line_widths))
        return false;
    // Obsolete texture slots: bitmap, bump (with its scale), environment.
    double bump_scale = 0.0;
    std::vector<ON_Texture> environment; // not kept
    if (!ReadV3Texture(archive, m_textures, ON_Texture::bitmap_texture) ||
        !ReadV3Texture(archive, m_textures, ON_Texture::bump_texture) || !archive.ReadDouble(&bump_scale) ||
        !ReadV3Texture(archive, environment, ON_Texture::bitmap_texture))
        return false;

    if (!archive.ReadInt(&m_material_index) || !archive.ReadUuid(m_plugin_id) ||
        !archive.ReadString(m_flamingo_library) || !archive.ReadString(m_material_name))
        return false;
    if (minor_version >= 1) {
        return archive.ReadUuid(m_material_id) && archive.ReadColor(m_reflection) &&
               archive.ReadColor(m_transparent) && archive.ReadDouble(&m_index_of_refraction);
    }
    // The oldest records have no id; every material needs one.
    return UuidCreate(&m_material_id) == RPC_S_OK;
}

bool ON_Material::ReadV4(ON_BinaryArchive& archive)
{
    int major = 0;
    int minor = 0;
    if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor))
        return false;
    bool ok = major == 1 && archive.ReadUuid(m_material_id) && archive.ReadInt(&m_material_index) &&
              archive.ReadString(m_material_name) && archive.ReadUuid(m_plugin_id) &&
              archive.ReadColor(m_ambient) && archive.ReadColor(m_diffuse) && archive.ReadColor(m_emission) &&
              archive.ReadColor(m_specular) && archive.ReadColor(m_reflection) &&
              archive.ReadColor(m_transparent);
    // Files from before December 2009 stored grey 128 as the default
    // transparent colour; it stands for "same as diffuse". An archive that
    // does not know its writer's version (0) is taken to be that old, as
    // openNURBS does.
    if (ok && archive.ArchiveOpenNURBSVersion() < kNoGreyTransparentVersion && m_transparent.Red() == 128 &&
        m_transparent.Green() == 128 && m_transparent.Blue() == 128)
        m_transparent = m_diffuse;
    ok = ok && archive.ReadDouble(&m_index_of_refraction) && archive.ReadDouble(&m_reflectivity) &&
         archive.ReadDouble(&m_shine) && archive.ReadDouble(&m_transparency);

    // The texture table: each entry is an object frame, passed over here.
    int texture_major = 0;
    int texture_minor = 0;
    if (ok && archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &texture_major, &texture_minor)) {
        if (texture_major == 1) {
            int count = 0;
            ok = archive.ReadInt(&count) && count >= 0;
            for (int i = 0; ok && i < count; ++i) {
                ON_Object* object = nullptr;
                const int rc = archive.ReadObject(&object);
                std::unique_ptr<ON_Object> owned(object);
                ok = rc > 0;
                if (const ON_Texture* texture = ON_Texture::Cast(owned.get()))
                    m_textures.push_back(*texture);
            }
        }
        if (!archive.EndRead3dmChunk())
            ok = false;
    } else {
        ok = false;
    }
    // 1.1: the library name. Later minor versions add fields this class
    // does not keep; closing the chunk passes over them.
    if (ok && minor >= 1)
        ok = archive.ReadString(m_flamingo_library);
    if (!archive.EndRead3dmChunk())
        ok = false;
    return ok;
}

namespace {

int CompareDoubles(double a, double b)
{
    const bool aNaN = std::isnan(a);
    const bool bNaN = std::isnan(b);
    if (aNaN || bNaN)
        return aNaN == bNaN ? 0 : (aNaN ? 1 : -1);
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareUnsigned(unsigned a, unsigned b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

int ON_Material::Compare(const ON_Material& other) const
{
    if (int c = m_material_index < other.m_material_index ? -1 : (other.m_material_index < m_material_index ? 1 : 0))
        return c;
    if (int c = ON_UuidCompare(m_material_id, other.m_material_id))
        return c;
    if (int c = ON_UuidCompare(m_plugin_id, other.m_plugin_id))
        return c;
    if (int c = m_material_name.String().compare(other.m_material_name.String()))
        return c < 0 ? -1 : 1;
    if (int c = m_flamingo_library.String().compare(other.m_flamingo_library.String()))
        return c < 0 ? -1 : 1;
    const ON_Color mine[] = {m_ambient, m_diffuse, m_emission, m_specular, m_reflection, m_transparent};
    const ON_Color theirs[] = {other.m_ambient, other.m_diffuse, other.m_emission,
                               other.m_specular, other.m_reflection, other.m_transparent};
    for (size_t i = 0; i < std::size(mine); ++i)
        if (int c = CompareUnsigned(mine[i], theirs[i]))
            return c;
    const double myValues[] = {m_index_of_refraction, m_reflectivity, m_shine, m_transparency};
    const double theirValues[] = {other.m_index_of_refraction, other.m_reflectivity, other.m_shine,
                                  other.m_transparency};
    for (size_t i = 0; i < std::size(myValues); ++i)
        if (int c = CompareDoubles(myValues[i], theirValues[i]))
            return c;
    return 0;
}
