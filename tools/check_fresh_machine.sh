#!/bin/sh
# The README's set-up on a brand-new machine: makes a new minbase Debian 12 root that
# holds only git and ca-certificates (debootstrap, from the Debian mirror of this
# machine's apt sources; debootstrap is installed when missing), clones this checkout's
# commit into it, runs the two commands of the README's first block as they stand there,
# as root in the clone, and checks that both end with 0 and that the demo showed its
# postings. The root is removed at the end, its mounts undone first, whatever happened.
# Where no root can be made here at all (not root, no Debian mirror) it says so and
# skips. Usage: tools/check_fresh_machine.sh (from anywhere in the checkout)
set -eu
cd "$(dirname "$0")/.."
name=check-fresh-machine
say() { echo "$name: $*"; }
skip() {
    say "skipped: $*"
    exit 0
}

[ "$(id -u)" -eq 0 ] || skip "making a root with debootstrap and entering it needs root"

# The apt sources as "URI SUITE" lines, one-line and deb822 forms alike.
sources() {
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed 's/\[[^]]*\]//' "$file" | awk '$1 == "deb" { print $2, $3 }'
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        awk '
            function flush(   n, m, i, j, u, s) {
                if (types ~ /(^| )deb( |$)/ && enabled != "no") {
                    n = split(uris, u, " "); m = split(suites, s, " ")
                    for (i = 1; i <= n; i++) for (j = 1; j <= m; j++) print u[i], s[j]
                }
                types = uris = suites = enabled = ""
            }
            /^[ \t]*#/ { next }
            /^[ \t]*$/ { flush(); next }
            { key = tolower($1); $1 = "" }
            key == "types:" { types = $0 }
            key == "uris:" { uris = $0 }
            key == "suites:" { suites = $0 }
            key == "enabled:" { enabled = tolower($2) }
            END { flush() }' "$file"
    done
}
# A source of Debian 12 itself, else any Debian archive (it carries bookworm too).
mirror=$(sources | awk '$2 == "bookworm" { print $1; exit }')
[ -n "$mirror" ] || mirror=$(sources | awk '$1 ~ /\/debian\/?$/ { print $1; exit }')
[ -n "$mirror" ] || skip "this machine's apt sources name no Debian mirror to make a Debian 12 root from"

commit=$(git rev-parse HEAD)
# The README's first block: its command lines (blank lines and comment lines aside).
commands=$(awk '
    /^```/ { if (inside) exit; inside = 1; next }
    inside && !/^[ \t]*(#|$)/ { print }' README.md)
count=$(printf '%s\n' "$commands" | grep -c .) || true
if [ "$count" -ne 2 ]; then
    say "the README's first block holds $count commands, not the two that set up a fresh machine:"
    printf '%s\n' "$commands"
    exit 1
fi

sh tools/install_packages.sh --name "$name" fresh

work=$(mktemp -d /var/tmp/memocast-fresh.XXXXXX)
work=$(cd "$work" && pwd -P)  # as the processes' roots read in /proc
root=$work/root
mounted=""
# Every process still running in the root was started here, by the commands: they go
# first, then the mounts, innermost first; the root is removed only when nothing is
# mounted under it any more.
cleanup() {
    status=$?
    set +e
    for proc in /proc/[0-9]*; do
        [ "$(readlink "$proc/root" 2>/dev/null)" = "$root" ] && kill -KILL "${proc#/proc/}" 2>/dev/null
    done
    for point in $mounted; do
        umount "$point" 2>/dev/null || umount -l "$point"
    done
    if awk -v root="$root" '$2 == root || index($2, root "/") == 1 { found = 1 } END { exit !found }' /proc/mounts; then
        say "left $work: something is still mounted under it"
        status=1
    else
        rm -rf --one-file-system "$work"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

start=$(date +%s)
say "a new minbase Debian 12 root with git and ca-certificates, from $mirror, in $root"
if ! timeout 1200 debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror" \
        >"$work/debootstrap.log" 2>&1; then
    tail -n 30 "$work/debootstrap.log"
    say "debootstrap failed"
    exit 1
fi
mount -t proc proc "$root/proc"
mounted="$root/proc"
# A terminal device and shared memory of the root's own, nothing of this machine's /dev.
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
mounted="$root/dev/pts $mounted"
rm -f "$root/dev/ptmx"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
mounted="$root/dev/shm $mounted"

clone=/root/memocast
git clone -q --no-hardlinks . "$root$clone"
git -C "$root$clone" checkout -q --detach "$commit"
say "commit $(git rev-parse --short HEAD) cloned into $clone, ready after $(($(date +%s) - start)) s"

# Each command as typed into root's shell in the clone, with a fresh login's environment
# and no standard input.
n=0
printf '%s\n' "$commands" >"$work/commands"
while IFS= read -r command; do
    n=$((n + 1))
    say "\$ $command"
    began=$(date +%s)
    status=0
    timeout 2700 chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LOGNAME=root USER=root SHELL=/bin/bash \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        /bin/bash -c "cd $clone && $command" </dev/null >"$work/out.$n" 2>&1 || status=$?
    took=$(($(date +%s) - began))
    if [ "$status" -ne 0 ]; then
        tail -n 60 "$work/out.$n"
        say "FAILED: \`$command\` ended with $status after $took s"
        exit 1
    fi
    # What a reader sees at the end: the postings, or the test runs' summaries.
    grep -E '^ *[0-9]+ - | Sent$|tests passed|tests failed' "$work/out.$n" || true
    say "\`$command\` ended with 0 after $took s"
done <"$work/commands"

# The demo's command is the first: its listings and log lines show the three postings.
if [ "$(grep -c '^     1 - ' "$work/out.1")" -ne 3 ] || [ "$(grep -c ' Sent$' "$work/out.1")" -ne 3 ]; then
    say "FAILED: the first command did not show the demo's three postings"
    exit 1
fi
say "both commands of the README set up and ran on a fresh Debian 12 root in $(($(date +%s) - start)) s"
