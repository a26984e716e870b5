// VyvViewOperation: a small command that acts on a view, run by the camera
// palette and by the view-operation widget (which colours its button by
// IsEnable and IsRunning).
//
// Execute returns false for a null view and true otherwise, whatever the
// view's own operation answered. IsEnable is false for a null view by
// default; IsRunning false. The three operations of the library: a preset
// direction, a fit (animated, margin 0.03), and the perspective toggle (fits
// without animation; "running" while the view is in perspective). Not
// copyable; user-interface thread only; nothing throws.
#pragma once

#include "core/view/VyvView.h"

namespace Vy {

class VyvViewOperation
{
public:
    VyvViewOperation() = default;
    virtual ~VyvViewOperation() = default;
    VyvViewOperation(const VyvViewOperation&) = delete;
    VyvViewOperation& operator=(const VyvViewOperation&) = delete;

    bool Execute(VyvView* view) { return OnExecute(view); }
    bool IsEnable(const VyvView* view) const { return OnIsEnable(view); }
    bool IsRunning(const VyvView* view) const { return OnIsRunning(view); }

    virtual bool OnExecute(VyvView* view) = 0;
    virtual bool OnIsEnable(const VyvView* view) const { return view != nullptr; }
    virtual bool OnIsRunning(const VyvView*) const { return false; }
};

class VyvViewOperationChangeViewDirection : public VyvViewOperation
{
public:
    explicit VyvViewOperationChangeViewDirection(EViewDirection direction) : m_eDirection(direction) {}
    bool OnExecute(VyvView* view) override;
    EViewDirection GetDirection() const { return m_eDirection; }

private:
    EViewDirection m_eDirection;
};

class VyvViewOperationFit : public VyvViewOperation
{
public:
    bool OnExecute(VyvView* view) override;
};

class VyvViewOperationChangePerseMode : public VyvViewOperation
{
public:
    bool OnExecute(VyvView* view) override;
    bool OnIsRunning(const VyvView* view) const override;
};

} // namespace Vy
