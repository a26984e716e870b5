// LaunchPickToolCommand: installs a new pick tool as the view's current tool.
//
// With a callback set, the callback configures the new tool before it is
// installed; without one the tool picks every element kind (volumes too) with
// rubber-band selection. The update checks the item while the view's current
// tool is a pick tool. PickFacetCallback is the configuration of the view's
// facet and mesh pick buttons.
#pragma once

#include "app/frame/TarnwickUninterruptCommand.h"

#include <memory>

namespace Vy {
class VycPickTool;
class VyvView;
} // namespace Vy

class LaunchPickToolCommand : public TarnwickUninterruptCommand
{
public:
    class PickFilterCallback
    {
    public:
        virtual ~PickFilterCallback() = default;
        virtual void operator()(LaunchPickToolCommand& command, std::shared_ptr<Vy::VycPickTool> tool) = 0;
    };

    explicit LaunchPickToolCommand(Vy::VyvView* view);
    ~LaunchPickToolCommand() override;

    void SetCallback(std::shared_ptr<PickFilterCallback> callback) { m_callback = std::move(callback); }

protected:
    void OnCommand() override;
    void OnUpdateCommand(CCmdUI* item) override;

private:
    Vy::VyvView* m_pView;
    std::shared_ptr<PickFilterCallback> m_callback;
};

// The pick buttons' tool: every element kind but volumes, rubber-band
// selection, and single triangles and points (facet) or whole meshes and
// point sets (not facet).
class PickFacetCallback : public LaunchPickToolCommand::PickFilterCallback
{
public:
    explicit PickFacetCallback(bool facet) : m_bFacet(facet) {}
    void operator()(LaunchPickToolCommand& command, std::shared_ptr<Vy::VycPickTool> tool) override;

private:
    bool m_bFacet;
};
