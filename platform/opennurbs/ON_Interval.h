// ON_Interval: a parameter interval [m_t[0], m_t[1]] as openNURBS keeps it.
//
// The ends are stored as given; a decreasing interval is legal. A
// default-constructed interval is the "empty" interval (both ends
// ON_UNSET_VALUE), which IsValid() rejects. operator[] clamps the index
// (i <= 0 is the start, anything else the end). Plain value; no member throws.
#pragma once

#include "platform/opennurbs/ON_Defines.h"

class ON_Interval {
public:
    double m_t[2] = {ON_UNSET_VALUE, ON_UNSET_VALUE};

    constexpr ON_Interval() = default;
    constexpr ON_Interval(double t0, double t1) : m_t{t0, t1} {}

    static const ON_Interval EmptyInterval;
    static const ON_Interval ZeroToOne;
    static const ON_Interval ZeroToTwoPi;

    double operator[](int i) const { return m_t[i <= 0 ? 0 : 1]; }
    double& operator[](int i) { return m_t[i <= 0 ? 0 : 1]; }
    bool operator==(const ON_Interval& rhs) const { return m_t[0] == rhs.m_t[0] && m_t[1] == rhs.m_t[1]; }
    bool operator!=(const ON_Interval& rhs) const { return !(*this == rhs); }

    void Set(double t0, double t1)
    {
        m_t[0] = t0;
        m_t[1] = t1;
    }
    double Min() const;
    double Max() const;
    // Signed length m_t[1] - m_t[0]; 0 when an end is not valid.
    double Length() const;
    double Mid() const { return 0.5 * (m_t[0] + m_t[1]); }
    // (1 - x)*m_t[0] + x*m_t[1]; ON_UNSET_VALUE for an invalid x.
    double ParameterAt(double x) const;
    // The x with ParameterAt(x) == t; m_t[0] for a singleton interval,
    // ON_UNSET_VALUE for an invalid t.
    double NormalizedParameterAt(double t) const;

    bool IsIncreasing() const;
    bool IsDecreasing() const;
    // Both ends are valid doubles (see ON_IsValid).
    bool IsValid() const;
    bool IsEmptyInterval() const { return m_t[0] == ON_UNSET_VALUE && m_t[1] == ON_UNSET_VALUE; }
    // Min() <= t <= Max() (strict inequalities when bTestOpenInterval); false
    // for invalid values.
    bool Includes(double t, bool bTestOpenInterval = false) const;
    // Exchanges the ends.
    void Swap();
    // [a, b] becomes [-b, -a]; the empty interval stays empty.
    void Reverse();
};
