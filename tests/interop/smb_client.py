"""SMB clients for the interoperability test, built on impacket's framing.

Smb1Client speaks NT LM 0.12 and sends the core requests a DOS redirector sends
(OPEN with a DOS sharing mode and an oplock request in the header, READ, WRITE,
LOCK_BYTE_RANGE, UNLOCK_BYTE_RANGE) as well as LOCKING_ANDX. Smb2Client speaks
SMB 2.002 (CREATE with an oplock request, READ, WRITE, LOCK). SERVER is the server's
NetBIOS name (given, so that impacket does not ask for it on the NetBIOS name port).
Every request returns the server's NT status (0 for success) instead of raising, so
that a refusal is a value a case can compare."""

import os
import socket
import struct

from impacket import smb, smb3structs
from impacket.smbconnection import SMBConnection

STATUS_SUCCESS = 0
STATUS_SHARING_VIOLATION = 0xC0000043
STATUS_FILE_LOCK_CONFLICT = 0xC0000054
STATUS_LOCK_NOT_GRANTED = 0xC0000055
STATUS_OBJECT_NAME_NOT_FOUND = 0xC0000034
STATUS_END_OF_FILE = 0xC0000011

# DOS open modes: access in the low nibble, sharing in the next.
READ_WRITE = 0x02
DENY_ALL = 0x10
DENY_WRITE = 0x20
DENY_NONE = 0x40

OPLOCK_NONE = "none"
OPLOCK_BATCH = "batch"

SMB_COM_OPEN = 0x02
SMB_COM_CLOSE = 0x04
SMB_COM_READ = 0x0A
SMB_COM_WRITE = 0x0B
SMB_COM_LOCK_BYTE_RANGE = 0x0C
SMB_COM_UNLOCK_BYTE_RANGE = 0x0D
SMB_COM_LOCKING_ANDX = 0x24
FLAGS1_OPLOCK = 0x20
FLAGS1_OPBATCH = 0x40
LOCKING_ANDX_LARGE_FILES = 0x10

SMB2_LOCKFLAG_EXCLUSIVE = 0x02
SMB2_LOCKFLAG_UNLOCK = 0x04
SMB2_LOCKFLAG_FAIL_IMMEDIATELY = 0x10


def status_name(status):
    names = {
        STATUS_SUCCESS: "STATUS_SUCCESS",
        STATUS_SHARING_VIOLATION: "STATUS_SHARING_VIOLATION",
        STATUS_FILE_LOCK_CONFLICT: "STATUS_FILE_LOCK_CONFLICT",
        STATUS_LOCK_NOT_GRANTED: "STATUS_LOCK_NOT_GRANTED",
        STATUS_OBJECT_NAME_NOT_FOUND: "STATUS_OBJECT_NAME_NOT_FOUND",
    }
    return names.get(status, "0x%08X" % status)


