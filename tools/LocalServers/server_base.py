"""What the game and match servers here are built on, the scripted peer (ws_peer.py) and the live
servers (live_game.py, live_match.py) alike: the cookies, the envelopes and their refusals, each
connection's life and its sends (in line, or through its own queue), the server messages by
role; and a match's battle: its players' numbers, units, selections and authority, its clock, its
records, the reports folded into them and its results.

Sections: cookies, seats and envelopes; the server; the battle.
"""
import asyncio
import base64
import http
import json
import os
import re
import struct
import sys
import traceback
import urllib.parse

import websockets

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from outbox import Outbox  # noqa: E402
from protocol_sheet import game_content, pack_unit  # noqa: E402

# A custom room's phases, as the client's room state names them (2 is one nothing sends).
ROOM_WAITING, ROOM_COUNTING_DOWN, ROOM_STARTING = 0, 1, 3


# --- cookies, seats and envelopes -----------------------------------------------------------------

def parse_cookies(header):
    """Cookie header -> {name: percent-decoded UTF-8 value}; ValueError for a value that is no
    percent-encoded UTF-8."""
    cookies = {}
    for part in (header or "").split(";"):
        name, sep, value = part.strip().partition("=")
        if sep:
            cookies[name] = urllib.parse.unquote(value, encoding="utf-8", errors="strict")
    return cookies


def whole(value):
    """A JSON integer (not a boolean)."""
    return isinstance(value, int) and not isinstance(value, bool)


def envelope_problem(envelope, keys):
    """What makes a client's envelope no request (an object whose type is an integer and whose
    request id, when it has one, too), or None."""
    if not isinstance(envelope, dict):
        return f"an envelope that is a JSON {type(envelope).__name__}"
    if not whole(envelope.get(keys["type"])):
        return "an envelope whose type is no integer"
    if keys["request_id"] in envelope and envelope[keys["request_id"]] is not None and \
            not whole(envelope[keys["request_id"]]):
        return "an envelope whose request id is no integer"
    return None


# A surrogate's escape in JSON text (\\ud800 to \\udfff): only such an escape puts a surrogate in
# what a text frame (UTF-8 by the protocol) parses to.
# The characters of a chat line the servers pass on (a custom room's, the home pages', a battle's):
# a longer one is cut, past what any of the game's chat panels shows.
CHAT_LINE_CHARACTERS = 256
# The deepest a request's JSON may nest (the envelope one level; the game's requests take a few):
# a deeper one is refused before anything walks it (the log's writer would recurse past Python's
# limit on what its parser took).
MAX_NESTING = 32
SURROGATE_ESCAPE = re.compile(r"\\u[dD][89a-fA-F][0-9a-fA-F]{2}")


def no_unicode(text, value):
    """Whether the parsed JSON `value` of `text` holds a text (a key too) that is no Unicode: a
    lone surrogate, which no UTF-8 writes (the log, the store and the other players' connections
    would refuse it). A pair of surrogate escapes is one character, and Unicode."""
    if not SURROGATE_ESCAPE.search(text):
        return False
    pending = [value]
    while pending:  # by hand: the parser takes nestings deeper than a recursion would
        item = pending.pop()
        if isinstance(item, str):
            try:
                item.encode("utf-8")
            except UnicodeEncodeError:
                return True
        elif isinstance(item, dict):
            pending.extend(item.keys())
            pending.extend(item.values())
        elif isinstance(item, list):
            pending.extend(item)
    return False


def nested_past(text, value, limit=MAX_NESTING):
    """Whether the parsed JSON `value` of `text` nests deeper than `limit` (an object or a list
    one level, each one inside it one more)."""
    if text.count("[") + text.count("{") <= limit:
        return False
    pending = [(value, 1)]
    while pending:  # by hand, as in no_unicode
        item, depth = pending.pop()
        if isinstance(item, (dict, list)):
            if depth > limit:
                return True
            pending.extend((inner, depth + 1) for inner in (item.values() if isinstance(item, dict) else item))
    return False


def cookie_refusal(headers, log):
    """The opening handshake's answer to a Cookie header that does not decode (400, one log line),
    or None."""
    try:
        parse_cookies(headers.get("Cookie"))
    except ValueError as error:
        log({"refused": "cookie", "why": str(error)[:80]})
        return http.HTTPStatus.BAD_REQUEST, [], b"a cookie that is no percent-encoded UTF-8\n"
    return None


