/*
 * Runs the part of a pick that its variants share: it chooses a variant, opens the drawing, sets
 * the projection and turns hits into records. Shapes are known by a running number that is counted
 * afresh in each pass, so both passes must offer the drawables to PickShape in the same order. The
 * pick pass leaves these numbers in m_hits, negative where a list in m_idLists tells which
 * elements were hit, and the retrieve pass walks both in step. While EndPick answers false the
 * drawing stays open in t_pickDrawing, so the caller must repeat the pass or call AbortPick.
 */
#include "core/drawer/VyvPickOperation.h"

#include "core/base/SystemUtil.h"
#include "core/model/VymInstance.h"
#include "core/model/VymShape.h"
#include "core/render/VyvGLSLException.h"
#include "core/drawer/VyvModelDrawer.h"
#include "core/render/VyvRenderingContext.h"
#include "core/drawer/VyvPickOperationAabbSsbo.h"
#include "core/drawer/VyvPickOperationColorFbo.h"
#include "core/drawer/VyvPickOperationGLSelect.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "platform/mfc/CDC.h"
#include "platform/mfc/CWnd.h"

#include <GL/glew.h>
#include <boost/shared_ptr.hpp>

#include <stdexcept>

namespace Vy {

namespace {

// Begins drawing on the target's window context with a DC of its window,
// keeping the GL state; Close ends it again.
struct ViewDrawing {
    boost::shared_ptr<CDC> dc;
    VyvRenderingContext* context = nullptr;

    void Open(const VyvPickTarget& target)
    {
        context = target.context ? target.context() : nullptr;
        if (!context)
            throw std::runtime_error("the view has no rendering context");
        dc = GetAutoReleaseDC(target.window);
        if (!context->BeginDraw(dc.get(), true))
            throw std::runtime_error("cannot make the view's rendering context current");
    }
    void Close()
    {
        // Does nothing when Open was not called or Close already ran. Create relies on this when
        // it works inside a drawing that someone else opened.
        if (context && dc)
            context->EndDraw(dc.get(), false);
        context = nullptr;
        dc.reset();
    }
};

// The drawing that BeginPick opened, ended by EndPick (one per thread: picks
// run on the user-interface thread, one at a time).
thread_local ViewDrawing t_pickDrawing;

} // namespace

// Defaulted here and not in the header, which only forward-declares VyvSelectionInfo: the vector
// member needs the complete type to copy or destroy its elements.
VyvPickOperation::VyvPickOperation() = default;
VyvPickOperation::VyvPickOperation(const VyvPickOperation&) = default;
VyvPickOperation& VyvPickOperation::operator=(const VyvPickOperation&) = default;
VyvPickOperation::~VyvPickOperation() = default;

std::shared_ptr<VyvPickOperation> VyvPickOperation::Create(VyvPickTarget target, bool onlyFront, bool forceGLSelect)
{
    // The first round tries the preferred variant and the second the selection buffer. Only a
    // VyvGLSLException leads to the second round; other exceptions close the drawing and leave at
    // once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        ViewDrawing drawing;
        // The version queries and shader builds below need a current context, so one is opened
        // unless a drawing is already running.
        const bool began = !VyvRenderingContext::IsDrawing();
        try {
            if (began)
                drawing.Open(target);
            std::shared_ptr<VyvPickOperation> op;
            if (forceGLSelect)
                op = std::make_shared<VyvPickOperationGLSelect>(onlyFront);
            else if (onlyFront)
                op = attempt == 0 && VyvPickOperationColorFbo::IsAvailableGLVersion()
                         ? std::shared_ptr<VyvPickOperation>(std::make_shared<VyvPickOperationColorFbo>())
                         : std::make_shared<VyvPickOperationGLSelect>(true);
            else
                op = attempt == 0 && VyvPickOperationAabbSsbo::IsAvailableGLVersion()
                         ? std::shared_ptr<VyvPickOperation>(std::make_shared<VyvPickOperationAabbSsbo>())
                         : std::make_shared<VyvPickOperationGLSelect>(false);
            op->m_target = target;
            op->OnInitializeShader();
            drawing.Close();
            return op;
        } catch (const VyvGLSLException&) {
            drawing.Close();
        } catch (...) {
            drawing.Close();
            throw;
        }
    }
    throw std::runtime_error("cannnot create pick operation");
}

