/*
 * Runs the biconjugate gradient recurrence on a sparse square matrix held in one index array and
 * one value array. The public products check the structure and the vector, size the result and
 * then run the unchecked loops; the solve makes its checks once and calls those loops directly, so
 * later changes must keep the checks ahead of them. Rows, columns and vector elements count from 1
 * throughout, which is why the vectors are one element longer than the matrix. The index and value
 * arrays have to stay as they are while a solve runs, since nothing is checked again inside the
 * iteration.
 */
#include "app/simulate/PCBCGSolver.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr char kProductMismatch[] = "dsprsax: mismatched vector and matrix";
constexpr char kTransposedMismatch[] = "mismatched vector and matrix in dsprstx";
constexpr char kIllegalItol[] = "illegal itol in linbcg";

double Dot(const std::vector<double>& a, const std::vector<double>& b, int n)
{
    double sum = 0.0;
    for (int j = 1; j <= n; ++j)
        sum += a[j] * b[j];
    return sum;
}

} // namespace

PCBCGSolver::PCBCGSolver(int n, int capacity)
{
    // The least capacity, n + 2, covers elements 0 to n + 1: the diagonal, the row limits and the
    // unused slots, with no off-diagonal element.
    if (n < 1 || capacity < n + 2)
        throw std::invalid_argument(kProductMismatch);
    m_n = n;
    m_index.assign(static_cast<size_t>(capacity), 0);
    m_value.assign(static_cast<size_t>(capacity), 0.0);
    // Each row starts and ends at n + 2, so the structure passes CheckStructure before the caller
    // has filled in anything.
    for (int i = 1; i <= n + 1; ++i)
        m_index[i] = n + 2;
}

PCBCGSolver::~PCBCGSolver() = default;

void PCBCGSolver::CheckStructure(const char* message) const
{
    const int capacity = Capacity();
    if (m_index[1] != m_n + 2)
        throw std::invalid_argument(message);
    // A row limit may equal the capacity, because it lies one past the row's last element; with
    // the ascending order this bounds every k the product loops use.
    for (int i = 1; i <= m_n; ++i) {
        if (m_index[i + 1] < m_index[i] || m_index[i + 1] > capacity)
            throw std::invalid_argument(message);
    }
    // The columns serve as subscripts into x and y, hence the range 1..n. For n = 3 the first
    // column sits at element 5.
    for (int k = m_n + 2; k < m_index[m_n + 1]; ++k) {
        if (m_index[k] < 1 || m_index[k] > m_n)
            throw std::invalid_argument(message);
    }
}

void PCBCGSolver::CheckVector(const std::vector<double>& v, const char* message) const
{
    if (v.size() < static_cast<size_t>(m_n) + 1)
        throw std::invalid_argument(message);
}

// x and y must be different vectors: y[i] is stored while later rows still read x.
void PCBCGSolver::Multiply(const std::vector<double>& x, std::vector<double>& y) const
{
    for (int i = 1; i <= m_n; ++i) {
        double sum = m_value[i] * x[i];
        for (int k = m_index[i]; k < m_index[i + 1]; ++k)
            sum += m_value[k] * x[m_index[k]];
        y[i] = sum;
    }
}

void PCBCGSolver::MultiplyTransposed(const std::vector<double>& x, std::vector<double>& y) const
{
    // The diagonal pass has to finish first, because the second pass scatters: an element 5 in row
    // 1, column 3 adds 5 x[1] to y[3], whichever row is being walked.
    for (int i = 1; i <= m_n; ++i)
        y[i] = m_value[i] * x[i];
    for (int i = 1; i <= m_n; ++i) {
        for (int k = m_index[i]; k < m_index[i + 1]; ++k)
            y[m_index[k]] += m_value[k] * x[i];
    }
}

void PCBCGSolver::dsprsax(const std::vector<double>& x, std::vector<double>& y) const
{
    CheckStructure(kProductMismatch);
    CheckVector(x, kProductMismatch);
    // Grows a short y but never shrinks a longer one, whose elements beyond n keep their values.
    y.resize(std::max(y.size(), static_cast<size_t>(m_n) + 1));
    Multiply(x, y);
}

void PCBCGSolver::dsprstx(const std::vector<double>& x, std::vector<double>& y) const
{
    CheckStructure(kTransposedMismatch);
    CheckVector(x, kTransposedMismatch);
    y.resize(std::max(y.size(), static_cast<size_t>(m_n) + 1));
    MultiplyTransposed(x, y);
}

void PCBCGSolver::Precondition(const std::vector<double>& b, std::vector<double>& z, bool /*transposed*/) const
{
    CheckVector(b, kProductMismatch);
    z.resize(std::max(z.size(), static_cast<size_t>(m_n) + 1));
    for (int i = 1; i <= m_n; ++i)
        z[i] = m_value[i] != 0.0 ? b[i] / m_value[i] : b[i];
}

