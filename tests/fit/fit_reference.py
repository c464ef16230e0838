#!/usr/bin/env python3
"""Independent high-precision computation of whole station fits.

Writes fit_reference.inc: the observations of two test stations and, for
each, the three moment sets, the fifteen log10 quantiles and their 95 %
confidence limits. Written separately from the C++ code and differently:

* truncated Pearson Type III moments by the binomial shift from the location
  with mpmath's regularised incomplete gamma at 40 digits (the C++ code
  integrates by parts about the mean in double precision); the
  Wilson-Hilferty path by quadrature of the cubic over the normal density;
* derivatives of tail moments, of the quantile with respect to variance and
  skew by mpmath's numerical differentiation (the C++ code uses analytic or
  five-point formulas and Ridders' extrapolation);
* the gamma quantile by Newton's method on mpmath's incomplete gamma;
* the Student t quantile from the incomplete beta function (at most 20
  degrees of freedom) and the closed-form inverse of the Abramowitz and
  Stegun 26.7.10 normal approximation above.

Only the definitions of the method are shared: the EMA iteration and its
stopping rule, the skew-MSE formulas, the central-difference steps of the
standard-error gradient, the band interpolation and the monotone repair.
Run: python3 fit_reference.py  (about a few minutes).
"""
import math
import random
import struct
import sys

import mpmath as mp

mp.mp.dps = 40


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


C1, C2, PIF = f32(0.0007), f32(0.0003), f32(math.pi)
BAND, BAND2 = f32(0.0632455532), f32(0.1264911064)
PQD = [f32(v) for v in (0.005, 0.01, 0.05, 0.1, 0.2, 0.3333, 0.5, 0.5708, 0.8, 0.9,
                        0.96, 0.98, 0.99, 0.995, 0.998)]
XINF, INF, PMIN = 999.0, mp.mpf(10) ** 19, 1.0e-6


def wh_weight(g):
    t = (abs(float(g)) - C1) / C2
    if not t > 0:
        t = 0.0
    if t >= 1:
        return 0.0
    return (1 + math.cos(PIF * t)) / 2


def whlp2z_float(x, g):
    if g == 0:
        return x
    c = max(1 + g * x / 2, 0.0) ** (1.0 / 3.0)
    return (6 / g) * (g * g / 36 - 1 + c)


def phi_float(z):
    return 0.5 * math.erfc(-z / math.sqrt(2))


def params(m, v, g):
    alpha = 4 / mp.mpf(g) ** 2
    beta = mp.sqrt(v / alpha) * (1 if g > 0 else -1)
    return m - alpha * beta, alpha, beta


def _gamma_prefix(a, x):
    return mp.exp(-x + a * mp.log(x) - mp.loggamma(a))


def gamma_p(a, x):
    """Regularised lower incomplete gamma: series below a + 1, Lentz's
    continued fraction of the complement above."""
    if x <= 0:
        return mp.mpf(0)
    eps = mp.mpf(10) ** (-mp.mp.dps - 2)
    if x < a + 1:
        term = total = 1 / a
        n = 0
        while abs(term) > eps * abs(total):
            n += 1
            term *= x / (a + n)
            total += term
        return total * _gamma_prefix(a, x)
    tiny = mp.mpf(10) ** (-300)
    b = x + 1 - a
    c = 1 / tiny
    d = 1 / b
    h = d
    i = 0
    while True:
        i += 1
        an = -i * (i - a)
        b += 2
        d = an * d + b
        d = tiny if d == 0 else d
        c = b + an / c
        c = tiny if c == 0 else c
        d = 1 / d
        delta = d * c
        h *= delta
        if abs(delta - 1) < eps:
            break
    return 1 - _gamma_prefix(a, x) * h


def gamma_p_range(a, x0, x1):
    return gamma_p(a, x1) - gamma_p(a, x0)


