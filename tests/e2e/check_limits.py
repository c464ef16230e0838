#!/usr/bin/env python3
"""Independent check of the confidence limits, the skew MSEs, the multiple
Grubbs-Beck p-values and the left-tail censoring of a reference report
(python3 + mpmath).

Usage: check_limits.py SPEC_FILE REPORT_FILE [CSV_FILE]

Rebuilds the observations from the specification and data files (thresholds,
Q and QINT lines, the CLT percentile), screens them by its own computation
(multiple Grubbs-Beck p-values as a double integral over the normal deviate
of the candidate's order statistic and the chi-square variable of the
noncentral t, both by mpmath quadrature; single Grubbs-Beck test from its own
EMA fit), then fits the station with the high-precision kernels of
tests/fit/fit_reference.py (incomplete-gamma truncated moments, numerical
tail Jacobians, Newton gamma quantile, incomplete-beta t quantile) and
compares with the report and the CSV file at their printed precision:
moments, the two at-site MSE lines, the three quantile columns, both
confidence-limit columns (CSV CI_L/CI_U too), the low-outlier lines, the
CLT threshold. Prints the confidence limits before the monotone repair, the
largest differences found, and exits 1 when one exceeds the rounding of its
printed field.
"""
import math
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "fit"))
sys.path.insert(0, HERE)
import fit_reference as fr  # noqa: E402
import check_reference as cr  # noqa: E402

import mpmath as mp  # noqa: E402

mp.mp.dps = 25


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def tokens(line):
    return [t for t in line[:80].rstrip("\r\n").split(" ") if t]


def read_spec(path):
    spec = {"thr": [], "genskew": 1e-99, "skewmse": 1e-99, "skewopt": None, "clt": 0.0,
            "method": "ADJE", "lomethod": "MGBT", "gagebase": 0.0}
    for line in open(path):
        tok = tokens(line)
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
        elif k == "CLT":
            spec["clt"] = float(tok[1])
        elif k == "A_S_SKEW_OPT":
            spec["method"] = (tok[1] + "    ")[:4]
        elif k == "LOMETHOD":
            spec["lomethod"] = (tok[1].upper() + "    ")[:4]
        elif k == "GAGEBASE":
            spec["gagebase"] = float(tok[1])
    opt = spec["skewopt"]
    spec["yr"] = {"WEIGHTED": spec["skewmse"], "STATION": 1e10, "GENERALIZED": 0.0,
                  "GENERAL/VAR": -spec["skewmse"], None: 1e10}.get(opt, spec["skewmse"])
    return spec


def lg(q):
    return math.log10(max(q, 1e-99))


def observations(spec):
    """Years of the period as [year, ql, qu, tl, tu, type]; the CLT value."""
    years = {}
    lgb = lg(spec["gagebase"])
    for y in range(spec["beg"], spec["end"] + 1):
        rec = [y, -99.0, -99.0, 99.0, 99.0, "Cens"]
        for (b, e, tl, tu) in spec["thr"]:
            if b <= y <= e:
                if tl <= spec["gagebase"]:
                    rec[5] = "Syst"
                rec[3], rec[4] = lg(tl), lg(tu)
        years[y] = rec
    lq_sys = []
    for line in open(spec["data"]):
        tok = tokens(line)
        if not tok or tok[0].upper() not in ("Q", "QINT") or int(tok[1]) not in years:
            continue
        rec = years[int(tok[1])]
        lo = float(tok[2])
        hi = float(tok[3]) if tok[0].upper() == "QINT" else lo
        rec[1], rec[2] = lg(lo), lg(hi)
        if lgb >= rec[3]:
            lq_sys.append(rec[2])
            rec[3] = lgb
        else:
            rec[5] = "Hist"
    cltq = -99.0
    if spec["clt"] > 0:
        s = len(lq_sys)
        lq_sys.sort()
        idx = int((s + 1) * spec["clt"] / 100)
        if 0 < idx < s - 3:
            w = spec["clt"] * (s + 1) / 100 - idx
            cltq = (1 - w) * lq_sys[idx - 1] + w * lq_sys[idx]
    obs = []
    for y in sorted(years):
        rec = years[y]
        if spec["clt"] > 0:
            rec[3] = max(rec[3], cltq)
        if rec[2] < rec[3]:
            rec[1], rec[2] = -99.0, rec[3]
        if rec[3] < 99:
            obs.append(rec)
    return obs, cltq


