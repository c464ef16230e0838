#!/usr/bin/env python3
"""Independent high-precision reference values for the Pearson Type III tests.

Writes p3_reference.inc next to this file. Every input is the exact binary
value of the double the test passes. Methods (all with mpmath):
  * truncated central moments: tanh-sinh quadrature of t^k times the density
    of the standardised gamma variate at 40 digits (cross-checked, where
    mpmath's series converge, against raw truncated gamma moments from the
    incomplete gamma function expanded about the mean at 100 digits);
  * non-central truncated moments: adaptive quadrature of x^k times the
    Pearson III (or normal) density written out below, at 40 digits;
  * gamma quantiles: bisection on the regularised incomplete gamma function.
"""
import os
import mpmath as mp

mp.mp.dps = 100
D = lambda x: mp.mpf(float(x))  # exact value of a double


def p3_params(M, V, G):
    alpha = 4 / G**2
    beta = mp.sqrt(V / alpha) * (1 if G > 0 else -1)
    return alpha, beta, M - alpha * beta


def central_trunc(M, V, G, a, b, k):
    """E[(X-M)^k | a <= X <= b] for the Pearson III with moments M, V, G, by
    quadrature of t^k times the density of the standardised gamma variate
    t = (Y - alpha)/sqrt(alpha), (X - M) = beta sqrt(alpha) t."""
    if G == 0:
        s = mp.sqrt(V)
        g = lambda t: mp.npdf(t)
        lo, hi = max((a - M) / s, mp.mpf(-60)), min((b - M) / s, mp.mpf(60))
        pts = [lo] + [p for p in range(-8, 9) if lo < p < hi] + [hi]
        return s**k * mp.quad(lambda t: t**k * g(t), pts) / mp.quad(g, pts)
    alpha, beta, tau = p3_params(M, V, G)
    sa = mp.sqrt(alpha)
    sb = beta * sa
    ta, tb = (a - M) / sb, (b - M) / sb
    lo, hi = (ta, tb) if beta > 0 else (tb, ta)
    lo = max(lo, -sa)              # start of the support, y = 0
    lo, hi = max(lo, mp.mpf(-60)), min(hi, mp.mpf(60))  # density < 1e-700 beyond
    lg = mp.loggamma(alpha)

    def g(t):
        y = alpha + sa * t
        if y <= 0:
            return mp.mpf(0)
        return sa * mp.exp((alpha - 1) * mp.log(y) - y - lg)
    pts = [lo] + [p for p in range(-8, 9) if lo < p < hi] + [hi]
    P = mp.quad(g, pts)
    return sb**k * mp.quad(lambda t: t**k * g(t), pts) / P


def central_trunc_gammainc(M, V, G, a, b, k):
    """The same by raw truncated gamma moments from the incomplete gamma
    function, expanded binomially at 100 digits (a cross-check)."""
    alpha, beta, tau = p3_params(M, V, G)
    ya, yb = (a - tau) / beta, (b - tau) / beta
    l, u = (ya, yb) if beta > 0 else (yb, ya)
    l = max(l, mp.mpf(0))
    if u > alpha + 200 * mp.sqrt(alpha) + 1000:
        u = mp.inf
    kw = dict(regularized=True)
    P = mp.gammainc(alpha, l, u, **kw)
    s = mp.mpf(0)
    for j in range(k + 1):
        raw = mp.rf(alpha, j) * mp.gammainc(alpha + j, l, u, **kw)
        s += mp.binomial(k, j) * (-alpha) ** (k - j) * raw
    return beta**k * s / P


def density(M, V, G):
    if G == 0:
        s = mp.sqrt(V)
        return (lambda x: mp.exp(-((x - M) / s) ** 2 / 2) / (s * mp.sqrt(2 * mp.pi))), None
    alpha, beta, tau = p3_params(M, V, G)

    def f(x):
        y = (x - tau) / beta
        if y <= 0:
            return mp.mpf(0)
        return mp.exp((alpha - 1) * mp.log(y) - y - mp.loggamma(alpha)) / abs(beta)
    return f, tau


