#!/bin/sh
# make bench's own setup: the benchmark-only libraries it compares the record manager
# with, Google Benchmark and strace, installed from Debian's archive when missing.
# None of them is linked into memocast or memotool.
set -eu
need=""
[ -f /usr/include/benchmark/benchmark.h ] || need="$need libbenchmark-dev"
[ -f /usr/include/gdbm.h ] || need="$need libgdbm-dev"
[ -f /usr/include/tdb.h ] || need="$need libtdb-dev"
[ -f /usr/include/lmdb.h ] || need="$need liblmdb-dev"
command -v pkg-config >/dev/null || need="$need pkg-config"
command -v strace >/dev/null || need="$need strace"
[ -n "$need" ] || exit 0
as_root="env DEBIAN_FRONTEND=noninteractive"
[ "$(id -u)" -eq 0 ] || as_root="sudo DEBIAN_FRONTEND=noninteractive"
$as_root apt-get update
# shellcheck disable=SC2086
$as_root apt-get install -y $need
