# Usage: python3 ggbcritp_reference.py
# Independent high-precision p-values of the multiple Grubbs-Beck test: the
# integral over the probability level p of 1 - F(t; nu, delta), evaluated by
# mpmath tanh-sinh quadrature with the integrand of fggb_reference.py (exact
# Beta quantile, exact normal quantile of the single-rounded probability,
# exact log-gamma; the noncentral t distribution by direct integration over
# the chi-square variable for nu <= 20, else by Abramowitz and Stegun
# 26.7.10 with the exact normal distribution). Cases: the far lower tail and
# pairs on both sides of the 0.01 and 0.10 decision levels.
import struct
from mpmath import mp, mpf, sqrt, exp, loggamma, betainc, erfinv, npdf, ncdf, quad, inf, log

mp.dps = 20

def f32(v):
    return mpf(struct.unpack('f', struct.pack('f', float(v)))[0])

def beta_icdf(p, a, b):
    lo, hi = mpf(0), mpf(1)
    for _ in range(90):
        mid = (lo + hi) / 2
        if betainc(a, b, 0, mid, regularized=True) < p:
            lo = mid
        else:
            hi = mid
    return (lo + hi) / 2

def tnc_cdf(t, nu, delta):
    if nu > 20:
        z = ((1 - 1 / (4 * nu)) * t - delta) / sqrt(1 + t * t / (2 * nu))
        return ncdf(z)
    half = nu / 2
    dens = lambda u: exp((half - 1) * log(u) - u / 2 - half * log(2) - loggamma(half))
    return quad(lambda u: ncdf(t * sqrt(u / nu) - delta) * dens(u), [0, nu / 4, nu, 4 * nu, inf])

def integrand(eta, n, r, p):
    m = mpf(n - r)
    q = beta_icdf(mpf(p), r, n + 1 - r)
    z = sqrt(2) * erfinv(2 * f32(q) - 1)
    lam = npdf(z) / max(1 - q, mpf('1e-10'))
    mu1 = lam; mu2 = 1 + z * lam; mu3 = z**2 * lam + 2 * lam; mu4 = z**3 * lam + 3 * mu2
    s2 = mu2 - mu1**2
    vmean = s2 / m
    vs2 = (2 / ((m - 1) * m)) * s2**2 + (6 * mu2 * mu1**2 + (mu4 - 4 * mu3 * mu1) - 3 * mu1**4 - s2**2) / m
    h = s2**2 / vs2
    c2 = (2 * mu1**3 + (mu3 - 3 * mu2 * mu1)) / sqrt((m - 1) * m)
    es = exp(loggamma(h + mpf(1) / 2) - loggamma(h)) * sqrt(s2 / h)
    c1 = c2 / (2 * es); vs = s2 - es**2; b = c1 / vs
    muc = mu1 - b * es; vc = vmean - c1**2 / vs
    nu = 2 * h; delta = (muc - z) / sqrt(vc); t = -sqrt(s2 / vc) * (eta + b)
    return 1 - tnc_cdf(t, nu, delta)

import sys
cases = [(30, 1, '-5.3629'), (30, 2, '-3.1247'), (30, 2, '-3.1193'), (30, 3, '-2.2778'),
         (30, 3, '-2.273'), (30, 1, '-2.9786'), (100, 4, '-2.672'),
         (30, 2, '-2.4928'), (30, 2, '-2.487'),
         # the three candidates of the two 30-peak samples of mgbt_pvalue_test.cpp
         (30, 1, '-2.16702454317238'), (30, 2, '-2.424592817406578'), (30, 3, '-2.8042'),
         (30, 1, '-2.164797967500908'), (30, 2, '-2.4215788669240683'), (30, 3, '-2.7997'),
         (30, 4, '-2.307060317224069'),
         # a candidate whose integrand jumps where the noncentral t changes method
         (33, 8, '-1.9082670148433849')]
if len(sys.argv) > 1:
    cases = [cases[int(a)] for a in sys.argv[1:]]
for (n, r, eta) in cases:
    f = lambda p: integrand(mpf(eta), n, r, p)
    val, err = quad(f, [0, mpf('0.01'), mpf('0.1'), mpf('0.5'), mpf('0.9'), mpf('0.99'), 1], error=True)
    print(n, r, eta, mp.nstr(val, 12), 'err', mp.nstr(err, 2), flush=True)