class Smb1Client:
    protocol = "SMB1"

    def __init__(self, server, port, user, password, share):
        self.conn = smb.SMB(server, "127.0.0.1", sess_port=port, timeout=30)
        self.conn.login(user, password)
        self.tid = self.conn.tree_connect_andx("\\\\%s\\%s" % (server, share))
        # Names go out in the OEM code page, as from a DOS redirector.
        flags1, flags2 = self.conn.get_flags()
        self.conn.set_flags(flags2=flags2 & ~smb.SMB.FLAGS2_UNICODE)

    def _request(self, command, parameters, data=b"", flags1=0):
        packet = smb.NewSMBPacket()
        packet["Tid"] = self.tid
        packet["Flags1"] = flags1
        cmd = smb.SMBCommand(command)
        cmd["Parameters"] = parameters
        cmd["Data"] = data
        packet.addCommand(cmd)
        self.conn.sendSMB(packet)
        while True:
            answer = self.conn.recvSMB()
            if answer["Command"] == command:
                break
        status = answer["ErrorClass"] | answer["_reserved"] << 8 | answer["ErrorCode"] << 16
        body = smb.SMBCommand(answer["Data"][0]) if status == 0 else None
        return status, answer, body

    def open(self, path, mode=READ_WRITE | DENY_NONE, oplock=OPLOCK_NONE):
        """(status, fid, oplock granted) for a core OPEN of an existing file."""
        flags1 = FLAGS1_OPLOCK | FLAGS1_OPBATCH if oplock == OPLOCK_BATCH else 0
        name = path.replace("/", "\\").encode("cp437")
        status, answer, body = self._request(
            SMB_COM_OPEN, struct.pack("<HH", mode, 0x16), b"\x04" + name + b"\x00", flags1)
        if status:
            return status, None, False
        fid = struct.unpack_from("<H", body["Parameters"])[0]
        return status, fid, bool(answer["Flags1"] & FLAGS1_OPLOCK)

    def close(self, fid):
        return self._request(SMB_COM_CLOSE, struct.pack("<HI", fid, 0))[0]

    def read(self, fid, offset, count):
        """(status, bytes) of a core READ."""
        status, _, body = self._request(SMB_COM_READ, struct.pack("<HHIH", fid, count, offset, 0))
        if status:
            return status, b""
        length = struct.unpack_from("<H", body["Data"], 1)[0]
        return status, bytes(body["Data"][3:3 + length])

    def write(self, fid, offset, data):
        parameters = struct.pack("<HHIH", fid, len(data), offset, 0)
        return self._request(SMB_COM_WRITE, parameters, b"\x01" + struct.pack("<H", len(data)) + data)[0]

    def lock(self, fid, offset, length):
        """The core LOCK_BYTE_RANGE: exclusive, answered at once."""
        return self._request(SMB_COM_LOCK_BYTE_RANGE, struct.pack("<HII", fid, length, offset))[0]

    def unlock(self, fid, offset, length):
        return self._request(SMB_COM_UNLOCK_BYTE_RANGE, struct.pack("<HII", fid, length, offset))[0]

    def _locking_andx(self, fid, offset, length, unlock):
        header = struct.pack("<BBHHBBIHH", 0xFF, 0, 0, fid, LOCKING_ANDX_LARGE_FILES, 0, 0,
                             1 if unlock else 0, 0 if unlock else 1)
        # A range belongs to the process id of the request; impacket sends its own.
        lock_range = struct.pack("<HHIIII", os.getpid() & 0xFFFF, 0, offset >> 32, offset & 0xFFFFFFFF,
                                 length >> 32, length & 0xFFFFFFFF)
        return self._request(SMB_COM_LOCKING_ANDX, header, lock_range)[0]

    def lock_andx(self, fid, offset, length):
        """LOCKING_ANDX with 64-bit ranges, exclusive, timeout 0 (answered at once)."""
        return self._locking_andx(fid, offset, length, unlock=False)

    def unlock_andx(self, fid, offset, length):
        return self._locking_andx(fid, offset, length, unlock=True)

    def logoff(self):
        self.conn.close_session()


