#!/usr/bin/env python3
"""Addresses for bench/run_class.sh, one a line: half IPv4, half IPv6, a fifth of each drawn
inside the special-purpose blocks, the rest anywhere. Seeded, so every run reads the same.

usage: gen_class.py COUNT [SEED]"""
import ipaddress
import random
import sys

count = int(sys.argv[1])
rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 36)
special4 = [ipaddress.ip_network(n) for n in ("10.0.0.0/8", "100.64.0.0/10", "127.0.0.0/8",
            "169.254.0.0/16", "192.0.0.0/24", "192.168.0.0/16", "224.0.0.0/4", "240.0.0.0/4")]
special6 = [ipaddress.ip_network(n) for n in ("fe80::/10", "fc00::/7", "2001:db8::/32",
            "::ffff:0:0/96", "64:ff9b::/96", "2002::/16", "2001::/32", "ff00::/8")]
out = []
for i in range(count):
    v6 = i % 2 == 1
    if rng.random() < 0.2:
        net = rng.choice(special6 if v6 else special4)
        a = net[rng.randrange(net.num_addresses)]
    elif v6:
        a = ipaddress.IPv6Address((0x2000 + rng.randrange(0x2000)) << 112 | rng.getrandbits(112))
    else:
        a = ipaddress.IPv4Address(rng.getrandbits(32))
    out.append(str(a))
sys.stdout.write("\n".join(out) + "\n")
