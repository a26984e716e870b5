// VyvPickOperationGLSelect: picking through OpenGL's selection mode, the
// variant that works on every OpenGL version and the fallback of the others.
//
// The pick pass names every drawable with its shape number; the drawer names
// sub-elements one by one with a second name. A selection buffer that
// overflows is doubled and the pass repeated. In only-front mode only the
// nearest record survives, judged against the depth of the last frame drawn
// in the window under the pick rectangle (with a tolerance of a few depth
// steps, so that surfaces lying in the picture are kept); when the last frame
// shows a surface under the cursor, a second pass over that pixel alone
// chooses among the elements found there. Hit records with
// more than two names throw std::runtime_error "invalid name".
#pragma once

#include "core/drawer/VyvPickOperation.h"

#include <cstdint>
#include <vector>

namespace Vy {

class VyvPickOperationGLSelect : public VyvPickOperation
{
public:
    explicit VyvPickOperationGLSelect(bool onlyFront);
    ~VyvPickOperationGLSelect() override;

    static bool IsAvailableGLVersion() { return true; }
    void SyncClipSetting() override {}
    bool IsOnlyFront() const override { return m_bOnlyFront; }
    std::size_t GetSelectBufferSize() const { return m_selectBuffer.size(); }

protected:
    bool IsGLSelect() const override { return true; }
    void OnInitializeShader() override {}
    void OnInitializeBuffer() override;
    bool OnRetrieveFromBuffer() override;
    bool OnChangePrimitive() override;

private:
    // Puts back the hits of the window pass when the pass over the cursor's
    // pixel found nothing.
    void RestoreWindowHits();

    bool m_bOnlyFront;
    bool m_bNamePushed = false;
    std::vector<std::uint32_t> m_selectBuffer;
    std::vector<int> m_windowHits;
    std::vector<std::vector<unsigned>> m_windowIdLists;
};

} // namespace Vy
