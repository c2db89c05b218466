#!/usr/bin/python3
"""The local servers: the game server, the match server and the web API of the loopback peers
in their live mode, in one process, for playing the game on this machine.

    local_servers.py --state DIR --cert CERT --key KEY [--sheet DIR] [--web-port N] [--code-seed N]

Binds three loopback ports (the web API on --web-port when it is free, else on any) and prints
one line, "ready <configuration address> <remote configuration address>", once all three
listen. Then it answers as a running server would, with no scenario, cues or time limit:
guest log-in by the device identifier and account log-in by e-mail or phone with a password
(accounts.py: passwords salted and hashed, tokens and device identifiers as digests, repeated
wrong passwords slowed down, a contact taken only with its verification code, a contact bound
only with the account's session token), the player record, the clock and the data tables of the
content sheet a device lacks, every player action with its effect on the kept player by the
sheet's prices and rules (game_actions.py: the daily reward, purchases and exchanges, the
display name, friend requests and the friend list), matchmaking that pairs the players who
search two by two, and on the match server each pair's battle with its clock; a decided battle
sends the results and adds their experience and coins to the players. Accounts and players live
in DIR/accounts.json, written atomically, so a restart keeps them; a damaged one is set aside.
Every request is one line on the standard output and in DIR/servers.log (mode 0600; no
credential, password or device identifier in either, a long entry cut to its prefix and length).
A verification code asked for is written there and to the standard error, the servers' terminal,
as "verification code for <contact>: <six digits>" (--code-seed: a test aid, the codes of a
generator of that seed). SIGINT or SIGTERM closes the connections and ends the process with
status 0.
"""
import argparse
import asyncio
import fcntl
import hashlib
import itertools
import json
import os
import random
import signal
import ssl
import sys
import threading
import types

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_api_peer  # noqa: E402
import ws_peer  # noqa: E402
from accounts import Accounts, now_text  # noqa: E402
from game_actions import Actions  # noqa: E402
from protocol_sheet import Protocol  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GameContent"))
import game_content  # noqa: E402

HEARTBEAT = 30  # seconds between the game server's status messages, which keep quiet connections open
STATUS_BEAT = 2  # the status message's value
LOGGED_CHARACTERS = 512  # of one logged entry: a longer one is logged as its prefix and its length
GAME_MESSAGE_BYTES = 1 << 20  # the largest message the game server takes (the game's are a few KiB)


