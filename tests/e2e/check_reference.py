#!/usr/bin/env python3
"""Independent check of a reference report (python3 + mpmath, 30 digits).

Usage: check_reference.py SPEC_FILE REPORT_FILE

Rebuilds the observations from the specification and data files (stations
without CLT or gage base), recodes the low outliers below the threshold the
report prints, fits log-Pearson III by its own expected-moments iteration
(conditional moments by quadrature of the gamma density), and compares with
the report: the three moment lines (weighting by the MSEs the report
prints), the Bulletin 17B MSE of skew, the at-site and Bulletin 17B quantile
columns, the plotting positions (Hirsch/Stedinger, a = 0) and the fitted
flows of the sorted observations. Prints the largest differences found and
exits 1 when one exceeds the rounding of its printed field.
"""
import math
import os
import struct
import sys

import mpmath as mp

mp.mp.dps = 20
LOW_SENTINEL = -6.0  # lower bound given to recoded low outliers (log10)


def read_spec(path):
    spec = {"thr": [], "genskew": 1e-99, "skewmse": 1e-99, "skewopt": "STATION"}
    for line in open(path):
        tok = line[:80].rstrip("\r\n").split(" ")
        tok = [t for t in tok if t]
        if not tok:
            continue
        k = tok[0].upper()
        if k == "I":
            spec["data"] = os.path.join(os.path.dirname(path), tok[1])
        elif k == "BEGYEAR":
            spec["beg"] = int(tok[1])
        elif k == "ENDYEAR":
            spec["end"] = int(tok[1])
        elif k in ("THRESHOLD", "PCPT_THRESH"):
            spec["thr"].append((int(tok[1]), int(tok[2]), float(tok[3]), float(tok[4])))
        elif k == "SKEWSD":
            spec["skewmse"] = float(tok[1]) ** 2
        elif k == "SKEWMSE":
            spec["skewmse"] = float(tok[1])
        elif k == "SKEWOPT":
            spec["skewopt"] = tok[1].upper()
        elif k == "GENSKEW":
            spec["genskew"] = float(tok[1])
        elif k == "CLT" and float(tok[1]) > 0:
            sys.exit("CLT stations are not covered by this check")
    return spec


def lg(q):
    return math.log10(max(q, 1e-99))


def observations(spec):
    years = {}
    for y in range(spec["beg"], spec["end"] + 1):
        years[y] = [-99.0, -99.0, 99.0, 99.0]
        for (b, e, tl, tu) in spec["thr"]:
            if b <= y <= e:
                years[y][2], years[y][3] = lg(tl), lg(tu)
    for line in open(spec["data"]):
        tok = [t for t in line[:80].rstrip("\r\n").split(" ") if t]
        if not tok:
            continue
        k = tok[0].upper()
        if k == "Q" and int(tok[1]) in years:
            years[int(tok[1])][0:2] = [lg(float(tok[2]))] * 2
        elif k == "QINT" and int(tok[1]) in years:
            years[int(tok[1])][0:2] = [lg(float(tok[2])), lg(float(tok[3]))]
    obs = []
    for y in sorted(years):
        ql, qu, tl, tu = years[y]
        if tl >= 99:
            continue
        if qu < tl:
            ql, qu = -99.0, tl
        obs.append([y, ql, qu, tl, tu])
    return obs


def p3_params(m, v, g):
    alpha = 4 / g**2
    beta = mp.sqrt(v) * g / 2
    return m - alpha * beta, alpha, beta


def cond_moments(a, b, m, v, g):
    """E[(X - m)^k | a <= X <= b], k = 1..3 (k = 0: probability)."""
    s = mp.sqrt(v)
    if abs(g) < 1e-9:
        pdf = lambda x: mp.npdf(x, m, s)
        lo, hi = a, b
    else:
        tau, alpha, beta = p3_params(m, v, g)
        pdf = lambda x: mp.exp((alpha - 1) * mp.log((x - tau) / beta) - (x - tau) / beta - mp.loggamma(alpha)) / abs(beta)
        if beta > 0:
            lo, hi = max(a, tau), b
        else:
            lo, hi = a, min(b, tau)
        if hi <= lo:
            return [mp.mpf(0)] * 4
    lo, hi = mp.mpf(max(lo, m - 40 * s)), mp.mpf(min(hi, m + 40 * s))
    pts = [lo] + [m + k * s for k in range(-40, 41, 2) if lo < m + k * s < hi] + [hi]
    return [mp.quad(lambda x: pdf(x) * (x - m) ** k, pts) for k in range(4)]


