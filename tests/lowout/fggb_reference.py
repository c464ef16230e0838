# Usage: python3 fggb_reference.py [int]
# Independent high-precision evaluation of the multiple Grubbs-Beck p-value
# integrand: exact Beta quantile, exact normal quantile of the single-rounded
# probability, exact log-gamma, and the noncentral t distribution function by
# direct integration over the chi-square variable (nu <= 20) or the normal
# approximation of Abramowitz and Stegun 26.7.10 with the exact normal
# distribution (nu > 20).
import struct
from mpmath import mp, mpf, sqrt, exp, loggamma, betainc, findroot, erfinv, npdf, ncdf, quad, inf, gamma, log

mp.dps = 30

def f32(v):
    return mpf(struct.unpack('f', struct.pack('f', float(v)))[0])

def beta_icdf(p, a, b):
    # bisection on the regularized incomplete beta
    lo, hi = mpf(0), mpf(1)
    for _ in range(120):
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

def pieces(eta, n, r, p, dz=0):
    m = mpf(n - r)
    q = beta_icdf(mpf(p), r, n + 1 - r)
    z = sqrt(2) * erfinv(2 * f32(q) - 1) + dz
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
    return 1 - tnc_cdf(t, nu, delta), nu

for (n, r, eta, p) in [(20, 1, -3.0, 0.3), (20, 2, -2.5, 0.1), (20, 2, -2.5, 0.5), (20, 2, -2.5, 0.9),
                       (20, 5, -1.5, 0.7), (100, 10, -2.0, 0.5), (1000, 50, -2.0, 0.5), (1000, 400, -1.3, 0.2)]:
    v, nu = pieces(mpf(eta), n, r, p)
    vp, _ = pieces(mpf(eta), n, r, p, mpf('4e-7'))
    print(n, r, eta, p, mp.nstr(v, 17), 'nu', mp.nstr(nu, 6), 'dz-sens', mp.nstr(abs(vp - v), 3))

import sys  # any argument: also the integrals of ggbcritp (slow, nested quadrature)
if len(sys.argv) > 1:
    mp.dps = 20
    for (n, r, eta) in [(30, 3, -2.2), (100, 10, -2.0), (1000, 50, -2.0)]:
        val = quad(lambda p: pieces(mpf(eta), n, r, p)[0], [0, 0.5, 1])
        print('ggbcritp', n, r, eta, mp.nstr(val, 12), flush=True)
