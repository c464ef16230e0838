"""The Python module against the console program and the reviewed
reference reports: the example stations analysed from Python, stations built
from arrays against the same stations read from files, NWIS imports against
morvelan-import, errors and warnings, the writers, and threads against a
serial loop."""

import concurrent.futures
import json
import math
import os
import re
import shutil
import subprocess
import warnings
from pathlib import Path

import numpy as np
import pytest

import morvelan

SOURCE = Path(os.environ.get("MORVELAN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BINARY = Path(os.environ.get("MORVELAN_BINARY_DIR", SOURCE / "build"))
EXAMPLES = ["plain", "historical", "regional", "zeroflow"]
REFERENCE = SOURCE / "tests" / "e2e" / "reference"
NWIS = SOURCE / "tests" / "nwis" / "data"
DATE_LINE = re.compile(r"^ {34}[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} {6}$")


@pytest.fixture
def example_dir(tmp_path, monkeypatch):
    """A copy of an example's folder as the working directory."""

    def make(name):
        d = tmp_path / name
        shutil.copytree(SOURCE / "examples" / name, d)
        monkeypatch.chdir(d)
        return d

    return make


def read_peaks(path):
    """Q and QINT lines of a data file: years, lower, upper."""
    years, lower, upper = [], [], []
    for line in Path(path).read_text().splitlines():
        tok = line.split()
        if not tok or tok[0].upper() not in ("Q", "QINT"):
            continue
        years.append(int(tok[1]))
        lower.append(float(tok[2]))
        upper.append(float(tok[3] if tok[0].upper() == "QINT" else tok[2]))
    return np.array(years), np.array(lower), np.array(upper)


def keywords(spec_path):
    """The keyword values of a specification file, upper-cased keywords."""
    kw = {"THRESHOLD": []}
    for line in Path(spec_path).read_text().splitlines():
        tok = line.split()
        if not tok:
            continue
        key = tok[0].upper()
        if key == "THRESHOLD":
            kw[key].append((int(tok[1]), int(tok[2]), float(tok[3]), float(tok[4])))
        elif key == "STATION":
            kw[key] = line[8:].strip()
        else:
            kw[key] = tok[1]
    return kw


def fields_of_report(lines):
    """The printed numbers of the reference report: moments, MSEs, frequency rows."""
    out = {"freq": [], "moments": [], "mse": []}
    for line in lines:
        if line.startswith("EMA-Q"):
            out["freq"].append(line)
        elif re.match(r"^ {9}(EMA, At-Site|  EMA w/ Reg|EMA w/Reg)", line):
            out["moments"].append(line)
        elif re.match(r"^ {14}(EMA Est\.|B17B Est\.|MSE of Regional)", line):
            out["mse"].append(line)
    return out


# ------------------------------------------------------------ the examples

@pytest.mark.parametrize("name", EXAMPLES)
def test_example_report_and_printed_fields(name, example_dir):
    example_dir(name)
    res = morvelan.analyse(morvelan.read_station(name + ".spc"))
    assert res.status == "ok" and res.schema == 8
    want = (REFERENCE / name / (name + ".out")).read_text().splitlines()
    got = res.report_text().splitlines()
    assert len(got) == len(want)
    for g, w in zip(got, want):
        if DATE_LINE.match(w):
            assert DATE_LINE.match(g)
        else:
            assert g == w
    # The printed fields from the Python values, formatted by Python.
    printed = fields_of_report(want)
    assert len(printed["freq"]) == 15
    for row, line in zip(res.frequency, printed["freq"]):
        values = [row.aep, row.estimate, row.b17b_estimate, row.at_site_estimate, row.ci_low, row.ci_high]
        text = "EMA-Q " + f"{values[0]:6.4f}" + "".join(f"{v:13.2f}" for v in values[1:])
        assert text == line
    for fit, line in zip(("at_site", "b17b", "final"), printed["moments"]):
        m = res.moments[fit]
        assert line[44:] == f"{m.mean:10.6f}{m.sd:10.6f}{m.skew:10.6f}"
        assert m.sd == math.sqrt(m.variance)
    for key, line in zip(("ema_at_site", "b17b_at_site", "regional"), printed["mse"]):
        value = 1e-99 if res.mse[key] is None else res.mse[key]  # no regional skew: None, printed as 0
        assert line[44:] == f"{value:12.6f}"


@pytest.mark.parametrize("name", EXAMPLES)
def test_example_equals_the_programs_json(name, example_dir, tmp_path):
    d = example_dir(name)
    station = morvelan.read_station(name + ".spc")
    res = morvelan.analyse(station, every_pvalue=True)
    run = subprocess.run([str(BINARY / "morvelan"), "--json", name + ".spc"], cwd=d, capture_output=True,
                         text=True, stdin=subprocess.DEVNULL)
    if "--json is not available" in run.stderr:
        pytest.skip("this build's program writes no JSON")
    assert run.returncode == 0, run.stderr
    program = json.loads((d / (name + ".json")).read_text())
    mine = res.to_dict()
    assert mine.keys() == program.keys()
    for key in mine:
        assert mine[key] == program[key], key
    # By default only the printed and deciding p-values are full integrals;
    # everything else is the same, and the estimates lie near the integrals.
    quick = morvelan.analyse(station).to_dict()
    for key in mine:
        if key != "low_outliers":
            assert quick[key] == program[key], key
    lo, full = quick["low_outliers"], program["low_outliers"]
    assert {k: v for k, v in lo.items() if k != "candidates"} == {k: v for k, v in full.items() if k != "candidates"}
    printed = min(full["count"] + 1, len(full["candidates"]))
    for c, f in zip(lo["candidates"], full["candidates"]):
        assert not f["p_value_estimated"]
        if c["rank"] <= printed or f["p_value"] is None:
            assert c == f
        elif c["p_value_estimated"]:
            assert abs(c["p_value"] - f["p_value"]) < 1e-4
            assert (c["p_value"] < 0.01) == (f["p_value"] < 0.01)


def test_every_output_format_equals_the_programs_file(example_dir):
    # The program and Result.output share one list of writers: each file the
    # program writes is the bytes Python gives for its format (the report's
    # date line aside).
    d = example_dir("historical")
    res = morvelan.analyse(morvelan.read_station("historical.spc"), every_pvalue=True)
    formats = morvelan.output_formats()
    assert formats[:3] == ["report", "csv", "json"]
    plots = [f for f in formats if f not in ("report", "csv", "json")]
    spc = d / "historical.spc"
    if "CSV YES" not in spc.read_text():
        spc.write_text(spc.read_text() + "CSV YES\n")
        res = morvelan.analyse(morvelan.read_station("historical.spc"), every_pvalue=True)
    run = subprocess.run([str(BINARY / "morvelan"), "--json", "--plot", ",".join(plots), "historical.spc"], cwd=d,
                         capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert run.returncode == 0, run.stderr
    date = re.compile(rb"^ *[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]\d \d\d:\d\d:\d\d \d{4} *$", re.M)
    for fmt in formats:
        ext = ".out" if fmt == "report" else "." + fmt
        written = (d / ("historical" + ext)).read_bytes()
        mine = res.output(fmt)
        if fmt == "report":
            written, mine = date.sub(b"", written), date.sub(b"", mine)
        assert mine == written, fmt
    with pytest.raises(morvelan.Error, match="Unknown output format 'xls'"):
        res.output("xls")


# ------------------------------------------------- stations built from arrays

@pytest.mark.parametrize("name", EXAMPLES)
def test_station_from_arrays_equals_the_station_from_files(name, example_dir):
    d = example_dir(name)
    from_files = morvelan.analyse(morvelan.read_station(name + ".spc")).to_dict()
    kw = keywords(d / (name + ".spc"))
    years, lower, upper = read_peaks(d / kw["I"])
    options = {k.lower(): kw[k] for k in ("GENSKEW", "SKEWSD", "SKEWOPT", "LOMETHOD", "CLT") if k in kw}
    if "A_S_SKEW_OPT" in kw:
        options["site_skew_method"] = kw["A_S_SKEW_OPT"]
    st = morvelan.Station(years, lower, upper, thresholds=kw["THRESHOLD"], name=kw["STATION"],
                          begyear=int(kw["BEGYEAR"]), endyear=int(kw["ENDYEAR"]), **options)
    from_arrays = morvelan.analyse(st).to_dict()
    # What only files have: their names, line count and the CSV request.
    for doc in (from_files, from_arrays):
        doc["station"].pop("spec_file")
        doc["station"].pop("data_file")
        doc["counts"].pop("data_lines")
        doc["options"].pop("csv")
    assert from_arrays == from_files


def test_station_defaults_and_threshold_forms():
    years = np.arange(1961, 2001)
    flows = 1000.0 * np.exp(np.sin(np.arange(40.0)))
    a = morvelan.Station(years, flows)
    assert a.thresholds == [(1961, 2000, 0.0, 1e20)]
    b = morvelan.Station(years, flows, thresholds={y: (0.0, 1e20) for y in range(1961, 2001)})
    assert b.thresholds == a.thresholds
    c = morvelan.Station(years, flows, thresholds=np.array([[1961, 1980, 0.0, 1e20], [1981, 2000, 0.0, 1e20]]))
    assert len(c.thresholds) == 2
    ra, rc = morvelan.analyse(a), morvelan.analyse(c)
    assert ra.frequency == rc.frequency
    assert ra.options.skew_option == "station" and ra.options.low_outlier_method == "multiple_grubbs_beck"
    # Keyword rules of the specification file: SKEWSD pairs with SKEWMSE, CLT is raised to 50.
    d = morvelan.Station(years, flows, genskew=-0.2, skewsd=0.5, skewopt="weighted", clt=10)
    rd = morvelan.analyse(d)
    assert rd.options.skewmse == 0.25 and rd.options.clt.percent == 50.0 and rd.options.skew_option == "weighted"


@pytest.mark.parametrize("genskew", [1e-12, -1e-12, 1e-99, 1e-300])
def test_regional_skew_near_zero_gives_the_zero_skew_curve(genskew):
    years = np.arange(1961, 2001)
    flows = 1000.0 * np.exp(np.sin(np.arange(40.0)))
    zero = morvelan.analyse(morvelan.Station(years, flows, genskew=0.0, skewopt="GENERALIZED"))
    near = morvelan.analyse(morvelan.Station(years, flows, genskew=genskew, skewopt="GENERALIZED"))
    for a, b in zip(near.frequency, zero.frequency):
        # The curve moves by its slope s (z^2 - 1) / 6 times the skew (below 2 here).
        assert a.estimate == pytest.approx(b.estimate, rel=1e-14 + 2 * abs(genskew))


# ------------------------------------------------------------- NWIS import

@pytest.mark.parametrize("rdb", sorted(NWIS.glob("*.rdb")), ids=lambda p: p.stem)
def test_import_nwis_equals_the_imported_files(rdb, tmp_path):
    stations = morvelan.import_nwis(rdb)
    assert len(stations) == 1
    out = tmp_path / "imported"
    subprocess.run([str(BINARY / "morvelan-import"), "--out-dir", str(out), str(rdb)], check=True,
                   capture_output=True)
    spc = sorted(out.glob("*.spc"))
    assert [p.name for p in spc] == [stations[0].spec_name]
    cwd = os.getcwd()
    os.chdir(out)
    try:
        from_files = morvelan.analyse(morvelan.read_station(spc[0].name))
    finally:
        os.chdir(cwd)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        mine = morvelan.analyse(stations[0])
    # The importer's warnings (code 5 peaks kept) come through the warnings module.
    assert stations[0].warnings
    texts = [str(w.message) for w in caught if issubclass(w.category, morvelan.MorvelanWarning)]
    assert len(texts) == len(stations[0].warnings)
    assert all(t.endswith(s[2]) for t, s in zip(texts, stations[0].warnings))
    a, b = mine.to_dict(), from_files.to_dict()
    assert a.pop("warnings") and not b.pop("warnings")
    assert a == b


def test_import_nwis_errors(tmp_path):
    with pytest.raises(morvelan.Error, match="cannot open"):
        morvelan.import_nwis(tmp_path / "missing.rdb")
    rdb = sorted(NWIS.glob("*.rdb"))[0]
    with pytest.raises(morvelan.Error):
        morvelan.import_nwis(rdb, site="00000000")


@pytest.mark.parametrize("kind", ["fifo", "zero", "long", "mem", "directory"])
def test_readers_refuse_what_is_not_a_regular_file(kind, tmp_path, example_dir):
    """FIFO, /dev/zero, a line without end and a read error: an Error at
    once (a FIFO is never waited on), from read_station and import_nwis."""
    d = example_dir("plain")
    bad = tmp_path / ("input." + kind)
    if kind == "fifo":
        os.mkfifo(bad)
    elif kind == "zero":
        bad.symlink_to("/dev/zero")
    elif kind == "long":
        bad.write_bytes(b"x" * 200000)
    elif kind == "mem":
        bad.symlink_to("/proc/self/mem")
    else:
        bad.mkdir()
    expected = {"fifo": "is a FIFO", "zero": "is a character device", "long": "longer than 65536 bytes",
                "mem": "Input/output error", "directory": "is a directory"}[kind]
    with pytest.raises(morvelan.Error, match=expected):
        morvelan.import_nwis(bad)
    # The station's specification file, then its data file.
    with pytest.raises(morvelan.Error, match=expected):
        morvelan.read_station(str(bad))
    spec = d / "other.spc"
    spec.write_text(re.sub(r"(?m)^I .*$", "I " + str(bad), (d / "plain.spc").read_text()))
    with pytest.raises(morvelan.Error, match=expected):
        morvelan.read_station(str(spec))


def test_readers_skip_a_byte_order_mark(tmp_path, example_dir):
    d = example_dir("plain")
    for name in ("plain.spc", "plain.txt"):
        (tmp_path / name).write_bytes(b"\xef\xbb\xbf" + (d / name).read_bytes())
    os.chdir(tmp_path)
    with_bom = morvelan.analyse(morvelan.read_station("plain.spc"))
    os.chdir(d)
    plain = morvelan.analyse(morvelan.read_station("plain.spc"))
    assert with_bom.to_dict()["frequency"] == plain.to_dict()["frequency"]
    rdb = sorted(NWIS.glob("*.rdb"))[0]
    (tmp_path / "bom").mkdir()
    (tmp_path / "bom" / rdb.name).write_bytes(b"\xef\xbb\xbf" + rdb.read_bytes())
    a, b = morvelan.import_nwis(rdb), morvelan.import_nwis(tmp_path / "bom" / rdb.name)
    assert [s.years.tolist() for s in a] == [s.years.tolist() for s in b]


def test_writers_leave_no_cut_file_on_a_full_disk(example_dir):
    """A file-size limit (as a full disk or a quota): OSError, nothing under
    the name, no temporary; modes follow the umask."""
    import resource
    import signal
    d = example_dir("historical")
    res = morvelan.analyse(morvelan.read_station("historical.spc"))
    before = set(os.listdir(d))
    old_limit = resource.getrlimit(resource.RLIMIT_FSIZE)
    old_handler = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    try:
        resource.setrlimit(resource.RLIMIT_FSIZE, (4096, old_limit[1]))
        for write in (lambda: res.plot(d / "h.png"), lambda: res.write_report(d / "h.out"),
                      lambda: res.write_json(d / "h.json", overwrite=True)):
            with pytest.raises(OSError):
                write()
            assert set(os.listdir(d)) == before
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, old_limit)
        signal.signal(signal.SIGXFSZ, old_handler)
    old_mask = os.umask(0o027)
    try:
        res.write_csv(d / "h.csv")
    finally:
        os.umask(old_mask)
    assert os.stat(d / "h.csv").st_mode & 0o777 == 0o640
    assert set(os.listdir(d)) == before | {"h.csv"}


# ---------------------------------------------------- errors and warnings

def test_errors_carry_the_programs_message(example_dir):
    d = example_dir("plain")
    (d / "bad.spc").write_text((d / "plain.spc").read_text() + "GENSKEW abc\n")
    (d / "nodata.spc").write_text((d / "plain.spc").read_text().replace("I plain.txt", "I nodata.txt"))
    for spec in ("bad.spc", "nodata.spc", "missing.spc"):
        with pytest.raises(morvelan.Error) as err:
            morvelan.read_station(spec)
        assert err.value.status == 1
        run = subprocess.run([str(BINARY / "morvelan"), spec], cwd=d, capture_output=True, text=True,
                             stdin=subprocess.DEVNULL)
        assert run.returncode == 1
        assert str(err.value) in run.stdout, (spec, str(err.value))
    with pytest.raises(morvelan.Error, match="LOMETHOD code 'XYZ"):
        morvelan.Station([2000, 2001], [1.0, 2.0], lomethod="XYZ")


@pytest.mark.parametrize("kwargs, text", [
    (dict(skewopt="WEIGHTED"),
     r"^Error in the station's settings: SKEWOPT WEIGHTED weights .* but GENSKEW \(the regional skew\) and SKEWSD or"
     r" SKEWMSE"),
    (dict(skewopt="WEIGHTED", genskew=-0.1), r"but SKEWSD or SKEWMSE \(its standard error or mean square error\) is"),
    (dict(skewopt="GENERALIZED"), r"SKEWOPT GENERALIZED uses the regional skew .* but GENSKEW"),
    (dict(skewopt="WEIGHTED", genskew=-0.1, skewsd=-0.55), r"SKEWSD -0.55 is negative"),
    (dict(lower_at_1990=1e-300), r"the flow 1e-300 is below 1e-99, the smallest flow the analysis represents"),
])
def test_inputs_that_cannot_mean_what_they_say_raise_error(kwargs, text):
    years = np.arange(1961, 2001)
    flows = 1000.0 * np.exp(np.sin(np.arange(40.0)))
    if "lower_at_1990" in kwargs:
        flows[29] = kwargs.pop("lower_at_1990")
    with pytest.raises(morvelan.Error, match=text) as err:
        morvelan.analyse(morvelan.Station(years, flows, **kwargs))
    assert err.value.status == 1


def test_analysis_failures_raise_error():
    # No spread: the fit refuses a record of equal peaks.
    st = morvelan.Station(np.arange(1961, 2001), np.full(40, 500.0))
    with pytest.raises(morvelan.Error) as err:
        morvelan.analyse(st)
    assert "equal" in str(err.value)


def test_numerical_trouble_is_a_warning_status():
    # Limits at a confidence level of 1 - 1e-11, beyond what the t quantile
    # resolves: the rows are computed, the result says "warning".
    st = morvelan.Station(np.arange(1961, 2001), 1000.0 * np.exp(np.sin(np.arange(40.0))))
    with pytest.warns(morvelan.MorvelanWarning, match="numerical trouble in the requested rows"):
        res = morvelan.analyse(st, aep=[0.01], confidence=0.99999999999)
    assert res.status == "warning"
    assert res.status_message.startswith("numerical trouble in the requested rows (")
    assert morvelan.analyse(st, aep=[0.01], confidence=0.99).status == "ok"


def test_diagnostics_in_order_as_the_consoles_printed_them():
    # Eight peaks: the p-value of each candidate count, 4 down to 1, is
    # refused (fewer than 10 peaks), a console line each; then whatever the
    # limits had to say. Requested rows at a level beyond what the t
    # quantile resolves add their own, not on the console.
    st = morvelan.Station(np.arange(1961, 1969), 1000.0 * np.exp(np.sin(np.arange(8.0))))
    with pytest.warns(morvelan.MorvelanWarning, match="numerical trouble in the requested rows"):
        res = morvelan.analyse(st, aep=[0.01], confidence=0.99999999999)
    ds = res.diagnostics
    assert isinstance(ds, tuple) and all(isinstance(d, morvelan.Diagnostic) for d in ds)
    assert [(d.kind, d.numbers, d.where) for d in ds[:4]] == [
        ("ggbcritp_invalid", (8.0, float(r)), "the low-outlier screening") for r in (4, 3, 2, 1)]
    assert ds[0].message.split() == ["INVALID", "INPUT", "DATA/GGBCRITP", "(N,R):", "8", "4"]
    assert {d.kind for d in ds} <= set(morvelan.diagnostic_kinds())
    shown = [d for d in ds if d.console]
    kept = [d for d in ds if not d.console]
    # The console and the requested rows' console of the C++ analysis, as it
    # wrote them, are the messages joined in order.
    assert "".join(d.message for d in shown) == res.console
    assert "".join(d.message for d in kept) == res.requested_console != ""
    assert all(d.where == "the requested rows" for d in kept)
    searches = [d for d in kept if d.kind == "tnc_icdf_search"]
    # The t quantile searched at the upper tail of the two-sided level.
    assert searches and all(d.numbers[1] == pytest.approx(1 - 0.5e-11, abs=1e-15) for d in searches)
    # The JSON's message counts the same lines of trouble.
    assert f"({len(searches)} console lines: ERROR IN FP_TNC_ICDF)" in res.status_message


def test_a_stop_carries_the_diagnostics_before_it():
    st = morvelan.Station(np.arange(1961, 2001), np.full(40, 500.0))
    with pytest.raises(morvelan.Error) as err:
        morvelan.analyse(st)
    assert [d.kind for d in err.value.diagnostics] == ["stop"]
    assert err.value.diagnostics[0].message.strip().startswith("emafit: all observations are equal")
    # A station whose values are not finite: the Error raised here has the
    # result's diagnostics (the notices of the zero flows, by year).
    zeros = morvelan.Station(np.arange(1961, 2001), np.r_[np.zeros(35), [5.0, 6.0, 7.0, 8.0, 9.0]])
    with pytest.raises(morvelan.Error) as err:
        morvelan.analyse(zeros)
    assert err.value.diagnostics == err.value.result.diagnostics
    assert [d.numbers[0] for d in err.value.diagnostics if d.kind == "input_notice"] == list(range(1961, 1996))
    # A stop outside an analysis has recorded nothing.
    with pytest.raises(morvelan.Error) as err:
        morvelan.read_station("/nonexistent/site.spc")
    assert err.value.diagnostics == ()


@pytest.mark.parametrize("kwargs, exc, text", [
    (dict(years=[2000, 2001], lower=[1.0, float("nan")]), ValueError, r"lower\[1\] \(water year 2001\)"),
    (dict(years=[2000, 2001], lower=[1.0, 2.0], upper=[1.0, float("inf")]), ValueError, "upper"),
    (dict(years=[2000, 2001.5], lower=[1.0, 2.0]), ValueError, "integer"),
    (dict(years=[2000, 2001], lower=[1.0]), ValueError, "same length"),
    (dict(years=[2000], lower=[1.0], genskew=float("nan")), ValueError, "genskew"),
    (dict(years=[2000], lower=[1.0], skewopt="GENERAL VAR"), ValueError, "one word"),
    (dict(years=[2000], lower=[1.0], name="x" * 73), ValueError, "72"),
    (dict(years=[2000], lower=[1.0], thresholds=[(2000, 2000, 0.0)]), ValueError, "threshold"),
])
def test_arguments_no_file_could_hold_are_refused(kwargs, exc, text):
    with pytest.raises(exc, match=text):
        morvelan.Station(**kwargs)


def test_analyse_takes_a_station():
    with pytest.raises(TypeError):
        morvelan.analyse("plain.spc")


# --------------------------------------------------------------- writers

def test_writers_keep_existing_files(example_dir):
    d = example_dir("regional")
    res = morvelan.analyse(morvelan.read_station("regional.spc"))
    res.write_json(d / "r.json")
    assert json.loads((d / "r.json").read_text()) == res.to_dict()
    res.write_report(d / "r.out")
    assert (d / "r.out").read_text() == res.report_text()
    res.write_csv(d / "r.csv")
    assert (d / "r.csv").read_bytes().startswith(b" ")
    res.plot(d / "r.png")
    assert (d / "r.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
    res.plot(d / "r.svg")
    assert b"<svg" in (d / "r.svg").read_bytes()[:400]
    with pytest.raises(FileExistsError):
        res.write_json(d / "r.json")
    (d / "r.json").write_text("old")
    res.write_json(d / "r.json", overwrite=True)
    assert json.loads((d / "r.json").read_text()) == res.to_dict()
    with pytest.raises(morvelan.Error, match="plot format"):
        res.plot(d / "r.gif")
    assert not (d / "r.gif").exists()


def test_frames_mirror_the_fields(example_dir):
    pd = pytest.importorskip("pandas")
    example_dir("zeroflow")
    res = morvelan.analyse(morvelan.read_station("zeroflow.spc"))
    f = res.frequency_frame()
    assert isinstance(f, pd.DataFrame) and len(f) == 15
    assert list(f.columns) == list(res.frequency[0].keys())
    assert f["estimate"].tolist() == [r.estimate for r in res.frequency]
    o = res.observations_frame()
    assert len(o) == res.counts.observations
    assert int(o["low_outlier"].sum()) == res.low_outliers.count == 17
    assert o.loc[o["low_outlier"], "year"].tolist() == res.low_outliers.years
    assert len(res.sorted_frame()) == len(res.sorted)


# ---------------------------------------------------------------- threads

def synthetic_stations(count):
    """Stations of 30 to 89 peaks drawn from log-normal series (fixed seeds)."""
    stations = []
    for k in range(count):
        rng = np.random.default_rng(1000 + k)
        n = 30 + k % 60
        flows = np.round(10 ** rng.normal(3.0 + 0.01 * k, 0.25, n), 1)
        stations.append(morvelan.Station(np.arange(1950, 1950 + n), flows, name=f"synthetic {k}",
                                         genskew=-0.1, skewsd=0.55, skewopt="WEIGHTED"))
    return stations


def test_threads_give_the_serial_results():
    stations = synthetic_stations(40)
    serial = [morvelan.analyse(s).json_text() for s in stations]
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        threaded = list(pool.map(lambda s: morvelan.analyse(s).json_text(), stations))
    assert threaded == serial


# ---------------------------------------------------------------- pickling

def analyse_to_dict(station):
    return morvelan.analyse(station).to_dict()


def test_stations_pickle_for_other_processes(example_dir):
    import pickle
    example_dir("historical")
    stations = [morvelan.read_station("historical.spc"),
                morvelan.import_nwis(sorted(NWIS.glob("*.rdb"))[0])[0]] + synthetic_stations(2)
    for st in stations:
        back = pickle.loads(pickle.dumps(st))
        assert back.spec_name == st.spec_name and back.warnings == st.warnings
        assert back.settings == st.settings
        assert np.array_equal(back.years, st.years) and np.array_equal(back.lower, st.lower)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", morvelan.MorvelanWarning)
            assert analyse_to_dict(back) == analyse_to_dict(st)
    # Worker processes analyse what they receive as the parent would.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", morvelan.MorvelanWarning)
        serial = [analyse_to_dict(s) for s in stations]
        with concurrent.futures.ProcessPoolExecutor(max_workers=2) as pool:
            assert list(pool.map(analyse_to_dict, stations)) == serial


def test_a_pickled_station_keeps_the_options_as_written(tmp_path, monkeypatch):
    """The report prints SKEWOPT and A_S_SKEW_OPT texts that are no code as
    written, and the station line where two STATION lines placed it: a
    pickled station prints the same report."""
    import pickle
    import re
    monkeypatch.chdir(tmp_path)
    (tmp_path / "a.txt").write_text("".join(f"Q {1950 + i} {100 + 7 * (i * 7 % 20)}\n" for i in range(20)))
    (tmp_path / "a.spc").write_text("STATION Example Creek near the first line\nSTATION xy\nI a.txt\n"
                                    "BEGYEAR 1950\nENDYEAR 1969\nTHRESHOLD 1950 1969 0 1e20\nSKEWOPT regional\n"
                                    "GENSKEW -0.2\nSKEWSD 0.5\nA_S_SKEW_OPT EMAXYZ\n")
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", morvelan.MorvelanWarning)
        st = morvelan.read_station("a.spc")
        back = pickle.loads(pickle.dumps(st))
        assert (back.settings["skewopt"], back.settings["site_skew_method"]) == ("REGIONAL", "EMAX")
        date = re.compile(rb"\n *[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4} *\n")
        report = date.sub(b"\n", morvelan.analyse(st).output("report"))
        assert date.sub(b"\n", morvelan.analyse(back).output("report")) == report
    assert b"Skew Option                   REGIONAL" in report and b"EMAX" in report
    # The name centred from column 23 of the line (after its five blanks),
    # "xy" at columns 39-40.
    assert b"\n" + b" " * 28 + b"Example Creek nexy the first line" in report


# ---------------------------------------------------------------- settings

def test_settings_show_what_is_not_given_as_none_and_texts_unpadded(example_dir):
    example_dir("historical")
    s = morvelan.read_station("historical.spc").settings
    for key in ("genskew", "skewsd", "skewmse", "lothresh", "gagebase", "histperiod", "clt", "site_no"):
        assert s[key] is None, key
    assert (s["station"], s["data_file"], s["skewopt"], s["lomethod"], s["site_skew_method"]) == (
        "Example Creek with historical floods (synthetic)", "historical.txt", "STATION", "MGBT", "ADJE")
    assert (s["begyear"], s["endyear"]) == (1850, 2010)
    built = morvelan.Station([2000, 2001, 2002], [10.0, 20.0, 15.0], lomethod="gbt", site_skew_method="EMA").settings
    assert (built["lomethod"], built["site_skew_method"], built["genskew"]) == ("GBT", "EMA", None)
    # An imported station: its site number and record flags.
    wabash = morvelan.import_nwis(NWIS / "03335500_wabash_lafayette_in.rdb")[0].settings
    assert wabash["site_no"] == "03335500"
    assert wabash["record_flags"] == [("regulation", 1968, 2019), ("estimate", 1904, 1904), ("estimate", 1907, 1923)]


def test_a_name_cut_inside_a_character_loses_that_character(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    name = b"Caf\xc3\xa9 " + b"x" * 64 + b"\xc3\xa9"  # 72 bytes: the e acute in columns 79-80 is whole
    (tmp_path / "a.txt").write_text("".join(f"Q {1950 + i} {100 + 7 * i}\n" for i in range(20)))
    for line, want in ((name, "Caf\u00e9 " + "x" * 64 + "\u00e9"),
                       (name[:-2] + b"x\xc3\xa9", "Caf\u00e9 " + "x" * 65)):  # e acute in columns 80-81: cut
        (tmp_path / "a.spc").write_bytes(b"STATION " + line + b"\nI a.txt\nBEGYEAR 1950\nENDYEAR 1969\n"
                                         b"THRESHOLD 1950 1969 0 1e20\n")
        st = morvelan.read_station("a.spc")
        assert st.settings["station"] == want and st.name == want
        assert morvelan.analyse(st).station["name"] == want
# ---------------------------------------------------------------- small-sample constants

def test_ema_constants_argument_keyword_and_pickle(tmp_path, monkeypatch):
    """analyse(ema_constants=...) replaces the station's EMA_CONSTANTS as the
    program's --ema-constants does; Station(ema_constants=...) writes the
    keyword; a pickled station keeps it."""
    import pickle
    folder = tmp_path / "backcreek"
    shutil.copytree(SOURCE / "examples" / "published" / "backcreek", folder)
    monkeypatch.chdir(folder)
    st = morvelan.read_station("backcreek.spc")
    assert st.settings["ema_constants"] == "ALL"
    plain = morvelan.analyse(st)
    exact = morvelan.analyse(st, ema_constants="exact")
    assert plain.provenance["ema_constants"] == "all" and exact.provenance["ema_constants"] == "exact"
    assert exact.provenance["small_sample_n"] == 54 and plain.provenance["small_sample_n"] == 84
    assert morvelan.analyse(st, ema_constants="ALL").to_dict() == plain.to_dict()
    assert "Small-sample n   54 (exact obs.)" in exact.report_text()
    assert "Small-sample" not in plain.report_text()
    # The program's moments with the option, as its JSON gives them (the
    # output folder named relatively: output names are limited to 80 characters).
    (tmp_path / "run").mkdir()
    subprocess.run([str(BINARY / "morvelan"), "--json", "--ema-constants", "exact", "--out-dir", "../run",
                    "backcreek.spc"], check=True, capture_output=True)
    program = json.loads((tmp_path / "run" / "backcreek.json").read_text())
    assert exact.to_dict()["moments"] == program["moments"]
    assert exact.to_dict()["moments"] != plain.to_dict()["moments"]

    kw = keywords("backcreek.spc")
    years, lower, upper = read_peaks("backcreek.txt")
    built = morvelan.Station(years, lower, upper, thresholds=kw["THRESHOLD"], begyear=1929, endyear=2012,
                             ema_constants="EXACT")
    assert "EMA_CONSTANTS EXACT" in built.spec_text
    assert built.settings["ema_constants"] == "EXACT"
    back = pickle.loads(pickle.dumps(built))
    assert back.settings["ema_constants"] == "EXACT"
    assert morvelan.analyse(back).moments == morvelan.analyse(built).moments
    assert morvelan.analyse(back, ema_constants="all").provenance["ema_constants"] == "all"
    with pytest.raises(ValueError):
        morvelan.analyse(st, ema_constants="published")
    with pytest.raises(morvelan.Error):
        morvelan.Station(years, lower, upper, thresholds=kw["THRESHOLD"], ema_constants="SOME")


def test_ema_convergence_argument_keyword_and_pickle(tmp_path, monkeypatch):
    """analyse(ema_convergence=...) replaces the station's EMA_CONVERGENCE as
    the program's --ema-convergence does; Station(ema_convergence=...) writes
    the keyword (the standard rule none: the text is as before); a pickled
    station keeps it, and a station pickled before the setting existed reads
    with the standard rule."""
    import pickle
    folder = tmp_path / "backcreek"
    shutil.copytree(SOURCE / "examples" / "published" / "backcreek", folder)
    monkeypatch.chdir(folder)
    st = morvelan.read_station("backcreek.spc")
    assert st.settings["ema_convergence"] == "STANDARD"
    plain = morvelan.analyse(st)
    fixed = morvelan.analyse(st, ema_constants="exact", ema_convergence="fixed_point")
    assert plain.provenance["ema_convergence"] == "standard"
    assert fixed.provenance["ema_convergence"] == "fixed_point" and fixed.provenance["ema_constants"] == "exact"
    assert morvelan.analyse(st, ema_convergence="STANDARD").to_dict() == plain.to_dict()
    assert "EMA iterated to its fixed point" in fixed.report_text()
    assert "fixed point" not in plain.report_text()
    (tmp_path / "run").mkdir()
    subprocess.run([str(BINARY / "morvelan"), "--json", "--ema-constants", "exact", "--ema-convergence",
                    "fixed_point", "--out-dir", "../run", "backcreek.spc"], check=True, capture_output=True)
    program = json.loads((tmp_path / "run" / "backcreek.json").read_text())
    assert fixed.to_dict()["moments"] == program["moments"]

    kw = keywords("backcreek.spc")
    years, lower, upper = read_peaks("backcreek.txt")
    standard = morvelan.Station(years, lower, upper, thresholds=kw["THRESHOLD"], begyear=1929, endyear=2012)
    assert "EMA_CONVERGENCE" not in standard.spec_text
    built = standard.replace(ema_convergence="FIXED_POINT")
    assert "EMA_CONVERGENCE FIXED_POINT" in built.spec_text
    assert built.settings["ema_convergence"] == "FIXED_POINT"
    assert standard.replace(ema_convergence=None).settings["ema_convergence"] == "STANDARD"
    back = pickle.loads(pickle.dumps(built))
    assert back.settings["ema_convergence"] == "FIXED_POINT"
    assert morvelan.analyse(back).moments == morvelan.analyse(built).moments
    # A version 3 state (the settings without the stopping rule) reads with the standard rule.
    state = built._st.__getstate__()
    assert state[0] == 4
    old = type(built._st).__new__(type(built._st))
    old.__setstate__((3,) + tuple(state[1:4]) + (tuple(state[4])[:29],) + tuple(state[5:]))
    assert morvelan.Station._of(old).settings["ema_convergence"] == "STANDARD"
    with pytest.raises(ValueError):
        morvelan.analyse(st, ema_convergence="tight")
    with pytest.raises(morvelan.Error):
        morvelan.Station(years, lower, upper, thresholds=kw["THRESHOLD"], ema_convergence="SOME")




# ------------------------------------------------- every hint to every caller

def run_program(directory, *args):
    return subprocess.run([str(BINARY / "morvelan"), *args], cwd=directory, capture_output=True, text=True,
                          stdin=subprocess.DEVNULL)


def test_import_nwis_takes_the_importers_analysis_options(tmp_path):
    rdb = NWIS / "03335500_wabash_lafayette_in.rdb"
    opts = dict(genskew=-0.1, skewsd=0.55, skewopt="weighted", lomethod="gbt")
    st = morvelan.import_nwis(rdb, **opts)[0]
    s = st.settings
    assert (s["genskew"], s["skewsd"], s["skewopt"], s["lomethod"]) == (-0.1, 0.55, "WEIGHTED", "GBT")
    # The program on the files that morvelan-import writes with the same options.
    imp = subprocess.run([str(BINARY / "morvelan-import"), "--out-dir", str(tmp_path), "--genskew", "-0.1",
                          "--skewsd", "0.55", "--skewopt", "weighted", "--lomethod", "gbt", str(rdb)],
                         capture_output=True, text=True)
    assert imp.returncode == 0, imp.stderr
    run = run_program(tmp_path, "--json", "03335500.spc")
    assert run.returncode == 0, run.stderr
    program = json.loads((tmp_path / "03335500.json").read_text())
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", morvelan.MorvelanWarning)
        mine = morvelan.analyse(st, every_pvalue=True).to_dict()
    for key in ("options", "moments", "frequency", "low_outliers", "counts"):
        assert mine[key] == program[key], key
    # What the importer refuses, Python refuses with the importer's message.
    for bad, text in ((dict(skewopt="WEIGHTED"), "--skewopt WEIGHTED needs --genskew"),
                      (dict(skewsd=-0.5, genskew=0.1, skewopt="WEIGHTED"), "--skewsd must not be negative"),
                      (dict(lomethod="FIXE"), "--lomethod 'FIXE' is not one of MGBT, GBT, NONE")):
        with pytest.raises(morvelan.Error, match=re.escape(text)):
            morvelan.import_nwis(rdb, **bad)


def test_replace_gives_the_station_built_with_those_settings():
    years = np.arange(1961, 2001)
    flows = np.array([2650, 5160, 1470, 4450, 2160, 2160, 7500, 2750, 2450, 3820, 4810, 2470, 3520, 1440,
                      2030, 1950, 1170, 1050, 985, 2190, 2280, 2090, 2610, 1160, 2400, 2880, 3870, 1540,
                      2000, 787, 1880, 710, 1110, 4730, 708, 3980, 3030, 2100, 3270, 3410], dtype=float)
    base = morvelan.Station(years, flows, name="Replace Creek", genskew=-0.3)
    cases = [
        dict(genskew=-0.1, skewsd=0.55, skewopt="WEIGHTED"),
        dict(skewmse=0.3025, skewopt="GENERAL/VAR"),
        dict(skewopt="GENERALIZED", genskew=0.2),
        dict(lomethod="GBT", site_skew_method="B17B"),
        dict(thresholds=[(1961, 1979, 0, 1e20), (1980, 2000, 1500, 1e20)], gagebase=100.0),
        dict(begyear=1950, histperiod=80, name="Other name", thresholds=[(1950, 2000, 0, 1e20)]),
        dict(genskew=None, lomethod="FIXE", lothresh=800.0),
    ]
    for changes in cases:
        kwargs = dict(name="Replace Creek", genskew=-0.3)
        kwargs.update(changes)
        if kwargs.get("genskew") is None:
            kwargs.pop("genskew")
        want = morvelan.Station(years, flows, **kwargs)
        got = base.replace(**changes)
        assert got.settings == want.settings, changes
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", morvelan.MorvelanWarning)
            assert morvelan.analyse(got).to_dict() == morvelan.analyse(want).to_dict(), changes
    assert base.settings["genskew"] == -0.3  # the station itself is unchanged
    # The warning that SKEWOPT STATION leaves GENSKEW without weight goes with the old settings.
    assert any("no weight" in w[2] for w in base.warnings)
    assert not any("no weight" in w[2] for w in base.replace(skewsd=0.5, skewopt="WEIGHTED").warnings)
    with pytest.raises(morvelan.Error, match="SKEWSD"):
        base.replace(skewopt="WEIGHTED")  # a regional skew without its standard error
    with pytest.raises(TypeError, match="unknown settings: genskw"):
        base.replace(genskw=0.1)


def test_replace_keeps_an_imported_stations_records_and_import_warnings():
    st = morvelan.import_nwis(NWIS / "03335500_wabash_lafayette_in.rdb")[0]
    new = st.replace(genskew=-0.1, skewsd=0.55, skewopt="WEIGHTED")
    assert new.warnings == st.warnings  # the importer's note on code 5
    assert np.array_equal(new.years, st.years) and np.array_equal(new.upper, st.upper)
    assert (new.settings["site_no"], new.settings["record_flags"]) == (st.settings["site_no"],
                                                                       st.settings["record_flags"])
    direct = morvelan.import_nwis(NWIS / "03335500_wabash_lafayette_in.rdb", genskew=-0.1, skewsd=0.55,
                                  skewopt="WEIGHTED")[0]
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", morvelan.MorvelanWarning)
        assert morvelan.analyse(new).report_text() == morvelan.analyse(direct).report_text()
        assert st.replace().settings == st.settings


def test_error_carries_the_hint_and_the_warnings_as_the_program_prints_them(tmp_path, monkeypatch):
    # Thresholds that miss every peak: the program warns that the peaks are
    # dropped, stops, and prints what to change.
    years = list(range(1950, 1990))
    flows = [1000.0 + 37.0 * (y % 11) for y in years]
    (tmp_path / "m.txt").write_text("".join(f"Q {y} {q!r}\n" for y, q in zip(years, flows)))
    spec = "STATION miss\nBEGYEAR 1900\nENDYEAR 1989\nTHRESHOLD 1900 1920 0 1e20\n"
    (tmp_path / "m.spc").write_text(spec + "I m.txt\n")
    run = run_program(tmp_path, "m.spc")
    assert run.returncode == 1
    hint_lines = [l for l in run.stdout.splitlines() if l.startswith("  in specification file m.spc: ")]
    warning_lines = [l for l in run.stderr.splitlines() if l.startswith("warning: ")]
    assert len(hint_lines) == 1 and len(warning_lines) == 1 and "are dropped" in warning_lines[0]
    monkeypatch.chdir(tmp_path)
    for st in (morvelan.Station(years, flows, thresholds=[(1900, 1920, 0, 1e20)], begyear=1900, endyear=1989,
                                spec_name="m.spc", name="miss"),
               morvelan.read_station("m.spc")):
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always")
            with pytest.raises(morvelan.Error) as err:
                morvelan.analyse(st)
        assert "  in specification file m.spc: " + err.value.hint == hint_lines[0]
        assert [f"warning: {f}:{l}: {t}" if l else f"warning: {f}: {t}" for f, l, t in err.value.warnings] == \
            warning_lines
        assert [f"warning: {w.message}" for w in caught] == warning_lines
        assert err.value.status == 1


def test_stations_from_arrays_get_the_data_readers_warnings(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    cases = [
        (([2000, 2001, 2001, 2002], [10.0, 20.0, 25.0, 30.0], None), "Q 2000 10\nQ 2001 20\nQ 2001 25\nQ 2002 30\n"),
        (([2000, 2001, 2002], [10.0, 40.0, 30.0], [10.0, 15.0, 30.0]), "Q 2000 10\nQINT 2001 40 15\nQ 2002 30\n"),
    ]
    for (years, lower, upper), lines in cases:
        (tmp_path / "d.txt").write_text(lines)
        (tmp_path / "d.spc").write_text("I d.txt\nBEGYEAR 2000\nENDYEAR 2002\nTHRESHOLD 2000 2002 0 1e20\n")
        from_file = morvelan.read_station("d.spc").warnings
        built = morvelan.Station(years, lower, upper).warnings
        assert len(built) == len(from_file) == 1
        assert [(l, t) for _, l, t in built] == [(l, t) for _, l, t in from_file]
        assert built[0][0] == "records"


def test_a_threshold_mapping_with_a_gap_of_years_leaves_the_gap_uncovered():
    years = np.arange(1950, 1970)
    flows = 1000.0 + 50.0 * np.arange(20) % 7 * 90.0
    mapping = {int(y): (0.0, 1e20) for y in years if y != 1960}
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        res = morvelan.analyse(morvelan.Station(years, flows, thresholds=mapping))
    st = morvelan.Station(years, flows, thresholds=mapping)
    assert st.thresholds == [(1950, 1959, 0.0, 1e20), (1961, 1969, 0.0, 1e20)]
    assert [o.year for o in res.observations] == [int(y) for y in years if y != 1960]
    assert res.counts.years_without_information == 1
    assert any("no perception threshold covers" in str(w.message) and "1960" in str(w.message) for w in caught)
    listed = morvelan.Station(years, flows, thresholds=[(1950, 1959, 0, 1e20), (1961, 1969, 0, 1e20)])
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", morvelan.MorvelanWarning)
        assert morvelan.analyse(listed).to_dict() == res.to_dict()


def test_documents_built_by_the_extension_equal_the_json_text(example_dir):
    """to_dict and the fields are built from the document the extension
    parsed: the same values, types and key order as json.loads of the JSON
    text, for every example (warnings and null values included)."""

    def same(a, b, where):
        assert type(a) is type(b) or (isinstance(a, dict) and isinstance(b, dict)), where
        if isinstance(a, dict):
            assert list(a.keys()) == list(b.keys()), where
            for k in a:
                same(a[k], b[k], f"{where}.{k}")
        elif isinstance(a, list):
            assert len(a) == len(b), where
            for i, (x, y) in enumerate(zip(a, b)):
                same(x, y, f"{where}[{i}]")
        elif isinstance(a, float) and math.isnan(a):
            assert math.isnan(b), where
        else:
            assert a == b, where

    for name in EXAMPLES:
        d = example_dir(name)
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            res = morvelan.analyse(morvelan.read_station(str(d / (name + ".spc"))), every_pvalue=True)
        loaded = json.loads(res.json_text())
        mine = res.to_dict()
        same(mine, loaded, name)
        assert type(mine) is dict and type(mine["counts"]) is dict
        # A fresh copy each time; the fields are attribute dicts of the same values.
        mine["counts"] = None
        same(res.to_dict(), loaded, name)
        assert isinstance(res.moments, morvelan.Fields) and res.moments.final == loaded["moments"]["final"]
        assert res.status == loaded["status"] and res.warnings == loaded["warnings"]
