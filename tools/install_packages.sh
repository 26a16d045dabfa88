#!/bin/sh
# Installs the Debian packages that the groups named need (tools/packages.txt) and that
# this machine lacks, without their recommended packages: as root, or through sudo.
# Prints the packages before it installs them; refuses, naming them, when it can do
# neither, and on a machine without apt-get names them and goes on only when none is
# missing. Usage: tools/install_packages.sh [--name NAME] GROUP...
# (NAME begins its lines; default install_packages.sh.)
set -eu
list="$(cd "$(dirname "$0")" && pwd)/packages.txt"
name=install_packages.sh
if [ "${1:-}" = --name ]; then
    name=$2
    shift 2
fi

# Whether clang++ links a libFuzzer target: its runtime is a package of its own.
fuzzer_links() {
    command -v clang++ >/dev/null 2>&1 || return 1
    dir=$(mktemp -d)
    echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' >"$dir/t.cpp"
    links=0
    clang++ -fsanitize=fuzzer "$dir/t.cpp" -o "$dir/t" >/dev/null 2>&1 || links=1
    rm -rf "$dir"
    return $links
}

# The packages of the groups GROUPS whose test fails here, each once.
missing() {
    found=""
    while read -r group package probe; do
        case $group in '' | '#'*) continue ;; esac
        case " $groups " in *" $group "*) ;; *) continue ;; esac
        case " $found " in *" $package "*) continue ;; esac
        eval "$probe" </dev/null >/dev/null 2>&1 || found="$found $package"
    done <"$list"
    echo "$found"
}

groups="$*"
for group in "$@"; do
    if ! grep -q "^$group[[:space:]]" "$list"; then
        echo "$name: no group $group in $list" >&2
        exit 2
    fi
done
need=$(missing)
[ -n "$need" ] || exit 0

if ! command -v apt-get >/dev/null 2>&1; then
    echo "$name: this machine has no apt-get: install these packages (Debian's names) and run again:$need" >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo >/dev/null 2>&1; then
    as_root=sudo
else
    echo "$name: cannot install$need: not root and no sudo; as root, run: apt-get install --no-install-recommends$need" >&2
    exit 1
fi
echo "$name: installing from Debian's archive:$need"
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $need
still=$(missing)
if [ -n "$still" ]; then
    echo "$name: still missing after the install:$still" >&2
    exit 1
fi
