/*
 * Turns speech samples into a predictor and moves predictors to and from line spectral frequencies
 * (LSFs). Analysis runs from autocorrelation through levinson_durbin to lpc_to_lsf; the LSFs are
 * then quantised in splits, spread apart by stabilize_lsf and turned back by lsf_to_lpc. Both
 * conversions rest on the same pair of symmetric polynomials: the even LSFs are the roots of the
 * sum polynomial, the odd ones those of the difference polynomial.
 */
#include "standins/voice_engine/ilbc/lpc.h"

#include <array>
#include <cmath>
#include <cstring>

namespace ilbc {

void autocorrelation(const float* x, int n, float* r) {
    for (int lag = 0; lag <= lpc_order; ++lag) {
        double sum = 0;
        // Summed in double to limit rounding; a lag of n or more has no products and gives 0.
        for (int i = 0; i + lag < n; ++i) sum += double(x[i]) * x[i + lag];
        r[lag] = float(sum);
    }
}

void levinson_durbin(const float* r, float* a) {
    double coef[lpc_size] = {1.0};
    double error = r[0];
    // Silence has r[0] = 0, which would be divided by below; the result is then the predictor that
    // passes its input unchanged.
    if (error <= 0) {
        for (int i = 0; i < lpc_size; ++i) a[i] = i == 0 ? 1.0f : 0.0f;
        return;
    }
    for (int m = 1; m <= lpc_order; ++m) {
        double acc = r[m];
        for (int i = 1; i < m; ++i) acc += coef[i] * r[m - i];
        const double k = -acc / error;
        double next[lpc_size];
        // Each new coefficient mixes coef[i] with coef[m - i], so the old set must stay whole
        // until all are computed.
        std::memcpy(next, coef, sizeof(next));
        for (int i = 1; i < m; ++i) next[i] = coef[i] + k * coef[m - i];
        next[m] = k;
        std::memcpy(coef, next, sizeof(coef));
        error *= 1.0 - k * k;
        if (error <= 0) break;  // numerically singular: keep what is stable so far
    }
    for (int i = 0; i < lpc_size; ++i) a[i] = float(coef[i]);
}

void bandwidth_expand(const float* a_in, float chirp, float* a_out) {
    float factor = 1.0f;
    for (int i = 0; i < lpc_size; ++i) {
        // The factor is 1 at i = 0, so a leading 1 is kept. Input and output may be the same
        // array.
        a_out[i] = a_in[i] * factor;
        factor *= chirp;
    }
}

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int half_order = lpc_order / 2;

// The symmetric sum and difference polynomials of A(z), each with its trivial root at z = -1
// or z = 1 divided out: degree lpc_order, coefficients symmetric around the middle.
void sum_difference_polynomials(const float* a, double* p, double* q) {
    // One extra zero stands for the coefficient past the end, so k = 0 gives p[0] = q[0] = a[0].
    double ext[lpc_size + 1] = {};
    for (int i = 0; i < lpc_size; ++i) ext[i] = a[i];
    double prev_p = 0, prev_q = 0;
    for (int k = 0; k < lpc_size; ++k) {
        const double sum = ext[k] + ext[lpc_size - k];
        const double diff = ext[k] - ext[lpc_size - k];
        p[k] = sum - prev_p;  // divide by (1 + 1/z)
        q[k] = diff + prev_q; // divide by (1 - 1/z)
        prev_p = p[k];
        prev_q = q[k];
    }
}

constexpr int grid = 1024;

// cos(pi i / grid) for the root search's grid, made once.
const std::array<double, grid + 1>& grid_cosines() {
    static const std::array<double, grid + 1> table = [] {
        std::array<double, grid + 1> t{};
        for (int i = 0; i <= grid; ++i) t[i] = std::cos(pi * i / grid);
        return t;
    }();
    return table;
}

// Value of a symmetric polynomial on the unit circle at cos(w) = x, rotated to be real:
// poly[half] + 2 sum poly[k] T_(half-k)(x), summed with Clenshaw's recurrence (no cosines).
double on_circle(const double* poly, double x) {
    double b1 = 0, b2 = 0;
    for (int k = 0; k < half_order; ++k) {
        const double b0 = 2.0 * poly[k] + 2.0 * x * b1 - b2;
        b2 = b1;
        b1 = b0;
    }
    return poly[half_order] + x * b1 - b2;
}

// The roots in w on (0, pi), found on the grid and refined by bisection in x = cos(w).
int find_roots(const double* poly, double* roots) {
    const auto& x_at = grid_cosines();
    int found = 0;
    double x_prev = x_at[0], v_prev = on_circle(poly, x_prev);
    // x falls from 1 to -1 as i grows, so the angles come out ascending.
    for (int i = 1; i <= grid && found < half_order; ++i) {
        const double x = x_at[i];
        const double v = on_circle(poly, x);
        // Zero counts as positive, so a root exactly on a grid point is found once. Two roots of
        // one polynomial within a single step leave the sign unchanged and are missed, which shows
        // as a short count.
        if ((v_prev < 0) != (v < 0)) {
            double lo = x_prev, hi = x, v_lo = v_prev;
            // A grid step is at most about 0.003 wide in x; 30 halvings bring it to about 3e-12.
            for (int it = 0; it < 30; ++it) {
                const double mid = 0.5 * (lo + hi);
                const double v_mid = on_circle(poly, mid);
                if ((v_mid < 0) == (v_lo < 0)) {
                    lo = mid;
                    v_lo = v_mid;
                } else {
                    hi = mid;
                }
            }
            roots[found++] = std::acos(0.5 * (lo + hi));
        }
        x_prev = x;
        v_prev = v;
    }
    return found;
}

// Product of (1 - 2 cos(w) z^-1 + z^-2) over the given frequencies.
void product_of_pairs(const float* lsf, int first, double* poly) {
    double out[lpc_size] = {1.0};
    int degree = 0;
    for (int i = first; i < lpc_order; i += 2) {
        const double c = -2.0 * std::cos(double(lsf[i]));
        // Running k downwards updates in place: out[k - 1] and out[k - 2] still belong to the
        // previous product. For w = pi / 3, c is -1 and the first pair gives 1, -1, 1.
        for (int k = degree + 2; k >= 0; --k) {
            double v = out[k];
            if (k >= 1) v += c * out[k - 1];
            if (k >= 2) v += out[k - 2];
            out[k] = v;
        }
        degree += 2;
    }
    std::memcpy(poly, out, sizeof(out));
}

}  // namespace