def gamma_trunc(m, v, g, a, b, kmax):
    """E[X^k | a < X < b], gamma path, k = 0..kmax."""
    tau, alpha, beta = params(m, v, g)
    if beta > 0:
        yl, yu = (a - tau) / beta, (b - tau) / beta
    else:
        yl, yu = (b - tau) / beta, (a - tau) / beta
    yl, yu = max(yl, 0), max(yu, 0)
    if yu <= yl:
        ey = [yl ** j for j in range(kmax + 1)]
    else:
        p = gamma_p_range(alpha, yl, yu)
        ey = [mp.mpf(1)] + [mp.rf(alpha, j) * gamma_p_range(alpha + j, yl, yu) / p
                            for j in range(1, kmax + 1)]
    return [sum(mp.binomial(k, j) * tau ** (k - j) * beta ** j * ey[j] for j in range(k + 1))
            for k in range(kmax + 1)]


def wh_trunc(m, v, g, za, zb, kmax):
    s = mp.sqrt(v)
    g = mp.mpf(g)
    y = lambda z: (2 / g) * ((1 + g * z / 6 - g * g / 36) ** 3 - 1) if g != 0 else z
    lo, hi = max(za, -40), min(zb, 40)
    den = mp.ncdf(zb) - mp.ncdf(za)
    return [mp.quad(lambda z: (m + s * y(z)) ** k * mp.npdf(z), [lo, hi]) / den
            for k in range(kmax + 1)]


def mp3(a, b, mc, kmax):
    """Conditional non-central moments 1..kmax, with the point rule and the blend."""
    m, v, g = mc
    s = math.sqrt(float(v))
    za = whlp2z_float((float(a) - float(m)) / s, float(g))
    zb = whlp2z_float((float(b) - float(m)) / s, float(g))
    za = 1e20 if math.isnan(za) else min(max(za, -1e20), 1e20)
    zb = 1e20 if math.isnan(zb) else min(max(zb, -1e20), 1e20)
    if phi_float(za) == phi_float(zb):
        x = a if abs(b - m) > abs(a - m) else b
        return [mp.mpf(x) ** k for k in range(1, kmax + 1)]
    w = wh_weight(g)
    res = [mp.mpf(0)] * (kmax + 1)
    if 1 - w > 0:
        gm = gamma_trunc(m, v, g, mp.mpf(a), mp.mpf(b), kmax)
        res = [r + (1 - w) * x for r, x in zip(res, gm)]
    if w > 0:
        wm = wh_trunc(m, v, g, za, zb, kmax)
        res = [r + w * x for r, x in zip(res, wm)]
    return res[1:]


def pp3(x, mc):
    m, v, g = mc
    w = wh_weight(g)
    out = mp.mpf(0)
    if 1 - w > 0:
        tau, alpha, beta = params(m, v, g)
        y = (x - tau) / beta
        pg = gamma_p(alpha, max(y, 0))
        out += (1 - w) * (pg if beta > 0 else 1 - pg)
    if w > 0:
        out += w * mp.ncdf(whlp2z_float((float(x) - float(m)) / math.sqrt(float(v)), float(g)))
    return out


def gamma_quantile(p, alpha):
    p = mp.mpf(p)
    z = math.sqrt(2) * float(mp.erfinv(2 * p - 1))
    y = alpha * (1 - 1 / (9 * alpha) + z * mp.sqrt(1 / (9 * alpha))) ** 3
    for _ in range(100):
        f = gamma_p(alpha, y) - p
        d = mp.exp((alpha - 1) * mp.log(y) - y - mp.loggamma(alpha))
        step = f / d
        y -= step
        if abs(step) < mp.mpf(10) ** (-32) * y:
            break
    return y


def qp3(p, mc):
    m, v, g = mc
    assert abs(g) > 0.0011, "quantile outside the gamma path"
    tau, alpha, beta = params(m, v, g)
    return tau + beta * gamma_quantile(p if beta > 0 else 1 - mp.mpf(p), alpha)


