#!/usr/bin/python3
"""The local servers: the game server, the match server and the web API of the loopback peers
in their live mode, in one process, for playing the game on this machine.

    local_servers.py --state DIR --cert CERT --key KEY [--sheet DIR] [--web-port N] [--code-seed N]
                     [--match-grace SECONDS] [--match-silence SECONDS] [--match-linger SECONDS]

Binds three loopback ports (the web API on --web-port when it is free, else on any) and prints
one line, "ready <configuration address> <remote configuration address>", once all three
listen. Then it answers as a running server would, with no scenario, cues or time limit:
guest log-in by the device identifier and account log-in by e-mail or phone with a password
(accounts.py: passwords salted and hashed, tokens and device identifiers as digests, repeated
wrong passwords slowed down, a contact taken only with its verification code, a contact bound
only with the account's session token), the player record, the clock and the data tables of the
content sheet a device lacks, the number of players online (each status message's number, told
to every player as it changes), every player action with its effect on the kept player by the
sheet's prices and rules (game_actions.py: the daily reward, purchases and exchanges, the
display name, friend requests and the friend list, the current leader, leader upgrades and the
squad, chests, gifts, room invitations, the ranking lists and the invitation reward), matchmaking
that pairs the players who search by the mode they search in (two by two, or four by four for
the four-seat mode), custom rooms (created, joined by their id or as the
oldest open one, or made when none is open, sides, chat, leave, the host's options and start), and
on the match server (a connection seated only by the ticket the game server gave its player for
that battle, any other refused in its handshake; messages up to MATCH_MESSAGE_BYTES, the game
server's up to GAME_MESSAGE_BYTES: a longer one closes its connection with 1009) each pair's or
room's battle with its clock, each player's current leader as its main unit, each player's economy and
deployments, and reports of players (604) counted on the reported account; a decided battle (or
one a player leaves) sends the results and adds their experience and coins to the players, and
to each winner rank points, a win and a chest. A player lost in a battle (its connection closed,
or its device silent for --match-silence seconds) is told to the others and gets --match-grace
seconds to come back (its game's next sign-in rejoins the battle) before it forfeits; the results
stay open to the players for --match-linger seconds, then the match closes their connections (the
three default to the content sheet's protocol, match_presence). Accounts
and players live in DIR/accounts.sqlite (account_store.py: a row an account, each change one
transaction), so a restart keeps them, the next room's number (no room id comes twice) and the
battles running: a battle a stop or a crash cut short counts for nobody and its players' next
sign-ins are told so (one decided and not yet paid is paid then and told how it was decided); a
damaged store is set aside, an earlier accounts.json taken over once. Codes, log-ins and new guests are limited, each refusal saying its wait
(accounts.py). Every connection has its own deadlines: the web API's handshake and requests run
on each connection's thread, at most 64 connections open (past that the longest-waiting idle one
is let go; web_base.py), the game and match servers take at most CONNECTIONS each, a
connection costing its socket alone until it sends a byte (bounded_listener.py), bound what each
connection sends and take the connections' messages in turns (sender_limits.py), send through
each connection's queue and drop a client that does not read (outbox.py); a malformed request is
refused with its error answer and one log line. Every request is one line on the standard output
and in DIR/servers.log (mode 0600, rotated past 8 MiB; no credential, password or device
identifier in either, a long entry cut to its prefix and length; a terminal that does not read
its lines never holds the servers: what it has no room for is left out there, and counted). A verification code asked for
is written there and to the standard error, the servers' terminal, as "verification code for
<contact>: <six digits>" (--code-seed: a test aid, the codes of a generator of that seed).
SIGINT or SIGTERM takes no new connection, cuts off those still opening and closes the open ones
side by side with the stop's own close code (the sheet's server_stopped, whose text the game shows), what was queued for them dropped (a client that has not taken what was sent, or
takes no close, cut off: a few seconds whatever the clients do), and ends the process with status
0, servers.json removed; a stop held past STOP_LIMIT_SECONDS ends the process anyway, with a
notice and the threads' stacks on the terminal.
"""

import argparse
import asyncio
import asyncio.sslproto
import contextlib
import ctypes
import faulthandler
import fcntl
import gc
import json
import os
import resource
import signal
import ssl
import sys
import threading
import time

import websockets
from websockets.connection import State

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bounded_listener import BoundedListener  # noqa: E402
from live_game import GAME_MESSAGE_BYTES, LiveGame  # noqa: E402
from live_match import MATCH_MESSAGE_BYTES, LiveMatchServer, RunningBattles, presence_times  # noqa: E402
from live_web import bind_web  # noqa: E402
from live_world import World  # noqa: E402
from outbox import CLOSE_SECONDS  # noqa: E402


