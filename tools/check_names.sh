#!/bin/sh
# Fails when the code holds an upper-case identifier that is neither a macro nor one
# of the design's names in docs/design_names.txt (see docs/ARCHITECTURE.md, Names).
exec python3 "$(dirname "$0")/check_names.py" "$@"
