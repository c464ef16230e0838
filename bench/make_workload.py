# Usage: python3 bench/make_workload.py OUTDIR [STATIONS]
# Writes a batch workload of STATIONS (default 200) stations into OUTDIR: the
# four example stations replicated, and seeded synthetic log-Pearson Type
# III records; about 70 % use the multiple Grubbs-Beck test and 30 % carry a
# historic period above a perception threshold. Zero flows, planted low
# outliers, QINT intervals and weighted regional skews are mixed in.
# OUTDIR/batch.cmd lists the specification files. Deterministic.
import math, os, random, shutil, sys

here = os.path.dirname(os.path.abspath(__file__))
examples = os.path.join(here, '..', 'examples')
out = sys.argv[1]
total = int(sys.argv[2]) if len(sys.argv) > 2 else 200
os.makedirs(out, exist_ok=True)

def lp3(rng, mean, sd, skew):
    z = rng.gauss(0, 1)
    k = z if abs(skew) < 1e-6 else (2 / skew) * ((1 + skew * z / 6 - skew * skew / 36) ** 3 - 1)
    return 10 ** (mean + sd * k)

def fmt(q):
    return f"{q:.0f}" if q >= 100 else f"{q:.1f}"

names = []
# The examples, replicated: 4 x 5 stations.
for rep in range(5):
    for ex in ('plain', 'historical', 'zeroflow', 'regional'):
        name = f"ex{rep}_{ex}"
        shutil.copy(os.path.join(examples, ex, ex + '.txt'), os.path.join(out, name + '.txt'))
        with open(os.path.join(examples, ex, ex + '.spc')) as f:
            spec = f.read().replace(f"I {ex}.txt", f"I {name}.txt").replace('CSV YES\n', '')
        with open(os.path.join(out, name + '.spc'), 'w') as f:
            f.write(spec)
        names.append(name)

rng = random.Random(16)
k = 0
while len(names) < total:
    k += 1
    name = f"syn{k:03d}"
    mean, sd, skew = rng.uniform(2.0, 4.5), rng.uniform(0.15, 0.45), rng.uniform(-0.6, 0.6)
    nsys = rng.randint(25, 110)
    end = 2020
    beg = end - nsys + 1
    hist = rng.random() < 0.3
    lomethod = 'MGBT' if rng.random() < 0.7 else rng.choice(['GBT', 'NONE'])
    lines, qint = [], []
    peaks = {y: lp3(rng, mean, sd, skew) for y in range(beg, end + 1)}
    if rng.random() < 0.25:  # zero flows and low outliers
        for y in rng.sample(range(beg, end + 1), rng.randint(1, 4)):
            peaks[y] = 0.0
        for y in rng.sample(range(beg, end + 1), rng.randint(1, 5)):
            peaks[y] = 10 ** (mean - sd * rng.uniform(2.5, 4.0))
    if rng.random() < 0.2:  # a few interval years
        for y in rng.sample(range(beg, end + 1), 2):
            q = peaks[y]
            if q > 0:
                qint.append((y, q * 0.8, q * 1.3))
                del peaks[y]
    spec = [f"STATION  Synthetic station {k}", f"I {name}.txt"]
    if hist:
        hbeg = beg - rng.randint(40, 150)
        thr = 10 ** (mean + sd * rng.uniform(1.6, 2.3))
        spec += [f"BEGYEAR {hbeg}", f"ENDYEAR {end}",
                 f"THRESHOLD {hbeg} {beg - 1} {thr:.0f} 1e99", f"THRESHOLD {beg} {end} 0 1e99"]
        for y in rng.sample(range(hbeg, beg), rng.randint(1, 4)):
            peaks[y] = thr * rng.uniform(1.05, 1.8)
    else:
        spec += [f"BEGYEAR {beg}", f"ENDYEAR {end}", f"THRESHOLD {beg} {end} 0 1e99"]
    if rng.random() < 0.5:
        spec += [f"GENSKEW {rng.uniform(-0.4, 0.3):.2f}", "SKEWSD 0.55", "SKEWOPT WEIGHTED"]
    else:
        spec += ["SKEWOPT STATION"]
    spec += [f"LOMETHOD {lomethod}"]
    with open(os.path.join(out, name + '.spc'), 'w') as f:
        f.write('\n'.join(spec) + '\n')
    with open(os.path.join(out, name + '.txt'), 'w') as f:
        f.write(f"Synthetic annual peaks {k}\n")
        for y, q in sorted(peaks.items()):
            f.write(f"Q {y} {fmt(q) if q > 0 else '0'}\n")
        for y, lo, hi in qint:
            f.write(f"QINT {y} {fmt(lo)} {fmt(hi)}\n")
    names.append(name)

with open(os.path.join(out, 'batch.cmd'), 'w') as f:
    for n in names:
        f.write(n + '.spc\n')
