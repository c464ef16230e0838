"""The trend and change-point tests of the shipped stations (the examples
and both NWIS stations) against values computed here from the station's
records by other means: the systematic peaks picked from the records and
the threshold lines, S over every pair, the tie-corrected variance and the
normal p-value by scipy, tau-b by scipy.stats.kendalltau, Sen's slope by
scipy.stats.theilslopes, Pettitt's U_t over every split."""

import math
import os
import shutil
from pathlib import Path

import numpy as np
import pytest
from scipy import stats

import morvelan

SOURCE = Path(os.environ.get("MORVELAN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLES = ["plain", "historical", "regional", "zeroflow"]
NWIS = SOURCE / "tests" / "nwis" / "data"


def systematic_peaks(station):
    """Water years and flows of the point peaks of systematic years: the last
    record of a year of the period, whose last covering threshold line has a
    lower threshold at or below the gage base."""
    s = station.settings
    last = {}
    for y, lo, hi in zip(station.years, station.lower, station.upper):
        if s["begyear"] <= y <= s["endyear"]:
            last[int(y)] = (float(lo), float(hi))
    years, flows = [], []
    for y in sorted(last):
        lines = [t for t in s["thresholds"] if t[0] <= y <= t[1]]
        if not lines or max(lines[-1][2], 1e-99) > max(s["gagebase"] or 0.0, 1e-99):  # None: not given
            continue
        lo, hi = last[y]
        if lo == hi:
            years.append(y)
            flows.append(max(lo, 0.0))
    return np.array(years), np.array(flows)


def expected_trend(years, x):
    n = len(x)
    s = int(sum(np.sign(x[j] - x[i]) for i in range(n) for j in range(i + 1, n)))
    _, counts = np.unique(x, return_counts=True)
    var = (n * (n - 1) * (2 * n + 5) - sum(t * (t - 1) * (2 * t + 5) for t in counts)) / 18.0
    z = 0.0 if s == 0 else (s - math.copysign(1, s)) / math.sqrt(var)
    u = [sum(np.sign(x[i] - x[j]) for i in range(t) for j in range(t, n)) for t in range(1, n)]
    k = max(abs(v) for v in u)
    t = [abs(v) for v in u].index(k) + 1
    return {
        "n": n,
        "s": s,
        "variance": var,
        "z": z,
        "p": 2 * stats.norm.sf(abs(z)),
        "tau": stats.kendalltau(years, x).statistic,
        "sen": stats.theilslopes(x, years)[0],
        "k": int(k),
        "year": int(years[t - 1]),
        "pettitt_p": min(1.0, 2 * math.exp(-6 * k * k / (n ** 3 + n ** 2))),
    }


def stations():
    out = []
    for name in EXAMPLES:
        out.append(pytest.param(("example", name), id=name))
    for rdb in sorted(NWIS.glob("*.rdb")):
        out.append(pytest.param(("nwis", rdb), id=rdb.stem))
    return out


@pytest.mark.parametrize("which", stations())
def test_trend_of_the_shipped_stations(which, tmp_path, monkeypatch):
    kind, what = which
    if kind == "example":
        d = tmp_path / what
        shutil.copytree(SOURCE / "examples" / what, d)
        monkeypatch.chdir(d)
        station = morvelan.read_station(f"{what}.spc")
    else:
        station = morvelan.import_nwis(what)[0]
    years, flows = systematic_peaks(station)
    want = expected_trend(years, flows)
    got = morvelan.analyse(station).trend
    assert got is not None
    assert got.n == want["n"] and got.n >= 10
    mk = got.mann_kendall
    assert mk.s == want["s"]
    assert mk.variance == pytest.approx(want["variance"], rel=1e-14)
    assert mk.z == pytest.approx(want["z"], rel=1e-13)
    assert mk.p_value == pytest.approx(want["p"], rel=1e-12, abs=1e-300)
    assert mk.tau == pytest.approx(want["tau"], rel=1e-12)
    assert got.sen_slope == pytest.approx(want["sen"], rel=1e-12, abs=1e-12)
    assert got.pettitt.k == want["k"]
    assert got.pettitt.year == want["year"]
    assert got.pettitt.p_value == pytest.approx(want["pettitt_p"], rel=1e-12)


def test_trend_needs_ten_peaks():
    years = np.arange(1990, 2000)
    flows = 100.0 + 10.0 * np.arange(10) + np.array([3, -2, 5, 0, -4, 1, 2, -1, 4, -3])
    assert morvelan.analyse(morvelan.Station(years, flows)).trend.n == 10
    assert morvelan.analyse(morvelan.Station(years[1:], flows[1:])).trend is None