double PCBCGSolver::Norm(const std::vector<double>& v, int itol) const
{
    CheckVector(v, kProductMismatch);
    if (itol <= 3)
        return std::sqrt(Dot(v, v, m_n));
    double largest = 0.0;
    for (int i = 1; i <= m_n; ++i)
        largest = std::max(largest, std::fabs(v[i]));
    return largest;
}

bool PCBCGSolver::linbcg(int n, const std::vector<double>& b, std::vector<double>& x, int itol, double tol,
                         int itmax, int& iter, double& err)
{
    if (itol < 1 || itol > 4)
        throw std::invalid_argument(kIllegalItol);
    if (n != m_n)
        throw std::invalid_argument(kProductMismatch);
    CheckStructure(kProductMismatch);
    CheckVector(b, kProductMismatch);
    CheckVector(x, kProductMismatch);

    iter = 0;
    err = 0.0;
    const size_t length = static_cast<size_t>(n) + 1;
    // r and p belong to the system with A, s and q to the shadow system with A transposed. z and w
    // hold the preconditioned residuals at the top of an iteration and are reused for the products
    // A p and A^T q further down.
    std::vector<double> p(length), q(length), r(length), s(length), z(length), w(length);

    // r = b - A x, and the shadow residual s starts equal to it.
    Multiply(x, r);
    for (int j = 1; j <= n; ++j) {
        r[j] = b[j] - r[j];
        s[j] = r[j];
    }

    double nb = 0.0;
    double nz = 0.0;
    if (itol == 1) {
        nb = Norm(b, itol);
    } else {
        Precondition(b, z, false);
        nb = Norm(z, itol);
    }
    if (nb == 0.0) {
        // Only x = 0 solves A x = 0 for a regular A; the error measures would
        // divide by zero.
        std::fill(x.begin() + 1, x.begin() + n + 1, 0.0);
        return true;
    }
    // z must hold the preconditioned residual on entry to the loop, since the first rho and the
    // first p are taken from it.
    Precondition(r, z, false);
    nz = Norm(z, itol);
    err = (itol == 1 ? Norm(r, itol) : nz) / nb;
    if (err <= tol)
        return true;   // the starting guess already solves the system

    double rhoPrevious = 1.0;
    // iter is tested before it is raised, so itmax = 10 allows eleven iterations.
    while (iter <= itmax) {
        ++iter;
        Precondition(s, w, true);
        // A zero rho would make alpha zero and the next beta a division by zero.
        const double rho = Dot(z, s, n);
        if (rho == 0.0 || !std::isfinite(rho))
            return false;   // the recurrence breaks down
        if (iter == 1) {
            p = z;
            q = w;
        } else {
            const double beta = rho / rhoPrevious;
            for (int j = 1; j <= n; ++j) {
                p[j] = beta * p[j] + z[j];
                q[j] = beta * q[j] + w[j];
            }
        }
        rhoPrevious = rho;

        Multiply(p, z);
        const double denominator = Dot(z, q, n);
        if (denominator == 0.0)
            return false;
        const double alpha = rho / denominator;
        MultiplyTransposed(q, w);
        // r and s follow the step instead of being recomputed from x, so r equals b - A x only up
        // to accumulated rounding.
        for (int j = 1; j <= n; ++j) {
            x[j] += alpha * p[j];
            r[j] -= alpha * z[j];
            s[j] -= alpha * w[j];
        }
        Precondition(r, z, false);

        // With itol 3 or 4 the estimate is only trusted while the residual
        // changes and the step stays small against x; otherwise err falls
        // back to the preconditioned residual and does not stop the solve.
        bool mayStop = true;
        if (itol == 1) {
            err = Norm(r, itol) / nb;
        } else if (itol == 2) {
            err = Norm(z, itol) / nb;
        } else {
            const double nzPrevious = nz;
            nz = Norm(z, itol);
            const double change = std::fabs(nzPrevious - nz);
            mayStop = false;
            if (change > 1e-14 * nz) {
                // Scales the step length by how slowly the residual falls: a norm going from 4 to
                // 1 gives a third of the step, one going from 4 to 3.9 gives 39 times the step.
                err = nz / change * std::fabs(alpha) * Norm(p, itol);
                const double nx = Norm(x, itol);
                if (err <= 0.5 * nx) {
                    err /= nx;
                    mayStop = true;
                }
            }
            if (!mayStop)
                err = nz / nb;
        }
        // A NaN compares false with tol, so it needs a test of its own.
        if (std::isnan(err))
            return false;
        if (mayStop && err <= tol)
            return true;
    }
    return false;
}
