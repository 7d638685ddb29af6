#!/usr/bin/env python3
"""Times two commands and a process that does nothing (/bin/true) in alternating runs
(A B FLOOR A B FLOOR ...), and prints one Markdown table row: the median wall time of each,
the floor, the median of the ratios (A - floor) / (B - floor) taken run by run, and the peak
resident memory of each. The floor is what starting a process costs on this machine at this
moment: on a small list it is most of either command's time.

usage: floor_timing.py RUNS LABEL 'COMMAND A' 'COMMAND B'   (each run by /bin/sh -c)
needs: GNU time (/usr/bin/time)
"""
import os
import statistics
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import alternate  # noqa: E402  (the one way runs are timed)


def run(command):
    # diff's status 1 (the lists differ) is an answer, not a failure.
    return alternate.run(command, ok=(0, 1))


def main():
    runs, label, a, b = int(sys.argv[1]), sys.argv[2], sys.argv[3], sys.argv[4]
    floor = "/bin/true"
    run(a), run(b), run(floor)  # warm the page cache
    ta, tb, tf, ma, mb, ratios = [], [], [], [], [], []
    for _ in range(runs):
        wa, ra = run(a)
        wb, rb = run(b)
        wf, _ = run(floor)
        ta.append(wa), tb.append(wb), tf.append(wf), ma.append(ra), mb.append(rb)
        ratios.append(max(wa - wf, 0.0) / max(wb - wf, 1e-6))
    print(f"| {label} | {statistics.median(ta) * 1000:.1f} ms | {statistics.median(tb) * 1000:.1f} ms "
          f"| {statistics.median(tf) * 1000:.1f} ms | {statistics.median(ratios):.3f} "
          f"| {max(ma) / 1024:.1f} MiB | {max(mb) / 1024:.1f} MiB |", flush=True)


if __name__ == "__main__":
    main()