# ------------------------------------------------ multiple Grubbs-Beck test
def _gauss_legendre(k):
    """Nodes and weights of the k-point Gauss-Legendre rule on [-1, 1]."""
    nodes, weights = [], []
    for i in range(1, k + 1):
        x = math.cos(math.pi * (i - 0.25) / (k + 0.5))
        for _ in range(100):
            p0, p1 = 1.0, x
            for j in range(2, k + 1):
                p0, p1 = p1, ((2 * j - 1) * x * p1 - (j - 1) * p0) / j
            dp = k * (x * p1 - p0) / (x * x - 1)
            dx = p1 / dp
            x -= dx
            if abs(dx) < 1e-16:
                break
        nodes.append(x)
        weights.append(2 / ((1 - x * x) * dp * dp))
    return nodes, weights


GL = _gauss_legendre(48)


def panels(f, cuts):
    total = 0.0
    for a, b in zip(cuts, cuts[1:]):
        h, c = (b - a) / 2, (b + a) / 2
        total += h * sum(w * f(c + h * x) for x, w in zip(*GL))
    return total


def ncdf(x):
    return 0.5 * math.erfc(-x / math.sqrt(2))


def nct_cdf(t, nu, delta):
    """Noncentral t distribution function as the program defines it: above
    20 degrees of freedom the normal approximation
    Phi(((1 - 1/(4 nu)) t - delta) / sqrt(1 + t^2/(2 nu))); up to 20 the exact
    P(T <= t), T = (Z + delta) / sqrt(U / nu) with U chi-square(nu): the
    normal probability integrated over y = log U (composite Gauss-Legendre)."""
    if nu > 20:
        return ncdf(((1 - 1 / (4 * nu)) * t - delta) / math.sqrt(1 + t * t / (2 * nu)))
    c = -(nu / 2) * math.log(2) - math.lgamma(nu / 2)
    dens = lambda y: math.exp((nu / 2) * y - math.exp(y) / 2 + c)
    f = lambda y: ncdf(t * math.exp(y / 2) / math.sqrt(nu) - delta) * dens(y)
    y0, sd = math.log(nu), math.sqrt(2 / nu)
    cuts = [y0 - 70 / nu - 12 * sd, y0 - 6 * sd, y0 - 3 * sd, y0 - sd, y0 + sd, y0 + 3 * sd, y0 + 6 * sd,
            y0 + 12 * sd + 3]
    return panels(f, cuts)


def mgbt_pvalue(n, r, eta):
    """P-value of the r-th smallest of n: the candidate's uniform probability
    level q = Phi(z) has the Beta(r, n + 1 - r) law; integrated over z."""
    m = n - r
    lbeta = math.lgamma(r) + math.lgamma(n + 1 - r) - math.lgamma(n + 1)

    def f(z):
        q, q1 = ncdf(z), ncdf(-z)
        phi = math.exp(-z * z / 2) / math.sqrt(2 * math.pi)
        dens = math.exp((r - 1) * math.log(q) + (n - r) * math.log(q1) - lbeta) * phi
        if dens < 1e-300:
            return 0.0
        lam = phi / q1
        mu1, mu2 = lam, 1 + z * lam
        mu3 = z * z * lam + 2 * lam
        mu4 = z ** 3 * lam + 3 * mu2
        s2 = mu2 - mu1 ** 2
        vs2 = 2 / ((m - 1) * m) * s2 ** 2 + (6 * mu2 * mu1 ** 2 + (mu4 - 4 * mu3 * mu1) - 3 * mu1 ** 4 - s2 ** 2) / m
        h = s2 ** 2 / vs2
        c2 = (2 * mu1 ** 3 + (mu3 - 3 * mu2 * mu1)) / math.sqrt((m - 1) * m)
        es = math.exp(math.lgamma(h + 0.5) - math.lgamma(h)) * math.sqrt(s2 / h)
        c1 = c2 / (2 * es)
        vs = s2 - es ** 2
        b = c1 / vs
        vc = s2 / m - c1 ** 2 / vs
        delta = (mu1 - b * es - z) / math.sqrt(vc)
        t = -math.sqrt(s2 / vc) * (eta + b)
        return (1 - nct_cdf(t, 2 * h, delta)) * dens

    z0 = float(mp.sqrt(2) * mp.erfinv(2 * mp.mpf(r) / (n + 1) - 1))
    sd = math.sqrt(r * (n + 1 - r) / (n + 2)) / (n + 1) / (math.exp(-z0 * z0 / 2) / math.sqrt(2 * math.pi))
    return panels(f, [z0 + k * sd for k in (-14, -8, -5, -3, -1.5, 0, 1.5, 3, 5, 8, 14)])


