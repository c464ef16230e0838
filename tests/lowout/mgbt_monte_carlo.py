# Monte Carlo of the multiple Grubbs-Beck statistic for normal samples:
# W_r = (z_(r) - mean(z_(r+1..n))) / sd(z_(r+1..n)), with P(W_r < eta)
# counted over N samples of n standard normal values.
# Usage: python3 mgbt_monte_carlo.py n N seed
# The table in mgbt_monte_carlo.inc pools, for n = 20, four runs of 250000
# (seeds 11..14) and, for n = 1000, three runs of 8000 (seeds 1..3).
import math
import random
import sys

TARGETS = {
    20: {1: [-4.5, -4.0, -3.5, -3.0, -2.5], 2: [-3.5, -3.0, -2.5, -2.0], 3: [-3.0, -2.5, -2.0, -1.5]},
    1000: {1: [-3.1127138512], 21: [-2.3792831695], 61: [-2.0319289540], 221: [-1.6500391840],
           243: [-1.5690604213], 400: [-1.3618815422]},
}

n, N, seed = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
rng = random.Random(seed)
etas = TARGETS[n]
cnt = {(r, e): 0 for r in etas for e in etas[r]}
for _ in range(N):
    z = sorted(rng.gauss(0.0, 1.0) for _ in range(n))
    s1 = [0.0] * (n + 1)
    s2 = [0.0] * (n + 1)
    for i in range(n - 1, -1, -1):
        s1[i] = s1[i + 1] + z[i]
        s2[i] = s2[i + 1] + z[i] * z[i]
    for r in etas:
        m = n - r
        mu = s1[r] / m
        v = (s2[r] - mu * mu * m) / (m - 1)
        w = (z[r - 1] - mu) / math.sqrt(v)
        for e in etas[r]:
            if w < e:
                cnt[(r, e)] += 1
for (r, e), c in cnt.items():
    print(n, r, e, c, N)
