#!/usr/bin/env bash
# The files of --format nft, ipset and bird as the real tools take them: nft's check mode
# (nft -c -f); inside a private network namespace (unshare --net, so the host's sets are
# never touched) a real load, a reload with a changed list, and the members listed back
# compared with Python's ipaddress over the same list; ipset restore likewise; bird -p on a
# configuration that includes the file. Lists of 500,000 prefixes of both families too.
#
#   firewall_test.sh PROGRAM
#
# Skipped (status 77) when a tool or the namespace is missing, and inside a Debian package
# build (dpkg-buildpackage sets DEB_HOST_ARCH), unless MASKERY_REQUIRE_FIREWALL_TOOLS=1, when
# a missing tool is a failure.
set -u
prog=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

unavailable() {
  if [ "${MASKERY_REQUIRE_FIREWALL_TOOLS:-0}" = 1 ]; then
    echo "FAIL: $1, and MASKERY_REQUIRE_FIREWALL_TOOLS=1"
    exit 1
  fi
  echo "SKIP: $1"
  exit 77
}
if [ -n "${DEB_HOST_ARCH:-}" ] && [ "${MASKERY_REQUIRE_FIREWALL_TOOLS:-0}" != 1 ]; then
  echo "SKIP: a Debian package build"
  exit 77
fi
for tool in nft ipset bird python3 unshare; do
  command -v "$tool" >/dev/null || unavailable "$tool is not installed"
done
unshare --net true 2>/dev/null || unavailable "no private network namespace (unshare --net)"
unshare --net nft list ruleset >/dev/null 2>&1 || unavailable "nft cannot run in a namespace"
unshare --net ipset list >/dev/null 2>&1 || unavailable "ipset cannot run in a namespace"

fail() {
  fails=$((fails + 1))
  printf 'FAIL %s\n' "$1"
  [ -s "$tmp/err" ] && sed 's/^/  /' "$tmp/err" | head -20
}

# compare.py KIND LIST MEMBERS: the addresses of MEMBERS (nft -j list set output, or ipset
# list output) are those of LIST's lines, by Python's ipaddress.
cat >"$tmp/compare.py" <<'EOF'
import ipaddress, json, sys
kind, listed, members = sys.argv[1:4]
want = {4: [], 6: []}
for line in open(listed):
    line = line.strip()
    if not line:
        continue
    if "-" in line:
        a, b = line.split("-")
        nets = ipaddress.summarize_address_range(ipaddress.ip_address(a), ipaddress.ip_address(b))
    else:
        nets = [ipaddress.ip_network(line, strict=False)]
    for n in nets:
        want[n.version].append(n)
got = {4: [], 6: []}
def add(text):
    n = ipaddress.ip_network(text, strict=False)
    got[n.version].append(n)
if kind == "nft":
    for part in open(members).read().split("\n"):
        if not part.strip():
            continue
        for item in json.loads(part)["nftables"]:
            for e in item.get("set", {}).get("elem", []):
                if isinstance(e, str):
                    add(e)
                elif "prefix" in e:
                    add("%s/%d" % (e["prefix"]["addr"], e["prefix"]["len"]))
                elif "range" in e:
                    for n in ipaddress.summarize_address_range(
                            ipaddress.ip_address(e["range"][0]), ipaddress.ip_address(e["range"][1])):
                        got[n.version].append(n)
                else:
                    sys.exit("unknown element %r" % (e,))
else:
    on = False
    for line in open(members):
        if line.startswith("Name:"):
            on = False
        elif line.startswith("Members:"):
            on = True
        elif on and line.strip():
            add(line.split()[0])
for v in (4, 6):
    a = list(ipaddress.collapse_addresses(want[v]))
    b = list(ipaddress.collapse_addresses(got[v]))
    if a != b:
        sys.exit("IPv%d: %d prefixes wanted, %d held; first wanted %s, first held %s" % (
            v, len(a), len(b), a[:3], b[:3]))
EOF

# Lists: a small one with hosts, mapped addresses and both families; a changed one (fewer
# IPv4 prefixes, other IPv6); 500,000 random prefixes of both families.
cat >"$tmp/a.txt" <<'EOF'
10.0.0.0/24
10.0.1.0/24
192.0.2.7
198.51.100.0-198.51.100.77
0.0.0.0/8
2001:db8::/33
2001:db8:8000::/33
2001:db8:1::1
::ffff:192.0.2.0/120
fe80::-fe80::1:2
EOF
cat >"$tmp/b.txt" <<'EOF'
10.9.0.0/16
203.0.113.255
2001:db8:ffff::/48
EOF
python3 - "$tmp/big.txt" <<'EOF'
import random, sys
r = random.Random(37)
with open(sys.argv[1], "w") as f:
    for _ in range(255000):
        x = r.getrandbits(32)
        n = r.choice((32, 32, 32, 30, 28, 24))
        x &= ~((1 << (32 - n)) - 1) & 0xffffffff
        f.write("%d.%d.%d.%d/%d\n" % (x >> 24, x >> 16 & 255, x >> 8 & 255, x & 255, n))
    for _ in range(255000):
        x = (0x2000 << 112) | r.getrandbits(112)
        n = r.choice((48, 56, 64, 128))
        x &= ~((1 << (128 - n)) - 1)
        g = ["%x" % (x >> (112 - 16 * i) & 0xffff) for i in range(8)]
        f.write("%s/%d\n" % (":".join(g), n))
