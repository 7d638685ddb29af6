#!/usr/bin/env bash
# split against the listing of the same number of lines and against ipcalc-ng -S (Debian
# package ipcalc-ng), in alternating runs, into a pipe; the outputs of split and ipcalc-ng
# are checked equal line for line once ipcalc-ng's decoration is stripped.
#
# usage: bench/run_split.sh BUILD_DIR   needs: python3, ipcalc-ng, GNU time
# RUNS=n sets the pairs of runs (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
m=$(cd "${1:?usage: bench/run_split.sh BUILD_DIR}" && pwd)/maskery
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "# split benchmark: $(nproc) cores, $(uname -m), $(date -u +%Y-%m-%d)"
"$m" split inet6 2001:db8::/32 /56 >"$work/m"
ipcalc-ng -S 56 2001:db8::/32 | sed -n 's/^Network:\t*//p' >"$work/i"
cmp -s "$work/m" "$work/i" && echo "same $(wc -l <"$work/m") subnets as ipcalc-ng" ||
  { echo "outputs differ"; exit 1; }
echo
pair() {  # label, command A, command B
  printf '%-40s ' "$1"
  python3 "$here/alternate.py" "$runs" "$2" "$3" | tail -n 1
}
for pin in "" "taskset -c 0 "; do
  [ -n "$pin" ] && echo "-- both pinned to one core"
  pair "split /56 of a /32 / listing a /104" "$pin$m split inet6 2001:db8::/32 /56 | cat >/dev/null" \
    "$pin$m inet6 2001:db8::/104 print | cat >/dev/null"
  pair "the same into /dev/null" "$pin$m split inet6 2001:db8::/32 /56 >/dev/null" \
    "$pin$m inet6 2001:db8::/104 print >/dev/null"
  pair "split / ipcalc-ng -S" "$pin$m split inet6 2001:db8::/32 /56 | cat >/dev/null" \
    "${pin}ipcalc-ng -S 56 2001:db8::/32 | cat >/dev/null"
done
# Through a pipe the reader's copy sets the pace: split's lines are a third longer than the
# listing's (24 bytes against 18), and cat of their bytes takes as much longer.
"$m" split inet6 2001:db8::/32 /56 >"$work/file"
"$m" inet6 2001:db8::/104 print >"$work/listing"
pair "floor: cat of split's bytes / the listing's" "cat $work/file | cat >/dev/null" \
  "cat $work/listing | cat >/dev/null"
# Into a pipe and into files (on the disk's file system, and on tmpfs where there is one),
# against cat of the same bytes, for split and for the listing of as many lines. Into a file,
# GNU cat copies within the kernel (copy_file_range): one copy of each byte, as maskery's
# write is, so there the making of the text is all that maskery adds.
shm=""
[ -d /dev/shm ] && [ -w /dev/shm ] && shm=$(mktemp -d /dev/shm/split.XXXXXX)
trap 'rm -rf "$work" ${shm:+"$shm"}' EXIT
for what in "split inet6 2001:db8::/32 /56|file" "inet6 2001:db8::/104 print|listing"; do
  cmd=${what%|*} bytes=$work/${what#*|}
  label=${cmd%% *}
  [ "$label" = inet6 ] && label=listing
  pair "$label into a pipe / cat of its bytes" "$m $cmd | cat >/dev/null" "cat $bytes | cat >/dev/null"
  pair "$label into a file / cat of its bytes" "$m $cmd >$work/out" "cat $bytes >$work/out"
  if [ -n "$shm" ]; then
    cp "$bytes" "$shm/bytes"
    pair "$label into tmpfs / cat of its bytes" "$m $cmd >$shm/out" "cat $shm/bytes >$shm/out"
    rm -f "$shm/out" "$shm/bytes"
  fi
  rm -f "$work/out"
done
