#!/bin/sh
# make fuzz: runs every fuzz target of the fuzz build BUILD for SECONDS from a scratch
# copy of its seed corpus (tests/fuzz/corpus/<target>/), so that the inputs a run
# adds never land in the repository. A crash, leak, hang or sanitizer report fails the
# target; its input is kept as BUILD/fuzz-findings/<target>/crash-... (or leak-,
# timeout-, oom-) with the target's log beside it. The pass fails when any target did.
set -u
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
findings="$build/fuzz-findings"
mkdir -p "$findings"

failed=""
for corpus in "$root"/tests/fuzz/corpus/*/; do
    target=$(basename "$corpus")
    program="$build/fuzz_$target"
    log="$findings/$target.log"
    rm -rf "$findings/$target"
    mkdir -p "$findings/$target"
    scratch=$(mktemp -d)
    cp "$corpus"* "$scratch"/
    # Inputs up to 8 KiB hold the largest seed, a pair of the demo's user file.
    UBSAN_OPTIONS=print_stacktrace=1 "$program" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="$findings/$target/" "$scratch" >"$log" 2>&1
    status=$?
    rm -rf "$scratch"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    if [ "$status" -eq 0 ]; then
        echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, no finding"
    else
        echo "fuzz $target: FAILED (exit $status); its log is $log"
        tail -n 60 "$log"
        ls -d "$findings/$target"/* 2>/dev/null
        failed="$failed $target"
    fi
done

if [ -n "$failed" ]; then
    echo "fuzz: findings in$failed"
    exit 1
fi
