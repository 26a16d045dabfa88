#!/bin/sh
# make demo: writes a fresh demo host, runs MEMOCAST against it as a sysop would,
# and shows what it posted. Usage: tools/demo.sh BUILD_DIR DEMO_DIR
set -eu
build=$(cd "${1:-build}" && pwd)
demo=${2:-demo}
case $demo in /*) ;; *) demo="$(pwd)/$demo" ;; esac

rm -rf "$demo"
"$build/memotool" demo "$demo"

# Drive C: of the host is the demo directory; ZUPATH names the host in DOS form.
export MEMOCAST_DRIVE_C="$demo"
export ZUPATH='C:\ZU'
log="$demo/ZU/LOGS/MEMOCAST.LOG"
before=0
if [ -f "$log" ]; then before=$(wc -l <"$log"); fi

# WORD as one word of a shell's command line: in single quotes unless it is plain.
word() {
    case $1 in
        *[!A-Za-z0-9/._-]*) printf "'%s'" "$(printf '%s' "$1" | sed "s/'/'\\\\''/g")" ;;
        *) printf '%s' "$1" ;;
    esac
}
d=$(word "$demo")
memocast=$(word "$build/memocast")
memotool=$(word "$build/memotool")

echo
# The lines shown name the programs by the paths that ran, so that they work as pasted.
echo "\$ cd $d && MEMOCAST_DRIVE_C=$d ZUPATH='C:\\ZU' $memocast /I"
status=0
(cd "$demo" && "$build/memocast" /I) || status=$?
# On a terminal memocast clears the screen first: say again what ran.
echo "(memocast /I, run in $demo with MEMOCAST_DRIVE_C=$demo ZUPATH='C:\\ZU': exit status $status)"
[ "$status" -eq 0 ] || exit "$status"

for base in GENERAL PRIVATE NETMAIL; do
    echo
    echo "\$ MEMOCAST_DRIVE_C=$d $memotool base list 'C:\\ZU\\MSGS\\$base'"
    "$build/memotool" base list "C:\\ZU\\MSGS\\$base"
done
echo
echo "\$ MEMOCAST_DRIVE_C=$d $memotool base show 'C:\\ZU\\MSGS\\GENERAL' 1"
"$build/memotool" base show 'C:\ZU\MSGS\GENERAL' 1
echo
echo "New lines of C:\\ZU\\LOGS\\MEMOCAST.LOG:"
tail -n "+$((before + 1))" "$log" | tr -d '\r'
