#pragma once
// SeparateBodyByShapeCommand: gives every shape of a multi-shape body of the
// view's model a body and an instance of its own, below a new assembly, the
// instances named after the shapes or by a naming callback the caller
// installs. No menu item; the point-set drag runs it through DoCommand.
//
// Each body is handled once, however many instances hold it, and every one of
// those instances takes the new assembly in place of the body (the shapes
// move to the new bodies, so an instance left on the old body would show
// nothing). Bodies with no or one shape stay, and so do bodies holding a
// B-rep face (the faces of a solid belong together). Afterwards the document is
// marked modified and the palettes are refreshed, also when nothing changed.
// User-interface thread only.

#include <string>

#include <boost/shared_ptr.hpp>

#include "app/frame/TarnwickUninterruptCommand.h"
#include "core/model/VymIntrusivePtr.h"

namespace Vy {
class VymBody;
class VymShape;
class VyvView;
} // namespace Vy

class SeparateBodyByShapeCommand : public TarnwickUninterruptCommand
{
public:
    // The instance name for a shape.
    class SetInstanceNameCallback
    {
    public:
        virtual std::wstring operator()(boost::intrusive_ptr<Vy::VymShape> shape) = 0;

    protected:
        ~SetInstanceNameCallback() = default;
    };

    explicit SeparateBodyByShapeCommand(Vy::VyvView* view);
    ~SeparateBodyByShapeCommand() override;

    void SetCallback(boost::shared_ptr<SetInstanceNameCallback> callback);

protected:
    void OnCommand() override;

private:
    // Puts a new assembly with one instance and body per shape of `body` in
    // place of the body under each of its parent instances.
    void Separate(const boost::intrusive_ptr<Vy::VymBody>& body);

    Vy::VyvView* m_pView;
    boost::shared_ptr<SetInstanceNameCallback> m_callback;
};
