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
content sheet a device lacks, the number of players online (each status message's number, told
to every player as it changes), every player action with its effect on the kept player by the
sheet's prices and rules (game_actions.py: the daily reward, purchases and exchanges, the
display name, friend requests and the friend list, the current leader, leader upgrades and the
squad, chests, gifts, room invitations, the ranking lists and the invitation reward), matchmaking
that pairs the players who search two by two, custom rooms (created, joined by their id or as the
oldest open one, or made when none is open, sides, chat, leave, the host's options and start), and
on the match server (messages up to MATCH_MESSAGE_BYTES, the game server's up to
GAME_MESSAGE_BYTES: a longer one closes its connection with 1009) each pair's or room's battle
with its clock, each player's current leader as its main unit, each player's economy and
deployments, and reports of players (604) counted on the reported account; a decided battle (or
one a player leaves) sends the results and adds their experience and coins to the players, and
to each winner rank points, a win and a chest. Accounts
and players live in DIR/accounts.json, written atomically, so a restart keeps them; a damaged
one is set aside. Every request is one line on the standard output and in DIR/servers.log (mode
0600; no credential, password or device identifier in either, a long entry cut to its prefix
and length). A verification code asked for is written there and to the standard error, the
servers' terminal, as "verification code for <contact>: <six digits>" (--code-seed: a test aid,
the codes of a generator of that seed). SIGINT or SIGTERM closes the connections and ends the
process with status 0.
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
# A match's battle mode: an online battle (the modes below it are the device's practice battles).
MATCH_MODE = 5
# A player's funds, income and supply when the battle starts, as the device's own side starts a
# practice battle.
START_ECONOMY = (0, 600, 80)
DEPLOY_EVERY = 0.08  # seconds between deployment passes: one unit a player a pass at most
MAX_UNITS = 500  # living deployed units of one battle (the game's unit pool)
LOGGED_CHARACTERS = 512  # of one logged entry: a longer one is logged as its prefix and its length
GAME_MESSAGE_BYTES = 1 << 20  # the largest message the game server takes (the game's are a few KiB)
# The largest message the match server takes. The game's largest is the authority's report of the
# removed units: at most every living unit (MAX_UNITS) as a serial of up to 11 characters and a
# separator, some 6 KiB; its chat lines are a name and a short line.
MATCH_MESSAGE_BYTES = 64 << 10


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
        self.accounts = Accounts(options.state, report=self.log.notice, random=codes, sheet=self.proto.sheet)
        self.rooms = {}  # room id -> {"mode": asked mode, "players": [account ids]}
        self.room_numbers = itertools.count(1)
        self.match_url = ""
        self.game = None  # the game server, which tells the players of their changed records
        self.match_server = None  # the match server, whose battles a player can leave (141)
        self.tables = {t["name"]: game_content.table_text(t) for t in self.proto.sheet["tables"]["tables"]}
        self.unit_rules, self.supply_per_round, self.income_cap = battle_rules(self.proto.sheet)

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


def battle_rules(sheet):
    """The sheet's numbers of a match's economy: per deployable unit type (the unit table's types
    up to 1000; the main units above) its cost, supply cost, income bonus and the income that
    enables its card (bonusB, bonusD, bonusC, bonusC), then the supply per round and the income cap
    (the tuning table's, 80 and 8000 where it lacks them)."""
    tables = {t["name"]: t for t in sheet["tables"]["tables"]}

    def rows(name):
        table = tables[name]
        columns = [c["name"] for c in table["columns"]]
        return [dict(zip(columns, row)) for row in table["rows"]]
    rules = {row["id"]: {"cost": row["bonusB"], "supply": row["bonusD"], "income": row["bonusC"], "threshold": row["bonusC"]}
             for row in rows("Units") if row["id"] <= 1000}
    tuning = {row["key"]: row["value"] for row in rows("Tuning")}
    return rules, int(tuning.get("supplyPerRound", 80)), int(tuning.get("incomeCap", 8000))


