#!/usr/bin/env python3
"""Quantile variance of a complete record by the delta method, at 40 digits.

The covariance of the sample raw moments of N years is the closed form
(E[X^(i+j)] - E[X^i] E[X^j]) / N of the Pearson Type III population moments
(X = tau + beta*Y, E[Y^k] the rising factorial of alpha); the Jacobian of
(mean, variance, skew) with respect to the raw moments and the gradient of
the quantile come from mpmath's numerical differentiation. The regional-skew
weighting uses the Bulletin 17B skew MSE. Prints C++ table rows
{V, G, N, p, rmse, Var(yp)}.
"""
import mpmath as mp

from fit_reference import f32, mseg, params, qp3

mp.mp.dps = 40


def raw_population(v, g, kmax):
    tau, alpha, beta = params(mp.mpf(0), v, g)
    ey = [mp.rf(alpha, j) for j in range(kmax + 1)]
    return [sum(mp.binomial(k, j) * tau ** (k - j) * beta ** j * ey[j] for j in range(k + 1))
            for k in range(kmax + 1)]


def mvg(a, b, c):
    v = b - a * a
    return [a, v, (2 * a ** 3 + c - 3 * b * a) / v ** mp.mpf(1.5)]


def var_yp(v, g, n, p, rmse):
    mu = raw_population(v, g, 6)
    s = [[(mu[i + j] - mu[i] * mu[j]) / n for j in range(1, 4)] for i in range(1, 4)]
    r0 = (mu[1], mu[2], mu[3])
    jac = [[mp.diff(lambda a, b, c: mvg(a, b, c)[i], r0, tuple(1 if k == j else 0 for k in range(3)))
            for j in range(3)] for i in range(3)]
    smc = [[sum(jac[i][k] * s[k][l] * jac[j][l] for k in range(3) for l in range(3))
            for j in range(3)] for i in range(3)]
    if rmse > 0:
        w = rmse / (mseg(n, g) + rmse)
    elif rmse >= -98:
        w = 0
    else:
        w = 1
    for i in range(2):
        smc[i][2] *= w
        smc[2][i] *= w
    smc[2][2] = (1 - w) ** 2 * abs(rmse) + w * w * smc[2][2]
    grad = [mp.mpf(1), mp.diff(lambda x: qp3(p, (0, x, g)), v),
            mp.diff(lambda x: qp3(p, (0, v, x)), g)]
    return sum(grad[i] * smc[i][j] * grad[j] for i in range(3) for j in range(3))


for v, g, n, p in ((0.09, 0.4, 50, f32(0.99)), (0.16, -0.6, 80, f32(0.01)),
                   (0.04, 1.2, 30, 0.5)):
    for rmse in (-99.0, 0.0, 0.3025, -98.0):
        print(f"    {{{v!r}, {g!r}, {n}, {p!r}, {rmse!r}, {mp.nstr(var_yp(mp.mpf(v), mp.mpf(g), n, p, rmse), 17)}}},")
