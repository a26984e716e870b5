// VyuScopeExitAction: runs an action when the scope that holds it ends, on
// every way out, also when an exception passes.
//
// The destructor calls the function (when one is set) once and clears it.
// The action runs inside a destructor: it must not throw (an exception from
// it ends the program). Not copyable.
#pragma once

#include <boost/function.hpp>
#include <boost/noncopyable.hpp>

namespace Vy {

class VyuScopeExitAction : private boost::noncopyable
{
public:
    explicit VyuScopeExitAction(boost::function<void()> action) : m_action(std::move(action)) {}
    ~VyuScopeExitAction()
    {
        if (m_action)
        {
            m_action();
            m_action.clear();
        }
    }

private:
    boost::function<void()> m_action;
};

} // namespace Vy
