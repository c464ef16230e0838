#!/usr/bin/env python3
"""High-precision reference values for the EMA core tests (mpmath, 40 digits).

Independent of the C++ code: truncated Pearson Type III moments come from the
regularised incomplete gamma function of mpmath, derivatives from mpmath's
extrapolated numerical differentiation at 40 digits, untruncated moments from
quadrature of the density. Run: python3 reference_values.py
"""
import mpmath as mp

mp.mp.dps = 40
INF = mp.mpf(10) ** 19


def params_from_raw(m1, m2, m3):
    v = m2 - m1 ** 2
    mu3 = m3 - 3 * m1 * m2 + 2 * m1 ** 3
    alpha = 4 * v ** 3 / mu3 ** 2
    beta = mp.sign(mu3) * mp.sqrt(v / alpha)
    tau = m1 - alpha * beta
    return tau, alpha, beta


def params_from_mvg(m, v, g):
    alpha = 4 / g ** 2
    beta = mp.sqrt(v / alpha) * (1 if g > 0 else -1)
    return m - alpha * beta, alpha, beta


def raw_from_mvg(m, v, g):
    m2 = m * m + v
    return m, m2, 3 * m2 * m + g * v ** mp.mpf(1.5) - 2 * m ** 3


def trunc_raw(tau, alpha, beta, lo, hi, kmax):
    """E[X^k | lo < X < hi], k = 1..kmax, X = tau + beta*Y, Y ~ Gamma(alpha)."""
    if beta > 0:
        zl, zu = (lo - tau) / beta, (hi - tau) / beta
    else:
        zl, zu = (hi - tau) / beta, (lo - tau) / beta
    zl = max(zl, mp.mpf(0))
    zu = max(zu, mp.mpf(0))

    def prob(a):
        return mp.gammainc(a, zl, zu, regularized=True)

    p0 = prob(alpha)
    ey = [mp.mpf(1)]
    for j in range(1, kmax + 1):
        ey.append(mp.rf(alpha, j) * prob(alpha + j) / p0)
    out = []
    for k in range(1, kmax + 1):
        out.append(sum(mp.binomial(k, j) * tau ** (k - j) * beta ** j * ey[j] for j in range(k + 1)))
    return out


def jac_raw(m, v, g, lo, hi):
    """d E[X^k | lo<X<hi] / d m_j at the raw moments of (m, v, g)."""
    r = raw_from_mvg(mp.mpf(m), mp.mpf(v), mp.mpf(g))
    jac = [[None] * 3 for _ in range(3)]
    for k in range(3):
        f = lambda a, b, c: trunc_raw(*params_from_raw(a, b, c), lo, hi, 3)[k]
        for j in range(3):
            order = [0, 0, 0]
            order[j] = 1
            jac[k][j] = mp.diff(f, r, tuple(order))
    return jac


def fmt(x):
    return mp.nstr(x, 20, min_fixed=-mp.inf, max_fixed=mp.inf) if False else mp.nstr(x, 20)


def jacobian_cases():
    print("// expmomderiv: {M, V, G, lower, upper, jac row-major (k = 1..3, j = 1..3)}")
    cases = []
    for g in ["0.3", "-0.3", "1.5", "-1.5", "0.0632", "-0.0632", "0.011", "0.002", "-0.002"]:
        for (lo, hi) in [(-INF, mp.mpf("-1.2816")), (mp.mpf("1.2816"), INF), (mp.mpf("-0.5"), mp.mpf("0.7"))]:
            cases.append((mp.mpf(0), mp.mpf(1), mp.mpf(g), lo, hi))
    cases.append((mp.mpf("3.1"), mp.mpf("0.09"), mp.mpf("0.45"), mp.mpf("3.1") - mp.mpf("0.3") * 1, INF))
    cases.append((mp.mpf("0"), mp.mpf("0.09"), mp.mpf("-0.8"), -INF, mp.mpf("-0.35")))
    for (m, v, g, lo, hi) in cases:
        j = jac_raw(m, v, g, lo, hi)
        vals = ", ".join(fmt(j[k][l]) for k in range(3) for l in range(3))
        print("    {%s, %s, %s, %s, %s, {%s}}," % (fmt(m), fmt(v), fmt(g), fmt(lo), fmt(hi), vals))


