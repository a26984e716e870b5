#pragma once
// SymbolPickFilter: the pick filter of the tools that pick plane symbols. A
// plane symbol takes part in a pick pass only when the pass runs with this
// filter and its symbol switch is on.
//
// A new filter has every shape kind and the symbol switch off, and picks in
// the view's symbol model only (document model off); tools set what they need.

#include "core/drawer/VycPickFilter.h"

namespace Vy {

class SymbolPickFilter : public VycPickFilter
{
public:
    SymbolPickFilter();
    ~SymbolPickFilter() override;

    bool m_bPickSymbol = false;
};

} // namespace Vy
