"""A listening socket that bounds what its connections cost, for the live game and match servers
(asyncio accepts from it as from any listening socket: websockets.serve(sock=...), then `start`).

A connection is accepted here at once and parked: until it sends its first bytes (a TLS client's
hello) it costs only its socket, and asyncio never sees it (its TLS state alone is some 32 KiB).
At most PARKED wait so; past that the one that has waited longest is let go. A parked connection
that sends something is handed over to the server, at most HAND_OVER a second and
HAND_OVER_A_ROUND a round of the loop, so that their TLS handshakes never bunch into one long
round (READY wait, the oldest let go past them); one that ends is closed.

Past `limit` connections handed over and still open, one is let go to make room, in this order:
one the server is already closing (a refused sign-in that waits for its client's close), then the
one that has waited longest without opening (its TLS and WebSocket handshakes not yet done: the
server calls `opened` once its handler runs), of the local user holding the most connections
first (local_users.py); when every one has opened, a new connection of a user holding fewer than
its share of `limit` (shared among the users holding them) lets the last come of the user holding
the most go, and any other is closed at once. So a stream of connections that send nothing, or that
never finish their handshakes, costs neither the process's memory nor descriptors, and no player's
sign-in: a client that finishes its handshakes keeps its place over one that merely connected,
and one user's crowd fills only its own share. What is let go or refused is told in at most one
entry a second, with its count and the latest address.
"""
import collections
import os
import select
import socket
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import local_users  # noqa: E402

PARKED = 512  # connections waiting for their first bytes
READY = 256  # connections that sent them, waiting to be handed over
ACCEPTS_A_ROUND = 32  # connections accepted at one turn of the loop
# Connections handed over a second (and the burst): each one's TLS handshake costs the loop some
# 1 ms, so a stream of them takes no more than a tenth of it from the players signed in.
HAND_OVER = (100.0, 64)
# Connections handed over a round of the loop: their handshakes come in the next round, and a burst
# of them in one round would hold every player's answer for as long as they all take.
HAND_OVER_A_ROUND = 2
TELL_EVERY = 1.0  # seconds between two entries of what was let go or refused


def hung_up(connection):
    """Whether the client has closed its end (its first bytes may still wait to be read)."""
    poller = select.poll()
    poller.register(connection, select.POLLRDHUP)
    return any(events & (select.POLLRDHUP | select.POLLHUP | select.POLLERR) for _, events in poller.poll(0))


