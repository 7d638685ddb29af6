#!/usr/bin/env python3
"""The peer of `maskery class` in bench/run_class.sh: a Python loop over the addresses of
standard input, each answered by ipaddress.ip_address(x).is_global and printed."""
import ipaddress
import sys

out = sys.stdout
for line in sys.stdin:
    x = line.strip()
    out.write(f"{x}\t{ipaddress.ip_address(x).is_global}\n")