void VyvPickOperation::BeginPick(const CRect& rect, const VycPickFilter* filter)
{
    m_rcPick = rect;
    m_pFilter = filter;
    m_nPass = 0;
    m_nShapeNumber = 0;
    m_ePrimitive = PRIMITIVE_NONE;
    m_nPrimitiveIdOffset = 0;
    m_nElementCount = 0;
    m_hits.clear();
    m_idLists.clear();

    CRect client;
    m_target.window->GetClientRect(&client);
    if (m_bCentrePixelPass) {
        // The narrowed rectangle is one pixel: a pick rectangle of (10, 20, 15, 25) has its centre
        // at (12, 22) and gives (12, 22, 13, 23).
        const CPoint centre = m_rcPick.CenterPoint();
        m_rcClipped.IntersectRect(CRect(centre.x, centre.y, centre.x + 1, centre.y + 1), client);
    } else {
        m_rcClipped.IntersectRect(m_rcPick, client);
    }
    if (m_rcClipped.IsRectEmpty())
        return;

    // Three cases: no drawing yet, so one is opened with the pick projection; a drawing of someone
    // else, whose matrices are kept; or a repeated pass in our own drawing, which needs a new
    // projection only when the rectangle shrank.
    if (!VyvRenderingContext::IsDrawing()) {
        t_pickDrawing.Open(m_target);
        SetupPickMatrix(client);
        m_bOwnPickMatrix = true;
    } else if (!t_pickDrawing.context) {
        // A pick inside someone else's drawing: end the view's context at the
        // end as well.
        t_pickDrawing.context = GetTargetContext();
        t_pickDrawing.dc = GetAutoReleaseDC(m_target.window);
        m_bOwnPickMatrix = false;
    } else if (m_bCentrePixelPass && m_bOwnPickMatrix) {
        // A repeated pass over the cursor's pixel alone.
        SetupPickMatrix(client);
    }
    VyvRenderingContext* context = GetTargetContext();
    // Read after the pick projection went in, so these are the matrices the pass starts with.
    // EndPick and AbortPick set them again after the model was drawn.
    m_xfModelView = context->GetModelViewMatrix();
    m_xfProjection = context->GetProjectionMatrix();
    m_rcViewport = context->GetViewport();
    OnInitializeBuffer();
    glDisable(GL_BLEND);
}

void VyvPickOperation::SetupPickMatrix(const CRect& client)
{
    ON_Xform modelView, projection;
    double zNear = 0.0, zFar = 0.0;
    if (!m_target.projector || !m_target.projector(modelView, projection, zNear, zFar))
        throw std::runtime_error("the view has no projection");
    // Maps the clipped pick rectangle onto the whole device square (x and y
    // only); the viewport is the clipped rectangle's size.
    const CRect& r = m_rcClipped;
    const double cw = client.Width(), ch = client.Height();
    // The cursor's pixel is asked about at its centre, as a fragment there is
    // drawn: a selection pass over the whole pixel would also hit the
    // neighbour whose edge crosses the pixel beside its centre.
    const double narrow = m_bCentrePixelPass ? 1.0 / 16.0 : 1.0;
    const double rw = r.Width() * narrow, rh = r.Height() * narrow;
    ON_Xform pick = ON_Xform::IdentityTransformation;
    // For an 800 x 600 client and the rectangle (398, 298, 403, 303) the scales are 800 / 5 = 160
    // and 600 / 5 = 120. The offsets are (400 - 400.5) / 400 * 160 = -0.2 and (300.5 - 300) / 300
    // * 120 = 0.2. The left edge, at -0.005 on the device square, so lands on -0.8 - 0.2 = -1. The
    // y terms are swapped because window y runs down.
    pick[0][0] = cw / rw;
    pick[1][1] = ch / rh;
    pick[0][3] = (0.5 * (client.left + client.right) - 0.5 * (r.left + r.right)) / (0.5 * cw) * pick[0][0];
    pick[1][3] = (0.5 * (r.top + r.bottom) - 0.5 * (client.top + client.bottom)) / (0.5 * ch) * pick[1][1];
    // The pick matrix stands on the left because it acts on the projected coordinates. The
    // viewport keeps the whole pixel size even when the projection was narrowed.
    GetTargetContext()->SetupMatrix(modelView, pick * projection, CRect(0, 0, r.Width(), r.Height()), nullptr);
}

bool VyvPickOperation::EndPick()
{
    // BeginPick returned early for an empty rectangle, so there is no variant data to read.
    if (m_rcClipped.IsRectEmpty())
        return true;
    GetTargetContext()->SetQuadMode(GL_QUADS);
    glEnable(GL_BLEND);
    bool complete = false;
    try {
        complete = OnRetrieveFromBuffer();
    } catch (...) {
        t_pickDrawing.Close();
        throw;
    }
    // The drawing is left open on purpose here: the next BeginPick finds it in t_pickDrawing and
    // goes on in it.
    if (!complete)
        return false;
    GetTargetContext()->SetupMatrix(m_xfModelView, m_xfProjection, m_rcViewport, nullptr);
    t_pickDrawing.Close();
    return true;
}