def seat_member(seats, member, side):
    """Seats the member of a room's seats (None: free; half of them a side's) on the side (0 or
    1), each side's members in the lowest seats of its parity in the order they took the side;
    False when the side is full or is no side (a number that is not the integer 0 or 1)."""
    if side not in (0, 1) or not isinstance(side, int) or isinstance(side, bool):
        return False
    per_side = len(seats) // 2
    sides = [[m for i, m in enumerate(seats) if m is not None and i % 2 == p and m != member] for p in (0, 1)]
    if len(sides[side]) >= per_side:
        return False
    sides[side].append(member)
    for p in (0, 1):
        for k in range(per_side):
            seats[p + 2 * k] = sides[p][k] if k < len(sides[p]) else None
    return True


def units_snapshot(units):
    return base64.b64encode(b"".join(struct.pack("<I", pack_unit(*u)) for u in units)).decode("ascii")


def units_delta(added, removed):
    return ",".join(str(pack_unit(*u)) for u in added) + "|" + ",".join(str(pack_unit(*u)) for u in removed)


# --- the server -----------------------------------------------------------------------------------

class Server:
    """A WebSocket server of the sheet's protocol (`proto`) in the role "game" or "match" (which
    cookies its connections carry). With `outboxes` each connection sends through its own queue
    (outbox.py: the live servers, which never wait for one client while they answer the others);
    without, each send is awaited in line (the scripted peer, whose sends come as its steps do).

    A connection's life: its cookies read, its number given, `on_open`, then each message it
    sends parsed and checked as a request (a malformed one refused with the error answer and one
    log line, the sender kept) and answered by `reply`; one log line as it opens and as it
    closes. `connection_closing(ws)` is told of each connection the server closes, before its
    close (the live servers' listener lets such ones go first)."""

    def __init__(self, proto, role, outboxes=False, connection_closing=lambda ws: None):
        self.proto, self.role = proto, role
        self.connection_closing = connection_closing
        self.connections = []  # open connections in opening order
        self.outboxes = {} if outboxes else None
        self.opened = 0

    # --- output -----------------------------------------------------------------------------------
    def log(self, entry):
        raise NotImplementedError

    @property
    def heartbeat_seconds(self):
        """How often the game server's status message goes to every connection, so a quiet one
        stays open (the device closes one idle for the sheet's longer idle_seconds)."""
        return next(t["seconds"] for t in self.proto.sheet["protocol"]["connection_times"]
                    if t["role"] == "game_heartbeat_seconds")

    async def heartbeat(self):
        """The status message (`status_number`) to every connection each heartbeat interval."""
        while True:
            await asyncio.sleep(self.heartbeat_seconds)
            for ws in list(self.connections):
                await self.send(ws, self.message("status", self.status_number()))

    def status_number(self):
        """The number the status message carries."""
        return 0

    async def send(self, ws, message):
        if ws.closed:
            return
        text = message if isinstance(message, str) else json.dumps(message, ensure_ascii=False)
        if self.outboxes is not None:
            # A connection whose handler has ended has no queue left: nothing goes to it.
            if ws in self.outboxes:
                self.outboxes[ws].put(text)
            return
        try:
            await ws.send(text)
        except websockets.ConnectionClosed:
            pass

    async def close(self, ws, code, reason=""):
        """The connection's close, after what was sent to it before."""
        self.connection_closing(ws)
        if self.outboxes is None:
            await ws.close(code, reason)
        elif ws in self.outboxes:
            self.outboxes[ws].close(code, reason)

    def dropped(self, ws, reason):
        """A client that does not read, dropped by its outbox."""
        entry = {"conn": ws.number, "dropped": reason}
        if getattr(ws, "account", None):
            entry["account"] = ws.account
        self.log(entry)

    def message(self, role, data=None, records=None, rid=None):
        """A server message by role; records are {record role of ServerMessage: {record entry role: value}}."""
        m = self.proto.message
        out = {m["type"]: self.proto.type_of(role) if isinstance(role, str) else role}
        if rid is not None:
            out[m["request_id"]] = rid
        if data is not None:
            out[m["data"]] = data
        for record_role, values in (records or {}).items():
            out[m[record_role]] = values
        return out

    def sheet_record(self, name, values):
        """A record by the sheet's keys; the clock's ranking lists hold ranking entries by role too
        (any other value, such as a list that is not one, is sent as written)."""
        record = self.proto.record(name, values)
        if name == "clock":
            for role in ("first_list", "second_list", "third_list"):
                key = self.proto.records["clock"][role]
                if isinstance(record.get(key), list):
                    record[key] = [self.proto.record("ranking_entry", e) if isinstance(e, dict) else e for e in record[key]]
        return record

    # --- connections ------------------------------------------------------------------------------
    async def process_request(self, path, headers):
        return cookie_refusal(headers, self.log)

    def full_for(self, ws):
        """Whether the server has no room for this new connection (closed as server-full)."""
        return False

    async def handler(self, ws, path):
        ws.cookies = parse_cookies(ws.request_headers.get("Cookie"))
        names = self.proto.game_cookies if self.role == "game" else self.proto.match_cookies
        self.opened += 1
        ws.number = self.opened
        if self.full_for(ws):
            self.log({"conn": ws.number, "open": "full"})
            await ws.close(self.proto.close_codes["server_full"], "")
            return
        if self.outboxes is not None:
            self.outboxes[ws] = Outbox(ws, lambda reason: self.dropped(ws, reason))
        self.connections.append(ws)
        self.log({"conn": ws.number, "open": path, "cookies": {role: ws.cookies.get(key) for role, key in names.items()}})
        try:
            await self.connection_opened(ws)
            async for text in ws:
                await self.receive(ws, text)
        except websockets.ConnectionClosed:
            pass
        finally:
            if ws in self.connections:
                self.connections.remove(ws)
            outbox = self.outboxes.pop(ws, None) if self.outboxes is not None else None
            if outbox is not None:
                outbox.stop()
            self.log({"conn": ws.number, "closed": ws.close_code})

    async def connection_opened(self, ws):
        await self.on_open(ws)

    async def on_open(self, ws):
        pass

    # --- requests ---------------------------------------------------------------------------------
    async def receive(self, ws, text):
        envelope = await self.request_of(ws, text)
        if envelope is not None:
            await self.answer(ws, envelope, envelope[self.proto.envelope["type"]])

    async def request_of(self, ws, text):
        """The message as a request (a JSON object whose type is an integer), or None once it was
        refused with the error answer and one log line."""
        if isinstance(text, bytes):
            self.log({"conn": ws.number, "binary": len(text)})
            await self.error_answer(ws, None)
            return None
        try:
            envelope = json.loads(text)
        except (ValueError, RecursionError):
            self.log({"conn": ws.number, "unparsed": text})
            await self.error_answer(ws, None)
            return None
        if nested_past(text, envelope):
            self.log({"conn": ws.number, "refused": f"text nested deeper than {MAX_NESTING}"})
            await self.error_answer(ws, envelope)
            return None
        if no_unicode(text, envelope):
            kind = envelope.get(self.proto.envelope["type"]) if isinstance(envelope, dict) else None
            self.log({"conn": ws.number, "refused": "text that is no Unicode", "type": kind if whole(kind) else None})
            await self.error_answer(ws, envelope)
            return None
        self.log({"conn": ws.number, "got": envelope})
        problem = envelope_problem(envelope, self.proto.envelope)
        if problem:
            await self.refuse(ws, envelope, problem)
            return None
        return envelope

    async def answer(self, ws, envelope, kind):
        await self.replied(ws, envelope, kind)

    async def replied(self, ws, envelope, kind):
        """The request's reply; a request no rule foresaw is refused (one log line naming where it
        failed, and the error answer) and the connection kept. Whether it was answered."""
        try:
            await self.reply(ws, envelope, kind)
        except Exception as error:
            where = traceback.extract_tb(error.__traceback__)[-1]
            await self.refuse(ws, envelope, f"{type(error).__name__}: {str(error)[:80]} "
                                            f"({os.path.basename(where.filename)}:{where.lineno})")
            return False
        return True

    async def reply(self, ws, envelope, kind):
        raise NotImplementedError

    async def refuse(self, ws, envelope, why):
        """A request that cannot be answered: one log line and the error answer."""
        self.log({"conn": ws.number, "refused": why})
        await self.error_answer(ws, envelope)

    async def error_answer(self, ws, envelope):
        """The answer to a message that is no request the server can answer: type 0, false, the
        generic error's key, and the request id when it has one."""
        m = self.proto.message
        answer = {m["type"]: 0, m["result"]: False, m["error_key"]: "error_generic"}
        rid = envelope.get(self.proto.envelope["request_id"]) if isinstance(envelope, dict) else None
        if whole(rid):
            answer[m["request_id"]] = rid
        await self.send(ws, answer)


