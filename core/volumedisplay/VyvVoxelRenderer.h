#pragma once
// VyvVoxelRenderer: draws a voxel volume by view-aligned texture slicing.
//
// The volume (8- or 16-bit values), its segment labels and optional unit
// normals live in 3-D textures of the volume's unit cube ((0,0,0) the first
// corner, (1,1,1) the opposite one, also the texture coordinates); the volume
// and segment colour tables (256 or 65536 RGBA entries) in buffer textures.
// Exec draws a stack of screen-parallel quads back to front through a GLSL
// program (vertex shader "#version 110", fragment shaders "#version 140")
// that looks each sample up in the colour tables, applies the segment colour
// codes (141 keep, 251 segment colour with the volume's alpha, 40/150 hide,
// 41..140 volume colour with opacity (code - 40) %, 151..250 segment colour
// with opacity (code - 150) %, any other opaque white), discards what is
// fully transparent, fades samples outside the clipping sphere, shades by
// the volume gradient or the normals, and blends. The caller's model-view
// maps the unit cube onto the volume; the box clipping cuts it at voxel
// faces (index i of n stands for the plane at i / n; last acts as an
// exclusive end; -1 means no limit).
//
// GL objects belong to the renderer and are deleted by its destructor, which
// must run with the creating context current. Everything that touches GL
// needs that context current; the setters of clipping and layers do not.
//
// Errors: a GL error after an upload or at the end of Exec throws
// VyvGLException with its code (GL_OUT_OF_MEMORY 0x0505 when a texture does
// not fit; SetTextureByteLimit makes the renderer report it for textures
// above a size, as a driver would); shader build failures throw
// VyvGLSLException; a failed link that the program object reports by its
// result throws VyvGLException GL_INVALID_OPERATION (a GL error pending
// before Exec is cleared first and is not blamed on the shaders). Another
// program current when Exec starts: std::runtime_error "cannot use program
// object: other program object is working". Exec restores the attributes,
// the current program, the texture bindings and the clip planes on every
// path, so a failed Exec can be retried. User-interface thread only.

#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

#include <boost/array.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Vy {

class VyvGLSLProgramObject;
class VyvRenderingContext;

struct VyvSphereClippingData {
    ON_3dVector voxelSize;     // unit-cube coordinates to sphere coordinates, per axis
    ON_3dPoint origin;
    double radius = 0.0;       // 0 or less: no sphere clipping
    double outAlphaScale = 0.0; // opacity factor outside the sphere
};

class VyvVoxelRenderer
{
public:
    explicit VyvVoxelRenderer(int numberOfLayers = 100, bool drawFrame = false, float frameMarginRatio = 0.02f);
    virtual ~VyvVoxelRenderer();
    VyvVoxelRenderer(const VyvVoxelRenderer&) = delete;
    VyvVoxelRenderer& operator=(const VyvVoxelRenderer&) = delete;

    // data: size[0] x size[1] x size[2] values, x fastest; null (or a size
    // with a zero extent) drops the texture. A new size or element type
    // specifies the texture anew, otherwise its contents are replaced.
    void SetVolumes(const std::uint8_t* data, const std::array<std::size_t, 3>& size);
    void SetVolumes(const std::uint16_t* data, const std::array<std::size_t, 3>& size);
    void SetSegments(const std::uint8_t* data, const std::array<std::size_t, 3>& size);
    void SetSegments(const std::uint16_t* data, const std::array<std::size_t, 3>& size);
    void SetNormals(const ON_3fVector* normals, const std::size_t size[3]);
    void SetVolumeColors(const boost::array<ON_Color, 256>& colors);
    void SetVolumeColors(const boost::array<ON_Color, 65536>& colors);
    void SetSegmentColors(const boost::array<ON_Color, 256>& colors);
    void SetSegmentColors(const boost::array<ON_Color, 65536>& colors);

    void SetBoxClippingData(const int first[3], const int last[3]);
    void GetBoxClippingData(int first[3], int last[3]) const;
    void SetSphereClippingData(const VyvSphereClippingData& data) { m_sphere = data; }
    std::array<std::size_t, 3> GetVolumeDataSize() const { return m_volumeSize; }
    std::array<std::size_t, 3> GetSegmentDataSize() const { return m_segmentSize; }
    bool IsVolume8Bit() const { return m_volume8Bit; }
    int GetNumberOfLayers() const { return m_layers; }
    void SetNumberOfLayers(int layers) { m_layers = layers; }
    // The kind of the linked program (1..6), 0 before the first build.
    int GetProgramKind() const { return m_programKind; }

    // GL 3.0 and GLSL 1.40 or later on the current context.
    static bool IsAvailableGLVersion();
    // Textures of more bytes than this are refused with GL_OUT_OF_MEMORY
    // before GL sees them; 0 (the default) leaves the decision to the driver.
    static void SetTextureByteLimit(std::size_t bytes);

    void Exec(VyvRenderingContext* context);

protected:
    void InitShader();
    void CalcBoundingBox(float& xmin, float& xmax, float& ymin, float& ymax, float& zmin, float& zmax) const;
    void EnableClipPlane();
    void DisableClipPlane();
    void DrawFrame();

private:
    struct TextureFormat;
    void UploadTexture(unsigned& texture, std::array<std::size_t, 3>& stored, unsigned& storedFormat,
                       const void* data, const std::array<std::size_t, 3>& size, const TextureFormat& format);
    void UploadColors(unsigned& texture, unsigned& buffer, const ON_Color* colors, std::size_t count);

    unsigned m_volumeTexture = 0;
    unsigned m_volumeColorTexture = 0;
    unsigned m_volumeColorBuffer = 0;
    unsigned m_segmentTexture = 0;
    unsigned m_segmentColorTexture = 0;
    unsigned m_segmentColorBuffer = 0;
    unsigned m_normalTexture = 0;
    std::array<std::size_t, 3> m_volumeSize{};
    std::array<std::size_t, 3> m_segmentSize{};
    std::array<std::size_t, 3> m_normalSize{};
    unsigned m_volumeFormat = 0;
    unsigned m_segmentFormat = 0;
    unsigned m_normalFormat = 0;
    bool m_volume8Bit = true;
    int m_layers;
    int m_programKind = 0;
    std::shared_ptr<VyvGLSLProgramObject> m_program;
    bool m_shading = true;
    bool m_drawFrame;
    float m_frameMargin;
    VyvSphereClippingData m_sphere;
    int m_boxFirst[3] = {-1, -1, -1};
    int m_boxLast[3] = {-1, -1, -1};
};

} // namespace Vy