EOF
"$prog" merge "$tmp/big.txt" | wc -l >"$tmp/big.count"
[ "$(cat "$tmp/big.count")" -ge 500000 ] || fail "the large list has $(cat "$tmp/big.count") prefixes"

# nft: check mode for every shape; then load, reload and list in a namespace.
for list in a b big; do
  for extra in "" "--bare-hosts" "--table fw"; do
    # shellcheck disable=SC2086
    "$prog" merge --format nft --name bl $extra "$tmp/$list.txt" >"$tmp/$list.nft" 2>"$tmp/err" ||
      fail "merge --format nft $extra $list"
    nft -c -f "$tmp/$list.nft" 2>"$tmp/err" || fail "nft -c -f: $list $extra"
  done
done
"$prog" merge --format nft --name bl "$tmp/a.txt" >"$tmp/a.nft"
"$prog" merge --format nft --name bl "$tmp/big.txt" >"$tmp/big.nft"
"$prog" merge --format nft --name bl "$tmp/b.txt" >"$tmp/b.nft"
"$prog" merge --format nft --name bl --except @non-global "$tmp/a.txt" >"$tmp/g.nft"
"$prog" merge --except @non-global "$tmp/a.txt" >"$tmp/g.txt"
cat >"$tmp/nft.sh" <<EOF
set -e
list() { nft -j list set inet maskery bl_v4; echo; nft -j list set inet maskery bl_v6; }
nft -f "$tmp/a.nft"
list >"$tmp/a.members"
nft -f "$tmp/a.nft"
list >"$tmp/a2.members"
nft -f "$tmp/big.nft"
list >"$tmp/big.members"
nft -f "$tmp/b.nft"
list >"$tmp/b.members"
nft -f "$tmp/g.nft"
list >"$tmp/g.members"
EOF
unshare --net bash "$tmp/nft.sh" 2>"$tmp/err" || fail "nft -f: load and reload"
for x in a:a a2:a big:big b:b g:g; do
  python3 "$tmp/compare.py" nft "$tmp/${x#*:}.txt" "$tmp/${x%%:*}.members" 2>"$tmp/err" >&2 ||
    fail "nft members after loading ${x%%:*}"
done

# ipset: load, reload (smaller, larger, with a temporary set left from a run that stopped).
for list in a b big g; do
  if [ "$list" = g ]; then
    "$prog" merge --format ipset --name bl --except @non-global "$tmp/a.txt" >"$tmp/$list.ipset"
  else
    "$prog" merge --format ipset --name bl --bare-hosts "$tmp/$list.txt" >"$tmp/$list.ipset"
  fi
done
cat >"$tmp/ipset.sh" <<EOF
set -e
list() { ipset list bl_v4; ipset list bl_v6; }
ipset restore <"$tmp/a.ipset"
list >"$tmp/a.imembers"
ipset restore <"$tmp/big.ipset"
list >"$tmp/big.imembers"
ipset create bl_v4-new hash:net family inet maxelem 2147483648
ipset add bl_v4-new 1.2.3.4
ipset restore <"$tmp/b.ipset"
list >"$tmp/b.imembers"
ipset restore <"$tmp/g.ipset"
list >"$tmp/g.imembers"
ipset list -n >"$tmp/names"
EOF
unshare --net bash "$tmp/ipset.sh" 2>"$tmp/err" || fail "ipset restore: load and reload"
for x in a big b g; do
  python3 "$tmp/compare.py" ipset "$tmp/$x.txt" "$tmp/$x.imembers" 2>"$tmp/err" >&2 ||
    fail "ipset members after loading $x"
done
[ "$(sort "$tmp/names" 2>/dev/null | tr '\n' ' ')" = "bl_v4 bl_v6 " ] ||
  fail "ipset sets left: $(tr '\n' ' ' <"$tmp/names" 2>/dev/null)"

# BIRD: a configuration that includes the file parses, for each list and a family alone.
printf '192.0.2.1\n' >"$tmp/one4.txt"
printf '2001:db8::1\n' >"$tmp/one6.txt"
for list in a b big one4 one6; do
  "$prog" merge --format bird --name bl --bare-hosts "$tmp/$list.txt" >"$tmp/$list.bird"
  printf 'router id 192.0.2.1;\nprotocol device {}\ninclude "%s";\n' "$tmp/$list.bird" \
    >"$tmp/bird.conf"
  bird -p -c "$tmp/bird.conf" >"$tmp/err" 2>&1 || fail "bird -p: $list"
done

# split writes the same files.
"$prog" split inet 10.0.0.0/16 /24 --except "$tmp/a.txt" --format nft --name s >"$tmp/s.nft"
nft -c -f "$tmp/s.nft" 2>"$tmp/err" || fail "nft -c -f: split"
"$prog" split inet6 2001:db8::/48 /64 --format ipset --name s | head -1000 >"$tmp/s.ipset"
"$prog" split inet 10.0.0.0/30 /32 --format bird --name s --bare-hosts >"$tmp/s.bird"
printf 'router id 192.0.2.1;\nprotocol device {}\ninclude "%s";\n' "$tmp/s.bird" >"$tmp/bird.conf"
bird -p -c "$tmp/bird.conf" >"$tmp/err" 2>&1 || fail "bird -p: split"

if [ "$fails" -ne 0 ]; then
  echo "$fails failed"
  exit 1
fi
echo "firewall formats: all passed"
