/*
 * The constructor reads the old handle before replacing it, so the destructor can restore it.
 */
#include "core/geometry/ResourceHandleSwapper.h"

namespace Vy {

ResourceHandleSwapper::ResourceHandleSwapper(HINSTANCE handle)
    : m_saved(AfxGetResourceHandle())
{
    AfxSetResourceHandle(handle);
}

ResourceHandleSwapper::~ResourceHandleSwapper()
{
    AfxSetResourceHandle(m_saved);
}

} // namespace Vy
