# Synthetic annual peaks for the example stations (seeded, reproducible).
import random, math
def lp3_sample(rng, mean, sd, skew):
    z = rng.gauss(0, 1)
    if abs(skew) < 1e-6: k = z
    else:
        k = (2/skew)*((1 + skew*z/6 - skew**2/36)**3 - 1)   # Wilson-Hilferty
    return 10**(mean + sd*k)
def fmt(q):
    return f"{q:.0f}" if q >= 100 else f"{q:.1f}"

# historical floods: systematic 1961-2010, historic period 1850-1960, threshold 20000
rng = random.Random(1850)
sysq = {y: lp3_sample(rng, 3.55, 0.28, 0.2) for y in range(1961, 2011)}
hist = {1862: 41800, 1897: 27300, 1936: 33900}
with open("historical.txt","w") as f:
    f.write("Synthetic annual peaks, Example Creek with historical floods (cfs)\n")
    for y,q in sorted(hist.items()): f.write(f"Q {y} {q}\n")
    for y,q in sorted(sysq.items()): f.write(f"Q {y} {fmt(q)}\n")

# zero flows and low outliers: 1950-2009 systematic
rng = random.Random(1950)
zq = {}
for y in range(1950, 2010):
    zq[y] = lp3_sample(rng, 2.6, 0.30, -0.1)
for y in (1956, 1977, 2002): zq[y] = 0.0
for y, q in ((1964, 8.0), (1981, 14.0), (1990, 21.0), (1999, 30.0)): zq[y] = q
with open("zeroflow.txt","w") as f:
    f.write("Synthetic annual peaks, Dry Wash, zero flows and low outliers (cfs)\n")
    for y,q in sorted(zq.items()): f.write(f"Q {y} {fmt(q) if q > 0 else '0'}\n")

# weighted regional skew, CLT and a QINT interval: 1940-2005
rng = random.Random(1940)
rq = {y: lp3_sample(rng, 4.1, 0.22, -0.3) for y in range(1940, 2006)}
with open("regional.txt","w") as f:
    f.write("Synthetic annual peaks, North Fork, regional skew example (cfs)\n")
    for y,q in sorted(rq.items()):
        if y == 1952: f.write(f"QINT {y} 9000 15000\n")
        elif y == 1971: f.write(f"QINT {y} 20000 26000\n")
        else: f.write(f"Q {y} {fmt(q)}\n")
