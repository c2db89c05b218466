#!/usr/bin/python3
"""The loopback game server and match server (wss only), scripted by a scenario.

    ws_peer.py --role game|match --scenario FILE --cert CERT --key KEY --log FILE
               [--sheet DIR] [--match-url URL] [--limit SECONDS]

Binds 127.0.0.1 on port 0 and prints the port on one line. Every key, message type and close
code comes from the content sheet's protocol (protocol_sheet.py). Each received envelope, each
opened and closed connection and each fault is logged to FILE as one JSON line (keys sorted, no
times, no ports), so two runs of one scenario log the same lines.

A scenario (tests/peers/scenarios/*.json) holds the records the peer serves and its steps:
{"on": {"type": T} | {"answered": T} | {"cue": NAME} | {"open": N}, "do": [action, ...], "once": bool,
"replace": bool}, or {"decided": true} (match server: once a player's hp ratio reaches 0). A step
fires when a message of type T arrives (before the peer's own answer), once the peer's own answer
to a message of type T went out (logged as {"conn", "answered": T}), when the cue NAME is read
from the standard input (one name a line), when connection N opens, or when the match is
decided; never on wall time. With
"replace" the peer's own answer to that message is left out. The peer stops after a "stop"
action, at the end of its standard input, or after the time limit.

Built-in behaviour. Game server: the five cookies are percent-decoded and logged; 300 carries
the player, clock and data-table records (a device the scenario's "devices" names gets its own
entries over them); an envelope with a request id gets {type, request id, result, records}; 120
pairs the player with the scenario's opponent and pushes 346 whose pair record holds the room id
as its ticket and the match URL, or, with "pairing": {"players": N}, answers 304 with the asked
mode and pushes 346 to all N once N players search. Match server: three cookies, up to four players (a
fifth is closed as server-full); the first record lists the players, authority, mode, map, the
clock at the round's length, player numbers and the units as a snapshot, then 701; 601 (serials, selection,
ratios, the null pause) is folded into the next record (a paused player's device hands the
authority to the first player that runs and any later report of it marks it running again; with
none running the authority stays); 603 is echoed to every player as 704.
The match keeps the battle's clock from its 701: the start countdown, then rounds (the sheet's
start_seconds and round_seconds rules); each record after the first carries the clock's value at sending, and each
round's start goes to every player as a record of the round's length alone (the devices begin their round on
that exact value and count down between records). The clock is the one thing the peer runs on its
own (monotonic) time; a match scenario with "rounds": "cued" starts rounds only by the action
"round" (which also restarts the clock's round), so its records come only on its steps, and
"start_clock" shortens the start countdown for a check that waits for the first round.
The scenario's match "seats" give connected players their badge and main unit, "order" their
seat order whatever order they connect in (the first seated is the authority), and "free_seats"
lists four seats, the free ones with an empty name.
A game-server scenario with "room": {"room_id", "host", "levels", "leaders"} keeps one custom
room: 128 seats the sender on side 0 or 1 (each side's members in the lowest seats of its parity,
in the order they took the side), 125 sets the room's option, minimum level or phase, 126 leaves,
127 goes to every member as 336; each change goes to the members as 334 with the room record, and
phase 3 pairs them (346 with the room id as the ticket and the match URL).
The action "end" sends the results with 706 and leaves the room open, so the players see them;
"closed" sends 702, the server's own end of the connection.
Floods: "send" and "fault" take "repeat": N (the message, or the fault's texts, N times over;
with "numbered" a notice's id ends in each repeat's number); "send" takes "player" (a player
record of the step's own, by role), "line" (a chat line of 336 or 704 by role), "unknown_tables":
N (that many names no client knows in its data-table record) and a "pair" without "match_url"
(the match URL); "record" takes "numbers" (player numbers by role, kept for later records); the
fault "many_units" is one snapshot of "count" units of known types.

What every server here shares (the connections, the envelopes and their refusals, the battle's
records, reports and clock) is server_base.py's; this file holds what only the scripted peer does.

Sections: the peer; output; the match state; actions; steps; connections; the custom room (game
server); running; the command line.
"""
import argparse
import asyncio
import copy
import http
import json
import os
import ssl
import sys
import threading