class BoundedListener(socket.socket):
    """A TCP listening socket on 127.0.0.1:0 that hands out at most `limit` open connections;
    `note` gets the entries of the connections let go or refused."""

    def __init__(self, limit, note, parked=PARKED):
        super().__init__(socket.AF_INET, socket.SOCK_STREAM)
        self.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.bind(("127.0.0.1", 0))
        self.limit, self.parked_limit = limit, parked
        self.note = note
        self.loop = None
        # asyncio watches `wake` (this socket's fileno): one byte in it for each connection ready
        # to be handed over.
        self.wake, self.waker = socket.socketpair()
        for end in (self.wake, self.waker):
            end.setblocking(False)
        self.parked = collections.OrderedDict()  # descriptor -> (socket, address), oldest first
        self.ready = collections.deque()  # (socket, address) that sent their first bytes, oldest first
        self.handed = collections.deque()  # (socket, address) handed over, one byte in `wake` each
        self.budget = [float(HAND_OVER[1]), time.monotonic()]  # hand-overs left, when counted
        self.hand_over_later = None
        self.connections = {}  # peer address -> [the accepted socket, when handed over, opened, closing, its user]
        self.user_of = local_users.user_of  # the local user of a connection's client
        self.untold, self.latest, self.told_at = {}, None, None  # what was let go or refused since the last entry

    def fileno(self):
        return self.wake.fileno()

    def listening_fileno(self):
        return socket.socket.fileno(self)

    def start(self, loop):
        """Parks the connections that come, on the loop (once the server listens on this socket)."""
        self.loop = loop
        loop.add_reader(self.listening_fileno(), self.park_new)

    # --- parked connections ---
    def park_new(self):
        # A round of accepts at a time, so that a stream of connections holds the loop no longer.
        for _ in range(ACCEPTS_A_ROUND):
            try:
                connection, address = socket.socket.accept(self)
            except (BlockingIOError, InterruptedError):
                return
            except OSError:  # descriptors used up: the ones parked longest make room
                self.tell("accept_failed", None)
                if not self.parked:
                    return
                self.let_parked_go(next(iter(self.parked)))
                continue
            connection.setblocking(False)
            self.parked[connection.fileno()] = (connection, address)
            self.loop.add_reader(connection.fileno(), self.spoke, connection.fileno())
            if len(self.parked) > self.parked_limit:
                self.let_parked_go(next(iter(self.parked)))

    def let_parked_go(self, descriptor):
        connection, address = self.parked.pop(descriptor)
        self.loop.remove_reader(descriptor)
        connection.close()
        self.tell("parked_let_go", address)

    def spoke(self, descriptor):
        """A parked connection sent something or ended: handed over, or closed."""
        connection, address = self.parked.pop(descriptor)
        self.loop.remove_reader(descriptor)
        try:
            first = connection.recv(1, socket.MSG_PEEK)
        except (BlockingIOError, InterruptedError):
            self.parked[descriptor] = (connection, address)  # nothing after all: parked again
            self.loop.add_reader(descriptor, self.spoke, descriptor)
            return
        except OSError:
            first = b""
        if not first:
            connection.close()
            return
        self.ready.append((connection, address))
        if len(self.ready) > READY:
            stale, gone = self.ready.popleft()
            stale.close()
            self.tell("ready_let_go", gone)
        self.hand_over()

    def hand_over(self):
        """The ready connections to the server, as the budget of HAND_OVER allows, at most
        HAND_OVER_A_ROUND a round of the loop (the rest the next round, or a moment later once the
        budget is spent); one whose client has gone meanwhile is closed instead."""
        self.hand_over_later = None
        rate, burst = HAND_OVER
        now = time.monotonic()
        self.budget = [min(burst, self.budget[0] + (now - self.budget[1]) * rate), now]
        handed = 0
        while self.ready and self.budget[0] >= 1 and handed < HAND_OVER_A_ROUND:
            connection, address = self.ready.popleft()
            if hung_up(connection):
                connection.close()
                continue
            self.budget[0] -= 1
            handed += 1
            self.handed.append((connection, address))
            self.waker.send(b"\0")
        if self.ready and self.hand_over_later is None:
            if self.budget[0] >= 1:
                self.hand_over_later = self.loop.call_soon(self.hand_over)
            else:
                self.hand_over_later = self.loop.call_later(1 / rate, self.hand_over)

    # --- connections handed over ---
    def accept(self):
        # Raises BlockingIOError once no connection is ready, which ends asyncio's round of accepts.
        while True:
            if not self.handed:
                raise BlockingIOError
            self.wake.recv(1)
            connection, address = self.handed.popleft()
            self.connections = {a: entry for a, entry in self.connections.items() if entry[0].fileno() != -1}
            user = self.user_of(connection)
            if len(self.connections) >= self.limit and not self.let_go_one(user):
                self.tell("refused", address)
                connection.close()
                continue
            self.connections[address] = [connection, time.monotonic(), False, False, user]
            return connection, address

    def let_go_one(self, user=None):
        """Shuts down, to make room for a connection of `user`, a connection the server is
        closing, else the one that has waited longest without opening (of the user holding the
        most first), else, when `user` holds fewer than its share, the last come of the user
        holding the most; whether there was one."""
        held = collections.Counter(entry[4] for entry in self.connections.values())
        crowding = max(held, key=lambda u: held[u]) if held else None
        closing = [(entry[1], address) for address, entry in self.connections.items() if entry[3]]
        waiting = [(entry[1], address) for address, entry in self.connections.items() if not entry[2]]
        theirs = [(entry[1], address) for address, entry in self.connections.items() if entry[4] == crowding]
        crowded = [w for w in waiting if w in theirs]
        if closing or waiting:
            address = min(closing or crowded or waiting)[1]
        elif held[user] < self.limit / len(set(held) | {user}) and theirs:
            # One user's crowd fills only its share: its last come makes room (the first come kept).
            address = max(theirs)[1]
        else:
            return False
        connection = self.connections.pop(address)[0]
        try:
            connection.shutdown(socket.SHUT_RDWR)  # the transport reads its end and closes it
        except OSError:
            pass
        self.tell("let_go", address)
        return True

    def tell(self, what, address):
        """Counts a connection let go or refused: one entry at once, then at most one a second."""
        self.untold[what] = self.untold.get(what, 0) + 1
        self.latest = list(address) if address else self.latest
        now = time.monotonic()
        if self.told_at is None or now - self.told_at >= TELL_EVERY:
            self.tell_now()
        elif len(self.untold) == 1 and sum(self.untold.values()) == 1:
            self.loop.call_later(TELL_EVERY - (now - self.told_at), self.tell_now)

    def tell_now(self):
        if self.untold:
            self.note({"connections": self.limit, "parked": self.parked_limit, **self.untold, "latest": self.latest})
            self.untold = {}
        self.told_at = time.monotonic()

    def refused(self, address):
        """The connection from `address` was refused in its handshake and closes at once: it no
        longer counts."""
        self.connections.pop(tuple(address[:2]) if address else None, None)

    def opened(self, address):
        """The connection from `address` finished its handshakes: it is no longer let go."""
        entry = self.connections.get(tuple(address[:2]) if address else None)
        if entry:
            entry[2] = True

    def closing(self, address):
        """The server is closing the connection from `address`: it is the first let go."""
        entry = self.connections.get(tuple(address[:2]) if address else None)
        if entry:
            entry[3] = True

    def close(self):
        if self.loop is not None and socket.socket.fileno(self) != -1:
            self.loop.remove_reader(self.listening_fileno())
            for descriptor, (connection, _) in list(self.parked.items()):
                self.loop.remove_reader(descriptor)
                connection.close()
            self.parked.clear()
        if self.hand_over_later is not None:
            self.hand_over_later.cancel()
        for queue in (self.ready, self.handed):
            for connection, _ in queue:
                connection.close()
            queue.clear()
        self.wake.close()
        self.waker.close()
        super().close()
