"""Which local user a connection of the servers comes from. On loopback every client's address is
127.0.0.1 and whatever a client says of itself is its own word, but the kernel knows the user that
owns each socket: for a TCP connection the uid of the client's socket, the line of /proc/net/tcp
(or tcp6) whose local address and port are the connection's peer and whose remote ones are the
server's end; for a Unix socket the peer's credentials. None where it cannot be told (the client
gone, a table that does not read), which the bounds count as one user of its own.

The kernel is asked for that one socket first (its socket-diagnostics netlink, some 10 us); the
table, which the kernel writes out whole for every read (milliseconds with a few thousand
sockets), only where that cannot answer.

`user_of(sock)` gives a socket's; `user_of_addresses(peer, local)` a connection's by its two ends.
"""
import ipaddress
import socket
import struct

TABLES = ("/proc/net/tcp", "/proc/net/tcp6")
NETLINK_SOCK_DIAG, SOCK_DIAG_BY_FAMILY, NLMSG_ERROR, NLM_F_REQUEST = 4, 20, 2, 1
NO_COOKIE = 0xFFFFFFFF  # an exact look-up by the addresses, whatever the socket's cookie
UID_AT = 16 + 4 + 48 + 12  # the uid in the answer: past the message's header, the socket's states, id and queues


def proc_address(text):
    """(ip address, port) of a /proc/net/tcp address "0100007F:1F90" (the address's words as the
    kernel holds them, in the host's byte order), or None for a text that is no address."""
    host, _, port = text.partition(":")
    try:
        raw = bytes.fromhex(host)
        number = int(port, 16)
    except ValueError:
        return None
    if len(raw) not in (4, 16):
        return None
    words = b"".join(struct.pack("=I", word) for word in struct.unpack(f">{len(raw) // 4}I", raw))
    address = ipaddress.ip_address(words)
    if isinstance(address, ipaddress.IPv6Address) and address.ipv4_mapped:
        address = address.ipv4_mapped
    return address, number


def normal(end):
    """(ip address, port) of a socket's address tuple, an IPv4-mapped one as its IPv4 address."""
    address = ipaddress.ip_address(end[0])
    if isinstance(address, ipaddress.IPv6Address) and address.ipv4_mapped:
        address = address.ipv4_mapped
    return address, int(end[1])


def table_text(end, wide):
    """The text the kernel's table shows an end (ip address, port) as: in tcp (`wide` false, IPv4
    only) or tcp6 (an IPv4 address mapped), or None when that table cannot hold it."""
    address, port = end
    if isinstance(address, ipaddress.IPv4Address):
        if wide:
            address = ipaddress.IPv6Address(b"\0" * 10 + b"\xff\xff" + address.packed)
    elif not wide:
        return None
    raw = address.packed
    words = struct.unpack(f"={len(raw) // 4}I", raw)
    return "".join(f"{word:08X}" for word in words) + f":{port:04X}"


def uid_in_table(lines, peer, local, wide=False):
    """The uid column of the table's line whose local end is `peer` and remote end `local` (both
    (ip address, port)), or None. `lines`: the table's text (its heading first), or its lines."""
    text = lines if isinstance(lines, str) else "\n".join(lines)
    ends = table_text(peer, wide), table_text(local, wide)
    if None in ends:
        return None
    at = text.find(f" {ends[0]} {ends[1]} ")
    if at < 0:
        return None
    cells = text[at:text.find("\n", at) if "\n" in text[at:] else len(text)].split()
    try:
        return int(cells[6])
    except (IndexError, ValueError):
        return None


def diagnosed_user(peer, local):
    """The uid the kernel's socket diagnostics give the TCP socket from `peer` to `local` (address
    tuples as sockets give them, the family theirs), or None when it holds no such socket; raises
    OSError where there are no socket diagnostics."""
    wide = ":" in str(peer[0])
    family = socket.AF_INET6 if wide else socket.AF_INET
    packed = [ipaddress.ip_address(str(end[0]).partition("%")[0]).packed.ljust(16, b"\0") for end in (peer, local)]
    sockid = struct.pack(">HH", int(peer[1]), int(local[1])) + packed[0] + packed[1] + \
        struct.pack("=III", 0, NO_COOKIE, NO_COOKIE)
    request = struct.pack("=BBBBI", family, socket.IPPROTO_TCP, 0, 0, 0xFFFFFFFF) + sockid
    with socket.socket(socket.AF_NETLINK, socket.SOCK_DGRAM, NETLINK_SOCK_DIAG) as kernel:
        kernel.settimeout(1.0)
        kernel.send(struct.pack("=IHHII", 16 + len(request), SOCK_DIAG_BY_FAMILY, NLM_F_REQUEST, 1, 0) + request)
        answer = kernel.recv(8192)
    if len(answer) < UID_AT + 4 or struct.unpack("=H", answer[4:6])[0] != SOCK_DIAG_BY_FAMILY:
        return None  # an error answer: no such socket (the client gone)
    return struct.unpack("=I", answer[UID_AT:UID_AT + 4])[0]


def user_of_addresses(peer, local, tables=TABLES):
    """The uid that owns the client's end of the TCP connection from `peer` to `local` (address
    tuples as sockets give them), or None."""
    try:
        return diagnosed_user(peer, local)
    except OSError:
        pass  # no socket diagnostics here: the table
    except (ValueError, TypeError, IndexError, struct.error):
        return None
    try:
        peer, local = normal(peer), normal(local)
    except (ValueError, TypeError, IndexError):
        return None
    for table in tables:
        wide = table.endswith("6")
        if not wide and not isinstance(peer[0], ipaddress.IPv4Address):
            continue
        try:
            with open(table, encoding="ascii", errors="replace") as f:
                found = uid_in_table(f.read(), peer, local, wide)
        except OSError:
            continue
        if found is not None:
            return found
    return None


def user_of(sock):
    """The uid of the local user at the other end of a connected socket, or None."""
    try:
        if sock.family == socket.AF_UNIX:
            credentials = sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
            return struct.unpack("3i", credentials)[1]
        return user_of_addresses(sock.getpeername(), sock.getsockname())
    except OSError:
        return None