import websockets
from websockets.frames import OP_TEXT

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from protocol_sheet import Protocol  # noqa: E402
from server_base import ROOM_STARTING, ROOM_WAITING, Battle, seat_member, units_snapshot  # noqa: E402
import match_fault_corpus  # noqa: E402


# --- the peer -------------------------------------------------------------------------------------

class Peer(Battle):
    """The scripted game server or match server of one scenario (`options`: role, scenario, sheet,
    log, match_url, limit)."""

    def __init__(self, options):
        self.options = options
        proto = Protocol(options.sheet) if options.sheet else Protocol()
        if isinstance(options.scenario, dict):
            scenario = options.scenario
        else:
            with open(options.scenario, encoding="utf-8") as f:
                scenario = json.load(f)
        m = scenario.get("match", {})
        super().__init__(proto, options.role, mode=m.get("mode", 0), map_number=m.get("map", 0),
                         units=m.get("units", []), numbers=copy.deepcopy(m.get("player_numbers", {})),
                         free_seats=bool(m.get("free_seats")), units_form=m.get("units_form", "snapshot"))
        self.scenario = scenario
        self.steps = self.scenario.get("steps", [])
        self.fired = set()
        self.log_file = open(options.log, "a", encoding="utf-8") if options.log else None
        self.silent = False
        self.refusing = False
        self.held = []  # late replies: (connection, text)
        self.done = None
        self.searching = []  # game server: connections waiting to be paired
        room = self.scenario.get("room")
        # The custom room: four seats of member ids (None: free), in seat order.
        self.room = room and {"room_id": room.get("room_id", ""), "host": room.get("host", ""), "phase": ROOM_WAITING,
                              "first_option": 0, "min_level": 0, "seats": [None] * 4}
        self.room_members = {}  # member id -> connection
        self.names = {}  # member id -> display name
        self.last_status = 0  # the last status (301) a heartbeat step sent, which the beats repeat

    # --- output -----------------------------------------------------------------------------------
    def log(self, entry):
        entry["peer"] = self.options.role
        if self.log_file:
            self.log_file.write(json.dumps(entry, sort_keys=True, ensure_ascii=False) + "\n")
            self.log_file.flush()

    async def send(self, ws, message):
        if self.silent:
            self.log({"conn": ws.number, "silenced": message if isinstance(message, (dict, list)) else "text"})
            return
        await super().send(ws, message)

    def game_records(self, names, ws=None):
        """The scenario's game-server records, keyed by the sheet: {ServerMessage member: record}.
        A connection whose device cookie the scenario's "devices" names gets that device's
        entries over the shared ones (each player of a match its own account)."""
        source = dict(self.scenario.get("records", {}))
        if ws is not None:
            device = ws.cookies.get(self.proto.game_cookies.get("device", ""), "")
            for member, values in self.scenario.get("devices", {}).get(device, {}).items():
                source[member] = {**source.get(member, {}), **values}
        sheet_names = {"player_record": "player", "clock_record": "clock", "room_record": "room"}
        records = {}
        for member in names:
            if member not in source:
                continue
            values = source[member]
            # The data-table record is named texts (table name to its text), not a sheet record.
            records[member] = self.sheet_record(sheet_names[member], values) if member in sheet_names else values
        return records

    # --- the match state --------------------------------------------------------------------------
    def players(self):
        """Connected players (by cookies) then the scenario's scripted opponents, at most four."""
        entries = []
        seats = self.scenario.get("match", {}).get("seats", {})
        for ws in self.connections:
            name = self.name_of(ws)
            # A connected player's badge and main unit, as the scenario seats them.
            entries.append({**seats.get(name, {}), "name": name,
                            "display_name": ws.cookies.get(self.proto.match_cookies["display_name"], "")})
        # The scenario's seat order, when it gives one, places the players whatever order they
        # connected in.
        order = self.scenario.get("match", {}).get("order", [])
        entries.sort(key=lambda e: order.index(e["name"]) if e["name"] in order else len(order))
        entries += self.scenario.get("match", {}).get("opponents", [])
        return entries[:4]

    # --- actions ----------------------------------------------------------------------------------
    async def run_action(self, action, ws, envelope):
        rid = envelope.get(self.proto.envelope["request_id"]) if isinstance(envelope, dict) else None
        targets = self.connections if action.get("all") else ([ws] if ws else self.connections[-1:])
        if "stop" in action:
            self.log({"stop": True})
            self.done.set()
            return
        if "release" in action:
            held, self.held = self.held, []
            for conn, late in held:
                await self.game_reply(conn, late, late.get(self.proto.envelope["type"]))
            return
        if "heartbeat" in action:
            self.last_status = action["heartbeat"]
            for t in targets:
                await self.send(t, self.message("status", action["heartbeat"]))
            return
        if "send" in action:
            data = self.proto.record("notice", action["notice"]) if "notice" in action else action.get("data")
            if "line" in action:
                # A chat line (336, 704) by the sheet's keys of its message.
                keys = self.proto.match_server_keys.get(action["send"]) or self.proto.game_server_keys[action["send"]]
                data = {keys[role]: value for role, value in action["line"].items()}
            message = self.message(action["send"], data, self.game_records(action.get("records", [])),
                                   action.get("rid"))
            if "player" in action:
                # A player record of the step's own (what a change of the player brings).
                message[self.proto.message["player_record"]] = self.sheet_record("player", action["player"])
            if "pair" in action:
                # A pair without its match address names the peer's match server.
                pair = {"match_url": self.options.match_url or "", **action["pair"]}
                message[self.proto.message["pair_record"]] = self.proto.record("pair", pair)
            if "unknown_tables" in action:
                # A data-table record of that many names no client knows, beside its own tables.
                key = self.proto.message["table_record"]
                message[key] = {**message.get(key, {}), **{f"T{i}": "x" for i in range(action["unknown_tables"])}}
            # "repeat": N sends the message N times (a flood); with "numbered" a notice's id ends
            # in the repeat's number, so that every one is a notice of its own.
            for n in range(action.get("repeat", 1)):
                if action.get("numbered") and "notice" in action:
                    notice = {**action["notice"], "id": f"{action['notice']['id']}-{n}"}
                    message[self.proto.message["data"]] = self.proto.record("notice", notice)
                for t in targets:
                    await self.send(t, message)
            return
        if "record" in action:
            # "numbers" changes the players' numbers (by role) the record carries from now on.
            for name, values in action.get("numbers", {}).items():
                self.numbers.setdefault(name, {}).update(values)
            message = self.message(action.get("as", "match_state"))
            message[self.proto.message["match_record"]] = self.match_record(action.get("first", False),
                                                                            action.get("units_form"),
                                                                            action["record"])
            for t in targets:
                await self.send(t, message)
            return
        if "round" in action:
            await self.start_round(targets)
            return
        if "end" in action:
            # The match is decided: its results go out with 706. The room stays open, so the
            # players see their results; 702 (the server's close) is an action of its own.
            await self.send_results(targets, action["end"])
            return
        if "closed" in action:
            for t in targets:
                await self.send(t, self.message("match_closed"))
            return
        if "fault" in action:
            await self.fault(action, targets, rid, envelope)
            return
        raise ValueError(f"unknown action {sorted(action)}")

    async def fault(self, action, targets, rid, envelope):
        name = action["fault"]
        self.log({"fault": name})
        if name == "silence":
            self.silent = True
        elif name == "refuse_reconnects":
            self.refusing = True
        elif name == "drop":
            for t in targets:
                t.transport.abort()  # no close frame: the client sees 1006
        elif name == "close":
            code = self.proto.close_codes[action.get("code", "normal")]
            for t in targets:
                await t.close(code, action.get("reason", ""))
        elif name == "late_reply":
            # The answer of the message that fired this step is kept back until a "release".
            self.held.extend((t, envelope) for t in targets)
        else:
            # "repeat": N sends the fault's texts N times over (a flood).
            texts = self.fault_texts(name, action, rid) * action.get("repeat", 1)
            for t in targets:
                for text in texts:
                    if isinstance(text, bytes) and name == "invalid_utf8":
                        if not self.silent and not t.closed:
                            await t.write_frame(True, OP_TEXT, text)
                    elif isinstance(text, bytes):
                        if not self.silent and not t.closed:
                            await t.send(text)
                    else:
                        await self.send(t, text)

    def fault_texts(self, name, action, rid):
        m = self.proto.message
        if name == "error_key":
            # The message by its role, or by its number (a client request's own, as a refusal of
            # a request without an id names it).
            kind = action.get("message", "status")
            out = {m["type"]: kind if isinstance(kind, int) else self.proto.type_of(kind), m["result"]: False,
                   m["error_key"]: action["key"]}
            if rid is not None:
                out[m["request_id"]] = rid
            return [out]
        if name == "type_zero":
            out = {m["type"]: 0}
            if rid is not None:
                out[m["request_id"]] = rid
            return [out]
        if name == "unknown_type":
            return [{m["type"]: self.proto.unknown_type, m["data"]: 1}]
        if name == "not_object":
            return [{m["type"]: self.proto.type_of(action["message"]), m["data"]: value}
                    for value in ("text", [1, 2], 7, None)]
        if name == "malformed_json":
            return ['{"%s": %d, ' % (m["type"], self.proto.type_of("status")), "not json", "[]"]
        if name == "binary":
            return [b"\x00\x01binary"]
        if name == "oversize":
            size = action.get("bytes", (1 << 20) + 1)
            return ['{"%s": %d, "%s": "%s"}' % (m["type"], self.proto.type_of("status"), m["data"],
                                                 "x" * size)]
        if name == "invalid_utf8":
            return [b'{"' + m["type"].encode() + b'": 301, "' + m["data"].encode() + b'": "\xff\xfe\xc3"}']
        if name == "deep_nesting":
            depth = action.get("depth", 100000)
            return ['{"%s": %d, "%s": %s%s}' % (m["type"], self.proto.type_of("status"), m["data"], "[" * depth,
                                                 "]" * depth)]
        if name == "huge_numbers":
            return ['{"%s": 123456789012345678901234567890, "%s": 1e999, "%s": -1e400}' %
                    (m["type"], m["request_id"], m["data"]),
                    '{"%s": %d, "%s": 98765432109876543210}' % (m["type"], self.proto.type_of("status"), m["data"])]
        if name == "unknown_unit_type":
            keys = self.proto.records["match"]
            units = [(40, 1023, 1), (41, 5, 0), (42, 6, 5), (43, 7, 15)]
            return [{**self.message("match_state"), m["match_record"]: {keys["units"]: units_snapshot(units)}}]
        if name == "corpus":
            # Every record of the match-fault corpus, one match-state message each.
            return [{**self.message("match_state"), m["match_record"]: record}
                    for record in match_fault_corpus.records(self.proto)]
        if name == "many_units":
            # One snapshot of that many units of known types (0 to 15) on the first two seats.
            keys = self.proto.records["match"]
            units = [(1000 + i, i % 16, 1 + i % 2) for i in range(action.get("count", 180000))]
            return [{**self.message("match_state"), m["match_record"]: {keys["units"]: units_snapshot(units)}}]
        if name == "bad_base64":
            keys = self.proto.records["match"]
            return [{**self.message("match_state"), m["match_record"]: {keys["units"]: text}}
                    for text in ("@@@==", "MsABAJE", "1,x|2")]
        raise ValueError(f"unknown fault {name}")

    # --- steps ------------------------------------------------------------------------------------
    async def fire(self, trigger, ws=None, envelope=None):
        """Runs the steps the trigger matches; True when one of them replaces the built-in reply."""
        replaced = False
        for index, step in enumerate(self.steps):
            if step.get("on") != trigger or (step.get("once", True) and index in self.fired):
                continue
            self.fired.add(index)
            if "answered" in trigger:
                self.log({"conn": ws.number, **trigger})
            replaced = replaced or step.get("replace", False)
            for action in step.get("do", []):
                await self.run_action(action, ws, envelope)
        return replaced

    async def cue(self, name):
        self.log({"cue": name})
        await self.fire({"cue": name})

    # --- connections ------------------------------------------------------------------------------
    async def process_request(self, path, headers):
        if self.refusing:
            self.log({"refused": True})
            return http.HTTPStatus.SERVICE_UNAVAILABLE, [], b"refused\n"
        return await super().process_request(path, headers)

    def full_for(self, ws):
        return self.role == "match" and super().full_for(ws)

    async def connection_opened(self, ws):
        replaced = await self.fire({"open": ws.number}, ws)
        if not replaced:
            await self.on_open(ws)

    async def on_open(self, ws):
        if self.role == "game":
            await self.send(ws, self.message("ready", records=self.game_records(
                ["player_record", "clock_record", "table_record"], ws)))
            return
        if self.authority is None:
            self.authority = self.name_of(ws)
        m = self.scenario.get("match", {})
        if len(self.connections) >= m.get("connections", 1) and not self.started:
            if m.get("order"):
                self.authority = self.players()[0]["name"]
            await self.begin(m.get("start_clock"), m.get("rounds", "timed") == "timed")

    async def answer(self, ws, envelope, kind):
        """The scenario's steps on the message first (with "replace" they stand for the built-in
        reply), then the built-in reply and the steps on its answer."""
        if await self.fire({"type": kind}, ws, envelope):
            return
        if await self.replied(ws, envelope, kind):
            await self.fire({"answered": kind}, ws, envelope)

    async def reply(self, ws, envelope, kind):
        if self.role == "game":
            await self.game_reply(ws, envelope, kind)
        else:
            await self.match_reply(ws, envelope, kind)

    async def decided(self, ws, envelope):
        # A main unit fell: the steps of the decided match run (its results, 706).
        await self.fire({"decided": True}, ws, envelope)

    async def game_reply(self, ws, envelope, kind):
        e, m = self.proto.envelope, self.proto.message
        rid = envelope.get(e["request_id"])
        if rid is not None:
            answers = self.scenario.get("answers", {}).get(str(kind), {})
            reply = {m["type"]: kind, m["request_id"]: rid, m["result"]: answers.get("result", True)}
            if "error_key" in answers:
                reply[m["error_key"]] = answers["error_key"]
            records = answers.get("records", [])
            if isinstance(records, dict):
                # An answer's own records: {ServerMessage member: {record entry role: value}}.
                sheet_names = {"player_record": "player", "clock_record": "clock", "room_record": "room"}
                reply.update({m[member]: self.sheet_record(sheet_names[member], values) if member in sheet_names else values
                              for member, values in records.items()})
            else:
                reply.update(self.game_records(records))
            await self.send(ws, reply)
        if self.room is not None and await self.room_reply(ws, envelope, kind):
            return
        if kind == self.proto.game_client_types["start_matchmaking"]:
            pairing = self.scenario.get("pairing", {})
            if pairing.get("players", 1) > 1:
                # The search begins (304 with the asked mode); once enough players search, every
                # one of them is paired into the room.
                await self.send(ws, self.message("match_search_started", envelope.get(e["data"])))
                if ws not in self.searching:
                    self.searching.append(ws)
                if len(self.searching) < pairing["players"]:
                    return
                paired, self.searching = self.searching, []
                message = self.message("room_pair")
                message[m["pair_record"]] = self.proto.record("pair", {"ticket": pairing.get("room_id", ""),
                                                                       "match_url": self.options.match_url or ""})
                self.log({"paired": sorted(t.number for t in paired)})
                for t in paired:
                    await self.send(t, message)
                return
            message = self.message("room_pair")
            message[m["pair_record"]] = self.proto.record("pair", {"ticket": pairing.get("room_id", ""),
                                                                   "match_url": self.options.match_url or ""})
            self.log({"paired": pairing.get("opponent", "")})
            await self.send(ws, message)

    # --- the custom room (game server) ------------------------------------------------------------
    def account_of(self, ws):
        """The connection's account id and display name, as its device's player record has them."""
        device = ws.cookies.get(self.proto.game_cookies.get("device", ""), "")
        values = {**self.scenario.get("records", {}).get("player_record", {}),
                  **self.scenario.get("devices", {}).get(device, {}).get("player_record", {})}
        return values.get("account_id", ""), values.get("display_name", "")

    def room_record(self):
        room, setup = self.room, self.scenario["room"]
        members = []
        for member in room["seats"]:
            if member is None:
                members.append(self.proto.record("room_member", {"member_id": "", "display_name": "", "level": 0}))
                continue
            members.append(self.proto.record("room_member", {
                "member_id": member, "display_name": self.names.get(member, ""),
                "level": setup.get("levels", {}).get(member, 1),
                "leader": {"id": setup.get("leaders", {}).get(member, 1001)}}))
        return self.proto.record("room", {"room_id": room["room_id"], "status": 0, "phase": room["phase"],
                                          "first_option": room["first_option"], "min_level": room["min_level"],
                                          "host_id": room["host"], "members": members})

    def seat(self, member, side):
        return seat_member(self.room["seats"], member, side)

    async def room_changed(self):
        self.log({"room": [m or "" for m in self.room["seats"]], "phase": self.room["phase"]})
        message = self.message("room_changed", records={"room_record": self.room_record()})
        for member in sorted(self.room_members):
            await self.send(self.room_members[member], message)

    async def room_reply(self, ws, envelope, kind):
        """The room's messages (after the built-in answer of a request); True when one was."""
        e, types = self.proto.envelope, self.proto.game_client_types
        data = envelope.get(e["data"])
        member, name = self.account_of(ws)
        if kind == types["room_ready"]:
            if data not in (0, 1) or not self.seat(member, data):
                self.log({"room_refused": member})
                return True
            self.names[member] = name
            self.room_members[member] = ws
            await self.room_changed()
            return True
        if kind == types["room_chat"]:
            if member not in self.room_members:
                return True
            keys = self.proto.game_server_keys["room_chat_line"]
            self.log({"room_chat": data})
            line = self.message("room_chat_line", {keys["player"]: member, keys["room_id"]: self.room["room_id"],
                                                   keys["text"]: data if isinstance(data, str) else ""})
            for other in sorted(self.room_members):
                await self.send(self.room_members[other], line)
            return True
        if kind == types["leave_room"]:
            if member in self.room_members:
                del self.room_members[member]
                self.room["seats"] = [None if m == member else m for m in self.room["seats"]]
                await self.room_changed()
            return True
        if kind == types["room_phase"] and isinstance(data, dict):
            keys = {m["role"]: m.get("key") for m in self.proto.sheet["protocol"]["game_client_messages"]}
            for role, field in (("room_first_option", "first_option"), ("room_min_level", "min_level"),
                                ("room_phase", "phase")):
                if isinstance(data.get(keys[role]), int):
                    self.room[field] = data[keys[role]]
            await self.room_changed()
            if self.room["phase"] == ROOM_STARTING:
                # The start: every member is paired into the room's match.
                message = self.message("room_pair")
                message[self.proto.message["pair_record"]] = self.proto.record(
                    "pair", {"ticket": self.room["room_id"], "match_url": self.options.match_url or ""})
                self.log({"paired": sorted(self.room_members)})
                for other in sorted(self.room_members):
                    await self.send(self.room_members[other], message)
            return True
        return False

    # --- running ----------------------------------------------------------------------------------
    async def main(self):
        self.done = asyncio.Event()
        loop = asyncio.get_running_loop()

        def quiet_refused_handshakes(loop, context):
            # websockets 10 closes the protocol of a handshake it refused as if it had opened.
            if "transfer_data_task" not in str(context.get("exception", "")):
                loop.default_exception_handler(context)

        loop.set_exception_handler(quiet_refused_handshakes)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.options.cert, self.options.key)
        server = await websockets.serve(self.handler, "127.0.0.1", 0, ssl=context, max_size=None,
                                        process_request=self.process_request, ping_interval=None,
                                        compression=None)
        print(server.sockets[0].getsockname()[1], flush=True)

        def read_cues():
            try:
                for line in sys.stdin:
                    name = line.strip()
                    if name:
                        asyncio.run_coroutine_threadsafe(self.cue(name), loop).result()
                loop.call_soon_threadsafe(self.done.set)
            except RuntimeError:
                pass  # the run ended (a stop step or the limit) while a cue was read

        threading.Thread(target=read_cues, daemon=True).start()
        if getattr(self.options, "beats", False):
            asyncio.ensure_future(self.heartbeat())
        try:
            await asyncio.wait_for(self.done.wait(), self.options.limit)
        except asyncio.TimeoutError:
            self.log({"limit": True})
        for ws in list(self.connections):
            ws.transport.abort()
        server.close()
        await server.wait_closed()

    def status_number(self):
        """With --beats, the heartbeat repeats the last status a step sent (0 before any)."""
        return self.last_status


# --- the command line -----------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--role", choices=["game", "match"], required=True)
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log")
    parser.add_argument("--sheet")
    parser.add_argument("--match-url")
    parser.add_argument("--limit", type=float, default=60.0)
    parser.add_argument("--beats", action="store_true", help="the game server's heartbeat, as the live server sends it")
    options = parser.parse_args()
    asyncio.run(Peer(options).main())


if __name__ == "__main__":
    main()
