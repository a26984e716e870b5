#pragma once
// Vy::CreateModelObject<T>(model): a new, default-constructed T that belongs
// to the model: its owning model is set, it is registered, the model's
// listeners hear of it and the model counts a change, all before the caller
// fills it. std::invalid_argument for a null model; when construction or a
// listener throws, the object is released and nothing stays registered.

#include <stdexcept>

#include <boost/intrusive_ptr.hpp>

#include "core/model/VymModel.h"

namespace Vy {

template <class T>
boost::intrusive_ptr<T> CreateModelObject(VymModel* model)
{
    if (!model)
        throw std::invalid_argument("CreateModelObject: no model");
    return model->Create<T>();
}

} // namespace Vy
