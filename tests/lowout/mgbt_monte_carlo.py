# Monte Carlo of the multiple Grubbs-Beck statistic for normal samples:
# W_r = (z_(r) - mean(z_(r+1..n))) / sd(z_(r+1..n)), with P(W_r < eta)
# counted over N samples of n standard normal values.
# Usage: python3 mgbt_monte_carlo.py N seed  (the table in
# mgbt_monte_carlo.inc pools four runs of 250000 with seeds 11..14).
import math
import random
import sys

n = 20
N = int(sys.argv[1])
rng = random.Random(int(sys.argv[2]))
etas = {1: [-4.5, -4.0, -3.5, -3.0, -2.5], 2: [-3.5, -3.0, -2.5, -2.0], 3: [-3.0, -2.5, -2.0, -1.5]}
cnt = {(r, e): 0 for r in etas for e in etas[r]}
for _ in range(N):
    z = sorted(rng.gauss(0.0, 1.0) for _ in range(n))
    for r in etas:
        up = z[r:]
        m = len(up)
        mu = sum(up) / m
        v = sum((u - mu) ** 2 for u in up) / (m - 1)
        w = (z[r - 1] - mu) / math.sqrt(v)
        for e in etas[r]:
            if w < e:
                cnt[(r, e)] += 1
for (r, e), c in cnt.items():
    print(r, e, c, N)
