#!/usr/bin/env python3
"""make bench: MEMOCAST's figures beside their baselines, measured side by side in one
run, printed as one table and written into docs/PERFORMANCE.md.

Usage: run_bench.py BUILD_DIR [--short] [--tmpdir DIR]

BUILD_DIR is the release tree that make bench builds (build-bench/), with memocast,
memotool and the benchmark's own programs under bench/. Every posting figure is of
whole process runs, timed by bench/spawn_timer and taken as a median. --short runs
every measurement on small numbers, to show that the benchmark works; it prints the
table and writes it into BUILD_DIR/PERFORMANCE-short.md, never into docs/. The
trees and stores are made in a new directory under DIR (default /dev/shm where it
can be written, else the usual temporary directory) and removed at the end.
"""
import json
import os
import sqlite3
import platform
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DOC = os.path.join(SOURCE, "docs", "PERFORMANCE.md")
BEGIN_MARK = "<!-- make bench writes from here -->"
END_MARK = "<!-- make bench writes up to here -->"

# The numbers of each mode.
FULL = dict(single_runs=60, posters=[1, 2, 4, 8, 16], messages_each=50, concurrent_reps=5,
            size_groups=100, size_reps=3, size_single_runs=30, sizes=[0, 10000, 60000],
            scan_records=65535, scan_runs=21, adds=49000, lookups=1000000, store_reps=3,
            syscall_groups=1000, contention_posters=[2, 8, 32], contention_messages=40,
            contention_flush_us=9000, contention_reps=2, durability_groups=[100, 1000], durability_reps=5,
            new_file_files=6000, new_file_runs=15)
SHORT = dict(single_runs=10, posters=[1, 4], messages_each=5, concurrent_reps=1,
             size_groups=10, size_reps=1, size_single_runs=5, sizes=[0, 2000],
             scan_records=65535, scan_runs=3, adds=2000, lookups=20000, store_reps=1,
             syscall_groups=50, contention_posters=[2, 4], contention_messages=3,
             contention_flush_us=2000, contention_reps=1, durability_groups=[10], durability_reps=1,
             new_file_files=600, new_file_runs=3)

TEXT = ("Dear %F\n"
        "this message was posted by the benchmark of MEMOCAST. It carries a few lines\n"
        "of ordinary text, as a notice to a caller would:\n"
        "  files uploaded:       %RF\n"
        "  kilobytes uploaded:   %R\n"
        "  files downloaded:     %XF\n"
        "  kilobytes downloaded: %X\n"
        "The board is open every night from nine to six. Uploads are checked by the\n"
        "sysop within a day; new files are listed in the bulletins.\n"
        "Enjoy your stay,\n"
        "SYSOP\n")
CALLER = "SAM SAMPLE"   # the demo host's caller on line and addressee
RECORD_BYTES = 128      # a MESSAGE.CTL record


def fail(message):
    sys.stderr.write("run_bench: %s\n" % message)
    sys.exit(1)