def quad_trunc(M, V, G, a, b, n):
    mp.mp.dps = 40
    f, tau = density(M, V, G)
    s = mp.sqrt(V)
    lo, hi = a, b
    if tau is not None:
        if G > 0:
            lo = max(lo, tau)
        else:
            hi = min(hi, tau)
    # Beyond 40 standard deviations the density is below 1e-300 here.
    lo, hi = max(lo, M - 40 * s), min(hi, M + 40 * s)
    pts = [lo] + [p for p in (M - 3 * s, M - s, M, M + s, M + 3 * s) if lo < p < hi] + [hi]
    P = mp.quad(f, pts)
    res = [mp.quad(lambda x: x**k * f(x), pts) / P for k in range(1, n + 1)]
    mp.mp.dps = 100
    return res


def gamma_cdf(x, alpha):
    """Regularised lower incomplete gamma function; for shapes where mpmath's
    series do not converge, quadrature of the standardised density."""
    try:
        return mp.gammainc(alpha, 0, x, regularized=True)
    except mp.libmp.libhyper.NoConvergence:
        sa = mp.sqrt(alpha)
        lg = mp.loggamma(alpha)
        g = lambda t: sa * mp.exp((alpha - 1) * mp.log(alpha + sa * t) - (alpha + sa * t) - lg)
        tx = (x - alpha) / sa
        if tx <= 0:
            return mp.quad(g, [max(-sa, -60)] + [p for p in range(-8, 0) if p > tx] + [tx])
        return 1 - mp.quad(g, [tx] + [p for p in range(1, 9) if p > tx] + [60])


def gamma_quantile(p, alpha):
    mp.mp.dps = 40
    if alpha < 1e5:
        # Bisection on log x (the quantile may be as small as 1e-90).
        lo, hi = mp.log(mp.mpf(10) ** -400), mp.log(alpha + 50 * mp.sqrt(alpha) + 100)
        for _ in range(300):
            mid = (lo + hi) / 2
            if gamma_cdf(mp.exp(mid), alpha) < p:
                lo = mid
            else:
                hi = mid
        x = mp.exp((lo + hi) / 2)
    else:
        # Newton's method from the Wilson-Hilferty approximation.
        z = mp.sqrt(2) * mp.erfinv(2 * p - 1)
        x = alpha * (1 - 1 / (9 * alpha) + z / (3 * mp.sqrt(alpha))) ** 3
        lg = mp.loggamma(alpha)
        for _ in range(8):
            f = mp.exp((alpha - 1) * mp.log(x) - x - lg)
            x -= (gamma_cdf(x, alpha) - p) / f
    mp.mp.dps = 100
    return x


def p3_quantile(p, M, V, G):
    if G == 0:
        return M + mp.sqrt(V) * mp.sqrt(2) * mp.erfinv(2 * p - 1)
    alpha, beta, tau = p3_params(M, V, G)
    return tau + beta * gamma_quantile(p if beta > 0 else 1 - p, alpha)


def p3_cdf(x, M, V, G):
    if G == 0:
        return mp.ncdf((x - M) / mp.sqrt(V))
    alpha, beta, tau = p3_params(M, V, G)
    y = (x - tau) / beta
    if y <= 0:
        return mp.mpf(0) if beta > 0 else mp.mpf(1)
    P = gamma_cdf(y, alpha)
    return P if beta > 0 else 1 - P


def fmt(x):
    return repr(float(x))


