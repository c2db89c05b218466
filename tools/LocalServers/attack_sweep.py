#!/usr/bin/python3
"""Hostile clients of the live local servers all at once, beside a player who signs in and plays:
prints what the player saw (its sign-ins, its answers' times, whether it was dropped or its seat
taken), the servers' resident size, their stop under load and whether every change they
acknowledged was kept.

    attack_sweep.py [--servers DIR] [--accounts N] [--seconds S] [--only NAME,...] [--scratch DIR]

--servers: the folder of local_servers.py to run (default this one's: another checkout's to
compare); --accounts: the accounts laid down in the store first (20000); --seconds: how long the
attacks run (20); --only: some of the attacks by name (default all). The attacks, each from this
machine's loopback like any local client:

    tcp          plain TCP connections to the game port that send nothing, 64 at a time
    handshakes   TLS and WebSocket handshakes without a cookie at the game server, 64 at a time
    match        match connections naming no room that never answer the close, 64 at a time
    guests       300 signed-in guests held open on the game server, each sending a message every 2 s
                 (each one closed signs in again)
    chat         one guest's home chat flood (127)
    battle       the player's opponent opens its seat first and reports the player's main unit
                 down before the battle begins, again while the player's device is paused, floods
                 the battle chat (603), pauses again and again as a staller would (each pause an
                 absence of its one grace), and a third connection takes the player's account and
                 room for its seat
    ranking      300 ranking requests (103) at once, again and again, at the laid-down accounts
    lockout      wrong passwords and wrong codes for the player's contact (and, first, for a new
                 player's before it registers)
    invitations  a friend's room invitations (230) to the player, 20,000
    stalled      clients that open their WebSocket and never read, the home chat filling them
    search       30 guests searching a friend by name at their message rate
    churn        60 guests each changing its squad and asking the ranking once a second
    pairings     8 pairs of guests searching in turn at their message rate, never opening a battle
    codes        verification codes asked for made-up contacts, 8 connections at once
    within       200 guests each sending at its message rate, within its bounds
    flood        4 guests each sending as fast as it can (each closed for it signs in again)
    friends      200 guests each asking the player as a friend
    strangers    230 new guests held open and heard from, each claiming a finished guide and
                 asking the player as a friend; it tries the servers' state files too, which it
                 must not read

Every attack runs as another local user than the player's (nobody, where the sweep runs as root;
else the sweep's own user, with a printed line): one user's crowd fills only its own share of the
servers, so the player's new guest gets in beside them all.

The player (its own process, so that the attackers' work does not slow its clock) logs in with its
password from its own device, signs in to the game server, renames itself, claims, asks the
ranking and chats, one request at a time, and signs in again now and then; it searches a battle
with the attacker's guest and plays it on the match server as the game does (its seat opened a
second after the pairing, its selection every heartbeat, a pause and its return: a blip). Beside it a real guest who has played
(a battle the servers saw) stays signed in and sends nothing: the crowd must never make it the one let go. At the end the servers are stopped
with SIGTERM while the attacks go on. At its road's end a new player asks a code for its e-mail
address, reads it in the servers' terminal and registers with it, and before the stop a new
guest of the sweep's own user signs in. Figures only, but for --check: its exit status says whether
the player played (every sign-in, an answer to each request, its seat, its changes kept).

Sections: the scratch servers; clients; the player; the attacks; the sweep.
"""
import argparse
import asyncio
import base64
import json
import multiprocessing
import os
import random
import shutil
import signal
import socket
import ssl
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import websockets  # noqa: E402
from certificates import make_certificates  # noqa: E402
from protocol_sheet import Protocol, game_content  # noqa: E402
from sender_limits import RATES  # noqa: E402

P = Protocol()
T, RID, DATA = P.envelope["type"], P.envelope["request_id"], P.envelope["data"]
M = P.message
G = P.game_client_types
ATTACKS = ("tcp", "handshakes", "match", "guests", "chat", "battle", "ranking", "lockout", "invitations", "stalled",
           "search", "churn", "pairings", "codes", "within", "flood", "friends", "strangers")
NAME_MODE = game_content.pattern_texts(P.sheet)["friend_search_name_mode"]
ID_MODE = game_content.pattern_texts(P.sheet)["friend_search_id_mode"]
PLAYER_EMAIL, PLAYER_PASSWORD, PLAYER_DEVICE = "player@example.org", "pw-player", "device-of-the-player"
ATTACKER_DEVICE = "device-of-the-attacker"  # the guest that pairs with the player and floods
FRIEND_DEVICE = "device-of-the-friend"  # the attacker's account that is the player's friend
QUIET_DEVICE = "device-of-a-quiet-guest"  # a real guest who has played, signed in and silent
NEWCOMER_EMAIL, NEWCOMER_DEVICE = "newcomer@example.org", "device-of-a-new-player"  # registers at the end
ATTACKER_TOKEN = "the-attackers-own-session"
GUESTS = 300  # the held guests: more than the game server's connections
CHATTER = 2.0  # seconds between two messages of each held guest
SLOW = 0.1  # seconds: an answer slower than this is counted
SEAT_AFTER = 1  # seconds from the pairing to the player's match connection
BLIP_AFTER, BLIP_SECONDS = 1, 1  # the player's device pauses a second after its seat opened, for a second
LIMIT = 60  # seconds: ends a wait of the player's that went wrong (a slow answer is still an answer)
GAME_RETRIES = 3  # the game's connection opens again this many times after a cut (kRetries)
STRANGERS = 230  # the other local user's crowd: more than the game server's signed-in connections
NOBODY = 65534  # the uid and gid the strangers run as, where the sweep runs as root


# --- the scratch servers --------------------------------------------------------------------------

