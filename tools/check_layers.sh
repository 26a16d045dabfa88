#!/bin/sh
# Fails when a file under src/<folder>/ includes a header its folder's library does not
# link: a folder may include its own headers and those of the folders whose libraries
# it links, directly or through them, as src/CMakeLists.txt declares them
# (memocast_layer(NAME DIR DEPS...)). A quoted include that climbs with ".." is refused,
# and so is one of a folder that is no layer. An include without a folder names a
# header generated for the file's own library.
set -eu
cd "$(dirname "$0")/../src"

# One line a layer folder: the folder, then every folder it may include.
reach=$(sed -n 's/^memocast_layer(\([^)]*\)).*/\1/p' CMakeLists.txt | awk '
    { folder[$1] = $2; links[$2] = ""; for (i = 3; i <= NF; i++) links[$2] = links[$2] " " $i }
    END {
        for (start in links) {
            delete seen; seen[start] = 1; todo = links[start]
            while (todo != "") {
                n = split(todo, libs, " "); todo = ""
                for (i = 1; i <= n; i++) {
                    d = folder[libs[i]]
                    if (d == "") { print "?" libs[i]; continue }
                    if (d in seen) continue
                    seen[d] = 1; todo = todo " " links[d]
                }
            }
            line = start; for (d in seen) if (d != start) line = line " " d
            print line
        }
    }')
if echo "$reach" | grep -q '^?'; then
    echo "src/CMakeLists.txt links a library that is no layer:$(echo "$reach" | sed -n 's/^?/ /p')"
    exit 1
fi

status=0
for file in $(find . -name '*.h' -o -name '*.cpp' | sort); do
    layer=$(echo "$file" | cut -d/ -f2)
    allowed=$(echo "$reach" | awk -v l="$layer" '$1 == l')
    if [ -z "$allowed" ]; then
        echo "$file: folder $layer is not a layer of src/CMakeLists.txt"
        status=1
        continue
    fi
    for header in $(sed -n 's@^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*@\1@p' "$file" | sort -u); do
        case "$header" in
            *..*) echo "$file: includes $header, which climbs with .."; status=1; continue ;;
            */*) used=${header%%/*} ;;
            *) continue ;;
        esac
        case " $allowed " in
            *" $used "*) ;;
            *) echo "$file: $layer includes $header, but its library does not link $used"; status=1 ;;
        esac
    done
done
[ "$status" -eq 0 ] && echo "layers: every include is of a linked layer"
exit "$status"
