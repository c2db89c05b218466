"""A listening socket that bounds the connections it hands out, for the live game and match
servers (asyncio accepts from it as from any listening socket: websockets.serve(sock=...)).

Past `limit` connections still open, the one that has waited longest without opening (its TLS
and WebSocket handshakes not yet done: the server calls `opened` once its handler runs) is let
go, its socket shut down; when every one has opened, the new one is closed at once. So a crowd
of connections that never finish their handshakes costs neither the process's descriptors nor
the other players' sign-ins: without the bound, a thousand idle TCP connections used up the
descriptors and every accept failed until their handshakes timed out.
"""
import socket
import time


class BoundedListener(socket.socket):
    """A TCP listening socket on 127.0.0.1:0 that hands out at most `limit` open connections;
    `note` gets one entry for each connection let go or refused."""

    def __init__(self, limit, note):
        super().__init__(socket.AF_INET, socket.SOCK_STREAM)
        self.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.bind(("127.0.0.1", 0))
        self.limit = limit
        self.note = note
        self.connections = {}  # peer address -> [the accepted socket, when accepted, opened]

    def accept(self):
        # Raises BlockingIOError once no connection waits, which ends asyncio's round of accepts.
        while True:
            connection, address = super().accept()
            self.connections = {a: entry for a, entry in self.connections.items() if entry[0].fileno() != -1}
            if len(self.connections) >= self.limit and not self.let_go_one():
                self.note({"connections": self.limit, "refused": list(address)})
                connection.close()
                continue
            self.connections[address] = [connection, time.monotonic(), False]
            return connection, address

    def let_go_one(self):
        """Shuts down the connection that has waited longest without opening; whether there was one."""
        waiting = [(entry[1], address) for address, entry in self.connections.items() if not entry[2]]
        if not waiting:
            return False
        address = min(waiting)[1]
        connection = self.connections.pop(address)[0]
        try:
            connection.shutdown(socket.SHUT_RDWR)  # the transport reads its end and closes it
        except OSError:
            pass
        self.note({"connections": self.limit, "let_go": list(address)})
        return True

    def refused(self, address):
        """The connection from `address` was refused in its handshake and closes at once: it no
        longer counts."""
        self.connections.pop(tuple(address[:2]) if address else None, None)

    def opened(self, address):
        """The connection from `address` finished its handshakes: it is no longer let go."""
        entry = self.connections.get(tuple(address[:2]) if address else None)
        if entry:
            entry[2] = True
