// ListenerList: the listeners of a palette, held by shared pointers, told in
// registration order. While a notification pass runs, additions and
// removals are queued and applied, additions first, when the pass ends (its
// guard goes), so listeners may add or remove listeners, themselves
// included, while they are being notified. Registering a listener twice
// notifies it twice; removing takes out the first entry that holds it.
// User-interface thread only.
#pragma once

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include <algorithm>
#include <vector>

namespace VyUI {

template <class Listener>
class ListenerList {
public:
    void Add(boost::shared_ptr<Listener> listener)
    {
        if (const boost::shared_ptr<Guard> guard = m_guard.lock())
            guard->additions.push_back(std::move(listener));
        else
            m_listeners.push_back(std::move(listener));
    }

    void Remove(const Listener* listener)
    {
        if (const boost::shared_ptr<Guard> guard = m_guard.lock()) {
            guard->removals.push_back(listener);
            return;
        }
        const auto it = std::find_if(m_listeners.begin(), m_listeners.end(),
                                     [listener](const auto& l) { return l.get() == listener; });
        if (it != m_listeners.end())
            m_listeners.erase(it);
    }

    // call(listener) for each listener, each kept alive by its own copy of
    // the pointer during its call.
    template <class Call>
    void Notify(Call call)
    {
        const boost::shared_ptr<Guard> guard = boost::make_shared<Guard>(*this);
        m_guard = guard;
        const std::vector<boost::shared_ptr<Listener>> listeners = m_listeners;
        for (const boost::shared_ptr<Listener>& listener : listeners) {
            const boost::shared_ptr<Listener> keep = listener;
            call(*keep);
        }
    }

    size_t size() const { return m_listeners.size(); }

private:
    struct Guard {
        explicit Guard(ListenerList& owner) : list(owner) {}
        ~Guard()
        {
            for (auto& listener : additions)
                list.Add(std::move(listener));
            for (const Listener* removed : removals)
                list.Remove(removed);
        }
        ListenerList& list;
        std::vector<boost::shared_ptr<Listener>> additions;
        std::vector<const Listener*> removals;
    };

    std::vector<boost::shared_ptr<Listener>> m_listeners;
    boost::weak_ptr<Guard> m_guard;
};

} // namespace VyUI