# --- the battle -----------------------------------------------------------------------------------

class Battle(Server):
    """A match server's battle: up to four players (`players()`, in seat order, each seat a
    participant slot), their numbers (hit-point ratio, funds, income, supply by the sheet's
    player-numbers roles), their selected units, the deployed units, the authority (the device
    whose simulation counts) and the paused devices; the battle clock from its 701: the start
    countdown, then rounds of the round's length (the sheet's rules, start_seconds and
    round_seconds, as the devices read them), each round's start sent to every player as a record
    of the clock alone (the devices begin their round on that exact value and count down between
    records).

    `begin` sends the first record (mode, map, the clock at the round's length, the players, the units
    as a snapshot) and 701 to every connection and starts the clock; a 601 (serials, selection,
    ratios, the null pause) is folded into the next record, which goes to every player (a paused
    device hands the authority to the first player that runs, and any later report marks it
    running again; with none running the authority stays), and a main unit's ratio at 0 calls
    `decided`; a 603 goes to every player as 704."""

    def __init__(self, proto, role="match", outboxes=False, mode=0, map_number=0, units=(), numbers=None,
                 free_seats=False, units_form="snapshot"):
        super().__init__(proto, role, outboxes)
        self.mode, self.map_number = mode, map_number
        self.free_seats = free_seats  # the first record lists four seats, the free ones with an empty name
        self.units_form = units_form  # "snapshot" or "delta", the later records' units
        self.units = [tuple(u) for u in units]
        self.sent_units = list(self.units)
        self.numbers = numbers if numbers is not None else {}  # player -> {player-numbers role: value}
        self.selections = {}
        self.paused = set()
        self.authority = None
        self.started = False
        self.ended = False
        # The battle clock: it read `clock_length` at loop time `clock_since` (None before 701).
        self.clock_since, self.clock_length = None, 0.0
        self.round_task = None
        rules = game_content.rules(proto.sheet)
        self.start_seconds, self.round_seconds = rules["start_seconds"], rules["round_seconds"]

    def players(self):
        """The seated players in seat order: {"name", "display_name"} and, where the seat has them,
        "badge_name", "main_unit", "first_number", "second_number"."""
        raise NotImplementedError

    def name_of(self, ws):
        return ws.cookies.get(self.proto.match_cookies["account_id"], "")

    def full_for(self, ws):
        """Whether the match's four seats are taken for this new connection."""
        return len(self.connections) >= 4

    def authority_candidates(self):
        """The players whose device may be the authority, in seat order."""
        return [p["name"] for p in self.players() if p["name"]]

    async def begin(self, start_clock=None, timed=True):
        """The battle starts for every connection: its first record, 701 and the clock's start
        countdown (the sheet's where none is given); `timed`: the rounds follow on the clock (else
        only when `start_round` is called)."""
        self.started = True
        record = {**self.message("match_state"), self.proto.message["match_record"]: self.match_record(first=True)}
        for t in self.connections:
            await self.send(t, record)
        for t in self.connections:
            await self.send(t, self.message("match_started"))
        self.start_clock(self.start_seconds if start_clock is None else start_clock)
        if timed:
            self.round_task = asyncio.ensure_future(self.run_rounds())

    # --- the battle clock -------------------------------------------------------------------------
    def clock_value(self):
        """The clock's value now (None before the match starts); only a round's start reads the
        round length itself, the value the devices take as a new round."""
        if self.clock_since is None:
            return None
        value = round(max(0.0, self.clock_length - (asyncio.get_running_loop().time() - self.clock_since)), 3)
        return min(value, self.round_seconds - 0.001)

    def start_clock(self, length):
        self.clock_since, self.clock_length = asyncio.get_running_loop().time(), length

    async def run_rounds(self):
        """Timed rounds: the start countdown, then a round every round's length until the match is
        decided."""
        while not self.ended:
            # A round started meanwhile moves the due time on.
            delay = self.clock_since + self.clock_length - asyncio.get_running_loop().time()
            if delay > 0:
                await asyncio.sleep(delay)
                continue
            await self.start_round(self.connections)

    async def start_round(self, targets):
        self.start_clock(self.round_seconds)
        record = {self.proto.records["match"]["clock"]: self.round_seconds}
        for t in list(targets):
            await self.send(t, {**self.message("match_state"), self.proto.message["match_record"]: record})

    # --- records ----------------------------------------------------------------------------------
    def match_record(self, first=False, units_form=None, extra=None):
        keys = self.proto.records["match"]
        record = {}
        if first:
            record[keys["mode"]] = self.mode
            record[keys["map_number"]] = self.map_number
            record[keys["clock"]] = self.round_seconds
            players = []
            seated = self.players()
            if self.free_seats:
                # As the real server lists them: four seats, the free ones with an empty name.
                seated += [{"name": ""}] * (4 - len(seated))
            for p in seated:
                entry = {"name": p["name"], "display_name": p.get("display_name", ""),
                         "first_number": self.selections.get(p["name"], p.get("first_number", 0)),
                         "second_number": p.get("second_number", 0)}
                if "badge_name" in p:
                    entry["badge_name"] = p["badge_name"]
                if "main_unit" in p:
                    entry["main_unit"] = self.proto.record("match_main_unit", p["main_unit"])
                players.append(self.proto.record("match_player", entry))
            record[keys["players"]] = players
        else:
            if self.clock_value() is not None:
                record[keys["clock"]] = self.clock_value()
            players = []
            for p in self.players():
                if p["name"] in self.selections:
                    players.append(self.proto.record("match_player", {"name": p["name"],
                                                                      "first_number": self.selections[p["name"]]}))
            if players:
                record[keys["players"]] = players
        record[keys["authority"]] = self.authority or ""
        record[keys["player_numbers"]] = {name: self.proto.record("player_numbers", values)
                                          for name, values in sorted(self.numbers.items())}
        form = units_form or self.units_form
        if first or form == "snapshot":
            record[keys["units"]] = units_snapshot(self.units)
        else:
            added = [u for u in self.units if u not in self.sent_units]
            removed = [u for u in self.sent_units if u not in self.units]
            record[keys["units"]] = units_delta(added, removed)
        self.sent_units = list(self.units)
        for role, value in (extra or {}).items():
            record[keys[role]] = value
        return record

    def fold_601(self, ws, data):
        """A 601 report into the state the next record carries."""
        mc = self.proto.match_client
        if not isinstance(data, dict):
            return
        name = self.name_of(ws)
        serials = data.get(mc["report_removed_units"]["key"])
        if isinstance(serials, list):
            self.remove_units(s for s in serials if isinstance(s, int))
        selected = data.get(mc["announce_selected_unit"]["key"])
        if whole(selected):
            self.selections[name] = selected
        ratios = data.get(mc["report_hp_ratios"]["key"])
        if isinstance(ratios, list):
            for player, ratio in zip(self.players(), ratios):
                if isinstance(ratio, int):
                    self.numbers.setdefault(player["name"], {})["hp_ratio"] = ratio
        pause_key = mc["report_pause"]["key"]
        if pause_key in data and data[pause_key] is None:
            self.paused.add(name)
        else:
            # Any other report comes from a device that runs again.
            self.paused.discard(name)
        # A paused device cannot simulate: the authority is the first player that runs, and stays
        # where it is while none does (the battle never loses its authority for good).
        if self.authority in self.paused or not self.authority:
            running = [name for name in self.authority_candidates() if name not in self.paused]
            if running:
                self.authority = running[0]

    def remove_units(self, serials):
        """The units of these serials leave the field."""
        gone = set(serials)
        self.units = [u for u in self.units if u[0] not in gone]

    async def reply(self, ws, envelope, kind):
        await self.match_reply(ws, envelope, kind)

    async def match_reply(self, ws, envelope, kind):
        e, m = self.proto.envelope, self.proto.message
        data = envelope.get(e["data"])
        if kind == self.proto.match_client["report_removed_units"]["type"]:
            self.fold_601(ws, data)
            message = {**self.message("match_state"), m["match_record"]: self.match_record()}
            for t in self.connections:
                await self.send(t, message)
            down = sorted(name for name, values in self.numbers.items() if values.get("hp_ratio", 1) <= 0)
            if down and not self.ended:
                # A main unit fell: the match may be decided.
                self.log({"down": down})
                await self.decided(ws, envelope)
        elif kind == self.proto.match_client["battle_chat"]["type"]:
            keys = self.proto.match_server_keys["match_chat_line"]
            line = self.message("match_chat_line", {keys["player"]: self.name_of(ws), keys["text"]: data})
            for t in self.connections:
                await self.send(t, line)

    async def decided(self, ws, envelope):
        """A report has brought a main unit's ratio to 0."""

    async def send_results(self, targets, results):
        """The match is decided: its results ({result record role: value} each) go out with 706
        and the connections stay open, so the players see them (702, the server's close, comes on
        its own)."""
        record = {self.proto.records["match"]["results"]: [self.proto.record("result", r) for r in results]}
        self.ended = True
        for t in list(targets):
            await self.send(t, {**self.message("match_over"), self.proto.message["match_record"]: record})