out = []
# Central moments, M = 0, V = 0.09, thresholds -0.15 and 0.36.
skews = [0.001, -0.001, 0.011, -0.011, 0.0632, -0.0632, 0.3, -0.3, 1.5, -1.5]
ivals = [(-999.0, -0.15), (-1e19, -0.15), (-0.15, 0.36), (0.36, 999.0), (0.36, 1e19), (-1e19, 1e19)]
out.append("// {skew, a, b, {E[(X-M)^k | a <= X <= b], k = 1..6}} for M = 0, V = 0.09.")
out.append("const CentralCase kCentralCases[] = {")
checked = 0
for G in skews:
    for a, b in ivals:
        mp.mp.dps = 40
        vals = [central_trunc(D(0), D(0.09), D(G), D(a), D(b), k) for k in range(1, 7)]
        mp.mp.dps = 100
        for k in (1, 2, 5, 6):
            try:
                chk = central_trunc_gammainc(D(0), D(0.09), D(G), D(a), D(b), k)
            except mp.libmp.libhyper.NoConvergence:
                continue
            assert abs(chk - vals[k - 1]) < mp.mpf(10) ** -25, (G, a, b, k, chk, vals[k - 1])
            checked += 1
        out.append("    {%s, %s, %s, {%s}}," % (fmt(G), fmt(a), fmt(b), ", ".join(fmt(v) for v in vals)))
out.append("};")

# Across the Wilson-Hilferty band (exact Pearson III moments).
out.append("const CentralCase kBandCases[] = {")
mp.mp.dps = 40
for G in [0.0, 0.0005, -0.0005, 0.00069, -0.00069, 0.00085, -0.00085, 0.00101, -0.00101]:
    for a, b in [(-99.0, 0.1), (0.1, 999.0), (-0.15, 0.36)]:
        vals = [central_trunc(D(0), D(0.09), D(G), D(a), D(b), k) for k in range(1, 7)]
        out.append("    {%s, %s, %s, {%s}}," % (fmt(G), fmt(a), fmt(b), ", ".join(fmt(v) for v in vals)))
mp.mp.dps = 100
out.append("};")
print("central moments cross-checked by the incomplete gamma function:", checked)
# Non-central moments by quadrature, M = 3, V = 0.09.
out.append("// {skew, a, b, {E[X^k | a <= X <= b], k = 1..6}} for M = 3, V = 0.09.")
out.append("const RawCase kQuadratureCases[] = {")
for G in [0.5, -0.5, 1.5, -1.5, 0.0]:
    for a, b in [(-99.0, 3.0), (-99.0, 2.6), (2.6, 3.4), (3.4, 999.0), (-99.0, 999.0)]:
        vals = quad_trunc(D(3), D(0.09), D(G), D(a), D(b), 6)
        out.append("    {%s, %s, %s, {%s}}," % (fmt(G), fmt(a), fmt(b), ", ".join(fmt(v) for v in vals)))
out.append("};")

# Standard gamma quantiles.
out.append("// {p, alpha, exact standard gamma quantile}.")
out.append("const QuantileCase kGammaQuantiles[] = {")
for alpha in [0.1, 0.4444444444444444, 1.0, 2.5, 44.4, 1001.4, 4.0e6]:
    for p in [2e-9, 0.002, 0.1, 0.5, 0.9, 0.998, 0.999999]:
        out.append("    {%s, %s, %s}," % (fmt(p), fmt(alpha), fmt(gamma_quantile(D(p), D(alpha)))))
out.append("};")

# Pearson III quantiles and distribution values, M = 3, V = 0.09.
out.append("// {p, skew, exact quantile x, exact P(X <= x) at the double nearest x} for M = 3, V = 0.09.")
out.append("const P3QuantileCase kP3Quantiles[] = {")
for G in [0.5, -0.5, 1.5, -1.5, 0.0632, -0.011, 0.002, 0.0, 0.0005, -0.0005, 0.00085, -0.00085, 0.001]:
    for p in [0.002, 0.1, 0.5, 0.9, 0.995]:
        x = p3_quantile(D(p), D(3), D(0.09), D(G))
        out.append("    {%s, %s, %s, %s}," % (fmt(p), fmt(G), fmt(x), fmt(p3_cdf(D(float(x)), D(3), D(0.09), D(G)))))
out.append("};")

# Normal tail.
out.append("const double kPhiMinus30 = %s;  // Phi(-30)" % fmt(mp.ncdf(-30)))

path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "p3_reference.inc")
with open(path, "w") as fh:
    fh.write("// Generated by make_reference.py (mpmath); do not edit.\n")
    fh.write("\n".join(out) + "\n")