def ema(obs, xs=None, gr=None, yr=None):
    """Expected-moments iteration from (0, 1, 0), the regional skew weighted
    inside every step, stopped as the estimator stops: when
    dM^2/V + dV^2/(10 V^2) + dG^2/100 <= 1e-10."""
    x = [o[1] for o in obs if o[1] == o[2]]
    n = len(obs)
    intervals = {}
    for o in obs:
        if o[1] != o[2]:
            intervals[(o[1], o[2])] = intervals.get((o[1], o[2]), 0) + 1
    m, v, g = mp.mpf(0), mp.mpf(1), mp.mpf(0)
    qmax = max(o[1] for o in obs)
    c2 = mp.mpf(n) / (n - 1)
    c3 = mp.mpf(n) ** 2 / ((n - 1) * (n - 2))
    for _ in range(20000):
        cm = {key: cond_moments(key[0], key[1], m, v, g) for key in intervals}
        mn = (sum(x) + sum((m + cm[k][1] / cm[k][0]) * cnt for k, cnt in intervals.items())) / n
        se2 = sum((t - mn) ** 2 for t in x)
        se3 = sum((t - mn) ** 3 for t in x)
        sc2 = sc3 = 0
        d = m - mn
        for key, cnt in intervals.items():
            c = cm[key]
            mu1, mu2, mu3 = c[1] / c[0], c[2] / c[0], c[3] / c[0]
            sc2 += cnt * (mu2 + 2 * d * mu1 + d * d)
            sc3 += cnt * (mu3 + 3 * d * mu2 + 3 * d * d * mu1 + d**3)
        vn = (c2 * se2 + sc2) / n
        gn = (c3 * se3 + sc3) / (n * vn**1.5)
        if yr is not None and yr > 0:
            gn = (yr * gn + xs * gr) / (yr + xs)
        gn = max(gn, mp.mpf(-1.41), 2 * mp.sqrt(vn) / (mn - qmax))
        dist = (m - mn) ** 2 / vn + (v - vn) ** 2 / (10 * vn**2) + (g - gn) ** 2 / 100
        m, v, g = mn, vn, gn
        if dist <= 1e-10:
            break
    return m, v, g


def inv_gamma(alpha, p):
    return mp.findroot(lambda y: mp.gammainc(alpha, 0, y, regularized=True) - p, alpha)


def quantile_any(p, m, v, g):
    if abs(g) < 1e-9:
        return m + mp.sqrt(v) * mp.sqrt(2) * mp.erfinv(2 * p - 1)
    tau, alpha, beta = p3_params(m, v, g)
    return tau + beta * inv_gamma(alpha, p if beta > 0 else 1 - p)


def mseg_b17b(n, g):
    ag = abs(g)
    a = -0.33 + 0.08 * ag if ag <= 0.9 else -0.52 + 0.30 * ag
    b = 0.94 - 0.26 * ag if ag <= 1.5 else 0.55
    return 10 ** (a - b * math.log10(n / 10))


def plotting_positions(obs):
    """Hirsch/Stedinger exceedance positions (a = 0) of the point observations."""
    xs = [o[1] for o in obs]
    td = [o[3] for o in obs]
    h = sorted(set(td)) + [1e30]
    m = len(h) - 1
    pe = [0.0] * (m + 1)
    a_cnt, b_cnt = [0] * m, [0] * m
    for j in range(m):
        a_cnt[j] = sum(1 for x, t in zip(xs, td) if t <= x and h[j] <= x < h[j + 1])
        b_cnt[j] = sum(1 for x, t in zip(xs, td) if (t <= x and x < h[j]) or (x < t and t <= h[j]))
    for j in range(m - 1, -1, -1):
        frac = a_cnt[j] / (a_cnt[j] + b_cnt[j]) if a_cnt[j] + b_cnt[j] else 0
        pe[j] = pe[j + 1] + frac * (1 - pe[j + 1])
    pos = {}
    for j in range(m):
        members = sorted((i for i, (x, t) in enumerate(zip(xs, td)) if t <= x and h[j] <= x < h[j + 1]),
                         key=lambda i: (-xs[i], -i))  # equal values: later years rank lower
        for r, i in enumerate(members, 1):
            pos[i] = pe[j + 1] + (pe[j] - pe[j + 1]) * r / (a_cnt[j] + 1)
    return pos


