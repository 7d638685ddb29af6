#!/usr/bin/env bash
# split ... hosts with 1,000, 4,000, 16,000 and 64,000 random counts against the plain Python
# reference (bench/split_hosts_reference.py): the outputs are checked equal, then both are
# timed in alternating runs, on every core the machine gives and pinned to one.
#
# usage: bench/run_split_hosts.sh BUILD_DIR   needs: python3, taskset (util-linux)
# RUNS=n sets the pairs of runs a size (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
m=$(cd "${1:?usage: bench/run_split_hosts.sh BUILD_DIR}" && pwd)/maskery
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "# split hosts benchmark: $(nproc) cores, $(uname -m), $(date -u +%Y-%m-%d)"
python3 "$here/split_hosts_timing.py" "$m" "$work"
echo
echo "-- pinned to one core"
taskset -c 0 python3 "$here/split_hosts_timing.py" "$m" "$work"
