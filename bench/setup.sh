#!/bin/sh
# make bench's own setup: the benchmark-only libraries it compares the record manager
# with, Google Benchmark and strace (the bench group of tools/packages.txt), installed
# from Debian's archive when missing. None of them is linked into memocast or memotool.
set -eu
exec sh "$(dirname "$0")/../tools/install_packages.sh" --name "make bench" bench
