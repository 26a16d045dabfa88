"""A private smbd for the interoperability test: its own configuration, state and
password database under a temporary directory, served on 127.0.0.1 only, on a free
high port, started in the foreground as a child and stopped by its own process id."""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import threading

START_BUDGET_S = 20.0
# What smbd logs (at log level 2) once its sockets listen.
READY_LINE = b"waiting for connections"


class SambaUnavailable(Exception):
    """smbd is not installed here or cannot serve at all (the test is skipped)."""


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def find_smbd():
    for candidate in (shutil.which("smbd"), "/usr/sbin/smbd"):
        if candidate and os.access(candidate, os.X_OK):
            return candidate
    raise SambaUnavailable("smbd is not installed (Debian package samba)")


class SambaServer:
    """SHARES maps a share name to (directory, lines of its section). The shipped
    settings go in as an include line among those, so that they are used verbatim."""

    def __init__(self, root, shares, user="memotest", password="Memo-test-1"):
        self.root = root
        self.shares = shares
        self.user = user
        self.password = password
        self.port = free_port()
        self.name = "MEMOTEST"
        self.process = None
        self.conf = os.path.join(root, "smb.conf")
        self.log = os.path.join(root, "smbd.log")
        # smbd serves files as the account of the password entry; the test's own
        # account (root when it runs in CI) is the one it can rely on.
        self.unix_user = pwd.getpwuid(os.getuid()).pw_name

    def _dir(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def write_conf(self):
        lines = [
            "[global]",
            "   server role = standalone server",
            "   netbios name = %s" % self.name,
            "   workgroup = %s" % self.name,
            "   interfaces = 127.0.0.1",
            "   bind interfaces only = yes",
            "   smb ports = %d" % self.port,
            "   disable netbios = yes",
            "   hosts allow = 127.0.0.1",
            "   lock directory = %s" % self._dir("lock"),
            "   state directory = %s" % self._dir("state"),
            "   cache directory = %s" % self._dir("cache"),
            "   private dir = %s" % self._dir("private"),
            "   pid directory = %s" % self._dir("pid"),
            "   ncalrpc dir = %s" % self._dir("ncalrpc"),
            "   binddns dir = %s" % self._dir("binddns"),
            "   passdb backend = tdbsam:%s" % os.path.join(self.root, "private", "passdb.tdb"),
            "   username map = %s" % self._username_map(),
            "   log file = %s" % self.log,
            # Level 2 for the line that says the sockets listen.
            "   log level = 2",
            "   load printers = no",
            "   printcap name = /dev/null",
            "   disable spoolss = yes",
            # No RPC helper daemons: the test needs file service only.
            "   rpc start on demand helpers = no",
            # SMB1 clients as a DOS node is one: no per-request case sensitivity.
            "   smb1 unix extensions = no",
        ]
        for name, (path, section) in self.shares.items():
            lines += ["", "[%s]" % name, "   path = %s" % path, "   read only = no"]
            lines += ["   " + line for line in section]
        with open(self.conf, "w") as f:
            f.write("\n".join(lines) + "\n")

    def _username_map(self):
        # The throw-away SMB account stands for the test's own Unix account.
        path = os.path.join(self.root, "users.map")
        with open(path, "w") as f:
            f.write("%s = %s\n" % (self.unix_user, self.user))
        return path

    def add_user(self):
        run = subprocess.run(
            ["smbpasswd", "-c", self.conf, "-s", "-a", self.unix_user],
            input="%s\n%s\n" % (self.password, self.password),
            capture_output=True, text=True)
        if run.returncode != 0:
            raise SambaUnavailable("smbpasswd could not add the test account: "
                                   + (run.stderr or run.stdout).strip())

    def start(self):
        smbd = find_smbd()
        if os.getuid() != 0:
            raise SambaUnavailable("smbd serves files as its users and needs root")
        self.write_conf()
        self.add_user()
        self.process = subprocess.Popen(
            [smbd, "--foreground", "--no-process-group", "--debug-stdout", "-s", self.conf],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
            start_new_session=True)
        # smbd's log is copied into a file as it comes, which tells when it listens.
        told = threading.Event()
        self.listening = False
        threading.Thread(target=self._copy_log, args=(told,), daemon=True).start()
        if not told.wait(START_BUDGET_S):
            self.stop()
            raise SambaUnavailable("smbd did not listen on port %d within %g s: %s"
                                   % (self.port, START_BUDGET_S, self.tail()))
        if not self.listening:
            self.process.wait()
            raise SambaUnavailable("smbd ended at start (exit %d): %s"
                                   % (self.process.returncode, self.tail()))
        try:
            socket.create_connection(("127.0.0.1", self.port), timeout=5).close()
        except OSError as error:
            self.stop()
            raise SambaUnavailable("smbd did not answer on port %d (%s): %s"
                                   % (self.port, error, self.tail()))

    def _copy_log(self, told):
        """Copies smbd's output into its log file; TOLD is set once it listens, or
        when its output ends first (it ended)."""
        with open(self.log + ".stdout", "wb") as out:
            for line in self.process.stdout:
                out.write(line)
                out.flush()
                if READY_LINE in line and not self.listening:
                    self.listening = True
                    told.set()
        told.set()

    def tail(self, lines=15):
        try:
            with open(self.log + ".stdout", errors="replace") as f:
                return "".join(f.readlines()[-lines:]).strip()
        except OSError:
            return ""

    def stop(self):
        """Ends smbd and the connection processes it forked (its own process group)."""
        if self.process is None or self.process.poll() is not None:
            return
        pid = self.process.pid
        os.kill(pid, signal.SIGTERM)
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.kill(pid, signal.SIGKILL)
            self.process.wait()
        try:
            os.killpg(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
