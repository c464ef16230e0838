# The study page of a 30-station batch (three stations failing) in a
# headless Chromium: 30 rows in input order, the failures listed with their
# messages, no request but the page itself, a click on a column heading
# orders the rows by it (the order of the reports' figures), the filter box
# hides the rows whose name does not match, a click on a row opens its two
# plots, fifteen rows and files (nothing is drawn before), and a
# screenshot of the page with a row opened.
#
#   study_page_test.py MORVELAN SOURCE_DIR SCREENSHOT.png
# Status 77 (skipped) when chromium or python3-websocket is missing.
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import chromium  # noqa: E402

EXAMPLES = ("plain", "historical", "zeroflow", "regional")
FAILING = {5: "unknown at-site skew method", 11: "missing data file", 17: "no specification file"}


def scaled(line, factor):
    """A Q, QINT or THRESHOLD line with its flows scaled (no bound of 1e99 or 0)."""
    w = line.split()
    if not w:
        return line
    key = w[0].upper()
    idx = {"Q": [2], "QINT": [2, 3], "THRESHOLD": [3]}.get(key, [])
    for i in idx:
        v = float(w[i])
        if 0 < v < 1e19:
            w[i] = f"{v * factor:.1f}"
    return " ".join(w) if idx else line


def make_batch(src, work):
    """30 stations from the examples, each with its flows scaled (so that
    every quantile differs), named 'Study station NN EXAMPLE'; st05 names an
    unknown A_S_SKEW_OPT code, st11 a data file that does not exist, st17 is
    listed but absent."""
    names = []
    for k in range(30):
        name = f"st{k:02d}"
        names.append(name)
        if k == 17:
            continue
        ex = EXAMPLES[k % 4]
        factor = 1 + 0.037 * k
        with open(os.path.join(src, "examples", ex, ex + ".txt")) as f:
            data = [scaled(l.rstrip("\n"), factor) for l in f]
        with open(os.path.join(work, name + ".txt"), "w") as f:
            f.write("\n".join(data) + "\n")
        with open(os.path.join(src, "examples", ex, ex + ".spc")) as f:
            spec = [l.rstrip("\n") for l in f]
        out = [f"STATION  Study station {k:02d} {ex}"]
        for l in spec[1:]:
            if l.split()[:1] == ["I"]:
                l = f"I {name}.txt" if k != 11 else "I no-such-file.txt"
            out.append(scaled(l, factor) if l.split()[:1] == ["THRESHOLD"] else l)
        if k == 5:
            out.append("A_S_SKEW_OPT XXXX")
        out.append("CSV YES")
        with open(os.path.join(work, name + ".spc"), "w") as f:
            f.write("\n".join(out) + "\n")
    with open(os.path.join(work, "study.cmd"), "w") as f:
        f.write("".join(n + ".spc\n" for n in names))
    return names


def report_q100(path):
    """The 0.01 AEP estimate of a report, as it prints it."""
    with open(path) as f:
        for l in f:
            if l.startswith("EMA-Q 0.0100"):
                return float(l.split()[2])
    raise AssertionError(f"no 0.01 row in {path}")


failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def main():
    morvelan, src, shot = sys.argv[1], sys.argv[2], sys.argv[3]
    if chromium.executable() is None:
        print("skipped: chromium is not installed")
        return 77
    work = tempfile.mkdtemp(prefix="morvelan-study-page-")
    try:
        names = make_batch(src, work)
        run = subprocess.run([morvelan, "--keep-going", "--json", "--html", "study.html", "study.cmd"], cwd=work,
                             stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
        check(run.returncode == 1, f"status {run.returncode} (three stations fail)")
        check("30 stations: 27 ok, 3 failed (st05.spc, st11.spc, st17.spc)" in run.stderr, run.stderr[-500:])
        page = os.path.join(work, "study.html")
        q100 = {n: report_q100(os.path.join(work, n + ".out")) for n in names if int(n[2:]) not in FAILING}
        try:
            b = chromium.Browser(1400, 1000)
        except chromium.Unavailable as e:
            print(f"skipped: {e}")
            return 77
        with b:
            load = b.open("file://" + page)
            print(f"page of {len(names)} stations: {os.path.getsize(page)} bytes, loaded in {load:.3f} s")
            check(b.requests() == ["file://" + page], f"requests: {b.requests()}")
            rows = "Array.from(document.querySelectorAll('#stations > tbody > tr:not(.detail)'))"
            visible = rows + ".filter(r => !r.hidden && r.offsetParent !== null)"
            sites = ".map(r => r.cells[2].textContent)"

            check(b.evaluate(rows + ".length") == 30, "30 rows")
            check(b.evaluate(rows + sites) == names, "rows in input order")
            check(b.evaluate(rows + ".filter(r => r.classList.contains('failed')).map(r => r.cells[2].textContent)")
                  == ["st05", "st11", "st17"], "the three failures marked")
            failed = b.evaluate("Array.from(document.querySelectorAll('#failures li')).map(l => l.textContent)")
            check(len(failed) == 3 and "A_S_SKEW_OPT" in failed[0] and "no-such-file.txt" in failed[1]
                  and "st17.spc" in failed[2] and "does not exist" in failed[2], f"failure list {failed}")
            check(b.evaluate("document.querySelectorAll('svg').length") == 0, "no plot drawn at load")

            # A click on "Q 1 %": ascending by the reports' 0.01 AEP flood,
            # the failed stations last; a second click: descending.
            col = b.evaluate("Array.from(document.querySelectorAll('#stations > thead th'))"
                             ".findIndex(h => h.textContent === 'Q1\u00a0%')")
            check(col == 11, f"the Q 1 % column is the twelfth ({col})")
            b.click_on(f"#stations > thead th:nth-child({col + 1})")
            expect = sorted(q100, key=lambda n: (q100[n], n)) + ["st05", "st11", "st17"]
            check(b.evaluate(rows + sites) == expect, "ascending by Q 1 %")
            check(b.evaluate(f"document.querySelectorAll('#stations > thead th')[{col}].getAttribute('aria-sort')")
                  == "ascending", "the heading says ascending")
            shown = b.evaluate(rows + f".map(r => r.cells[{col}].textContent)")
            check([float(v) for v in shown[:27]] == [q100[n] for n in expect[:27]], "the figures of the reports")
            b.click_on(f"#stations > thead th:nth-child({col + 1})")
            expect_desc = sorted(q100, key=lambda n: (-q100[n], n)) + ["st05", "st11", "st17"]
            check(b.evaluate(rows + sites) == expect_desc, "descending by Q 1 %, failed stations still last")

            # The filter: words of the name or the site.
            b.type_into("#filter", "zeroflow")
            want = [n for n in expect_desc if EXAMPLES[int(n[2:]) % 4] == "zeroflow" and int(n[2:]) != 17]
            check(b.evaluate(visible + sites) == want, f"filter 'zeroflow' shows {want}")
            check(b.evaluate("document.getElementById('shown').textContent") == f"{len(want)} of 30 stations shown",
                  "the count of rows shown")
            b.evaluate("(function(){var f=document.getElementById('filter'); f.value=''; "
                       "f.dispatchEvent(new Event('input'));})()")
            b.type_into("#filter", "st05")
            check(b.evaluate(visible + sites) == ["st05"], "filter by site")
            b.evaluate("(function(){var f=document.getElementById('filter'); f.value=''; "
                       "f.dispatchEvent(new Event('input'));})()")
            check(b.evaluate(visible + ".length") == 30, "an empty filter shows every row")

            # Sorted back into input order, a row opened by a click.
            b.click_on("#stations > thead th:nth-child(1)")
            check(b.evaluate(rows + sites) == names, "sorted by # again")
            b.click_on("#r2 td:nth-child(2)")
            detail = "document.querySelector('#r2').nextElementSibling"
            check(b.evaluate(detail + ".classList.contains('detail')"), "a detail row after the opened row")
            boxes = b.evaluate("['s2-frequency-plot', 's2-record-plot'].map(function (id) {"
                               "var g = document.getElementById(id); if (!g) return null;"
                               "var r = g.getBoundingClientRect(); return [r.width, r.height]; })")
            check(all(bx and bx[0] > 200 and bx[1] > 100 for bx in boxes), f"its two plots drawn: {boxes}")
            check(b.evaluate(detail + ".querySelectorAll('table.rows tbody tr').length") == 15, "fifteen rows")
            links = b.evaluate(detail + ".querySelectorAll('a').length") and b.evaluate(
                "Array.from(" + detail + ".querySelectorAll('a')).map(a => a.getAttribute('href'))")
            check(links == ["st01.out", "st01.csv", "st01.json"], f"links {links}")
            check(b.evaluate("document.querySelectorAll('svg').length") == 1, "only the opened row's plot")
            b.click_on("#r12 td:nth-child(2)")
            msg = b.evaluate("document.querySelector('#r12').nextElementSibling.textContent")
            check("no-such-file.txt" in msg, f"a failed row opens to its message: {msg[:200]}")
            b.click_on("#r12 td:nth-child(2)")
            check(not b.evaluate("document.querySelector('#r12').nextElementSibling.classList.contains('detail')"),
                  "a second click closes it")
            b.evaluate("window.scrollTo(0, 0)")
            time.sleep(0.2)
            b.screenshot(shot, full_page=True)
            check(b.requests() == ["file://" + page], f"nothing fetched: {b.requests()}")
            print(f"screenshot: {shot}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed", file=sys.stderr)
        return 1
    print("study page: every check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
