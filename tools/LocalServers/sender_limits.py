"""What one connection may send the live game and match servers, and how the servers share their
loop among their connections, so that no sender's volume, nor a crowd's, fills another player's
queue (outbox.py) or holds the servers' loop.

Each connection's own bounds: its messages, its chat lines and its ranking requests a second,
each a bucket that takes a burst and then its steady rate (RATES). A message past the
connection's message bucket goes no further, unread (neither parsed nor answered: the game's
devices never come near the bucket); a chat line past its bucket is passed on to nobody, and a
ranking request past its bucket is refused, each answered false when it has a request id. A
server tells its refusals as counts, at most one log line each LOG_EVERY seconds. A connection
that goes on past its message bucket, CLOSE_PAST refused messages since its bucket was last full
(whatever the bucket lets through meanwhile), is closed.

The loop's turns (`Turns`, one for the servers' loop): a message within its sender's bounds is
taken in its turn, one a round of the loop. A connection with no message waiting behind it (a
player asking one thing at a time) is taken first, in the order they came; the connections whose
messages wait behind one another (the crowd) are taken in turn, one message each, and take at
most CROWD_SHARE of the loop's time. So however many senders there are, and however much each
sends within its bounds, a player's request waits for no more than a message of each of the
others, and the crowd leaves the loop time for the rest.
"""
import asyncio
import collections
import time
import weakref

RATES = {  # what: (a second's steady rate, the burst)
    "messages": (50.0, 256),  # some ten a second in a battle, a few at home; a screen's burst
    "chat": (2.0, 8),  # chat lines (the home, room and battle chats)
    "ranking": (1.0, 3),  # ranking requests: the ranking screen asks its three lists at once
}
CLOSE_PAST = 1000  # messages refused since the bucket was last full, after which the connection is closed
LOG_EVERY = 1.0  # seconds between two log lines of a server's refusals
CROWD_SHARE = 0.5  # of the loop's time, what the messages of backed-up connections take at most
CROWD_BURST = 0.05  # seconds of the loop's time the crowd may take at once after a quiet while


class Bucket:
    def __init__(self, rate, burst, now):
        self.rate, self.burst = rate, burst
        self.level, self.at = float(burst), now

    def refill(self, now):
        self.level = min(self.burst, self.level + (now - self.at) * self.rate)
        self.at = now
        return self.level

    def take(self, now, amount=1):
        if self.refill(now) < amount:
            return False
        self.level -= amount
        return True


class SenderLimits:
    """One connection's buckets and its refusals."""

    def __init__(self, clock=time.monotonic):
        self.clock = clock
        now = clock()
        self.buckets = {what: Bucket(rate, burst, now) for what, (rate, burst) in RATES.items()}
        self.past = 0  # messages refused since the message bucket was last full
        self.closing = False  # closed for going on past its bucket

    def allows(self, what):
        bucket = self.buckets[what]
        if what == "messages" and bucket.refill(self.clock()) >= bucket.burst:
            self.past = 0  # the sender kept within its rate long enough to fill the bucket again
        taken = bucket.take(self.clock())
        if what == "messages" and not taken:
            self.past += 1
        return taken


class Tally:
    """A server's refusals, logged as counts: the first after a quiet LOG_EVERY at once, the
    others together once the interval is over, with the number of connections refused."""

    def __init__(self, log, clock=time.monotonic):
        self.log, self.clock = log, clock
        self.counts, self.senders = {}, set()
        self.logged_at, self.due = None, None

    def add(self, ws, what):
        self.counts[what] = self.counts.get(what, 0) + 1
        self.senders.add(ws.number)
        now = self.clock()
        if self.logged_at is None or now - self.logged_at >= LOG_EVERY:
            self.flush()
        elif self.due is None:
            try:
                self.due = asyncio.get_running_loop().call_later(LOG_EVERY - (now - self.logged_at), self.flush)
            except RuntimeError:
                pass  # no loop runs: the next refusal past the interval logs them

    def flush(self):
        if self.due is not None:
            self.due.cancel()
            self.due = None
        if self.counts:
            self.log({"limited": dict(sorted(self.counts.items())), "connections": len(self.senders)})
            self.logged_at = self.clock()
        self.counts, self.senders = {}, set()


