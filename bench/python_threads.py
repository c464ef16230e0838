#!/usr/bin/env python3
"""Python module: 200 synthetic stations analysed (analyse + to_dict) by a
serial loop and by 12 threads (concurrent.futures); prints both times, the
stations per second, the speed-up and whether the results agree. Usage: PYTHONPATH=<build>/python bench/python_threads.py
[STATIONS] [THREADS]"""
import concurrent.futures
import os
import sys
import time

import numpy as np

import morvelan


def stations(count):
    out = []
    for k in range(count):
        rng = np.random.default_rng(1000 + k)
        n = 30 + k % 60
        flows = np.round(10 ** rng.normal(3.0 + 0.01 * k, 0.25, n), 1)
        out.append(morvelan.Station(np.arange(1950, 1950 + n), flows, name=f"synthetic {k}",
                                    genskew=-0.1, skewsd=0.55, skewopt="WEIGHTED"))
    return out


def main():
    count = int(sys.argv[1]) if len(sys.argv) > 1 else 200
    threads = int(sys.argv[2]) if len(sys.argv) > 2 else 12
    sts = stations(count)
    t0 = time.perf_counter()
    serial = [morvelan.analyse(s).to_dict() for s in sts]
    t1 = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(max_workers=threads) as pool:
        threaded = list(pool.map(lambda s: morvelan.analyse(s).to_dict(), sts))
    t2 = time.perf_counter()
    print(f"machine: {os.cpu_count()} cores, load average {' '.join(open('/proc/loadavg').read().split()[:3])}")
    print(f"python module, analyse + to_dict, {count} stations: serial {t1 - t0:.2f} s "
          f"({count / (t1 - t0):.0f} stations/s), {threads} threads {t2 - t1:.2f} s ({count / (t2 - t1):.0f} stations/s), "
          f"speed-up {(t1 - t0) / (t2 - t1):.2f}, results identical: {threaded == serial}")


if __name__ == "__main__":
    main()