def dpdm_cases():
    print("// dpdm: {tau, alpha, beta, jac row-major (tau, alpha, beta) x (m1, m2, m3)}")
    for (tau, alpha, beta) in [("-2", "4", "0.5"), ("3.5", "9", "-0.1"), ("1", "1000", "0.03")]:
        p = (mp.mpf(tau), mp.mpf(alpha), mp.mpf(beta))
        t, a, b = p
        m = a * b + t
        v = b * b * a
        g = 2 / mp.sqrt(a) * (1 if b > 0 else -1)
        r = raw_from_mvg(m, v, g)
        rows = []
        for i in range(3):
            f = lambda x, y, z: params_from_raw(x, y, z)[i]
            for j in range(3):
                order = [0, 0, 0]
                order[j] = 1
                rows.append(mp.diff(f, r, tuple(order)))
        print("    {%s, %s, %s, {%s}}," % (tau, alpha, beta, ", ".join(fmt(x) for x in rows)))


def central_moments(v, g, kmax):
    """E[(X-M)^k] of the untruncated P3 (quadrature of the density)."""
    tau, alpha, beta = params_from_mvg(mp.mpf(0), mp.mpf(v), mp.mpf(g))
    dens = lambda y: mp.exp((alpha - 1) * mp.log(y) - y - mp.loggamma(alpha))
    out = []
    for k in range(1, kmax + 1):
        f = lambda y: (tau + beta * y) ** k * dens(y)
        out.append(mp.quad(f, [0, alpha, alpha + 20 * mp.sqrt(alpha), mp.inf]))
    return out


def var_mom_far():
    print("// var_mom, one group of N = 40, thresholds -99/99, M = 0, V = 0.25, G = 0.5:"
          " S row-major")
    n = 40
    e = [mp.mpf(1)] + central_moments("0.25", "0.5", 6)
    s = [(e[i + j] - e[i] * e[j]) / n for i in range(1, 4) for j in range(1, 4)]
    print("    {%s}" % ", ".join(fmt(x) for x in s))
    # Skew variance of a complete record by the delta method.
    def skew_of(a, b, c):
        vv = b - a * a
        return (2 * a ** 3 - 3 * a * b + c) / vv ** mp.mpf(1.5)
    raw = [e[1], e[2], e[3]]
    grad = [mp.diff(skew_of, raw, tuple(1 if q == j else 0 for q in range(3))) for j in range(3)]
    var_g = sum(grad[i] * s[3 * i + j] * grad[j] for i in range(3) for j in range(3))
    print("// skew variance of that record:", fmt(var_g))


def var_mom_censored():
    """The asymptotic covariance assembled from its three terms for one group
    with a lower threshold inside the data, exact tail Jacobian."""
    m, v, g = mp.mpf(0), mp.mpf("0.25"), mp.mpf("0.5")
    nh = mp.mpf(50)
    tl, tu = mp.mpf("-0.4"), mp.mpf("99")
    tau, alpha, beta = params_from_mvg(m, v, g)
    cdf = lambda x: mp.gammainc(alpha, 0, max((x - tau) / beta, 0), regularized=True)
    pa, pb = cdf(tl), cdf(tu)
    p = [pa, pb - pa, 1 - pb]
    xinf = mp.mpf(999)
    ma = trunc_raw(tau, alpha, beta, -xinf, tl, 6)
    mb = trunc_raw(tau, alpha, beta, tu, xinf, 6) if p[2] > 0 else [tu ** k for k in range(1, 7)]
    mc = trunc_raw(tau, alpha, beta, tl, tu, 6)
    mu = [[ma[k], mc[k], mb[k]] for k in range(3)]
    vn = [[nh * p[k] * (1 - p[k]) if k == l else -nh * p[k] * p[l] for l in range(3)] for k in range(3)]
    vb = mp.matrix(mu) * mp.matrix(vn) * mp.matrix(mu).T
    mun = nh * p[1]
    e = [mp.mpf(1)] + mc
    vc = mp.matrix(3, 3)
    for i in range(1, 4):
        for j in range(1, 4):
            vc[i - 1, j - 1] = mun * (e[i + j] - e[i] * e[j])
    jl = jac_raw(m, v, g, -INF, tl)
    d = mp.matrix(jl) * (pa * nh)
    ainv = mp.eye(3) - d / nh
    a = ainv ** -1
    s = a * (vb + vc) * a.T / nh ** 2
    print("// var_mom, one group N = 50, tl = -0.4, tu = 99, M = 0, V = 0.25, G = 0.5: S row-major")
    print("    {%s}" % ", ".join(fmt(s[i, j]) for i in range(3) for j in range(3)))
    # Skew variance by the delta method at the fitted moments.
    raw = raw_from_mvg(m, v, g)
    def skew_of(x, y, z):
        vv = y - x * x
        return (2 * x ** 3 - 3 * x * y + z) / vv ** mp.mpf(1.5)
    grad = [mp.diff(skew_of, raw, tuple(1 if q == j else 0 for q in range(3))) for j in range(3)]
    var_g = sum(grad[i] * s[i, j] * grad[j] for i in range(3) for j in range(3))
    print("// its skew variance:", fmt(var_g), " pa =", fmt(pa))