void VyvPickOperation::AbortPick() noexcept
{
    m_bCentrePixelPass = false;
    m_nQuadMode = GL_QUADS;
    if (VyvRenderingContext* context = GetTargetContext())
        context->SetQuadMode(GL_QUADS);
    m_hits.clear();
    m_idLists.clear();
    if (m_rcClipped.IsRectEmpty() || !VyvRenderingContext::IsDrawing()) {
        t_pickDrawing.Close();
        return;
    }
    try {
        GLint mode = GL_RENDER;
        glGetIntegerv(GL_RENDER_MODE, &mode);
        // In selection or feedback mode nothing reaches the frame buffer, so later drawing would
        // stay invisible without this.
        if (mode != GL_RENDER)
            glRenderMode(GL_RENDER);
        glUseProgramObjectARB(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDepthFunc(GL_LESS);
        glEnable(GL_BLEND);
        GetTargetContext()->SetupMatrix(m_xfModelView, m_xfProjection, m_rcViewport, nullptr);
    } catch (...) {
    }
    // A separate try block, so that the drawing is closed even when restoring the GL state threw.
    try {
        t_pickDrawing.Close();
    } catch (...) {
    }
}

void VyvPickOperation::BeginRetrieve()
{
    // Counting restarts at zero, so the same drawing gives each shape the number it had in the
    // pick pass.
    m_nPass = 1;
    m_nShapeNumber = 0;
    m_results.clear();
    m_idListCursor = 0;
}

bool VyvPickOperation::PickShape(boost::intrusive_ptr<VymShape> shape, Primitive primitive, unsigned elementCount,
                                 VyvModelDrawer* drawer, unsigned primitiveIdOffset)
{
    // Numbers start at 1, which leaves the sign free to mark a partial hit. A null shape keeps the
    // number, so its batch counts towards the shape before it.
    if (shape)
        ++m_nShapeNumber;
    m_ePrimitive = primitive;
    m_nPrimitiveIdOffset = static_cast<int>(primitiveIdOffset);
    m_nElementCount = elementCount;
    if (m_nPass == 0) {
        if (m_rcClipped.IsRectEmpty() || !OnChangePrimitive())
            return false;
        // The drawable's quads go in the mode the variant can test.
        GetTargetContext()->SetQuadMode(m_nQuadMode);
        return true;
    }
    if (!shape)
        return false;
    // Hits are in drawing order, so the number of records made so far is the index of the next
    // hit. With m_hits {2, -5}, shape 2 gets a record without a portion, and shape 5 takes the
    // first id list.
    const std::size_t i = m_results.size();
    if (i < m_hits.size() && static_cast<unsigned>(std::abs(m_hits[i])) == m_nShapeNumber) {
        VyvSelectionInfo record(m_instancePath, shape);
        if (m_hits[i] < 0) {
            if (m_idListCursor >= m_idLists.size())
                throw std::runtime_error("invalid selection portion");
            if (m_nElementCount != 0 && drawer)
                record.m_portion = drawer->OnCreateShapeSelectionPortion(shape, m_idLists[m_idListCursor], m_pFilter);
            // Moves on even when no portion was built, or the next partial hit would get this
            // shape's ids.
            ++m_idListCursor;
        }
        m_results.push_back(std::move(record));
    }
    return false;
}

void VyvPickOperation::EndRetrieve(std::vector<VyvSelectionInfo>& out)
{
    out.swap(m_results);
    m_results.clear();
    m_hits.clear();
    m_idLists.clear();
    // The filter is a plain pointer that the retrieve pass still hands to the drawer, so it must
    // live until here.
    m_pFilter = nullptr;
}

void VyvPickOperation::PushInstance(boost::intrusive_ptr<VymInstance> instance)
{
    m_instancePath.push_back(std::move(instance));
}

void VyvPickOperation::PopInstance(boost::intrusive_ptr<VymInstance>)
{
    // The argument is ignored and the last entry goes, so pushes and pops must nest. BeginPick
    // does not clear the path.
    if (!m_instancePath.empty())
        m_instancePath.pop_back();
}

CRect VyvPickOperation::GetOriginalPickRect() const
{
    CRect client;
    m_target.window->GetClientRect(&client);
    const int h = client.Height();
    // In a client 600 high, top 298 and bottom 303 become 297 and 302, so the top member holds the
    // lower GL edge.
    return CRect(m_rcClipped.left, h - m_rcClipped.bottom, m_rcClipped.right, h - m_rcClipped.top);
}

std::optional<std::size_t> VyvPickOperation::CentrePixelIndex() const
{
    const CPoint centre = m_rcPick.CenterPoint();
    if (!m_rcClipped.PtInRect(centre))
        return std::nullopt;
    const std::size_t column = static_cast<std::size_t>(centre.x - m_rcClipped.left);
    // Rows count from the bottom: in the clipped rectangle (398, 298, 403, 303) the centre (400,
    // 300) has column 2 and row 303 - 1 - 300 = 2, so its index is 2 * 5 + 2 = 12.
    const std::size_t row = static_cast<std::size_t>(m_rcClipped.bottom - 1 - centre.y);
    return row * static_cast<std::size_t>(m_rcClipped.Width()) + column;
}

} // namespace Vy
