#!/usr/bin/python3
"""The local servers: the game server, the match server and the web API of the loopback peers
in their live mode, in one process, for playing the game on this machine.

    local_servers.py --state DIR --cert CERT --key KEY [--sheet DIR] [--web-port N]

Binds three loopback ports (the web API on --web-port when it is free, else on any) and prints
one line, "ready <configuration address> <remote configuration address>", once all three
listen. Then it answers as a running server would, with no scenario, cues or time limit:
guest log-in by the device identifier and account log-in by e-mail or phone with a password
(kept salted and hashed, never in the clear), the player record, the clock and the data tables
of the content sheet a device lacks, an answer to every request (a new display name is kept),
matchmaking that pairs the players who search two by two, and on the match server each pair's
battle with its clock; a decided battle sends the results and adds their experience and coins
to the players. Accounts and players live in DIR/accounts.json, written atomically, so a
restart keeps them. Every request is one line on the standard output and in DIR/servers.log
(no credential and no password in either). SIGINT or SIGTERM closes the connections and ends
the process with status 0.
"""
import argparse
import asyncio
import datetime
import fcntl
import hashlib
import hmac
import itertools
import json
import os
import secrets
import signal
import ssl
import sys
import threading
import types

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_api_peer  # noqa: E402
import ws_peer  # noqa: E402
from protocol_sheet import Protocol  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GameContent"))
import game_content  # noqa: E402

HEARTBEAT = 30  # seconds between the game server's status messages, which keep quiet connections open
STATUS_BEAT = 2  # the status message's value


def now_text():
    return datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")


def new_player(account_id, number):
    """A new player's record by the sheet's roles: named, a starting purse and the first deck."""
    return {"account_id": account_id, "display_name": f"Player {number}", "experience": 0, "currency_a": 500,
            "currency_b": 20, "progress_0": 1, "deck": [0, 1, 2, 3, 4, 5], "last_daily_date": now_text()}


def password_hash(password, salt):
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), bytes.fromhex(salt), 100000).hex()


def token_hash(token):
    return hashlib.sha256(token.encode("utf-8")).hexdigest()


class Accounts:
    """The accounts and their players, kept in one JSON file written atomically (a temporary file
    beside it, flushed to the disk, then renamed over it)."""

    def __init__(self, folder):
        self.path = os.path.join(folder, "accounts.json")
        self.lock = threading.Lock()  # the web API answers on its own threads
        try:
            with open(self.path, encoding="utf-8") as f:
                self.data = json.load(f)
        except FileNotFoundError:
            self.data = {"next_number": 1, "accounts": {}}

    def save(self):
        temporary = self.path + ".new"
        with open(temporary, "w", encoding="utf-8") as f:
            json.dump(self.data, f, indent=1, sort_keys=True, ensure_ascii=False)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, self.path)

    def create(self, **fields):
        number = self.data["next_number"]
        self.data["next_number"] = number + 1
        account_id = f"P{number}"
        self.data["accounts"][account_id] = {"device": "", "email": "", "phone": "", "password": None, "tokens": [],
                                             **fields, "player": new_player(account_id, number)}
        return account_id

    def guest(self, device):
        """The device's guest account, made on its first log-in."""
        with self.lock:
            for account_id, account in self.data["accounts"].items():
                if account["device"] == device and not account["email"] and not account["phone"]:
                    return account_id
            account_id = self.create(device=device)
            self.save()
            return account_id

    def by_contact(self, kind, value):
        for account_id, account in self.data["accounts"].items():
            if value and account[kind] == value:
                return account_id
        return None

    def exists(self, kind, value):
        with self.lock:
            return self.by_contact(kind, value) is not None

    def register(self, kind, value, password, device):
        """A new account for the contact (None when one exists), with its first session token."""
        with self.lock:
            if not value or not password or self.by_contact(kind, value):
                return None
            account_id = self.create(device=device, **{kind: value})
            self.set_password(account_id, password)
            return self.session(account_id)

    def set_password(self, account_id, password):
        salt = secrets.token_hex(16)
        self.data["accounts"][account_id]["password"] = {"salt": salt, "hash": password_hash(password, salt)}

    def password_matches(self, account_id, password):
        stored = self.data["accounts"][account_id]["password"]
        return bool(stored) and hmac.compare_digest(stored["hash"], password_hash(password, stored["salt"]))

    def session(self, account_id):
        """A new session token for the account (only its hash is kept); saves the accounts."""
        token = secrets.token_hex(16)
        account = self.data["accounts"][account_id]
        account["tokens"] = (account["tokens"] + [token_hash(token)])[-4:]
        self.save()
        return account_id, token

    def log_in(self, user, password):
        with self.lock:
            account_id = self.by_contact("email", user) or self.by_contact("phone", user)
            if account_id is None or not self.password_matches(account_id, password):
                return None
            return self.session(account_id)

    def change_password(self, account_id, old, new):
        with self.lock:
            if account_id not in self.data["accounts"] or not new or not self.password_matches(account_id, old):
                return False
            self.set_password(account_id, new)
            self.save()
            return True

    def reset_password(self, kind, value, new):
        with self.lock:
            account_id = self.by_contact(kind, value)
            if account_id is None or not new:
                return False
            self.set_password(account_id, new)
            self.save()
            return True

    def bind(self, account_id, kind, value, password):
        with self.lock:
            if account_id not in self.data["accounts"] or not value or not password or self.by_contact(kind, value):
                return False
            self.data["accounts"][account_id][kind] = value
            self.set_password(account_id, password)
            self.save()
            return True

    def token_matches(self, account_id, token):
        with self.lock:
            account = self.data["accounts"].get(account_id)
            return bool(account and token) and token_hash(token) in account["tokens"]

    def player(self, account_id):
        with self.lock:
            return dict(self.data["accounts"][account_id]["player"])

    def update_player(self, account_id, **values):
        with self.lock:
            player = self.data["accounts"][account_id]["player"]
            player.update(values)
            self.save()
            return dict(player)

    def add_to_player(self, account_id, **amounts):
        with self.lock:
            player = self.data["accounts"][account_id]["player"]
            for role, amount in amounts.items():
                player[role] = player.get(role, 0) + amount
            self.save()