def main_unit(world, account_id):
    """A match player's main unit: its account's current leader at its owned level."""
    actions = world.game.actions
    player = world.accounts.player(account_id)
    return {"unit_type_id": actions.leader_of(player), "level": actions.leader_level(player)}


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
        a = self.actions
        self.action_of = {t["claim_daily_reward"]: a.claim_daily, t["purchase_item"]: a.purchase,
                          t["set_display_name"]: a.rename, t["request_friend"]: a.request_friend,
                          t["accept_friend"]: a.accept_friend, t["decline_friend"]: a.decline_friend,
                          t["remove_friend"]: a.remove_friend, t["unlock_unit"]: a.set_leader,
                          t["upgrade_unit"]: a.upgrade_leader, t["set_squad_slot"]: a.set_squad_slot,
                          t["start_chest_unlock"]: a.unlock_chest, t["open_chest"]: a.open_chest,
                          t["open_chest_now"]: a.open_chest_now, t["answer_invite"]: a.send_gift,
                          t["accept_notice"]: a.accept_gift, t["decline_notice"]: a.decline_gift,
                          t["refresh_ranking"]: a.ranking, t["share_request"]: a.claim_invitations,
                          t["invite_to_room"]: lambda account_id, data: a.invite(account_id, data,
                                                                                 self.custom_rooms.open_room_of(account_id))}
        self.custom_rooms = CustomRooms(self)

    def log(self, entry):
        self.world.log.line("game", redacted(entry, {"credential", "device"}, {self.proto.game_client_types["bind_account"]}))

    def player_record(self, account_id):
        return self.sheet_record("player", self.actions.player_record(account_id))

    async def push_player(self, account_id):
        """The account's changed record to its connection, on a status message."""
        ws = self.online.get(account_id)
        if ws is not None:
            await self.send(ws, {**self.message("status", len(self.online)), self.proto.message["player_record"]:
                                 self.player_record(account_id)})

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
        # The friend requests and gifts it has not answered yet; its friends see it online; every
        # player, the number online.
        await self.push(self.actions.pending_requests(account_id) + self.actions.pending_gifts(account_id) +
                        self.actions.status_pushes(account_id))
        await self.tell_count()

    async def tell_count(self):
        """Every signed-in player: the number of players online (the status message's number,
        which the home page shows) and that it changed (333)."""
        for ws in list(self.online.values()):
            await self.send(ws, self.message("status", len(self.online)))
            await self.send(ws, self.message("count_changed"))

    async def push(self, pushes):
        """Server messages to the players that are signed in: (account id, message role, data,
        player-record entries)."""
        for account_id, role, data, record in pushes:
            ws = self.online.get(account_id)
            if ws is None:
                continue
            if self.proto.type_of(role) in self.proto.notice_types:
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
        if await self.custom_rooms.reply(ws, kind, rid, data):
            return
        if kind == types_["leave_battle"] and self.world.match_server is not None:
            await self.world.match_server.forfeit(account_id)
        reply = {m["type"]: kind, m["result"]: True}
        later = []  # messages that follow the answer
        if kind in self.action_of:
            outcome = self.action_of[kind](account_id, data)
            reply[m["result"]] = outcome.ok
            if outcome.error:
                reply[m["error_key"]] = outcome.error
            if outcome.record:
                reply[m["player_record"]] = self.sheet_record("player", outcome.record)
            if outcome.clock:
                reply[m["clock_record"]] = self.sheet_record("clock", outcome.clock)
            pushes = outcome.pushes
        else:
            pushes = []
            if kind == types_["bind_account"]:
                later = self.bind_account(ws, data)
                reply[m["result"]] = bool(later)
            elif kind == types_["cancel_matchmaking"] and ws in self.searching:
                # The search ends, and the screens over the page (the searching one) close.
                self.searching.remove(ws)
                later.append(self.message("close_all_screens"))
            elif kind == types_["rejoin_battle"]:
                reply[m["result"]] = False  # the servers give no battle to rejoin
        if rid is not None:
            reply[m["request_id"]] = rid
            await self.send(ws, reply)
        elif m["player_record"] in reply:
            # A request without an id (an acceptance) gets its changes as a status message.
            await self.send(ws, {**self.message("status", len(self.online)), m["player_record"]: reply[m["player_record"]]})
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
        message[m["pair_record"]] = self.proto.record("pair", {"room_id": room_id, "match_url": self.world.match_url})
        self.log({"paired": [t.account for t in paired], "room": room_id})
        for t in paired:
            await self.send(t, message)

    async def handler(self, ws, path):
        try:
            await super().handler(ws, path)
        finally:
            if self.online.get(getattr(ws, "account", None)) is ws:
                del self.online[ws.account]
                await self.custom_rooms.leave(ws.account)
                await self.push(self.actions.status_pushes(ws.account))
                await self.tell_count()
            if ws in self.searching:
                self.searching.remove(ws)

    async def heartbeat(self):
        while True:
            await asyncio.sleep(HEARTBEAT)
            for ws in list(self.connections):
                await self.send(ws, self.message("status", len(self.online)))


