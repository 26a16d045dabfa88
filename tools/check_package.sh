#!/bin/sh
# make check-package: builds the package tree with GoogleTest hidden (so the tests are
# left out), installs it stripped into a scratch prefix and checks what landed there,
# then builds the .deb, checks its file list and has lintian check it.
# Usage: tools/check_package.sh BUILD_DIR
set -eu
build=${1:-build-package}
jobs=${JOBS:-2}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DMEMOCAST_STATIC_RUNTIME=ON \
  -DMEMOCAST_TESTS=AUTO -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" --strip >/dev/null
failed=0
fail() { echo "check-package: $*"; failed=1; }

docs="share/man/man1/memocast.1.gz share/man/man1/memotool.1.gz share/doc/memocast/README.md
      share/doc/memocast/copyright share/doc/memocast/changelog.gz"
for file in bin/memocast bin/memotool $docs share/bash-completion/completions/memotool; do
  [ -f "$prefix/$file" ] || fail "not installed: $file"
done
for program in memocast memotool; do
  sections=$(readelf -S -W "$prefix/bin/$program")
  if echo "$sections" | grep -q -e '\.debug_' -e '\.symtab'; then
    fail "not stripped: bin/$program"
  fi
done
status=0
"$prefix/bin/memocast" >/dev/null || status=$?
[ "$status" -eq 0 ] || fail "the installed memocast's help ended with $status"
[ ! -e "$build/tests" ] || fail "the tests were configured without GoogleTest"

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/memocast_*.deb)
listing=$(dpkg-deb -c "$deb")
for file in bin/memocast bin/memotool $docs share/bash-completion/completions/memotool; do
  echo "$listing" | grep -q " ./usr/$file\$" || fail "not in $deb: ./usr/$file"
done
# The .deb as Debian's own checker sees it: an error fails, the rest is shown.
if command -v lintian >/dev/null; then
  lintian --fail-on error --display-info "$deb" || fail "lintian found errors in $deb"
else
  fail "lintian is missing (./make.sh check-package installs it)"
fi
[ "$failed" -eq 0 ] || exit 1
echo "check-package: $deb and a stripped install without GoogleTest hold every file; lintian finds no error"
