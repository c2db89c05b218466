"""What one connection may send the live game and match servers, so that no sender's volume fills
another player's queue (outbox.py) or holds the servers' loop: its messages, its chat lines and
its ranking requests a second, each a bucket that takes a burst and then its steady rate (RATES).

A message past the connection's message bucket goes no further: a request with an id gets the
error answer (so that no client waits for good), any other is dropped (the game's devices never
come near the bucket); a chat line past its bucket is passed on to nobody, and a ranking request
past its bucket is refused, each answered false when it has a request id. One log line a second tells a connection's refusals and their
count. A connection that goes on past its message bucket, CLOSE_PAST refusals since its last
message taken, is closed.
"""
import json
import time

RATES = {  # what: (a second's steady rate, the burst)
    "messages": (50.0, 256),  # some ten a second in a battle, a few at home; a screen's burst
    "chat": (2.0, 8),  # chat lines (the home, room and battle chats)
    "ranking": (1.0, 3),  # ranking requests: the ranking screen asks its three lists at once
}
CLOSE_PAST = 1000  # refused messages in a row after which the connection is closed
LOG_EVERY = 1.0  # seconds between two log lines of one connection's refusals


class Bucket:
    def __init__(self, rate, burst, now):
        self.rate, self.burst = rate, burst
        self.level, self.at = float(burst), now

    def take(self, now):
        self.level = min(self.burst, self.level + (now - self.at) * self.rate)
        self.at = now
        if self.level < 1:
            return False
        self.level -= 1
        return True


class SenderLimits:
    """One connection's buckets and its refusals."""

    def __init__(self, clock=time.monotonic):
        self.clock = clock
        now = clock()
        self.buckets = {what: Bucket(rate, burst, now) for what, (rate, burst) in RATES.items()}
        self.in_a_row = 0  # messages refused since the last one taken
        self.closing = False  # closed for going on past its bucket
        self.unlogged = {}  # what -> refusals not logged yet
        self.logged_at = None

    def allows(self, what):
        taken = self.buckets[what].take(self.clock())
        if what == "messages":
            self.in_a_row = 0 if taken else self.in_a_row + 1
        if not taken:
            self.unlogged[what] = self.unlogged.get(what, 0) + 1
        return taken

    def log_entry(self):
        """The refusals to log now (at most one line each LOG_EVERY seconds), or None."""
        now = self.clock()
        if not self.unlogged or (self.logged_at is not None and now - self.logged_at < LOG_EVERY):
            return None
        entry, self.unlogged, self.logged_at = {"limited": dict(sorted(self.unlogged.items()))}, {}, now
        return entry


def limits_of(ws):
    limits = getattr(ws, "limits", None)
    if limits is None:
        limits = ws.limits = SenderLimits()
    return limits


def refused(peer, ws, what):
    """Whether the connection's message of `what` is past its bucket (its refusal logged once a
    second), or the connection is being closed for going on past it."""
    limits = limits_of(ws)
    if not limits.closing and limits.allows(what):
        return False
    entry = limits.log_entry()
    if entry is not None:
        peer.log({"conn": ws.number, **entry})
    return True


async def admitted(peer, ws, text):
    """Whether a live server takes the connection's message further: one past its message bucket
    goes no further, a request with an id answered with the error answer (and after CLOSE_PAST of
    them in a row the connection is closed)."""
    if not refused(peer, ws, "messages"):
        return True
    limits = limits_of(ws)
    if limits.closing or limits.in_a_row >= CLOSE_PAST:
        if not limits.closing:
            limits.closing = True  # nothing more of it is read
            peer.log({"conn": ws.number, "closed": "past its limits"})
            await peer.close(ws, peer.proto.close_codes["kicked"])
        return False
    rid = request_id(peer.proto, text)
    if rid is not None:
        await peer.error_answer(ws, {peer.proto.envelope["request_id"]: rid})
    return False


def request_id(proto, text):
    """The request id of a message's text, or None (no JSON object, or no integer id)."""
    try:
        envelope = json.loads(text) if isinstance(text, str) else None
    except (ValueError, RecursionError):
        return None
    rid = envelope.get(proto.envelope["request_id"]) if isinstance(envelope, dict) else None
    return rid if isinstance(rid, int) and not isinstance(rid, bool) else None
