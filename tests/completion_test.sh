#!/usr/bin/env bash
# The completions as users meet them: an interactive bash or zsh in tmux (type, press Tab,
# read the screen), and fish's own `complete -C`; and each script against the table of
# modes (every first word, the words after it, its options), as the program prints it.
# Exit status 77 (skipped) when the shell or tmux is missing.
#   completion_test.sh bash|zsh|fish COMPLETIONS_DIR MODE_TABLE_DUMP
set -u
shell=$1 dir=$(cd "$2" && pwd) dump=$3
fails=0 passes=0

command -v "$shell" >/dev/null || { echo "SKIP: $shell is not installed"; exit 77; }

check() {  # what, expected, actual
  if [ "$2" == "$3" ]; then
    passes=$((passes + 1))
  else
    fails=$((fails + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}

# Lines typed, and the line as it stands after one Tab: each case a unique completion, so
# the line itself shows the answer.
cases=(
  "maskery zo|maskery zones "
  "maskery --json ar|maskery --json arpa"
  "maskery inet6 2001:db8:: pr|maskery inet6 2001:db8:: prefixlen "
  "maskery inet6 2001:db8::1 prefixlen 64 p|maskery inet6 2001:db8::1 prefixlen 64 print "
  "maskery inet 10.0.0.0 prefixlen 8 p|maskery inet 10.0.0.0 prefixlen 8 print "
  "maskery inet6 fe80::1/64 p|maskery inet6 fe80::1/64 print "
  "maskery inet 10.0.0.0 ma|maskery inet 10.0.0.0 mask "
  "maskery inet h|maskery inet hosts "
  "maskery stf inet6|maskery stf inet6 "
  "maskery zones inet 192.0.2.64/26 c|maskery zones inet 192.0.2.64/26 cnames "
  "maskery zones inet 192.0.2.64/26 cnames rfc4|maskery zones inet 192.0.2.64/26 cnames rfc4183 "
  "maskery zones inet6 2001:db8:: pre|maskery zones inet6 2001:db8:: prefixlen "
  "maskery merge --ra|maskery merge --ranges "
  "maskery merge --red|maskery merge --reduce "
  "maskery merge --co|maskery merge --common "
  "maskery grep --wh|maskery grep --which "
  "maskery grep --in $dir/maskery.b|maskery grep --in $dir/maskery.bash "
  "maskery split inet6 2001:db8::/32 h|maskery split inet6 2001:db8::/32 hosts "
  "maskery spl|maskery split "
  "maskery merge --except $dir/maskery.b|maskery merge --except $dir/maskery.bash "
  "maskery cla|maskery class "
  "maskery merge @doc|maskery merge @documentation "
  "maskery merge --except @spe|maskery merge --except @special "
  "maskery grep @non|maskery grep @non-global "
  "maskery grep --invert @loop|maskery grep --invert @loopback "
  "maskery grep --in @pri|maskery grep --in @private-use "
  "maskery contains @sh|maskery contains @shared "
  "maskery split inet 10.0.0.0/8 /16 --except @bench|maskery split inet 10.0.0.0/8 /16 --except @benchmarking "
  "maskery dif|maskery diff "
  "maskery diff --q|maskery diff --quiet "
  "maskery compare --cs|maskery compare --csv "
  "maskery compare --csv --he|maskery compare --csv --header "
  "maskery count @doc|maskery count @documentation "
  "maskery diff $dir/maskery.b|maskery diff $dir/maskery.bash "
  "maskery grep --fir|maskery grep --first "
  "maskery grep --line-n|maskery grep --line-number "
  "maskery grep --no-f|maskery grep --no-filename "
  "maskery grep --field 1 @non|maskery grep --field 1 @non-global "
  "maskery contains --sk|maskery contains --skip-bad "
  "maskery contains --in @sh|maskery contains --in @shared "
  "maskery contains --in $dir/maskery.b|maskery contains --in $dir/maskery.bash "
)

# The words a script offers for a typed line (the cursor at its end), one a line, sorted:
# its function called as the shell's completion would call it, in an empty folder so that
# no file name is among them.
candidates() {
  local empty
  empty=$(mktemp -d)
  case $shell in
    bash) (cd "$empty" && bash --norc --noprofile -c \
      'source "$1" && COMP_LINE=$2 COMP_POINT=${#2} && _maskery && printf "%s\n" "${COMPREPLY[@]}"' \
      _ "$dir/maskery.bash" "$1") ;;
    # zsh: the words and PREFIX as a completion widget sets them; compadd prints its words.
    zsh) (cd "$empty" && zsh -f -c '
      compadd() { [[ $1 == -a ]] && print -rl -- "${(@P)2}"; }
      _files() { :; }
      words=(${=1})
      [[ $1 == *" " ]] && words+=("")
      CURRENT=${#words} PREFIX=${words[-1]}
      source "$2"' _ "$1" "$dir/_maskery") ;;
    fish) (cd "$empty" && fish --no-config -c "source $dir/maskery.fish; complete -C '$1'" | cut -f1) ;;
  esac | sed '/^$/d' | LC_ALL=C sort -u
  rmdir "$empty"
}

# Every word in the first list is in the second (lists of lines).
all_in() { [ -z "$(comm -23 <(printf '%s\n' $1 | sed '/^$/d' | LC_ALL=C sort -u) <(printf '%s\n' "$2"))" ]; }

table=$("$dump") || { echo "FAIL: $dump"; exit 1; }
names=$(cut -f1 <<<"$table")
# The first words: every mode of the table and --json (the one first-word option that is no
# mode); after --json, the modes alone.
check "$shell: first words are the table's" "$(printf '%s\n' $names --json | LC_ALL=C sort -u)" \
  "$(candidates 'maskery ')"
check "$shell: first words after --json" "$(printf '%s\n' $names | grep -v '^--' | LC_ALL=C sort -u)" \
  "$(candidates 'maskery --json ')"
while IFS= read -r row; do
  # cut, not read: read would merge the tabs around an empty field.
  name=$(cut -f1 <<<"$row") after=$(cut -f2 <<<"$row") options=$(cut -f3 <<<"$row")
  [ -n "$after" ] && check "$shell: words after $name" 1 \
    "$(all_in "$after" "$(candidates "maskery $name ")" && echo 1 || echo 0)"
  [ -n "$options" ] && check "$shell: options of $name" 1 \
    "$(all_in "$options" "$(candidates "maskery $name -")" && echo 1 || echo 0)"
done <<<"$table"
# split's options stand anywhere; its own words are counted without them.
check "$shell: split after an option" "hosts" \
  "$(candidates 'maskery split --except used inet 10.0.0.0/8 ')"

if [ "$shell" = fish ]; then
  # fish lists the candidates of a line; the last word of the line is the one completed.
  list() { fish --no-config -c "source $dir/maskery.fish; complete -C '$1'" | cut -f1 | tr '\n' ' '; }
  check "first words" "--help --json --version arpa4 arpa6 batch class compare contains count diff grep inet inet6 int6 merge split stf zones " \
    "$(list 'maskery ' | tr ' ' '\n' | LC_ALL=C sort | tr '\n' ' ' | sed 's/^ //')"
  for c in "${cases[@]}"; do
    typed=${c%%|*} want=${c#*|}
    last=${want##* }
    [ -z "$last" ] && { last=${want% }; last=${last##* }; }
    got=$(list "$typed")
    check "fish: $typed" 1 "$([[ " $got " == *" $last "* || " $got " == *" ${want##* }"* ]] && echo 1 || echo 0)"
  done
  check "fish: no second print" "" "$(list 'maskery inet 10.0.0.0 prefixlen 8 print ')"
  check "fish: IPv6 keyword position" "netmask prefixlen " "$(list 'maskery inet6 2001:db8:: ')"
  check "fish: sets at the networks, not past them" "@nat64 @non-global |" \
    "$(list 'maskery grep @n')|$(list 'maskery grep 10.0.0.0/8 @n')"
  echo "$passes passed, $fails failed"
  [ "$fails" -eq 0 ]
  exit
fi

command -v tmux >/dev/null || { echo "SKIP: tmux is not installed"; exit 77; }
sock="maskery-completion-$$"
trap 'tmux -L "$sock" kill-server 2>/dev/null' EXIT
case $shell in
  bash) tmux -L "$sock" new-session -d -x 220 -y 20 "env -i HOME=/tmp TERM=xterm PS1='> ' bash --norc --noprofile"
        setup="source $dir/maskery.bash" ;;
  zsh) tmux -L "$sock" new-session -d -x 220 -y 20 "env -i HOME=/tmp TERM=xterm zsh -f"
       setup="PS1='> '; fpath=($dir \$fpath); autoload -Uz compinit; compinit -u -D" ;;
esac
# The text of the line the cursor is on, without the prompt.
line_now() {
  local y
  y=$(tmux -L "$sock" display-message -p '#{cursor_y}')
  tmux -L "$sock" capture-pane -p | sed -n "$((y + 1))p" | sed 's/^> \{0,1\}//; s/[[:space:]]*$//'
}

# Waits (up to 10 s) until the cursor's line ends in the marker: the shell reads its input in
# order, so by then every key before the marker has been handled. No fixed sleeps to tune.
wait_marker() {
  for _ in $(seq 200); do
    [[ $(line_now) == *"$1" ]] && return 0
    sleep 0.05
  done
  return 1
}

# The shell's first prompt, before any key: a shell may drop what is typed while it starts.
for _ in $(seq 200); do
  [ -n "$(tmux -L "$sock" capture-pane -p | tr -d '[:space:]')" ] && break
  sleep 0.05
done
tmux -L "$sock" send-keys "$setup" Enter
tmux -L "$sock" send-keys -l "ready@"
wait_marker "ready@" || { echo "FAIL: the $shell prompt never came"; exit 1; }
tmux -L "$sock" send-keys C-e C-u

# Waits (up to limit tenths of a second) while the cursor's line is still the given text.
wait_change() {
  for _ in $(seq "$2"); do
    [ "$(line_now)" != "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

complete_line() {  # typed text, number of Tabs: the line afterwards, with its final blank kept
  tmux -L "$sock" send-keys -l "$1"
  wait_marker "${1: -1}"
  # One key at a time, each once the shell has shown the last: zsh takes a Tab that arrives
  # with more keys queued behind it as a literal tab, as it would from a paste.
  for _ in $(seq "$2"); do
    local before
    before=$(line_now)
    tmux -L "$sock" send-keys Tab
    wait_change "$before" 10
  done
  # A marker shows where the line ends, so a trailing blank is seen.
  tmux -L "$sock" send-keys -l "@"
  wait_marker "@"
  local got
  got=$(line_now)
  tmux -L "$sock" send-keys C-e C-u
  wait_change "$got" 100
  echo "${got%@}"
}

for c in "${cases[@]}"; do
  typed=${c%%|*} want=${c#*|}
  check "$shell: $typed" "$want" "$(complete_line "$typed" 1)"
done
# Pressing Tab again after print offers nothing more, so the line stays as it is.
check "$shell: no second print" "maskery inet 10.0.0.0 prefixlen 8 print " \
  "$(complete_line "maskery inet 10.0.0.0 prefixlen 8 p" 3)"

echo "$passes passed, $fails failed"
[ "$fails" -eq 0 ]
