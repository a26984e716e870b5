#pragma once
// ElementMarkerSymbol: a shape that marks elements of a model without being
// geometry of its own: points, line segments, arcs, triangles and short
// texts, each in its own colour, and a list of marked shapes. The element
// measurement of the mesh commands fills one in a view's symbol model.
//
// Every member sits in a member wrapper: the modifiable accessors and
// AppendMarkedShape notify the symbol (and its body and model) before the
// change and count it.
//
// The box covers the points, the line ends, the arcs and the triangle
// corners (not texts, not marked shapes); an empty symbol has none. Model
// transforms leave the markers where they are. A duplicate is the shape part
// only (no markers, the default colour, no name).
//
// Record: the VymShape record, then the point markers (uint64 count, per
// marker the position as three float64 and the colour), the line markers
// (uint64 count, per marker start, end, colour), the marked shapes (uint64
// count and object references), the colour and the name (uint64 count of
// UTF-16 units, then the units). Arcs, triangles and texts are not stored.
// Counts are checked against the bytes left before anything is reserved
// (CArchiveException endOfFile).
//
// Not thread-safe (the model is used by one thread at a time).

#include <list>
#include <set>
#include <string>
#include <vector>

#include "core/model/VymMemberWrapper.h"
#include "core/model/VymShape.h"
#include "platform/opennurbs/ON_Arc.h"
#include "platform/opennurbs/ON_Color.h"
#include "platform/opennurbs/ON_Point.h"

namespace Vy {

class ElementMarkerSymbol;
void intrusive_ptr_add_ref(const ElementMarkerSymbol* object);
void intrusive_ptr_release(const ElementMarkerSymbol* object);

class ElementMarkerSymbol : public VymShape
{
    DECLARE_SERIAL(ElementMarkerSymbol)

public:
    struct PointMarker
    {
        ON_3dPoint position;
        ON_Color color;
    };
    struct LineMarker
    {
        ON_3dPoint start;
        ON_3dPoint end;
        ON_Color color;
    };
    struct ArcMarker
    {
        ON_Arc arc;
        ON_Color color;
    };
    struct TriangleMarker
    {
        ON_3dPoint corners[3];
        ON_Color color;
    };
    struct TextMarker
    {
        std::wstring text;
        ON_3dPoint position;
        ON_Color color;
    };
    using ShapeList = std::list<boost::intrusive_ptr<VymShape>>;

    ~ElementMarkerSymbol() override;

    const std::vector<PointMarker>& GetPoints() const { return m_points.Get(); }
    std::vector<PointMarker>& GetModifiablePoints() { return m_points.GetModifiable(); }
    const std::vector<LineMarker>& GetLines() const { return m_lines.Get(); }
    std::vector<LineMarker>& GetModifiableLines() { return m_lines.GetModifiable(); }
    const std::vector<ArcMarker>& GetArcs() const { return m_arcs.Get(); }
    std::vector<ArcMarker>& GetModifiableArcs() { return m_arcs.GetModifiable(); }
    const std::vector<TriangleMarker>& GetTriangles() const { return m_triangles.Get(); }
    std::vector<TriangleMarker>& GetModifiableTriangles() { return m_triangles.GetModifiable(); }
    const std::vector<TextMarker>& GetTexts() const { return m_texts.Get(); }
    std::vector<TextMarker>& GetModifiableTexts() { return m_texts.GetModifiable(); }
    const ShapeList& GetMarkedShapes() const { return m_shapes.Get(); }
    // Appends to the marked shapes (a modifying access of the list).
    void AppendMarkedShape(boost::intrusive_ptr<VymShape> shape);

    // The marker's own colour (half-transparent red for a new one) and name,
    // apart from the shape's.
    const ON_Color& GetMarkerColor() const { return m_color.Get(); }
    void SetMarkerColor(const ON_Color& color);
    const std::wstring& GetMarkerName() const { return m_name.Get(); }
    void SetMarkerName(const std::wstring& name);

    bool CalcBoundingBox(ON_BoundingBox& box) const override;
    bool CalcBoundingBoxForCalcScreenZ(ON_BoundingBox& box, const VyvView* view) const override;
    // "ElementMarker".
    std::wstring GetShapeName() const override;
    // Moves nothing: true when the symbol is already in `done`, otherwise it
    // is added and the answer is false.
    bool Transform(const ON_Xform& xform, std::set<void*>& done) override;

protected:
    ElementMarkerSymbol();

    void Serialize(CArchive& ar) override;
    // A model walk does not descend into the marked shapes.
    void OnTraverseChildren(VyaVisitor& visitor) const override;

private:
    friend class VymModel;

    VymMemberWrapper<std::vector<PointMarker>> m_points;
    VymMemberWrapper<std::vector<LineMarker>> m_lines;
    VymMemberWrapper<std::vector<ArcMarker>> m_arcs;
    VymMemberWrapper<std::vector<TriangleMarker>> m_triangles;
    VymMemberWrapper<std::vector<TextMarker>> m_texts;
    VymMemberWrapper<ShapeList> m_shapes;
    VymMemberWrapper<ON_Color> m_color;
    VymMemberWrapper<std::wstring> m_name;
};

} // namespace Vy