class Log:
    """One line per request on the standard output and in the state folder's servers.log."""

    def __init__(self, folder):
        self.file = open(os.path.join(folder, "servers.log"), "a", encoding="utf-8")
        self.lock = threading.Lock()

    def line(self, server, entry):
        text = server + " " + json.dumps(entry, sort_keys=True, ensure_ascii=False)
        with self.lock:
            self.file.write(text + "\n")
            self.file.flush()
            print(text, flush=True)


class World:
    """What the three servers share: the accounts, the log, the addresses and the paired rooms."""

    def __init__(self, options):
        self.proto = Protocol(options.sheet) if options.sheet else Protocol()
        self.accounts = Accounts(options.state)
        self.log = Log(options.state)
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


def redacted(entry, secrets_of):
    """A log entry without the values of its secret cookies or form fields."""
    entry = dict(entry)
    if isinstance(entry.get("cookies"), dict):
        entry["cookies"] = {k: ("[redacted]" if k in secrets_of and v else v) for k, v in entry["cookies"].items()}
    if isinstance(entry.get("fields"), list):
        entry["fields"] = [k for k, _ in entry["fields"]]
    return entry


class LiveGame(ws_peer.Peer):
    """The game server: log-in, the player's records, every request answered, matchmaking."""

    def __init__(self, world):
        super().__init__(world.peer_options("game"))
        self.world = world
        self.online = {}  # account id -> its open connection

    def log(self, entry):
        self.world.log.line("game", redacted(entry, {"credential"}))

    def player_record(self, account_id):
        return self.sheet_record("player", self.world.accounts.player(account_id))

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

    async def game_reply(self, ws, envelope, kind):
        e, m, types_ = self.proto.envelope, self.proto.message, self.proto.game_client_types
        account_id = getattr(ws, "account", None)
        if account_id is None:
            return
        rid, data = envelope.get(e["request_id"]), envelope.get(e["data"])
        reply = {m["type"]: kind, m["result"]: True}
        if kind == types_["set_display_name"]:
            name = data.strip() if isinstance(data, str) else ""
            if 0 < len(name) <= 16:
                reply[m["player_record"]] = self.sheet_record(
                    "player", self.world.accounts.update_player(account_id, display_name=name, hide_name_flag=False))
            else:
                reply[m["result"]] = False
        elif kind == types_["cancel_matchmaking"] and ws in self.searching:
            self.searching.remove(ws)
        if rid is not None:
            reply[m["request_id"]] = rid
            await self.send(ws, reply)
        if kind == types_["start_matchmaking"]:
            await self.search(ws, data)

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

    def form(self, fields):
        p = self.proto
        form = self.form_of(fields)
        if not form:
            return 400, {}, "not a form of the sheet"
        by_key = [value for _, value in fields[1:]]  # the form's own fields after its type, in the sheet's order
        ok = {p.web["status_header"]: p.web["success_text"]}
        refused = ({p.web["status_header"]: p.web["success_text"]}, p.web["credentials_refused_answer"])
        accounts = self.world.accounts
        role = form["role"]
        kind = "email" if role.endswith("email") else "phone"

        def account_answer(session):
            account_id, token = session
            record = {"account_text_1": account_id, "account_text_2": token, "account_text_3": "",
                      "account_text_4": accounts.data["accounts"][account_id]["email"],
                      "account_text_5": token}
            return 200, ok, json.dumps(p.record("account", record))
        if role in ("check_phone", "check_email"):
            return 200, ok, p.web["account_exists_answer" if accounts.exists(kind, by_key[0]) else "account_new_answer"]
        if role in ("request_phone_code", "request_email_code"):
            return 200, ok, ""  # no mail or message leaves this machine: any code is taken
        if role in ("register_by_phone", "register_by_email"):
            contact, password, _code, device = by_key
            session = accounts.register(kind, contact, password, device)
            return account_answer(session) if session else (200, *refused)
        if role == "login":
            user, password, _device = by_key
            session = accounts.log_in(user, password)
            return account_answer(session) if session else (200, *refused)
        if role == "change_password":
            account_id, old, new = by_key
            return (200, ok, "") if accounts.change_password(account_id, old, new) else (200, *refused)
        if role in ("reset_by_phone", "reset_by_email"):
            contact, password, _code, _device = by_key
            return (200, ok, "") if accounts.reset_password(kind, contact, password) else (200, *refused)
        if role in ("bind_phone", "bind_email"):
            # bind_phone: account, phone, code, password; bind_email: account, e-mail, password, code.
            account_id, contact = by_key[0], by_key[1]
            password = by_key[3] if role == "bind_phone" else by_key[2]
            return (200, ok, "") if accounts.bind(account_id, kind, contact, password) else (200, *refused)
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
    game_server = await websockets.serve(game.handler, "127.0.0.1", 0, **settings)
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
    options = parser.parse_args()
    os.makedirs(options.state, exist_ok=True)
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
