"""morvelan.study_page: the page of the example stations and a failed one
is, byte for byte, the page the program writes with --html for the same
batch; it is published whole and never replaces a file unless asked; the
items it takes are checked."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

import morvelan

SOURCE = Path(os.environ.get("MORVELAN_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BINARY = Path(os.environ.get("MORVELAN_BINARY_DIR", SOURCE / "build"))
NAMES = ["plain.spc", "historical.spc", "missing.spc", "zeroflow.spc", "regional.spc"]


@pytest.fixture
def batch(tmp_path, monkeypatch):
    for ex in ("plain", "historical", "zeroflow", "regional"):
        for f in (SOURCE / "examples" / ex).iterdir():
            shutil.copy(f, tmp_path)
    (tmp_path / "batch.cmd").write_text("".join(n + "\n" for n in NAMES))
    monkeypatch.chdir(tmp_path)
    return tmp_path


def analysed(names):
    """Each station's Result, or the Error it raised."""
    out = []
    for n in names:
        try:
            out.append(morvelan.analyse(morvelan.read_station(n)))
        except morvelan.Error as e:
            out.append((n, e))
    return out


def test_the_programs_page(batch):
    run = subprocess.run([str(BINARY / "morvelan"), "--keep-going", "--json", "--html", "study.html", "batch.cmd"],
                         capture_output=True, text=True, stdin=subprocess.DEVNULL)
    assert run.returncode == 1, run.stderr
    results = analysed(NAMES)
    files = []
    for n, r in zip(NAMES, results):
        stem = n.split(".")[0]
        if isinstance(r, tuple):
            files.append([])
        else:
            files.append([stem + ".out"] + ([stem + ".csv"] if r.options["csv"] else []) + [stem + ".json"])
    page = morvelan.study_page_html(results, title="Flood-frequency study: batch.cmd", files=files)
    assert page == (batch / "study.html").read_text()
    assert page.count('<tr id="r') == 5
    assert '<li><a href="#r3">missing.spc</a>: File does not exist: missing.spc</li>' in page


def test_written_whole_and_never_replaced(batch):
    results = analysed(NAMES[:2])
    morvelan.study_page(results, "page.html", title="Two")
    text = (batch / "page.html").read_text()
    assert text == morvelan.study_page_html(results, title="Two")
    with pytest.raises(FileExistsError):
        morvelan.study_page(results[:1], "page.html")
    assert (batch / "page.html").read_text() == text
    morvelan.study_page(results[:1], "page.html", overwrite=True)
    assert (batch / "page.html").read_text().count('<tr id="r') == 1
    assert [p.name for p in batch.iterdir() if p.name.endswith(".part")] == []


def test_items_are_checked(batch):
    results = analysed(NAMES[:1])
    with pytest.raises(TypeError):
        morvelan.study_page_html(["plain.spc"])
    with pytest.raises(TypeError):
        morvelan.study_page_html([("a", "b", "c")])
    with pytest.raises(ValueError):
        morvelan.study_page_html(results, files=[[], []])
    # An exception alone: a failed row without a name of its own.
    page = morvelan.study_page_html([RuntimeError("went wrong")])
    assert "<li><a href=\"#r1\">station 1</a>: went wrong</li>" in page
