#!/usr/bin/env bash
# The first steps of a new user, as the README gives them, against what CI and the Debian
# source package do: one install line that CI installs word for word and that holds every
# build dependency of debian/control, the README's test command run by CI exactly, no bare
# `-j` (one compiler per core, not dozens), fuzzing never into the tracked seed corpus, and
# the Debian package's version and copyright the project's.
#   setup_test.sh SOURCE_DIR PROJECT_VERSION
set -u
src=$1 version=$2
fails=0 passes=0

check() {  # what, expected, actual
  if [ "$2" == "$3" ]; then
    passes=$((passes + 1))
  else
    fails=$((fails + 1))
    printf 'FAIL %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
  fi
}
words() { tr ' ' '\n' | sed '/^$/d' | LC_ALL=C sort -u | tr '\n' ' '; }

setup=$(sed -n '/^## Set-up/,/^## /p' "$src/README.md")
install_lines=$(grep -c '^apt-get install ' <<<"$setup")
check "one install line in the README's Set-up" 1 "$install_lines"
readme_packages=$(grep -m1 '^apt-get install ' <<<"$setup" | sed 's/^apt-get install //' | words)
ci_packages=$(sed -n '/^packages=(/{:a;/)/!{N;ba};p}' "$src/.ci/run" | sed 's/^packages=(//; s/).*//' | words)
check "the README's install line is CI's package list" "$readme_packages" "$ci_packages"

# Build-Depends: the package names, versions and build profiles left out.
build_deps=$(sed -n '/^Build-Depends:/,/^[^ ]/p' "$src/debian/control" | sed '$d' |
  sed 's/^Build-Depends://' | tr ',' '\n' | sed 's/[(<].*//; s/^ *//; s/ *$//' |
  sed 's/^debhelper-compat$/debhelper/' | words)
for dep in $build_deps; do
  check "build dependency $dep in the README's install line" 1 \
    "$([[ " $readme_packages " == *" $dep "* ]] && echo 1 || echo 0)"
done
check "debian/control has build dependencies" 1 "$([ -n "$build_deps" ] && echo 1 || echo 0)"

# The two set-up commands: the first builds and runs the program, the second is CI's.
mapfile -t commands < <(sed -n '/^```$/,/^```$/p' <<<"$setup" | grep -v '^```$' | grep -v '^apt-get ')
check "two set-up commands" 2 "${#commands[@]}"
check "the first builds the program and runs it" 1 \
  "$([[ ${commands[0]-} == *'--target maskery && ./build/maskery inet '* ]] && echo 1 || echo 0)"
check "CI runs the README's test command exactly" 1 \
  "$(grep -cxF -- "${commands[1]-none}" "$src/.ci/run")"

for doc in README.md CONTRIBUTING.md; do
  check "no bare -j in $doc" "" "$(grep -nE -- '(cmake --build|make) [^`]*-j( |$|`)' "$src/$doc")"
  check "no fuzzing into fuzz/corpus in $doc" "" \
    "$(grep -nE -- 'build-fuzz/fuzz/[a-z_]+ .*fuzz/corpus' "$src/$doc")"
done

check "debian/copyright is the one installed by CMake" "" \
  "$(cmp "$src/debian/copyright" "$src/packaging/copyright.in" 2>&1)"

debian_version=$(sed -n '1s/^maskery (\([^)]*\)).*/\1/p' "$src/debian/changelog")
check "debian/changelog's upstream version" "$version" "${debian_version%-*}"

echo "$passes passed, $fails failed"
[ "$fails" -eq 0 ]