class Turns:
    """The turns of a loop's messages (see the module's text). `take(ws)` waits for the
    connection's turn: True once it is its turn, False when the connection closed meanwhile."""

    def __init__(self, loop, share=CROWD_SHARE, burst=CROWD_BURST, clock=time.perf_counter):
        self.loop, self.clock = loop, clock
        self.first = collections.deque()  # (ws, future): connections with no message behind this one
        self.crowd = collections.deque()  # (ws, future): the backed-up ones, one message each in turn
        self.budget = Bucket(share, burst, clock())  # seconds of the loop's time the crowd may take
        self.given_at = None  # when this round's turn was given (None: none is out)
        self.later = None  # the crowd's next turn, due once the budget allows it

    async def take(self, ws):
        backed_up = bool(getattr(ws, "messages", None))  # websockets' queue of what it read past this one
        if self.given_at is None and not self.first and not self.crowd and \
                (not backed_up or self.budget.refill(self.clock()) > 0):
            self.give()
            return True
        future = self.loop.create_future()
        (self.crowd if backed_up else self.first).append((ws, future))
        if self.given_at is None:
            self.next()
        return await future

    def give(self):
        self.given_at = self.clock()
        self.loop.call_soon(self.round_over)

    def round_over(self):
        """The turn's message has been taken (up to its first wait): its time counts against the
        crowd's budget, and the next turn is given."""
        now = self.clock()
        self.budget.refill(now)
        self.budget.level -= now - self.given_at
        self.given_at = None
        self.next()

    def next(self):
        for queue in (self.first, self.crowd):
            while queue:
                if queue is self.crowd and self.budget.refill(self.clock()) <= 0:
                    if self.later is None:
                        self.later = self.loop.call_later(-self.budget.level / self.budget.rate + 0.001, self.due)
                    return
                ws, future = queue.popleft()
                if future.done():
                    continue  # its handler ended while it waited
                if getattr(ws, "closed", False):
                    future.set_result(False)
                    continue
                future.set_result(True)
                self.give()
                return

    def due(self):
        self.later = None
        if self.given_at is None:
            self.next()


LOOPS_TURNS = weakref.WeakKeyDictionary()  # loop -> its Turns


def turns():
    """The running loop's turns (the game and match servers share the loop, and so its turns)."""
    loop = asyncio.get_running_loop()
    if loop not in LOOPS_TURNS:
        LOOPS_TURNS[loop] = Turns(loop)
    return LOOPS_TURNS[loop]


def limits_of(ws):
    limits = getattr(ws, "limits", None)
    if limits is None:
        limits = ws.limits = SenderLimits()
    return limits


def tally_of(peer):
    tally = getattr(peer, "refusals", None)
    if tally is None:
        tally = peer.refusals = Tally(peer.log)
    return tally


def refused(peer, ws, what):
    """Whether the connection's message of `what` is past its bucket (counted in the server's
    refusals), or the connection is being closed for going on past it."""
    limits = limits_of(ws)
    if limits.closing:
        return True
    if limits.allows(what):
        return False
    tally_of(peer).add(ws, what)
    return True


async def admitted(peer, ws, text):
    """Whether a live server takes the connection's message further, in its turn: one past its
    message bucket goes no further, unread (after CLOSE_PAST of them since the bucket was last
    full the connection is closed)."""
    if not refused(peer, ws, "messages"):
        return await turns().take(ws)
    limits = limits_of(ws)
    if not limits.closing and limits.past >= CLOSE_PAST:
        limits.closing = True  # nothing more of it is read
        peer.log({"conn": ws.number, "closed": "past its limits"})
        await peer.close(ws, peer.proto.close_codes["kicked"])
    return False

