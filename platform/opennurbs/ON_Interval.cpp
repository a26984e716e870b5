/*
 * Implements queries and edits on a parameter interval whose ends may run either way or be unset.
 * The ends are not sorted when stored, so Min, Max and Includes work out their order on each call.
 */
#include "platform/opennurbs/ON_Interval.h"

#include <limits>

const ON_Interval ON_Interval::EmptyInterval(ON_UNSET_VALUE, ON_UNSET_VALUE);
const ON_Interval ON_Interval::ZeroToOne(0.0, 1.0);
const ON_Interval ON_Interval::ZeroToTwoPi(0.0, ON_2PI);

double ON_Interval::Min() const
{
    // Both comparisons are needed: each is false when an end is NaN, and only then is NaN
    // returned.
    if (m_t[0] <= m_t[1])
        return m_t[0];
    if (m_t[1] <= m_t[0])
        return m_t[1];
    return std::numeric_limits<double>::quiet_NaN();
}

double ON_Interval::Max() const
{
    if (m_t[0] >= m_t[1])
        return m_t[0];
    if (m_t[1] >= m_t[0])
        return m_t[1];
    return std::numeric_limits<double>::quiet_NaN();
}

double ON_Interval::Length() const
{
    return (ON_IsValid(m_t[0]) && ON_IsValid(m_t[1])) ? m_t[1] - m_t[0] : 0.0;
}

double ON_Interval::ParameterAt(double x) const
{
    // With valid ends, this blend gives exactly m_t[0] at x = 0 and m_t[1] at x = 1.
    return ON_IsValid(x) ? (1.0 - x) * m_t[0] + x * m_t[1] : ON_UNSET_VALUE;
}

double ON_Interval::NormalizedParameterAt(double t) const
{
    if (!ON_IsValid(t))
        return ON_UNSET_VALUE;
    if (m_t[0] == m_t[1])
        return m_t[0];
    // The end itself maps to exactly 1, whatever the rounding of the quotient.
    return (t == m_t[1]) ? 1.0 : (t - m_t[0]) / (m_t[1] - m_t[0]);
}

bool ON_Interval::IsIncreasing() const
{
    return ON_UNSET_VALUE < m_t[0] && m_t[0] < m_t[1] && m_t[1] < ON_UNSET_POSITIVE_VALUE;
}

bool ON_Interval::IsDecreasing() const
{
    return ON_UNSET_POSITIVE_VALUE > m_t[0] && m_t[0] > m_t[1] && m_t[1] > ON_UNSET_VALUE;
}

bool ON_Interval::IsValid() const
{
    return ON_IsValid(m_t[0]) && ON_IsValid(m_t[1]);
}

bool ON_Interval::Includes(double t, bool bTestOpenInterval) const
{
    if (!ON_IsValid(t) || !IsValid())
        return false;
    // Index of the smaller end, so that the decreasing interval [5, 2] still includes 3.
    const int lo = (m_t[0] <= m_t[1]) ? 0 : 1;
    if (bTestOpenInterval)
        return m_t[lo] < t && t < m_t[1 - lo];
    return m_t[lo] <= t && t <= m_t[1 - lo];
}

void ON_Interval::Swap()
{
    const double t = m_t[0];
    m_t[0] = m_t[1];
    m_t[1] = t;
}

void ON_Interval::Reverse()
{
    if (IsEmptyInterval())
        return;
    // Negating and exchanging together keep the direction: [1, 3] becomes [-3, -1], still
    // increasing.
    const double t = -m_t[0];
    m_t[0] = -m_t[1];
    m_t[1] = t;
}
