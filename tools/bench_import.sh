#!/bin/sh
# Times memotool users import of N generated users (default 10000) into a new pair in a
# temporary directory: a benchmark to run by hand, not a test.
#   sh tools/bench_import.sh [BUILD_DIR] [N]
set -e
build=${1:-build}
count=${2:-10000}
tool=$(cd "$build" && pwd)/memotool
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
awk -v n="$count" 'BEGIN { print "name,level,caller-no,upload-k"; for (i = 1; i <= n; i++) printf "User %d,B,%d,%d\n", i, i, i % 1000 }' >"$dir/users.csv"
"$tool" users create "$dir" >/dev/null
start=$(date +%s.%N)
"$tool" users import "$dir" "$dir/users.csv"
end=$(date +%s.%N)
awk -v n="$count" -v s="$start" -v e="$end" 'BEGIN { printf "%d users imported in %.3f s\n", n, e - s }'
