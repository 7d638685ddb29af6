#!/usr/bin/env bash
# merge --format nft, ipset, netmask and wildcard against today's cidr lines, on the same
# seeded list of 10 million IPv4 lines (and the IPv6 one for nft), in alternating runs, on
# both cores and pinned to one (taskset -c 0); the instructions of each on one million lines
# (callgrind, when valgrind is installed), which the machine's load does not move.
#
# usage: bench/run_formats.sh BUILD_DIR   needs: python3, GNU time; valgrind optional
# RUNS=n sets the pairs of runs (default 5); LISTS=dir keeps the generated lists there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
m=$(cd "${1:?usage: bench/run_formats.sh BUILD_DIR}" && pwd)/maskery
runs=${RUNS:-5}
lists=${LISTS:-$(mktemp -d)}
mkdir -p "$lists"

for list in "inet 10000000 1 v4" "inet6 10000000 2 v6" "inet 1000000 3 v4-1m"; do
  read -r family lines seed name <<<"$list"
  [ -s "$lists/$name.txt" ] || python3 "$here/gen_lists.py" "$family" "$lines" "$seed" >"$lists/$name.txt"
done

echo "# merge --format benchmark: $(nproc) cores, $(uname -m), $(date -u +%Y-%m-%d)"
echo
for pin in "" "taskset -c 0"; do
  echo "## ${pin:-both cores}"
  for f in "nft --name bl" "ipset --name bl" "netmask" "wildcard"; do
    echo
    python3 "$here/alternate.py" "$runs" "$pin $m merge --format $f $lists/v4.txt >/dev/null" \
      "$pin $m merge $lists/v4.txt >/dev/null"
  done
  echo
  python3 "$here/alternate.py" "$runs" "$pin $m merge --format nft --name bl $lists/v6.txt >/dev/null" \
    "$pin $m merge $lists/v6.txt >/dev/null"
  echo
done

if command -v valgrind >/dev/null; then
  echo "## instructions, one million IPv4 lines (callgrind)"
  echo
  for f in "cidr" "nft --name bl" "ipset --name bl" "netmask" "wildcard"; do
    n=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$m" merge --format $f \
      "$lists/v4-1m.txt" 2>&1 >/dev/null | sed -n 's/.*Collected : //p')
    echo "| --format $f | $n |"
  done
fi
