#!/bin/sh
# Fails when a file under src/ includes a header of a layer above its own, or of
# another layer at the same height. The layers, bottom first; memotool and the
# driver are two programs at the top, beside each other.
set -eu
cd "$(dirname "$0")/../src"

rank() {
    case "$1" in
        platform) echo 0 ;; support) echo 1 ;; dram) echo 2 ;; host) echo 3 ;;
        run) echo 4 ;; users) echo 5 ;; posting) echo 6 ;; driver | memotool) echo 7 ;;
        *) echo "unknown" ;;
    esac
}

status=0
for file in $(find . -name '*.h' -o -name '*.cpp' | sort); do
    layer=$(echo "$file" | cut -d/ -f2)
    own=$(rank "$layer")
    if [ "$own" = unknown ]; then
        echo "$file: folder $layer is not a known layer"
        status=1
        continue
    fi
    for used in $(sed -n 's@^#include "\([a-z_]*\)/.*"@\1@p' "$file" | sort -u); do
        [ "$used" = "$layer" ] && continue
        theirs=$(rank "$used")
        if [ "$theirs" = unknown ] || [ "$theirs" -ge "$own" ]; then
            echo "$file: $layer includes $used, which is not below it"
            status=1
        fi
    done
done
[ "$status" -eq 0 ] && echo "layers: every include points down"
exit "$status"
