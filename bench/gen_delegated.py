#!/usr/bin/env python3
"""Writes a file of the registries' delegated statistics at about the size of the five real
ones together (600,000 lines by default), in their shape: for each registry a version line,
its summary lines, then asn, ipv4 and ipv6 rows; the extended files' eighth field on four of
the five; ipv4 counts mostly powers of two but many not (768, 1536, 3072, 5120, ...);
statuses allocated and assigned, with available and reserved rows too. With a second path,
also writes the same addresses as CIDR lines (each row's exact prefixes, by integer
arithmetic), for comparing --delegated with a merge of the prefixes themselves.

usage: gen_delegated.py OUT [CIDR_OUT] [LINES] [SEED]
"""
import random
import sys

REGISTRIES = [  # name, share of the lines, extended
    ("arin", 0.28, True), ("ripencc", 0.36, True), ("apnic", 0.22, True),
    ("lacnic", 0.09, True), ("afrinic", 0.05, False)]
COUNTRIES = ["US", "CA", "DE", "GB", "FR", "CH", "NL", "RU", "IT", "ES", "SE", "PL", "CN",
             "JP", "KR", "IN", "AU", "ID", "VN", "BR", "AR", "MX", "CL", "CO", "ZA", "NG",
             "KE", "EG", "MA", "TR", "IR", "UA", "CZ", "AT", "BE", "DK", "NO", "FI", "IE",
             "PT", "GR", "RO", "HU", "IL", "SA", "AE", "SG", "HK", "TW", "TH", "MY", "PH"]
V4_COUNTS = [256] * 30 + [512] * 10 + [1024] * 12 + [2048] * 6 + [4096] * 5 + [8192] * 3 + \
    [16384] * 2 + [65536] * 2 + [768, 1280, 1536, 2560, 3072, 5120, 6144, 10240, 12288,
                                 24576, 40960, 98304, 100, 3, 640, 1792]


def prefixes(start, count, width):
    """The fewest aligned blocks of [start, start + count)."""
    end = start + count
    while start < end:
        size = 1 << width
        while start % size or start + size > end:
            size >>= 1
        yield start, width - size.bit_length() + 1
        start += size


def v4_text(v):
    return ".".join(str(v >> s & 255) for s in (24, 16, 8, 0))


def v6_text(v):
    groups = [v >> (112 - 16 * i) & 0xffff for i in range(8)]
    # Every row's prefix ends in zero groups: one "::" for the trailing run.
    while groups and groups[-1] == 0:
        groups.pop()
    text = ":".join(f"{g:x}" for g in groups)
    return text + "::" if len(groups) < 8 else text


def main():
    out = sys.argv[1]
    cidr_out = sys.argv[2] if len(sys.argv) > 2 else None
    lines = int(sys.argv[3]) if len(sys.argv) > 3 else 600_000
    rng = random.Random(int(sys.argv[4]) if len(sys.argv) > 4 else 1)
    v4_next = 1 << 24  # from 1.0.0.0 up, rows apart and in order within a registry
    v6_next = 0x2001 << 112
    asn = 1
    with open(out, "w") as f, (open(cidr_out, "w") if cidr_out else open("/dev/null", "w")) as c:
        for name, share, extended in REGISTRIES:
            n = int(lines * share)
            n4, n6 = int(n * 0.45), int(n * 0.25)
            na = n - n4 - n6 - 4
            f.write(f"2{'.3' if extended else ''}|{name}|20240101|{n - 4}|19830101|20240101|+0000\n")
            f.write(f"{name}|*|asn|*|{na}|summary\n{name}|*|ipv4|*|{n4}|summary\n"
                    f"{name}|*|ipv6|*|{n6}|summary\n")
            tail = (lambda: f"|{rng.getrandbits(40):010x}") if extended else (lambda: "")
            for _ in range(na):
                asn += 1 + rng.randrange(3)
                f.write(f"{name}|{rng.choice(COUNTRIES)}|asn|{asn}|1|20100101|allocated{tail()}\n")
            for _ in range(n4):
                count = rng.choice(V4_COUNTS)
                start = (v4_next + 255) // 256 * 256 if count % 256 == 0 else v4_next
                v4_next = start + count + rng.choice([0, 0, 0, 256, 1024])
                status = rng.choices(["allocated", "assigned", "available", "reserved"],
                                     [70, 25, 3, 2])[0]
                cc = "ZZ" if status in ("available", "reserved") else rng.choice(COUNTRIES)
                f.write(f"{name}|{cc}|ipv4|{v4_text(start)}|{count}|20100614|{status}{tail()}\n")
                for a, length in prefixes(start, count, 32):
                    c.write(f"{v4_text(a)}/{length}\n")
            for _ in range(n6):
                length = rng.choice([32, 32, 29, 48, 48, 48, 44, 40])
                size = 1 << (128 - length)
                start = (v6_next + size - 1) // size * size
                v6_next = start + size
                f.write(f"{name}|{rng.choice(COUNTRIES)}|ipv6|{v6_text(start)}|{length}|"
                        f"20100614|allocated{tail()}\n")
                c.write(f"{v6_text(start)}/{length}\n")


if __name__ == "__main__":
    main()
