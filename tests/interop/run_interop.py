#!/usr/bin/env python3
"""make test-interop: MEMOCAST and memotool beside a real smbd that serves demo host
trees to real SMB1 and SMB2 clients, the way DOS nodes reach the host over a file
server. The share uses contrib/samba/memocast-share.conf verbatim.

Usage: run_interop.py BUILD_DIR. Prints one line per case and closes with
"N passed, N failed"; exits 1 on any failure. Where smbd cannot start at all the run
is skipped (exit 0) with a line that says why."""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

sys.dont_write_bytecode = True  # nothing written into the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
SHARE_SETTINGS = os.path.join(REPO, "contrib", "samba", "memocast-share.conf")
sys.path.insert(0, HERE)

from samba_server import SambaServer, SambaUnavailable  # noqa: E402

try:
    import smb_client as smb  # noqa: E402
except ImportError as error:
    print("interop: the SMB client needs impacket (Debian package python3-impacket): %s" % error)
    print("0 passed, 1 failed")
    sys.exit(1)

# strace shows when MEMOCAST meets a node's lock, so that the node lets go only then.
if shutil.which("strace") is None:
    print("interop: the lock cases watch MEMOCAST through strace (Debian package strace)")
    print("0 passed, 1 failed")
    sys.exit(1)

# The posters' retry budget for a base and the log: as long as 20 pauses of 9 timer
# ticks (about 9.9 s). A lock let go is had within a few tens of milliseconds, so a
# run whose lock was released ends well within AFTER_RELEASE_S.
BASE_BUDGET_S = 20 * 9 / 18.2
AFTER_RELEASE_S = 2.0
# A node lets its lock go once MEMOCAST waits for it: it has been refused the lock and
# has begun a blocking request for it (F_OFD_SETLKW, which strace shows as soon as it
# starts), or, where it asks again after pauses instead, it has been refused this often.
REFUSALS_SEEN = 3
WHOLE_FILE = 0x7FFFFFFF
RECORD = 128
USER_REGION = (0, 512)
GENERAL = ("ZU", "MSGS", "GENERAL")
RUN_LIMIT_S = 60

# The lock requests a node can send: (label, client class, lock, unlock).
LOCKERS = [
    ("SMB1 LOCK_BYTE_RANGE", smb.Smb1Client, "lock", "unlock"),
    ("SMB1 LOCKING_ANDX", smb.Smb1Client, "lock_andx", "unlock_andx"),
    ("SMB2 LOCK", smb.Smb2Client, "lock", "unlock"),
]
SMB1_CORE, SMB1_ANDX, SMB2_LOCK = LOCKERS


def expect(condition, message):
    if not condition:
        raise AssertionError(message)


