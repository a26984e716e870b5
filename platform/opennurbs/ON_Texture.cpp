/*
 * Stores a texture as a single versioned chunk and restores it from one. Write and Read go through
 * the same fields in the same order, and that shared order is the whole format, since nothing in
 * the record labels a field. Values the class has no member for are written as constants and read
 * into locals that are then dropped, so reading a record and writing it again resets them.
 */
#include "platform/opennurbs/ON_Texture.h"

#include "platform/opennurbs/ON_3dmTypecodes.h"
#include "platform/opennurbs/ON_BinaryArchive.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Interval.h"
#include "platform/opennurbs/ON_Xform.h"

ON_OBJECT_IMPLEMENT(ON_Texture, ON_Object, "D6FF106D-329B-4f29-97E2-FD282A618020")

namespace {

constexpr unsigned int kUnsetColor = 0xFFFFFFFFu;

} // namespace

bool ON_Texture::Write(ON_BinaryArchive& archive) const
{
    if (!archive.BeginWrite3dmChunk(TCODE_ANONYMOUS_CHUNK, 1, 0))
        return false;
    // Mapping channel 1, linear min and mag filters, repeating u, v and w.
    const int filters_and_wraps[5] = {1, 1, 0, 0, 0};
    // The && chain stops at the first failed write, so no later field lands in the place of a
    // missing one.
    bool ok = archive.WriteUuid(m_texture_id) && archive.WriteInt(1) && archive.WriteString(m_filename) &&
              archive.WriteBool(m_bOn) && archive.WriteInt(static_cast<int>(m_type)) &&
              archive.WriteInt(static_cast<int>(m_mode)) && archive.WriteInt(5, filters_and_wraps) &&
              archive.WriteXform(ON_Xform::IdentityTransformation) && archive.WriteColor(ON_Color(kUnsetColor)) &&
              archive.WriteColor(ON_Color(kUnsetColor)) && archive.WriteUuid(m_transparency_texture_id) &&
              archive.WriteInterval(ON_Interval(0.0, 1.0));
    // Blending: constant alpha 1 and the alpha factors 1, 1, 0, 0; black
    // constant colour and the colour factors 1, 1, 0, 0; order 0.
    const double alpha[5] = {1.0, 1.0, 1.0, 0.0, 0.0};
    const double rgb[4] = {1.0, 1.0, 0.0, 0.0};
    ok = ok && archive.WriteDouble(5, alpha) && archive.WriteColor(ON_Color(0, 0, 0)) && archive.WriteDouble(4, rgb) &&
         archive.WriteInt(0);
    // The chunk is ended before ok is looked at; with the operands the other way round, a failed
    // field would leave the chunk open.
    return archive.EndWrite3dmChunk() && ok;
}

bool ON_Texture::Read(ON_BinaryArchive& archive)
{
    *this = ON_Texture();
    int major = 0;
    int minor = 0;
    // When no chunk can be opened, the object keeps the defaults just assigned.
    if (!archive.BeginRead3dmChunk(TCODE_ANONYMOUS_CHUNK, &major, &minor))
        return false;
    int channel = 0;
    int type = 0;
    int mode = 0;
    int filters_and_wraps[5] = {};
    ON_Xform uvw;
    ON_Color border;
    ON_Color transparent;
    ON_Interval bump_scale;
    double alpha[5] = {};
    ON_Color constant_rgb;
    double rgb[4] = {};
    int order = 0;
    // The major version is tested first, so a record of another major version has no field read,
    // yet its chunk is still ended below.
    bool ok = major == 1 && archive.ReadUuid(m_texture_id) && archive.ReadInt(&channel) &&
              archive.ReadString(m_filename) && archive.ReadBool(&m_bOn) && archive.ReadInt(&type) &&
              archive.ReadInt(&mode) && archive.ReadInt(5, filters_and_wraps) && archive.ReadXform(uvw) &&
              archive.ReadColor(border) && archive.ReadColor(transparent) &&
              archive.ReadUuid(m_transparency_texture_id) && archive.ReadInterval(bump_scale) &&
              archive.ReadDouble(5, alpha) && archive.ReadColor(constant_rgb) && archive.ReadDouble(4, rgb) &&
              archive.ReadInt(&order);
    // The range test comes before the cast so that m_type holds only named values: 3 is kept, 4 or
    // -1 becomes no_texture_type. If reading stopped before this field, type is still 0 and gives
    // the same result.
    m_type = type >= bitmap_texture && type <= transparency_texture ? static_cast<TYPE>(type) : no_texture_type;
    m_mode = mode >= modulate_texture && mode <= decal_texture ? static_cast<MODE>(mode) : no_texture_mode;
    return archive.EndRead3dmChunk() && ok;
}
