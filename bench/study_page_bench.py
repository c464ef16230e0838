# The study page of a generated workload (bench/make_workload.py) in a
# headless Chromium. A command file lists at most 999 stations, so the page
# of the whole workload (default 2,000 stations) is made by the Python
# module (morvelan.study_page, the program's page); the program's cost of
# --html is timed on the first 999. Printed: the program's seconds with and
# without --html; the page's size; the browser's time from the navigation
# to the load event; the times of a sort, a filter and opening a row.
#   PYTHONPATH=build/python /usr/bin/python3 bench/study_page_bench.py build/morvelan [STATIONS]
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "tests", "e2e"))
import chromium  # noqa: E402
import morvelan  # noqa: E402

binary = os.path.abspath(sys.argv[1])
stations = int(sys.argv[2]) if len(sys.argv) > 2 else 2000
work = tempfile.mkdtemp(prefix="morvelan-page-bench-")
try:
    subprocess.run([sys.executable, os.path.join(here, "make_workload.py"), work, str(stations)], check=True)
    os.chdir(work)
    with open("batch.cmd") as f:
        names = f.read().split()
    with open("first.cmd", "w") as f:
        f.write("".join(n + "\n" for n in names[:999]))

    def run(args):
        start = time.monotonic()
        subprocess.run([binary, "--keep-going"] + args + ["first.cmd"], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        return time.monotonic() - start

    plain = run(["--out-dir", "plain"])
    html = run(["--out-dir", "html", "--html", "first.html"])
    print(f"program, {min(999, len(names))} stations (--jobs: every core): {plain:.2f} s without --html, "
          f"{html:.2f} s with it; page {os.path.getsize('first.html') / 1e6:.1f} MB")

    def analyse(spec):
        try:
            return (spec, morvelan.analyse(morvelan.read_station(spec)))
        except morvelan.Error as e:
            return (spec, e)

    import warnings
    warnings.simplefilter("ignore", morvelan.MorvelanWarning)
    start = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        results = list(pool.map(analyse, names))
    analysed = time.monotonic() - start
    start = time.monotonic()
    morvelan.study_page(results, "study.html", title=f"{len(names)} generated stations")
    made = time.monotonic() - start
    size = os.path.getsize("study.html")
    print(f"Python, {len(names)} stations: analysed in {analysed:.2f} s, page made and written in {made:.2f} s; "
          f"{size / 1e6:.1f} MB ({size / len(names) / 1e3:.1f} KB a station)")

    with chromium.Browser(1500, 1000, timeout=300) as b:
        for trial in range(3):
            load = b.open("file://" + os.path.join(work, "study.html"))
            ready = b.evaluate("performance.getEntriesByType('navigation')[0].domContentLoadedEventEnd / 1000")
            rows = b.evaluate("document.querySelectorAll('#stations > tbody > tr').length")
            t0 = time.monotonic()
            b.click_on("#stations > thead th:nth-child(12)")
            b.evaluate("document.querySelector('#stations > tbody > tr').id")
            sort = time.monotonic() - t0
            t0 = time.monotonic()
            b.type_into("#filter", "syn1")
            shown = b.evaluate("document.getElementById('shown').textContent")
            filt = time.monotonic() - t0
            b.evaluate("(function(){var f=document.getElementById('filter'); f.value='';"
                       "f.dispatchEvent(new Event('input'));})()")
            t0 = time.monotonic()
            b.click_on("#r1500 td:nth-child(2)")
            plots = b.evaluate("document.querySelectorAll('svg').length")
            opened = time.monotonic() - t0
            print(f"browser, try {trial + 1}: {rows} rows; load event {load:.2f} s (DOM ready {ready:.2f} s); "
                  f"sort by Q 1 % {sort:.2f} s; filter {filt:.2f} s ({shown}); open a row {opened:.3f} s ({plots} plot)")
finally:
    shutil.rmtree(work, ignore_errors=True)