# ---------------------------------------------------------------- EMA fit
def momsadj(obs, mc):
    m, v, g = mc
    qmax = max(o[0] for o in obs)
    cands = [c for c in (g, mp.mpf(-1.41), 2 * mp.sqrt(v) / (m - qmax)) if not mp.isnan(c)]
    return max(cands)


def moms_p3(obs, c, cache):
    n = len(obs)
    nc = []
    for ql, qu in obs:
        if ql == qu:
            nc.append((mp.mpf(ql), mp.mpf(ql) ** 2, mp.mpf(ql) ** 3))
        else:
            key = (ql, qu)
            if key not in cache:
                cache[key] = mp3(ql, qu, c, 3)
            nc.append(tuple(cache[key]))
    m = sum(x[0] for x in nc) / n
    se = {2: mp.mpf(0), 3: mp.mpf(0)}
    sc = {2: mp.mpf(0), 3: mp.mpf(0)}
    for (ql, qu), x in zip(obs, nc):
        if ql == qu:
            for k in (2, 3):
                se[k] += (mp.mpf(ql) - m) ** k
        else:
            for k in (2, 3):
                sc[k] += x[k - 1] + (-m) ** k + sum(mp.binomial(k, j) * x[j - 1] * (-m) ** (k - j)
                                                   for j in range(1, k))
    c2 = mp.mpf(n) / (n - 1)
    c3 = mp.mpf(n) ** 2 / ((n - 1) * (n - 2))
    v = (c2 * se[2] + sc[2]) / n
    g = (c3 * se[3] + sc[3]) / (n * v ** mp.mpf(1.5))
    return [m, v, g]


def dist_p3(p, c):
    v = c[1]
    return (p[0] - c[0]) ** 2 / v + (p[1] - c[1]) ** 2 / v ** 2 / 10 + (p[2] - c[2]) ** 2 / 100


def p3est_ema(obs, xs, gr, yr):
    prev = [mp.mpf(0), mp.mpf(1), mp.mpf(0)]
    for _ in range(2, 2000):
        cur = moms_p3(obs, prev, {})
        if yr > 0:
            cur[2] = (yr * cur[2] + xs * gr) / (yr + xs)
        elif yr > -98:
            cur[2] = mp.mpf(gr)
        cur[2] = momsadj(obs, cur)
        if dist_p3(prev, cur) <= mp.mpf(1e-10):
            return cur
        prev = cur
    raise RuntimeError("no convergence")


# ------------------------------------------------------- moment covariance
def raw_of(mc):
    m, v, g = mc
    m2 = m * m + v
    return [m, m2, 3 * m2 * m + g * v ** mp.mpf(1.5) - 2 * m ** 3]


def mc_of_raw(r):
    a, b, c = r
    v = b - a * a
    return [a, v, (2 * a ** 3 + c - 3 * b * a) / v ** mp.mpf(1.5)]


def tail_jacobian(mc, lower, upper):
    r0 = raw_of(mc)

    def f(k, a, b, c):
        mm = mc_of_raw([a, b, c])
        return gamma_trunc(mm[0], mm[1], mm[2], lower, upper, 3)[k]
    return [[mp.diff(lambda a, b, c: f(k, a, b, c), r0, tuple(1 if i == j else 0 for i in range(3)))
             for j in range(3)] for k in range(1, 4)]


def matmul(a, b):
    return [[sum(a[i][k] * b[k][j] for k in range(len(b))) for j in range(len(b[0]))]
            for i in range(len(a))]


def transpose(a):
    return [list(r) for r in zip(*a)]


