#include "core/drawer/VyvPickOperationGLSelect.h"

#include "core/render/VyvRenderingContext.h"

#include <GL/glew.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>

namespace Vy {

namespace {
constexpr std::uint32_t kNoElement = 0xFFFFFFFFu;
// Depth differences of up to this many steps of a 24-bit depth buffer count
// as equal: the selection depths are computed from the clipped vertices and
// the depth buffer from the rasterised fragments, which differ slightly.
constexpr double kDepthTolerance = 16.0 / 16777215.0;
} // namespace

VyvPickOperationGLSelect::VyvPickOperationGLSelect(bool onlyFront)
    : m_bOnlyFront(onlyFront), m_selectBuffer(0x80000, 0)
{
}

VyvPickOperationGLSelect::~VyvPickOperationGLSelect() = default;

void VyvPickOperationGLSelect::OnInitializeBuffer()
{
    glSelectBuffer(static_cast<GLsizei>(m_selectBuffer.size()), m_selectBuffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    m_bNamePushed = false;
}

bool VyvPickOperationGLSelect::OnChangePrimitive()
{
    if (m_bNamePushed)
        glPopName();
    glPushName(m_nShapeNumber);
    m_bNamePushed = true;
    return true;
}

bool VyvPickOperationGLSelect::OnRetrieveFromBuffer()
{
    if (m_bNamePushed) {
        glPopName();
        m_bNamePushed = false;
    }
    const GLint hits = glRenderMode(GL_RENDER);
    if (hits < 0) {
        m_selectBuffer.assign(m_selectBuffer.size() * 2, 0);
        return false;
    }
    const bool centrePass = m_bCentrePixelPass;
    m_bCentrePixelPass = false;
    if (hits == 0) {
        if (centrePass)
            RestoreWindowHits();
        return true;
    }

    // The visible depth under the rectangle in the last frame (0 when only
    // background shows there).
    double bound = 0.0;
    bool surfaceUnderCursor = false;
    const CRect rect = GetOriginalPickRect();
    const bool onlyFront = IsOnlyFront() && !rect.IsRectEmpty();
    if (onlyFront) {
        std::vector<float> depths;
        GetTargetContext()->GetPixelDepths(rect, depths);
        for (float d : depths)
            if (d < 1.0f)
                bound = std::max(bound, static_cast<double>(d));
        if (bound > 0.0)
            bound += kDepthTolerance;
        const std::optional<std::size_t> centre = CentrePixelIndex();
        surfaceUnderCursor = centre && *centre < depths.size() && depths[*centre] < 1.0f;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
    pairs.reserve(onlyFront ? 1 : static_cast<std::size_t>(hits) / 2);
    std::size_t at = 0;
    const std::size_t size = m_selectBuffer.size();
    for (GLint h = 0; h < hits; ++h) {
        if (at + 3 > size)
            break;
        const std::uint32_t names = m_selectBuffer[at];
        const std::uint32_t minDepth = m_selectBuffer[at + 1];
        const std::uint32_t* name = &m_selectBuffer[at + 3];
        at += 3 + names;
        if (at > size)
            break;
        if (onlyFront) {
            const double depth = minDepth / 4294967295.0;
            if (depth > bound)
                continue;
            pairs.clear();
            bound = depth;
        }
        switch (names) {
        case 0: break;
        case 1: pairs.emplace_back(name[0], kNoElement); break;
        case 2: pairs.emplace_back(name[0], name[1]); break;
        default: throw std::runtime_error("invalid name");
        }
    }

    if (pairs.size() <= 2048 || std::thread::hardware_concurrency() < 2)
        std::sort(pairs.begin(), pairs.end());
    else
        tbb::parallel_sort(pairs.begin(), pairs.end());

    for (const auto& [shape, element] : pairs) {
        if (m_hits.empty() || static_cast<std::uint32_t>(std::abs(m_hits.back())) != shape) {
            m_hits.push_back(static_cast<int>(shape));
            if (element == kNoElement)
                continue;
            m_hits.back() = -m_hits.back();
            m_idLists.emplace_back();
        }
        if (element == kNoElement)
            continue;
        if (m_hits.back() > 0) {
            // Element hits after the shape's whole hit: those sort first, so
            // this cannot happen; keep the entry whole.
            continue;
        }
        m_idLists.back().push_back(element);
    }
    if (centrePass) {
        if (m_hits.empty())
            RestoreWindowHits();
        return true;
    }
    // Records only say that an element reaches into the window, not where:
    // when something shows under the cursor, the element there is the one
    // the user points at, so a pass over that pixel alone decides. The
    // window's own choice stays for points and lines beside the cursor.
    if (onlyFront && surfaceUnderCursor && !m_hits.empty() && CanNarrowToCentrePixel()) {
        m_windowHits.swap(m_hits);
        m_windowIdLists.swap(m_idLists);
        m_bCentrePixelPass = true;
        return false;
    }
    return true;
}

void VyvPickOperationGLSelect::RestoreWindowHits()
{
    m_hits.swap(m_windowHits);
    m_idLists.swap(m_windowIdLists);
    m_windowHits.clear();
    m_windowIdLists.clear();
}

} // namespace Vy
