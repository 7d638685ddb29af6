#!/usr/bin/env bash
# diff, compare and count against iprange (IPv4 only) on seeded lists of 40,000, 400,000 and
# 10,000,000 lines: `diff A B` against `iprange A --diff B`, `compare` of ten lists against
# `iprange --compare`, `count` against `iprange -C`, in alternating runs with a process that
# does nothing (/bin/true) timed in the same runs and taken off both sides. Then the IPv6
# lists of the same shape against the IPv4 ones, beside merge's own IPv6/IPv4 ratio; and
# merge --reduce on 100,000 prefixes to 1,000 and on 1,000,000 to 10,000 (time and peak
# memory). Checks on the way that compare --csv and count give iprange's figures.
#
# usage: bench/run_compare.sh BUILD_DIR   needs: python3, iprange, GNU time
# RUNS=n pairs of runs (default 5); SIZES="40000 400000" the list sizes (default all three);
# LISTS=dir keeps the generated lists there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
m=$(cd "${1:?usage: bench/run_compare.sh BUILD_DIR}" && pwd)/maskery
runs=${RUNS:-5}
sizes=${SIZES:-40000 400000 10000000}
lists=${LISTS:-$(mktemp -d)}
mkdir -p "$lists"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

gen() { # family lines seed file
  [ -s "$4" ] || python3 "$here/gen_lists.py" "$1" "$2" "$3" >"$4"
}

echo "# diff, compare and count: $(nproc) cores, $(uname -m), $(date -u +%Y-%m-%d)"
row_head() {
  echo
  echo "| job | maskery | iprange | floor | ratio above floor | maskery peak | iprange peak |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
}
six_head() {
  echo
  echo "| job | IPv6 | IPv4 | floor | ratio above floor | IPv6 peak | IPv4 peak |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
}

for n in $sizes; do
  for k in 1 2; do
    gen inet "$n" "$((n + k))" "$lists/v4-$n-$k.txt"
    gen inet6 "$n" "$((n + k))" "$lists/v6-$n-$k.txt"
  done
  # Ten lists for compare, of 400,000 lines at most.
  c=$((n < 400000 ? n : 400000))
  tens4=() tens6=()
  for k in $(seq 1 10); do
    gen inet "$c" "$((c + 100 + k))" "$lists/c4-$c-$k.txt"
    gen inet6 "$c" "$((c + 100 + k))" "$lists/c6-$c-$k.txt"
    tens4+=("$lists/c4-$c-$k.txt")
    tens6+=("$lists/c6-$c-$k.txt")
  done
  a4=$lists/v4-$n-1.txt b4=$lists/v4-$n-2.txt a6=$lists/v6-$n-1.txt b6=$lists/v6-$n-2.txt

  # The same figures as iprange's.
  "$m" compare --csv "${tens4[@]}" | sort >"$work/m"
  iprange --compare "${tens4[@]}" | awk -F, '{ print $2 "," $1 "," $4 "," $3 "," $6 "," $5 "," $7 "," $8 }' | sort >"$work/i"
  cmp -s "$work/m" "$work/i" || { echo "compare --csv differs from iprange at $c lines"; exit 1; }
  [ "$("$m" count "$a4" "$b4" | awk '$1 == "total" && $3 == "IPv4" { print $4 "," $6 }')" = "$(iprange -C "$a4" "$b4")" ] ||
    { echo "count differs from iprange at $n lines"; exit 1; }

  echo
  echo "## $n lines (compare: ten lists of $c lines)"
  row_head
  python3 "$here/floor_timing.py" "$runs" "diff" "$m diff $a4 $b4 >/dev/null" "iprange $a4 --diff $b4 >/dev/null"
  python3 "$here/floor_timing.py" "$runs" "compare" "$m compare --csv ${tens4[*]} >/dev/null" "iprange --compare ${tens4[*]} >/dev/null"
  python3 "$here/floor_timing.py" "$runs" "count" "$m count $a4 >/dev/null" "iprange -C $a4 >/dev/null"
  six_head
  python3 "$here/floor_timing.py" "$runs" "merge" "$m merge $a6 >/dev/null" "$m merge $a4 >/dev/null"
  python3 "$here/floor_timing.py" "$runs" "diff" "$m diff $a6 $b6 >/dev/null" "$m diff $a4 $b4 >/dev/null"
  python3 "$here/floor_timing.py" "$runs" "compare" "$m compare --csv ${tens6[*]} >/dev/null" "$m compare --csv ${tens4[*]} >/dev/null"
  python3 "$here/floor_timing.py" "$runs" "count" "$m count $a6 >/dev/null" "$m count $a4 >/dev/null"
done

echo
echo "## merge --reduce"
echo
echo "| prefixes | N | wall | peak memory |"
echo "|---:|---:|---:|---:|"
gen inet 3000000 7 "$lists/reduce-src.txt"
"$m" merge "$lists/reduce-src.txt" >"$work/prefixes"
for job in "100000 1000" "1000000 10000"; do
  read -r count limit <<<"$job"
  head -n "$count" "$work/prefixes" >"$work/in"
  [ "$(wc -l <"$work/in")" -eq "$count" ] || { echo "fewer than $count prefixes"; exit 1; }
  /usr/bin/time -f "%e %M" -o "$work/t" "$m" merge --reduce "$limit" "$work/in" >/dev/null 2>"$work/err"
  read -r wall kib <"$work/t"
  echo "| $count | $limit | $wall s | $((kib / 1024)) MiB |"
done