def var_mom(groups, mc):
    vb = [[mp.mpf(0)] * 3 for _ in range(3)]
    vc = [[mp.mpf(0)] * 3 for _ in range(3)]
    d = [[mp.mpf(0)] * 3 for _ in range(3)]
    nt = mp.mpf(0)
    for nh, tl, tu in groups:
        nt += nh
        pa, pb = pp3(tl, mc), pp3(tu, mc)
        p = [pa, pb - pa, 1 - pb]
        ma = mp3(-XINF, tl, mc, 6)
        mb = mp3(tu, XINF, mc, 6)
        mcn = mp3(tl, tu, mc, 6)
        mu = [[ma[k], mcn[k], mb[k]] for k in range(3)]
        vn = [[nh * p[k] * (1 - p[k]) if k == l else -nh * p[k] * p[l] for l in range(3)]
              for k in range(3)]
        b = matmul(matmul(mu, vn), transpose(mu))
        ex = [None] + mcn
        mun = nh * p[1]
        for i in range(3):
            for j in range(3):
                vb[i][j] += b[i][j]
                vc[i][j] += mun * (ex[i + j + 2] - ex[i + 1] * ex[j + 1])
        if pa > PMIN:
            jl = tail_jacobian(mc, -INF, mp.mpf(tl))
            for i in range(3):
                for j in range(3):
                    d[i][j] += jl[i][j] * pa * nh
        if 1 - pb > PMIN:
            jg = tail_jacobian(mc, mp.mpf(tu), INF)
            for i in range(3):
                for j in range(3):
                    d[i][j] += jg[i][j] * (1 - pb) * nh
    ainv = mp.matrix([[(1 if i == j else 0) - d[i][j] / nt for j in range(3)] for i in range(3)])
    a = ainv ** -1
    bc = mp.matrix([[vb[i][j] + vc[i][j] for j in range(3)] for i in range(3)])
    s = a * bc * a.T / nt ** 2
    return [[s[i, j] for j in range(3)] for i in range(3)]


def mn2m_var(r, s):
    a, b, c = r
    v = b - a * a
    mu3 = 2 * a ** 3 - 3 * a * b + c
    j = [[1, 0, 0], [-2 * a, 1, 0],
         [3 * a * mu3 / v ** mp.mpf(2.5) + (6 * a * a - 3 * b) / v ** mp.mpf(1.5),
          -3 * a / v ** mp.mpf(1.5) - 3 * mu3 / (2 * v ** mp.mpf(2.5)), v ** mp.mpf(-1.5)]]
    return mc_of_raw(r), matmul(matmul(j, s), transpose(j))


def mseg(n, g):
    ag = abs(float(g))
    a = f32(-0.33) + f32(0.08) * ag if ag <= f32(0.9) else f32(-0.52) + f32(0.30) * ag
    b = f32(0.94) - f32(0.26) * ag if ag <= f32(1.5) else f32(0.55)
    return mp.mpf(10) ** (a - b * mp.log10(mp.mpf(n) / 10))


def mse_ema(groups, mc):
    cg = [(nh, tl - mc[0], tu - mc[0]) for nh, tl, tu in groups]

    def vv(s):
        w = [mp.mpf(0), mc[1], mp.mpf(s)]
        _, smc = mn2m_var(raw_of(w), var_mom(cg, w))
        return smc[2][2]
    if abs(mc[2]) > BAND:
        return vv(mc[2])
    return ((BAND - mc[2]) * vv(-BAND) + (mc[2] + BAND) * vv(BAND)) / BAND2


def mseg_all(method, groups, mc):
    n = sum(int(nh) for nh, _, _ in groups)
    if method == "B17B":
        return mseg(n, mc[2])
    if method.startswith("EMA"):
        return mse_ema(groups, mc)
    nn = min(n, 150)
    r = mseg(nn, mc[2]) / mse_ema([(nn, -99.0, 99.0)], mc)
    return mse_ema(groups, mc) * r