def main():
    spec = read_spec(sys.argv[1])
    rep = open(sys.argv[2]).read().splitlines()
    get = lambda label: next(l for l in rep if label in l)
    obs = observations(spec)
    n = len(obs)
    thr = [l for l in rep if "MGB L-O Threshold" in l or "Thresh. Val. Iter." in l or "User supplied LO Bound" in l]
    if thr:
        t = float(thr[0].split()[-1])
        if t > 0:
            for o in obs:
                if o[2] < math.log10(t):
                    o[1], o[2] = LOW_SENTINEL, math.log10(t)
                # Every perception threshold is raised to the screening threshold.
                o[3] = max(o[3], math.log10(t))
    worst = []

    def check(what, got, want, tol):
        d = abs(float(got) - float(want))
        worst.append((d / tol, what, float(got), float(want)))

    site = ema(obs)
    xs_ema = float(get("EMA Est. of At-Site MSE(G)").split()[-1])
    xs_b17 = float(get("B17B Est. of At-Site MSE(G)").split()[-1])
    pseudo = {"WEIGHTED": spec["skewmse"], "STATION": 1e10, "GENERALIZED": 0.0}[spec["skewopt"]]
    gr = spec["genskew"]
    # The Bulletin 17B weighting takes the MSE of the at-site skew.
    b17 = ema(obs, mseg_b17b(n, float(site[2])), gr, pseudo)
    fin = ema(obs, xs_ema, gr, pseudo)
    for label, mom in (("EMA, At-Site Data", site), ("B17B MSE(G)", b17), ("EMA MSE(G)    ", fin)):
        vals = [float(s) for s in get(label).split()[-3:]]
        # The final fit is weighted with the at-site MSE as printed (6
        # decimals), whose rounding moves the skew by up to about 1e-6.
        tol = 0.51e-6 + (1e-6 if label.startswith("EMA MSE") else 1e-9)
        for name, g_, w in zip("MSG", vals, (mom[0], mp.sqrt(mom[1]), mom[2])):
            check(f"{label.strip()} {name}", g_, w, tol)
    check("B17B MSE", xs_b17, mseg_b17b(n, float(b17[2])), 0.51e-6 + 2e-8)
    rows = [l for l in rep if l.startswith("EMA-Q")]
    # The fifteen probabilities are single-precision values widened.
    pq = [0.005, 0.01, 0.05, 0.1, 0.2, 0.3333, 0.5, 0.5708, 0.8, 0.9, 0.96, 0.98, 0.99, 0.995, 0.998]
    pq = [struct.unpack("f", struct.pack("f", v))[0] for v in pq]
    for l, p in zip(rows, pq):
        f = l.split()
        check(f"exceedance probability {f[1]}", f[1], 1 - p, 0.51e-4)
        tol = lambda q: max(0.0051, 2e-6 * q)
        q_site = 10 ** quantile_any(p, *site)
        q_b17 = 10 ** quantile_any(p, *b17)
        q_fin = 10 ** quantile_any(p, *fin)
        check(f"at-site quantile {f[1]}", f[4], q_site, tol(float(q_site)))
        check(f"B17B quantile {f[1]}", f[3], q_b17, tol(float(q_b17)))
        check(f"EMA quantile {f[1]}", f[2], q_fin, tol(float(q_fin)))
    pos = plotting_positions(obs)
    start = next(i for i, l in enumerate(rep) if "Fit Value Q" in l) + 2
    listed = rep[start:]
    byyear = {o[0]: i for i, o in enumerate(obs)}
    for l in listed:
        f = l.split()
        if len(f) != 5:
            break
        i = byyear[int(f[0])]
        pp = pos[i]
        check(f"plot pos {f[0]}", f[1], pp, 0.51e-4)
        qfit = 10 ** quantile_any(1 - pp, *fin)
        check(f"fitted {f[0]}", f[3], qfit, 0.51 * 10 ** (math.floor(math.log10(float(qfit))) - 4) + 1e-6 * float(qfit))
    worst.sort(reverse=True)
    for w in worst[:6]:
        print("  %-40s printed %-14.8g independent %-16.10g (%.2f of tolerance)" % (w[1], w[2], w[3], w[0]))
    print("checked", len(worst), "values;", "OK" if worst[0][0] <= 1 else "MISMATCH")
    sys.exit(0 if worst[0][0] <= 1 else 1)


if __name__ == "__main__":
    main()
