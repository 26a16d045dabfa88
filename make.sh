#!/bin/sh
# make, on a machine that may lack what it needs: installs the Debian packages that the
# make targets named need and this machine lacks (tools/packages.txt, without recommended
# packages; as root or through sudo), then runs make with the same arguments.
#   ./make.sh demo     the demo: a demo host, a posting run, what it posted
#   ./make.sh test     every test, in a normal and in a sanitizer build
set -eu
cd "$(dirname "$0")"
groups=build
for word in "$@"; do
    case $word in
        test | test-normal | test-asan) groups="$groups test" ;;
        package | check-package) groups="$groups package" ;;
        fuzz) groups="$groups fuzz" ;;
        test-interop) groups="$groups interop" ;;
        bench) groups="$groups bench" ;;
    esac
done
# shellcheck disable=SC2086
sh tools/install_packages.sh --name make.sh $groups
exec make "$@"