class LiveMatch(ws_peer.Peer):
    """One paired room's battle on the match server: the players seated in the order the game
    server paired them (the first the authority, each seat a participant slot: 1 and 3 the left
    side, 2 and 4 the right), the battle clock, each player's economy and deployments, the
    results once a main unit falls.

    Every device simulates the battle and only the authority's hits count; the units come from
    here. Each player starts with the funds, income and supply of START_ECONOMY (the match's
    player numbers, counters 1 to 3); each round adds the income to the funds and gives the
    sheet's supply per round back; every DEPLOY_EVERY seconds each player whose main unit stands
    deploys one unit of the type it selected (601), or in selection mode 1 of the type it had
    selected when the round began, when its funds and supply pay for it (the sheet's unit table:
    cost bonusB, supply bonusD, and bonusC added to the income, up to the sheet's cap). The
    deployed units travel in each record's units; the authority's reports take the fallen ones
    out and bring the main units' hit-point ratios."""

    def __init__(self, world, room_id):
        room = world.rooms[room_id]
        options = world.peer_options("match")
        players = room["players"]
        options.scenario = {"steps": [], "match": {
            "mode": MATCH_MODE, "map": 1, "connections": len(players), "order": players, "free_seats": True,
            "units_form": "snapshot", "units": [],
            "seats": {name: {"badge_name": f"badge_{i + 1}", "main_unit": main_unit(world, name)}
                      for i, name in enumerate(players)},
            "player_numbers": {name: {"hp_ratio": 10000, **dict(zip(("counter_1", "counter_2", "counter_3"), START_ECONOMY))}
                               for name in players}}}
        super().__init__(options)
        self.world, self.room_id = world, room_id
        self.order = list(players)
        self.selection_mode = room.get("selection_mode", 0)
        self.display_names = {}  # account id -> the display name its connection gave
        self.decks = {name: self.deck_of(name) for name in players}
        self.selections = {name: deck[0] for name, deck in self.decks.items() if deck}
        self.round_selections = dict(self.selections)  # each player's selection when the round began
        self.next_serial = 1  # the main units are serial 0
        self.deployed = {name: 0 for name in players}  # units each player deployed
        self.numbers_changed = False
        self.deploy_task = None
        self.reports = set()  # (reporter, reported) of the match's reports (604)

    def log(self, entry):
        self.world.log.line("match", {**entry, "room": self.room_id})

    def deck_of(self, name):
        """The player's deck: the unit types its selections may name."""
        try:
            deck = self.world.accounts.player(name).get("deck", [])
        except KeyError:
            return []
        return [u for u in deck if isinstance(u, int) and u in self.world.unit_rules]

    def players(self):
        """Every seated player in seat order, connected or not: a seat keeps its participant slot
        for the whole battle (the authority's ratio list is read by it)."""
        seats = self.scenario["match"]["seats"]
        return [{**seats.get(name, {}), "name": name, "display_name": self.display_names.get(name, "")}
                for name in self.order]

    def connected_names(self):
        return {ws.cookies.get(self.proto.match_cookies["account_id"], "") for ws in self.connections}

    def authority_candidates(self):
        """Only a device still in the battle can simulate it."""
        return [p["name"] for p in self.players() if p["name"] in self.connected_names()]

    def match_record(self, first=False, units_form=None, extra=None):
        record = super().match_record(first, units_form, extra)
        if first:
            record[self.proto.records["match"]["selection_mode"]] = self.selection_mode
        return record

    async def on_open(self, ws):
        name = ws.cookies.get(self.proto.match_cookies["account_id"], "")
        self.display_names[name] = ws.cookies.get(self.proto.match_cookies["display_name"], "")
        await super().on_open(ws)
        if self.started and self.deploy_task is None:
            self.deploy_task = asyncio.ensure_future(self.run_deployments())

    async def handler(self, ws, path):
        await super().handler(ws, path)
        name = ws.cookies.get(self.proto.match_cookies["account_id"], "")
        if self.started and not self.ended and self.authority == name and self.connections:
            # The authority left: a device still in the battle simulates it from now on.
            self.authority = self.running_authority(exclude=name)
            self.log({"authority": self.authority})
            await self.send_record()

    def running_authority(self, exclude=None):
        """The first connected player in seat order whose device runs (else the first connected)."""
        connected = [name for name in self.authority_candidates() if name != exclude]
        running = [name for name in connected if name not in self.paused]
        return (running or connected or [self.authority])[0]

    def fold_601(self, ws, data):
        """A player's selection counts only for a unit type of its deck that its income affords
        (the card the battle screen enables); any other report is folded as it comes."""
        selected_key = self.proto.match_client["announce_selected_unit"]["key"]
        if isinstance(data, dict) and selected_key in data:
            name = ws.cookies.get(self.proto.match_cookies["account_id"], "")
            unit = data[selected_key]
            rule = self.world.unit_rules.get(unit) if isinstance(unit, int) and not isinstance(unit, bool) else None
            income = self.numbers.get(name, {}).get("counter_2", 0)
            if rule is None or unit not in self.decks.get(name, []) or rule["threshold"] > income:
                self.log({"refused_selection": unit if isinstance(unit, (int, str)) else None, "player": name})
                data = {k: v for k, v in data.items() if k != selected_key}
        authority = self.authority
        super().fold_601(ws, data)
        if self.authority != authority:
            self.log({"authority": self.authority})

    async def match_reply(self, ws, envelope, kind):
        if kind != self.proto.match_client["player_action"]["type"]:
            await super().match_reply(ws, envelope, kind)
            return
        # A player's report of another player of the match (the result screen's first button):
        # counted once a reporter on the reported account.
        reporter = ws.cookies.get(self.proto.match_cookies["account_id"], "")
        reported = envelope.get(self.proto.envelope["data"])
        if isinstance(reported, str) and reported in self.order and reported != reporter and \
                (reporter, reported) not in self.reports:
            self.reports.add((reporter, reported))
            self.world.game.actions.count_report(reported)
            self.log({"reported": reported, "by": reporter})

    async def start_round(self, targets):
        # The round's economy: the income added to the funds, the supply given back, the round's
        # unit type taken from the selection.
        for name in self.order:
            numbers = self.numbers.setdefault(name, {})
            numbers["counter_1"] = numbers.get("counter_1", 0) + numbers.get("counter_2", 0)
            numbers["counter_3"] = self.world.supply_per_round
            if name in self.selections:
                self.round_selections[name] = self.selections[name]
        self.numbers_changed = True
        await super().start_round(targets)

    def deploy_pass(self):
        """One deployment pass over the seats; True when a unit was deployed."""
        deployed = False
        for index, name in enumerate(self.order):
            numbers = self.numbers.get(name, {})
            if numbers.get("hp_ratio", 1) <= 0 or len(self.units) >= MAX_UNITS:
                continue
            unit = (self.round_selections if self.selection_mode == 1 else self.selections).get(name)
            rule = self.world.unit_rules.get(unit)
            if rule is None or numbers.get("counter_1", 0) < rule["cost"] or numbers.get("counter_3", 0) < rule["supply"]:
                continue
            numbers["counter_1"] -= rule["cost"]
            numbers["counter_3"] -= rule["supply"]
            numbers["counter_2"] = min(numbers.get("counter_2", 0) + rule["income"], self.world.income_cap)
            self.units.append((self.next_serial, unit, index + 1))
            self.next_serial += 1
            self.deployed[name] = self.deployed.get(name, 0) + 1
            deployed = True
        return deployed

    async def send_record(self):
        message = {**self.message("match_state"), self.proto.message["match_record"]: self.match_record()}
        for t in list(self.connections):
            await self.send(t, message)

    async def run_deployments(self):
        """Deployment passes while the battle runs; a record goes out whenever one deployed or a
        round changed the players' numbers."""
        while not self.ended:
            await asyncio.sleep(DEPLOY_EVERY)
            if (self.deploy_pass() or self.numbers_changed) and not self.ended:
                self.numbers_changed = False
                await self.send_record()

    async def forfeit(self, name):
        """The player's main unit counts as fallen and the match is decided. The record that says
        so names no authority: an authority's device keeps its own main units' health, and every
        device is to see this one fall."""
        self.log({"left": name})
        self.numbers.setdefault(name, {})["hp_ratio"] = 0
        self.authority = ""
        await self.send_record()
        await self.fire({"decided": True})

    def stop(self):
        self.ended = True
        for task in (self.round_task, self.deploy_task):
            if task:
                task.cancel()

    async def fire(self, trigger, ws=None, envelope=None):
        if trigger == {"decided": True} and not self.ended:
            # The fallen main units' players lose; the others win.
            names = self.world.rooms[self.room_id]["players"]
            down = {name for name, values in self.numbers.items() if values.get("hp_ratio", 1) <= 0}
            results = [{"name": name, "won": name not in down, "experience": 5 if name in down else 30,
                        "coins": 0 if name in down else 50} for name in names]
            for r in results:
                self.world.game.actions.battle_result(r["name"], r["won"], r["experience"], r["coins"])
                # The player's record with its rewards, which the result screen shows.
                await self.world.game.push_player(r["name"])
            self.log({"results": {r["name"]: r["won"] for r in results}, "deployed": self.deployed})
            await self.run_action({"all": True, "end": results}, ws, envelope)
            self.stop()
        return False


