// VyvPickOperation: finds which model elements a view draws inside a small
// rectangle, while the model drawer draws the model once more.
//
// What the model drawer uses of it: the instance path (PushInstance and
// PopInstance around every visible instance with a transform), the element
// filter of the pick, whether the variant is the selection-buffer one, and
// PickShape before every drawable. The variants and the pick protocol are
// the view layer's, which is not built yet: PickShape throws
// std::logic_error until it is. User-interface thread only.
#pragma once

#include "core/model/VymIntrusivePtr.h"

#include <vector>

namespace Vy {

class VycPickFilter;
class VyvModelDrawer;

class VyvPickOperation
{
public:
    // The kind of primitive of the drawable being drawn (values fixed).
    enum Primitive {
        PRIMITIVE_POINT = 0,
        PRIMITIVE_LINE = 1,
        PRIMITIVE_TRIANGLE = 2,
        PRIMITIVE_NONE = 3,
    };

    virtual ~VyvPickOperation();

    // Called before a drawable is drawn, in both passes; a null shape
    // continues the previous shape with the next batch. True: draw it.
    bool PickShape(boost::intrusive_ptr<VymShape> shape, Primitive primitive, unsigned elementCount,
                   VyvModelDrawer* drawer, unsigned primitiveIdOffset);
    // Push appends to the instance path; Pop removes its last entry.
    void PushInstance(boost::intrusive_ptr<VymInstance> instance);
    void PopInstance(boost::intrusive_ptr<VymInstance> instance);
    const VycPickFilter* GetFilter() const { return m_pFilter; }
    const std::vector<boost::intrusive_ptr<VymInstance>>& GetInstancePath() const { return m_instancePath; }

protected:
    friend class VyvModelDrawer;

    VyvPickOperation();
    VyvPickOperation(const VyvPickOperation&);
    VyvPickOperation& operator=(const VyvPickOperation&);

    // True for the selection-buffer variant, whose drawing names
    // sub-elements one by one.
    virtual bool IsGLSelect() const = 0;

    const VycPickFilter* m_pFilter = nullptr;
    std::vector<boost::intrusive_ptr<VymInstance>> m_instancePath;
};

} // namespace Vy
