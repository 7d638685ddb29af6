#!/usr/bin/env python3
"""A plain reference for `maskery split inet|inet6 NETWORK hosts COUNT... [--except LIST]...`:
the same placement and the same text output, written for clarity rather than speed.

Each count is rounded up to a power of two; the blocks are placed largest first (ties in the
order given), each at the lowest address aligned to its size inside NETWORK that meets neither
a range of the lists nor a block placed before it; they are printed in the order given, as
ADDRESS/LEN, a tab and the count. The lists hold addresses, prefixes and FIRST-LAST ranges,
one a line (blank lines and # comments skipped); the other family's lines are ignored.
Errors are reported briefly, not in maskery's words, and IPv6 addresses are written as
Python's ipaddress writes them (which differs from maskery in the IPv4-mapped and -compatible
ranges only, where maskery writes the dotted forms).

usage: split_hosts_reference.py inet|inet6 NETWORK hosts COUNT... [--except LIST]...
"""
import bisect
import ipaddress
import sys


def read_list(path, version):
    ranges = []
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            if "-" in line:
                a, b = (ipaddress.ip_address(x.strip()) for x in line.split("-", 1))
                if a.version == version:
                    ranges.append((int(a), int(b)))
            else:
                n = ipaddress.ip_network(line, strict=False)
                if n.version == version:
                    ranges.append((int(n.network_address), int(n.broadcast_address)))
    return ranges


class Taken:
    """Disjoint ranges of addresses in use, sorted, with touching ones joined."""

    def __init__(self, ranges):
        self.starts, self.ends = [], []
        for a, b in sorted(ranges):
            if self.ends and a <= self.ends[-1] + 1:
                self.ends[-1] = max(self.ends[-1], b)
            else:
                self.starts.append(a)
                self.ends.append(b)

    def lowest_free(self, first, last, size):
        """The lowest address from first on, aligned to size, of a free block of size."""
        a = first
        while a + size - 1 <= last:
            j = bisect.bisect_left(self.ends, a)  # the first range that ends at a or later
            if j == len(self.starts) or self.starts[j] > a + size - 1:
                return a
            a = (self.ends[j] // size + 1) * size  # the next aligned block past that range
        return None

    def add(self, a, b):
        j = bisect.bisect_left(self.starts, a)
        if j > 0 and self.ends[j - 1] + 1 == a:  # joins the range before
            j -= 1
            self.ends[j] = b
        else:
            self.starts.insert(j, a)
            self.ends.insert(j, b)
        if j + 1 < len(self.starts) and self.starts[j + 1] == self.ends[j] + 1:  # and after
            self.ends[j] = self.ends.pop(j + 1)
            self.starts.pop(j + 1)


def main(argv):
    family, network, word = argv[1:4]
    assert word == "hosts", "hosts COUNT... expected"
    version, width = (4, 32) if family == "inet" else (6, 128)
    net = ipaddress.ip_network(network, strict=False)
    assert net.version == version, "the network is not of the family"
    counts, used, i = [], [], 4
    while i < len(argv) and not argv[i].startswith("--except"):
        counts.append(int(argv[i]))
        i += 1
    while i < len(argv):
        if argv[i] == "--except":
            used += read_list(argv[i + 1], version)
            i += 2
        else:
            used += read_list(argv[i][len("--except="):], version)
            i += 1

    first, last = int(net.network_address), int(net.broadcast_address)
    bits = [(c - 1).bit_length() for c in counts]  # 2^bits is the smallest power >= c
    order = sorted(range(len(counts)), key=lambda k: -bits[k])  # stable: ties in order
    taken = Taken(used)
    placed = [0] * len(counts)
    for k in order:
        size = 1 << bits[k]
        a = taken.lowest_free(first, last, size)
        if a is None:
            needed = sum(1 << b for b in bits)
            sys.exit(f"hosts do not fit in {net}: {needed} needed")
        placed[k] = a
        taken.add(a, a + size - 1)

    make = ipaddress.IPv4Address if version == 4 else ipaddress.IPv6Address
    sys.stdout.write("".join(f"{make(placed[k])}/{width - bits[k]}\t{counts[k]}\n"
                             for k in range(len(counts))))


if __name__ == "__main__":
    main(sys.argv)
