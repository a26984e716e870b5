/*
 * Switches the eight shape kinds together; body, model and sub-element switches keep their values.
 */
#include "core/drawer/VycPickFilter.h"

namespace Vy {

VycPickFilter::~VycPickFilter() = default;

void VycPickFilter::SetAll(bool on)
{
    m_bFace = on;
    m_bEdge = on;
    m_bVertex = on;
    m_bCurve = on;
    m_bAnnotation = on;
    m_bMesh = on;
    m_bPointSet = on;
    m_bVolume = on;
}

} // namespace Vy
