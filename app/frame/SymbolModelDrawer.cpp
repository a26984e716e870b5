#include "app/frame/SymbolModelDrawer.h"

#include "core/model/PlaneSymbol.h"
#include "core/drawer/SymbolPickFilter.h"
#include "app/frame/CMainFrame.h"
#include "core/model/RuntimeClassDownCast.h"
#include "core/model/VymModel.h"
#include "core/model/VymPointSet.h"
#include "core/render/VyvRenderingContext.h"
#include "core/drawer/VyvPickOperation.h"
#include "core/drawer/VyvSelectionInfo.h"
#include "platform/opennurbs/ON_Line.h"
#include "ui/VoxelDialog.h"

#include <GL/glew.h>

#include <memory>
#include <vector>

namespace Vy {

namespace {

// Up to this many triangles or points everything is drawn while screening;
// of the rest one in kDivisor.
constexpr unsigned kScreeningThreshold = 1000000;
constexpr unsigned kScreeningDivisor = 100;
// The palette's alpha code of a hidden segment, and the code that gives the
// segment's colour with the shape's own alpha.
constexpr int kHiddenSegmentCode = 40;
constexpr int kSegmentColourOwnAlphaCode = 251;

class MyScreeningOperator final : public VyvModelDrawer::ScreeningOperator
{
public:
    unsigned GetScreeningCount(int kind, bool, unsigned total) const override
    {
        return SymbolModelDrawer::ScreenedCount(kind, total);
    }
};

// The cache of a drawn plane symbol: the rectangle drawn and, for a symbol
// sized from the model, the model box it was sized from.
struct PlaneSymbolDisplayCache final : VyvModelDrawer::DisplayCache
{
    ON_BoundingBox m_modelBox;
    VyuLimitPlane m_plane;

protected:
    bool IsValid(const VymShape* shape) const override
    {
        if (m_modelBox.IsValid())
        {
            ON_BoundingBox box;
            const VymModel* model = shape->GetModel();
            if (!model || !model->GetBoundingBox(box, true, true))
                return false;
            if (box.m_min != m_modelBox.m_min || box.m_max != m_modelBox.m_max)
                return false;
        }
        return DisplayCache::IsValid(shape);
    }
};

struct PlaneSymbolDisplayCacheCreator final : VyvModelDrawer::DisplayCacheCreator
{
    VyvModelDrawer::DisplayCache* Create(const VymShape* shape) override
    {
        auto cache = std::make_unique<PlaneSymbolDisplayCache>();
        cache->SetData(shape);
        return cache.release();
    }
};

// The rectangle drawn for a symbol: its own, or, when it has no size at all,
// a square as wide as the model box's diagonal about the point of the plane
// nearest the box centre.
void FillCache(PlaneSymbolDisplayCache& cache, const PlaneSymbol& symbol)
{
    cache.m_plane = symbol.GetPlane();
    if (cache.m_plane.Width() != 0.0 || cache.m_plane.Height() != 0.0)
        return;
    const VymModel* model = symbol.GetModel();
    if (!model || !model->GetBoundingBox(cache.m_modelBox, true, true))
        return;
    const double diagonal = cache.m_modelBox.Diagonal().Length();
    cache.m_plane.SetWidth(diagonal);
    cache.m_plane.SetHeight(diagonal);
    double s = 0.0;
    double t = 0.0;
    if (cache.m_plane.ClosestPointTo(cache.m_modelBox.Center(), &s, &t))
    {
        cache.m_plane.origin = cache.m_plane.PointAt(s, t);
        cache.m_plane.UpdateEquation();
    }
}

std::vector<ON_Line> GridLines(const VyuLimitPlane& plane, uint64_t inner)
{
    const double w = plane.Width();
    const double h = plane.Height();
    std::vector<ON_Line> lines;
    lines.reserve(static_cast<size_t>(2 * inner + 4));
    for (uint64_t j = 0; j <= inner + 1; ++j)
    {
        const double d = static_cast<double>(j) / static_cast<double>(inner + 1) - 0.5;
        lines.emplace_back(plane.PointAt(-w / 2, d * h), plane.PointAt(w / 2, d * h));
        lines.emplace_back(plane.PointAt(d * w, -h / 2), plane.PointAt(d * w, h / 2));
    }
    return lines;
}

const VyUI::VoxelDialog* SegmentPalette()
{
    CMainFrame* frame = GetMainFrame();
    return frame ? &frame->GetVoxelPalette() : nullptr;
}

} // namespace

unsigned SymbolModelDrawer::ScreenedCount(int kind, unsigned count)
{
    switch (kind)
    {
    case 0:
    case 1:
        if (count <= kScreeningThreshold)
            return count;
        return kScreeningThreshold + (count - kScreeningThreshold) / kScreeningDivisor;
    case 2:
        return count / 10;
    default:
        return count;
    }
}

SymbolModelDrawer::SymbolModelDrawer() = default;

SymbolModelDrawer::~SymbolModelDrawer() = default;

void SymbolModelDrawer::Initialize()
{
    VyvModelDrawer::Initialize();
    SetScreeningOperator(std::make_shared<MyScreeningOperator>());
}

std::wstring SymbolModelDrawer::CreateHighligtedElementText(const VyvSelectionInfo& element, bool body) const
{
    if (body)
        return VyvModelDrawer::CreateHighligtedElementText(element, body);
    boost::optional<uint16_t> segment;
    if (auto* symbol = RuntimeClassDownCast<PlaneSymbol>(element.m_shape.get()))
        segment = symbol->GetSegmentId();
    else if (auto* points = RuntimeClassDownCast<VymPointSet>(element.m_shape.get()))
        if (points->GetSegments().size() == 1 && !element.m_portion)
            segment = points->GetSegments().front();
    if (segment)
        if (const VyUI::VoxelDialog* palette = SegmentPalette())
            if (const auto* data = palette->GetSegmentData(*segment))
                return data->name;
    return VyvModelDrawer::CreateHighligtedElementText(element, body);
}

void SymbolModelDrawer::OnDrawShape(boost::intrusive_ptr<VymShape> shape)
{
    if (RuntimeClassDownCast<PlaneSymbol>(shape.get()))
        OnDrawPlaneSymbol(shape);
    else
        VyvModelDrawer::OnDrawShape(shape);
}

void SymbolModelDrawer::OnDrawPlaneSymbol(boost::intrusive_ptr<VymShape> shape)
{
    if (m_pPickOperation || IsDrawingSelectedElement())
    {
        DrawPlaneSymbol(shape.get());
        return;
    }
    DisplayObject object;
    object.m_dOrder = 0.0;
    object.m_ModelViewMatrix = m_pRC->CurrentModelViewMatrix();
    object.m_Xform = m_Xform;
    object.m_pObject = shape.get();
    object.m_pDrawer = this;
    object.m_Function = [](VyvModelDrawer* drawer, const VymShape* symbol) {
        static_cast<SymbolModelDrawer*>(drawer)->DrawPlaneSymbol(symbol);
    };
    PushDisplayObject(object);
}

void SymbolModelDrawer::DrawPlaneSymbol(const VymShape* shape)
{
    if (!StampShape(shape))
        return;
    const auto& symbol = static_cast<const PlaneSymbol&>(*shape);
    if (m_pPickOperation)
    {
        const auto* filter = dynamic_cast<const SymbolPickFilter*>(m_pPickOperation->GetFilter());
        if (!filter || !filter->m_bPickSymbol)
            return;
        // The rectangle is one quad, which the pick operation takes as such.
        if (!m_pPickOperation->PickShape(boost::intrusive_ptr<VymShape>(const_cast<VymShape*>(shape)),
                                         VyvPickOperation::PRIMITIVE_QUAD, 0, this, 0))
            return;
    }

    auto* cache = dynamic_cast<PlaneSymbolDisplayCache*>(FindLinkedDisplayCache(shape));
    if (!cache)
    {
        PlaneSymbolDisplayCacheCreator creator;
        cache = static_cast<PlaneSymbolDisplayCache*>(LinkDisplayCache(shape, &creator));
        FillCache(*cache, symbol);
    }

    ON_Color color = symbol.GetColor();
    if (const boost::optional<uint16_t> segment = symbol.GetSegmentId())
    {
        ON_Color entry = GetSegmentColorTable()[*segment];
        if (entry.Alpha() != kHiddenSegmentCode)
            entry.SetAlpha(kSegmentColourOwnAlphaCode);
        color = DecodeSegmentColor(symbol.GetColor(), entry);
        if (color.Alpha() == 0)
            return;
    }

    struct Restore
    {
        VyvRenderingContext* rc;
        ~Restore()
        {
            rc->EnableLighting();
            rc->EnableDepthTest();
        }
    } restore{m_pRC};
    m_pRC->DisableLighting();
    const float r = static_cast<float>(color.FractionRed());
    const float g = static_cast<float>(color.FractionGreen());
    const float b = static_cast<float>(color.FractionBlue());
    const float a = static_cast<float>(color.FractionAlpha());
    for (int pass = 0; pass < 2; ++pass)
    {
        if (IsDrawingSelectedElement())
        {
            if (pass == 1)
                break;
            glColor4fv(m_SelectedElementColor.data());
            m_pRC->DisableDepthTest();
        }
        else if (pass == 0)
        {
            // A pick keeps the depth test: picking by colour takes the
            // nearest fragment under the cursor, and a rectangle drawn over
            // everything would take the place of what lies in front of it.
            if (m_pPickOperation)
                m_pRC->EnableDepthTest();
            else
                m_pRC->DisableDepthTest();
            glColor4f(r, g, b, a * 0.2f);
        }
        else
        {
            if (m_pPickOperation)
                break;
            m_pRC->EnableDepthTest();
            glColor4f(r, g, b, a);
        }
        if (!m_pPickOperation)
        {
            std::vector<ON_Line> lines;
            if (!cache->m_Vbo.HoldsBuffer())
                lines = GridLines(cache->m_plane, symbol.GetGridLineCount());
            m_pRC->DrawLineSet(lines, boost::none, cache->m_Vbo, VyvRenderingContext::ElementRange());
        }
        else if (m_pPickOperation->IsOnlyFront())
        {
            // A pick of the front-most fragment finds none of a rectangle
            // seen edge-on, which the picture shows as its border line: the
            // border is drawn for the pick too.
            m_pRC->DrawLineSet(GridLines(cache->m_plane, 0), boost::none, boost::none,
                               VyvRenderingContext::ElementRange());
        }
        m_pRC->DrawPlane(cache->m_plane);
    }
}

} // namespace Vy