# ---------------------------------------------------------- quantile variance
def regskew(method, groups, mc, rmse):
    mc2, smc = mn2m_var(raw_of(mc), var_mom(groups, mc))
    if rmse > 0:
        w = rmse / (mseg_all(method, groups, mc2) + rmse)
    elif rmse >= -98:
        w = 0
    else:
        w = 1
    smc[0][2] *= w
    smc[2][0] *= w
    smc[1][2] *= w
    smc[2][1] *= w
    smc[2][2] = (1 - w) ** 2 * abs(rmse) + w * w * smc[2][2]
    return mc2, smc


def jacq(p, mc):
    m, v, g = mc
    return [mp.mpf(1), mp.diff(lambda x: qp3(p, (m, x, g)), v),
            mp.diff(lambda x: qp3(p, (m, v, x)), g)]


def quad_form(a, s, b):
    return sum(a[i] * s[i][j] * b[j] for i in range(3) for j in range(3))


class Basis:
    """The probability-free regskew evaluations of the quantile variance."""

    def __init__(self, method, groups, mc, rmse):
        self.mc = mc
        g = mc[2] if abs(mc[2]) > 0.01 else mp.mpf(0.01) * (1 if mc[2] >= 0 else -1)
        ntot = sum(int(nh) for nh, _, _ in groups)
        cg = [(nh, tl - mc[0], tu - mc[0]) for nh, tl, tu in groups]
        self.work, self.smc = regskew(method, cg, [mp.mpf(0), mc[1], g], rmse)
        self.pairs = []
        for i, dgv in enumerate((1, 2, 6)):
            h = 0.05 * math.sqrt(float(self.work[1]) * dgv / ntot)
            if i == 1:
                # The variance step is held to half the variance, so that the
                # lowered variance stays positive on a record of small spread.
                h = min(h, 0.5 * float(self.work[1]))
            up = list(self.work)
            lo = list(self.work)
            up[i] += h
            lo[i] -= h
            self.pairs.append((h, regskew(method, cg, up, rmse), regskew(method, cg, lo, rmse)))

    def var(self, p):
        gq = jacq(p, self.work)
        gs = []
        for h, (mu, su), (ml, sl) in self.pairs:
            gu, gl = jacq(p, mu), jacq(p, ml)
            gs.append((mp.sqrt(quad_form(gu, su, gu)) - mp.sqrt(quad_form(gl, sl, gl))) / (2 * h))
        return (quad_form(gq, self.smc, gq), quad_form(gq, self.smc, gs),
                quad_form(gs, self.smc, gs))


def t_quantile(p, nu):
    z = mp.sqrt(2) * mp.erfinv(2 * mp.mpf(p) - 1)
    if nu > 20:
        a = 1 - 1 / (4 * nu)
        return z / mp.sqrt(a * a - z * z / (2 * nu))
    cdf = lambda t: 1 - mp.betainc(nu / 2, mp.mpf(1) / 2, 0, nu / (nu + t * t), regularized=True) / 2
    return mp.findroot(lambda t: cdf(t) - p, z)


def limits(yp, s11, s12, s22):
    beta1 = s12 / s11
    nu = s11 / 2 / (s22 - s12 * s12 / s11)
    nu = max(nu, mp.mpf(0.5))
    t = t_quantile((1 + 0.95) / 2, nu)
    hi = yp + t * mp.sqrt(s11) / max(mp.mpf(0.5), 1 - t * beta1)
    lo = yp - t * mp.sqrt(s11) / max(mp.mpf(0.5), 1 + t * beta1)
    return lo, hi


