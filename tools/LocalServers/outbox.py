"""Each connection's outgoing messages on the live game and match servers: queued at once and
sent in order by the connection's own task, so that a server never waits for one client while
it answers the others. A client that does not read is dropped (its connection aborted, one line
in the log): when its queue holds more than OUTBOX_CHARACTERS, or when one send has waited
SEND_SECONDS for the client to take what was sent before.

websockets 10.4 (Debian 12's python3-websockets) writes a whole frame into the transport and
then waits until the transport's buffer is below its high-water mark; for a client whose receive
buffer is full that wait has no end, so every send is awaited here, under the deadline, and
nowhere else.
"""
import asyncio
import collections

import websockets

OUTBOX_CHARACTERS = 4 << 20  # of queued messages: the servers' largest message (a sign-in's tables) is far less
SEND_SECONDS = 15.0  # one send's wait for the client to read
CLOSE_SECONDS = 2.0  # a close's wait for the client's closing handshake


class Outbox:
    """The queue of one connection and the task that sends it; `dropped(reason)` is told when the
    client is dropped."""

    def __init__(self, ws, dropped, limit=OUTBOX_CHARACTERS, deadline=SEND_SECONDS, close_deadline=CLOSE_SECONDS):
        self.ws = ws
        self.dropped = dropped
        self.limit, self.deadline, self.close_deadline = limit, deadline, close_deadline
        self.queue = collections.deque()  # ("text", text) or ("close", code, reason)
        self.characters = 0
        self.ready = asyncio.Event()
        self.ended = False
        self.task = asyncio.ensure_future(self.run())

    def put(self, text):
        """A message to send after those queued before it."""
        if self.ended:
            return
        self.queue.append(("text", text))
        self.characters += len(text)
        if self.characters > self.limit:
            self.drop("unread")
            return
        self.ready.set()

    def close(self, code, reason=""):
        """The connection's close, after the messages queued before it."""
        if not self.ended:
            self.queue.append(("close", code, reason))
            self.ready.set()

    async def run(self):
        while not self.ended:
            if not self.queue:
                self.ready.clear()
                await self.ready.wait()
                continue
            kind, *values = self.queue.popleft()
            try:
                if kind == "text":
                    self.characters -= len(values[0])
                    await asyncio.wait_for(self.ws.send(values[0]), self.deadline)
                else:
                    await self.closing(*values)
            except asyncio.TimeoutError:
                self.drop("deadline")
            except websockets.ConnectionClosed:
                self.end()

    async def closing(self, code, reason):
        """The close frame and the client's answer, each within CLOSE_SECONDS; a client that does
        not take them is aborted."""
        self.end()
        self.ws.close_timeout = self.close_deadline
        try:
            await asyncio.wait_for(closed_quietly(self.ws, code, reason), 3 * self.close_deadline)
        except asyncio.TimeoutError:
            self.ws.transport.abort()

    async def shut(self, code):
        """The servers' stop: what is queued is dropped (a send waiting for the client too) and the
        connection closed at once; a client that has not taken what was sent before (its
        connection's writing paused, `backed_up`: no close frame would reach it), whose send does
        not end within CLOSE_SECONDS, or that does not take the close is cut off."""
        # Ended first: a cancel that comes as the send completes is lost (asyncio.wait_for returns
        # the send's result), and the task must not go on to the rest of the queue.
        self.end()
        self.task.cancel()
        await asyncio.wait([self.task], timeout=self.close_deadline)
        if not self.task.done() or getattr(self.ws, "backed_up", False):
            self.ws.transport.abort()
            return
        await self.closing(code, "")

    def drop(self, reason):
        if self.ended:
            return
        self.end()
        self.dropped(reason)
        self.ws.transport.abort()

    def stop(self):
        """The connection's handler has ended: nothing more is sent."""
        self.end()
        self.task.cancel()

    def end(self):
        self.ended = True
        self.queue.clear()
        self.characters = 0
        self.ready.set()


async def closed_quietly(ws, code, reason):
    """The connection's close; one lost meanwhile (its client gone as its close frame went out)
    has nothing left to close, and its close's error is no error of the servers' stop."""
    try:
        await ws.close(code, reason)
    except websockets.ConnectionClosed:
        pass