# A record of 20 systematic peaks, 8 years censored below 2.9, 3 historical
# floods and 40 historical years below 3.9 (log10 flows), as in
# p3est_ema_test.cpp.
EMA_SYST = ["2.91", "3.12", "3.45", "2.77", "3.05", "3.30", "3.61", "2.98", "3.20", "3.88",
            "3.02", "2.85", "3.15", "3.40", "3.25", "2.95", "3.55", "3.10", "3.70", "3.35"]
EMA_HIST = ["4.1", "4.0", "3.95"]


def ema_sample():
    obs = [(mp.mpf(x), mp.mpf(x)) for x in EMA_SYST]
    obs += [(mp.mpf(-99), mp.mpf("2.9"))] * 8
    obs += [(mp.mpf(x), mp.mpf(x)) for x in EMA_HIST]
    obs += [(mp.mpf(-99), mp.mpf("3.9"))] * 40
    return obs


def ema_step(obs, m, v, g, exact_count=False):
    """One expected-moments step; the small-sample constants take n = all
    observations, or with exact_count the number of exact ones."""
    tau, alpha, beta = params_from_mvg(m, v, g)
    n = len(obs)
    mom = []
    cache = {}
    for (lo, hi) in obs:
        if lo == hi:
            mom.append((lo, lo ** 2, lo ** 3))
        else:
            if (lo, hi) not in cache:
                cache[(lo, hi)] = tuple(trunc_raw(tau, alpha, beta, lo, hi, 3))
            mom.append(cache[(lo, hi)])
    mean = sum(x[0] for x in mom) / n
    se2 = se3 = sc2 = sc3 = mp.mpf(0)
    for (lo, hi), x in zip(obs, mom):
        if lo == hi:
            se2 += (lo - mean) ** 2
            se3 += (lo - mean) ** 3
        else:
            sc2 += x[1] - 2 * mean * x[0] + mean ** 2
            sc3 += x[2] - 3 * mean * x[1] + 3 * mean ** 2 * x[0] - mean ** 3
    k = sum(1 for lo, hi in obs if lo == hi) if exact_count else n
    c2 = mp.mpf(k) / (k - 1)
    c3 = mp.mpf(k) ** 2 / ((k - 1) * (k - 2))
    var = (c2 * se2 + sc2) / n
    return mean, var, (c3 * se3 + sc3) / (n * var ** mp.mpf(1.5))


def ema_fixed_point(regional=None, exact_count=False):
    obs = ema_sample()
    ex = [o[0] for o in obs if o[0] == o[1]]
    m = sum(ex) / len(ex)
    v = sum((x - m) ** 2 for x in ex) / (len(ex) - 1)
    g = mp.mpf("0.3")
    for it in range(2000):
        m2, v2, g2 = ema_step(obs, m, v, g, exact_count)
        if regional is not None:
            gr, xs, yr = regional
            g2 = (yr * g2 + xs * gr) / (yr + xs)
        d = abs(m2 - m) + abs(v2 - v) + abs(g2 - g)
        m, v, g = m2, v2, g2
        if d < mp.mpf(10) ** -25:
            break
    return m, v, g, it


def ema_cases():
    m, v, g, it = ema_fixed_point()
    print("// EMA fixed point of the censored record: M V G (steps %d)" % it)
    print("    {%s, %s, %s}" % (fmt(m), fmt(v), fmt(g)))
    # Regional skew 0.6 with MSE 0.3 and at-site MSE 0.2.
    m, v, g, it = ema_fixed_point((mp.mpf("0.6"), mp.mpf("0.2"), mp.mpf("0.3")))
    print("// same with gr = 0.6, xs = 0.2, yr = 0.3: M V G (steps %d)" % it)
    print("    {%s, %s, %s}" % (fmt(m), fmt(v), fmt(g)))
    m, v, g, it = ema_fixed_point(exact_count=True)
    print("// the censored record, constants of the 23 exact observations: M V G (steps %d)" % it)
    print("    {%s, %s, %s}" % (fmt(m), fmt(v), fmt(g)))