# ------------------------------------------------------------- station fit
def station_fit(obs4, dtype, gr, yr, method, gbtype):
    ql = [o[0] for o in obs4]
    qu = [o[1] for o in obs4]
    tl = [o[2] for o in obs4]
    tu = [o[3] for o in obs4]
    n = len(ql)
    if gbtype == "GBT ":
        x = sorted(ql[i] for i in range(n) if ql[i] == qu[i] and dtype[i] == "Syst")
        m = p3est_ema(list(zip(ql, qu)), 1, gr, -99)
        lc = math.log10(len(x))
        k = f32(3.345) * math.sqrt(lc) - f32(0.9043) - f32(0.4046) * lc
        crit = m[0] - mp.sqrt(m[1]) * k
        thresh = min(v for v in x if v >= crit)
    else:
        crit = thresh = -99.0
    nlow = 0
    for i in range(n):
        if qu[i] < crit:
            nlow += 1
            ql[i], qu[i] = -6.0, thresh
        tl[i] = max(tl[i], crit)
    groups = []
    for a, b in zip(tl, tu):
        for gidx, (c, lo, hi) in enumerate(groups):
            if lo == a and hi == b:
                groups[gidx] = (c + 1, lo, hi)
                break
        else:
            groups.append((1, a, b))
    obs = list(zip(ql, qu))
    at_site = p3est_ema(obs, 1, gr, -99)
    mse_b = mseg_all("B17B", groups, at_site)
    b17 = p3est_ema(obs, mse_b, gr, yr)
    mse_s = mseg_all(method, groups, at_site)
    final = p3est_ema(obs, mse_s, gr, yr)
    g = final[2]
    if abs(g) > BAND:
        bases = [Basis(method, groups, final, yr)]
    else:
        bases = [Basis(method, groups, [final[0], final[1], mp.mpf(-BAND)], yr),
                 Basis(method, groups, [final[0], final[1], mp.mpf(BAND)], yr)]
    yp, lo, hi = [], [], []
    for p in PQD:
        y = qp3(p, final)
        yp.append(y)
        if len(bases) == 1:
            l, h = limits(y, *bases[0].var(p))
        else:
            l1, h1 = limits(qp3(p, bases[0].mc), *bases[0].var(p))
            l2, h2 = limits(qp3(p, bases[1].mc), *bases[1].var(p))
            w = (g + BAND) / BAND2
            l, h = (1 - w) * l1 + w * l2, (1 - w) * h1 + w * h2
        lo.append(l)
        hi.append(h)
        print("  p", p, mp.nstr(y, 12), mp.nstr(l, 12), mp.nstr(h, 12), file=sys.stderr)
    for c in (lo, hi):
        for i in range(6, -1, -1):
            c[i] = min(c[i], c[i + 1])
        for i in range(8, 15):
            c[i] = max(c[i], c[i - 1])
    return dict(moments=[final, at_site, b17], yp=yp, lo=lo, hi=hi, mse=mse_s, nlow=nlow,
                crit=crit)


# ------------------------------------------------------------ test stations
def lp3_sample(rng, n, m, s, g):
    out = []
    for _ in range(n):
        z = rng.gauss(0, 1)
        y = (2 / g) * ((1 + g * z / 6 - g * g / 36) ** 3 - 1)
        out.append(round(m + s * y, 4))
    return out


def station_a():
    """70 systematic years with two low floods, a 30-year historical period
    censored below 10^4.3 with two historic peaks; weighted regional skew."""
    rng = random.Random(7)
    sysv = lp3_sample(rng, 70, 3.5, 0.28, -0.2)
    sysv[10], sysv[40] = 2.05, 2.2
    obs, dt = [], []
    for k in range(30):
        if k in (8, 21):
            v = 4.45 if k == 8 else 4.62
            obs.append((v, v, 4.3, 20.0))
            dt.append("Hist")
        else:
            obs.append((-99.0, 4.3, 4.3, 20.0))
            dt.append("Cens")
    for v in sysv:
        obs.append((v, v, 0.0, 20.0))
        dt.append("Syst")
    return obs, dt


def station_b(shift):
    """100 systematic years and a 100-year historical period censored below
    10^4.2, with an at-site skew near 0.01 (tuned by `shift` on the largest
    systematic flow)."""
    rng = random.Random(9)
    sysv = lp3_sample(rng, 100, 3.2, 0.25, 0.05)
    i = max(range(100), key=lambda j: sysv[j])
    sysv[i] = round(sysv[i] + shift, 4)
    obs = [(-99.0, 4.2, 4.2, 20.0)] * 100 + [(v, v, 0.0, 20.0) for v in sysv]
    return obs, ["Cens"] * 100 + ["Syst"] * 100