class Host:
    """A demo host tree written by memotool into a directory of a share."""

    def __init__(self, suite, share, name, write=True):
        self.suite = suite
        self.name = name
        self.root = os.path.join(suite.shares[share][0], name)
        if write:
            suite.memotool("demo", self.root)

    def read(self, *names):
        with open(self.local(*names), "rb") as f:
            return f.read()

    def local(self, *names):
        return os.path.join(self.root, *names)

    def remote(self, *names):
        """The path a client sends, relative to the share."""
        return "\\".join((self.name,) + names)

    def env(self):
        return dict(os.environ, MEMOCAST_DRIVE_C=self.root, ZUPATH="C:\\ZU")

    def memocast(self, *args):
        return subprocess.Popen([self.suite.memocast_bin] + list(args), cwd=self.root,
                                env=self.env(), stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)

    def memocast_traced(self, *args):
        """memocast run under strace: its output on standard output as memocast's, its
        lock requests (with the paths of their files) on standard error, unbuffered."""
        return subprocess.Popen(["strace", "-qq", "-y", "-e", "trace=fcntl", self.suite.memocast_bin]
                                + list(args), cwd=self.root, env=self.env(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                stdin=subprocess.DEVNULL, bufsize=0)

    def tool(self, *args):
        return self.suite.memotool(*args, env=self.env(), check=False)

    def check_base(self, *names):
        run = self.tool("base", "check", "C:\\" + "\\".join(names))
        expect(run.returncode == 0 and run.stdout.startswith("sound:"),
               "base check of %s: %s" % ("\\".join(names), run.stdout.strip()))

    def records(self, *names):
        return self.read(*(names + ("MESSAGE.CTL",)))

    def level(self, name):
        run = self.tool("users", "show", "C:\\ZU\\LAN", name)
        for line in run.stdout.splitlines():
            if line.startswith("level:"):
                return line.split()[1]
        raise AssertionError("users show %s: %s" % (name, run.stdout.strip()))

    def snapshot(self):
        files = {}
        for top, _, names in os.walk(self.root):
            for name in names:
                path = os.path.join(top, name)
                with open(path, "rb") as f:
                    files[os.path.relpath(path, self.root)] = f.read()
        return files


def finish(process, limit=RUN_LIMIT_S):
    """(exit status, output) of a run that must end within LIMIT seconds."""
    try:
        output, _ = process.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        process.kill()
        output, _ = process.communicate()
        raise AssertionError("still running after %d s: %r" % (limit, output[-300:]))
    return process.returncode, output.decode("cp437")


def wait_for_refused_locks(process, name, count=REFUSALS_SEEN, limit=RUN_LIMIT_S):
    """Reads what strace reports of PROCESS (memocast_traced) until it waits for the lock
    on a file named NAME: a request refused and a blocking one begun, or COUNT requests
    refused, within LIMIT seconds."""
    deadline = time.monotonic() + limit
    suffix = ("/%s>" % name).encode()
    refused, pending = 0, b""
    fd = process.stderr.fileno()
    while refused < count and not (refused and suffix in pending and b"F_OFD_SETLKW" in pending):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise AssertionError("MEMOCAST was refused the lock on %s %d times in %d s"
                                 % (name, refused, limit))
        chunk = os.read(fd, 65536)
        if not chunk:
            raise AssertionError("MEMOCAST ended while the lock was held: %r" % (finish(process),))
        lines = (pending + chunk).split(b"\n")
        pending = lines.pop()
        refused += sum(1 for line in lines if suffix in line and b") = -1 E" in line)


class HeldLock:
    """An SMB client's open of a file with one exclusive range locked in it."""

    def __init__(self, suite, locker, path, offset=0, length=WHOLE_FILE):
        self.label, client_class, lock, unlock = locker
        self.client = suite.connect(client_class)
        self.fid = None
        self.held = False
        try:
            status, self.fid, _ = self.client.open(path)
            expect(status == 0, "%s open %s: %s" % (self.label, path, smb.status_name(status)))
            self.unlock_call = lambda: getattr(self.client, unlock)(self.fid, offset, length)
            status = getattr(self.client, lock)(self.fid, offset, length)
            expect(status == 0, "%s lock of %s: %s" % (self.label, path, smb.status_name(status)))
            self.held = True
        except Exception:
            self.__exit__()
            raise

    def release(self):
        if self.held:
            self.held = False
            status = self.unlock_call()
            expect(status == 0, "%s unlock: %s" % (self.label, smb.status_name(status)))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        try:
            self.release()
        finally:
            if self.fid is not None:
                self.client.close(self.fid)
            self.client.logoff()


class Suite:
    def __init__(self, build, root):
        self.memocast_bin = os.path.join(build, "memocast")
        self.memotool_bin = os.path.join(build, "memotool")
        self.root = root
        self.shares = {}
        # The share of the host tree, with the shipped settings and nothing else.
        self.add_share("BBS", ["include = " + SHARE_SETTINGS])
        # A share whose client names Samba writes in lower case (Samba's own defaults
        # otherwise), for a tree that was made that way.
        self.add_share("LOWER", ["default case = lower", "preserve case = no",
                                 "short preserve case = no"])
        self.server = SambaServer(os.path.join(root, "samba"), self.shares)
        self.passed = 0
        self.failed = 0
        self.trees = 0

    def host(self):
        """A fresh demo host in the shipped share, under an upper-case name."""
        self.trees += 1
        return Host(self, "BBS", "H%02d" % self.trees)

    def add_share(self, name, lines):
        path = os.path.join(self.root, name.lower())
        os.makedirs(path)
        self.shares[name] = (path, lines)

    def memotool(self, *args, env=None, check=True):
        run = subprocess.run([self.memotool_bin] + list(args), env=env, capture_output=True,
                             text=True, errors="replace", timeout=RUN_LIMIT_S)
        if check and run.returncode != 0:
            raise AssertionError("memotool %s: %s" % (" ".join(args), run.stdout.strip()))
        return run

    def connect(self, client_class, share="BBS"):
        server = self.server
        return client_class(server.name, server.port, server.user, server.password, share)

    def run(self, name, case, *args):
        started = time.monotonic()
        try:
            case(self, *args)
        except Exception as error:  # a failed case must not stop the others
            self.failed += 1
            detail = str(error) if isinstance(error, AssertionError) else traceback.format_exc()
            print("FAIL %s: %s" % (name, detail.strip()), flush=True)
        else:
            self.passed += 1
            print("ok   %s (%.1f s)" % (name, time.monotonic() - started), flush=True)


# --- cases -------------------------------------------------------------------------

def case_dos_dialects(suite):
    """The shipped protocol minimum lets a DOS redirector's dialects through."""
    index = smb.negotiate_dialect(suite.server.port, smb.DOS_REDIRECTOR_DIALECTS)
    expect(index is not None, "no dialect of a DOS redirector was accepted")


def case_waits_for_smb_lock(suite, locker, names, lock_range=(0, WHOLE_FILE), args=("/I",),
                            host=None):
    """A node holds a range of the file NAMES until MEMOCAST has been refused it and
    has asked again: MEMOCAST waits with the file untouched, then does its work once
    the node lets go."""
    host = host or suite.host()
    before = host.read(*names)
    with HeldLock(suite, locker, host.remote(*names), *lock_range) as held:
        run = host.memocast_traced(*args)
        wait_for_refused_locks(run, names[-1])
        if run.poll() is not None:
            raise AssertionError("MEMOCAST ended while the lock was held: %r" % (finish(run),))
        expect(host.read(*names) == before, "%s changed while the lock was held" % names[-1])
        held.release()
        released = time.monotonic()
        status, output = finish(run)
    ended = time.monotonic()
    expect(status == 0, "exit %d: %s" % (status, output.strip()))
    expect(ended - released < AFTER_RELEASE_S,
           "took %.1f s after the release" % (ended - released))
    for base in ("GENERAL", "PRIVATE", "NETMAIL"):
        host.check_base("ZU", "MSGS", base)
    expect(len(host.records(*GENERAL)) == RECORD, "GENERAL holds no new message")
    return host


def case_log_waits(suite, locker):
    """The log is locked around each line: the message is posted, its line waits."""
    host = suite.host()
    log = ("ZU", "LOGS", "MEMOCAST.LOG")
    open(host.local(*log), "wb").close()
    case_waits_for_smb_lock(suite, locker, log, host=host)
    expect(host.read(*log).count(b"\r\n") == 3, "the log does not hold three lines")


def case_level_change_waits(suite, locker):
    """/U /aFT while a node holds the user file's first region."""
    host = case_waits_for_smb_lock(suite, locker, ("ZU", "LAN", "_USER.CTL"), USER_REGION,
                                   ("/I", "/U", "/aFT"))
    expect(host.level("SAM SAMPLE") == "T", "the caller's level was not changed to T")


def case_gives_up_after_budget(suite, locker):
    """A node holds MESSAGE.CTL past the retry budget: error, exit 99, nothing changed."""
    host = suite.host()
    before = host.snapshot()
    with HeldLock(suite, locker, host.remote(*GENERAL, "MESSAGE.CTL")):
        started = time.monotonic()
        status, output = finish(host.memocast("/I"))
        took = time.monotonic() - started
    expect(status == 99, "exit %d: %s" % (status, output.strip()))
    expect("Unable to LOCK and Update =>" in output, "no lock error in %r" % output[-200:])
    expect(BASE_BUDGET_S - 1 <= took <= BASE_BUDGET_S + 5, "gave up after %.1f s" % took)
    expect(host.snapshot() == before, "the tree changed")


def case_lock_past_whole_range(suite, locker):
    """A lock from 0x7FFFFFFF on lies outside the posters' whole-file range."""
    host = suite.host()
    with HeldLock(suite, locker, host.remote(*GENERAL, "MESSAGE.CTL"), WHOLE_FILE, 1):
        status, output = finish(host.memocast("/I"), limit=BASE_BUDGET_S)
        expect(status == 0, "exit %d while the lock was held: %s" % (status, output.strip()))
    host.check_base(*GENERAL)


def case_oplock_sees_new_record(suite, client_class):
    """A node that asks for a batch oplock on MESSAGE.CTL gets none (the shipped
    settings), so it reads the record MEMOCAST appended instead of a cached copy."""
    host = suite.host()
    client = suite.connect(client_class)
    path = host.remote(*GENERAL, "MESSAGE.CTL")
    status, fid, granted = client.open(path, oplock=smb.OPLOCK_BATCH)
    expect(status == 0, "open: %s" % smb.status_name(status))
    try:
        expect(not granted, "the share granted an oplock")
        expect(client.read(fid, 0, RECORD) == (0, b""), "MESSAGE.CTL not empty at first")
        status, output = finish(host.memocast("/I"))
        expect(status == 0, "exit %d: %s" % (status, output.strip()))
        status, data = client.read(fid, 0, RECORD)
        expect(status == 0 and data == host.records(*GENERAL),
               "the node read %s %r, MEMOCAST wrote %r"
               % (smb.status_name(status), data[:8], host.records(*GENERAL)[:8]))
    finally:
        client.close(fid)
        client.logoff()


def case_names_as_dos_spells_them(suite):
    """Through the shipped share a client's lower-case name reaches the upper-case file
    MEMOCAST uses, even beside a file whose name differs only in case, and a file
    the client makes gets an upper-case name."""
    host = suite.host()
    decoy = host.local(*GENERAL, "message.ctl")
    open(decoy, "wb").close()
    status, output = finish(host.memocast("/I"))
    expect(status == 0, "exit %d: %s" % (status, output.strip()))
    client = suite.connect(smb.Smb2Client)
    try:
        status, fid, _ = client.open(host.remote(*GENERAL, "MESSAGE.CTL").lower())
        expect(status == 0, "open in lower case: %s" % smb.status_name(status))
        status, data = client.read(fid, 0, RECORD)
        client.close(fid)
        expect(data == host.records(*GENERAL), "the client read another file than MEMOCAST")
        expect(client.create_file(host.remote("ZU", "TEXTS", "news.txt"), b"News\r\n") == 0,
               "a client could not create a file")
    finally:
        client.logoff()
    expect(os.path.getsize(decoy) == 0, "the lower-case decoy changed")
    expect(os.path.exists(host.local("ZU", "TEXTS", "NEWS.TXT")), "the new file is not NEWS.TXT")


def first_lines(process, count, limit=RUN_LIMIT_S):
    """The first COUNT lines a running program prints, waited for at most LIMIT s (its
    output unbuffered, so that a line read leaves nothing behind that select misses)."""
    lines = []
    deadline = time.monotonic() + limit
    while len(lines) < count:
        ready, _, _ = select.select([process.stdout], [], [], max(0, deadline - time.monotonic()))
        expect(ready, "no line after %d s: %r" % (limit, lines))
        line = process.stdout.readline()
        expect(line, "ended after %r" % lines)
        lines.append(line.decode("cp437").rstrip("\n"))
    return lines


def case_probe_refuses_nodes(suite):
    """While memotool lock holds the posters' lock, every kind of lock request a node
    sends is refused, and so are its reads and writes (strict locking), except past
    0x7FFFFFFF; Ctrl-C on the probe gives the lock back."""
    host = suite.host()
    control = host.remote(*GENERAL, "MESSAGE.CTL")
    probe = subprocess.Popen([suite.memotool_bin, "lock", host.local(*GENERAL, "MESSAGE.CTL"),
                              "--hold", str(RUN_LIMIT_S)], stdout=subprocess.PIPE,
                             stdin=subprocess.DEVNULL, bufsize=0)
    try:
        lines = first_lines(probe, 2)
        expect(lines[0].startswith("locked at once: ") and lines[1].startswith("holding for"),
               "the probe said %r" % lines)
        for label, client_class, lock, unlock in LOCKERS:
            client = suite.connect(client_class)
            status, fid, _ = client.open(control)
            expect(status == 0, "%s open: %s" % (label, smb.status_name(status)))
            got = [getattr(client, lock)(fid, 0, WHOLE_FILE), client.read(fid, 0, 1)[0],
                   client.write(fid, 0, b"x"), getattr(client, lock)(fid, WHOLE_FILE, 1)]
            getattr(client, unlock)(fid, WHOLE_FILE, 1)
            client.close(fid)
            client.logoff()
            wanted = [smb.STATUS_LOCK_NOT_GRANTED, smb.STATUS_FILE_LOCK_CONFLICT,
                      smb.STATUS_FILE_LOCK_CONFLICT, smb.STATUS_SUCCESS]
            expect(got == wanted, "%s lock, read, write, lock past: %s" % (
                label, ", ".join(smb.status_name(s) for s in got)))
    finally:
        probe.send_signal(signal.SIGINT)
        probe.communicate(timeout=RUN_LIMIT_S)
    with HeldLock(suite, SMB2_LOCK, control):
        pass


def case_probe_sees_node_lock(suite, locker, names, lock_range, lines):
    """memotool lock --test tells which of its two ranges a node's lock covers."""
    host = suite.host()
    with HeldLock(suite, locker, host.remote(*names), *lock_range):
        run = suite.memotool("lock", "--test", host.local(*names), check=False)
    expect(run.returncode == 1, "exit %d" % run.returncode)
    expect(run.stdout.splitlines()[:2] == lines, "said %r" % run.stdout)


def copy_through_share(client, source, target):
    """Writes the tree SOURCE into TARGET of the client's share, one directory and file
    at a time, under the names as they are spelled in SOURCE."""
    expect(client.make_directory(target) == 0, "could not make %s" % target)
    for entry in sorted(os.listdir(source)):
        local = os.path.join(source, entry)
        remote = target + "\\" + entry
        if os.path.isdir(local):
            copy_through_share(client, local, remote)
        else:
            with open(local, "rb") as f:
                status = client.create_file(remote, f.read())
            expect(status == 0, "could not write %s: %s" % (remote, smb.status_name(status)))


def case_lower_case_tree(suite):
    """A host tree whose names Samba made in lower case: MEMOCAST finds every file,
    posts, and the nodes read what it wrote."""
    staging = os.path.join(suite.root, "staging")
    suite.memotool("demo", staging)
    client = suite.connect(smb.Smb2Client, "LOWER")
    try:
        copy_through_share(client, staging, "LOW")
        host = Host(suite, "LOWER", "low", write=False)
        expect(os.path.exists(host.local("zu", "msgs", "general", "message.ctl")),
               "Samba did not make the names lower case")
        status, output = finish(host.memocast("/I"))
        expect(status == 0, "exit %d: %s" % (status, output.strip()))
        host.check_base(*GENERAL)
        status, fid, _ = client.open("LOW\\ZU\\MSGS\\GENERAL\\MESSAGE.CTL")
        expect(status == 0, "open: %s" % smb.status_name(status))
        status, data = client.read(fid, 0, RECORD)
        client.close(fid)
        with open(host.local("zu", "msgs", "general", "message.ctl"), "rb") as f:
            expect(len(data) == RECORD and data == f.read(), "the node read no new record")
    finally:
        client.logoff()


def all_cases():
    control = GENERAL + ("MESSAGE.CTL",)
    cases = [("a DOS redirector's dialects are accepted", case_dos_dialects)]
    for locker in LOCKERS:
        cases.append(("%s on MESSAGE.CTL held while MEMOCAST asks: it waits, then posts" % locker[0],
                      case_waits_for_smb_lock, locker, control))
    cases.append(("SMB2 LOCK on MEMOCAST.LOG held while MEMOCAST asks: the log line waits",
                  case_log_waits, SMB2_LOCK))
    for locker in (SMB1_CORE, SMB2_LOCK):
        cases.append(("%s on the user file's first region: /U /aFT waits, then changes the level"
                      % locker[0], case_level_change_waits, locker))
    for locker in (SMB1_CORE, SMB2_LOCK):
        cases.append(("%s on MESSAGE.CTL past the budget: error 99, nothing changed" % locker[0],
                      case_gives_up_after_budget, locker))
    for locker in (SMB1_ANDX, SMB2_LOCK):
        cases.append(("%s from 0x7FFFFFFF: no conflict with the whole-file lock" % locker[0],
                      case_lock_past_whole_range, locker))
    for client_class in (smb.Smb1Client, smb.Smb2Client):
        cases.append(("%s batch oplock asked on MESSAGE.CTL: none granted, new record read"
                      % client_class.protocol, case_oplock_sees_new_record, client_class))
    cases.append(("while memotool lock holds MESSAGE.CTL, node locks, reads and writes are refused",
                  case_probe_refuses_nodes))
    held, free = "held by another program", "free"
    for locker, names, lock_range, states in [
            (SMB2_LOCK, ("ZU", "LAN", "_USER.CTL"), USER_REGION, (held, held)),
            (SMB1_CORE, control, (1024, RECORD), (held, free))]:
        cases.append(("memotool lock --test sees %s on %s at %d:%d" % ((locker[0], names[-1]) + lock_range),
                      case_probe_sees_node_lock, locker, names, lock_range,
                      ["whole file (offset 0, length %d): %s" % (WHOLE_FILE, states[0]),
                       "user file's first region (offset 0, length 512): %s" % states[1]]))
    cases.append(("names are upper case through the share", case_names_as_dos_spells_them))
    cases.append(("a tree with lower-case names made through Samba", case_lower_case_tree))
    return cases


def main(argv):
    if len(argv) != 2:
        print("usage: run_interop.py BUILD_DIR")
        return 2
    build = os.path.abspath(argv[1])
    with tempfile.TemporaryDirectory(prefix="memocast-interop-") as root:
        suite = Suite(build, root)
        try:
            suite.server.start()
        except SambaUnavailable as why:
            print("interop: skipped, smbd cannot start here: %s" % why)
            print("0 passed, 0 failed, 1 skipped")
            return 0
        try:
            print("interop: smbd on 127.0.0.1:%d serves %s" % (suite.server.port, SHARE_SETTINGS),
                  flush=True)
            for name, case, *args in all_cases():
                suite.run(name, case, *args)
        finally:
            suite.server.stop()
    print("%d passed, %d failed" % (suite.passed, suite.failed))
    return 1 if suite.failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
