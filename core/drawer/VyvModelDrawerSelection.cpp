// The model drawer's choice of what of a selection portion to draw: all its
// elements or, while screening, every k-th of them, from the portion's list
// or from the buffers the portion keeps for the drawer.
#include "core/drawer/VyvModelDrawer.h"

#include "core/drawer/VyvMeshSelectionPortion.h"
#include "core/drawer/VyvPointSetSelectionPortion.h"

#include <boost/numeric/conversion/cast.hpp>

#include <algorithm>

namespace Vy {

namespace {

// A portion keeps one buffer, or one per drawing block of its shape.
bool IsEmptyBuffer(const VyvVboHolder& holder) { return !holder.HoldsBuffer(); }
bool IsEmptyBuffer(const std::vector<VyvVboHolder>& blocks) { return blocks.empty(); }
void DropBuffer(VyvVboHolder& holder) { holder = VyvVboHolder(); }
void DropBuffer(std::vector<VyvVboHolder>& blocks) { blocks.clear(); }

// Screening is active with the status's switch on and an operator; a new
// operator moves the status's counter, which renews the screened buffers.
template <class T, class Buffer, class Out>
void ChoosePortionElements(const VyvModelDrawerStatus& status, const VyvModelDrawer::ScreeningOperator* op,
                           int kind, const std::vector<T>& elements, std::size_t minimumForBuffer, Buffer& all,
                           Buffer& screened, std::uint64_t& portionStamp, Out& out)
{
    out = Out();
    const unsigned n = boost::numeric_cast<unsigned>(elements.size());
    unsigned count = n;
    if (!status.m_bScreening)
        op = nullptr;
    if (op) {
        if (portionStamp != status.m_nScreeningChangedCount)
            DropBuffer(screened);
        if (!IsEmptyBuffer(screened)) {
            out.buffer = &screened;
            return;
        }
        // All elements or more: nothing to screen.
        count = std::min(op->GetScreeningCount(kind, true, n), n);
    }
    if (count == n) {
        if (IsEmptyBuffer(all))
            out.list = &elements;
        if (elements.size() > minimumForBuffer)
            out.buffer = &all;
        return;
    }
    std::vector<unsigned> picks;
    op->GetScreenedIndexes(false, n, count, picks);
    auto list = std::make_shared<std::vector<T>>();
    list->reserve(picks.size());
    for (unsigned i : picks)
        list->push_back(elements[i]);
    portionStamp = status.m_nScreeningChangedCount;
    out.list = list.get();
    out.screenedList = std::move(list);
    out.buffer = &screened;
}

} // namespace

void VyvModelDrawer::GetScreenedPortion(int kind, VyvMeshSelectionTrianglePortion& portion,
                                        BlockPortionElements& out) const
{
    ChoosePortionElements(*m_pStatus, m_pScreeningOperator.get(), kind, portion.m_elements,
                          portion.GetMinimumCountToUseVbo(),
                          portion.m_vboAllBatches, portion.m_vboScreenedBatches, portion.m_nScreenedStamp, out);
}

void VyvModelDrawer::GetScreenedPortion(int kind, VyvMeshSelectionVertexPortion& portion,
                                        PortionElements<unsigned, VyvVboHolder>& out) const
{
    ChoosePortionElements(*m_pStatus, m_pScreeningOperator.get(), kind, portion.m_elements,
                          portion.GetMinimumCountToUseVbo(),
                          portion.m_vboAll, portion.m_vboScreened, portion.m_nScreenedStamp, out);
}

void VyvModelDrawer::GetScreenedPortion(int kind, VyvMeshSelectionEdgePortion& portion,
                                        PortionElements<PairSorted<unsigned>, VyvVboHolder>& out) const
{
    ChoosePortionElements(*m_pStatus, m_pScreeningOperator.get(), kind, portion.m_elements,
                          portion.GetMinimumCountToUseVbo(),
                          portion.m_vboAll, portion.m_vboScreened, portion.m_nScreenedStamp, out);
}

void VyvModelDrawer::GetScreenedPortion(int kind, VyvPointSetSelectionPortion& portion,
                                        BlockPortionElements& out) const
{
    ChoosePortionElements(*m_pStatus, m_pScreeningOperator.get(), kind, portion.m_elements,
                          portion.GetMinimumCountToUseVbo(),
                          portion.m_vboAllBatches, portion.m_vboScreenedBatches, portion.m_nScreenedStamp, out);
}

} // namespace Vy