def mgbt(flows):
    zt = sorted(math.log10(max(q, 1e-88)) for q in flows)
    n = len(zt)
    pv = []
    for k in range(1, n // 2 + 1):
        above = [mp.mpf(v) for v in zt[k:]]
        mean = sum(above) / len(above)
        var = sum((v - mean) ** 2 for v in above) / (len(above) - 1)
        pv.append(mgbt_pvalue(n, k, (zt[k - 1] - mean) / mp.sqrt(var)))
    nlow = 0
    for k, p in enumerate(pv, 1):
        if p < 0.01:
            nlow = k
        if p < 0.10 and k - 1 == nlow:
            nlow = k
    return nlow, pv, zt


# ------------------------------------------------------------- station fit
# The program's Student t quantile is the zero of its t distribution function
# (above 20 degrees of freedom the normal approximation evaluated with the
# single-precision erfcc and 1/sqrt(2) of dnordf) found to the zero finder's
# tolerance 1e-8 (|t| + 1); measured against the exact quantile it is off by
# up to 2e-7. The limits are compared allowing that error of t.
T_ERR = 3e-7


def limits_shifted(yp, s11, s12, s22, dt):
    """The confidence limits of fit_reference.limits with t moved by dt."""
    beta1 = s12 / s11
    nu = max(s11 / 2 / (s22 - s12 * s12 / s11), mp.mpf(0.5))
    t = fr.t_quantile((1 + 0.95) / 2, nu) + dt
    return (yp - t * mp.sqrt(s11) / max(mp.mpf(0.5), 1 + t * beta1),
            yp + t * mp.sqrt(s11) / max(mp.mpf(0.5), 1 - t * beta1))


def fit_station(spec, obs):
    ql = [o[1] for o in obs]
    qu = [o[2] for o in obs]
    tl = [o[3] for o in obs]
    tu = [o[4] for o in obs]
    n = len(obs)
    gr, yr, method, gbtype = spec["genskew"], spec["yr"], spec["method"], spec["lomethod"]
    out = {"pv": None}
    crit = thresh = -99.0
    x = sorted(ql[i] for i in range(n) if ql[i] == qu[i] and obs[i][5] == "Syst")
    if gbtype == "MGBT":
        k, pv, _ = mgbt([10 ** v for v in x])
        out["pv"], out["k"] = pv, k
        if k >= 1:
            crit = thresh = x[k]
    elif gbtype == "GBT ":
        m = fr.p3est_ema(list(zip(ql, qu)), 1, gr, -99)
        lc = math.log10(len(x))
        kn = f32(3.345) * math.sqrt(lc) - f32(0.9043) - f32(0.4046) * lc
        crit = float(m[0] - mp.sqrt(m[1]) * kn)
        thresh = min([v for v in x if v >= crit] + [1e10])
    nlow = 0
    for i in range(n):
        if qu[i] < crit:
            nlow += 1
            ql[i], qu[i] = -6.0, thresh
        tl[i] = max(tl[i], crit)
    out.update(crit=crit, thresh=thresh, nlow=nlow)
    if gbtype == "MGBT" and nlow > 0:
        method = "B17B"
    groups = []
    for a, b in zip(tl, tu):
        for gi, (c, lo, hi) in enumerate(groups):
            if lo == a and hi == b:
                groups[gi] = (c + 1, lo, hi)
                break
        else:
            groups.append((1, a, b))
    pairs = list(zip(ql, qu))
    at_site = fr.p3est_ema(pairs, 1, gr, -99)
    b17 = fr.p3est_ema(pairs, fr.mseg_all("B17B", groups, at_site), gr, yr)
    mse_s = fr.mseg_all(method, groups, at_site)
    final = fr.p3est_ema(pairs, mse_s, gr, yr)
    g = final[2]
    band = fr.BAND
    if abs(g) > band:
        bases = [fr.Basis(method, groups, final, yr)]
    else:
        bases = [fr.Basis(method, groups, [final[0], final[1], mp.mpf(-band)], yr),
                 fr.Basis(method, groups, [final[0], final[1], mp.mpf(band)], yr)]
    lo, hi, nus, sens = [], [], [], []
    ws = [1.0] if len(bases) == 1 else [1 - (g + band) / fr.BAND2, (g + band) / fr.BAND2]
    for p in fr.PQD:
        l = h = dl = dh = 0
        for b, w in zip(bases, ws):
            s11, s12, s22 = b.var(p)
            nus.append(s11 / 2 / (s22 - s12 * s12 / s11))
            yq = fr.qp3(p, b.mc if len(bases) == 2 else final)
            l1, h1 = fr.limits(yq, s11, s12, s22)
            l2, h2 = limits_shifted(yq, s11, s12, s22, 1e-6)
            l, h = l + w * l1, h + w * h1
            dl, dh = dl + w * abs(l2 - l1) / 1e-6, dh + w * abs(h2 - h1) / 1e-6
        lo.append(l)
        hi.append(h)
        sens.append((dl, dh))
    raw_lo, raw_hi = list(lo), list(hi)
    # Monotone repair outwards from entry 8; each entry remembers whose
    # limit it holds.
    src = [list(range(15)), list(range(15))]
    for side, c in enumerate((lo, hi)):
        for i in range(6, -1, -1):
            if c[i + 1] < c[i]:
                c[i], src[side][i] = c[i + 1], src[side][i + 1]
        for i in range(8, 15):
            if c[i - 1] > c[i]:
                c[i], src[side][i] = c[i - 1], src[side][i - 1]
    sens = [(sens[src[0][i]][0], sens[src[1][i]][1]) for i in range(15)]
    out.update(at_site=at_site, b17=b17, final=final, mse_s=mse_s, n=n, lo=lo, hi=hi,
               raw_lo=raw_lo, raw_hi=raw_hi, nu=nus, sens=sens, obs=[[o[0], a, b, c, d] for o, a, b, c, d
                                                        in zip(obs, ql, qu, tl, tu)])
    return out


def quantile(p, m, v, g):
    """Log-Pearson III quantile: the gamma quantile by bisection on mpmath's
    regularised incomplete gamma (robust for strong negative skews)."""
    tau, alpha, beta = fr.params(m, v, g)
    pp = mp.mpf(p) if beta > 0 else 1 - mp.mpf(p)
    lo, hi = mp.mpf(0), alpha + 50 * mp.sqrt(alpha) + 50
    for _ in range(90):
        mid = (lo + hi) / 2
        if mp.gammainc(alpha, 0, mid, regularized=True) < pp:
            lo = mid
        else:
            hi = mid
    return tau + beta * (lo + hi) / 2


def g_tol(v):
    """Half a unit of the fifth significant digit (G12.5)."""
    v = abs(float(v))
    return 0.5 * 10 ** (math.floor(math.log10(v)) - 4) if v > 0 else 0.5e-5


def main():
    spec = read_spec(sys.argv[1])
    rep = open(sys.argv[2]).read().splitlines()
    csv = open(sys.argv[3]).read().splitlines() if len(sys.argv) > 3 else None
    get = lambda label: next(l for l in rep if label in l)
    obs, cltq = observations(spec)
    res = fit_station(spec, obs)
    worst = []

    def check(what, got, want, tol):
        d = abs(float(got) - float(want))
        worst.append((d / tol, what, float(got), float(want)))

    # Low-outlier section.
    if spec["lomethod"] == "MGBT":
        check("number of low outliers", get("Number of Low Outliers").split()[-1], res["nlow"], 0.5)
        thr = 10 ** res["crit"] if res["crit"] > -99 else 0.0
        check("MGB L-O threshold", get("MGB L-O Threshold").split()[-1], thr, 0.051)
        for l in rep:
            mt = re.search(r"P-value obs:\s*(\d+) \(Q=\s*(\S+)\)\s+p=(\S+)", l)
            if mt:
                k = int(mt.group(1))
                check(f"MGBT p-value {k}", mt.group(3), res["pv"][k - 1], 0.51e-4)
    elif spec["lomethod"] == "GBT ":
        check("GB LOs", get("No. LOs in Iter. 1").split()[-1], res["nlow"], 0.5)
        check("GB crit. value", get("Crit. Val. Iter. 1").split()[-1], 10 ** res["crit"], 0.051)
        check("GB thresh. value", get("Thresh. Val. Iter. 1").split()[-1], 10 ** res["thresh"], 0.051)
    if spec["clt"] > 0:
        check("CLT threshold", get("Cens. Threshold (Q)").split()[-1], 10 ** cltq, 0.051)
    # Moments and MSE lines (stopping rule of the iteration: ~1e-6).
    for label, mom in (("EMA, At-Site Data", res["at_site"]), ("B17B MSE(G)", res["b17"]),
                       ("EMA MSE(G)    ", res["final"])):
        vals = [float(s) for s in get(label).split()[-3:]]
        for name, g_, w in zip("MSG", vals, (mom[0], mp.sqrt(mom[1]), mom[2])):
            check(f"{label.strip()} {name}", g_, w, 0.51e-6 + 1e-6)
    check("EMA at-site MSE(G)", get("EMA Est. of At-Site MSE(G)").split()[-1], res["mse_s"], 0.51e-6 + 1e-8)
    check("B17B at-site MSE(G)", get("B17B Est. of At-Site MSE(G)").split()[-1],
          fr.mseg(res["n"], res["b17"][2]), 0.51e-6 + 1e-8)
    # Frequency table.
    rows = [l for l in rep if l.startswith("EMA-Q")]
    ftol = lambda q: 0.0051 + 2e-8 * float(q)
    # Limit error due to the error of the program's t quantile.
    tq = lambda q, i, side: float(q) * math.log(10) * T_ERR * float(res["sens"][i][side])
    for i, (l, p) in enumerate(zip(rows, fr.PQD)):
        f = l.split()
        aep = f[1]
        for col, mom in ((2, res["final"]), (3, res["b17"]), (4, res["at_site"])):
            q = 10 ** quantile(p, *mom)
            check(f"quantile col {col} AEP {aep}", f[col], q, ftol(q))
        lo, hi = 10 ** res["lo"][i], 10 ** res["hi"][i]
        check(f"Ci-Low AEP {aep}", f[5], lo, ftol(lo) + tq(lo, i, 0))
        check(f"CI-High AEP {aep}", f[6], hi, ftol(hi) + tq(hi, i, 1))
    if csv is not None:
        start = next(i for i, l in enumerate(csv) if "CI_L" in l) + 1
        for i in range(15):
            f = [s.strip() for s in csv[start + i].split(",")]
            lo, hi = 10 ** res["lo"][i], 10 ** res["hi"][i]
            check(f"CSV CI_L {f[0]}", f[4], lo, g_tol(lo) + 2e-8 * float(lo) + tq(lo, i, 0))
            check(f"CSV CI_U {f[0]}", f[5], hi, g_tol(hi) + 2e-8 * float(hi) + tq(hi, i, 1))
    # Plotting positions and fitted flows of the sorted observations (stations
    # with CLT: check_reference.py does the others).
    if spec["clt"] > 0:
        pos = cr.plotting_positions(res["obs"])
        byyear = {o[0]: i for i, o in enumerate(res["obs"])}
        start = next(i for i, l in enumerate(rep) if "Fit Value Q" in l) + 2
        for l in rep[start:]:
            f = l.split()
            if len(f) != 5:
                break
            pp = pos[byyear[int(f[0])]]
            check(f"plot pos {f[0]}", f[1], pp, 0.51e-4)
            qfit = 10 ** quantile(1 - pp, *res["final"])
            check(f"fitted {f[0]}", f[3], qfit,
                  0.51 * 10 ** (math.floor(math.log10(float(qfit))) - 4) + 1e-6 * float(qfit))

    print("  AEP     raw Ci-Low    raw CI-High      nu")
    nb = len(res["nu"]) // 15
    for i, p in enumerate(fr.PQD):
        print("  %.4f %12.2f %14.2f  %s" % (1 - p, 10 ** res["raw_lo"][i], 10 ** res["raw_hi"][i],
                                          " ".join(mp.nstr(v, 5) for v in res["nu"][nb * i:nb * i + nb])))
    if res["pv"] is not None:
        print("  MGBT p-values:", " ".join("%.5f" % float(v) for v in res["pv"]), "-> nlow", res["k"])
    lim = [(abs(w[2] - w[3]) / abs(w[3]), w[1]) for w in worst if w[1].startswith(("Ci-", "CI-", "CSV")) and w[3] != 0]
    print("  confidence limits: %d values, largest relative difference %.2g (%s)" % (len(lim), *max(lim)))
    worst.sort(reverse=True)
    for w in worst[:6]:
        print("  %-40s printed %-14.8g independent %-16.10g (%.2f of tolerance)" % (w[1], w[2], w[3], w[0]))
    print("checked", len(worst), "values;", "OK" if worst[0][0] <= 1 else "MISMATCH")
    sys.exit(0 if worst[0][0] <= 1 else 1)


if __name__ == "__main__":
    main()
