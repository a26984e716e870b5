#pragma once
// VyaMesh: the concrete mesh class that every library creates, reads and
// passes on. It adds no data to VyaMeshPrimitive; its copies are VyaMesh too.

#include "mesh/VyaMeshPrimitive.h"

namespace Vy {

class VyaMesh : public VyaMeshPrimitive
{
    DECLARE_SERIAL(VyaMesh)

public:
    VyaMesh();
    ~VyaMesh() override;

    using VyaMeshPrimitive::DeepCopy;
    // Runs VyaMeshPrimitive::DeepCopy on `target`.
    bool DeepCopy(boost::intrusive_ptr<VyaMesh> target, VyuDuplicateMap& map) const;

protected:
    void Serialize(CArchive& ar) override;
    boost::intrusive_ptr<VyaMeshPrimitive> OnDuplicate(VyuDuplicateMap& map) const override;
};

} // namespace Vy