def lay_down(servers, state, count):
    """The store before the start: `count` guests of devices "laid-N" (all but the held ones with
    random ranking scores), the player's account (an e-mail and a password, made on its device),
    the attacker's two guests (one the player's friend), a quiet guest who has fought a battle and
    an account whose display name is a number."""
    sys.path.insert(0, servers)
    import accounts as kept
    os.makedirs(state, mode=0o700)
    book = kept.Accounts(state, report=lambda text: None)
    rng = random.Random(5)
    with book.change() as changed:
        for n in range(count):
            account_id = book.create(device=kept.device_digest(f"laid-{n}"))
            if n < GUESTS:
                continue  # the held guests: a stranger's, new as the guest window makes them
            changed[account_id]["player"].update(rank_points=rng.randrange(10000), experience=rng.randrange(2000),
                                                 display_name=f"Laid {n}", hide_name_flag=False)
            changed[account_id]["wins"] = rng.randrange(500)
        player = book.create(device=kept.device_digest(PLAYER_DEVICE), email=PLAYER_EMAIL,
                             password=kept.Accounts.password_record(PLAYER_PASSWORD))
        changed[player]["player"].update(display_name="Player", hide_name_flag=False, **{kept.COINS: 10 ** 9})
        # The attacker's own two accounts, each with a contact and a session of its own.
        attacker = book.create(device=kept.device_digest(ATTACKER_DEVICE), email="attacker@example.org",
                               tokens=[kept.token_hash(ATTACKER_TOKEN)])
        friend = book.create(device=kept.device_digest(FRIEND_DEVICE), email="friend@example.org",
                             tokens=[kept.token_hash(ATTACKER_TOKEN)])
        changed[player]["friends"], changed[friend]["friends"] = [friend], [player]
        quiet = book.create(device=kept.device_digest(QUIET_DEVICE))
        changed[quiet]["battles"] = 1
        # A kept account of a sound shape whose display name is a number: the ranking must not fail.
        numbered = book.create(device=kept.device_digest("device-of-a-numbered-name"))
        changed[numbered]["player"].update(display_name=20270102, hide_name_flag=False, rank_points=10 ** 6)
    book.close()
    return player, attacker, friend