class Host:
    """A demo host tree with the benchmark's message bases B01..B16, SIZE and SCAN."""

    BASES = ["B%02d" % n for n in range(1, 17)] + ["SIZE", "SCAN", "FLOOR"]

    def __init__(self, build, root):
        self.build = build
        self.root = root
        self.env = dict(os.environ, MEMOCAST_DRIVE_C=root, ZUPATH="C:\\ZU")
        self.memocast = os.path.join(build, "memocast")
        self.memotool = os.path.join(build, "memotool")
        self.minimal = os.path.join(build, "bench", "minimal_poster")
        self.timer = os.path.join(build, "bench", "spawn_timer")
        subprocess.run([self.memotool, "demo", root], check=True, stdout=subprocess.DEVNULL)
        areas = open(self.path("ZU/BBS/ZUMDIR.BBS"), newline="").read()
        for n, base in enumerate(self.BASES, start=10):
            areas += "%3d  Benchmark base %-18s^C:\\ZU\\MSGS\\%s\r\n" % (n, base, base)
            os.makedirs(self.path("ZU/MSGS/%s/ZUMSGS" % base))
            open(self.path("ZU/MSGS/%s/MESSAGE.CTL" % base), "wb").close()
        with open(self.path("ZU/BBS/ZUMDIR.BBS"), "w", newline="") as f:
            f.write(areas)
        with open(self.path("ZU/TEXTS/BENCH.TXT"), "w", newline="") as f:
            f.write(TEXT.replace("\n", "\r\n"))

    def path(self, relative):
        return os.path.join(self.root, relative)

    def reset(self, base):
        shutil.rmtree(self.path("ZU/MSGS/%s/ZUMSGS" % base))
        os.makedirs(self.path("ZU/MSGS/%s/ZUMSGS" % base))
        open(self.path("ZU/MSGS/%s/MESSAGE.CTL" % base), "wb").close()

    def options(self, name, bases):
        """Writes C:\\ZU\\NAME, one group for each base named, and returns NAME."""
        lines = []
        for base in bases:
            lines += ["C:\\ZU\\TEXTS\\BENCH.TXT|text file", "C:\\ZU\\MSGS\\%s|message base" % base,
                      "SYSOP|from", CALLER + "|to", "Benchmark message|subject", "PUB|privacy",
                      "000/000|net/node", "#|end of group"]
        with open(self.path("ZU/" + name), "w", newline="") as f:
            f.write("\r\n".join(lines) + "\r\n")
        return name

    def post_command(self, option_name):
        return [self.memocast, "/I" + option_name]

    def floor_command(self, option_name):
        return [self.minimal, self.root, self.path("ZU/" + option_name)]

    def timed(self, command, count, expect=0):
        """Each of COUNT runs of COMMAND in turn, in seconds."""
        out = subprocess.run([self.timer, "--expect", str(expect), str(count)] + command, cwd=self.root,
                             env=self.env, check=True, stdout=subprocess.PIPE, text=True).stdout
        return [int(line) / 1e9 for line in out.split()]

    def timed_together(self, commands):
        """The wall time of COMMANDS started at once, in seconds."""
        listing = self.path("together.lst")
        with open(listing, "w") as f:
            for command in commands:
                f.write("\t".join(command) + "\n")
        out = subprocess.run([self.timer, "--together", listing], cwd=self.root, env=self.env, check=True,
                             stdout=subprocess.PIPE, text=True).stdout
        return int(out.split()[0]) / 1e9

    def check(self, base, count):
        """memotool base check: the base is sound and holds COUNT messages."""
        out = subprocess.run([self.memotool, "base", "check", "C:\\ZU\\MSGS\\" + base], env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        found = re.match(r"sound: (\d+) messages", out.stdout)
        if out.returncode != 0 or not found or int(found.group(1)) != count:
            fail("base %s should be sound with %d messages: %s" % (base, count, out.stdout.strip()))

    def prefill(self, base, count, sender="SYSOP", last_sender="SYSOP", texts=True):
        """Writes COUNT messages into an empty BASE directly in the host's format: the
        128-byte records of MESSAGE.CTL and the numbered text files of ten blocks."""
        self.reset(base)
        records = bytearray()
        for number in range(1, count + 1):
            record = bytearray(128)
            struct.pack_into("<H", record, 1, number)
            who = last_sender if number == count else sender
            record[3:3 + len(who)] = who.encode()
            record[34:34 + len(CALLER)] = CALLER.encode()
            record[65:65 + 11] = b"Old message"
            record[96:104] = b" 1-01-26"
            record[107:112] = b"00:00"
            record[113] = 1
            records += record
        with open(self.path("ZU/MSGS/%s/MESSAGE.CTL" % base), "wb") as f:
            f.write(records)
        if not texts:
            return
        body = b"Hello SAM\r\nan old message of the pre-filled base.\r\n"
        for first in range(1, count + 1, 10):
            blocks = b"".join(b"\r\n\x18SOM%d\r\n" % ((n - 1) % 10) + body
                              for n in range(first, min(first + 10, count + 1)))
            with open(self.path("ZU/MSGS/%s/ZUMSGS/%05d.MES" % (base, (first - 1) // 10 + 1)), "wb") as f:
                f.write(blocks)


def median(values):
    return statistics.median(values)


def side_by_side(host, commands, rounds, runs):
    """Medians of COMMANDS, run in alternating rounds so that drift hits them alike."""
    times = [[] for _ in commands]
    for _ in range(rounds):
        for i, command in enumerate(commands):
            times[i] += host.timed(command, max(1, runs // rounds))
    return [median(t) for t in times]


def measure_single_run(host, mode):
    one = host.options("ONE.OPT", ["B01"])
    floor = host.options("FLOOR.OPT", ["FLOOR"])
    post, minimal = side_by_side(host, [host.post_command(one), host.floor_command(floor)], 5,
                                 mode["single_runs"])
    return dict(memocast=post, minimal=minimal)


def measure_concurrency(host, mode):
    """For each count of posters: the wall time of N posters of M messages each into
    one base, into N bases, and of one process posting the N*M into one base."""
    each = mode["messages_each"]
    rows = []
    for n in mode["posters"]:
        names = ["B%02d" % (i + 1) for i in range(n)]
        one_base = [host.options("P%02d.OPT" % i, ["B01"] * each) for i in range(n)]
        own_base = [host.options("Q%02d.OPT" % i, [names[i]] * each) for i in range(n)]
        single = host.options("ALL.OPT", ["B01"] * (n * each))
        times = dict(one_base=[], own_bases=[], one_process=[])
        for _ in range(mode["concurrent_reps"]):
            host.reset("B01")
            times["one_process"].append(host.timed(host.post_command(single), 1)[0])
            host.check("B01", n * each)
            host.reset("B01")
            times["one_base"].append(host.timed_together([host.post_command(o) for o in one_base]))
            host.check("B01", n * each)
            for base in names:
                host.reset(base)
            times["own_bases"].append(host.timed_together([host.post_command(o) for o in own_base]))
            for base in names:
                host.check(base, each)
        rows.append(dict(posters=n, messages=n * each, **{k: median(v) for k, v in times.items()}))
    host.reset("B01")
    return rows


def contended_posting(host, commands, base, flush_us, polling):
    """COMMANDS started at once, posting into BASE with every flush FLUSH_US slower
    (bench/lock_wait_shim); POLLING takes memocast's timers away, so that its lock
    waits ask again after pauses. The posters that failed, the longest wait for a
    lock of any of them, and the wall time."""
    report = host.path("waits.txt")
    if os.path.exists(report):
        os.remove(report)
    env = dict(host.env, LD_PRELOAD=os.path.join(host.build, "bench", "liblock_wait_shim.so"),
               BENCH_FLUSH_DELAY_US=str(flush_us), BENCH_WAIT_REPORT=report)
    if polling:
        env["BENCH_NO_TIMER"] = "1"
    host.reset(base)
    started = time.monotonic()
    posters = [subprocess.Popen(c, cwd=host.root, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
               for c in commands]
    failed = sum(1 for p in posters if p.wait() != 0)
    wall = time.monotonic() - started
    longest = max((int(line.split()[0]) / 1e9 for line in open(report)), default=0.0)
    return failed, longest, wall


def measure_contention(host, mode):
    """For each count of posters: N posters of M messages each into one base, with a
    slow flush injected: memocast waiting in the system's queue, memocast asking again
    after pauses (as before it blocked), and the minimal C poster's blocking waits."""
    each, flush = mode["contention_messages"], mode["contention_flush_us"]
    rows = []
    for n in mode["contention_posters"]:
        posts = [host.post_command(host.options("C%02d.OPT" % i, ["B01"] * each)) for i in range(n)]
        floors = [host.floor_command(host.options("F%02d.OPT" % i, ["FLOOR"] * each)) for i in range(n)]
        sides = dict(blocking=(posts, "B01", False), polling=(posts, "B01", True), floor=(floors, "FLOOR", False))
        row = dict(posters=n, messages=n * each)
        for _ in range(mode["contention_reps"]):
            for side, (commands, base, polling) in sides.items():
                failed, longest, wall = contended_posting(host, commands, base, flush, polling)
                if failed == 0:
                    host.check(base, n * each)
                old = row.get(side, dict(failed=0, longest=0.0, wall=[]))
                row[side] = dict(failed=old["failed"] + failed, longest=max(old["longest"], longest),
                                 wall=old["wall"] + [wall])
        rows.append(row)
    host.reset("B01")
    host.reset("FLOOR")
    return dict(flush_us=flush, messages_each=each, reps=mode["contention_reps"], rows=rows)


def measure_base_sizes(host, mode):
    """Per message in a run of many groups, and one one-message run, at each size."""
    groups = host.options("SIZE.OPT", ["SIZE"] * mode["size_groups"])
    one = host.options("SIZE1.OPT", ["SIZE"])
    rows = []
    for size in mode["sizes"]:
        host.prefill("SIZE", size)
        if size:
            host.check("SIZE", size)
        per_message = median(host.timed(host.post_command(groups), mode["size_reps"])) / mode["size_groups"]
        single = median(host.timed(host.post_command(one), mode["size_single_runs"]))
        posted = size + mode["size_reps"] * mode["size_groups"] + mode["size_single_runs"]
        host.check("SIZE", posted)
        rows.append(dict(size=size, per_message=per_message, single=single))
    host.reset("SIZE")
    return rows


def measure_scan(host, mode):
    """memocast /M over a control file whose one message from the caller is the last,
    beside a process that reads the file once in 64 KB blocks under the same lock."""
    host.prefill("SCAN", mode["scan_records"], last_sender=CALLER, texts=False)
    scan = [host.memocast, "/MC:\\ZU\\MSGS\\SCAN", "/AFF"]
    control = host.path("ZU/MSGS/SCAN/MESSAGE.CTL")
    times = [[], []]
    for _ in range(3):
        times[0] += host.timed(scan, max(1, mode["scan_runs"] // 3), expect=2)
        times[1] += host.timed([host.minimal, "--scan", control], max(1, mode["scan_runs"] // 3))
    return dict(memocast=median(times[0]), minimal=median(times[1]), records=mode["scan_records"])


def measure_stores(host, mode, work):
    """The record manager, GDBM, TDB and LMDB: adds and lookups in one process each."""
    out = os.path.join(work, "stores.json")
    subprocess.run([os.path.join(host.build, "bench", "store_bench"), "--dir", os.path.join(work, "stores"),
                    "--adds", str(mode["adds"]), "--lookups", str(mode["lookups"]),
                    "--benchmark_repetitions=%d" % mode["store_reps"], "--benchmark_out=" + out,
                    "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL)
    results = {}
    for b in json.load(open(out))["benchmarks"]:
        name = b["run_name"].split("/")[0]
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        if mode["store_reps"] > 1 and b.get("run_type") != "aggregate":
            continue
        results[name] = dict(seconds=b["real_time"] / 1e3, found=b.get("found"))
    found = {results[s + "_lookups"]["found"] for s in ("dram", "gdbm", "tdb", "lmdb")}
    if len(found) != 1:
        fail("the stores found different numbers of names: %s" % found)
    return results


def strace_calls(host, command):
    """System calls of one run of COMMAND: the total and the count of each call."""
    out = os.path.join(host.root, "strace.txt")
    subprocess.run(["strace", "-f", "-c", "-o", out] + command, cwd=host.root, env=host.env, check=True,
                   stdout=subprocess.DEVNULL)
    calls = {}
    for line in open(out):
        fields = line.split()
        if len(fields) >= 5 and fields[3].isdigit():
            calls[fields[-1]] = int(fields[3])
    return calls


def measure_syscalls(host, mode):
    if shutil.which("strace") is None:
        return None
    groups = mode["syscall_groups"]
    host.reset("B01")
    host.reset("FLOOR")
    post = strace_calls(host, host.post_command(host.options("CALLS.OPT", ["B01"] * groups)))
    floor = strace_calls(host, host.floor_command(host.options("FLOORC.OPT", ["FLOOR"] * groups)))
    host.check("B01", groups)
    host.check("FLOOR", groups)
    host.reset("B01")
    return dict(groups=groups, memocast=post, minimal=floor)


def disk_parent(build):
    """A directory on the disk that holds the checkout (the build tree is in it), for
    the figures that a flush makes differ from a file system in memory."""
    path = os.path.join(build, "bench-disk")
    os.makedirs(path, exist_ok=True)
    return path


def flushes(calls):
    return calls.get("fsync", 0) + calls.get("fdatasync", 0)


def sqlite_inserts(path, count, per_insert):
    """SQLite (synchronous FULL) taking COUNT rows of the benchmark's text in one
    transaction, or in one transaction each with PER_INSERT; seconds."""
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path, isolation_level=None)
    db.execute("PRAGMA synchronous=FULL")
    db.execute("CREATE TABLE messages (number INTEGER PRIMARY KEY, record BLOB, text TEXT)")
    started = time.perf_counter()
    if not per_insert:
        db.execute("BEGIN")
    for n in range(count):
        if per_insert:
            db.execute("BEGIN")
        db.execute("INSERT INTO messages VALUES (?, ?, ?)", (n + 1, bytes(128), TEXT))
        if per_insert:
            db.execute("COMMIT")
    if not per_insert:
        db.execute("COMMIT")
    seconds = time.perf_counter() - started
    db.close()
    return seconds


def measure_durability(hosts, mode):
    """For each file system: a run of N groups into one base, memocast beside the
    minimal C poster (which flushes each message's block and nothing else), their
    flushes counted, and SQLite taking as many rows as references."""
    rows = []
    for label, host in hosts:
        for groups in mode["durability_groups"]:
            post = host.post_command(host.options("D%d.OPT" % groups, ["B01"] * groups))
            floor = host.floor_command(host.options("DF%d.OPT" % groups, ["FLOOR"] * groups))
            times = [[], []]
            for _ in range(mode["durability_reps"]):
                for i, (base, command) in enumerate((("B01", post), ("FLOOR", floor))):
                    host.reset(base)
                    times[i] += host.timed(command, 1)
            host.check("B01", groups)
            counted = [None, None]
            if shutil.which("strace"):
                for i, (base, command) in enumerate((("B01", post), ("FLOOR", floor))):
                    host.reset(base)
                    counted[i] = flushes(strace_calls(host, command))
            db = host.path("sqlite.db")
            one = median([sqlite_inserts(db, groups, False) for _ in range(mode["durability_reps"])])
            each = sqlite_inserts(db, groups, True)
            rows.append(dict(fs=label, groups=groups, memocast=median(times[0]), minimal=median(times[1]),
                             memocast_flushes=counted[0], minimal_flushes=counted[1], sqlite_one=one,
                             sqlite_each=each))
            host.reset("B01")
            host.reset("FLOOR")
    return rows


def measure_new_text_file(hosts, mode):
    """A one-message run whose message starts a new text file, in a base of 10 text
    files and in one of many: the new file and its record are taken away after each."""
    rows = []
    one = None
    for label, host in hosts:
        one = host.options("NEWFILE.OPT", ["SIZE"])
        times = {}
        for files in (10, mode["new_file_files"]):
            host.prefill("SIZE", files * 10)
            runs = []
            for _ in range(mode["new_file_runs"]):
                runs += host.timed(host.post_command(one), 1)
                os.remove(host.path("ZU/MSGS/SIZE/ZUMSGS/%05d.MES" % (files + 1)))
                os.truncate(host.path("ZU/MSGS/SIZE/MESSAGE.CTL"), files * 10 * RECORD_BYTES)
            host.check("SIZE", files * 10)
            times[files] = median(runs)
        rows.append(dict(fs=label, few=times[10], many=times[mode["new_file_files"]], files=mode["new_file_files"]))
        host.reset("SIZE")
    return rows


def durability_lines(r, mode):
    """The durability table and the new text file's table."""
    count = lambda n: "" if n is None else str(n)
    out = ["", "### Durability: a run of N groups into one base, flushes counted (strace -f -c)", ""]
    out += markdown(["file system", "groups", "memocast", "its flushes", "minimal C poster", "its flushes",
                     "memocast / minimal", "SQLite, one transaction", "SQLite, one transaction an insert"],
                    [(d["fs"], str(d["groups"]), ms(d["memocast"]), count(d["memocast_flushes"]), ms(d["minimal"]),
                      count(d["minimal_flushes"]), "%.2fx" % (d["memocast"] / d["minimal"]), ms(d["sqlite_one"]),
                      ms(d["sqlite_each"])) for d in r["durability"]])
    out += ["", "memocast flushes, in each hold of a base's lock, each text file's blocks once, the"
            " directory once when a file was made, and `MESSAGE.CTL` once for all the hold's records; the minimal C poster flushes each block"
            " and the directory of a new file, never `MESSAGE.CTL`, so that its exit does not mean durable.",
            "", "### A one-message run that starts a new text file", ""]
    out += markdown(["file system", "10 text files in ZUMSGS", "text files", "many in ZUMSGS", "ratio"],
                    [(n["fs"], ms(n["few"]), f"{n['files']:,}", ms(n["many"]), "%.2fx" % (n["many"] / n["few"]))
                     for n in r["new_file"]])
    return out


def command_line(command):
    try:
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                              shell=isinstance(command, str)).stdout.strip()
    except OSError:
        return ""


def file_system(path):
    """The type of the file system that holds PATH (the last one mounted there)."""
    types = command_line(["findmnt", "-n", "-o", "FSTYPE", "-T", path]).split()
    return types[-1] if types else command_line(["stat", "-f", "-c", "%T", path])


def temporary_parent(given):
    """The directory the benchmark works in: the one given, else /dev/shm, a file
    system in memory, so that the figures are of the programs and not of the disk's
    flushes (which both sides of every ratio make alike), else the usual one."""
    if given:
        return given
    if os.path.isdir("/dev/shm") and os.access("/dev/shm", os.W_OK):
        return "/dev/shm"
    return tempfile.gettempdir()


def machine(build, work):
    cpu = ""
    for line in open("/proc/cpuinfo"):
        if line.startswith("model name"):
            cpu = line.split(":", 1)[1].strip()
            break
    memory = ""
    for line in open("/proc/meminfo"):
        if line.startswith("MemTotal"):
            memory = "%.1f GiB" % (int(line.split()[1]) / 1024 / 1024)
    compiler = ""
    cache = os.path.join(build, "CMakeCache.txt")
    for line in open(cache):
        if line.startswith("CMAKE_CXX_COMPILER:"):
            compiler = command_line([line.split("=", 1)[1].strip(), "--version"]).splitlines()[0]
    return [("CPU", cpu), ("cores", str(os.cpu_count())), ("memory", memory),
            ("file system of the temporary directory", "%s (%s)" % (file_system(work), os.path.dirname(work))),
            ("kernel", platform.release()), ("compiler", compiler + ", -O2, static C++ runtime"),
            ("load average at the start (1, 5, 15 min)", " ".join(open("/proc/loadavg").read().split()[:3])),
            ("source measured", command_line(["git", "-C", SOURCE, "describe", "--always", "--dirty"]))]


# ---- the table

def ms(seconds):
    return "%.2f ms" % (seconds * 1e3)


def us(seconds):
    return "%.2f us" % (seconds * 1e6)


def s(seconds):
    return "%.2f s" % seconds if seconds >= 1 else ms(seconds)


def verdict(ratio, limit):
    return "met" if ratio <= limit else "not met"


def rows_of(r, mode):
    rows = []
    top = r["concurrency"][-1]
    n, total = top["posters"], top["messages"]
    rate = lambda t: "%.0f msg/s" % (total / t)
    ratio = top["one_base"] / top["one_process"]
    rows.append(("%d posters x %d messages into one base" % (n, mode["messages_each"]),
                 "%s (%s)" % (s(top["one_base"]), rate(top["one_base"])),
                 "one process posting the %d: %s (%s)" % (total, s(top["one_process"]), rate(top["one_process"])),
                 ratio, "within 3x", verdict(ratio, 3)))
    ratio = top["own_bases"] / top["one_process"]
    rows.append(("%d posters on %d separate bases" % (n, n), "%s (%s)" % (s(top["own_bases"]), rate(top["own_bases"])),
                 "the same one process: %s" % s(top["one_process"]), ratio, "within 2x", verdict(ratio, 2)))
    single = r["single"]
    ratio = single["memocast"] / single["minimal"]
    rows.append(("one posting run, 1 message, addressee looked up", ms(single["memocast"]),
                 "minimal C poster: %s" % ms(single["minimal"]), ratio, "within 1.2x", verdict(ratio, 1.2)))
    calls = r["syscalls"]
    if calls:
        per = calls["memocast"]["total"] / calls["groups"]
        floor = calls["minimal"]["total"] / calls["groups"]
        rows.append(("system calls per message in a %d-group run" % calls["groups"], "%.1f" % per,
                     "minimal C poster: %.1f" % floor, per / floor, "at most 30", "met" if per <= 30 else "not met"))
    else:
        rows.append(("system calls per message", "not measured: strace is not installed", "", None, "at most 30", ""))
    top = r["contention"]["rows"][-1]
    blocking, floor = top["blocking"], top["floor"]
    ratio = blocking["longest"] / floor["longest"]
    rows.append(("%d posters into one base, flush %.0f ms slower: longest lock wait, failed posters" %
                 (top["posters"], r["contention"]["flush_us"] / 1e3), "%s, %d failed" % (s(blocking["longest"]),
                                                                                      blocking["failed"]),
                 "minimal C poster's blocking waits: %s; memocast polling: %s, %d failed" %
                 (s(floor["longest"]), s(top["polling"]["longest"]), top["polling"]["failed"]), ratio,
                 "0 failed, within 2x", "met" if blocking["failed"] == 0 and ratio <= 2 else "not met"))
    sizes = r["sizes"]
    empty, largest = sizes[0], sizes[-1]
    ratio = largest["per_message"] / empty["per_message"]
    rows.append(("time per message at %s messages in the base (%d-group run)" % (f"{largest['size']:,}",
                                                                                 mode["size_groups"]),
                 us(largest["per_message"]), "empty base: %s" % us(empty["per_message"]), ratio,
                 "within 1.2x", verdict(ratio, 1.2)))
    scan = r["scan"]
    ratio = scan["memocast"] / scan["minimal"]
    rows.append(("/M scan of a %s-record MESSAGE.CTL (caller's message last)" % f"{scan['records']:,}",
                 ms(scan["memocast"]), "one read of the file in 64 KB blocks: %s" % ms(scan["minimal"]), ratio,
                 "within 2x", verdict(ratio, 2)))
    st = r["stores"]
    adds = lambda name: st[name + "_adds"]["seconds"]
    ratio = adds("dram") / adds("gdbm")
    rows.append(("%s user adds in one process" % f"{mode['adds']:,}", s(adds("dram")),
                 "GDBM %s, TDB %s, LMDB %s" % (s(adds("gdbm")), s(adds("tdb")), s(adds("lmdb"))), ratio,
                 "within 3x of GDBM", verdict(ratio, 3)))
    look = lambda name: st[name + "_lookups"]["seconds"] / mode["lookups"]
    ratio = look("dram") / look("gdbm")
    rows.append(("one lookup in a %s-user file (%s lookups, 1 in 5 absent)" % (f"{mode['adds']:,}",
                                                                               f"{mode['lookups']:,}"),
                 us(look("dram")), "GDBM %s, TDB %s, LMDB %s" % (us(look("gdbm")), us(look("tdb")), us(look("lmdb"))),
                 ratio, "within 3x of GDBM", verdict(ratio, 3)))
    return rows


def markdown(header, rows):
    lines = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    for row in rows:
        lines.append("| " + " | ".join(row) + " |")
    return lines


def report(r, mode, short, seconds):
    rows = [(w, m, b, "" if q is None else "%.2fx" % q, g, v) for w, m, b, q, g, v in rows_of(r, mode)]
    out = ["Measured by `make bench%s` on %s in %.0f s." % (" BENCH_SHORT=1" if short else "",
                                                            time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime()), seconds),
           "", "### Machine", ""]
    out += markdown(["what", "value"], r["machine"])
    out += ["", "### Ratios, each measured side by side in this run", ""]
    out += markdown(["what", "MEMOCAST", "baseline in the same run", "ratio", "goal", "goal met"], rows)
    out += ["", "### Concurrent posters, %d messages each (wall time, messages per second)" % mode["messages_each"], ""]
    conc = []
    for c in r["concurrency"]:
        rate = lambda t: "%s, %.0f/s" % (s(t), c["messages"] / t)
        conc.append((str(c["posters"]), str(c["messages"]), rate(c["one_base"]), rate(c["own_bases"]),
                     rate(c["one_process"]), "%.2fx" % (c["one_base"] / c["one_process"]),
                     "%.2fx" % (c["own_bases"] / c["one_process"])))
    out += markdown(["posters", "messages", "one base", "separate bases", "one process, one base",
                     "one base / one process", "separate / one process"], conc)
    cont = r["contention"]
    out += ["", "### Contention: posters of %d messages each into one base, every flush %.0f ms slower "
            "(longest lock wait of any poster, failed posters; over %d trials)" %
            (cont["messages_each"], cont["flush_us"] / 1e3, cont["reps"]), ""]
    side = lambda c: "%s, %d failed (%s)" % (s(c["longest"]), c["failed"], s(median(c["wall"])))
    out += markdown(["posters", "memocast, blocking waits (wall time)", "memocast, polling waits",
                     "minimal C poster, blocking waits", "blocking / floor"],
                    [(str(c["posters"]), side(c["blocking"]), side(c["polling"]), side(c["floor"]),
                      "%.2fx" % (c["blocking"]["longest"] / c["floor"]["longest"])) for c in cont["rows"]])
    out += ["", "### Base sizes", ""]
    first = r["sizes"][0]
    out += markdown(["messages in the base", "per message, %d-group run" % mode["size_groups"], "ratio to the empty base",
                     "one 1-message run", "ratio to the empty base"],
                    [(f"{z['size']:,}", us(z["per_message"]), "%.2fx" % (z["per_message"] / first["per_message"]),
                      ms(z["single"]), "%.2fx" % (z["single"] / first["single"])) for z in r["sizes"]])
    if r["syscalls"]:
        calls = r["syscalls"]
        names = set(calls["memocast"]) | set(calls["minimal"])
        top = sorted(((name, calls["memocast"].get(name, 0)) for name in names),
                     key=lambda kv: (kv[0] == "total", -kv[1], -calls["minimal"].get(kv[0], 0), kv[0]))
        out += ["", "### System calls per message, %d-group run (strace -f -c, start-up included)" % calls["groups"],
                ""]
        out += markdown(["call", "memocast", "minimal C poster"],
                        [(name, "%.2f" % (count / calls["groups"]),
                          "%.2f" % (calls["minimal"].get(name, 0) / calls["groups"])) for name, count in top])
    else:
        out += ["", "System calls were not counted: strace is not installed (bench/setup.sh installs it)."]
    out += durability_lines(r, mode)
    out += ["", "### Stores (median of %d)" % mode["store_reps"], ""]
    st = r["stores"]
    out += markdown(["store", "%s adds" % f"{mode['adds']:,}", "per add", "per lookup"],
                    [(label, s(st[k + "_adds"]["seconds"]), us(st[k + "_adds"]["seconds"] / mode["adds"]),
                      us(st[k + "_lookups"]["seconds"] / mode["lookups"]))
                     for k, label in (("dram", "record manager"), ("gdbm", "GDBM"), ("tdb", "TDB"),
                                      ("lmdb", "LMDB"))])
    return out


def write_doc(path, lines):
    """Puts LINES between the marks of the document, keeping the text around them."""
    text = open(path).read() if os.path.exists(path) else BEGIN_MARK + "\n" + END_MARK + "\n"
    if BEGIN_MARK not in text or END_MARK not in text:
        fail("%s lacks the marks between which the figures go" % path)
    head, rest = text.split(BEGIN_MARK, 1)
    tail = rest.split(END_MARK, 1)[1]
    with open(path, "w") as f:
        f.write(head + BEGIN_MARK + "\n" + "\n".join(lines) + "\n" + END_MARK + tail)


def main():
    args = sys.argv[1:]
    short = "--short" in args
    args = [a for a in args if a != "--short"]
    given = None
    if len(args) == 3 and args[1] == "--tmpdir":
        given = args.pop(2)
        args.pop(1)
    if len(args) != 1:
        fail("usage: run_bench.py BUILD_DIR [--short] [--tmpdir DIR]")
    build = os.path.abspath(args[0])
    mode = SHORT if short else FULL
    started = time.time()
    work = tempfile.mkdtemp(prefix="memocast-bench-", dir=temporary_parent(given))
    try:
        host = Host(build, os.path.join(work, "host"))
        r = {"machine": machine(build, work)}
        steps = [("one posting run beside the minimal C poster", "single", lambda: measure_single_run(host, mode)),
                 ("concurrent posters", "concurrency", lambda: measure_concurrency(host, mode)),
                 ("posters contending for one base", "contention", lambda: measure_contention(host, mode)),
                 ("base sizes", "sizes", lambda: measure_base_sizes(host, mode)),
                 ("/M scan", "scan", lambda: measure_scan(host, mode)),
                 ("record manager, GDBM, TDB, LMDB", "stores", lambda: measure_stores(host, mode, work)),
                 ("system calls", "syscalls", lambda: measure_syscalls(host, mode))]
        disk = Host(build, os.path.join(tempfile.mkdtemp(prefix="memocast-bench-", dir=disk_parent(build)), "host"))
        hosts = [(file_system(work), host), (file_system(disk.root), disk)]
        steps += [("runs of many groups on %s and %s, flushes counted" % (hosts[0][0], hosts[1][0]), "durability",
                   lambda: measure_durability(hosts, mode)),
                  ("a one-message run that starts a text file", "new_file", lambda: measure_new_text_file(hosts, mode))]
        for title, key, step in steps:
            sys.stderr.write("bench: %s...\n" % title)
            r[key] = step()
    finally:
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(disk_parent(build), ignore_errors=True)
    lines = report(r, mode, short, time.time() - started)
    print("\n".join(lines))
    target = os.path.join(build, "PERFORMANCE-short.md") if short else DOC
    if short and not os.path.exists(target):
        open(target, "w").write(BEGIN_MARK + "\n" + END_MARK + "\n")
    write_doc(target, lines)
    sys.stderr.write("bench: the table is in %s\n" % target)


if __name__ == "__main__":
    main()
