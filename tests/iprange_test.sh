#!/usr/bin/env bash
# iprange_test.sh MASKERY: compare --csv, count and diff against Debian's iprange on random IPv4
# lists. iprange writes each pair of --compare with the later file first, maskery in argument
# order: its columns are swapped before the two are compared. iprange's --diff writes both sides
# as one list, so maskery's lines are merged without their sides before they are compared.
# Skipped (77) without iprange, unless MASKERY_REQUIRE_IPRANGE=1, when that is a failure.
set -u
prog=$1
if ! command -v iprange >/dev/null; then
  if [ "${MASKERY_REQUIRE_IPRANGE:-0}" = 1 ]; then
    echo "FAIL: iprange is not installed and MASKERY_REQUIRE_IPRANGE=1"
    exit 1
  fi
  echo "SKIP: iprange is not installed"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# A list of n lines around a few /16s: addresses, prefixes and ranges that overlap and touch,
# now and then a wide prefix.
random_list() { # seed lines file
  awk -v seed="$1" -v n="$2" 'BEGIN {
    srand(seed)
    for (i = 0; i < n; i++) {
      base = (10 * 16777216) + int(rand() * 4) * 65536
      a = base + int(rand() * 65536)
      k = rand()
      if (k < 0.4) {
        print ip(a)
      } else if (k < 0.75) {
        len = 16 + int(rand() * 17)
        if (rand() < 0.01) len = 1 + int(rand() * 15)
        print ip(a) "/" len
      } else {
        print ip(a) "-" ip(a + int(rand() * 600))
      }
    }
  }
  function ip(v) {
    return int(v / 16777216) % 256 "." int(v / 65536) % 256 "." int(v / 256) % 256 "." v % 256
  }' >"$3"
}

for round in 1 2 3 4 5 6; do
  files=()
  for k in 1 2 3 4 5; do
    f="$dir/r${round}_$k"
    random_list "$((round * 100 + k))" "$((round * 300 + k * 37))" "$f"
    files+=("$f")
  done
  # compare: every pair, both orders of columns made the same.
  iprange --compare "${files[@]}" |
    awk -F, '{ print $2 "," $1 "," $4 "," $3 "," $6 "," $5 "," $7 "," $8 }' | sort >"$dir/want"
  "$prog" compare --csv "${files[@]}" | sort >"$dir/got"
  cmp -s "$dir/want" "$dir/got" || fail "compare round $round: $(diff "$dir/want" "$dir/got" | head -5)"
  [ "$(wc -l <"$dir/got")" -eq 10 ] || fail "compare round $round: not ten pairs"

  # count: all items, and the addresses of their union.
  want=$(iprange -C "${files[@]}")
  got=$("$prog" count "${files[@]}" | awk '$1 == "total" && $3 == "IPv4" { print $4 "," $6 }')
  [ "$want" = "$got" ] || fail "count round $round: iprange $want, maskery $got"

  # diff: the same addresses, and the same status.
  for pair in "0 1" "2 2" "3 4"; do
    read -r i j <<<"$pair"
    iprange "${files[$i]}" --diff "${files[$j]}" >"$dir/idiff"
    istatus=$?
    "$prog" diff "${files[$i]}" "${files[$j]}" >"$dir/mdiff"
    mstatus=$?
    [ "$istatus" = "$mstatus" ] || fail "diff status round $round $pair: iprange $istatus, maskery $mstatus"
    cut -c2- "$dir/mdiff" | "$prog" merge >"$dir/got"
    "$prog" merge "$dir/idiff" >"$dir/want"
    cmp -s "$dir/want" "$dir/got" || fail "diff round $round $pair"
  done
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "compare, count and diff agree with iprange"
