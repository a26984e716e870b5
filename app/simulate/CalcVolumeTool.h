#pragma once
// CalcVolumeTool: the interactive liquid-volume tool (the capacity mode of
// CalcVolumeCommand). It shows the liquid surface, a translucent blue plane
// over the mesh's box in the view's symbol model, which the user drags up and
// down with the left button between the mesh's lowest and highest z, and a
// bar of three buttons in the view's top-left corner: the liquid height above
// the mesh's bottom ("高さ", two decimals), the volume below the plane ("容量",
// no decimals) and "終了", which ends the tool (as Esc does). Clicking the
// height or the volume opens CalcVolumeDialog to enter a height
// ("液面高さから容量を計算", [0, height of the box]) or a volume
// ("容量から液面高さを計算", [0, |total volume|]) and moves the plane there; a
// volume under 0.01 puts it at the bottom, one within 0.01 of the total at the
// top, any other is found by bisection to 0.01. Over a mesh whose volume is
// no number (its command refuses such a mesh before it starts the tool) the
// volume button shows "計算不可" and clicking it says why.
//
// The level is the z translation of the instance above the symbol model's
// work body, which the tool sets while it runs and gives back when it ends.
// Nothing of the document model changes. The tool keeps the mesh's vertex
// and triangle arrays alive for its calculator. User-interface thread only.
// Errors: std::runtime_error "invalid type" for a button kind other than 0, 1
// and 2.

#include <memory>

#include <boost/intrusive_ptr.hpp>
#include <boost/optional.hpp>

#include "app/pointset/DragSymbolTool.h"
#include "core/model/PlaneSymbol.h"
#include "app/simulate/LiquidVolumeCalculator.h"
#include "app/simulate/TextWidget.h"
#include "mesh/VyaMeshPrimitive.h"
#include "platform/opennurbs/ON_BoundingBox.h"
#include "platform/opennurbs/ON_Xform.h"

namespace Vy {
class VymInstance;
class VyvWidgetBar;
} // namespace Vy

class CalcVolumeTool;

// One button of the tool's bar: kind 0 height, 1 volume, 2 close.
class CalcVolumeButtonWidget : public ButtonWidget
{
public:
    CalcVolumeButtonWidget(const CRect& rect, int kind, CalcVolumeTool* tool);
    ~CalcVolumeButtonWidget() override;

    void OnClick() override;
    // The kind's label, then for kinds 0 and 1 an ideographic space and the
    // value in the user's number format with 2 (height) or 0 (volume)
    // decimals; a volume below one unit shows three significant digits. A
    // value that is NaN or infinite shows CalcVolumeText::kNotANumber.
    void SetValue(double value);

    int GetKind() const { return m_nKind; }

private:
    int m_nKind;
    CalcVolumeTool* m_pTool;
};

class CalcVolumeTool : public Vy::DragSymbolTool
{
public:
    enum ButtonKind { kHeight = 0, kVolume = 1, kClose = 2 };

    explicit CalcVolumeTool(boost::intrusive_ptr<Vy::VyaMeshPrimitive> mesh);
    ~CalcVolumeTool() override;

    void OnBeginTool() override;
    void OnEndTool() override;
    std::wstring OnCreateHighlightedElementText(const Vy::VyvSelectionInfo& element) override;
    bool OnDrag(UINT flags, CPoint point, boost::intrusive_ptr<Vy::VymShape> shape) override;

    // The liquid level (a z of the mesh); 0 while no plane is shown.
    double GetLevel() const;
    void SetLevel(double z);
    // Shows the level's height and volume on the buttons and repaints.
    void UpdateButtons();
    void OnButton(int kind);

    const ON_BoundingBox& GetMeshBox() const { return m_meshBox; }
    const LiquidVolumeCalculator& GetCalculator() const { return m_calculator; }
    boost::intrusive_ptr<Vy::PlaneSymbol> GetPlaneSymbol() const { return m_planeSymbol; }
    std::shared_ptr<Vy::VyvWidgetBar> GetWidgetBar() const { return m_widgetBar; }
    std::shared_ptr<CalcVolumeButtonWidget> GetButton(int kind) const;

private:
    // The instance whose translation is the level: the first parent
    // instance of the plane symbol's body; null without a plane.
    Vy::VymInstance* LevelInstance() const;
    void MakePlane();
    void ErasePlane();
    void MakeButtons();
    // The level at which the volume below is the entered volume.
    double LevelForVolume(double volume) const;

    std::shared_ptr<const Vy::VyaMeshPrimitive::VertexArray> m_vertices;
    std::shared_ptr<const Vy::VyaMeshPrimitive::TriangleIndexArray> m_triangles;
    LiquidVolumeCalculator m_calculator;
    ON_BoundingBox m_meshBox;
    boost::intrusive_ptr<Vy::PlaneSymbol> m_planeSymbol;
    std::shared_ptr<Vy::VyvWidgetBar> m_widgetBar;
    std::shared_ptr<CalcVolumeButtonWidget> m_heightButton;
    std::shared_ptr<CalcVolumeButtonWidget> m_volumeButton;
    std::shared_ptr<CalcVolumeButtonWidget> m_closeButton;
    // The level instance's transform before the tool moved it.
    boost::intrusive_ptr<Vy::VymInstance> m_levelInstance;
    boost::optional<ON_Xform> m_savedTransform;
};