class LiveMatchServer:
    """The match server: each connection joins the room its ticket names (a room the game server
    paired); any other is closed."""

    def __init__(self, world):
        self.world = world
        self.matches = {}  # room id -> LiveMatch
        self.opened = 0

    async def forfeit(self, account_id):
        """The player leaves its running battle (141): it is decided, the player's side losing."""
        for match in list(self.matches.values()):
            if account_id in match.order and match.started and not match.ended:
                await match.forfeit(account_id)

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
                match.stop()
                self.matches.pop(room_id, None)
                self.world.rooms.pop(room_id, None)


class CustomRooms:
    """The game server's custom rooms: a player creates one (123) and is its host on side A, or
    joins one (124) by its id, or the oldest open one when the id is empty (and when none is open,
    a new one of its own in the same step: two players opening the room screen at one instant meet
    in one room; the screen asks 123 only after a refused join); a member takes a side
    (128: each side's members in the lowest seats of its parity, seats 0 and 2 side A, 1 and 3
    side B), chats (127: the line to every member, its sender too, as 336; a line of a player in
    no room goes to every player online in none, with an empty room id) and leaves (126, or by
    closing its connection: the next member becomes the host, an empty room goes). The host sets
    the first option, the minimum level and the phase (125): 1 starts the count once the sides
    are balanced and every member has the minimum level, 0 stops it, 3 ends it and pairs the
    members into the room's match (346; its selection mode the first option). Each change goes to
    the members as 334 with the room record; a request that changes nothing answers false."""

    CHAT_LIMIT = 256  # characters of a chat line passed on

    def __init__(self, game):
        self.game = game
        self.rooms = {}  # room id -> {"host", "phase", "first_option", "min_level", "seats": [account or None] * 4}
        self.member_of = {}  # account id -> room id

    def log(self, entry):
        self.game.log(entry)

    def level_of(self, experience):
        growth = next(t for t in self.game.proto.sheet["tables"]["tables"] if t["name"] == "Growth")
        return max([row[0] for row in growth["rows"] if row[1] <= experience] or [1])

    def member_record(self, member):
        if member is None:
            return self.game.proto.record("room_member", {"member_id": "", "display_name": "", "level": 0})
        player = self.game.world.accounts.player(member)
        return self.game.proto.record("room_member", {
            "member_id": member, "display_name": player.get("display_name", ""),
            "level": self.level_of(player.get("experience", 0)), "leader": {"id": self.game.actions.leader_of(player)}})

    def record(self, room_id):
        room = self.rooms[room_id]
        return self.game.proto.record("room", {"room_id": room_id, "status": 0, "phase": room["phase"],
                                               "first_option": room["first_option"], "min_level": room["min_level"],
                                               "host_id": room["host"],
                                               "members": [self.member_record(m) for m in room["seats"]]})

    async def changed(self, room_id):
        room = self.rooms[room_id]
        self.log({"room": room_id, "seats": [m or "" for m in room["seats"]], "phase": room["phase"], "host": room["host"]})
        message = self.game.message("room_changed", records={"room_record": self.record(room_id)})
        for member in room["seats"]:
            if member and member in self.game.online:
                await self.game.send(self.game.online[member], message)

    @staticmethod
    def seat(room, member, side):
        return ws_peer.seat_member(room["seats"], member, side)

    @staticmethod
    def side_counts(room):
        return [sum(1 for i, m in enumerate(room["seats"]) if m is not None and i % 2 == p) for p in (0, 1)]

    def balanced(self, room):
        counts = self.side_counts(room)
        return counts[0] > 0 and counts[0] == counts[1]

    async def leave(self, member):
        """Takes the member out of its room (nothing when it is in none)."""
        room_id = self.member_of.pop(member, None)
        if room_id is None:
            return
        room = self.rooms[room_id]
        room["seats"] = [None if m == member else m for m in room["seats"]]
        left = [m for m in room["seats"] if m is not None]
        self.log({"room_left": room_id, "member": member})
        if not left:
            del self.rooms[room_id]
            return
        if room["host"] == member:
            room["host"] = left[0]
        if room["phase"] != 0 or not self.balanced(room):
            room["phase"] = 0  # a count in progress stops: the sides changed
        # The seats close up on each side.
        for side in (0, 1):
            for m in [m for i, m in enumerate(room["seats"]) if m is not None and i % 2 == side]:
                self.seat(room, m, side)
        await self.changed(room_id)

    async def create(self, member):
        """A new room with the member as its host on side A (it leaves its room first); its id."""
        await self.leave(member)
        room_id = f"R{next(self.game.world.room_numbers)}"
        self.rooms[room_id] = {"host": member, "phase": 0, "first_option": 0, "min_level": 0, "seats": [member, None, None, None]}
        self.member_of[member] = room_id
        self.log({"room_created": room_id, "host": member})
        return room_id

    def open_room_of(self, member):
        """The id of the member's room while it waits for players (phase 0, a seat free), else None."""
        room_id = self.member_of.get(member)
        room = self.rooms.get(room_id)
        return room_id if room is not None and room["phase"] == 0 and None in room["seats"] else None

    async def reply(self, ws, kind, rid, data):
        """The room's messages; True when the kind is one of them (answered here)."""
        types_, keys = self.game.proto.game_client_types, self.game.proto.keys
        member = ws.account
        # The host's three settings share one type (125).
        kinds = {types_[r]: r for r in ("create_room", "join_room", "leave_room", "room_chat", "room_ready")}
        kinds[types_["room_first_option"]] = "room_setting"
        if kind not in kinds:
            return False
        role = kinds[kind]
        room_id = self.member_of.get(member)
        ok = False
        if role == "create_room":
            room_id = await self.create(member)
            ok = True
        elif role == "join_room" and (data is None or isinstance(data, str)):
            wanted = (data or "").strip()
            if room_id is not None and wanted in ("", room_id):
                ok = True  # already there
            else:
                open_rooms = [r for r, room in self.rooms.items() if room["phase"] == 0 and None in room["seats"] and r != room_id]
                target = wanted if wanted in open_rooms else (open_rooms[0] if open_rooms and not wanted else None)
                if target is not None:
                    await self.leave(member)
                    room = self.rooms[target]
                    counts = self.side_counts(room)
                    self.seat(room, member, 0 if counts[0] < counts[1] else 1)
                    self.member_of[member] = room_id = target
                    self.log({"room_joined": target, "member": member})
                    ok = True
                elif not wanted:
                    # No room is open: the player's own, made in the same step, so that two who
                    # open the room screen at the same instant meet in one room.
                    room_id = await self.create(member)
                    ok = True
        elif role == "room_ready":
            if room_id is not None and data in (0, 1) and not isinstance(data, bool) and self.rooms[room_id]["phase"] == 0:
                ok = self.seat(self.rooms[room_id], member, data)
        elif role == "room_chat":
            if isinstance(data, str) and data:
                # A room's line goes to its members; a line said outside any room to every player
                # online outside one (the home pages' chat), with an empty room id.
                chat = self.game.proto.game_server_keys["room_chat_line"]
                line = self.game.message("room_chat_line", {chat["player"]: member, chat["room_id"]: room_id or "",
                                                            chat["text"]: data[:self.CHAT_LIMIT]})
                if room_id is not None:
                    listeners = [m for m in self.rooms[room_id]["seats"] if m]
                else:
                    listeners = sorted(a for a in self.game.online if a not in self.member_of)
                for other in listeners:
                    if other in self.game.online:
                        await self.game.send(self.game.online[other], line)
                ok = True
        elif role == "room_setting":
            room = self.rooms.get(room_id)
            if room is not None and room["host"] == member and isinstance(data, dict) and len(data) == 1:
                (key, value), = data.items()
                valid = isinstance(value, int) and not isinstance(value, bool)
                if key == keys["room_first_option"] and valid and value in (0, 1, 2) and room["phase"] == 0:
                    room["first_option"], ok = value, True
                elif key == keys["room_min_level"] and valid and value in (0, 10) and room["phase"] == 0:
                    room["min_level"], ok = value, True
                elif key == keys["room_phase"] and valid:
                    ok = await self.set_phase(room_id, value)
        elif role == "leave_room":
            await self.leave(member)
            ok = True
        if rid is not None:
            m = self.game.proto.message
            answer = {m["type"]: kind, m["request_id"]: rid, m["result"]: ok}
            if ok and room_id in self.rooms and self.member_of.get(member) == room_id:
                answer[m["room_record"]] = self.record(room_id)
            await self.game.send(ws, answer)
        if ok and room_id in self.rooms and role not in ("leave_room", "room_chat"):
            await self.changed(room_id)
        elif not ok:
            self.log({"room_refused": role, "member": member})
        return True

    async def set_phase(self, room_id, phase):
        """The host's phase: 1 (the count) for balanced sides whose members have the room's
        level, 0 (stopped), 3 (the count's end: the members are paired into the match)."""
        room = self.rooms[room_id]
        members = [m for m in room["seats"] if m is not None]
        if phase == 1 and room["phase"] == 0 and self.balanced(room) and all(
                self.level_of(self.game.world.accounts.player(m).get("experience", 0)) >= room["min_level"] for m in members):
            room["phase"] = 1
            return True
        if phase == 0 and room["phase"] == 1:
            room["phase"] = 0
            return True
        if phase != 3 or room["phase"] != 1 or not self.balanced(room):
            return False
        # The start: the members, seat by seat, are the match's players (each seat its slot).
        room["phase"] = 3
        await self.changed(room_id)
        world, m = self.game.world, self.game.proto.message
        world.rooms[room_id] = {"mode": MATCH_MODE, "players": members, "selection_mode": room["first_option"]}
        message = self.game.message("room_pair")
        message[m["pair_record"]] = self.game.proto.record("pair", {"room_id": room_id, "match_url": world.match_url})
        self.log({"paired": members, "room": room_id})
        for member in members:
            self.member_of.pop(member, None)
            if member in self.game.online:
                await self.game.send(self.game.online[member], message)
        del self.rooms[room_id]
        return True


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
    settings = dict(ssl=context, ping_interval=None, compression=None)
    loop = asyncio.get_running_loop()

    def quiet_refused_handshakes(loop, context):
        if "transfer_data_task" not in str(context.get("exception", "")):
            loop.default_exception_handler(context)
    loop.set_exception_handler(quiet_refused_handshakes)
    matches = world.match_server = LiveMatchServer(world)
    match_server = await websockets.serve(matches.handler, "127.0.0.1", 0, **{**settings, "max_size": MATCH_MESSAGE_BYTES})
    world.match_url = f"wss://127.0.0.1:{match_server.sockets[0].getsockname()[1]}/match"
    game = world.game = LiveGame(world)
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