class Smb2Client:
    protocol = "SMB2"

    def __init__(self, server, port, user, password, share):
        self.conn = SMBConnection(server, "127.0.0.1", sess_port=port, timeout=30,
                                  preferredDialect=smb3structs.SMB2_DIALECT_002)
        self.conn.login(user, password)
        self.server = self.conn.getSMBServer()
        self.tid = self.conn.connectTree(share)

    def _request(self, command, request):
        packet = self.server.SMB_PACKET()
        packet["Command"] = command
        packet["TreeID"] = self.tid
        packet["Data"] = request
        answer = self.server.recvSMB(self.server.sendSMB(packet))
        return answer["Status"], answer

    def open(self, path, mode=READ_WRITE | DENY_NONE, oplock=OPLOCK_NONE,
             disposition=smb3structs.FILE_OPEN, options=smb3structs.FILE_NON_DIRECTORY_FILE):
        """(status, file id, oplock granted) for an open of an existing file; MODE is a
        DOS open mode, turned into the matching access and share access."""
        create = smb3structs.SMB2Create()
        create["RequestedOplockLevel"] = (smb3structs.SMB2_OPLOCK_LEVEL_BATCH if oplock == OPLOCK_BATCH
                                          else smb3structs.SMB2_OPLOCK_LEVEL_NONE)
        create["ImpersonationLevel"] = smb3structs.SMB2_IL_IMPERSONATION
        create["DesiredAccess"] = smb3structs.FILE_READ_DATA | smb3structs.FILE_WRITE_DATA
        create["FileAttributes"] = 0
        share = {DENY_ALL: 0, DENY_WRITE: smb3structs.FILE_SHARE_READ}
        create["ShareAccess"] = share.get(mode & 0x70, smb3structs.FILE_SHARE_READ | smb3structs.FILE_SHARE_WRITE)
        create["CreateDisposition"] = disposition
        create["CreateOptions"] = options
        name = path.replace("/", "\\")
        create["NameLength"] = len(name) * 2
        create["Buffer"] = name.encode("utf-16le")
        create["CreateContextsOffset"] = 0
        create["CreateContextsLength"] = 0
        status, answer = self._request(smb3structs.SMB2_CREATE, create)
        if status:
            return status, None, False
        response = smb3structs.SMB2Create_Response(answer["Data"])
        return status, response["FileID"].getData(), response["OplockLevel"] != 0

    def make_directory(self, path):
        status, fid, _ = self.open(path, disposition=smb3structs.FILE_CREATE,
                                   options=smb3structs.FILE_DIRECTORY_FILE)
        return status or self.close(fid)

    def create_file(self, path, data):
        """A new file of DATA under the name PATH, as the client spells it."""
        status, fid, _ = self.open(path, disposition=smb3structs.FILE_CREATE)
        if status:
            return status
        written = self.write(fid, 0, data) if data else 0
        closed = self.close(fid)
        return written or closed

    def close(self, fid):
        close = smb3structs.SMB2Close()
        close["FileID"] = fid
        return self._request(smb3structs.SMB2_CLOSE, close)[0]

    def read(self, fid, offset, count):
        read = smb3structs.SMB2Read()
        read["Length"] = count
        read["Offset"] = offset
        read["FileID"] = fid
        read["MinimumCount"] = 0
        read["Buffer"] = b"\x00"
        status, answer = self._request(smb3structs.SMB2_READ, read)
        if status == STATUS_END_OF_FILE:
            return 0, b""  # as an SMB1 read past the end: no bytes
        if status:
            return status, b""
        return status, bytes(smb3structs.SMB2Read_Response(answer["Data"])["Buffer"])

    def write(self, fid, offset, data):
        write = smb3structs.SMB2Write()
        write["Length"] = len(data)
        write["Offset"] = offset
        write["FileID"] = fid
        write["Buffer"] = data
        return self._request(smb3structs.SMB2_WRITE, write)[0]

    def _lock(self, fid, offset, length, flags):
        element = smb3structs.SMB2_LOCK_ELEMENT()
        element["Offset"] = offset
        element["Length"] = length
        element["Flags"] = flags
        lock = smb3structs.SMB2Lock()
        lock["FileID"] = fid
        lock["LockCount"] = 1
        lock["Locks"] = element.getData()
        return self._request(smb3structs.SMB2_LOCK, lock)[0]

    def lock(self, fid, offset, length):
        """An exclusive LOCK that fails at once instead of waiting."""
        return self._lock(fid, offset, length, SMB2_LOCKFLAG_EXCLUSIVE | SMB2_LOCKFLAG_FAIL_IMMEDIATELY)

    def unlock(self, fid, offset, length):
        return self._lock(fid, offset, length, SMB2_LOCKFLAG_UNLOCK)

    def logoff(self):
        self.conn.close()


# The dialects a DOS redirector offers (MS Network Client, LAN Manager), oldest first.
DOS_REDIRECTOR_DIALECTS = ["PC NETWORK PROGRAM 1.0", "MICROSOFT NETWORKS 3.0",
                           "LANMAN1.0", "LM1.2X002", "LANMAN2.1"]


def negotiate_dialect(port, dialects):
    """The index of the dialect the server picks from DIALECTS in an SMB1 NEGOTIATE,
    or None when it accepts none of them."""
    offered = b"".join(b"\x02" + d.encode("ascii") + b"\x00" for d in dialects)
    header = struct.pack("<4sBIBHH8sHHHHH", b"\xffSMB", 0x72, 0, 0x18, 0x0001, 0, b"", 0,
                         0xFFFF, 1, 0, 1)
    request = header + b"\x00" + struct.pack("<H", len(offered)) + offered
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(struct.pack(">I", len(request)) + request)
        answer = b""
        while len(answer) < 4 + 32 + 3:
            piece = s.recv(4096)
            if not piece:
                return None
            answer += piece
    status, = struct.unpack_from("<I", answer, 4 + 5)
    index, = struct.unpack_from("<H", answer, 4 + 32 + 1)
    return None if status or index == 0xFFFF else index