def var_mom_groups(groups, v, g):
    """Covariance of the non-central moments for threshold groups (n, tl, tu)
    about mean 0, assembled from its three terms with the exact tail
    Jacobian, and the delta-method variance of the skew."""
    m = mp.mpf(0)
    v, g = mp.mpf(v), mp.mpf(g)
    tau, alpha, beta = params_from_mvg(m, v, g)

    def cdf(x):
        z = (x - tau) / beta
        if beta > 0:
            return mp.gammainc(alpha, 0, max(z, 0), regularized=True)
        return mp.gammainc(alpha, max(z, 0), mp.inf, regularized=True)

    xinf = mp.mpf(999)
    vb = mp.matrix(3, 3)
    vc = mp.matrix(3, 3)
    d = mp.matrix(3, 3)
    n_t = 0
    for (nh, tl, tu) in groups:
        nh, tl, tu = mp.mpf(nh), mp.mpf(tl), mp.mpf(tu)
        n_t += nh
        pa, pb = cdf(tl), cdf(tu)
        p = [pa, pb - pa, 1 - pb]
        ma = trunc_raw(tau, alpha, beta, -xinf, tl, 6) if p[0] > mp.mpf(10) ** -30 else [tl ** k for k in range(1, 7)]
        mb = trunc_raw(tau, alpha, beta, tu, xinf, 6) if p[2] > mp.mpf(10) ** -30 else [tu ** k for k in range(1, 7)]
        mc = trunc_raw(tau, alpha, beta, tl, tu, 6)
        mu = mp.matrix([[ma[k], mc[k], mb[k]] for k in range(3)])
        vn = mp.matrix([[nh * p[k] * (1 - p[k]) if k == l else -nh * p[k] * p[l] for l in range(3)] for k in range(3)])
        vb += mu * vn * mu.T
        e = [mp.mpf(1)] + mc
        for i in range(1, 4):
            for j in range(1, 4):
                vc[i - 1, j - 1] += nh * p[1] * (e[i + j] - e[i] * e[j])
        if pa > mp.mpf("1e-6"):
            d += mp.matrix(jac_raw(m, v, g, -INF, tl)) * (pa * nh)
        if 1 - pb > mp.mpf("1e-6"):
            d += mp.matrix(jac_raw(m, v, g, tu, INF)) * ((1 - pb) * nh)
    a = (mp.eye(3) - d / n_t) ** -1
    s = a * (vb + vc) * a.T / n_t ** 2
    raw = raw_from_mvg(m, v, g)

    def skew_of(x, y, z):
        vv = y - x * x
        return (2 * x ** 3 - 3 * x * y + z) / vv ** mp.mpf(1.5)

    grad = [mp.diff(skew_of, raw, tuple(1 if q == j else 0 for q in range(3))) for j in range(3)]
    var_g = sum(grad[i] * s[i, j] * grad[j] for i in range(3) for j in range(3))
    return s, var_g


def var_mom_group_cases():
    c = mp.mpf(0.06324554979801178)  # the band edge as its double value
    hist = [(100, -99, 99), (100, "0.35", 99)]
    print("// 100 systematic years and a 100-year historical period above 0.35, V = 0.09:")
    for g in (-c, c):
        s, vg = var_mom_groups(hist, "0.09", g)
        print("//   G = %s: skew variance %s" % (fmt(g), fmt(vg)))
        print("    {%s}" % ", ".join(fmt(s[i, j]) for i in range(3) for j in range(3)))
    three = [(60, "-0.2", 99), (40, -99, 99), (100, "0.5", 99)]
    s, vg = var_mom_groups(three, "0.16", "0.3")
    print("// groups (60, -0.2, 99), (40, -99, 99), (100, 0.5, 99), V = 0.16, G = 0.3:"
          " skew variance %s" % fmt(vg))
    print("    {%s}" % ", ".join(fmt(s[i, j]) for i in range(3) for j in range(3)))


def main():
    dpdm_cases()
    var_mom_far()
    var_mom_censored()
    jacobian_cases()
    ema_cases()
    var_mom_group_cases()


if __name__ == "__main__":
    main()
