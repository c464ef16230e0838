"""Downloads by site number (morvelan-import --fetch, morvelan.fetch_peaks)
against the stand-in server of tests/nwis/peaks_server.py on 127.0.0.1:
several pages, the API key header, a 429 then success (Retry-After
honoured), a 500, a cut connection, a timeout, an empty result, a refused
connection and the legacy RDB service. No test leaves this machine."""

import os
import shutil
import socket
import subprocess
import sys
from pathlib import Path

import pytest

import morvelan
from test_waterdata import NWIS, feature, keyword_lines, rdb_rows

SOURCE = Path(os.environ.get("MORVELAN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BINARY = Path(os.environ.get("MORVELAN_BINARY_DIR", SOURCE / "build"))
sys.path.insert(0, str(SOURCE / "tests" / "nwis"))
import peaks_server  # noqa: E402

RDB = NWIS / "01594440_patuxent_bowie_md.rdb"
SITE = "01594440"


@pytest.fixture
def server():
    srv = peaks_server.start()
    features = [f for n, row in enumerate(rdb_rows(RDB)) for f in feature(row, n)]
    srv.pages[SITE] = peaks_server.split_pages(features, 15)  # 40 features: three pages
    srv.rdb[SITE] = RDB.read_text()
    yield srv
    srv.shutdown()
    srv.server_close()


def fetch(srv, tmp_path, *args, env=None):
    e = dict(os.environ)
    e.pop("API_USGS_PAT", None)
    e.update(env or {})
    return subprocess.run([str(BINARY / "morvelan-import"), "--fetch", "--base-url", srv.url, "--retry-wait", "0.01",
                           "--out-dir", str(tmp_path / "out"), *args], capture_output=True, text=True, env=e,
                          timeout=60)


def test_every_page_is_followed_and_the_response_saved(server, tmp_path):
    r = fetch(server, tmp_path, SITE, env={"API_USGS_PAT": "k-123"})
    assert r.returncode == 0, r.stderr
    out = tmp_path / "out"
    assert r.stdout.split() == ["01594440.spc", "01594440.txt", "01594440.peaks.json", "SITES.cmd"]
    assert [e["query"].get("offset") for e in server.log] == [None, "15", "30"]
    assert {e["api_key"] for e in server.log} == {"k-123"}
    assert server.log[0]["query"]["parameter_code"] == "00060"
    # The station is the RDB file's, and importing the saved response again
    # gives the same lines.
    subprocess.run([str(BINARY / "morvelan-import"), "--out-dir", str(tmp_path / "rdb"), str(RDB)], check=True,
                   capture_output=True)
    subprocess.run([str(BINARY / "morvelan-import"), "--out-dir", str(tmp_path / "again"),
                    str(out / "01594440.peaks.json")], check=True, capture_output=True)
    assert keyword_lines(out) == keyword_lines(tmp_path / "rdb") == keyword_lines(tmp_path / "again")
    assert "imported from 01594440.peaks.json" in (out / "01594440.spc").read_text()
    # A second download into the same folder takes the next number for all its files.
    r = fetch(server, tmp_path, "USGS-" + SITE)
    assert r.returncode == 0, r.stderr
    assert "015944401.peaks.json" in r.stdout.split()
    assert "015944401.peaks.json by morvelan-import" in " ".join((out / "015944401.txt").read_text().split()[:20])
    # Without the variable no key is sent.
    assert server.log[-1]["api_key"] is None


def test_429_then_success_honours_retry_after(server, tmp_path):
    server.faults[SITE] = [("status", 429, [("Retry-After", "1")]), ("status", 503)]
    r = fetch(server, tmp_path, SITE)
    assert r.returncode == 0, r.stderr
    assert "the service answered 429 Too Many Requests; retry 1 of 4 in 1 s" in r.stderr
    assert "the service answered 503 Service Unavailable; retry 2 of 4 in 0.02 s" in r.stderr
    assert server.log[1]["time"] - server.log[0]["time"] >= 0.95
    assert len(server.log) == 5  # two faults, three pages


# Each fault: its plan, the options, and what standard error must say.
FAULTS = [
    ("500", [("status", 500)] * 10, ["--retries", "2"],
     "the service answered 500 Internal Server Error; gave up after 3 tries; nothing written"),
    ("cut", [("cut",)] * 10, ["--retries", "1"],
     "the connection was cut before the answer was complete"),
    ("timeout", [("slow", 1.5)] * 10, ["--retries", "0", "--timeout", "0.3"],
     "no complete answer within 0.3 s"),
    ("not_found", [("status", 404)], [], "the service answered 404 Not Found: "),
]


@pytest.mark.parametrize("name,faults,options,message", FAULTS, ids=[f[0] for f in FAULTS])
def test_failed_downloads_write_nothing(server, tmp_path, name, faults, options, message):
    server.faults[SITE] = list(faults)
    r = fetch(server, tmp_path, *options, SITE)
    assert r.returncode == 1
    assert message in r.stderr, r.stderr
    assert r.stderr.rstrip().endswith("nothing written")
    assert not (tmp_path / "out").exists() or not any((tmp_path / "out").iterdir())


def test_empty_result_refused_connection_and_bad_site(server, tmp_path):
    r = fetch(server, tmp_path, SITE, "09999999")
    assert r.returncode == 1
    assert "site 09999999: the service has no annual peaks for it" in r.stderr
    assert not (tmp_path / "out").exists()
    with socket.socket() as s:  # a port on which nothing listens
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    r = subprocess.run([str(BINARY / "morvelan-import"), "--fetch", "--base-url", f"http://127.0.0.1:{port}",
                        "--out-dir", str(tmp_path / "out"), SITE], capture_output=True, text=True, timeout=60)
    assert r.returncode == 1
    assert "cannot connect" in r.stderr and "the service refused or is not reachable" in r.stderr
    r = fetch(server, tmp_path, "0159/4440")
    assert r.returncode == 1 and "is not a site number" in r.stderr
    server.log.clear()  # --site is refused before any request
    r = fetch(server, tmp_path, "--site", SITE, SITE)
    assert r.returncode == 1 and "with --fetch name the sites as arguments" in r.stderr
    assert not server.log


def test_without_the_download_module(server, tmp_path):
    """The importer copied alone (no libmorvelan-curl.so beside it): a saved
    file is imported as ever, a download fails in one line and writes
    nothing, before any request."""
    alone = tmp_path / "alone"
    alone.mkdir()
    shutil.copy(BINARY / "morvelan-import", alone / "morvelan-import")
    r = subprocess.run([str(alone / "morvelan-import"), "--out-dir", str(tmp_path / "file"), str(RDB)],
                       capture_output=True, text=True, timeout=60)
    assert r.returncode == 0, r.stderr
    assert (tmp_path / "file" / "01594440.spc").exists()
    server.log.clear()
    r = subprocess.run([str(alone / "morvelan-import"), "--fetch", "--base-url", server.url,
                        "--out-dir", str(tmp_path / "out"), SITE], capture_output=True, text=True, timeout=60)
    if "not found" not in r.stderr and r.returncode == 0:
        pytest.skip("a download module is installed on the library path")
    assert r.returncode == 1
    assert r.stderr.startswith("morvelan-import: error: download failed: cannot load the download module "
                               f"libmorvelan-curl.so: not found (looked in {alone}, "), r.stderr
    assert r.stderr.endswith("the library path); nothing written\n") and r.stderr.count("\n") == 1, r.stderr
    assert not (tmp_path / "out").exists() and not server.log


def test_legacy_nwis_source(server, tmp_path):
    r = fetch(server, tmp_path, "--source", "nwis", SITE)
    assert r.returncode == 0, r.stderr
    assert "01594440.peaks.rdb" in r.stdout.split()
    assert (tmp_path / "out" / "01594440.peaks.rdb").read_text() == RDB.read_text()
    assert server.log[0]["path"].endswith("/peak") and server.log[0]["query"]["format"] == "rdb"


def test_python_fetch_peaks(server, tmp_path):
    stations = morvelan.fetch_peaks(SITE, base_url=server.url, retry_wait=0.01, out_dir=tmp_path / "py")
    expected = morvelan.import_nwis(RDB)[0]
    assert len(stations) == 1
    assert list(stations[0].years) == list(expected.years) and stations[0].thresholds == expected.thresholds
    assert sorted(p.name for p in (tmp_path / "py").iterdir()) == [
        "01594440.peaks.json", "01594440.spc", "01594440.txt", "SITES.cmd"]
    # The importer's analysis settings, as import_nwis takes them.
    weighted = morvelan.fetch_peaks(SITE, base_url=server.url, retry_wait=0.01, genskew=-0.1, skewsd=0.55,
                                    skewopt="weighted")[0]
    want = morvelan.import_nwis(RDB, genskew=-0.1, skewsd=0.55, skewopt="weighted")[0].settings
    for key in ("genskew", "skewsd", "skewmse", "skewopt", "lomethod", "thresholds"):
        assert weighted.settings[key] == want[key], key
    assert (weighted.settings["skewopt"], weighted.settings["genskew"]) == ("WEIGHTED", -0.1)
    server.faults[SITE] = [("status", 500)] * 10
    with pytest.raises(morvelan.Error, match="download failed: .*500 Internal Server Error; gave up after 2 tries"):
        morvelan.fetch_peaks([SITE], base_url=server.url, retries=1, retry_wait=0.01, out_dir=tmp_path / "py2")
    assert not (tmp_path / "py2").exists()
    server.faults[SITE] = []
    rdb = morvelan.fetch_peaks([SITE], source="nwis", base_url=server.url)
    assert list(rdb[0].years) == list(expected.years)
