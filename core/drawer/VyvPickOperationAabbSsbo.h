// VyvPickOperationAabbSsbo: picking of everything inside the rectangle, front
// and back, through geometry shaders (GL 4.3).
//
// Every drawable is drawn through a program whose geometry shader tests each
// primitive against the clip volume that the pick rectangle was mapped onto
// (in homogeneous clip coordinates: a point is inside when |x|, |y|, |z| < w
// and w > 0; segments and triangles are clipped against w +- x, w +- y,
// w +- z and, with user clip planes, the clip distances). A primitive inside
// bumps an atomic counter; for element picks its id is also written to a
// storage buffer at the counter's position. Nothing is rasterised. After each
// drawable the counter is read and turned into hit entries and id ranges; the
// storage buffer is read back before a drawable could write past its end and
// before it is ever reallocated, and at the end of the pass. Quads
// (PRIMITIVE_QUAD) are drawn as GL_LINES_ADJACENCY (GetQuadMode) and tested
// as four-cornered polygons. Faces that face culling drops are not counted.
#pragma once

#include "core/drawer/VyvPickOperation.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace Vy {

class VyvGLSLProgramObject;

class VyvPickOperationAabbSsbo : public VyvPickOperation
{
public:
    VyvPickOperationAabbSsbo();
    ~VyvPickOperationAabbSsbo() override;

    static bool IsAvailableGLVersion();
    void SyncClipSetting() override;
    bool IsOnlyFront() const override { return false; }
    // The storage buffer's capacity in ids (1 until the first growth).
    std::uint32_t GetStorageCapacity() const { return m_nStorageCapacity; }
    // Sets the capacity the next growth starts from (tests of read-backs
    // near the end of the buffer).
    void SetInitialStorageCapacity(std::uint32_t capacity) { m_nFirstGrowth = capacity; }

protected:
    bool IsGLSelect() const override { return false; }
    void OnInitializeShader() override;
    void OnInitializeBuffer() override;
    bool OnRetrieveFromBuffer() override;
    bool OnChangePrimitive() override;

private:
    void ChangeCurrentPO();
    void PrepairBuffer();
    void RetrieveFromBuffer(bool final);
    // The windings on the screen that face culling drops now (bit 0
    // anticlockwise, bit 1 clockwise).
    static std::uint32_t CulledWindings();
    void ReadBackRanges();

    std::array<std::shared_ptr<VyvGLSLProgramObject>, 8> m_programs;
    std::shared_ptr<VyvGLSLProgramObject> m_pCurrentProgram;
    std::shared_ptr<std::uint32_t> m_pCounterBuffer;
    std::shared_ptr<std::uint32_t> m_pStorageBuffer;
    std::shared_ptr<std::uint32_t> m_pParamBuffer;
    bool m_bClip = false;
    std::uint32_t m_nRecordingShape = 0;
    bool m_bContinueFirstRange = false;
    std::uint32_t m_nStartCount = 0;
    int m_nParamOffset = 0;
    int m_nParamPortion = 0;
    std::uint32_t m_nParamCull = 0;
    std::vector<std::uint32_t> m_rangeEnds;
    std::uint32_t m_nStorageCapacity = 1;
    std::uint32_t m_nFirstGrowth = 0x100000;
};

} // namespace Vy