STOP_SECONDS = 10.0  # the stop's wait for the connections' handlers, past the closes' own deadlines (a safety: they end at once)
STOP_LIMIT_SECONDS = 30.0  # the whole stop: past it the process ends without waiting further
CONNECTIONS = 256  # of the game server and of the match server, each: past that, see bounded_listener.py
HANDSHAKE_SECONDS = 10.0  # a connection's TLS handshake (its WebSocket one has the same, websockets' own)
REFUSED_CLOSE_SECONDS = 0.1  # a connection refused in its handshake: its refusal's wait to be read, then cut off
BACKLOG = 512  # connections waiting to be accepted: a burst waits here, not in the clients' SYN retries
# What asyncio reads a TLS connection's bytes into, allocated as the connection is handed over
# (its own default is 256 KiB a connection; a TLS record is at most 16 KiB).
TLS_READ_BYTES = 32 << 10
TRIM_SECONDS = 5.0
DESCRIPTORS = 8192  # the soft limit of open files the servers ask for (the bounds need some 1,700)


async def give_memory_back():
    """What a stream of connections took, back to the system every TRIM_SECONDS: their objects,
    which hold one another, collected, and the C heap's free pages given back (the allocator
    would keep them; glibc's malloc_trim, elsewhere only the collection)."""
    try:
        trim = ctypes.CDLL(None).malloc_trim
    except (AttributeError, OSError):
        trim = None
    while True:
        await asyncio.sleep(TRIM_SECONDS)
        gc.collect()
        if trim is not None:
            trim(0)


def bound_the_process():
    """The TLS read buffer of a connection, and descriptors enough for the listeners' bounds."""
    asyncio.sslproto.SSLProtocol.max_size = TLS_READ_BYTES
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = DESCRIPTORS if hard == resource.RLIM_INFINITY else min(DESCRIPTORS, hard)
    if soft != resource.RLIM_INFINITY and soft < wanted:
        resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, hard))


async def serve(options):
    bound_the_process()
    world = World(options)
    # What the start made (the sheet, its tables, the protocol) lives as long as the process: the
    # collector leaves it out of its rounds.
    gc.freeze()
    try:
        await run(world, options)
    finally:
        world.accounts.close()
        with contextlib.suppress(FileNotFoundError):
            os.remove(os.path.join(options.state, "servers.json"))


async def run(world, options):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    # Every close has the outboxes' deadline (a close frame, the client's answer), not websockets' 10 s.
    settings = dict(ssl=context, ping_interval=None, compression=None, close_timeout=CLOSE_SECONDS)
    loop = asyncio.get_running_loop()

    def quiet_refused_handshakes(loop, context):
        if "transfer_data_task" not in str(context.get("exception", "")):
            loop.default_exception_handler(context)
    loop.set_exception_handler(quiet_refused_handshakes)
    times = presence_times(world.proto.sheet, options.match_grace, options.match_silence, options.match_linger)

    # Each server's bounded listener, bound first: the game server names the match server's
    # address in its pairings, and each server tells its listener of the connections it closes.
    # A bounded listener learns of each connection that opens, of each one refused in its
    # handshake (closed at once, it no longer counts: a stream of them keeps no player out) and
    # of each one the server closes (let go first).
    listeners = {kind: BoundedListener(CONNECTIONS, lambda entry, kind=kind: world.log.line(kind, entry))
                 for kind in ("match", "game")}
    urls = {kind: f"wss://127.0.0.1:{listener.getsockname()[1]}/{kind}" for kind, listener in listeners.items()}

    def closing(kind):
        return lambda ws: listeners[kind].closing(ws.remote_address)

    async def bounded(kind, peer, max_size):
        """The server of `peer` on its bounded listener."""
        listener = listeners[kind]

        class Connection(websockets.WebSocketServerProtocol):
            backed_up = False  # its writing paused: the client has not taken what was sent (outbox.py)

            def pause_writing(self):
                super().pause_writing()
                self.backed_up = True

            def resume_writing(self):
                super().resume_writing()
                self.backed_up = False

            async def process_request(self, path, headers):
                refusal = await peer.process_request(path, headers)
                if refusal is not None:
                    listener.refused(self.remote_address)
                    self.close_timeout = REFUSED_CLOSE_SECONDS
                return refusal

        async def handler(ws, path):
            listener.opened(ws.remote_address)
            await peer.handler(ws, path)
        server = await websockets.serve(handler, sock=listener, create_protocol=Connection, backlog=BACKLOG,
                                        ssl_handshake_timeout=HANDSHAKE_SECONDS, **{**settings, "max_size": max_size})
        listener.start(loop)
        return server
    # Each server sees the other only through its narrow side: the game server the running
    # battles (the room a player rejoins, a player's leave), the match server the battle results
    # (and a player's main unit and reports). A paired room whose battle no player opens within
    # the grace a battle waits for its players is forgotten.
    battles = RunningBattles(times["grace"])
    game = LiveGame(world, battles, urls["match"], connection_closing=closing("game"))
    matches = LiveMatchServer(world, battles, game.results, times, connection_closing=closing("match"))
    match_server = await bounded("match", matches, MATCH_MESSAGE_BYTES)
    game_server = await bounded("game", game, GAME_MESSAGE_BYTES)
    game_url = urls["game"]
    web, web_server = bind_web(world, game_url, context, options.web_port)
    threading.Thread(target=web_server.serve_forever, daemon=True).start()
    beat = asyncio.ensure_future(game.heartbeat())
    trimming = asyncio.ensure_future(give_memory_back())
    stop = asyncio.Event()
    for number in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(number, stop.set)
    configuration = web.base + web.paths["configuration"]
    remote = web.base + web.paths["remote"]
    with open(os.path.join(options.state, "servers.json.new"), "w", encoding="utf-8") as f:
        json.dump({"configuration": configuration, "remote": remote, "game": game_url, "match": urls["match"],
                   "pid": os.getpid()}, f)
    os.replace(os.path.join(options.state, "servers.json.new"), os.path.join(options.state, "servers.json"))
    print(f"ready {configuration} {remote}", flush=True)
    # What the last stop left running is told before any connection is served (nothing awaits in
    # between); its log lines follow the ready line, which a caller reads first.
    game.results.settle_stopped()
    await stop.wait()
    # The stop is bounded whatever a connection's end (or a log line) waits for: past the limit the
    # process ends (the store is consistent at every commit), its threads' stacks on the terminal
    # to say where the stop was held.
    threading.Thread(target=end_a_held_stop, args=(options.state,), name="stop limit", daemon=True).start()
    world.log.line("servers", {"stopping": True})
    beat.cancel()
    trimming.cancel()
    web_server.shutdown()
    web_server.server_close()
    # No new connection is taken, and those still opening are cut off (a client that never sends
    # its request holds its handler). Then every open connection closes at once, side by side:
    # what was still queued for it is dropped, and a client that has not taken what was sent, or
    # does not take the close, is cut off (outbox.py).
    for server in (game_server, match_server):
        server.server.close()
        cut_off_opening(server)
    outboxes = [outbox for peer in (game, *matches.matches.values()) for outbox in list(peer.outboxes.values())]
    await asyncio.gather(*(outbox.shut(world.proto.close_codes["server_stopped"]) for outbox in outboxes))
    for server in (game_server, match_server):
        server.close()
        cut_off_opening(server)
    try:
        await asyncio.wait_for(asyncio.gather(*(server.wait_closed() for server in (game_server, match_server))),
                               STOP_SECONDS)
    except asyncio.TimeoutError:
        world.log.notice("the stop did not wait for every connection's end")