bool lpc_to_lsf(const float* a, float* lsf) {
    double p[lpc_size], q[lpc_size];
    sum_difference_polynomials(a, p, q);
    double p_roots[half_order], q_roots[half_order];
    // Both searches must deliver a full set before lsf is written.
    if (find_roots(p, p_roots) != half_order || find_roots(q, q_roots) != half_order) return false;
    for (int i = 0; i < half_order; ++i) {
        lsf[2 * i] = float(p_roots[i]);
        lsf[2 * i + 1] = float(q_roots[i]);
    }
    // For a stable synthesis filter the roots of the two polynomials alternate, so the merged list
    // rises strictly; an equal or falling pair is refused.
    for (int i = 1; i < lpc_order; ++i)
        if (!(lsf[i] > lsf[i - 1])) return false;
    return true;
}

// p[0] and q[0] are 1, so a[0] comes out as 1. The product has one more coefficient, of degree
// lpc_size, but there the two halves cancel as 1 - 1, so the loop may stop before it.
void lsf_to_lpc(const float* lsf, float* a) {
    double p[lpc_size], q[lpc_size];
    product_of_pairs(lsf, 0, p);
    product_of_pairs(lsf, 1, q);
    // Put back the trivial roots and average: A = (P(1 + 1/z) + Q(1 - 1/z)) / 2.
    for (int k = 0; k < lpc_size; ++k) {
        const double pk = p[k] + (k > 0 ? p[k - 1] : 0.0);
        const double qk = q[k] - (k > 0 ? q[k - 1] : 0.0);
        a[k] = float(0.5 * (pk + qk));
    }
}

void quantize_lsf(const float* lsf, int* indices, float* quantized) {
    // The codebooks of the splits lie back to back, each lsf_split_size[s] vectors of dim values,
    // so table and offset advance together after each split.
    const float* table = lsf_codebook;
    int offset = 0;
    for (int s = 0; s < lsf_splits; ++s) {
        const int dim = lsf_split_dim[s];
        double best = 1e30;
        int best_index = 0;
        for (int i = 0; i < lsf_split_size[s]; ++i) {
            double err = 0;
            for (int j = 0; j < dim; ++j) {
                const double d = lsf[offset + j] - table[i * dim + j];
                err += d * d;
            }
            // The strict comparison keeps the lowest index on a tie.
            if (err < best) {
                best = err;
                best_index = i;
            }
        }
        indices[s] = best_index;
        for (int j = 0; j < dim; ++j) quantized[offset + j] = table[best_index * dim + j];
        table += lsf_split_size[s] * dim;
        offset += dim;
    }
}

// Walks the tables exactly as quantize_lsf does. Each index must be below its lsf_split_size,
// since it is used unchecked.
void dequantize_lsf(const int* indices, float* quantized) {
    const float* table = lsf_codebook;
    int offset = 0;
    for (int s = 0; s < lsf_splits; ++s) {
        const int dim = lsf_split_dim[s];
        for (int j = 0; j < dim; ++j) quantized[offset + j] = table[indices[s] * dim + j];
        table += lsf_split_size[s] * dim;
        offset += dim;
    }
}

void stabilize_lsf(float* lsf) {
    constexpr float min_gap = 0.039f;  // 50 Hz
    constexpr float half_gap = min_gap / 2;
    constexpr float lowest = 0.01f;
    constexpr float highest = 3.14f;
    // Two passes: moving one pair apart can close the gap to its neighbour.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k + 1 < lpc_order; ++k) {
            // A close pair moves apart evenly: 1.00 and 1.02 become 0.9805 and 1.0395. A crossed
            // pair such as 1.00 and 0.90 first becomes 1.00 and 1.0195, still too close, and the
            // second pass widens it.
            if (lsf[k + 1] - lsf[k] < min_gap) {
                if (lsf[k + 1] < lsf[k]) {
                    lsf[k + 1] = lsf[k] + half_gap;
                } else {
                    lsf[k] -= half_gap;
                    lsf[k + 1] += half_gap;
                }
            }
            if (lsf[k] < lowest) lsf[k] = lowest;
            if (lsf[k] > highest) lsf[k] = highest;
        }
    }
}

// Mixing is done on LSFs because, with a weight from 0 to 1, the mean of two ascending sets is
// ascending too, which keeps the synthesis filter stable. Averaging predictor coefficients gives
// no such guarantee.
void interpolate_lpc(const float* lsf_a, const float* lsf_b, float weight, float* a) {
    float mixed[lpc_order];
    for (int i = 0; i < lpc_order; ++i) mixed[i] = weight * lsf_a[i] + (1.0f - weight) * lsf_b[i];
    lsf_to_lpc(mixed, a);
}

}  // namespace ilbc