def normal_scores(rng, n):
    """n standard normal draws scaled to sample mean 0 and standard deviation 1."""
    z = [rng.gauss(0, 1) for _ in range(n)]
    m = sum(z) / n
    sd = math.sqrt(sum((x - m) ** 2 for x in z) / (n - 1))
    return [(x - m) / sd for x in z]


def station_c():
    """60 systematic years about 10^3 with a log standard deviation of 0.0085,
    below 0.05 sqrt(2/60) = 0.00913, where the variance step of the
    standard-error derivative must be held below the variance."""
    z = normal_scores(random.Random(1), 60)
    return [(round(3.0 + 0.0085 * x, 10),) * 2 + (0.0, 20.0) for x in z], ["Syst"] * 60


def station_d():
    """60 systematic years about 10^3 with a log standard deviation of 3e-4 and
    40 historical years censored below 10^(3 + 6e-4): the central moments of
    the censored years, formed from their moments about 0, would cancel."""
    rng = random.Random(11)
    sysv = [round(3.0 + 3e-4 * x, 12) for x in lp3_sample(rng, 60, 0.0, 1.0, 0.7)]
    t = 3.0006
    obs = [(-99.0, t, t, 20.0)] * 40 + [(v, v, 0.0, 20.0) for v in sysv]
    return obs, ["Cens"] * 40 + ["Syst"] * 60


def emit(f, name, obs, dt, gr, yr, method, gbtype, res):
    f.write(f"// {name}: regional skew {gr}, MSE {yr}, method {method}, screening '{gbtype}'\n")
    f.write(f"inline const RefStation {name} = {{\n  {gr!r}, {yr!r}, \"{method}\", \"{gbtype}\",\n")
    f.write("  {" + ", ".join(f"{{{o[0]!r}, {o[1]!r}, {o[2]!r}, {o[3]!r}}}" for o in obs) + "},\n")
    f.write("  {" + ", ".join(f'"{d}"' for d in dt) + "},\n")
    f.write("  {" + ", ".join("{" + ", ".join(mp.nstr(x, 17) for x in m) + "}"
                              for m in res["moments"]) + "},\n")
    for key in ("yp", "lo", "hi"):
        f.write("  {" + ", ".join(mp.nstr(x, 17) for x in res[key]) + "},\n")
    f.write(f"  {mp.nstr(res['mse'], 17)}, {res['nlow']}}};\n\n")


STATIONS = {
    "A": lambda: ("kStationA", station_a(), -0.2, 0.3025, "ADJE", "GBT "),
    "B": lambda: ("kStationB", station_b(-0.1065), 0.0, -99.0, "EMA ", "NONE"),
    "C": lambda: ("kStationC", station_c(), 0.0, 1e10, "ADJE", "NONE"),
    "D": lambda: ("kStationD", station_d(), 0.0, 1e10, "ADJE", "NONE"),
}


def main():
    """fit_reference.py [OUT [STATION...]]: the stations A and B into
    fit_reference.inc by default; C and D into small_spread_reference.inc."""
    out = sys.argv[1] if len(sys.argv) > 1 else "fit_reference.inc"
    names = sys.argv[2:] or ["A", "B"]
    with open(out, "w") as f:
        f.write("// Generated by fit_reference.py (mpmath, 40 digits); do not edit.\n\n")
        for key in names:
            name, (obs, dt), gr, yr, method, gbtype = STATIONS[key]()
            print("station", key, file=sys.stderr)
            res = station_fit(obs, dt, gr, yr, method, gbtype)
            print(res["moments"], res["nlow"], file=sys.stderr)
            emit(f, name, obs, dt, gr, yr, method, gbtype, res)


if __name__ == "__main__":
    main()
