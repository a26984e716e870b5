#pragma once
// VyaPointsStatistics: descriptive statistics of a set of 3-D points: the
// mean, the 3 x 3 scatter matrix, the standard error of the mean along the
// principal axes (largest first), Student's t confidence intervals along
// those axes, and the confidence ellipsoid as a NURBS surface.
//
// The object reads the caller's vector through a pointer and owns nothing:
// the vector must stay alive and unchanged while the object is used. Every
// public operation first checks the point set and throws std::runtime_error
// "pointset is empty" for a null pointer or an empty vector. Const operations
// only read, so any number of threads may use one object.
//
// VyaCalcStudentDistribution(df, alpha): the t value whose upper tail
// probability is alpha (minus the alpha quantile of Student's t with df
// degrees of freedom). It raises boost.math's errors: std::domain_error for
// df = 0 ("Degrees of freedom argument is 0, but must be > 0 !") and for an
// alpha outside [0, 1] ("Probability argument is ..., but must be >= 0 and
// <= 1 !"), std::overflow_error ("Overflow Error") for alpha 0 or 1.
// GetConfidenceInterval and GetConfidenceSpheroid pass these on (a percent of
// +-100 or beyond).

#include <cstddef>
#include <vector>

#include <boost/array.hpp>
#include <boost/core/noncopyable.hpp>
#include <boost/shared_ptr.hpp>

#include "platform/opennurbs/ON_Matrix.h"
#include "platform/opennurbs/ON_Point.h"

class ON_NurbsSurface;

namespace Vy {

class VyaPointsStatistics : private boost::noncopyable
{
public:
    explicit VyaPointsStatistics(const std::vector<ON_3dPoint>* points) : m_pPoints(points) {}
    virtual ~VyaPointsStatistics() = default;

    // Sum of the points divided by their number.
    ON_3dPoint GetMean() const;
    // The scatter matrix sum (p - m)(p - m)^T (not divided by n or n - 1),
    // rows and columns 0, 1, 2 for x, y, z.
    ON_Matrix GetCovariance() const;
    // Unit principal directions times the standard error along each,
    // sqrt(lambda / n / (n - 1)), largest first; the third is reversed when
    // needed to make a right-handed frame. Three zero vectors for one point
    // or when the decomposition fails.
    boost::array<ON_3dVector, 3> GetSem() const;
    // GetSem scaled by the two-sided t value of `percent` (95 for 95 %) with
    // n - 1 degrees of freedom.
    boost::array<ON_3dVector, 3> GetConfidenceInterval(double percent) const;
    // The ellipsoid about the mean with the confidence intervals as
    // semi-axes; empty when the first interval is zero.
    boost::shared_ptr<ON_NurbsSurface> GetConfidenceSpheroid(double percent) const;

private:
    void CheckValidPointset() const;

    const std::vector<ON_3dPoint>* m_pPoints;
};

double VyaCalcStudentDistribution(size_t degreesOfFreedom, double alpha);

} // namespace Vy
