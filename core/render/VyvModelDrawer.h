// VyvModelDrawer: draws a model through a rendering context.
//
// What the framework's tools use of it: the display switch that makes the
// drawer draw B-rep vertices (off at first; a modal pick whose filter admits
// vertices switches it on for its duration) and the label text of a
// highlighted element. Drawing itself belongs to the rendering layer, which
// is not built yet: CreateHighligtedElementText throws std::logic_error
// until it is. One thread at a time (the view's).
#pragma once

#include <string>

namespace Vy {

class VyvSelectionInfo;

class VyvModelDrawer
{
public:
    VyvModelDrawer();
    virtual ~VyvModelDrawer();
    VyvModelDrawer(const VyvModelDrawer&) = delete;
    VyvModelDrawer& operator=(const VyvModelDrawer&) = delete;

    bool IsShowVertex() const { return m_bShowVertex; }
    void SetShowVertex(bool show) { m_bShowVertex = show; }

    // The label of a picked element (its shape's label and sub-element ids);
    // body: the element stands for its body.
    virtual std::wstring CreateHighligtedElementText(const VyvSelectionInfo& element, bool body) const;

private:
    bool m_bShowVertex = false;
};

} // namespace Vy