def cut_off_opening(server):
    """The server's connections still in their opening handshake end at once."""
    for ws in list(server.websockets):
        if ws.state is State.CONNECTING:
            ws.transport.abort()


def end_a_held_stop(state):
    time.sleep(STOP_LIMIT_SECONDS)
    # Straight to the terminal's descriptor: the log's lock may be what holds the stop.
    os.write(2, f"local_servers.py: the stop took over {STOP_LIMIT_SECONDS:g} s: the process ends without "
                "waiting further\n".encode())
    faulthandler.dump_traceback(file=sys.stderr, all_threads=True)
    with contextlib.suppress(FileNotFoundError):
        os.remove(os.path.join(state, "servers.json"))
    os._exit(0)


def positive_seconds(text):
    value = float(text)
    if not 0 < value <= 86400:
        raise argparse.ArgumentTypeError(f"{text} is not a number of seconds above 0 and at most a day")
    return value


def main():
    parser = argparse.ArgumentParser(description="The local game, match and web-API servers.")
    parser.add_argument("--state", required=True, help="the folder of the accounts and the log")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--sheet", help="the content sheet's folder (default: the repository's)")
    parser.add_argument("--web-port", type=int, default=0, help="the web API's port when it is free")
    parser.add_argument("--code-seed", type=int, help="test aid: verification codes from a generator of this seed")
    for name, what in (("grace", "a player lost in a battle has to come back"),
                       ("silence", "of a device's silence after which it counts as lost"),
                       ("linger", "the results stay open before the match closes the connections")):
        parser.add_argument(f"--match-{name}", type=positive_seconds, metavar="SECONDS",
                            help=f"seconds {what} (default: the content sheet's)")
    options = parser.parse_args()
    # The accounts and the log are the player's alone.
    os.makedirs(options.state, mode=0o700, exist_ok=True)
    os.chmod(options.state, 0o700)
    # One set of servers a state folder: the lock is held as long as this process runs.
    lock = open(os.path.join(options.state, "lock"), "w")
    try:
        fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
    except BlockingIOError:
        print(f"local_servers.py: the local servers of {options.state} already run", file=sys.stderr)
        return 1
    asyncio.run(serve(options))
    return 0


if __name__ == "__main__":
    sys.exit(main())
