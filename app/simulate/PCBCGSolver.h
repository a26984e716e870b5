#pragma once
// PCBCGSolver: one square sparse matrix A (N x N) in row-indexed storage and a
// biconjugate-gradient solver for A x = b, preconditioned by A's diagonal.
//
// Storage (both arrays 1-based, element 0 unused, one capacity fixed at
// construction; the caller fills them through Index() and Value()):
//   Value()[1..N]        the diagonal, A(i, i), also when it is 0
//   Index()[1]           N + 2, the position of the first off-diagonal element
//   Index()[i + 1]       one past the last off-diagonal element of row i, so row
//                        i's off-diagonal elements are k = Index()[i] ..
//                        Index()[i + 1] - 1, rows in order
//   Value()[N + 1]       unused
//   Value()[k], Index()[k] for k >= N + 2: value and 1-based column of one
//                        off-diagonal element
// The structure may be kept and only the values refilled between solves.
//
// Vectors (right-hand sides, solutions, products) are 1-based: std::vector of
// at least N + 1 doubles, element 0 unused.
//
// Errors: a size that does not match the matrix, a vector that is too short or
// a malformed structure (Index()[1] != N + 2, rows out of order, an element
// beyond the capacity or a column outside 1..N) throws std::invalid_argument
// with "dsprsax: mismatched vector and matrix" (products with A) or
// "mismatched vector and matrix in dsprstx" (products with A transposed); an
// error-measure selector outside 1..4 throws std::invalid_argument with
// "illegal itol in linbcg". Nothing is read outside the arrays.
//
// Not thread-safe: one solver is used by one thread at a time.

#include <cstdint>
#include <vector>

class PCBCGSolver
{
public:
    // An N x N matrix (N >= 1) with storage for `capacity` elements, indices
    // 0 .. capacity - 1 (capacity >= N + 2); all values 0, Index()[1] = N + 2
    // and every row empty, so a fresh solver holds the zero matrix.
    PCBCGSolver(int n, int capacity);
    virtual ~PCBCGSolver();

    PCBCGSolver(const PCBCGSolver&) = delete;
    PCBCGSolver& operator=(const PCBCGSolver&) = delete;

    int Size() const { return m_n; }
    int Capacity() const { return static_cast<int>(m_value.size()); }
    std::vector<int32_t>& Index() { return m_index; }
    std::vector<double>& Value() { return m_value; }
    const std::vector<int32_t>& Index() const { return m_index; }
    const std::vector<double>& Value() const { return m_value; }

    // Solves A x = b; x holds the starting guess on entry and the last iterate
    // on return. itol picks the error measure err of each iteration:
    //   1: |b - A x| / |b|
    //   2: |M^-1 (b - A x)| / |M^-1 b|            (M = diag A, zeros passed)
    //   3: an estimate of |x - x*| / |x| from the preconditioned residual
    //      (Euclidean norms), falling back to measure 2 where it is not usable
    //   4: as 3 with the largest-component norm
    // The solve stops with true as soon as err <= tol, also before the first
    // iteration when the starting guess already satisfies it (iter = 0). It
    // stops with false after itmax + 1 iterations, on a breakdown of the
    // recurrence (a zero inner product in a divisor) and when err is not a
    // number. A zero right-hand side is solved by x = 0 at once (iter = 0,
    // err = 0). iter receives the iterations done, err the last error measure.
    bool linbcg(int n, const std::vector<double>& b, std::vector<double>& x, int itol, double tol, int itmax,
                int& iter, double& err);

    // y = A x.
    void dsprsax(const std::vector<double>& x, std::vector<double>& y) const;
    // y = A^T x.
    void dsprstx(const std::vector<double>& x, std::vector<double>& y) const;
    // z_i = b_i / A(i, i), or b_i where A(i, i) = 0. The diagonal of A^T is
    // that of A, so `transposed` changes nothing.
    void Precondition(const std::vector<double>& b, std::vector<double>& z, bool transposed) const;
    // itol <= 3: the Euclidean norm of v[1..N]; itol >= 4: the largest |v_i|.
    double Norm(const std::vector<double>& v, int itol) const;

private:
    void CheckStructure(const char* message) const;
    void CheckVector(const std::vector<double>& v, const char* message) const;
    void Multiply(const std::vector<double>& x, std::vector<double>& y) const;
    void MultiplyTransposed(const std::vector<double>& x, std::vector<double>& y) const;

    int m_n;
    std::vector<int32_t> m_index;
    std::vector<double> m_value;
};
