#pragma once
// SeparateBodyByShapeCommand: gives every shape of a multi-shape body of the
// view's model a body and an instance of its own, below a new assembly, the
// instances named after the shapes or by a naming callback the caller
// installs. No menu item; the point-set drag runs it through DoCommand.
//
// Not built yet: running it reports "SeparateBodyByShapeCommand is not built
// yet" through the command base and changes nothing.

#include <string>

#include <boost/shared_ptr.hpp>

#include "app/shell/TarnwickUninterruptCommand.h"
#include "core/model/VymIntrusivePtr.h"

namespace Vy {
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
    Vy::VyvView* m_pView;
    boost::shared_ptr<SetInstanceNameCallback> m_callback;
};
