#!/usr/bin/env bash
# The list engine's threads as the process shows them.
#
#   threads_test.sh PROGRAM started   the threads a run starts, counted by strace -f: one
#                                     helper at most (none on one core), however the parallel
#                                     work nests (a list read in halves, four sets drained at
#                                     once, each splitting a crowded bucket on both threads)
#   threads_test.sh PROGRAM failure   a thread that cannot be started (its stack larger than
#                                     the memory the process may map) fails the run with its
#                                     own message, which names no file
set -u
prog=$1
part=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fails=0

check() {  # name, expected, actual
  if [ "$2" != "$3" ]; then
    fails=$((fails + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}

# A list of 380,000 addresses crowded into one /14 (4.6 MB: read in halves, and its one bucket
# split on both threads), a log of 9 MB (searched in pieces on both threads), one network.
awk 'BEGIN { for (i = 0; i < 380000; i++) { x = (i * 2654435761) % 262144
  printf "10.%d.%d.%d\n", 4 + int(x / 65536), int(x / 256) % 256, x % 256 } }' >"$tmp/crowd.txt"
awk 'BEGIN { for (i = 0; i < 150000; i++)
  printf "10.%d.%d.%d - - [13/Dec/2025:06:00:00 +0000] \"GET /index.html HTTP/1.1\" 200 512\n",
    (i * 7) % 256, (i * 13) % 256, i % 256 }' >"$tmp/log.txt"
echo 10.0.0.0/8 >"$tmp/one.txt"
runs=(
  "grep --in $tmp/crowd.txt $tmp/one.txt"
  "grep --which --in $tmp/crowd.txt $tmp/one.txt"
  "grep --in $tmp/one.txt $tmp/log.txt"
  "merge $tmp/crowd.txt"
  "merge --common $tmp/crowd.txt $tmp/crowd.txt"
)
cores=$(nproc)

case $part in
started)
  most=$((cores > 1 ? 1 : 0))
  for args in "${runs[@]}"; do
    # shellcheck disable=SC2086 # the words of args are meant to split
    # LeakSanitizer's check at exit starts a tracer of its own, and cannot run under strace.
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
      timeout 120 strace -f -qq -e trace=clone,clone3 -o "$tmp/trace" "$prog" $args >/dev/null
    started=$(grep -E 'clone3?\(' "$tmp/trace" | grep -vc 'resumed>')
    check "threads started by: ${args//$tmp\//}" "at most $most" \
      "at most $((started > most ? started : most))"
  done
  ;;
failure)
  if [ "$cores" -lt 2 ]; then
    echo "SKIP: one core, where no thread is started"
    exit 77
  fi
  limited() {  # runs the program with a stack limit larger than the memory it may map
    (ulimit -s 4000000 && ulimit -v 1000000 && timeout 120 "$prog" "$@")
  }
  if ! limited inet 10.0.0.0/8 >/dev/null 2>&1; then
    echo "SKIP: the program does not start with its memory limited (a sanitizer's build)"
    exit 77
  fi
  for args in "${runs[@]}"; do
    # shellcheck disable=SC2086 # the words of args are meant to split
    limited $args >/dev/null 2>"$tmp/err"
    status=$?
    want=1
    [ "${args%% *}" = grep ] && want=2
    check "status of: ${args//$tmp\//}" "$want" "$status"
    err=$(cat "$tmp/err")
    check "message of: ${args//$tmp\//}" "maskery: cannot start a thread: " \
      "$(printf '%s' "$err" | head -c 32)"
    check "no file named by: ${args//$tmp\//}" "" "$(printf '%s' "$err" | grep -F "$tmp")"
  done
  ;;
*)
  echo "usage: threads_test.sh PROGRAM (started|failure)"
  exit 2
  ;;
esac
[ "$fails" -eq 0 ] && echo "PASS" || exit 1
