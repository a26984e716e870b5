/*
 * Builds on SetAll(false), which leaves both model switches alone, then sets those itself.
 */
#include "core/drawer/SymbolPickFilter.h"

namespace Vy {

SymbolPickFilter::SymbolPickFilter()
{
    SetAll(false);
    m_bModel = false;
    m_bSymbolModel = true;
}

SymbolPickFilter::~SymbolPickFilter() = default;

} // namespace Vy