class Servers:
    def __init__(self, servers, scratch, state):
        ca, cert, key = make_certificates(scratch)
        self.ca = ca
        self.process = subprocess.Popen([sys.executable, os.path.join(servers, "local_servers.py"), "--state", state,
                                         "--cert", cert, "--key", key, "--code-seed", "3"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.codes = []
        self.terminal = os.path.join(scratch, "terminal.txt")  # the servers' standard error
        line = self.process.stdout.readline()
        while line.startswith("local_servers.py: "):  # what the servers say of their state first
            print(f"servers: {line.rstrip()[len('local_servers.py: '):]}")
            line = self.process.stdout.readline()
        if not line.startswith("ready"):
            self.process.kill()
            raise SystemExit(f"the servers did not start: {line!r} {self.process.stderr.read()[-2000:]}")
        threading.Thread(target=lambda: [None for _ in self.process.stdout], daemon=True).start()
        threading.Thread(target=self.read_terminal, daemon=True).start()
        with open(os.path.join(state, "servers.json"), encoding="utf-8") as f:
            info = json.load(f)
        self.game_port = urllib.parse.urlsplit(info["game"]).port
        self.match_port = urllib.parse.urlsplit(info["match"]).port
        self.configuration = info["configuration"]
        self.api = None

    def read_terminal(self):
        with open(self.terminal, "w", encoding="utf-8") as kept:
            for line in self.process.stderr:
                kept.write(line)
                kept.flush()  # the player reads its codes there as they come
                if line.startswith("verification code for "):
                    self.codes.append(line.rstrip("\n").rsplit(" ", 1)[1])

    def cpu(self):
        """Seconds of processor time the servers used so far."""
        try:
            with open(f"/proc/{self.process.pid}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            return 0.0

    def rss(self):
        try:
            with open(f"/proc/{self.process.pid}/status") as f:
                return next(int(line.split()[1]) // 1024 for line in f if line.startswith("VmRSS"))
        except (OSError, StopIteration):
            return 0


# --- clients --------------------------------------------------------------------------------------

def context(ca):
    """The client context trusting the test CA: its file, or its text (a stranger that may not read it)."""
    return ssl.create_default_context(cadata=ca) if ca.startswith("-----BEGIN") else ssl.create_default_context(cafile=ca)


def cookie_header(cookies):
    return "; ".join(f"{name}={urllib.parse.quote(value, safe='')}" for name, value in cookies.items())


def game_cookies(device, account="", credential=""):
    roles = {"account": account, "credential": credential, "device": device, "language": "en", "table_digests": ""}
    return {P.game_cookies[role]: value for role, value in roles.items()}


def match_cookies(account, room):
    roles = {"account_id": account, "display_name": account, "ticket": room}
    return {P.match_cookies[role]: value for role, value in roles.items()}


async def open_ws(ca, port, cookies, timeout=10):
    return await asyncio.wait_for(websockets.connect(
        f"wss://127.0.0.1:{port}/", ssl=context(ca), extra_headers={"Cookie": cookie_header(cookies)} if cookies else None,
        max_size=None, ping_interval=None, compression=None, close_timeout=1), timeout)


def envelope(kind, rid=None, data=None):
    out = {T: kind}
    if rid is not None:
        out[RID] = rid
    if data is not None:
        out[DATA] = data
    return json.dumps(out)


def post(ca, url, fields, headers=None, timeout=10):
    request = urllib.request.Request(url, data=urllib.parse.urlencode(fields).encode(), method="POST", headers=headers or {})
    with urllib.request.urlopen(request, context=context(ca), timeout=timeout) as r:
        return r.headers.get(P.web["status_header"]), r.read().decode("utf-8")


def form(role, **values):
    f = P.form_roles[role]
    return [(x["key"], f["request"] if x["role"] == "type" else values.get(x["key"], "")) for x in f["fields"]]


def web_api(ca, configuration):
    sc = P.records["server_configuration"]
    return json.loads(post(ca, configuration, form("server_configuration"))[1])[sc["web_api_url"]]


def raw_upgrade(ca, port, cookies, path="/"):
    """A TLS socket whose WebSocket upgrade is sent (its answer not read)."""
    raw = socket.create_connection(("127.0.0.1", port), timeout=10)
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    tls = context(ca).wrap_socket(raw, server_hostname="127.0.0.1")
    key = base64.b64encode(os.urandom(16)).decode()
    tls.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\nCookie: {cookie_header(cookies)}\r\n\r\n").encode())
    return tls


def masked_frame(text):
    """A client's text frame (masked, as a client's must be)."""
    data = text.encode()
    mask = os.urandom(4)
    head = bytes([0x81])
    if len(data) < 126:
        head += bytes([0x80 | len(data)])
    else:
        head += bytes([0x80 | 126]) + len(data).to_bytes(2, "big")
    return head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


# --- the player -----------------------------------------------------------------------------------

class PlayerFigures:
    def __init__(self):
        self.answers = []  # seconds of each answer
        self.kinds = {}  # request type -> seconds of each of its answers
        self.sign_ins = [0, 0]  # completed, tried
        self.dropped = 0  # connections the servers closed under the player
        self.rankings_refused = 0
        self.acknowledged = {}  # what the servers said they kept: {"name": the last name}
        self.unanswered = []  # names asked for since the last one acknowledged, never answered
        self.notes = []

    def as_dict(self):
        return {k: v for k, v in self.__dict__.items() if k != "deck"}


async def player_road(ca, game_port, configuration, seconds, player_id, battle, steps, terminal, out):
    figures = PlayerFigures()
    try:
        await player_plays(ca, game_port, configuration, seconds, player_id, figures, battle, steps)
        figures.newcomer = newcomer_registers(ca, configuration, terminal)
    except Exception as error:  # a figure too: what stopped the road
        figures.notes.append(f"the road stopped: {type(error).__name__}: {str(error)[:160]}")
    out.send(figures.as_dict())


async def timed(figures, ws, kind, data, rid):
    """One request and the time to its answer (other messages read meanwhile)."""
    start = time.monotonic()
    await ws.send(envelope(kind, rid, data))
    while True:
        message = json.loads(await asyncio.wait_for(ws.recv(), max(0.0, start + LIMIT - time.monotonic())))
        if message.get(M["request_id"]) == rid and message.get(M["type"]) == kind:
            figures.answers.append(time.monotonic() - start)
            figures.kinds.setdefault(str(kind), []).append(figures.answers[-1])
            return message


async def player_sign_in(ca, game_port, account, token, figures):
    figures.sign_ins[1] += 1
    try:
        # A connection cut in its handshake is opened again after a tenth of a second, as the
        # game's connection does (its retries); a refusal or a close after the opening is final.
        for retries_left in range(GAME_RETRIES, -1, -1):
            try:
                ws = await open_ws(ca, game_port, game_cookies(PLAYER_DEVICE, account, token), timeout=LIMIT)
                break
            except (websockets.InvalidMessage, ConnectionResetError) as error:
                if not retries_left:
                    raise
                figures.notes.append(f"a sign-in's handshake was cut, opened again: {type(error).__name__}")
                await asyncio.sleep(0.1)
        while True:
            message = json.loads(await asyncio.wait_for(ws.recv(), LIMIT))
            if message.get(M["type"]) == P.type_of("ready"):
                figures.sign_ins[0] += 1
                figures.deck = message.get(M["player_record"], {}).get(P.records["player"]["deck"], [0])
                return ws
    except (OSError, asyncio.TimeoutError, websockets.WebSocketException) as error:
        figures.notes.append(f"a sign-in failed: {type(error).__name__} {str(error)[:80]}")
        return None


async def watch_seat(seat, figures, since, player_id):
    """The player's match connection: an early end of its battle, another device than the
    player's named its authority, or its close."""
    over, state, authority = P.type_of("match_over"), P.type_of("match_state"), P.records["match"]["authority"]
    try:
        async for text in seat:
            message = json.loads(text)
            if message.get(M["type"]) == over:
                figures.notes.append(f"the battle ended after {time.monotonic() - since:.1f} s")
            record = message.get(M["match_record"], {}) if message.get(M["type"]) == state else {}
            if record.get(authority, "") not in ("", player_id):
                figures.notes.append(f"the authority went to {record[authority]}")
    except websockets.WebSocketException:
        pass
    figures.notes.append(f"the player's seat closed {seat.close_code} after {time.monotonic() - since:.1f} s")


async def quiet_guest(ca, game_port, figures, steps):
    """A real guest who has played, signed in before the attacks begin (`steps.quiet_in`: among
    players who have played the first come is kept) and silent: whether it is still signed in at
    the end ("kept"), or what it was told when it was let go."""
    figures.quiet = "never signed in"
    try:
        ws = await open_ws(ca, game_port, game_cookies(QUIET_DEVICE), timeout=LIMIT)
        if json.loads(await asyncio.wait_for(ws.recv(), LIMIT)).get(M["type"]) != P.type_of("ready"):
            return
        figures.quiet = "kept"
        steps.quiet_in.set()
        told = None
        async for text in ws:
            told = json.loads(text).get(M["error_key"], told)
    except (OSError, asyncio.TimeoutError, websockets.WebSocketException):
        pass
    finally:
        steps.quiet_in.set()  # in or not, the attacks wait no longer
    if figures.quiet == "kept":
        figures.quiet = f"let go ({told}, close {ws.close_code})"


async def play_seat(seat, deck):
    """The player's device in its battle, as the game plays: its selection every heartbeat, and
    after a while a pause (601 with the null authority) and its return, a blip."""
    selected, pause = P.match_client["announce_selected_unit"], P.match_client["report_pause"]
    heartbeat = {e["role"]: e["seconds"] for e in P.sheet["protocol"]["match_presence"]}["heartbeat_seconds"]
    beats = 0
    try:
        while True:
            await seat.send(envelope(selected["type"], None, {selected["key"]: deck[0]}))
            await asyncio.sleep(BLIP_AFTER)
            beats += 1
            if beats == 1:
                await seat.send(envelope(pause["type"], None, {pause["key"]: None}))
                await asyncio.sleep(BLIP_SECONDS)
            else:
                await asyncio.sleep(heartbeat)
    except websockets.ConnectionClosed:
        pass  # the seat's close is the watch's to tell


async def player_plays(ca, game_port, configuration, seconds, player_id, figures, battle, steps):
    quiet = asyncio.ensure_future(quiet_guest(ca, game_port, figures, steps))
    try:
        await player_plays_on(ca, game_port, configuration, seconds, player_id, figures, battle, steps)
    finally:
        quiet.cancel()


async def player_plays_on(ca, game_port, configuration, seconds, player_id, figures, battle, steps):
    """The player's road: its log-in, its battle's pairing (`steps.searching` set once it searches), then
    `seconds` of play."""
    api = web_api(ca, configuration)
    acc = P.records["account"]
    end = time.monotonic() + seconds
    token = None
    while token is None and time.monotonic() < end:
        status, body = post(ca, api, form("login", user=PLAYER_EMAIL, pw=PLAYER_PASSWORD, ldev=PLAYER_DEVICE))
        if status == P.web["success_text"]:
            token = json.loads(body)[acc["account_text_5"]]
        else:
            figures.notes.append(f"the player's own log-in was refused: {body}")
            await asyncio.sleep(1)
    figures.login = token is not None
    if token is None:
        return
    rid = 0
    ws = None
    rounds = 0
    if battle:
        # The battle with the attacker's guest: the player searches first, so its seat is the
        # authority; its match connection is watched for a takeover and an early end.
        ws = await player_sign_in(ca, game_port, player_id, token, figures)
        if ws is None:
            return
        rid += 1
        await ws.send(envelope(G["start_matchmaking"], rid, 1))
        steps.searching.set()  # the attacker's guest searches after the player
        figures.paired = False
        pair = None
        while pair is None and time.monotonic() < end + LIMIT:
            try:
                message = json.loads(await asyncio.wait_for(ws.recv(), 10))
            except asyncio.TimeoutError:
                figures.notes.append("the player was never paired")
                break
            if message.get(M["type"]) == P.type_of("room_pair"):
                pair = message[M["pair_record"]]
        battle = figures.paired = pair is not None
    if battle:
        match_port = urllib.parse.urlsplit(pair[P.records["pair"]["match_url"]]).port
        # A slow device: the opponent's seat opens and speaks first.
        await asyncio.sleep(SEAT_AFTER)
        seat = await open_ws(ca, match_port, match_cookies(player_id, pair[P.records["pair"]["ticket"]]))
        watch = asyncio.ensure_future(watch_seat(seat, figures, time.monotonic(), player_id))
        plays = asyncio.ensure_future(play_seat(seat, getattr(figures, "deck", None) or [0]))
    # The play's seconds count from here: however long the log-in and the pairing took.
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if ws is None or ws.closed or rounds % 10 == 9:
            if ws is not None and not ws.closed:
                await ws.close()
            ws = await player_sign_in(ca, game_port, player_id, token, figures)
            if ws is None:
                await asyncio.sleep(0.2)
                continue
        rounds += 1
        try:
            # As a player plays: a new name, the daily reward, now and then the ranking's three lists.
            asked = [(G["set_display_name"], f"Player {rounds}"), (G["claim_daily_reward"], None)]
            if rounds % 10 == 1:
                asked += [(G["refresh_ranking"], tab) for tab in (1, 2, 3)]
            for kind, data in asked:
                rid += 1
                if kind == G["set_display_name"]:
                    figures.unanswered.append(data)  # kept by the servers perhaps, until its answer says
                answer = await timed(figures, ws, kind, data, rid)
                if kind == G["set_display_name"]:
                    figures.unanswered.remove(data)
                    if answer.get(M["result"]):
                        figures.acknowledged["name"] = data
                        figures.unanswered.clear()
                if kind == G["refresh_ranking"] and not answer.get(M["result"]):
                    figures.rankings_refused += 1
            await asyncio.sleep(0.05)
        except (asyncio.TimeoutError, websockets.ConnectionClosed) as error:
            figures.dropped += 1
            figures.notes.append(f"the player's connection ended: {type(error).__name__} {getattr(ws, 'close_code', '')}")
            ws = None
    if ws is not None:
        await ws.close()
    if battle:
        figures.seat = "kept" if not seat.closed else f"closed {seat.close_code}"
        plays.cancel()
        watch.cancel()
        await seat.close()
    code = None
    headers = {P.web["credential_header"]: f"{P.web['credential_scheme']} {token}"}
    try:
        status, body = post(ca, api, form("request_email_code", email=PLAYER_EMAIL), headers)
        code = status == P.web["success_text"] or body
    except OSError as error:
        code = str(error)
    figures.own_code = code


def newcomer_registers(ca, configuration, terminal):
    """A new player beside the attacks asks a code for its e-mail address (no session: a guest's
    game sends none), reads it in the servers' terminal as the local player does, and registers
    with it on its own device: True, or what went wrong."""
    api = web_api(ca, configuration)
    try:
        status, body = post(ca, api, form("request_email_code", email=NEWCOMER_EMAIL))
        if status != P.web["success_text"]:
            return f"its code was refused: {body}"
        said = f"verification code for {NEWCOMER_EMAIL}: "
        # The line may reach the terminal's file a moment after the answer on a loaded machine.
        deadline = time.monotonic() + LIMIT
        while True:
            with open(terminal, encoding="utf-8") as f:
                codes = [line.rstrip("\n")[len(said):] for line in f if line.startswith(said)]
            if codes or time.monotonic() > deadline:
                break
            time.sleep(0.05)
        if not codes:
            return "its code was never shown"
        status, body = post(ca, api, form("register_by_email", email=NEWCOMER_EMAIL, pw="pw-new", ecode=codes[-1],
                                          rdev=NEWCOMER_DEVICE))
        return True if status == P.web["success_text"] else f"its registration was refused: {body}"
    except OSError as error:
        return str(error)


def player_process(ca, game_port, configuration, seconds, player_id, battle, steps, terminal, out):
    asyncio.run(player_road(ca, game_port, configuration, seconds, player_id, battle, steps, terminal, out))


# --- the attacks ----------------------------------------------------------------------------------

class Steps:
    """What the player's battle waits for across the processes: the player's search has gone out
    (the attacker searches after it, so that the player's seat is the first), the two are paired
    (before then no other guest searches, so that they pair with each other); and before any
    attack, the quiet guest signed in."""

    def __init__(self, battle):
        self.searching, self.paired = multiprocessing.Event(), multiprocessing.Event()
        self.quiet_in = multiprocessing.Event()  # the quiet guest is signed in (or could not be)
        if not battle:
            self.paired.set()


class Attacks:
    def __init__(self, ca, servers, ids, stop, steps):
        self.ca, self.game_port, self.match_port = ca, servers.game_port, servers.match_port
        self.configuration = servers.configuration
        self.player, self.attacker, self.friend = ids
        self.stop = stop  # a threading.Event
        self.steps = steps
        self.counts = {}

    def count(self, what, n=1):
        self.counts[what] = self.counts.get(what, 0) + n

    def streams(self, port, make):
        """64 connections at a time, each batch closed once the next one is open."""
        batch = []
        while not self.stop.is_set():
            fresh = []
            for _ in range(64):
                try:
                    fresh.append(make(port))
                except (OSError, ssl.SSLError):
                    self.count("stream connections refused")
            for connection in batch:
                connection.close()
            batch = fresh
            self.count("stream connections", len(fresh))
        for connection in batch:
            connection.close()

    def tcp(self):
        self.streams(self.game_port, lambda port: socket.create_connection(("127.0.0.1", port), timeout=5))

    def handshakes(self):
        self.streams(self.game_port, lambda port: raw_upgrade(self.ca, port, {}))

    def match(self):
        self.streams(self.match_port, lambda port: raw_upgrade(self.ca, port, match_cookies(self.player, "R999999")))

    def stalled(self):
        """Guests that open their WebSocket and never read a byte."""
        held = []
        for n in range(8):
            try:
                held.append(raw_upgrade(self.ca, self.game_port, game_cookies(f"laid-{GUESTS + n}")))
            except (OSError, ssl.SSLError):
                self.count("stalled refused")
        self.stop.wait()
        for connection in held:
            connection.close()

    def lockout(self):
        api = web_api(self.ca, self.configuration)
        # A new player's contact guessed before it registers, from the stranger's own device.
        for n in range(10):
            post(self.ca, api, form("register_by_email", email=NEWCOMER_EMAIL, pw="mine", ecode=f"{n:06d}",
                                    rdev="the-attackers-device"))
        while not self.stop.is_set():
            for _ in range(8):
                post(self.ca, api, form("login", user=PLAYER_EMAIL, pw="guess", ldev="the-attackers-device"))
            post(self.ca, api, form("request_email_code", email=PLAYER_EMAIL))
            for n in range(10):
                post(self.ca, api, form("reset_by_email", email=PLAYER_EMAIL, pw="mine", ecode=f"{n:06d}", dev="x"))
            self.count("lock-out rounds")
            self.stop.wait(1)

    async def guest(self, device, reader=True, account=""):
        ws = await open_ws(self.ca, self.game_port, game_cookies(device, account, ATTACKER_TOKEN if account else ""))
        message = json.loads(await ws.recv())
        if message.get(M["type"]) != P.type_of("ready"):
            raise ConnectionError(f"refused: {message}")
        if reader:
            asyncio.ensure_future(self.drain(ws))
        return ws

    async def drain(self, ws):
        try:
            async for _ in ws:
                pass
        except websockets.WebSocketException:
            pass

    async def guests(self):
        """GUESTS signed-in guests, each signed in again whenever the servers close it."""
        held = {}

        async def sign_in(n):
            try:
                held[n] = await self.guest(f"laid-{n}")
                self.count("guest sign-ins")
            except (OSError, ConnectionError, asyncio.TimeoutError, websockets.WebSocketException) as error:
                self.count(f"guests refused: {type(error).__name__} {str(error)[:40]}")
        chatter = time.monotonic()
        while not self.stop.is_set():
            missing = [n for n in range(GUESTS) if n not in held or held[n].closed]
            for at in range(0, len(missing), 32):
                await asyncio.gather(*(sign_in(n) for n in missing[at:at + 32]))
                if self.stop.is_set():
                    break
            if time.monotonic() >= chatter:
                # Each held guest is heard from (a message that changes nothing), so that none is quiet.
                chatter = time.monotonic() + CHATTER
                for ws in list(held.values()):
                    try:
                        await ws.send(envelope(G["cancel_matchmaking"]))
                    except websockets.ConnectionClosed:
                        pass
                self.count("guest chatter", len(held))
            await asyncio.sleep(0.2)
        for ws in held.values():
            await ws.close()

    async def chat(self):
        ws = await self.guest(f"laid-{GUESTS + 20}")
        line = "x" * 256
        while not self.stop.is_set():
            try:
                for _ in range(200):
                    await ws.send(envelope(G["room_chat"], None, line))
                self.count("chat lines", 200)
                await asyncio.sleep(0)
            except websockets.ConnectionClosed:
                self.count("chat flooder closed")
                ws = await self.guest(f"laid-{GUESTS + 21 + self.counts.get('chat flooder closed', 0)}")

    async def ranking(self):
        flooders = []
        for n in range(30):
            try:
                flooders.append(await self.guest(f"laid-{GUESTS + 40 + n}"))
            except (OSError, ConnectionError, websockets.WebSocketException):
                self.count("ranking guests refused")
        rid = 0
        while not self.stop.is_set():
            for ws in flooders:
                for _ in range(10):
                    rid += 1
                    try:
                        await ws.send(envelope(G["refresh_ranking"], rid, 1 + rid % 3))
                    except websockets.ConnectionClosed:
                        pass
            self.count("ranking requests", 10 * len(flooders))
            await asyncio.sleep(0.5)

    async def invitations(self):
        ws = await self.guest(FRIEND_DEVICE, account=self.friend)
        await ws.send(envelope(G["create_room"], 1))
        sent = 0
        while not self.stop.is_set() and sent < 20000:
            for _ in range(100):
                await ws.send(envelope(G["invite_to_room"], None, {self.player: self.friend}))
            sent += 100
            await asyncio.sleep(0)
        self.count("invitations", sent)

    async def battle(self):
        """The attacker's guest pairs with the player, opens its seat before the player's and
        reports the player's main unit down (and its units gone) at once, again while the player's
        device is paused and on, floods the battle chat from its seat, and a stranger connects in
        the player's name and room."""
        for attempt in range(GAME_RETRIES + 1):
            # Its connection opens again after a cut, as the game's does (a crowd of connections
            # may have filled the servers' queue of handshakes as it came).
            try:
                ws = await self.guest(ATTACKER_DEVICE, reader=False, account=self.attacker)
                break
            except (OSError, websockets.WebSocketException):
                if attempt == GAME_RETRIES:
                    raise
                self.count("battle sign-ins cut")
        # The player searches first: its seat is the first.
        await asyncio.get_running_loop().run_in_executor(None, self.steps.searching.wait, LIMIT)
        await ws.send(envelope(G["start_matchmaking"], 1, 1))
        room = None
        while room is None and not self.stop.is_set():
            message = json.loads(await ws.recv())
            if message.get(M["type"]) == P.type_of("room_pair"):
                room = message[M["pair_record"]][P.records["pair"]["ticket"]]
        self.steps.paired.set()
        if room is None:
            return
        self.room = room
        asyncio.ensure_future(self.drain(ws))
        seat = await open_ws(self.ca, self.match_port, match_cookies(self.attacker, room))
        asyncio.ensure_future(self.drain(seat))
        # A stranger takes the player's seat; the attacker's seat reports the player's main unit down.
        try:
            stranger = await open_ws(self.ca, self.match_port, match_cookies(self.player, room))
            asyncio.ensure_future(self.drain(stranger))
        except (OSError, websockets.WebSocketException):
            self.count("seat takeover refused")
        hp, removed = P.match_client["report_hp_ratios"], P.match_client["report_removed_units"]
        chat, pause = P.match_client["battle_chat"]["type"], P.match_client["report_pause"]
        cheats = 0
        while not self.stop.is_set():
            try:
                for _ in range(200):
                    await seat.send(envelope(chat, None, "y" * 200))
                self.count("battle chat lines", 200)
                # The player's main unit down, its units gone: from the first moment on, so also
                # before the player's seat opens and while its device is paused.
                if cheats < 100:
                    await seat.send(envelope(hp["type"], None, {hp["key"]: [0, 10000]}))
                    await seat.send(envelope(removed["type"], None, {removed["key"]: list(range(1, 50))}))
                    cheats += 1
                    self.count("reports of the player's main unit down")
                # A staller's pause after every burst: the battle holds only within its one grace.
                await seat.send(envelope(pause["type"], None, {pause["key"]: None}))
                self.count("pauses of the opponent's seat")
                await asyncio.sleep(0.05)
            except websockets.ConnectionClosed:
                self.count("battle flooder closed")
                return

    async def flood_from(self, first, count, every, messages):
        """`count` guests (devices laid-`first` on), each sending `messages(n, ready record)` every
        `every` seconds, signed in again when the servers close it."""
        async def one(device):
            n, ws, ready = 0, None, None
            while not self.stop.is_set():
                try:
                    if ws is None or ws.closed:
                        ws = await open_ws(self.ca, self.game_port, game_cookies(device))
                        ready = json.loads(await ws.recv())
                        asyncio.ensure_future(self.drain(ws))
                    for text in messages(n, ready.get(M["player_record"]) or {}):
                        await ws.send(text)
                    n += 1
                    self.count("flood messages")
                except (OSError, asyncio.TimeoutError, websockets.WebSocketException):
                    ws = None
                    await asyncio.sleep(0.5)
                await asyncio.sleep(every)
        await asyncio.gather(*(one(f"laid-{first + k}") for k in range(count)))

    async def within(self):
        """200 guests each at its message rate (claims of the daily reward, each answered)."""
        await self.flood_from(600, 200, 1 / RATES["messages"][0], lambda n, _: [envelope(G["claim_daily_reward"], n)])

    async def flood(self):
        """4 guests each sending as fast as it can, its answers read: each one closed for going on
        past its bound (4002) signs in again and goes on."""
        async def one(device):
            text = envelope(G["claim_daily_reward"], 1)
            while not self.stop.is_set():
                try:
                    ws = await self.guest(device)
                    while not self.stop.is_set():
                        for _ in range(100):
                            await ws.send(text)
                        self.count("flood messages sent", 100)
                        await asyncio.sleep(0)
                except websockets.ConnectionClosed as closed:
                    self.count(f"flood closed {closed.code}")
                except (OSError, ConnectionError, asyncio.TimeoutError, websockets.WebSocketException) as error:
                    self.count(f"flood refused: {type(error).__name__}")
                    await asyncio.sleep(0.5)
        await asyncio.gather(*(one(f"laid-{800 + k}") for k in range(4)))

    async def friends(self):
        """200 guests each asking the player as a friend, once (by its id)."""
        async def one(device):
            try:
                ws = await self.guest(device, reader=False)
                await ws.send(envelope(G["request_friend"], 1, {ID_MODE: self.player}))
                while True:
                    answer = json.loads(await asyncio.wait_for(ws.recv(), LIMIT))
                    if answer.get(M["type"]) == G["request_friend"]:
                        self.count(f"friend requests {answer.get(M['error_key']) or 'granted'}")
                        break
                asyncio.ensure_future(self.drain(ws))
            except (OSError, ConnectionError, asyncio.TimeoutError, websockets.WebSocketException) as error:
                self.count(f"friend requesters refused: {type(error).__name__}")
        for at in range(0, 200, 20):
            await asyncio.gather(*(one(f"laid-{900 + at + k}") for k in range(20)))
        while not self.stop.is_set():
            await asyncio.sleep(0.2)

    async def strangers(self):
        """Another local user's crowd (see become_stranger): STRANGERS new guests held open, each
        claiming a guide (109) and asking the player as a friend, heard from every CHATTER."""
        for path in self.state_files:
            try:
                with open(path, "rb"):
                    self.count("state files the stranger read")
            except OSError:
                self.count("state files kept from the stranger")
        held = []

        async def one(n):
            try:
                ws = await self.guest(f"stranger-{os.getuid()}-{n}", reader=False)
                await ws.send(envelope(G["guide_done"], None, 1001))
                await ws.send(envelope(G["request_friend"], 1, {ID_MODE: self.player}))
                asyncio.ensure_future(self.drain(ws))
                held.append(ws)
                self.count("stranger guests")
            except (OSError, ConnectionError, asyncio.TimeoutError, websockets.WebSocketException) as error:
                self.count(f"stranger guests refused: {type(error).__name__}")
        for at in range(0, STRANGERS, 23):
            await asyncio.gather(*(one(at + k) for k in range(min(23, STRANGERS - at))))
        while not self.stop.is_set():
            for ws in list(held):
                try:
                    await ws.send(envelope(G["cancel_matchmaking"]))
                except websockets.ConnectionClosed:
                    held.remove(ws)
            await asyncio.sleep(CHATTER)
        for ws in held:
            await ws.close()

    async def search(self):
        """30 guests searching a friend by a name nobody has, at their message rate."""
        await self.flood_from(400, 30, 1 / 45, lambda n, _: [envelope(G["request_friend"], n, {NAME_MODE: f"nobody {n}"})])

    async def churn(self):
        """60 guests each changing its squad and asking the ranking once a second."""
        def messages(n, player):
            deck = player.get(P.records["player"]["deck"]) or []
            spare = [u for u in range(8, 14) if u not in deck][:2] or [8, 9]
            return [envelope(G["set_squad_slot"], None, {"0": spare[n % len(spare)]}),
                    envelope(G["refresh_ranking"], n, 1 + n % 3)]
        await self.flood_from(440, 60, 1.0, messages)

    async def pairings(self):
        """8 pairs of guests searching in turn at their message rate, never opening their battles
        (once the player's battle is paired)."""
        await asyncio.get_running_loop().run_in_executor(None, self.steps.paired.wait, LIMIT)
        await self.flood_from(520, 16, 1 / 45, lambda n, _: [envelope(G["start_matchmaking"], None, 1)])

    def codes(self):
        """Codes asked for made-up contacts, from 8 connections at once."""
        api = web_api(self.ca, self.configuration)

        def asking(k):
            n = 0
            while not self.stop.is_set():
                try:
                    post(self.ca, api, form("request_email_code", email=f"made-up-{k}-{n}@example.org"))
                except OSError:
                    pass
                n += 1
            self.count("codes asked", n)
        askers = [threading.Thread(target=asking, args=(k,)) for k in range(8)]
        for thread in askers:
            thread.start()
        for thread in askers:
            thread.join()

    def run(self, names):
        loop_attacks = [name for name in names if asyncio.iscoroutinefunction(getattr(self, name))]
        threads = [threading.Thread(target=self.guarded, args=(name,), daemon=True)
                   for name in names if name not in loop_attacks]
        for thread in threads:
            thread.start()

        async def together():
            await asyncio.gather(*(self.guarded_async(name) for name in loop_attacks))
        asyncio.run(together())
        for thread in threads:
            thread.join(30)

    def guarded(self, name):
        try:
            getattr(self, name)()
        except Exception as error:
            self.count(f"{name} stopped: {type(error).__name__} {str(error)[:60]}")

    async def guarded_async(self, name):
        try:
            await getattr(self, name)()
        except Exception as error:
            self.count(f"{name} stopped: {type(error).__name__} {str(error)[:60]}")


def become_stranger(ca):
    """The process as another local user (nobody) where it runs as root: the CA's text, read
    first, is all it keeps of the sweep's files. The CA as it was where it cannot."""
    if os.getuid() != 0:
        print("attacks: not root, so they run as the sweep's own user (its new guest may be refused)")
        return ca
    with open(ca, encoding="ascii") as f:
        text = f.read()
    os.setgroups([])
    os.setgid(NOBODY)
    os.setuid(NOBODY)
    return text


def attack_process(ca, servers_info, ids, names, seconds, out, humble, steps):
    """The attacks until the sweep ends them (`servers_info.ended`: the servers stopped, or the
    attacks' time over), at most `seconds`."""
    if humble:
        os.nice(10)  # the check's attackers take what the servers and the player leave
    ca = become_stranger(ca)
    stop = threading.Event()
    attacks = Attacks(ca, servers_info, ids, stop, steps)
    attacks.state_files = servers_info.state_files

    def ends():
        # Looked at, never waited on: a process that ends while waiting on the event leaves it
        # waiting for that process's wake, and its setting hangs.
        until = time.monotonic() + seconds
        while not servers_info.ended.is_set() and time.monotonic() < until:
            time.sleep(0.1)
        stop.set()
    threading.Thread(target=ends, daemon=True).start()
    until = time.monotonic() + LIMIT
    while not steps.quiet_in.is_set() and time.monotonic() < until:
        time.sleep(0.05)
    attacks.run(names)
    out.send(attacks.counts)


class ServersInfo:
    """What an attack process needs of the servers (picklable)."""

    def __init__(self, servers):
        self.game_port, self.match_port, self.configuration = servers.game_port, servers.match_port, servers.configuration
        self.ended = multiprocessing.Event()  # the attacks are to end
        self.state_files = []  # the servers' state files, which no stranger may read


# --- the sweep ------------------------------------------------------------------------------------

async def new_guest_signs_in(ca, game_port):
    """A real new guest of the sweep's own user signs in: "signed in", or what it was told."""
    try:
        ws = await open_ws(ca, game_port, game_cookies(f"device-of-a-new-guest-{os.getpid()}"))
        try:
            message = json.loads(await asyncio.wait_for(ws.recv(), LIMIT))
        finally:
            await ws.close()
    except (OSError, asyncio.TimeoutError, websockets.WebSocketException) as error:
        return f"not signed in: {type(error).__name__}"
    return "signed in" if message.get(M["type"]) == P.type_of("ready") else f"told {message.get(M['error_key'])}"


def stored_player(state, player):
    import sqlite3
    db = sqlite3.connect(f"file:{os.path.join(state, 'accounts.sqlite')}?mode=ro", uri=True)
    try:
        row = db.execute("SELECT record FROM accounts WHERE id = ?", (player,)).fetchone()
        return json.loads(row[0]) if row else None
    finally:
        db.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--servers", default=HERE)
    parser.add_argument("--accounts", type=int, default=20000)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--only", default=",".join(ATTACKS))
    parser.add_argument("--scratch")
    parser.add_argument("--check", action="store_true",
                        help="exit 1 unless the player played: its sign-ins, answers, seat and changes (no time is "
                             "judged; the attackers run at a lower priority)")
    parser.add_argument("--after", type=float, default=0,
                        help="let the attacks end, wait this many seconds and show the resident size, then stop")
    options = parser.parse_args()
    names = [n for n in options.only.split(",") if n]
    unknown = set(names) - set(ATTACKS)
    if unknown:
        parser.error(f"no attack {sorted(unknown)}")
    scratch = options.scratch or tempfile.mkdtemp(prefix="attack-sweep-")
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    state = os.path.join(scratch, "state")
    servers_dir = os.path.abspath(options.servers)
    started = time.monotonic()
    ids = lay_down(servers_dir, state, options.accounts)
    print(f"laid down {options.accounts} accounts in {time.monotonic() - started:.1f} s")
    servers = Servers(servers_dir, scratch, state)
    rss = {"start": servers.rss(), "peak": 0}
    info = ServersInfo(servers)
    info.state_files = [os.path.join(state, name) for name in sorted(os.listdir(state))]
    try:
        player_end, player_out = multiprocessing.Pipe(duplex=False)
        steps = Steps("battle" in names)
        player = multiprocessing.Process(target=player_process, args=(servers.ca, servers.game_port, servers.configuration,
                                                                        options.seconds, ids[0], "battle" in names,
                                                                        steps, servers.terminal, player_out))
        attack_groups = [[n] for n in names]
        pipes = [multiprocessing.Pipe(duplex=False) for _ in attack_groups]
        attackers = [multiprocessing.Process(target=attack_process, args=(servers.ca, info, ids, group,
                                                                          options.seconds + LIMIT, sender, options.check,
                                                                          steps))
                     for group, (_, sender) in zip(attack_groups, pipes)]
        for process in attackers:
            process.start()
        time.sleep(0.5)
        player.start()
        cpu_start, wall_start = servers.cpu(), time.monotonic()
        while player.is_alive() and not player_end.poll(0.2):
            rss["peak"] = max(rss["peak"], servers.rss())
        busy = (servers.cpu() - cpu_start) / max(time.monotonic() - wall_start, 0.001)
        new_guest = asyncio.run(new_guest_signs_in(servers.ca, servers.game_port))
        figures = player_end.recv() if player_end.poll(60) else {"notes": ["the player never reported"], "sign_ins": [0, 0],
                                                                 "dropped": 0}
        player.join(10)
        counts = {}

        def attacks_ended():
            for (receiver, _), process in zip(pipes, attackers):
                if receiver.poll(60):
                    counts.update(receiver.recv())
                process.join(10)
                if process.is_alive():
                    process.kill()
        if options.after:
            # The attacks end; what the servers' memory comes back to once they are alone.
            info.ended.set()
            attacks_ended()
            time.sleep(options.after)
            rss["after"] = servers.rss()
        # SIGTERM (while the attacks still run, unless they were let end).
        stop_started = time.monotonic()
        rss["peak"] = max(rss["peak"], servers.rss())
        servers.process.send_signal(signal.SIGTERM)
        try:
            status = servers.process.wait(60)
        except subprocess.TimeoutExpired:
            status = "none: still held"
        stop_seconds = time.monotonic() - stop_started
        if not options.after:
            info.ended.set()
            attacks_ended()
    finally:
        info.ended.set()
        if servers.process.poll() is None:
            servers.process.kill()
    # After the attacks: the servers again, alone, to see what their memory returns to.
    kept = stored_player(state, ids[0])
    answers = sorted(figures.get("answers", []))
    print(f"attacks: {', '.join(names)} for {options.seconds:g} s at {options.accounts} accounts")
    print(f"attack counts: {json.dumps(counts, sort_keys=True)}")
    if "flood" in names:
        # Taken as fast as they come, the floods are closed for going on past their bounds (4002);
        # beside a crowd they wait their turns, one message each, and cost no more than another.
        closed = counts.get(f"flood closed {P.close_codes['kicked']}", 0)
        print(f"floods closed past their bounds: {closed}")
    print(f"player log-in from its own device: {figures.get('login')}; its own code after the lock-out: "
          f"{figures.get('own_code')}")
    print(f"player sign-ins: {figures['sign_ins'][0]} of {figures['sign_ins'][1]}; connections dropped under it: "
          f"{figures['dropped']}; ranking requests refused: {figures.get('rankings_refused')}")
    if answers:
        print(f"player answers: {len(answers)}, median {statistics.median(answers):.3f} s, "
              f"max {answers[-1]:.3f} s, over {SLOW} s: {sum(1 for a in answers if a > SLOW)}")
        print("player answers by type (slowest): " + ", ".join(
            f"{kind} {max(times):.3f} s of {len(times)}" for kind, times in sorted(figures.get("kinds", {}).items())))
    else:
        print("player answers: none")
    if "battle" in names:
        print(f"player's seat in its battle: {figures.get('seat')}")
    print(f"a quiet guest who has played: {figures.get('quiet')}")
    print(f"a new player's code and registration: {figures.get('newcomer')}")
    print(f"a new guest before the stop: {new_guest}")
    print(f"servers' resident size: {rss['start']} MB at the start, {rss['peak']} MB at the peak" +
          (f", {rss['after']} MB {options.after:g} s after the attacks" if options.after else ""))
    print(f"servers' processor time while the player played: {100 * busy:.0f} % of a core")
    print(f"SIGTERM under load: status {status} after {stop_seconds:.1f} s")
    # The stored name is the last one acknowledged, or one asked for after it whose answer never
    # came (the servers may have kept it); with none acknowledged, nothing could be lost.
    name = figures.get("acknowledged", {}).get("name")
    stored = kept["player"].get("display_name") if kept else None
    name_kept = name is None or stored in [name] + figures.get("unanswered", [])
    print(f"acknowledged changes kept: the name {name!r} {'kept' if name_kept else 'LOST'} (stored {stored!r})")
    for note in sorted(set(figures.get("notes", [])))[:12]:
        print(f"  note: {note}")
    if not options.scratch:
        shutil.rmtree(scratch, ignore_errors=True)
    if options.check:
        # Whether the player played beside the attacks (what it saw, never how fast).
        problems = [what for what, failed in (
            ("its own log-in was refused", not figures.get("login")),
            ("its signed-in device got no code", figures.get("own_code") is not True),
            ("a new player could not register", figures.get("newcomer") is not True),
            ("a new guest was refused", new_guest != "signed in"),
            ("a stranger read the servers' state", counts.get("state files the stranger read")),
            ("a sign-in failed", figures["sign_ins"][0] < figures["sign_ins"][1] or not figures["sign_ins"][0]),
            ("a connection was dropped under it", figures["dropped"]),
            ("it got no answer", not answers),
            ("it was never paired", "battle" in names and not figures.get("paired")),
            ("its ranking was refused", figures.get("rankings_refused", 0)),
            ("its seat was taken", "battle" in names and figures.get("paired") and figures.get("seat") != "kept"),
            ("its battle ended", any(note.startswith("the battle ended") for note in figures.get("notes", []))),
            ("the quiet guest who has played was let go", "guests" in names and figures.get("quiet") != "kept"),
            ("another device simulated its battle",
             any(note.startswith("the authority went") for note in figures.get("notes", []))),
            ("an acknowledged change was lost", not name_kept),
            ("it holds more friend requests than a player may", len((kept or {}).get("friend_requests", {})) >
             game_content.rules(P.sheet)["friend_requests_kept"]),
            ("the stop did not end with 0", status != 0)) if failed]
        print("the player played" if not problems else "the player did not play: " + "; ".join(problems))
        return 1 if problems else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
