#!/usr/bin/env python3
"""split ... hosts on 1,000 to 64,000 random counts: checks that maskery and the plain Python
reference (split_hosts_reference.py) print the same, then times both in alternating runs
(A B A B ...) and prints the medians of the wall and processor (user + system) times, the
ratio maskery / reference, and how maskery's time grows from 16,000 counts to 64,000.

usage: split_hosts_timing.py MASKERY WORKDIR   (RUNS=n sets the pairs of runs, default 5)
The counts are seeded: every run times the same words.
"""
import os
import random
import statistics
import subprocess
import sys
import time

SIZES = (1000, 4000, 16000, 64000)
HERE = os.path.dirname(os.path.abspath(__file__))
REFERENCE = [sys.executable, os.path.join(HERE, "split_hosts_reference.py")]

# A network, counts from 1 to a largest, and ranges in use inside the network to place around.
SHAPES = {
    "inet": ("10.0.0.0/8", 200, lambda r: (10 << 24) + r.randrange(1 << 24), 1 << 12),
    "inet6": ("2001:db8::/32", 1 << 40, lambda r: (0x20010DB8 << 96) + r.randrange(1 << 96), 1 << 50),
}


def text(family, v):
    import ipaddress
    return str(ipaddress.IPv4Address(v) if family == "inet" else ipaddress.IPv6Address(v))


def inputs(workdir, family, n):
    network, largest, somewhere, span = SHAPES[family]
    r = random.Random(f"{family}-{n}")
    counts = [str(r.randint(1, largest)) for _ in range(n)]
    lst = os.path.join(workdir, f"used-{family}-{n}")
    with open(lst, "w") as f:
        for _ in range(64):
            a = somewhere(r)
            f.write(f"{text(family, a)}-{text(family, a + r.randrange(span))}\n")
    return ["split", family, network, "hosts"] + counts + ["--except", lst]


def run(argv):
    """Wall and processor seconds of one run, its output to /dev/null."""
    with open(os.devnull, "w") as null:
        start = time.perf_counter()
        p = subprocess.Popen(argv, stdout=null)
        _, status, use = os.wait4(p.pid, 0)
        wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"failed ({status}): {argv[0]} ...")
    return wall, use.ru_utime + use.ru_stime


def main():
    maskery, workdir = sys.argv[1], sys.argv[2]
    runs = int(os.environ.get("RUNS", "5"))
    cpus = sorted(os.sched_getaffinity(0))
    print(f"# split hosts: {len(cpus)} core(s) {cpus}, {runs} pairs a size, medians")
    for family in SHAPES:
        print(f"\n{family} {SHAPES[family][0]}, counts 1 to {SHAPES[family][1]}, 64 ranges in use")
        print("| counts | maskery wall | cpu | reference wall | cpu | maskery / reference |")
        print("|---:|---:|---:|---:|---:|---:|")
        medians = {}
        for n in SIZES:
            words = inputs(workdir, family, n)
            a = subprocess.run([maskery] + words, capture_output=True, check=True).stdout
            b = subprocess.run(REFERENCE + words[1:], capture_output=True, check=True).stdout
            if a != b:
                sys.exit(f"{family} {n} counts: outputs differ")
            run([maskery] + words), run(REFERENCE + words[1:])  # warm the page cache
            mw, mc, rw, rc, ratio = [], [], [], [], []
            for _ in range(runs):
                w1, c1 = run([maskery] + words)
                w2, c2 = run(REFERENCE + words[1:])
                mw.append(w1), mc.append(c1), rw.append(w2), rc.append(c2), ratio.append(w1 / w2)
            medians[n] = statistics.median(mw)
            print(f"| {n:,} | {medians[n] * 1e3:.2f} ms | {statistics.median(mc) * 1e3:.1f} ms "
                  f"| {statistics.median(rw) * 1e3:.0f} ms | {statistics.median(rc) * 1e3:.0f} ms "
                  f"| {statistics.median(ratio):.4f} |")
        print(f"same output as the reference at every size; maskery 64,000 / 16,000 counts: "
              f"{medians[64000] / medians[16000]:.2f}, 16,000 / 4,000: "
              f"{medians[16000] / medians[4000]:.2f}")


if __name__ == "__main__":
    main()
