#!/usr/bin/env bash
# maskery class of a million addresses from standard input against a Python loop of
# ipaddress.ip_address(x).is_global, the answer printed; the start of `class` of one item
# against a network report; and grep with @non-global against grep with the same blocks in
# a list file. Public tools only: hyperfine and python3.
#   bench/run_class.sh BUILD_DIR [COUNT]
set -eu
build=$1 count=${2:-1000000}
prog=$build/maskery
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$here/gen_class.py" "$count" >"$work/addresses"

echo "== class of $count addresses against Python's ipaddress"
hyperfine -w 1 -r 3 \
  "$prog class <$work/addresses >/dev/null" \
  "python3 $here/py_is_global.py <$work/addresses >/dev/null"

echo "== the start of class of one item against a network report"
hyperfine -N -w 20 -r 300 "$prog inet 1.2.3.4/24" "$prog class 1.2.3.4"

echo "== grep @non-global against the same blocks in a list file"
"$prog" merge @non-global >"$work/non_global.txt"
python3 "$here/gen_class.py" "$count" 7 | sed 's/^/seen /' >"$work/log"
hyperfine -w 2 -r 15 \
  "$prog grep --invert @non-global $work/log >/dev/null" \
  "$prog grep --invert --in $work/non_global.txt $work/log >/dev/null"
