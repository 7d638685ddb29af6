#!/usr/bin/env python3
"""Makes the program's table of purpose-reserved addresses from IANA's two registries.

usage: gen_registry_table.py DATA_DIR OUTPUT

DATA_DIR holds exactly one iana-ipv4-address-registry_DATE.csv and one
iana-ipv6-address-registry_DATE.csv (IANA's own CSV exports, DATE its "Last Updated" day);
OUTPUT is the C++ source to write (src/core/registry_table.cpp). The CSVs are read as IANA
writes them: footnote marks inside cells ("192.0.0.0/24 [2]", "False [1]"), a row with two
blocks ("192.0.0.170/32, 192.0.0.171/32"), "N/A" in a flag, and terminated rows whose flags
are empty. Anything else unexpected stops the run with the reason, so a new export that
changes the layout is noticed rather than misread.

The named sets are listed here too: each block of a set but multicast must be a live row of
the registries, which is checked.
"""
import csv
import glob
import ipaddress
import os
import re
import sys

COLUMNS = ["Address Block", "Name", "RFC", "Allocation Date", "Termination Date", "Source",
           "Destination", "Forwardable", "Globally Reachable", "Reserved-by-Protocol"]
FLAGS = COLUMNS[5:]
FOOTNOTE = re.compile(r"\s*\[\d+\]")

# The named sets, in the order the manual lists them. The last three are computed by the
# program from the rule, not listed as blocks.
NAMED_SETS = [
    ("this-network", ["0.0.0.0/8", "::/128"]),
    ("private-use", ["10.0.0.0/8", "172.16.0.0/12", "192.168.0.0/16", "fc00::/7"]),
    ("shared", ["100.64.0.0/10"]),
    ("loopback", ["127.0.0.0/8", "::1/128"]),
    ("link-local", ["169.254.0.0/16", "fe80::/10"]),
    ("documentation", ["192.0.2.0/24", "198.51.100.0/24", "203.0.113.0/24", "2001:db8::/32",
                       "3fff::/20"]),
    ("benchmarking", ["198.18.0.0/15", "2001:2::/48"]),
    ("multicast", ["224.0.0.0/4", "ff00::/8"]),
    ("reserved", ["240.0.0.0/4"]),
    ("mapped", ["::ffff:0:0/96"]),
    ("nat64", ["64:ff9b::/96", "64:ff9b:1::/48"]),
    ("6to4", ["2002::/16"]),
    ("teredo", ["2001::/32"]),
]
COMPUTED_SETS = ["special", "global", "non-global"]
NOT_ROWS = {"224.0.0.0/4", "ff00::/8"}  # multicast is in neither purpose-reserved registry


def fail(where, text):
    sys.exit(f"gen_registry_table: {where}: {text}")


def strip_marks(cell):
    return FOOTNOTE.sub("", cell).strip()


def flag(where, cell):
    value = strip_marks(cell)
    if value not in ("True", "False", "N/A", ""):
        fail(where, f"a flag that is not True, False or N/A: {cell!r}")
    return value


def read_registry(path, version):
    rows = []
    with open(path, newline="", encoding="utf-8") as f:
        reader = csv.reader(f)
        header = next(reader)
        if header != COLUMNS:
            fail(path, f"unexpected columns {header!r}")
        for number, cells in enumerate(reader, start=2):
            where = f"{path}:{number}"
            if not cells:
                continue
            if len(cells) != len(COLUMNS):
                fail(where, f"{len(cells)} cells")
            cell = dict(zip(COLUMNS, cells))
            terminated = cell["Termination Date"].strip()
            live = terminated == "N/A"
            flags = [flag(where, cell[c]) for c in FLAGS]
            if live and "" in flags:
                fail(where, "a live row with an empty flag")
            if not live and any(flags):
                fail(where, "a terminated row with flags")
            blocks = [strip_marks(b) for b in cell["Address Block"].split(",")]
            for block in blocks:
                try:
                    net = ipaddress.ip_network(block, strict=True)
                except ValueError as e:
                    fail(where, f"not a block: {block!r} ({e})")
                if net.version != version:
                    fail(where, f"{block} is not IPv{version}")
                rows.append({
                    "net": net,
                    "block": block,
                    "name": cell["Name"].strip(),
                    "rfc": cell["RFC"].strip(),
                    "allocated": cell["Allocation Date"].strip(),
                    "terminated": "" if live else terminated,
                    "live": live,
                    "flags": flags,
                })
    return rows