class Log:
    """One line per request on the standard output and in the state folder's servers.log (mode
    0600). An entry longer than LOGGED_CHARACTERS is logged as {"capped": its prefix, "bytes": its
    length}. A verification code also goes to the standard error, the servers' terminal."""

    def __init__(self, folder):
        fd = os.open(os.path.join(folder, "servers.log"), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
        os.fchmod(fd, 0o600)
        self.file = os.fdopen(fd, "a", encoding="utf-8")
        self.lock = threading.Lock()

    def write(self, text, terminal=False):
        with self.lock:
            self.file.write(text + "\n")
            self.file.flush()
            print(text, flush=True)
            if terminal:
                print(text, file=sys.stderr, flush=True)

    def line(self, server, entry):
        text = json.dumps(entry, sort_keys=True, ensure_ascii=False)
        if len(text) > LOGGED_CHARACTERS:
            text = json.dumps({"capped": text[:LOGGED_CHARACTERS], "bytes": len(text.encode("utf-8"))},
                              ensure_ascii=False)
        self.write(server + " " + text)

    def notice(self, text):
        """A line about the servers themselves, also on the terminal."""
        self.write("local_servers.py: " + text, terminal=True)

    def code(self, contact, code):
        """The verification code a local player types (no mail or message leaves this machine)."""
        self.write(f"verification code for {contact}: {code}", terminal=True)


class World:
    """What the three servers share: the accounts, the log, the addresses and the paired rooms."""

    def __init__(self, options):
        self.proto = Protocol(options.sheet) if options.sheet else Protocol()
        self.log = Log(options.state)
        # A seeded generator gives the verification codes of a test run; otherwise the system's
        # secure source does.
        codes = random.Random(options.code_seed) if options.code_seed is not None else None
        self.accounts = Accounts(options.state, report=self.log.notice, random=codes)
        self.rooms = {}  # room id -> {"mode": asked mode, "players": [account ids]}
        self.room_numbers = itertools.count(1)
        self.match_url = ""
        self.tables = {t["name"]: game_content.table_text(t) for t in self.proto.sheet["tables"]["tables"]}

    def peer_options(self, role):
        return types.SimpleNamespace(role=role, scenario={"steps": []}, protocol=self.proto, sheet=None, log=None,
                                     match_url=self.match_url, limit=None)

    def outdated_tables(self, digests):
        """The sheet's tables whose digest differs from the device's list ("name:md5;..."): only the
        tables the device names."""
        p = self.proto.sheet["protocol"]["table_digests"]
        separators = {e["role"]: e["text"] for e in p}
        out = {}
        for entry in (digests or "").split(separators["entry_separator"]):
            name, _, digest = entry.partition(separators["name_separator"])
            text = self.tables.get(name)
            if text is not None and hashlib.md5(text.encode("utf-8")).hexdigest() != digest:
                out[name] = text
        return out


def redacted(entry, secrets_of, secret_types=()):
    """A log entry without the values of its secret cookies, its form fields or the data of a
    message that carries a credential."""
    entry = dict(entry)
    if isinstance(entry.get("cookies"), dict):
        entry["cookies"] = {k: ("[redacted]" if k in secrets_of and v else v) for k, v in entry["cookies"].items()}
    if isinstance(entry.get("fields"), list):
        entry["fields"] = [k for k, _ in entry["fields"]]
    got = entry.get("got")
    if isinstance(got, dict) and got.get("type") in secret_types and "data" in got:
        entry["got"] = {**got, "data": "[redacted]"}
    return entry


class LiveGame(ws_peer.Peer):
    """The game server: log-in, the player's records, every request answered, matchmaking."""

    def __init__(self, world):
        super().__init__(world.peer_options("game"))
        self.world = world
        self.online = {}  # account id -> its open connection
        self.actions = Actions(world.accounts, self.proto, online=lambda account_id: account_id in self.online)
        t = self.proto.game_client_types
        # The player actions by request type: each answers with its outcome (game_actions.py).
        self.action_of = {t["menu_request"]: self.actions.claim_daily, t["purchase_item"]: self.actions.purchase,
                          t["set_display_name"]: self.actions.rename, t["request_friend"]: self.actions.request_friend,
                          t["accept_friend"]: self.actions.accept_friend, t["decline_friend"]: self.actions.decline_friend,
                          t["remove_friend"]: self.actions.remove_friend}

    def log(self, entry):
        self.world.log.line("game", redacted(entry, {"credential", "device"}, {self.proto.game_client_types["bind_account"]}))

    def player_record(self, account_id):
        return self.sheet_record("player", self.actions.player_record(account_id))

    def sign_in(self, ws):
        """The connection's account: the one its account cookie names when its credential is one of
        the account's session tokens, else the device's guest account; None when refused."""
        cookies = {role: ws.cookies.get(key, "") for role, key in self.proto.game_cookies.items()}
        if cookies["account"]:
            ok = self.world.accounts.token_matches(cookies["account"], cookies["credential"])
            return cookies["account"] if ok else None
        return self.world.accounts.guest(cookies["device"]) if cookies["device"] else None

    async def on_open(self, ws):
        account_id = self.sign_in(ws)
        if account_id is None:
            self.log({"conn": ws.number, "refused": "credentials"})
            await ws.close(self.proto.close_codes["kicked"], "")
            return
        earlier = self.online.get(account_id)
        if earlier is not None and earlier is not ws:
            # One device at a time: the earlier connection of the account is told and closed.
            await earlier.close(self.proto.close_codes["logged_in_elsewhere"], "")
        ws.account = account_id
        self.online[account_id] = ws
        self.log({"conn": ws.number, "account": account_id})
        digests = ws.cookies.get(self.proto.game_cookies["table_digests"], "")
        m = self.proto.message
        await self.send(ws, {m["type"]: self.proto.type_of("ready"), m["player_record"]: self.player_record(account_id),
                             m["clock_record"]: self.sheet_record("clock", {"date": now_text()}),
                             m["table_record"]: self.world.outdated_tables(digests)})
        # The friend requests it has not answered yet; its friends see it online.
        await self.push(self.actions.pending_requests(account_id) + self.actions.status_pushes(account_id))

    async def push(self, pushes):
        """Server messages to the players that are signed in: (account id, message role, data,
        player-record entries)."""
        for account_id, role, data, record in pushes:
            ws = self.online.get(account_id)
            if ws is None:
                continue
            if role.startswith("notice_kind_"):
                data = self.proto.record("notice", data)
            message = self.message(role, data)
            if record:
                message[self.proto.message["player_record"]] = self.sheet_record("player", record)
            await self.send(ws, message)

    async def game_reply(self, ws, envelope, kind):
        e, m, types_ = self.proto.envelope, self.proto.message, self.proto.game_client_types
        account_id = getattr(ws, "account", None)
        if account_id is None:
            return
        rid, data = envelope.get(e["request_id"]), envelope.get(e["data"])
        reply = {m["type"]: kind, m["result"]: True}
        later = []  # messages that follow the answer
        if kind in self.action_of:
            outcome = self.action_of[kind](account_id, data)
            reply[m["result"]] = outcome.ok
            if outcome.error:
                reply[m["error_key"]] = outcome.error
            if outcome.record:
                reply[m["player_record"]] = self.sheet_record("player", outcome.record)
            pushes = outcome.pushes
        else:
            pushes = []
            if kind == types_["bind_account"]:
                later = self.bind_account(ws, data)
                reply[m["result"]] = bool(later)
            elif kind == types_["cancel_matchmaking"] and ws in self.searching:
                self.searching.remove(ws)
        if rid is not None:
            reply[m["request_id"]] = rid
            await self.send(ws, reply)
        elif m["player_record"] in reply:
            # A request without an id (an acceptance) gets its changes as a status message.
            await self.send(ws, {**self.message("status", STATUS_BEAT), m["player_record"]: reply[m["player_record"]]})
        for message in later:
            await self.send(ws, message)
        await self.push(pushes)
        if kind == types_["start_matchmaking"]:
            await self.search(ws, data)

    def bind_account(self, ws, data):
        """Message 100 after a log-in or registration, {account id: its session token}: 313 when it
        names the connection's own account (a guest's that took a contact), 314 when another
        account (the game signs in again with it); nothing for a token that is not the account's."""
        if not isinstance(data, dict) or len(data) != 1:
            return []
        (account_id, token), = data.items()
        if not self.world.accounts.token_matches(account_id, token):
            return []
        return [self.message("login_confirmed" if account_id == ws.account else "account_switch")]

    async def search(self, ws, mode):
        """The search begins (304 with the asked mode); two searching players are paired into a room."""
        m = self.proto.message
        await self.send(ws, self.message("match_search_started", mode))
        self.searching = [t for t in self.searching if not t.closed and t is not ws] + [ws]
        if len(self.searching) < 2:
            return
        paired, self.searching = self.searching[:2], self.searching[2:]
        room_id = f"R{next(self.world.room_numbers)}"
        self.world.rooms[room_id] = {"mode": mode if isinstance(mode, int) else 0, "players": [t.account for t in paired]}
        message = self.message("room_pair")
        message[m["pair_record"]] = self.proto.record("pair", {"room_id": room_id, "fourth": self.world.match_url})
        self.log({"paired": [t.account for t in paired], "room": room_id})
        for t in paired:
            await self.send(t, message)

    async def handler(self, ws, path):
        try:
            await super().handler(ws, path)
        finally:
            if self.online.get(getattr(ws, "account", None)) is ws:
                del self.online[ws.account]
                await self.push(self.actions.status_pushes(ws.account))
            if ws in self.searching:
                self.searching.remove(ws)

    async def heartbeat(self):
        while True:
            await asyncio.sleep(HEARTBEAT)
            for ws in list(self.connections):
                await self.send(ws, self.message("status", STATUS_BEAT))


class LiveMatch(ws_peer.Peer):
    """One paired room's battle on the match server: both players seated in the order the game
    server paired them (the first the authority), the battle clock, the results once a main
    unit falls."""

    def __init__(self, world, room_id):
        room = world.rooms[room_id]
        options = world.peer_options("match")
        players = room["players"]
        options.scenario = {"steps": [], "match": {
            "mode": room["mode"], "map": 1, "connections": len(players), "order": players, "free_seats": True,
            "units_form": "snapshot", "units": [],
            "seats": {name: {"badge_name": f"badge_{i + 1}", "main_unit": {"unit_type_id": 1001 + i, "level": 1}}
                      for i, name in enumerate(players)},
            "player_numbers": {name: {"hp_ratio": 10000} for name in players}}}
        super().__init__(options)
        self.world, self.room_id = world, room_id

    def log(self, entry):
        self.world.log.line("match", {**entry, "room": self.room_id})

    async def fire(self, trigger, ws=None, envelope=None):
        if trigger == {"decided": True} and not self.ended:
            # The fallen main units' players lose; the others win.
            names = self.world.rooms[self.room_id]["players"]
            down = {name for name, values in self.numbers.items() if values.get("hp_ratio", 1) <= 0}
            results = [{"name": name, "won": name not in down, "experience": 5 if name in down else 30,
                        "coins": 0 if name in down else 50} for name in names]
            for r in results:
                self.world.accounts.add_to_player(r["name"], experience=r["experience"], currency_a=r["coins"])
            await self.run_action({"all": True, "end": results}, ws, envelope)
        return False


class LiveMatchServer:
    """The match server: each connection joins the room its ticket names (a room the game server
    paired); any other is closed."""

    def __init__(self, world):
        self.world = world
        self.matches = {}  # room id -> LiveMatch
        self.opened = 0

    async def handler(self, ws, path):
        proto = self.world.proto
        cookies = ws_peer.parse_cookies(ws.request_headers.get("Cookie"))
        room_id = cookies.get(proto.match_cookies["ticket"], "")
        name = cookies.get(proto.match_cookies["account_id"], "")
        room = self.world.rooms.get(room_id)
        if room is None or name not in room["players"]:
            self.opened += 1
            self.world.log.line("match", {"refused": "no such room", "room": room_id})
            await ws.close(proto.close_codes["kicked"], "")
            return
        match = self.matches.get(room_id)
        if match is None:
            match = self.matches[room_id] = LiveMatch(self.world, room_id)
        try:
            await match.handler(ws, path)
        finally:
            # A room whose battle began is over once its last player has gone (decided or left).
            if (match.started or match.ended) and not match.connections:
                match.ended = True
                if match.round_task:
                    match.round_task.cancel()
                self.matches.pop(room_id, None)
                self.world.rooms.pop(room_id, None)


class LiveWeb(web_api_peer.WebApi):
    """The web API: the server configuration, the account forms on the kept accounts, the remote
    configuration, the store information."""

    def __init__(self, world, game_url):
        options = types.SimpleNamespace(scenario={"web": {}}, protocol=world.proto, sheet=None, log=None,
                                        game_url=game_url, limit=None)
        super().__init__(options)
        self.world = world

    def log(self, entry):
        self.world.log.line("web", redacted(entry, set()))

    def credential(self, headers):
        """The session token a request carries in the sheet's credential header, or ""."""
        value = (headers or {}).get(self.proto.web["credential_header"], "") or ""
        scheme, _, token = value.partition(" ")
        return token.strip() if scheme == self.proto.web["credential_scheme"] else ""

    def form(self, fields, headers=None):
        p = self.proto
        form = self.form_of(fields)
        if not form:
            return 400, {}, "not a form of the sheet"
        # The form's values by the sheet's field roles.
        values = {f["role"]: value for f, (_, value) in zip(form["fields"], fields)}
        ok = {p.web["status_header"]: p.web["success_text"]}
        accounts = self.world.accounts
        role = form["role"]
        kind = "email" if "email" in role else "phone"

        def refused(key=p.web["credentials_refused_answer"]):
            # A refusal's body is the localisation key of its reason, which the game shows.
            self.log({"form": role, "refused": key})
            return 200, {p.web["status_header"]: p.web["refused_text"]}, key

        def account_answer(account_id, token):
            return 200, ok, json.dumps(p.record("account", accounts.record(account_id, token)))

        def answer(outcome):
            account_id, token_or_key = outcome
            return account_answer(account_id, token_or_key) if account_id else refused(token_or_key)

        def locked_or_refused(reason):
            return refused("login_locked" if reason == "locked" else p.web["credentials_refused_answer"])
        if role in ("check_phone", "check_email"):
            return 200, ok, p.web["account_exists_answer" if accounts.exists(kind, values[kind]) else "account_new_answer"]
        if role in ("request_phone_code", "request_email_code"):
            # No mail or message leaves this machine: the code goes to the servers' log and terminal.
            code = accounts.new_code(kind, values[kind])
            if code is None:
                return refused(f"{kind}_invalid")
            self.world.log.code(values[kind], code)
            return 200, ok, ""
        if role in ("register_by_phone", "register_by_email"):
            return answer(accounts.register(kind, values[kind], values["password"], values[f"{kind}_code"],
                                            values["registration_device"]))
        if role == "login":
            account_id, token_or_reason = accounts.log_in(values["account_name"], values["password"])
            return account_answer(account_id, token_or_reason) if account_id else locked_or_refused(token_or_reason)
        if role == "change_password":
            result = accounts.change_password(values["player"], values["stored_password"], values["new_password"])
            return (200, ok, "") if result == "ok" else locked_or_refused(result)
        if role in ("reset_by_phone", "reset_by_email"):
            return answer(accounts.reset_password(kind, values["account"], values["password"], values["code"]))
        if role in ("bind_phone", "bind_email"):
            # Only with the session token of the account the form names.
            account_id, key = accounts.bind(values["account_id"], self.credential(headers), kind, values[kind],
                                            values["password"], values[f"{kind}_code"])
            return account_answer(account_id, "") if account_id else refused(key)
        return 200, ok, ""

    def remote(self, query):
        p = self.proto
        if "key" in query:
            return 404, {}, "no such key"
        return 200, {}, json.dumps({p.remote_config["record"]["version"]: p.remote_config["defaults"]["latest_version"]})


def bind_web(world, game_url, context, port):
    """The web API on the port asked for when it is free, else on any."""
    web = LiveWeb(world, game_url)
    web_api_peer.Handler.api = web
    try:
        server = web_api_peer.Server(("127.0.0.1", port), web_api_peer.Handler)
    except OSError:
        server = web_api_peer.Server(("127.0.0.1", 0), web_api_peer.Handler)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    web.base = f"https://127.0.0.1:{server.server_address[1]}"
    return web, server


async def serve(options):
    world = World(options)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    settings = dict(ssl=context, max_size=None, ping_interval=None, compression=None)
    loop = asyncio.get_running_loop()

    def quiet_refused_handshakes(loop, context):
        if "transfer_data_task" not in str(context.get("exception", "")):
            loop.default_exception_handler(context)
    loop.set_exception_handler(quiet_refused_handshakes)
    matches = LiveMatchServer(world)
    match_server = await websockets.serve(matches.handler, "127.0.0.1", 0, **settings)
    world.match_url = f"wss://127.0.0.1:{match_server.sockets[0].getsockname()[1]}/match"
    game = LiveGame(world)
    game_server = await websockets.serve(game.handler, "127.0.0.1", 0, **{**settings, "max_size": GAME_MESSAGE_BYTES})
    game_url = f"wss://127.0.0.1:{game_server.sockets[0].getsockname()[1]}/game"
    web, web_server = bind_web(world, game_url, context, options.web_port)
    threading.Thread(target=web_server.serve_forever, daemon=True).start()
    beat = asyncio.ensure_future(game.heartbeat())
    stop = asyncio.Event()
    for number in (signal.SIGINT, signal.SIGTERM):
        loop.add_signal_handler(number, stop.set)
    configuration = web.base + web.paths["configuration"]
    remote = web.base + web.paths["remote"]
    with open(os.path.join(options.state, "servers.json.new"), "w", encoding="utf-8") as f:
        json.dump({"configuration": configuration, "remote": remote, "game": game_url, "match": world.match_url,
                   "pid": os.getpid()}, f)
    os.replace(os.path.join(options.state, "servers.json.new"), os.path.join(options.state, "servers.json"))
    print(f"ready {configuration} {remote}", flush=True)
    await stop.wait()
    world.log.line("servers", {"stopping": True})
    beat.cancel()
    web_server.shutdown()
    for server in (game_server, match_server):
        server.close()
    peers = [game, *matches.matches.values()]
    for ws in [ws for peer in peers for ws in peer.connections]:
        await ws.close(world.proto.close_codes["normal"], "")
    for server in (game_server, match_server):
        await server.wait_closed()
    os.remove(os.path.join(options.state, "servers.json"))


def main():
    parser = argparse.ArgumentParser(description="The local game, match and web-API servers.")
    parser.add_argument("--state", required=True, help="the folder of the accounts and the log")
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--sheet", help="the content sheet's folder (default: the repository's)")
    parser.add_argument("--web-port", type=int, default=0, help="the web API's port when it is free")
    parser.add_argument("--code-seed", type=int, help="test aid: verification codes from a generator of this seed")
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