def c_string(s):
    out = '"'
    for ch in s:
        if ch in '\\"':
            out += "\\" + ch
        elif " " <= ch <= "~":
            out += ch
        else:
            fail("text", f"a character outside printable ASCII: {s!r}")
    return out + '"'


def c_value(net):
    v = int(net.network_address)
    if net.version == 4:
        return f"0x{v:08x}"
    return f"u128{{0x{v >> 64:016x}}} << 64 | 0x{v & (2**64 - 1):016x}"


FLAG_NAMES = {"True": "Flag::yes", "False": "Flag::no", "N/A": "Flag::na", "": "Flag::empty"}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    data, output = sys.argv[1], sys.argv[2]
    paths = {}
    for v in (4, 6):
        found = sorted(glob.glob(os.path.join(data, f"iana-ipv{v}-address-registry_*.csv")))
        if len(found) != 1:
            fail(data, f"expected one IPv{v} registry, found {len(found)}")
        paths[v] = found[0]
    dates = {re.search(r"_(\d{4}-\d\d-\d\d)\.csv$", p).group(1) for p in paths.values()}
    if len(dates) != 1:
        fail(data, f"the registries carry different dates: {sorted(dates)}")
    date = dates.pop()
    rows = read_registry(paths[4], 4) + read_registry(paths[6], 6)
    if len(rows) > 64:
        fail(data, f"{len(rows)} blocks: the program keeps the rows an item meets in 64 bits")
    live_blocks = {r["block"] for r in rows if r["live"]}
    for name, blocks in NAMED_SETS:
        for b in blocks:
            if b not in live_blocks and b not in NOT_ROWS:
                fail(name, f"{b} is not a live row of the registries")

    lines = [
        "// Generated by tools/gen_registry_table.py from",
        f"// data/{os.path.basename(paths[4])} and",
        f"// data/{os.path.basename(paths[6])}:",
        f"// IANA's purpose-reserved address registries as of {date}. Do not edit: change the data or",
        "// the generator, and build the target registry_table.",
        "// clang-format off",
        '#include "core/address_class.hpp"',
        "",
        "namespace maskery {",
        "",
        "namespace {",
        "",
        "constexpr RegistryRow kRows[] = {",
    ]
    for r in rows:
        net = r["net"]
        family = "Family::inet" if net.version == 4 else "Family::inet6"
        flags = ", ".join(FLAG_NAMES[f] for f in r["flags"])
        lines.append(
            f"    {{{family}, {c_value(net)}, {net.prefixlen}, {'true' if r['live'] else 'false'}, "
            f"{{{flags}}},")
        lines.append(
            f"     {c_string(r['block'])}, {c_string(r['name'])}, {c_string(r['rfc'])}, "
            f"{c_string(r['allocated'])}, {c_string(r['terminated'])}}},")
    lines.append("};")
    lines.append("")
    lines.append("constexpr NamedBlock kBlocks[] = {")
    for number, (name, blocks) in enumerate(NAMED_SETS):
        for b in blocks:
            net = ipaddress.ip_network(b)
            family = "Family::inet" if net.version == 4 else "Family::inet6"
            lines.append(f"    {{{number}, {family}, {c_value(net)}, {net.prefixlen}, {c_string(b)}}},")
    lines.append("};")
    lines.append("")
    lines.append("constexpr std::string_view kSetNames[] = {")
    for name in [n for n, _ in NAMED_SETS] + COMPUTED_SETS:
        lines.append(f"    {c_string(name)},")
    lines.append("};")
    lines += [
        "",
        "}  // namespace",
        "",
        f"const std::string_view kRegistryDate = {c_string(date)};",
        "",
        "std::span<const RegistryRow> registry_rows() noexcept {",
        "  return kRows;",
        "}",
        "std::span<const NamedBlock> named_blocks() noexcept {",
        "  return kBlocks;",
        "}",
        "std::span<const std::string_view> set_names() noexcept {",
        "  return kSetNames;",
        "}",
        "",
        "}  // namespace maskery",
        "// clang-format on",
        "",
    ]
    text = "\n".join(lines)
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    main()
