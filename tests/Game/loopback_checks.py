#!/usr/bin/python3
"""Checks of the loopback game server, match server and web-API peer, each against a
python3-websockets (or urllib) client that verifies the peers' certificates against a test CA
made here with openssl.

    loopback_checks.py <check> <scratch folder>

Prints "ok" when the check holds; otherwise the first failure and exit status 1. The peers are
started by this process, stopped through their standard input (or their scenario's stop step),
and waited for by their ids: none outlives its check. Nothing here waits on a clock: every step
waits for the message it expects (a time limit only ends a run that went wrong).

Sections: the peers and their clients; checks of the scripted peers; the live servers and their
clients; checks of the live servers: a match, presence, a room, friends, accounts; hostile clients
of the live servers; the checks by name.
"""
import asyncio
import base64
import hashlib
import http.client
import json
import os
import re
import shutil
import signal
import socket
import ssl
import struct
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.parse
import urllib.request


# --- the peers and their clients ------------------------------------------------------------------

HERE = os.path.dirname(os.path.abspath(__file__))
PEERS = os.path.join(HERE, "..", "..", "tools", "LocalServers")
SCENARIOS = os.path.join(HERE, "..", "peers", "scenarios")
sys.path.insert(0, PEERS)
import websockets  # noqa: E402
from protocol_sheet import Protocol  # noqa: E402
import match_fault_corpus  # noqa: E402
import accounts as kept_accounts  # noqa: E402
import live_world  # noqa: E402
import web_base  # noqa: E402
import bounded_listener  # noqa: E402
import sender_limits  # noqa: E402
import local_servers  # noqa: E402
import live_game  # noqa: E402
import server_base  # noqa: E402
from account_store import stored_accounts  # noqa: E402
from certificates import make_certificates  # noqa: E402,F401  (the runs make their CA with it)
from game_content import table_rows, table_text as game_content_text  # noqa: E402  (protocol_sheet put its folder on the path)
import game_content  # noqa: E402

PYTHON = "/usr/bin/python3"  # Debian's, which python3-websockets installs into
LIMIT = 60  # seconds: ends a peer or a wait that went wrong, never paces a step
P = Protocol()
# What a won and a lost online battle pay (the sheet's results), and the online match's battle mode.
WIN, LOSS = game_content.results(P.sheet)["win"], game_content.results(P.sheet)["loss"]
MATCH_MODE = game_content.rules(P.sheet)["match_mode"]
INTERVAL = game_content.rules(P.sheet)["code_interval_seconds"]  # between two codes of a contact
ROUND = game_content.rules(P.sheet)["round_seconds"]  # a round's length: the clock of a round's start
T, RID, DATA = P.envelope["type"], P.envelope["request_id"], P.envelope["data"]
M = P.message


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


class PeerProcess:
    def __init__(self, folder, script, name, scenario, extra=()):
        self.log_path = os.path.join(folder, name + ".jsonl")
        if os.path.exists(self.log_path):
            os.remove(self.log_path)
        ca, cert, key = CERTS[folder]
        self.process = subprocess.Popen(
            [PYTHON, os.path.join(PEERS, script), "--scenario", os.path.join(SCENARIOS, scenario), "--cert", cert,
             "--key", key, "--log", self.log_path, "--limit", str(LIMIT), *extra],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        expect(line.strip().isdigit(), f"{script} printed no port: {line!r}")
        self.port = int(line)

    def cue(self, name):
        self.process.stdin.write(name + "\n")
        self.process.stdin.flush()

    def stop(self):
        """Ends the input (the peer stops by itself) and waits for this very process."""
        if self.process.poll() is None:
            try:
                self.process.stdin.close()
            except BrokenPipeError:
                pass
        try:
            self.process.wait(LIMIT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise Failure("a peer did not stop by itself")

    def wait_for_line(self, predicate):
        """Waits until the peer has logged a line the predicate takes (a limit ends a run gone wrong)."""
        deadline = time.monotonic() + LIMIT
        while not any(predicate(line) for line in self.lines()):
            expect(time.monotonic() < deadline and self.process.poll() is None, "the peer never logged the line")
            time.sleep(0.01)

    def lines(self):
        with open(self.log_path, encoding="utf-8") as f:
            return [json.loads(line) for line in f]


CERTS = {}


def client_context(folder):
    context = ssl.create_default_context(cafile=CERTS[folder][0])  # verification and host check stay on
    return context


def encode_cookie(value):
    """The URI data-string escape: letters, digits and - _ . ! ~ * ' ( ) stay, every other byte is %XX."""
    return urllib.parse.quote(value, safe="-_.!~*'()", encoding="utf-8")


async def connect(folder, port, cookies, encoded=None):
    header = "; ".join(f"{name}={(encoded or {}).get(name, encode_cookie(value))}" for name, value in cookies.items())
    return await websockets.connect(f"wss://127.0.0.1:{port}/", ssl=client_context(folder),
                                    extra_headers={"Cookie": header}, max_size=None, ping_interval=None,
                                    compression=None)


async def receive(ws):
    text = await asyncio.wait_for(ws.recv(), LIMIT)
    return json.loads(text) if isinstance(text, str) else text


async def send(ws, kind, rid=None, data=None, with_data=False):
    envelope = {T: kind}
    if rid is not None:
        envelope[RID] = rid
    if data is not None or with_data:
        envelope[DATA] = data
    await ws.send(json.dumps(envelope))


def game_cookies(**values):
    names = P.game_cookies
    base = {"account": "A1", "credential": "secret", "device": "dev-1", "language": "en", "table_digests": "units:1"}
    base.update(values)
    return {names[role]: value for role, value in base.items()}


def match_cookies(account="A1", name="Ann", ticket="T1"):
    names = P.match_cookies
    return {names["account_id"]: account, names["display_name"]: name, names["ticket"]: ticket}


def ticket_of(message):
    """A pair message's (346) ticket and the match server's port it names."""
    pair = message[M["pair_record"]]
    return pair[P.records["pair"]["ticket"]], urllib.parse.urlsplit(pair[P.records["pair"]["match_url"]]).port


def paired_room(state, accounts):
    """The room the game server last paired the accounts into (all in one), as its log says."""
    rooms = [e["room"] for e in servers_log(state) if "paired" in e and set(accounts) <= set(e["paired"])]
    expect(rooms, f"{accounts} were not paired into one room")
    return rooms[-1]


def unpack_snapshot(text):
    """Base64 of little-endian packed int32 -> (serial, type, kind) triples, decoded here on its own."""
    raw = base64.b64decode(text, validate=True)
    values = struct.unpack("<%dI" % (len(raw) // 4), raw)
    return [(v >> 14, (v >> 4) & 1023, v & 15) for v in values]


# --- checks of the scripted peers -----------------------------------------------------------------
async def check_login(folder):
    peer = PeerProcess(folder, "ws_peer.py", "game", "game_login.json", ["--role", "game"])
    try:
        encoded = "a%20b%2B%C3%A9%2F%C3%BC~*'()!"
        expect(encode_cookie("a b+é/ü~*'()!") == encoded, "the client's escape differs from the data-string escape")
        ws = await connect(folder, peer.port, game_cookies(credential="a b+é/ü~*'()!"))
        ready = await receive(ws)
        expect(ready[M["type"]] == P.type_of("ready"), f"the first message is not 300: {ready}")
        for member in ("player_record", "clock_record", "table_record"):
            expect(isinstance(ready.get(M[member]), dict), f"300 lacks the {member}: {ready}")
        expect(ready[M["player_record"]][P.records["player"]["account_id"]] == "A1", "player record")
        await ws.close()
        await ws.wait_closed()
    finally:
        peer.stop()
    opened = [line for line in peer.lines() if "open" in line][0]
    expect(opened["cookies"]["credential"] == "a b+é/ü~*'()!",
           f"the cookie was not percent-decoded: {opened['cookies']['credential']!r}")
    expect(opened["cookies"]["account"] == "A1" and len(opened["cookies"]) == 5, f"the five cookies: {opened}")


async def check_requests(folder):
    peer = PeerProcess(folder, "ws_peer.py", "game", "game_login.json",
                       ["--role", "game", "--match-url", "wss://127.0.0.1:1/match"])
    try:
        ws = await connect(folder, peer.port, game_cookies())
        await receive(ws)
        await send(ws, 103, 1, 2)
        answer = await receive(ws)
        expect(answer == {M["type"]: 103, M["request_id"]: 1, M["result"]: True}, f"103 answered {answer}")
        # No request id, no answer: the next message is the answer to request 2.
        await send(ws, P.game_client_types["leave_battle"])
        await send(ws, P.game_client_types["set_display_name"], 2, "Bob")
        answer = await receive(ws)
        expect(answer.get(M["request_id"]) == 2 and answer[M["result"]] is False and
               answer.get(M["error_key"]) == "name_taken", f"102 answered {answer}")
        peer.cue("heartbeat")
        beat = await receive(ws)
        expect(beat == {M["type"]: P.type_of("status"), M["data"]: 7}, f"heartbeat {beat}")
        peer.cue("push")
        pushed = [await receive(ws) for _ in range(6)]
        expect([m[M["type"]] for m in pushed] == [304, 333, 334, 335, 310, 346], f"pushes {pushed}")
        expect(pushed[0][M["data"]] == 3 and pushed[4][M["data"]] == P.record(
            "notice", {"id": "n1", "subject": "s", "value": "v"}), f"push data {pushed}")
        expect(pushed[5][M["pair_record"]] == P.record("pair", {"ticket": "R8", "match_url": "x"}), "346 pair")
        # Pairing: the answer to 120, then 346 with the match URL.
        await send(ws, P.game_client_types["start_matchmaking"], 3, 1)
        answer = await receive(ws)
        expect(answer.get(M["request_id"]) == 3 and answer[M["result"]] is True, f"120 answered {answer}")
        pair = await receive(ws)
        expect(pair[M["type"]] == 346 and pair[M["pair_record"]] == P.record(
            "pair", {"ticket": "R7", "match_url": "wss://127.0.0.1:1/match"}), f"346 {pair}")
        peer.cue("stop")
        await ws.wait_closed()
    finally:
        peer.stop()
    got = [line["got"] for line in peer.lines() if "got" in line]
    expect(got[0] == {T: 103, RID: 1, DATA: 2} and len(got) == 4, f"logged envelopes {got}")


async def check_match(folder):
    peer = PeerProcess(folder, "ws_peer.py", "match", "match_round.json", ["--role", "match"])
    keys, players = P.records["match"], P.records["match_player"]
    try:
        ws = await connect(folder, peer.port, match_cookies())
        first = await receive(ws)
        started = await receive(ws)
        expect(first[M["type"]] == P.type_of("match_state") and started == {M["type"]: P.type_of("match_started")},
               f"the match start {first} {started}")
        record = first[M["match_record"]]
        expect(record[keys["mode"]] == 5 and record[keys["map_number"]] == 2 and record[keys["clock"]] == ROUND and
               record[keys["authority"]] == "A1", f"first record {record}")
        expect([p[players["name"]] for p in record[keys["players"]]] == ["A1", "B2"] and
               record[keys["players"]][0][players["display_name"]] == "Ann", f"players {record[keys['players']]}")
        expect(unpack_snapshot(record[keys["units"]]) == [(7, 3, 2), (9, 4, 1), (0, 1001, 1), (12, 17, 3)], "units")
        mc = P.match_client
        await send(ws, 601, data={mc["report_removed_units"]["key"]: [9]})
        record = (await receive(ws))[M["match_record"]]
        expect(record[keys["units"]] == "MsABAJE+AAATAQMA", f"the record after 601 [9]: {record}")
        # Every record after the first carries the battle clock: the start countdown runs from 701.
        expect(0 <= record.get(keys["clock"], -1) <= 6, f"the start countdown's clock in the record after 601: {record}")
        expect(unpack_snapshot("MsABAJE+AAATAQMA") == [(7, 3, 2), (0, 1001, 1), (12, 17, 3)], "the snapshot's triples")
        await send(ws, 601, data={mc["announce_selected_unit"]["key"]: 5})
        record = (await receive(ws))[M["match_record"]]
        expect(record[keys["players"]] == [P.record("match_player", {"name": "A1", "first_number": 5})],
               f"selection {record}")
        await send(ws, 601, data={mc["report_hp_ratios"]["key"]: [4000, 9000]})
        record = (await receive(ws))[M["match_record"]]
        numbers = P.records["player_numbers"]
        expect(record[keys["player_numbers"]]["A1"][numbers["hp_ratio"]] == 4000 and
               record[keys["player_numbers"]]["B2"][numbers["hp_ratio"]] == 9000, f"ratios {record}")
        await send(ws, 601, data={mc["report_pause"]["key"]: None})
        record = (await receive(ws))[M["match_record"]]
        expect(record[keys["authority"]] == "B2", f"the pause moves the authority: {record}")
        await send(ws, 603, data="gg")
        chat = await receive(ws)
        chat_keys = P.match_server_keys["match_chat_line"]
        expect(chat == {M["type"]: 704, M["data"]: {chat_keys["player"]: "A1", chat_keys["text"]: "gg"}}, f"704 {chat}")
        peer.cue("round")
        expect((await receive(ws))[M["match_record"]] == {keys["clock"]: ROUND}, "the round's clock")
        await send(ws, 601, data={mc["report_removed_units"]["key"]: [12]})
        record = (await receive(ws))[M["match_record"]]
        expect(0 < record.get(keys["clock"], -1) < ROUND, f"the round's clock counts down from 30.99: {record}")
        peer.cue("end")
        over = await receive(ws)
        results = over[M["match_record"]][keys["results"]]
        expect(over[M["type"]] == 706 and results[0] == P.record(
            "result", {"name": "A1", "won": True, "experience": 30, "coins": 50}), f"706 {over}")
        # The room stays open for the results: the server's close is a step of its own.
        peer.cue("close")
        expect(await receive(ws) == {M["type"]: 702}, "702 on its own cue after 706")
        # Up to four players: three more join, a fifth is turned away as server-full.
        others = [await connect(folder, peer.port, match_cookies(f"P{i}", f"P{i}")) for i in range(3)]
        fifth = await connect(folder, peer.port, match_cookies("P9", "P9"))
        await fifth.wait_closed()
        expect(fifth.close_code == P.close_codes["server_full"], f"the fifth player's close {fifth.close_code}")
        for other in others:
            await other.close()
        await ws.close()
        peer.cue("stop")
    finally:
        peer.stop()
    lines = peer.lines()
    expect([line["cookies"] for line in lines if "cookies" in line][0] ==
           {"account_id": "A1", "display_name": "Ann", "ticket": "T1"}, "the three cookies")


async def check_delta(folder):
    peer = PeerProcess(folder, "ws_peer.py", "match", "match_round.json", ["--role", "match"])
    keys = P.records["match"]
    try:
        ws = await connect(folder, peer.port, match_cookies())
        await receive(ws)
        await receive(ws)
        await send(ws, 601, data={P.match_client["report_removed_units"]["key"]: [9, 7]})
        await receive(ws)
        peer.cue("delta")
        record = (await receive(ws))[M["match_record"]]
        expect(record[keys["units"]] == "|", f"a delta with nothing changed since the last record: {record}")
        peer.cue("stop")
        await ws.wait_closed()
    finally:
        peer.stop()


async def check_clock(folder):
    """The match's own rounds: the start countdown ends in a record of the clock at 30.99 alone,
    sent unasked to every player, and the records after it count down from that round."""
    peer = PeerProcess(folder, "ws_peer.py", "match", "match_clock.json", ["--role", "match"])
    keys, mc = P.records["match"], P.match_client
    try:
        ws = await connect(folder, peer.port, match_cookies())
        expect((await receive(ws))[M["match_record"]][keys["clock"]] == ROUND, "the first record's clock")
        expect(await receive(ws) == {M["type"]: P.type_of("match_started")}, "701")
        # No step asks for it: the round comes when the half-second countdown is over.
        pushed = await receive(ws)
        expect(pushed == {M["type"]: P.type_of("match_state"), M["match_record"]: {keys["clock"]: ROUND}},
               f"the first round's start {pushed}")
        await send(ws, 601, data={mc["announce_selected_unit"]["key"]: 4})
        record = (await receive(ws))[M["match_record"]]
        expect(0 < record.get(keys["clock"], -1) < ROUND, f"the round's clock counts down: {record}")
        expect(record[keys["players"]][0] == P.record("match_player", {"name": "A1", "first_number": 4}), f"{record}")
        peer.cue("stop")
        await ws.wait_closed()
    finally:
        peer.stop()


async def check_game_faults(folder):
    peer = PeerProcess(folder, "ws_peer.py", "game", "game_faults.json", ["--role", "game"])
    try:
        ws = await connect(folder, peer.port, game_cookies())
        await receive(ws)
        peer.cue("error_key")
        m = await receive(ws)
        expect(m.get(M["error_key"]) == "server_busy" and m[M["result"]] is False, f"error key {m}")
        await send(ws, 103, 4, 1)
        m = await receive(ws)
        expect(m.get(M["request_id"]) == 4 and m.get(M["error_key"]) == "rank_closed", f"error key of a request {m}")
        peer.cue("type_zero")
        expect(await receive(ws) == {M["type"]: 0}, "type 0")
        peer.cue("unknown_type")
        m = await receive(ws)
        expect(m[M["type"]] == P.unknown_type and m[M["type"]] not in P.game_server_types.values(), f"unknown {m}")
        for cue, role in (("not_object_notice", "friend_request_notice"), ("not_object_336", "room_chat_line")):
            peer.cue(cue)
            datas = [await receive(ws) for _ in range(4)]
            expect(all(d[M["type"]] == P.type_of(role) and not isinstance(d.get(M["data"]), dict) for d in datas),
                   f"{cue}: {datas}")
        peer.cue("malformed_json")
        texts = [await asyncio.wait_for(ws.recv(), LIMIT) for _ in range(3)]
        for text in texts[:2]:
            try:
                json.loads(text)
                raise Failure(f"malformed JSON parsed: {text}")
            except ValueError:
                pass
        expect(texts[2] == "[]", "a JSON text that is no record")
        peer.cue("binary")
        expect(isinstance(await asyncio.wait_for(ws.recv(), LIMIT), bytes), "a binary frame")
        peer.cue("oversize")
        expect(len(await asyncio.wait_for(ws.recv(), LIMIT)) > 2097152, "an oversize frame")
        peer.cue("deep_nesting")
        text = await asyncio.wait_for(ws.recv(), LIMIT)
        expect("[" * 100000 in text, "deep nesting")
        peer.cue("huge_numbers")
        texts = [await asyncio.wait_for(ws.recv(), LIMIT) for _ in range(2)]
        expect("123456789012345678901234567890" in texts[0] and "1e999" in texts[0] and
               "98765432109876543210" in texts[1], f"huge numbers {texts}")
        # A late reply: 104's answer waits for its cue; 103 sent after it is answered first.
        await send(ws, 104, 5)
        await send(ws, 103, 6, 1)
        expect((await receive(ws)).get(M["request_id"]) == 6, "the later request is answered first")
        peer.cue("release")
        m = await receive(ws)
        expect(m == {M["type"]: 104, M["request_id"]: 5, M["result"]: True}, f"the late reply {m}")
        peer.cue("invalid_utf8")
        try:
            await asyncio.wait_for(ws.recv(), LIMIT)
            raise Failure("invalid UTF-8 was accepted")
        except websockets.ConnectionClosed as closed:
            # The client refuses the frame and closes with 1007 (invalid frame payload data).
            expect(closed.sent is not None and closed.sent.code == 1007, f"invalid UTF-8: the client sent {closed.sent}")
        # Silence: the peer answers nothing more; its log shows the answer it kept to itself.
        ws = await connect(folder, peer.port, game_cookies())
        await receive(ws)
        peer.cue("silence")
        # The cue reaches the peer on its input, the request on the socket: the request goes only
        # once the peer has turned silent, or it could be answered first.
        peer.wait_for_line(lambda line: line.get("fault") == "silence")
        await send(ws, 107, 7, 1)
        peer.wait_for_line(lambda line: "silenced" in line)
        peer.cue("stop")
        await ws.wait_closed()
    finally:
        peer.stop()
    lines = peer.lines()
    faults = [line["fault"] for line in lines if "fault" in line]
    expect(faults == ["error_key", "error_key", "type_zero", "unknown_type", "not_object", "not_object",
                      "malformed_json", "binary", "oversize", "deep_nesting", "huge_numbers", "late_reply",
                      "error_key", "invalid_utf8", "silence"], f"faults logged {faults}")
    expect(any(line.get("silenced", {}).get(M["request_id"]) == 7 for line in lines if isinstance(
        line.get("silenced"), dict)), "the silenced answer is logged")


async def check_match_faults(folder):
    peer = PeerProcess(folder, "ws_peer.py", "match", "match_faults.json", ["--role", "match"])
    keys = P.records["match"]
    try:
        ws = await connect(folder, peer.port, match_cookies())
        await receive(ws)
        await receive(ws)
        peer.cue("unknown_unit_type")
        units = unpack_snapshot((await receive(ws))[M["match_record"]][keys["units"]])
        expect(units == [(40, 1023, 1), (41, 5, 0), (42, 6, 5), (43, 7, 15)], f"unknown unit types {units}")
        peer.cue("bad_base64")
        texts = [(await receive(ws))[M["match_record"]][keys["units"]] for _ in range(3)]
        for text in texts[:2]:
            try:
                base64.b64decode(text, validate=True)
                raise Failure(f"{text} decoded")
            except ValueError:
                pass
        expect("|" in texts[2] and "x" in texts[2], "a delta with a bad item")
        peer.cue("corpus")
        corpus = match_fault_corpus.records(P)
        sent = [(await receive(ws))[M["match_record"]] for _ in corpus]
        expect(sent == corpus, "the match-fault corpus's records, in order, as the corpus writes them")
        peer.cue("not_object_704")
        datas = [await receive(ws) for _ in range(4)]
        expect(all(d[M["type"]] == 704 and not isinstance(d.get(M["data"]), dict) for d in datas), f"704 {datas}")
        peer.cue("stop")
        await ws.wait_closed()
    finally:
        peer.stop()


async def check_closes(folder):
    peer = PeerProcess(folder, "ws_peer.py", "game", "game_closes.json", ["--role", "game"])
    try:
        for role, code in sorted(P.close_codes.items(), key=lambda item: item[1]):
            if role == "application_first":
                continue
            ws = await connect(folder, peer.port, game_cookies())
            await receive(ws)
            peer.cue("close_" + role)
            await ws.wait_closed()
            expect(ws.close_code == code, f"{role}: closed with {ws.close_code}, not {code}")
        ws = await connect(folder, peer.port, game_cookies())
        await receive(ws)
        peer.cue("drop")
        await ws.wait_closed()
        expect(ws.close_code == 1006, f"a TCP drop is seen as {ws.close_code}, not 1006")
        peer.cue("refuse")
        # The cue may still be on its way when the next handshake comes: wait for its line.
        peer.wait_for_line(lambda line: line.get("fault") == "refuse_reconnects")
        try:
            await connect(folder, peer.port, game_cookies())
            raise Failure("a refused reconnect was let in")
        except websockets.InvalidStatusCode as refused:
            expect(refused.status_code == 503, f"refused with {refused.status_code}")
        peer.cue("stop")
    finally:
        peer.stop()


def check_web(folder):
    """The web-API peer's forms and pages, all answered while a client that sends nothing and one
    that sent half a request are open (each closed by the peer once its deadline passes)."""
    peer = PeerProcess(folder, "web_api_peer.py", "web", "web_api.json", ["--game-url", "wss://127.0.0.1:1/"])
    base = f"https://127.0.0.1:{peer.port}"
    context = client_context(folder)
    stalling = StallingClients(folder, peer.port, urllib.parse.urlsplit(P.web["configuration_url"]).path)

    def post(path, fields):
        request = urllib.request.Request(base + path, data=urllib.parse.urlencode(fields).encode(), method="POST")
        try:
            with urllib.request.urlopen(request, context=context, timeout=LIMIT) as r:
                return r.status, dict(r.headers), r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, dict(e.headers), e.read().decode()

    def get(url):
        with urllib.request.urlopen(url, context=context, timeout=LIMIT) as r:
            return r.read()

    web = P.web
    try:
        config_path = urllib.parse.urlsplit(web["configuration_url"]).path
        form = [(f["key"], "v") for f in P.form_roles["server_configuration"]["fields"]]
        status, headers, body = post(config_path, form)
        record = json.loads(body)
        sc = P.records["server_configuration"]
        expect(status == 200 and headers[web["status_header"]] == web["success_text"], f"configuration {headers}")
        expect(record[sc["status"]] == web["success_code"] and record[sc["game_server_url"]] == "wss://127.0.0.1:1/" and
               record[sc["web_api_url"]].startswith("https://127.0.0.1:"), f"configuration record {record}")
        expect(post(config_path, form[::-1])[0] == 400, "fields out of order are refused")
        api = urllib.parse.urlsplit(record[sc["web_api_url"]]).path
        login = P.form_roles["login"]
        fields = [(f["key"], login["request"] if f["role"] == "type" else "x") for f in login["fields"]]
        status, headers, body = post(api, fields)
        expect(headers[web["status_header"]] == web["success_text"] and json.loads(body) == P.record(
            "account", {"account_text_1": "A1", "account_text_5": "t0k"}), f"login {body}")
        check = P.form_roles["check_phone"]
        _, _, body = post(api, [(f["key"], check["request"] if f["role"] == "type" else "1") for f in check["fields"]])
        expect(body == web["account_new_answer"], f"look-up {body}")
        change = P.form_roles["change_password"]
        _, headers, body = post(api, [(f["key"], change["request"] if f["role"] == "type" else "p")
                                      for f in change["fields"]])
        expect(web["success_text"] not in headers[web["status_header"]] and body == "wrong password", "refused form")
        rc = P.remote_config
        remote = urllib.parse.urlsplit(rc["service"]["address"]).path
        record = json.loads(get(base + rc["service"]["query_format"].format(remote, "app", "ios", "1.0", "en")))
        expect(record[rc["record"]["version"]] == "1.2" and record[rc["record"]["ad_interval"]] == 3, f"remote {record}")
        promo = record[rc["record"]["promotion"]]
        expect(get(promo[P.promotion["image_address"]])[:8] == b"\x89PNG\r\n\x1a\n", "the promotion image")
        expect(get(base + rc["service"]["download_format"].format(remote, "notice")) == b"the notice", "a download")
        lookup = urllib.parse.urlsplit(P.store_texts["lookup_format"].format("42"))
        reply = json.loads(get(base + lookup.path + "?" + lookup.query))
        sr = P.store_reply
        expect(reply[sr["results"]] == [{sr["identifier"]: 42, sr["version"]: "1.3", sr["release_notes"]: "fixes"}], f"{reply}")
        peer.cue("update")
        peer.wait_for_line(lambda line: line.get("cue") == "update")
        _, headers, body = post(config_path, form)
        expect(headers[web["status_header"]] == web["update_required_text"] and json.loads(body)[
            P.records["update_reply"]["link"]] == "https://127.0.0.1/app/1", f"update required {headers} {body}")
        stalling.expect_closed()
    finally:
        peer.stop()
    logged = [line for line in peer.lines() if line.get("method") == "POST"]
    expect(logged[0]["fields"] == [list(f) for f in form], f"the form is logged in order: {logged[0]}")


async def check_repeatable(folder):
    runs = []
    for run in range(2):
        peer = PeerProcess(folder, "ws_peer.py", f"game{run}", "game_login.json", ["--role", "game"])
        try:
            ws = await connect(folder, peer.port, game_cookies())
            await receive(ws)
            await send(ws, 103, 1, 2)
            await receive(ws)
            peer.cue("push")
            for _ in range(6):
                await receive(ws)
            peer.cue("stop")
            await ws.wait_closed()
            peer.process.wait(LIMIT)  # the stop step ends the peer by itself
            expect(peer.process.returncode == 0, f"the peer ended with {peer.process.returncode}")
        finally:
            peer.stop()
        with open(peer.log_path, encoding="utf-8") as f:
            runs.append(f.read())
    expect(runs[0] == runs[1] and runs[0].count("\n") >= 5, f"two runs logged differently:\n{runs[0]}\n{runs[1]}")


# --- the live servers and their clients -----------------------------------------------------------

class LiveServers:
    """tools/LocalServers/local_servers.py on a state folder: started here (its standard output
    and its standard error, the servers' terminal, each to a file of the folder), its "ready" line
    read, stopped by SIGTERM (which must end it with status 0)."""

    def __init__(self, folder, state, extra=()):
        ca, cert, key = CERTS[folder]
        n = len([e for e in os.listdir(folder) if e.startswith("servers-")])
        self.out, self.err = os.path.join(folder, f"servers-{n}.out"), os.path.join(folder, f"servers-{n}.err")
        with open(self.out, "w") as out, open(self.err, "w") as err:
            self.process = subprocess.Popen([PYTHON, os.path.join(PEERS, "local_servers.py"), "--state", state,
                                             "--cert", cert, "--key", key, *extra], stdout=out, stderr=err)
        line = self.wait_for(lambda text: text.startswith("ready "))
        self.configuration = line.split()[1]

    def lines(self, which="out"):
        with open(self.out if which == "out" else self.err, encoding="utf-8") as f:
            return f.read().splitlines()

    def wait_for(self, predicate, which="out"):
        """The first line the predicate takes (a limit ends a run gone wrong)."""
        deadline = time.monotonic() + LIMIT
        while True:
            found = [line for line in self.lines(which) if predicate(line)]
            if found:
                return found[0]
            expect(time.monotonic() < deadline and self.process.poll() is None,
                   f"the local servers never wrote the line:\n" + "\n".join(self.lines("err")[-20:]))
            time.sleep(0.01)

    def code_for(self, contact, after=0):
        """The verification code the servers' terminal shows for the contact (the after-th one)."""
        prefix = f"verification code for {contact}: "
        deadline = time.monotonic() + LIMIT
        while True:
            codes = [line[len(prefix):] for line in self.lines("err") if line.startswith(prefix)]
            if len(codes) > after:
                return codes[after]
            expect(time.monotonic() < deadline and self.process.poll() is None, f"no code for {contact} shown")
            time.sleep(0.01)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
        expect(self.process.wait(LIMIT) == 0, "the local servers did not end with 0 on SIGTERM")


def live_post(folder, url, fields, headers=None):
    """A form POST to the live web API: (its status header, its body)."""
    request = urllib.request.Request(url, data=urllib.parse.urlencode(fields).encode(), method="POST",
                                     headers=headers or {})
    with urllib.request.urlopen(request, context=client_context(folder), timeout=LIMIT) as r:
        return r.headers.get(P.web["status_header"]), r.read().decode("utf-8")


def live_addresses(folder, servers):
    """The web API's address and the game server's port, as the configuration names them."""
    sc = P.records["server_configuration"]
    record = json.loads(live_post(folder, servers.configuration, live_form("server_configuration"))[1])
    return record[sc["web_api_url"]], urllib.parse.urlsplit(record[sc["game_server_url"]]).port


def live_form(role, **values):
    """The sheet's form of the role with the values by field key, in the sheet's order."""
    form = P.form_roles[role]
    return [(f["key"], form["request"] if f["role"] == "type" else values.get(f["key"], "")) for f in form["fields"]]


async def check_live(folder):
    """The local servers in their live mode, with no scenario or cue: the configuration names the
    game server; an e-mail account is registered, looked up and logged into (a wrong password
    refused); guests sign in by their devices, a wrong session token is refused; the ready message
    carries the player and only the sheet's tables whose digest the device lacks; a new name is
    kept; two searching players are paired into one room, whose battle on the match server seats
    them in pairing order (the first the authority, whose report of the other's main unit fallen
    in the start countdown counts for nothing) and sends the results once a main unit falls (by
    the second's leave). After a restart the name, the results' experience and the e-mail account
    are still there; the stop closes the player still connected with its own close code; no
    password or token is ever logged."""
    state = os.path.join(folder, "state")
    acc = P.records["account"]

    def post(url, fields):
        return live_post(folder, url, fields)[1]

    def configuration(servers):
        return live_addresses(folder, servers)

    def log_in(api, password):
        answer = post(api, live_form("login", user="ann@example.org", pw=password, ldev="d-ann"))
        return None if answer == P.web["credentials_refused_answer"] else json.loads(answer)

    async def ready(port, **cookies):
        ws = await connect(folder, port, game_cookies(**cookies))
        message = await live_receive(ws)
        expect(message[M["type"]] == P.type_of("ready"), f"the first message is not 300: {message}")
        return ws, message

    units = next(t for t in P.sheet["tables"]["tables"] if t["name"] == "Units")
    units_digest = hashlib.md5(game_content_text(units).encode("utf-8")).hexdigest()
    servers = LiveServers(folder, state)
    try:
        api, port = configuration(servers)
        exists = lambda: post(api, live_form("check_email", email="ann@example.org"))  # noqa: E731
        expect(exists() == P.web["account_new_answer"], "an unknown address is not new")
        post(api, live_form("request_email_code", email="ann@example.org"))
        registered = json.loads(post(api, live_form("register_by_email", email="ann@example.org", pw="s3cret-pw",
                                                    ecode=servers.code_for("ann@example.org"), rdev="d-ann")))
        expect(exists() == P.web["account_exists_answer"], "the registered address is not known")
        expect(log_in(api, "wrong") is None, "a wrong password logged in")
        session = log_in(api, "s3cret-pw")
        expect(session and session[acc["account_text_1"]] == registered[acc["account_text_1"]], f"the login named {session}")
        ws, message = await ready(port, account=session[acc["account_text_1"]], credential=session[acc["account_text_5"]],
                                  device="d-ann", table_digests=f"Units:{units_digest};Tuning:0")
        expect(message[M["player_record"]][P.records["player"]["account_id"]] == session[acc["account_text_1"]],
               f"the account's player: {message}")
        expect(message[M["table_record"]] == {"Tuning": game_content_text(
            next(t for t in P.sheet["tables"]["tables"] if t["name"] == "Tuning"))}, "only the outdated table is sent")
        await ws.close()
        refused = await connect(folder, port, game_cookies(account=session[acc["account_text_1"]], credential="nope"))
        await refused.wait_closed()
        expect(refused.close_code == P.close_codes["kicked"], f"a wrong token closed with {refused.close_code}")
        # Two guests: a name kept, then both search and are paired.
        a, first = await ready(port, account="", credential="", device="dev-a")
        b, second = await ready(port, account="", credential="", device="dev-b")
        name_key = P.records["player"]["display_name"]
        expect(first[M["player_record"]][name_key].startswith("Player "), f"a new guest's name: {first}")
        await send(a, P.game_client_types["set_display_name"], 1, "Ann")
        answer = await live_receive(a)
        expect(answer[M["result"]] is True and answer[M["player_record"]][name_key] == "Ann", f"102 answered {answer}")
        for ws, rid in ((a, 2), (b, 3)):
            await send(ws, P.game_client_types["start_matchmaking"], rid, 4)
            got = [await live_receive(ws), await live_receive(ws)]
            expect(got[0][M["request_id"]] == rid and got[1] == {M["type"]: 304, M["data"]: 4}, f"the search's start: {got}")
            if ws is a:
                # Alone in the mode's search until the second comes: it is told it is one.
                told = await live_receive(a)
                expect(told == {M["type"]: P.type_of("match_searching"), M["data"]: 1}, f"the first searcher was told {told}")
        pairs = [await live_receive(ws) for ws in (a, b)]
        expect((a.__dict__.get("online"), b.__dict__.get("online")) == (2, 2), "the players online are not counted 2")
        # Each player its own ticket of the one match server.
        (ticket_a, match_port), (ticket_b, port_b) = [ticket_of(m) for m in pairs]
        expect([m[M["type"]] for m in pairs] == [P.type_of("room_pair")] * 2 and match_port == port_b and
               ticket_a != ticket_b, f"the pairs {pairs}")
        accounts = [m[M["player_record"]][P.records["player"]["account_id"]] for m in (first, second)]
        try:
            await connect(folder, match_port, match_cookies(account=accounts[0], ticket="R999"))
            raise Failure("a ticket of no room is taken")
        except websockets.InvalidStatusCode as status:
            expect(status.status_code == 403, f"a ticket of no room was answered {status.status_code}")
        seated = [await connect(folder, match_port, match_cookies(account=n, name=n, ticket=t))
                  for n, t in reversed(list(zip(accounts, (ticket_a, ticket_b))))]
        keys = P.records["match"]
        for ws in seated:
            record = (await receive(ws))[M["match_record"]]
            expect([p[P.records["match_player"]["name"]] for p in record[keys["players"]]][:2] == accounts and
                   record[keys["authority"]] == accounts[0] and record[keys["mode"]] == MATCH_MODE, f"the first record {record}")
            expect(await receive(ws) == {M["type"]: P.type_of("match_started")}, "no 701")
        await send(seated[1], P.match_client["report_hp_ratios"]["type"], data={P.match_client["report_hp_ratios"]["key"]: [10000, 0]})
        record = (await receive(seated[1]))[M["match_record"]]
        expect(record[keys["player_numbers"]][accounts[1]][P.records["player_numbers"]["hp_ratio"]] == 10000,
               f"a report in the start countdown counted: {record}")
        await send(b, P.game_client_types["leave_battle"])
        for ws in seated:
            message = await receive(ws)
            while message[M["type"]] != P.type_of("match_over"):
                message = await receive(ws)
            results = {r[P.records["result"]["name"]]: r[P.records["result"]["won"]] for r in message[M["match_record"]][keys["results"]]}
            expect(results == {accounts[0]: True, accounts[1]: False}, f"the results {results}")
        for ws in (a, b, *seated):
            await ws.close()
    finally:
        servers.stop()
    servers = LiveServers(folder, state)
    try:
        api, port = configuration(servers)
        expect(log_in(api, "s3cret-pw") is not None, "the e-mail account is gone after the restart")
        a, again = await ready(port, account="", credential="", device="dev-a")
        player = again[M["player_record"]]
        expect(player[name_key] == "Ann" and player[P.records["player"]["experience"]] == WIN["experience"],
               f"after the restart: {player}")
    finally:
        servers.stop()
    # A connection open at the stop is told so by the stop's own close code.
    await a.wait_closed()
    expect(a.close_code == P.close_codes["server_stopped"], f"the servers' stop closed a player with {a.close_code}")
    with open(os.path.join(state, "servers.log"), encoding="utf-8") as f:
        log = f.read()
    kept = store_bytes(state)
    for secret in ("s3cret-pw", registered[acc["account_text_5"]], session[acc["account_text_5"]]):
        expect(secret not in log and secret.encode() not in kept, "a password or token reached the log or the state")


def says_wait(key, refusal, most):
    """Whether a refusal's key says a wait left of its rule's: a second up to the rule's `most`
    (the servers say the time left, which a loaded machine shortens by the time the request took)."""
    named = re.fullmatch(re.escape(refusal) + r"_([0-9]+)", key if isinstance(key, str) else "")
    return bool(named) and 1 <= int(named.group(1)) <= most


async def live_guest(folder, servers, device, language="en"):
    """A guest of the live servers by its device: its game-server connection, after its 300, and
    its account id."""
    ws, record = await live_sign_in(folder, servers, device, language)
    return ws, record[P.records["player"]["account_id"]]


async def live_sign_in(folder, servers, device, language="en"):
    """A guest's sign-in by its device (and its language cookie): its game-server connection, after
    its 300, and the ready message's player record."""
    context = client_context(folder)
    request = urllib.request.Request(servers.configuration, method="POST",
                                     data=urllib.parse.urlencode(live_form("server_configuration")).encode())
    with urllib.request.urlopen(request, context=context, timeout=LIMIT) as r:
        record = json.loads(r.read().decode("utf-8"))
    port = urllib.parse.urlsplit(record[P.records["server_configuration"]["game_server_url"]]).port
    ws = await connect(folder, port, game_cookies(account="", credential="", device=device, language=language))
    ready = await live_receive(ws)
    expect(ready[M["type"]] == P.type_of("ready"), f"the first message is not 300: {ready}")
    return ws, ready[M["player_record"]]


async def live_receive(ws):
    """The live game server's next message other than its count of the players online (a status
    message without records and the count's change, 333), whose latest number is kept as
    ws.online."""
    while True:
        message = await receive(ws)
        if message.get(M["type"]) == P.type_of("count_changed"):
            continue
        if message.get(M["type"]) == P.type_of("status") and set(message) == {M["type"], M["data"]}:
            ws.__dict__["online"] = message[M["data"]]
            continue
        return message


async def next_of(ws, kind, predicate=lambda message: True):
    """The next message of the type that satisfies the predicate; those of the type before it are
    passed over, those of other types read meanwhile kept for the connection's later calls."""
    kept = ws.__dict__.setdefault("kept", [])
    while True:
        mine = [m for m in kept if m.get(M["type"]) == kind]
        message = mine[0] if mine else await receive(ws)
        if mine:
            kept.remove(message)
        elif message.get(M["type"]) != kind:
            kept.append(message)
            continue
        if predicate(message):
            return message


async def next_record(ws, predicate=lambda record: True):
    """The next match-state record that satisfies the predicate."""
    message = await next_of(ws, P.type_of("match_state"), lambda m: predicate(m[M["match_record"]]))
    return message[M["match_record"]]


RIDS = iter(range(1, 1 << 30))  # the request ids of the live checks' requests


async def ask(ws, role, data=None, with_data=False):
    """A request of the role to the live game server and its answer (the messages pushed before it
    kept for the connection's later calls)."""
    number = next(RIDS)
    await send(ws, P.game_client_types[role], number, data, with_data)
    return await next_of(ws, P.game_client_types[role], lambda m: m.get(M["request_id"]) == number)


async def room_changed(ws, predicate=lambda room: True):
    """The room record of the connection's next room change (334) that satisfies the predicate."""
    message = await next_of(ws, P.type_of("room_changed"), lambda m: predicate(m[M["room_record"]]))
    return message[M["room_record"]]


def store_bytes(state):
    """The bytes of the accounts store and its write-ahead log, as the servers left them."""
    kept = b""
    for name in ("accounts.sqlite", "accounts.sqlite-wal"):
        if os.path.exists(os.path.join(state, name)):
            with open(os.path.join(state, name), "rb") as f:
                kept += f.read()
    return kept


def servers_log(state):
    with open(os.path.join(state, "servers.log"), encoding="utf-8") as f:
        return [json.loads(line.split(" ", 1)[1]) for line in f if " " in line]


# --- checks of the live servers: a match, presence, a room, friends, accounts ---------------------

async def check_live_match(folder):
    """A battle of two guests on the live match server, paired by their searches: an online
    battle (mode 5, selection mode 0) whose seats are the participant slots in pairing order,
    each with its account's current leader at its owned level (the first a new account's King,
    the second the Queen at level 3 the test laid down) and the starting economy (funds 0, income
    600, supply 80).
    A selection outside the player's deck is refused. A paused device's player is away: the
    battle holds (its records name no authority) until every paused device has reported again,
    and the first seat is the authority again. From the first round on each player deploys its
    selected unit every pass while its funds and supply pay (the sheet's unit table: cost, supply
    cost, income bonus), the units in the snapshot with serials from 1 and their players' slots; a death the authority reports
    as soon as the unit came is more than the field allows yet (one log line) and leaves the
    snapshot once the other side could have dealt the unit's hit points; while the authority's connection is gone the other seat's report of its
    main unit fallen decides nothing, and the authority keeps its seat when it comes back; its
    leave decides the match. A chat line that is no Unicode is refused with the error answer, its
    sender kept. A player who leaves a second battle (141) loses it. A removal report of
    every unit the match can hold is taken (and, naming no unit deployed, left out with one log
    line); a message past the match server's bound closes its
    connection with 1009. A player's report of the other counts once on the reported account and is
    answered received (a repeat too; one of a stranger refused). The
    accounts keep both battles' rewards, and the winner its wins, rank points and chests. A search
    cancelled before (121) is answered by 308, the screens' closing."""
    state = os.path.join(folder, "state")
    keys, numbers_keys, mc = P.records["match"], P.records["player_numbers"], P.match_client
    units = {row["id"]: row for row in table_rows(P.sheet, "Units")}
    os.makedirs(state, mode=0o700)
    book = kept_accounts.Accounts(state)
    book.guest("dev-a")
    book.update_player(book.guest("dev-b"), progress_0=1002,
                       unit_map_a={"1001": {"id": 1001, "level": 1}, "1002": {"id": 1002, "level": 3}})
    book.close()
    servers = LiveServers(folder, state)
    try:
        (a, first), (b, second) = [await live_guest(folder, servers, device) for device in ("dev-a", "dev-b")]
        # A search cancelled (121) ends with 308, which closes the searching screen.
        await send(a, P.game_client_types["start_matchmaking"], 1, 1)
        await send(a, P.game_client_types["cancel_matchmaking"], 2)
        await next_of(a, P.type_of("close_all_screens"))
        for ws in (a, b):
            await send(ws, P.game_client_types["start_matchmaking"], 1, 1)
        pairs = [ticket_of(await next_of(ws, P.type_of("room_pair"))) for ws in (a, b)]
        port = pairs[0][1]
        seats = [await connect(folder, port, match_cookies(account=n, name=n, ticket=t)) for n, (t, _) in zip((first, second), pairs)]
        for ws in seats:
            record = (await receive(ws))[M["match_record"]]
            players = record[keys["players"]]
            main = P.records["match_player"]["main_unit"]
            expect(record[keys["mode"]] == 5 and record[keys["selection_mode"]] == 0 and record[keys["authority"]] == first and
                   [p[P.records["match_player"]["name"]] for p in players] == [first, second, "", ""] and
                   [p[main] for p in players[:2]] == [P.record("match_main_unit", {"unit_type_id": 1001, "level": 1}),
                                                      P.record("match_main_unit", {"unit_type_id": 1002, "level": 3})] and
                   record[keys["units"]] == "", f"the first record {record}")
            expect(all(record[keys["player_numbers"]][n] == P.record("player_numbers", {
                "hp_ratio": 10000, "counter_1": 0, "counter_2": 600, "counter_3": 80}) for n in (first, second)),
                f"the starting economy {record[keys['player_numbers']]}")
            expect(await receive(ws) == {M["type"]: P.type_of("match_started")}, "no 701")
        a_match, b_match = seats

        async def report(ws, role, value):
            await send(ws, mc[role]["type"], data={mc[role]["key"]: value})
            return [await next_record(w) for w in seats][0]

        def selected(record, name):
            return next(p[P.records["match_player"]["first_number"]] for p in record[keys["players"]]
                        if p[P.records["match_player"]["name"]] == name)
        record = await report(a_match, "announce_selected_unit", 17)
        expect(selected(record, first) == 0, f"a unit outside the deck was taken: {record}")
        record = await report(a_match, "announce_selected_unit", 1)
        expect(selected(record, first) == 1, f"the selection {record}")
        # The pauses and the reports of devices running again: the battle holds (no authority)
        # until both run.
        for ws, role, value, authority in ((a_match, "report_pause", None, ""), (b_match, "report_pause", None, ""),
                                           (a_match, "announce_selected_unit", 1, ""),
                                           (b_match, "announce_selected_unit", 0, first)):
            await send(ws, mc[role]["type"], data={mc[role]["key"]: value})
            record = await next_record(b_match, lambda r: r.get(keys["authority"]) == authority)
            expect(record[keys["authority"]] == authority, f"after {role} the authority is {record[keys['authority']]}, "
                                                           f"not {authority}")
        # The first round (the start countdown on the server's clock), then the deployments.
        await next_record(a_match, lambda r: r == {keys["clock"]: ROUND})
        archer, spearman = units[1], units[0]
        while True:
            record = await next_record(a_match, lambda r: keys["units"] in r)
            standing = unpack_snapshot(record[keys["units"]])
            by_slot = [[u for u in standing if u[2] == kind] for kind in (1, 2)]
            if len(by_slot[0]) >= 2 and len(by_slot[1]) >= 2:
                break
        expect([u[0] for u in standing] == list(range(1, len(standing) + 1)), f"the serials {standing}")
        expect({u[1] for u in by_slot[0]} == {1} and {u[1] for u in by_slot[1]} == {0}, f"the units' types {standing}")
        nums = record[keys["player_numbers"]]
        # After the first round: the start funds and the income added, the round's supply; each
        # unit paid by its row's cost and supply cost and raising the income by its bonus.
        rules, column = game_content.rules(P.sheet), game_content.unit_columns(P.sheet)
        tuning = {row["key"]: row["value"] for row in game_content.table_rows(P.sheet, "Tuning")}
        round_supply = int(tuning[game_content.pattern_texts(P.sheet)["supply_per_round_tuning_key"]])
        for name, rule, count in ((first, archer, len(by_slot[0])), (second, spearman, len(by_slot[1]))):
            want = P.record("player_numbers", {
                "hp_ratio": 10000, "counter_1": rules["start_funds"] + rules["start_income"] - count * rule[column["cost"]],
                "counter_2": rules["start_income"] + count * rule[column["income_bonus"]],
                "counter_3": round_supply - count * rule[column["supply_cost"]]})
            expect(nums[name] == want, f"{name}'s numbers after {count} units: {nums[name]}, not {want}")
        # The authority's report of a death, kept until the field allows it: the unit leaves the
        # snapshot.
        await send(a_match, mc["report_removed_units"]["type"], data={mc["report_removed_units"]["key"]: [1]})
        record = await next_record(b_match, lambda r: r.get(keys["units"]) is not None and
                                   1 not in [u[0] for u in unpack_snapshot(r[keys["units"]])])
        # The largest report the game sends (every unit a match holds, each serial as long as a
        # serial gets) is taken; a message past the bound ends the authority's connection with 1009.
        largest = [-2 ** 31] * 500
        await send(a_match, mc["report_removed_units"]["type"], data={mc["report_removed_units"]["key"]: largest})
        await next_record(a_match)
        await send(a_match, mc["battle_chat"]["type"], data="x" * (64 << 10))
        await a_match.wait_closed()
        expect(a_match.close_code == 1009, f"a message past the bound closed with {a_match.close_code}")
        # The authority's connection gone: it is away and the battle holds; the other seat's
        # report of its main unit fallen counts for nothing.
        await next_record(b_match, lambda r: r.get(keys["authority"]) == "")
        await send(b_match, mc["report_hp_ratios"]["type"], data={mc["report_hp_ratios"]["key"]: [0, 10000]})
        record = await next_record(b_match, lambda r: keys["player_numbers"] in r)
        expect(hp_of(record, first) == 10000, f"the other seat's report counted: {record}")
        # Back, the first seat is the authority again; its leave decides the match.
        a_match = await connect(folder, port, match_cookies(account=first, name=first, ticket=pairs[0][0]))
        record = await next_record(b_match, lambda r: r.get(keys["authority"]) == first)
        await send(a, P.game_client_types["leave_battle"])
        over = await next_of(b_match, P.type_of("match_over"))
        results = {r[P.records["result"]["name"]]: r[P.records["result"]["won"]] for r in over[M["match_record"]][keys["results"]]}
        expect(results == {first: False, second: True}, f"the results {results}")
        # The result screen's report of the other player, twice, and one of a stranger: each
        # answered by its request id, the stranger's refused.
        for rid, reported in ((51, first), (52, first), (53, "P99")):
            await send(b_match, mc["player_action"]["type"], rid, data=reported)
        answers = [await next_of(b_match, mc["player_action"]["type"]) for _ in range(3)]
        got = [(a.get(M["request_id"]), a.get(M["result"])) for a in answers]
        expect(got == [(51, True), (52, True), (53, False)], f"the reports' answers {got}")
        # A chat line that is no Unicode (a lone surrogate) is refused with the error answer; the
        # sender stays and chats on.
        await send(b_match, mc["battle_chat"]["type"], data="\ud800")
        refused = await next_of(b_match, 0)
        expect(refused == {M["type"]: 0, M["result"]: False, M["error_key"]: "error_generic"}, f"answered {refused}")
        # A line longer than a chat line is cut; one that is no text goes to nobody.
        await send(b_match, mc["battle_chat"]["type"], data={"text": "not a line"})
        await send(b_match, mc["battle_chat"]["type"], data="y" * 5000)
        chat_text = P.match_server_keys["match_chat_line"]["text"]
        long_line = await next_of(b_match, P.type_of("match_chat_line"))
        expect(long_line[M["data"]][chat_text] == "y" * 256, f"a long chat line passed on as {len(str(long_line))} characters")
        await send(b_match, mc["battle_chat"]["type"], data="gg")
        line = await next_of(b_match, P.type_of("match_chat_line"))
        expect(line[M["data"]][chat_text] == "gg", f"the next chat line {line}")
        await b_match.close()
        await a_match.close()
        # A second battle, which the first player leaves (141): every device sees its main unit
        # fall (the record names no authority, whose device keeps its own units' health), and the
        # leaver loses.
        for ws in (a, b):
            await send(ws, P.game_client_types["start_matchmaking"], 2, 1)
        tickets = [ticket_of(await next_of(ws, P.type_of("room_pair")))[0] for ws in (a, b)]
        seats = [await connect(folder, port, match_cookies(account=n, name=n, ticket=t)) for n, t in zip((first, second), tickets)]
        for ws in seats:
            await next_of(ws, P.type_of("match_started"))
        await send(a, P.game_client_types["leave_battle"])
        for ws in seats:
            record = await next_record(ws, lambda r: r.get(keys["player_numbers"], {}).get(first, {}).get(numbers_keys["hp_ratio"]) == 0)
            expect(record[keys["authority"]] == "", f"the leave's record names the authority {record[keys['authority']]}")
            over = await next_of(ws, P.type_of("match_over"))
            won = {r[P.records["result"]["name"]]: r[P.records["result"]["won"]] for r in over[M["match_record"]][keys["results"]]}
            expect(won == {first: False, second: True}, f"the left battle's results {won}")
        for ws in (a, b, *seats):
            await ws.close()
    finally:
        servers.stop()
    log = servers_log(state)
    expect(any(e.get("refused_selection") == 17 for e in log), "the refused selection is not logged")
    authorities = [e["authority"] for e in log if "authority" in e]
    expect(authorities == [], f"the authority went to {authorities}")
    left_out = [(e.get("ignored_report") or e.get("implausible_report"), e["player"], e["why"]) for e in log
                if "ignored_report" in e or "implausible_report" in e]
    removed_key, ratios_key = mc["report_removed_units"]["key"], mc["report_hp_ratios"]["key"]
    expect(left_out == [([removed_key], first, "reach"), ([removed_key], first, "removed"),
                        ([ratios_key], second, "not_authority")],
           f"the reports left out {left_out}")
    players = {k: v["player"] for k, v in stored_accounts(state).items()}
    expect((players[first]["experience"], players[second]["experience"], players[second]["currency_a"]) ==
           (2 * LOSS["experience"], 2 * WIN["experience"], 500 + 2 * WIN["coins"]), f"the rewards of both battles kept: {players}")
    winner = stored_accounts(state)[second]
    expect((winner["wins"], winner["player"]["rank_points"], [c["kind"] for c in winner["chests"]]) ==
           (2, 2 * WIN["rank_points"], [1, 2, 0, 0]),
           f"the winner's wins, rank points and chests: {winner}")
    reports = {k: v.get("reports", 0) for k, v in stored_accounts(state).items()}
    expect(reports == {first: 1, second: 0}, f"the reports counted {reports}")


# The live presence check's times: a lost player's grace, the silence that counts a device lost,
# the results' linger (local_servers.py --match-grace, --match-silence, --match-linger), and the
# test devices' heartbeat, well inside the silence.
PRESENCE_GRACE, PRESENCE_SILENCE, PRESENCE_LINGER, HEARTBEAT_EVERY = 2, 1.5, 0.5, 0.25


class Heartbeats:
    """Present devices: each match connection given here announces its player's selected unit
    (601) every HEARTBEAT_EVERY seconds, as a battle's device does, until it is let go."""

    def __init__(self, unit):
        self.unit, self.tasks = unit, {}

    def keep(self, ws):
        async def beat():
            selected = P.match_client["announce_selected_unit"]
            while True:
                await send(ws, selected["type"], data={selected["key"]: self.unit})
                await asyncio.sleep(HEARTBEAT_EVERY)
        self.tasks[ws] = asyncio.ensure_future(beat())

    def stop(self, ws=None):
        for key in [ws] if ws else list(self.tasks):
            task = self.tasks.pop(key, None)
            if task:
                task.cancel()


async def searched(ws, mode, rid):
    """The guest's search in the mode, once its start (304) has come."""
    await send(ws, P.game_client_types["start_matchmaking"], rid, mode)
    await next_of(ws, P.type_of("match_search_started"))


async def seated_match(folder, state, guests):
    """The guests' (game connection, account id) pairs (346, all one room, each its own ticket) and
    each one's match connection once its first record and 701 came; the room and the first record."""
    pairs = [ticket_of(await next_of(ws, P.type_of("room_pair"))) for ws, _ in guests]
    room = paired_room(state, [n for _, n in guests])
    seats = [await connect(folder, port, match_cookies(account=n, name=n, ticket=t)) for (_, n), (t, port) in zip(guests, pairs)]
    first = None
    for ws in seats:
        first = (await receive(ws))[M["match_record"]]
        expect(await receive(ws) == {M["type"]: P.type_of("match_started")}, "no 701")
    return seats, room, first


def presence_of(message):
    """A 703's player, away flag and grace seconds."""
    keys = P.match_server_keys["player_presence"]
    data = message[M["data"]]
    return data[keys["player"]], data[keys["away"]], data[keys["grace_seconds"]]


def results_of(message):
    """A 706's results: account id -> (won, rank points)."""
    r = P.records["result"]
    return {e[r["name"]]: (e[r["won"]], e[r["rank_points"]]) for e in message[M["match_record"]][P.records["match"]["results"]]}


def hp_of(record, name):
    return record.get(P.records["match"]["player_numbers"], {}).get(name, {}).get(P.records["player_numbers"]["hp_ratio"])


async def check_live_presence(folder):
    """The live match server's players' presence, with short times (PRESENCE_*). A player whose
    connections drop mid-battle (no close: a killed game) is told to the other as away with its
    grace (703) and the battle holds (its records name no authority: no device's hits count); once
    the grace is over the lost player's main unit falls for every device, the other wins with its
    rank points and the linger's end
    closes its connection (702). In a second battle a device silent past the limit is away and
    its next message brings it back; dropped again, its game's next sign-in names the running
    battle in its player record (the rejoin id), whose 140 is granted with the pair again (346):
    the new match connection gets the whole state and the start (701), the other is told it is
    back, the records name the first seat the authority again, and the battle goes on to its end
    (the other seat's word that the first's main unit fell counts for nothing, its leave decides);
    a rejoin of a battle that is over is refused.
    Searches pair by their mode's seats, none across modes: four in the four-seat mode, whose
    match ends once both main units of one side have fallen. A pairing whose battle nobody opens
    within the grace is forgotten, its tickets refused. The accounts keep every result."""
    state = os.path.join(folder, "state")
    keys, ratio, leave = P.records["match"], P.match_client["report_hp_ratios"], P.game_client_types["leave_battle"]
    os.makedirs(state, mode=0o700)
    book = kept_accounts.Accounts(state)
    devices = ("dev-a", "dev-b", "dev-c", "dev-d")
    ids = [book.guest(device) for device in devices]
    beats = Heartbeats(book.player(ids[0])["deck"][0])
    servers = LiveServers(folder, state, extra=("--match-grace", str(PRESENCE_GRACE), "--match-silence",
                                                str(PRESENCE_SILENCE), "--match-linger", str(PRESENCE_LINGER)))
    try:
        (a, first), (b, second) = [await live_guest(folder, servers, device) for device in devices[:2]]
        # A drop mid-battle: away with its grace, the battle held, the forfeit, the results and
        # the linger's close.
        for rid, ws in enumerate((a, b)):
            await searched(ws, 1, rid)
        seats, room, _ = await seated_match(folder, state, [(a, first), (b, second)])
        beats.keep(seats[1])
        for ws in (seats[0], a):
            ws.transport.abort()
        away = await next_of(seats[1], P.type_of("player_presence"))
        expect(presence_of(away) == (first, True, PRESENCE_GRACE), f"the drop's notice {away}")
        await next_record(seats[1], lambda r: r.get(keys["authority"]) == "")
        record = await next_record(seats[1], lambda r: hp_of(r, first) == 0)
        expect(record[keys["authority"]] == "", f"the forfeit's record names the authority {record[keys['authority']]}")
        over = await next_of(seats[1], P.type_of("match_over"))
        expect(results_of(over) == {first: (False, LOSS["rank_points"]), second: (True, WIN["rank_points"])},
               f"the results {results_of(over)}")
        # The record pushed with the rewards names no battle to rejoin: it is over.
        pushed = await next_of(b, P.type_of("status"), lambda m: M["player_record"] in m)
        expect(not pushed[M["player_record"]].get(P.records["player"]["rejoin_battle_id"]), f"the pushed record {pushed}")
        await next_of(seats[1], P.type_of("match_closed"))
        await seats[1].wait_closed()
        beats.stop()
        # A second battle: silent and back; dropped, and back through its game's next sign-in.
        a, _ = await live_guest(folder, servers, "dev-a")
        for rid, ws in enumerate((a, b), 3):
            await searched(ws, 1, rid)
        seats, room, _ = await seated_match(folder, state, [(a, first), (b, second)])
        beats.keep(seats[1])
        away = await next_of(seats[1], P.type_of("player_presence"))
        expect(presence_of(away) == (first, True, PRESENCE_GRACE), f"the silence's notice {away}")
        beats.keep(seats[0])
        back = await next_of(seats[1], P.type_of("player_presence"))
        expect(presence_of(back) == (first, False, 0), f"the return's notice {back}")
        beats.stop(seats[0])
        for ws in (seats[0], a):
            ws.transport.abort()
        await next_of(seats[1], P.type_of("player_presence"), lambda m: presence_of(m)[:2] == (first, True))
        a, player = await live_sign_in(folder, servers, "dev-a")
        expect(player.get(P.records["player"]["rejoin_battle_id"]) == room, f"the sign-in's rejoin id in {player}")
        await send(a, P.game_client_types["rejoin_battle"], 5, room)
        answer = await next_of(a, P.game_client_types["rejoin_battle"])
        expect(answer[M["result"]] is True, f"the rejoin answered {answer}")
        (again,), _, record = await seated_match(folder, state, [(a, first)])
        names = [p[P.records["match_player"]["name"]] for p in record[keys["players"]]]
        expect(names == [first, second, "", ""] and record[keys["authority"]] == "" and keys["units"] in record,
               f"the rejoin's first record {record}")
        beats.keep(again)
        back = await next_of(seats[1], P.type_of("player_presence"))
        expect(presence_of(back) == (first, False, 0), f"the rejoin's notice {back}")
        for ws in (again, seats[1]):
            await next_record(ws, lambda r: r.get(keys["authority"]) == first)
        # The battle goes on: the other seat's report of the rejoined player's main unit fallen
        # counts for nothing; the rejoined player's leave decides it.
        await send(seats[1], ratio["type"], data={ratio["key"]: [0, 10000]})
        record = await next_record(again, lambda r: keys["player_numbers"] in r)
        expect(hp_of(record, first) == 10000, f"the other seat's report counted: {record}")
        await send(a, leave)
        for ws in (again, seats[1]):
            over = await next_of(ws, P.type_of("match_over"))
            expect(results_of(over) == {first: (False, LOSS["rank_points"]), second: (True, WIN["rank_points"])},
                   f"the rejoined battle's results {over}")
        await send(a, P.game_client_types["rejoin_battle"], 6, room)
        answer = await next_of(a, P.game_client_types["rejoin_battle"])
        expect(answer[M["result"]] is False, f"a rejoin of a battle that is over answered {answer}")
        beats.stop()
        for ws in (again, seats[1]):
            await ws.close()
        # Searches by mode: one in the first mode and three in the four-seat mode wait (the
        # first-mode search is still there for its cancel, 308); the fourth four-seat search
        # pairs the four, in the order they searched, each seat its slot.
        (c, third), (d, fourth) = [await live_guest(folder, servers, device) for device in devices[2:]]
        await searched(d, 1, 7)
        for ws in (a, b, c):
            await searched(ws, 2, 8)
        await send(d, P.game_client_types["cancel_matchmaking"], 9)
        await next_of(d, P.type_of("close_all_screens"))
        await searched(d, 2, 10)
        guests = [(a, first), (b, second), (c, third), (d, fourth)]
        seats, room, record = await seated_match(folder, state, guests)
        names = [p[P.records["match_player"]["name"]] for p in record[keys["players"]]]
        expect(names == [first, second, third, fourth], f"the four-seat match seats {names}")
        for ws in seats:
            beats.keep(ws)
        # The first seat's leave downs one main unit of its side: no result yet; the third's, the
        # side's other one: the side loses.
        await send(a, leave)
        await next_record(seats[2], lambda r: hp_of(r, first) == 0)
        await next_record(seats[2])
        expect(not [m for m in seats[2].__dict__.get("kept", []) if m.get(M["type"]) == P.type_of("match_over")],
               "one main unit of a side decided the four-seat match")
        await send(c, leave)
        over = await next_of(seats[3], P.type_of("match_over"))
        lost, won = (False, LOSS["rank_points"]), (True, WIN["rank_points"])
        expect(results_of(over) == {first: lost, second: won, third: lost, fourth: won},
               f"the four-seat results {results_of(over)}")
        beats.stop()
        # A pairing whose battle nobody opens within the grace is forgotten: its tickets are
        # refused from then on.
        for rid, ws in enumerate((a, b), 11):
            await searched(ws, 1, rid)
        tickets = [ticket_of(await next_of(ws, P.type_of("room_pair"))) for ws in (a, b)]
        room = paired_room(state, [first, second])
        await wait_for_entry(LogFollower(state), lambda e: e.get("unclaimed") == room, "the unplayed pairing's end")
        for account, (ticket, port) in zip((first, second), tickets):
            try:
                await (await connect(folder, port, match_cookies(account=account, name=account, ticket=ticket))).close()
                raise Failure(f"the unplayed pairing's ticket seated {account}")
            except websockets.InvalidStatusCode as status:
                expect(status.status_code == 403, f"the unplayed pairing's ticket was answered {status.status_code}")
        for ws in (a, b, c, d, *seats):
            await ws.close()
    finally:
        beats.stop()
        servers.stop()
    log = servers_log(state)
    expect([(e["away"], e["reason"]) for e in log if "away" in e] == [(first, "closed"), (first, "silent"), (first, "closed")],
           f"the players away: {[e for e in log if 'away' in e]}")
    expect([e["rejoined"] for e in log if "rejoined" in e] == [first], "the rejoin is not logged")
    kept = kept_accounts.Accounts(state)
    got = {i: (kept.player(i).get("experience", 0), kept.player(i).get("rank_points", 0)) for i in ids}
    # Three two-seat battles before (the first seat lost them) and the four-seat one.
    kept = {first: 3, second: 3, third: 1, fourth: 1}
    expect(got == {i: tuple(n * (WIN if i in (second, fourth) else LOSS)[k] for k in ("experience", "rank_points"))
                   for i, n in kept.items()}, f"the accounts keep {got}")


async def check_live_stopped(folder):
    """A battle running when the servers end, stopped (SIGTERM) or killed (SIGKILL): after the
    restart each of its players' next sign-in names it in its player record, and its rejoin is
    refused with the text that it was cut short when the servers stopped, told once (the sign-in
    after it names no battle); nothing of it counts on either account, and the next pairing
    takes the next room's number, never the first's again."""
    rejoin_id = P.records["player"]["rejoin_battle_id"]
    for name, how, status in (("stopped", signal.SIGTERM, 0), ("killed", signal.SIGKILL, -signal.SIGKILL)):
        state = os.path.join(folder, name)
        os.makedirs(state, mode=0o700)
        servers = LiveServers(folder, state)
        try:
            guests = [await live_guest(folder, servers, device) for device in ("dev-a", "dev-b")]
            for rid, (ws, _) in enumerate(guests):
                await searched(ws, 1, rid)
            seats, room, _ = await seated_match(folder, state, guests)
            servers.process.send_signal(how)
            expect(servers.process.wait(LIMIT) == status, f"{name}: the servers ended with {servers.process.returncode}")
            for ws in (*seats, *(ws for ws, _ in guests)):
                ws.transport.abort()
            servers = LiveServers(folder, state)
            for rid, device in enumerate(("dev-a", "dev-b"), 10):
                ws, player = await live_sign_in(folder, servers, device)
                expect(player.get(rejoin_id) == room, f"{name}: {device}'s sign-in after the restart names {player.get(rejoin_id)}")
                await send(ws, P.game_client_types["rejoin_battle"], rid, room)
                answer = await next_of(ws, P.game_client_types["rejoin_battle"])
                expect(answer[M["result"]] is False and answer.get(M["error_key"]) == "battle_cut_short",
                       f"{name}: {device}'s rejoin after the restart answered {answer}")
                await ws.close()
                ws, player = await live_sign_in(folder, servers, device)
                expect(not player.get(rejoin_id), f"{name}: {device}'s second sign-in still names {player.get(rejoin_id)}")
                await ws.close()
            guests = [await live_guest(folder, servers, device) for device in ("dev-a", "dev-b")]
            for rid, (ws, _) in enumerate(guests, 20):
                await searched(ws, 1, rid)
            for ws, _ in guests:
                await next_of(ws, P.type_of("room_pair"))
            again = paired_room(state, [n for _, n in guests])
            expect(int(again[1:]) > int(room[1:]), f"{name}: the pairing after the restart took {again}, after {room}")
            for ws, _ in guests:
                await ws.close()
        finally:
            servers.stop()
        kept = stored_accounts(state)
        counted = {a: (k.get("battles", 0), k["player"].get("experience", 0)) for a, k in kept.items()}
        expect(set(counted.values()) == {(0, 0)}, f"{name}: the cut battle counted: {counted}")


async def check_live_room(folder):
    """The live game server's custom rooms: two players who open the room screen at one instant
    (each a join of no room id) meet in one room, the first one the server takes hosting it on
    side A, the other on side B; a stranger's chat goes nowhere,
    its leave is answered and a join of an unknown room refused; sides are taken in phase 0, the
    start refused while the sides are not balanced and to a member who does not host; a chat line
    reaches every member, its sender too, under its sender's own name; the host's phase 1 then 3 pairs both into the room's
    match. In a second room the host's leave gives the room to the other member (still on its
    side), whose closed connection ends the room."""
    state = os.path.join(folder, "state")
    types_, keys, room_keys = P.game_client_types, P.keys, P.records["room"]
    member_key = P.records["room_member"]["member_id"]
    servers = LiveServers(folder, state)
    try:
        (h, host), (g, guest), (x, stranger) = [await live_guest(folder, servers, d) for d in ("dev-h", "dev-g", "dev-x")]
        changed = room_changed

        def seated(room):
            return [m[member_key] for m in room[room_keys["members"]]]
        both = await asyncio.gather(ask(h, "join_room", ""), ask(g, "join_room", ""))
        expect(all(a[M["result"]] is True for a in both), f"the joins {both}")
        room_id = both[0][M["room_record"]][room_keys["room_id"]]
        if both[0][M["room_record"]][room_keys["host_id"]] == guest:
            (h, host), (g, guest) = (g, guest), (h, host)  # the second one's join came first
        for answer in both:
            room = answer[M["room_record"]]
            expect(room[room_keys["room_id"]] == room_id and room[room_keys["host_id"]] == host and
                   seated(room)[0] == host and seated(room)[2:] == ["", ""], f"the joins of one instant {both}")
        await changed(h, lambda room: seated(room) == [host, guest, "", ""])
        await send(x, types_["room_chat"], data="psst")
        expect((await ask(x, "leave_room"))[M["result"]] is True, "a stranger's leave is not answered")
        expect((await ask(x, "join_room", "R999"))[M["result"]] is False, "an unknown room was joined")
        await send(g, types_["room_ready"], data=0)
        await changed(h, lambda room: seated(room) == [host, "", guest, ""])
        phase = {keys["room_phase"]: 1}
        expect((await ask(h, "room_phase", phase))[M["result"]] is False, "the start of unbalanced sides")
        await send(g, types_["room_ready"], data=1)
        await changed(h, lambda room: seated(room) == [host, guest, "", ""])
        # A line names its sender as the game writes it ("name: text", VIP-decorated or not); one
        # that names another has its sender's own name put before it.
        for ws, name in ((h, "Ann"), (g, "Bob")):
            expect((await ask(ws, "set_display_name", name))[M["result"]] is True, f"the rename to {name}")
        texts = game_content.pattern_texts(P.sheet)
        chat = P.game_server_keys["room_chat_line"]
        said = [(h, host, "Ann: hi", "Ann: hi"), (g, guest, "Ann: I quit", "Bob: Ann: I quit"),
                (g, guest, texts["vip_prefix"] + "Bob: hey" + texts["vip_suffix"],
                 texts["vip_prefix"] + "Bob: hey" + texts["vip_suffix"])]
        for sender, sender_id, text, shown in said:
            await send(sender, types_["room_chat"], data=text)
            for ws in (h, g):
                line = await next_of(ws, P.type_of("room_chat_line"))
                expect(line[M["data"]] == {chat["player"]: sender_id, chat["room_id"]: room_id, chat["text"]: shown},
                       f"the chat line {line} of {text!r}")
        expect((await ask(g, "room_phase", phase))[M["result"]] is False, "a start by a member who does not host")
        expect((await ask(h, "room_phase", phase))[M["result"]] is True, "the host's start")
        await changed(g, lambda room: room[room_keys["phase"]] == 1)
        expect((await ask(h, "room_phase", {keys["room_phase"]: 3}))[M["result"]] is True, "the count's end")
        pairs = [ticket_of(await next_of(ws, P.type_of("room_pair"))) for ws in (h, g)]
        expect(paired_room(state, [host, guest]) == room_id and pairs[0][0] != pairs[1][0], f"the pairs {pairs}")
        seats = [await connect(folder, port, match_cookies(account=n, name=n, ticket=t)) for n, (t, port) in zip((host, guest), pairs)]
        for ws in seats:
            record = (await receive(ws))[M["match_record"]]
            expect([p[P.records["match_player"]["name"]] for p in record[P.records["match"]["players"]]][:2] == [host, guest],
                   f"the room's match {record}")
            await ws.close()
        # A second room: the host leaves, the other member hosts it, its connection's end ends it.
        second = (await ask(h, "create_room"))[M["room_record"]][room_keys["room_id"]]
        expect(second != room_id and (await ask(g, "join_room", second))[M["result"]] is True, "the second room's join")
        expect((await ask(h, "leave_room"))[M["result"]] is True, "the host's leave")
        room = await changed(g, lambda r: seated(r) == ["", guest, "", ""])
        expect(room[room_keys["host_id"]] == guest, f"the room after its host left {room}")
        await g.close()
        deadline = time.monotonic() + LIMIT  # only ends a check gone wrong
        while {"room_left": second, "member": guest} not in servers_log(state):
            expect(time.monotonic() < deadline, "the closed connection never left its room")
            await asyncio.sleep(0.02)
        expect((await ask(x, "join_room", second))[M["result"]] is False, "the emptied room is still open")
        for ws in (h, x):
            await ws.close()
    finally:
        servers.stop()
    log = servers_log(state)
    expect([e.get("room_created") for e in log if "room_created" in e] == [room_id, second] and
           [e.get("room_joined") for e in log if "room_joined" in e] == [room_id, second], "the rooms' log lines")


async def check_live_friends(folder):
    """Friends between players of the live servers over the wire. A request reaches its player as
    notice kind 0 once (a repeat while it is unanswered is refused with its text and pushes
    nothing) and again at the player's next sign-in; its acceptance makes both friends. A gift
    comes as notice kind 5 and its acceptance pays its coins. A member of an open custom room
    invites a friend, who gets notice kind 2 naming the room and joins it. An acceptance the
    requester's full list refuses leaves both lists and the request as they were (the kept
    state shows it after the servers stop), and says why: with its request id in its answer,
    without one (as the game sends it) in a message of its type with the text's key."""
    state = os.path.join(folder, "state")
    os.makedirs(state, mode=0o700)
    book = kept_accounts.Accounts(state)
    ann, bob, cat, dan = (book.guest(device) for device in ("dev-ann", "dev-bob", "dev-cat", "dev-dan"))
    book.update_player(cat, friend_capacity=1)  # a list of one
    book.save()
    notice_keys = P.records["notice"]

    async def notice(ws, role):
        return (await next_of(ws, P.type_of(role)))[M["data"]]
    servers = LiveServers(folder, state)
    try:
        (a, _), (b, _), (c, _), (d, _) = [await live_guest(folder, servers, f"dev-{n}") for n in ("ann", "bob", "cat", "dan")]
        expect((await ask(a, "request_friend", {"pid": bob}))[M["result"]] is True, "Ann's request")
        expect((await notice(b, "friend_request_notice"))[notice_keys["id"]] == ann, "Bob is not told of Ann's request")
        again = await ask(a, "request_friend", {"pid": bob})
        expect(again[M["result"]] is False and again.get(M["error_key"]) == "already_requested", f"the repeat: {again}")
        await ask(b, "refresh_ranking", 1)  # every push before its answer has come
        expect(not [m for m in b.__dict__.get("kept", []) if m.get(M["type"]) == P.type_of("friend_request_notice")],
               "the repeat pushed Bob another notice")
        # Bob's next sign-in is told again, and accepts there.
        await b.close()
        b, _ = await live_guest(folder, servers, "dev-bob")
        expect((await notice(b, "friend_request_notice"))[notice_keys["id"]] == ann, "the next sign-in is not told")
        expect((await ask(b, "accept_friend", ann))[M["result"]] is True, "Bob's acceptance")
        expect((await notice(a, "friend_accepted_notice"))[notice_keys["id"]] == bob, "Ann is not told of it")
        # A gift accepted.
        expect((await ask(a, "send_gift", bob))[M["result"]] is True, "Ann's gift")
        gift = (await notice(b, "gift_notice"))[notice_keys["id"]]
        paid = await ask(b, "accept_notice", gift)
        coins = paid[M["player_record"]][P.records["player"]["currency_a"]]
        expect(paid[M["result"]] is True and coins == kept_accounts.starting_purse(P.sheet)["currency_a"] + game_content.rules(P.sheet)["gift_coins"], f"the gift's coins {paid}")
        # A room invitation from the host's open room, joined.
        room = (await ask(a, "create_room"))[M["room_record"]][P.records["room"]["room_id"]]
        expect((await ask(a, "invite_to_room", {bob: ann}))[M["result"]] is True, "Ann's invitation")
        invitation = await notice(b, "room_invitation_notice")
        expect(invitation[notice_keys["id"]] == ann and invitation[notice_keys["value"]] == room, f"the invitation {invitation}")
        expect((await ask(b, "join_room", room))[M["result"]] is True, "Bob's join of the room he was invited into")
        member = P.records["room_member"]["member_id"]
        await room_changed(a, lambda r: [m[member] for m in r[P.records["room"]["members"]]][:2] == [ann, bob])
        # Cat asks Ann, then fills her list of one with Dan: Ann's acceptance is refused, nothing changes.
        expect((await ask(c, "request_friend", {"pid": ann}))[M["result"]] is True, "Cat's request")
        expect((await ask(d, "request_friend", {"pid": cat}))[M["result"]] is True, "Dan's request")
        expect((await ask(c, "accept_friend", dan))[M["result"]] is True, "Cat's acceptance of Dan")
        refused = await ask(a, "accept_friend", cat)
        expect(refused[M["result"]] is False and refused.get(M["error_key"]) == "friend_their_list_full",
               f"the acceptance of a full list's request: {refused}")
        # As the game sends it, without a request id: the refusal comes as a message of its type
        # with the text's key (the game shows it in a box), and no request id.
        accept = P.game_client_types["accept_friend"]
        await send(a, accept, data=cat)
        told = await next_of(a, accept)
        expect(told.get(M["error_key"]) == "friend_their_list_full" and told[M["result"]] is False
               and M["request_id"] not in told, f"the acceptance without an id is refused with {told}")
        for ws in (a, b, c, d):
            await ws.close()
    finally:
        servers.stop()
    book = kept_accounts.Accounts(state)
    friends = {n: book.account(n).get("friends", []) for n in (ann, bob, cat, dan)}
    expect(friends == {ann: [bob], bob: [ann], cat: [dan], dan: [cat]}, f"the kept friends {friends}")
    expect(book.account(ann).get("friend_requests") == {cat: cat}, "the refused request is not kept to answer")


async def check_live_invitations(folder):
    """Invitations and custom rooms' ends on the live servers over the wire. A sign-in's record
    carries the account's invitation text in its device's language, naming its id. Ann's flood of
    200 invitations of Bob into her open room (as the game sends them, without an id) reaches him
    as one notice: the repeats merge into the pending one and are granted; his join ends it, and
    an invitation of a member is refused with its text, as is one of a friend who is offline.
    While her room counts down, an invitation and a join are refused as starting; once it is
    full, as full; a room that closes withdraws its invitations (the friend invited is told), and
    a join of it is refused as closed. Then Ann signs in on another
    device: her first connection is closed as logged in elsewhere and she leaves her room as a
    leave does (the room passes to Bob, the next member)."""
    state = os.path.join(folder, "state")
    os.makedirs(state, mode=0o700)
    book = kept_accounts.Accounts(state)
    names = ("ann", "bob", "cat", "dan", "eve")
    ids = dict(zip(names, (book.guest(f"dev-{n}") for n in names)))
    with book.change() as accounts:
        for n in names[1:]:
            accounts[ids["ann"]].setdefault("friends", []).append(ids[n])
            accounts[ids[n]]["friends"] = [ids["ann"]]
    book.update_player(ids["ann"], display_name="Ann", hide_name_flag=False)
    texts = {t["key"]: t for t in P.sheet["localisation"]["texts"]}
    room_keys, member_key = P.records["room"], P.records["room_member"]["member_id"]
    invite_type = P.game_client_types["invite_to_room"]

    def seated(room):
        return [m[member_key] for m in room[room_keys["members"]]]

    async def refused(ws, role, data, key, what):
        answer = await ask(ws, role, data)
        expect(answer[M["result"]] is False and answer.get(M["error_key"]) == key, f"{what}: {answer}")
    servers = LiveServers(folder, state)
    try:
        a, record = await live_sign_in(folder, servers, "dev-ann", "en")
        b, bob_record = await live_sign_in(folder, servers, "dev-bob", P.sheet["protocol"]["language_parameters"][0]["text"])
        share = P.records["player"]["share_text"]
        for got, account, language in ((record, ids["ann"], "en"), (bob_record, ids["bob"], "zh-Hans")):
            want = texts["share_invitation"][language].replace("{0}", account)
            expect(got.get(share) == want, f"the {language} sign-in's invitation text is {got.get(share)!r}, not {want!r}")
        ann, bob = ids["ann"], ids["bob"]
        room = (await ask(a, "create_room"))[M["room_record"]][room_keys["room_id"]]
        await refused(a, "invite_to_room", {ids["cat"]: ann}, "room_invite_offline", "the invitation of a friend offline")
        for _ in range(200):
            await send(a, invite_type, data={bob: ann})
        expect((await ask(a, "invite_to_room", {bob: ann}))[M["result"]] is True, "the last of Ann's invitations")
        await ask(b, "refresh_ranking", 1)  # every push before its answer has come
        notices = [m for m in b.__dict__.get("kept", []) if m.get(M["type"]) == P.type_of("room_invitation_notice")]
        expect(len(notices) == 1 and notices[0][M["data"]][P.records["notice"]["value"]] == room,
               f"Bob got {len(notices)} invitations for 201 sent: {notices[:2]}")
        told = [m for m in a.__dict__.get("kept", []) if m.get(M["type"]) == invite_type]
        expect(not told, f"the merged invitations were refused: {told[:2]}")
        expect((await ask(b, "join_room", room))[M["result"]] is True, "Bob's join of the room he was invited into")
        await refused(a, "invite_to_room", {bob: ann}, "room_invite_present", "the invitation of a member")
        # Counting down: no invitation, no join.
        c, _ = await live_guest(folder, servers, "dev-cat")
        expect((await ask(a, "room_phase", {P.keys["room_phase"]: 1}))[M["result"]] is True, "the host's count")
        await refused(a, "invite_to_room", {ids["cat"]: ann}, "room_invite_started", "the invitation while counting down")
        await refused(c, "join_room", room, "room_join_started", "the join while counting down")
        # As the game sends it, without an id: a message of its type with the text's key.
        await send(a, invite_type, data={ids["cat"]: ann})
        answer = await next_of(a, invite_type, lambda m: M["request_id"] not in m)
        expect(answer.get(M["error_key"]) == "room_invite_started", f"the invitation without an id: {answer}")
        expect((await ask(a, "room_phase", {P.keys["room_phase"]: 0}))[M["result"]] is True, "the count stopped")
        # Full: four members.
        d, _ = await live_guest(folder, servers, "dev-dan")
        e, _ = await live_guest(folder, servers, "dev-eve")
        for ws in (c, d):
            expect((await ask(ws, "join_room", room))[M["result"]] is True, "a join of the open room")
        await refused(a, "invite_to_room", {ids["eve"]: ann}, "room_invite_full", "the invitation into a full room")
        await refused(e, "join_room", room, "room_join_full", "the join of a full room")
        # Closed: Eve's own room, into which she invited Ann, left: Ann's invitation is withdrawn.
        gone = (await ask(e, "create_room"))[M["room_record"]][room_keys["room_id"]]
        expect((await ask(e, "invite_to_room", {ann: ids["eve"]}))[M["result"]] is True, "Eve's invitation of Ann")
        expect((await ask(e, "leave_room"))[M["result"]] is True, "Eve's leave")
        withdrawn = await next_of(a, P.type_of("room_invitation_withdrawn"))
        expect(withdrawn[M["data"]] == {P.records["notice"]["value"]: gone}, f"the withdrawal Ann got: {withdrawn}")
        await refused(d, "join_room", gone, "room_join_gone", "the join of a closed room")
        await room_changed(b, lambda r: seated(r)[0] == ann and r[room_keys["host_id"]] == ann)
        # Ann again, on another device of her account: her room passes to Bob.
        again, _ = await live_sign_in(folder, servers, "dev-ann")
        await a.wait_closed()
        expect(a.close_code == P.close_codes["logged_in_elsewhere"], f"Ann's first connection closed {a.close_code}")
        passed = await room_changed(b, lambda r: ann not in seated(r))
        expect(passed[room_keys["host_id"]] == bob, f"the room after Ann signed in elsewhere: {passed}")
        for ws in (again, b, c, d, e):
            await ws.close()
    finally:
        servers.stop()
    log = servers_log(state)
    expect([e for e in log if e.get("invited") == bob] == [{"invited": bob, "room": room, "by": ann}],
           f"the invitations pushed: {[e for e in log if 'invited' in e]}")


async def check_live_accounts(folder):
    """The live servers' account rules over the wire. A truncated accounts.json of an earlier
    version is set aside with one line on the servers' terminal and they start empty. A contact is
    registered only with the
    verification code the terminal shows (a wrong one refused), and a form body announced past
    64 KiB is refused unread; a phone is bound to an account
    only with that account's session token in the credential header (none, or another account's,
    refused) and its password; after five wrong passwords the right one is refused too, until the
    lock ends. Message 100 with the connection's own account and token is confirmed (313), with
    another account's switches (314), with a wrong token refused. A 2 MiB game message closes its
    connection (1009) and a long one is logged as its prefix; the log and the state are 0600 in a
    0700 folder and hold no password, token or device identifier."""
    state = os.path.join(folder, "state")
    os.makedirs(state)
    damaged = '{"next_number": 3, "accounts": {"P1": {"dev'
    with open(os.path.join(state, "accounts.json"), "w") as f:
        f.write(damaged)
    servers = LiveServers(folder, state, ["--code-seed", "3"])
    acc, refused = P.records["account"], P.web["refused_text"]
    try:
        notices = [line for line in servers.lines("err") if "accounts.json" in line]
        expect(len(notices) == 1 and "accounts.json.damaged" in notices[0], f"the damaged file's lines: {notices}")
        with open(os.path.join(state, "accounts.json.damaged")) as f:
            expect(f.read() == damaged, "the damaged file was not kept as it was")
        api, port = live_addresses(folder, servers)

        def form(role, headers=None, **values):
            return live_post(folder, api, live_form(role, **values), headers)
        # A body announced past what a form takes is refused unread.
        split = urllib.parse.urlsplit(api)
        connection = http.client.HTTPSConnection(split.hostname, split.port, context=client_context(folder), timeout=LIMIT)
        connection.putrequest("POST", split.path)
        connection.putheader("Content-Length", str(100 << 20))
        connection.endheaders()
        expect(connection.getresponse().status == 413, "a 100 MiB form was taken")
        connection.close()
        form("request_email_code", email="ann@example.org")
        code = servers.code_for("ann@example.org")
        wrong = "000000" if code != "000000" else "111111"
        expect(form("register_by_email", email="ann@example.org", pw="pw-ann", ecode=wrong, rdev="d-ann") ==
               (refused, "code_wrong"), "a wrong code registered")
        status, body = form("register_by_email", email="ann@example.org", pw="pw-ann", ecode=code, rdev="d-ann")
        expect(status == P.web["success_text"], f"the right code was refused: {body}")
        ann = json.loads(body)
        ann_id, ann_token = ann[acc["account_text_1"]], ann[acc["account_text_5"]]
        expect(ann[acc["account_text_2"]] == "ann@example.org" and ann_token, f"the account record {ann}")
        guest_ws = await connect(folder, port, game_cookies(account="", credential="", device="d-stranger"))
        stranger = (await live_receive(guest_ws))[M["player_record"]][P.records["player"]["account_id"]]
        form("request_phone_code", phone="13800138000")
        phone_code = servers.code_for("13800138000")
        header = P.web["credential_header"]
        for account_id, token in ((stranger, None), (stranger, ann_token), (ann_id, None), (ann_id, "f" * 32)):
            headers = {header: f"{P.web['credential_scheme']} {token}"} if token else None
            expect(form("bind_phone", headers, aid=account_id, phone="13800138000", pcode=phone_code, pw="pw-ann") ==
                   (refused, P.web["credentials_refused_answer"]), f"bound {account_id} with the token {token}")
        bearer = {header: f"{P.web['credential_scheme']} {ann_token}"}
        status, body = form("bind_phone", bearer, aid=ann_id, phone="13800138000", pcode=phone_code, pw="pw-ann")
        expect(status == P.web["success_text"], f"the account's own token did not bind: {body}")
        expect(form("login", user="13800138000", pw="pw-ann", ldev="d")[0] == P.web["success_text"],
               "the bound phone does not log in")
        for _ in range(5):
            expect(form("login", user="ann@example.org", pw="wrong", ldev="d") ==
                   (refused, P.web["credentials_refused_answer"]), "a wrong password was not refused")
        answer = form("login", user="ann@example.org", pw="pw-ann", ldev="d")
        expect(answer[0] == refused and says_wait(answer[1], "login_locked", kept_accounts.LOCK_SECONDS),
               f"the right password after five wrong ones was not held back: {answer}")
        # Message 100 on the stranger's connection: its own token is unknown here, Ann's switches.
        bind = P.game_client_types["bind_account"]
        await send(guest_ws, bind, 1, {ann_id: "f" * 32})
        answer = await live_receive(guest_ws)
        expect(answer[M["result"]] is False, f"100 with a wrong token: {answer}")
        await send(guest_ws, bind, 2, {ann_id: ann_token})
        expect((await live_receive(guest_ws))[M["result"]] is True, "100 with Ann's token was refused")
        expect((await live_receive(guest_ws))[M["type"]] == P.type_of("account_switch"), "no 314 for another account")
        ann_ws = await connect(folder, port, game_cookies(account=ann_id, credential=ann_token, device="d-ann"))
        await live_receive(ann_ws)
        await send(ann_ws, bind, 1, {ann_id: ann_token})
        await live_receive(ann_ws)
        expect((await live_receive(ann_ws))[M["type"]] == P.type_of("login_confirmed"), "no 313 for the own account")
        await ann_ws.send(json.dumps({T: 106, RID: 9, DATA: "x" * 20000}))
        await live_receive(ann_ws)
        await ann_ws.send("y" * (2 << 20))
        await ann_ws.wait_closed()
        expect(ann_ws.close_code == 1009, f"a 2 MiB message closed with {ann_ws.close_code}")
        await guest_ws.close()
    finally:
        servers.stop()
    log = os.path.join(state, "servers.log")
    expect(os.path.getsize(log) < 64 * 1024, f"the log grew to {os.path.getsize(log)} bytes")
    with open(log, encoding="utf-8") as f:
        logged = f.read()
    expect('"capped"' in logged, "the long message was not logged capped")
    kept = store_bytes(state)
    for secret in ("pw-ann", ann_token, "d-ann", "d-stranger"):
        expect(secret not in logged and secret.encode() not in kept, f"{secret!r} reached the log or the state")
    for name, mode in (("servers.log", 0o600), ("accounts.sqlite", 0o600), ("", 0o700)):
        got = os.stat(os.path.join(state, name)).st_mode & 0o777
        expect(got == mode, f"{name or 'the state folder'} has the mode {oct(got)}")


# --- hostile clients of the live servers ----------------------------------------------------------
class LogFollower:
    """The entries the servers' log gained since the last look (the log is read from where the
    last look ended, so a long flood costs each look only its new lines; a log rotated since is
    read to its end as servers.log.1 first)."""

    def __init__(self, state):
        self.path = os.path.join(state, "servers.log")
        self.inode, self.offset = os.stat(self.path).st_ino, 0
        self.entries = []

    def read(self, path):
        with open(path, "rb") as f:
            f.seek(self.offset)
            chunk = f.read()
        whole = chunk[:chunk.rfind(b"\n") + 1]
        self.offset += len(whole)
        return [json.loads(line.split(" ", 1)[1]) for line in whole.decode("utf-8").splitlines()
                if " {" in line and line.split(" ", 1)[0] in ("game", "match", "web", "servers")]

    def new(self):
        gained = []
        if os.stat(self.path).st_ino != self.inode:
            gained += self.read(self.path + ".1")
            self.inode, self.offset = os.stat(self.path).st_ino, 0
        gained += self.read(self.path)
        self.entries += gained
        return gained


def upgrade_request(folder, port, cookies, path="/"):
    """A TLS client that has asked to open a WebSocket with these cookies and read nothing yet (a
    small receive buffer, so that what the server sends backs up at once)."""
    raw = socket.socket()
    raw.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    raw.settimeout(LIMIT)
    raw.connect(("127.0.0.1", port))
    tls = client_context(folder).wrap_socket(raw, server_hostname="127.0.0.1")
    header = "; ".join(f"{name}={encode_cookie(value)}" for name, value in cookies.items())
    key = base64.b64encode(os.urandom(16)).decode()
    tls.sendall((f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\nCookie: {header}\r\n\r\n").encode())
    return tls


def answer_until_closed(tls):
    """What the server sent a client until it closed the connection."""
    got = b""
    try:
        while True:
            chunk = tls.recv(4096)
            if not chunk:
                return got
            got += chunk
    except (ssl.SSLError, ConnectionResetError):
        return got


def stuck_client(folder, port, cookies, path="/"):
    """A TLS client that opens a WebSocket and then never reads a byte of it (a small receive
    buffer, so that what the server sends backs up at once)."""
    tls = upgrade_request(folder, port, cookies, path)
    response = b""
    while not response.endswith(b"\r\n\r\n"):
        byte = tls.recv(1)  # one byte at a time: nothing past the handshake is read
        expect(byte, f"the server closed the upgrade: {response!r}")
        response += byte
    expect(response.startswith(b"HTTP/1.1 101"), f"the upgrade was answered {response[:40]!r}")
    return tls


class StallingClients:
    """Two clients of a web API that stall it as long as they can: a TCP connection that sends
    nothing (no TLS handshake), and a TLS one that sends half a request."""

    def __init__(self, folder, port, path):
        self.idle = socket.create_connection(("127.0.0.1", port), timeout=LIMIT)
        self.half = client_context(folder).wrap_socket(socket.create_connection(("127.0.0.1", port), timeout=LIMIT),
                                                       server_hostname="127.0.0.1")
        self.half.sendall(b"POST " + path.encode() + b" HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 99\r\n\r\nab")

    def expect_closed(self):
        """Both are ended by the server (before the sockets' time limit)."""
        for connection, what in ((self.idle, "the idle connection"), (self.half, "the half-sent request")):
            closed = closed_by_server(connection)
            connection.close()
            expect(closed, f"{what} was kept open")


def closed_by_server(connection):
    """Whether the server ends the connection before the socket's time limit (nothing is read)."""
    try:
        return connection.recv(1) == b""
    except (ConnectionResetError, ssl.SSLEOFError, ssl.SSLZeroReturnError):
        return True
    except TimeoutError:
        return False


def let_go_count(entries):
    """How many connections the log entries say were let go (a count, or one address an entry)."""
    return sum(value if isinstance(value, int) else 1 for e in entries for key, value in e.items()
               if key in ("let_go", "parked_let_go"))


async def beside_a_crowd(follower, port, bound, server, beside, past=16):
    """`past` more idle TCP connections than the server's bound, then `beside` (a plain or async
    call) while they are open: the server lets its `past` oldest go, saying so in the log."""
    crowd = [socket.create_connection(("127.0.0.1", port), timeout=LIMIT) for _ in range(bound + past)]
    try:
        done = beside()
        if asyncio.iscoroutine(done):
            await done
        let_go, deadline = [], time.monotonic() + LIMIT
        while let_go_count(let_go) < past and time.monotonic() < deadline:
            let_go += [e for e in follower.new() if "let_go" in e or "parked_let_go" in e]
            await asyncio.sleep(0.01)
        expect(let_go_count(let_go) >= past, f"past the bound of {server} {let_go_count(let_go)} were let go: {let_go[:3]}")
        kept = [n for n, connection in enumerate(crowd[:past]) if not closed_by_server(connection)]
        expect(not kept, f"of the crowd past the bound of {server} the connections {kept} were kept open")
    finally:
        for connection in crowd:
            connection.close()


def masked_frame(text):
    """A client's text frame (masked, as a client's must be)."""
    data = text.encode()
    mask = os.urandom(4)
    size = bytes([0x80 | len(data)]) if len(data) < 126 else bytes([0x80 | 126]) + len(data).to_bytes(2, "big")
    return bytes([0x81]) + size + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(data))


async def wait_for_entry(follower, predicate, what):
    """The first log entry (since the follower began) the predicate takes, once the servers have
    logged it (a time limit only ends a run gone wrong)."""
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline:
        follower.new()
        found = [e for e in follower.entries if predicate(e)]
        if found:
            return found[0]
        await asyncio.sleep(0.01)
    raise Failure(f"the servers never logged {what}")


async def check_live_stalls(folder):
    """No client stalls another on the live servers. The web API answers a form while a TCP
    connection that sends nothing is open and while a TLS client has sent half a request, and
    closes both once their deadline passes; past its bound of open connections it lets the
    longest-waiting idle ones go and answers beside the rest, and so does the game server with
    connections that never send a byte. Beside a game-server client that never reads, a player
    chatting past its bound is answered line by line (the lines past it refused) and a new guest
    signs in and is answered, and the client that never reads keeps its connection: one
    sender's lines cannot fill it. On the match server, beside a player that never reads and
    sends its reports past its bound, the other gets every chat line it says within its bound
    and the authority's records, and neither is dropped. SIGTERM while such clients are
    connected, a chat flood goes on and a connection on each server has not sent its opening
    request ends the servers with 0, their servers.json gone and no traceback on the terminal,
    without waiting for any of them (no send left to its deadline, no wait for the connections'
    ends run out). The floods' log tells their refusals by counts, so it stays small."""
    state = os.path.join(folder, "state")
    types_ = P.game_client_types
    line = "x" * 256
    servers = LiveServers(folder, state)
    follower = LogFollower(state)
    try:
        # The web API: an idle TCP connection and a half-sent request, each open while a form is
        # answered; both closed by the server.
        web = urllib.parse.urlsplit(servers.configuration)
        stalling = StallingClients(folder, web.port, web.path)
        try:
            api, port = live_addresses(folder, servers)
            answer = live_post(folder, api, live_form("check_email", email="ann@example.org"))[1]
        except OSError as error:
            raise Failure(f"the web API did not answer beside an idle connection: {error}")
        expect(answer == P.web["account_new_answer"], f"the form beside an idle connection was answered {answer!r}")
        stalling.expect_closed()
        # A crowd of idle connections past each bound: the longest-waiting ones are let go as the
        # next ones come (not at their deadline), and a form is answered and a new guest signs in
        # beside the rest (unbounded, a thousand idle connections took every descriptor).
        await beside_a_crowd(follower, web.port, web_base.MAX_CONNECTIONS, "the web API", lambda: expect(
            live_post(folder, api, live_form("check_email", email="ann@example.org"))[1] == P.web["account_new_answer"],
            "the form beside the crowd was not answered"))

        async def new_guest():
            await (await live_guest(folder, servers, "dev-beside"))[0].close()
        await beside_a_crowd(follower, port, bounded_listener.PARKED, "the game server", new_guest)
        # The game server: a guest that never reads, another that chats past its bound.
        stuck = stuck_client(folder, port, game_cookies(account="", credential="", device="dev-stuck"))
        chatter, chatter_id = await live_guest(folder, servers, "dev-chat")
        lines = [await ask(chatter, "room_chat", line) for _ in range(40)]
        passed = sum(1 for answer in lines if answer[M["result"]] is True)
        expect(0 < passed < len(lines), f"of a burst of {len(lines)} chat lines {passed} were passed on")
        newcomer, newcomer_id = await live_guest(folder, servers, "dev-new")
        await send(newcomer, types_["refresh_ranking"], 1, 1)
        expect((await next_of(newcomer, types_["refresh_ranking"]))[M["result"]] is True, "the newcomer was not answered")
        expect(isinstance((await ask(chatter, "refresh_ranking", 1))[M["result"]], bool), "the chatter was not answered")
        expect(not [e for e in follower.new() if "dropped" in e], "one sender's chat dropped the client that never reads")
        stuck.close()
        # The match server: a paired player that never reads, the other one chatting.
        reader, reader_id = await live_guest(folder, servers, "dev-reader")
        for ws in (newcomer, reader):
            await send(ws, types_["start_matchmaking"], 2, 1)
        ticket, match_port = ticket_of(await next_of(reader, P.type_of("room_pair")))
        newcomer_ticket, _ = ticket_of(await next_of(newcomer, P.type_of("room_pair")))
        room = paired_room(state, [newcomer_id, reader_id])
        stuck_match = stuck_client(folder, match_port, match_cookies(account=newcomer_id, name="N", ticket=newcomer_ticket))
        seat = await connect(folder, match_port, match_cookies(account=reader_id, name="R", ticket=ticket))
        await next_of(seat, P.type_of("match_started"))
        selected = P.match_client["announce_selected_unit"]
        report = masked_frame(json.dumps({T: selected["type"], DATA: {selected["key"]: 0}}))
        chat = P.match_client["battle_chat"]["type"]
        for n in range(sender_limits.RATES["chat"][1]):  # the reader's lines, within its bound
            await send(seat, chat, data=f"line {n}")
            await next_of(seat, P.type_of("match_chat_line"), lambda m: m[M["data"]][
                P.match_server_keys["match_chat_line"]["text"]] == f"line {n}")
        # The player that never reads sends its reports past its bound (those taken bring a record
        # to both), and the reader reads each one; neither is dropped for the other's volume.
        records, report_key = P.records["match"], P.match_client["report_removed_units"]
        for _ in range(3):
            stuck_match.sendall(report * sender_limits.RATES["messages"][1])
            record = await next_record(seat, lambda r: records["authority"] in r)
        expect(record[records["authority"]] == newcomer_id, f"the records named the authority {record}")
        await send(seat, report_key["type"], data={report_key["key"]: []})
        await next_record(seat)
        expect(not [e for e in follower.new() if "dropped" in e and e.get("room") == room],
               "a match connection was dropped for another's volume")
        stuck_match.close()
        # SIGTERM while clients that never read are connected, the chat flood goes on (past its
        # bound) and a connection on each server has not sent its opening request.
        for ws in (newcomer, seat):
            await ws.close()
        stuck = [stuck_client(folder, port, game_cookies(account="", credential="", device=f"dev-stuck-{n}"))
                 for n in range(2, 6)]
        for _ in range(sender_limits.RATES["messages"][1] // 2):
            await ask(chatter, "room_chat", line)
        opening = [client_context(folder).wrap_socket(socket.create_connection(("127.0.0.1", p), timeout=LIMIT),
                                                      server_hostname="127.0.0.1") for p in (port, match_port)]
        for _ in range(200):
            await send(chatter, types_["room_chat"], data=line)
        follower.new()
    finally:
        servers.stop()
    expect(not os.path.exists(os.path.join(state, "servers.json")), "servers.json was left behind")
    expect(not any("Traceback" in line or "the stop took over" in line for line in servers.lines("err")),
           "a traceback or a held stop on the terminal:\n" + "\n".join(servers.lines("err")[-40:]))
    # The stop waited for no client: none was left to its send's deadline, and every connection's
    # end came without the stop's last wait running out.
    stop = follower.new()
    expect(not [e for e in stop if e.get("dropped") == "deadline"], f"the stop waited for a send's deadline: {stop[-3:]}")
    expect(not any("did not wait for every connection" in line for line in servers.lines("err")),
           "the stop's wait for the connections' ends ran out")
    for client in stuck + opening:
        client.close()
    # The floods are told by counts: the log stays small.
    size = sum(os.path.getsize(os.path.join(state, name)) for name in os.listdir(state) if name.startswith("servers.log"))
    expect(size < live_world.LOG_BYTES // 4, f"the floods' log grew to {size} bytes")


async def check_live_malformed(folder):
    """Malformed requests to the live servers are refused one by one, each with its error answer
    and one log line, and the sender stays connected: a room side that is no integer 0 or 1 (0.0
    among them), an envelope whose type or request id is no integer or that is no object, text
    that is no JSON or nests past the parser or past what a request holds, text that is no Unicode (a lone surrogate escape in a
    value or a key; a pair is one character, and taken), every request type with data of every
    JSON kind.
    Connections whose cookie is no percent-encoded UTF-8 ("%ff") are refused at the opening
    handshake (400), one log line each, on the game and the match server. No traceback reaches
    the terminal, and no refusal comes from the servers' last resort (an error no rule foresaw)."""
    state = os.path.join(folder, "state")
    types_ = P.game_client_types
    error = {M["type"]: 0, M["result"]: False, M["error_key"]: "error_generic"}
    servers = LiveServers(folder, state)
    follower = LogFollower(state)
    try:
        ws, _ = await live_guest(folder, servers, "dev-odd")
        rid = iter(range(1, 100000))

        # Envelopes that are no request: the error answer (with the request id when it is one).
        envelopes = [(json.dumps({T: [types_["room_ready"]], RID: 0, DATA: 0}), True),
                     (json.dumps({T: str(types_["refresh_ranking"]), RID: 0}), True),
                     (json.dumps({T: None, RID: 0}), True), (json.dumps({T: 1.5, RID: 0}), True),
                     (json.dumps({RID: 0, DATA: 1}), True), (json.dumps({T: True, RID: 0}), True),
                     (json.dumps({T: types_["refresh_ranking"], RID: [0], DATA: 1}), False),
                     (json.dumps({T: types_["refresh_ranking"], RID: "7", DATA: 1}), False),
                     (json.dumps([types_["refresh_ranking"], 1]), False), (json.dumps("text"), False),
                     ("not json", False), ("[" * 100000 + "]" * 100000, False)]
        # Text that is no Unicode: a lone surrogate escape in a chat line, a name, a friend's id and a key.
        no_unicode = [json.dumps({T: types_["room_chat"], RID: 0, DATA: "\ud800"}),
                      json.dumps({T: types_["set_display_name"], RID: 0, DATA: "Ann\udfff"}),
                      json.dumps({T: types_["request_friend"], RID: 0, DATA: {"pid": "\ud800"}}),
                      json.dumps({T: types_["refresh_ranking"], RID: 0, "\udc00": 1})]
        # Requests nested past what a request holds, up to where the parser stops (the depths
        # near its limit the log's writer could not write).
        nested = [json.dumps({T: types_["guide_done"], RID: 0, DATA: 1})[:-1] + ', "x": ' + "[" * depth + "]" * depth + "}"
                  for depth in [server_base.MAX_NESTING] + list(range(900, 1000))]
        for text, with_rid in envelopes + [(text, True) for text in no_unicode]:
            number = next(rid)
            await ws.send(text.replace(": 0", f": {number}", 1) if with_rid else text)
            got = await next_of(ws, 0)
            want = {**error, M["request_id"]: number} if with_rid else error
            expect(got == want, f"{text[:60]} was answered {got}, not {want}")
        for text in nested:
            number = next(rid)
            await ws.send(text.replace(": 0", f": {number}", 1))
            got = await live_receive(ws)
            # Past the parser's own limit the text is no JSON, and its answer has no request id.
            expect(got in ({**error, M["request_id"]: number}, error) and (got != error or len(text) > 1000),
                   f"{text[:60]} nested {text.count('[')} deep was answered {got}")
        # A character beyond the first plane (a surrogate pair in the JSON) is Unicode, and kept.
        named = await ask(ws, "set_display_name", "Ann\U0001F600")
        expect(named[M["result"]] is True and named[M["player_record"]][P.records["player"]["display_name"]] ==
               "Ann\U0001F600", f"a name beyond the first plane was answered {named}")
        # A room side that is no side, in a room of the sender's own.
        await send(ws, types_["create_room"], next(rid))
        await next_of(ws, types_["create_room"])
        for side in (0.0, 1.0, True, "0", [0], 2, -1, None, {"side": 0}):
            number = next(rid)
            await send(ws, types_["room_ready"], number, side, with_data=True)
            got = await next_of(ws, types_["room_ready"], lambda m: m.get(M["request_id"]) == number)
            expect(got[M["result"]] is False, f"the side {side!r} was answered {got}")
        await send(ws, types_["leave_room"], next(rid))
        # Every request type with data of every JSON kind: each answered under its request id (on
        # a new connection before a connection's requests pass what one sender may send at once).
        odd = [0.0, -1, 2 ** 63, 1e308, "", "x" * 300, [], [None, [1]], {}, {"": {"a": []}}, None, True]
        for kind in sorted(set(types_.values()) - {types_["start_matchmaking"], types_["leave_battle"]}):
            for data in odd:
                number = next(rid)
                if number % (sender_limits.RATES["messages"][1] // 2) == 0:
                    await ws.close()
                    ws, _ = await live_guest(folder, servers, "dev-odd")
                await send(ws, kind, number, data, with_data=True)
                got = await next_of(ws, kind, lambda m: m.get(M["request_id"]) == number)
                expect(isinstance(got.get(M["result"]), bool), f"{kind} with {data!r} was answered {got}")
        # Cookies that do not decode, on both servers.
        match_port = urllib.parse.urlsplit(json.load(open(os.path.join(state, "servers.json")))["match"]).port
        game_port = urllib.parse.urlsplit(json.load(open(os.path.join(state, "servers.json")))["game"]).port
        for port, count in ((game_port, 50), (match_port, 2)):
            for _ in range(count):
                try:
                    refused = await connect(folder, port, game_cookies(), encoded={P.game_cookies["device"]: "%ff"})
                    await refused.close()
                    raise Failure("a cookie of no UTF-8 was taken")
                except websockets.InvalidStatusCode as status:
                    expect(status.status_code == 400, f"a cookie of no UTF-8 was answered {status.status_code}")
        renamed = await ask(ws, "set_display_name", "Ann")
        expect(renamed[M["result"]] is True, f"the sender was no longer answered: {renamed}")
        await ws.close()
    finally:
        servers.stop()
    entries = follower.new()
    cookies = [e for e in entries if e.get("refused") == "cookie"]
    expect(len(cookies) == 52, f"{len(cookies)} log lines for 52 connections of a bad cookie")
    surrogates = [e for e in entries if e.get("refused") == "text that is no Unicode"]
    expect(len(surrogates) == len(no_unicode), f"{len(surrogates)} log lines for {len(no_unicode)} requests of no Unicode")
    last_resort = [e for e in entries if "Error" in str(e.get("refused", ""))]
    expect(not last_resort, f"refused by the last resort: {last_resort[:3]}")
    expect(not any("Traceback" in line for line in servers.lines("err")),
           "a traceback on the terminal:\n" + "\n".join(servers.lines("err")[-20:]))


async def check_live_limits(folder):
    """The live servers' limits over the wire, each refusal the key of a text that says the wait.
    A second code for a contact within the rules' interval is refused ("code_too_soon_<s>"); ten wrong codes of
    one contact from one device (over its code and past it) lock that device's checks for an hour
    ("code_locked_3600"): the right code is refused then, but another device's check of a contact
    no account holds is not locked; the reset form's wrong codes the same, and of a registered
    contact they lock every device the account never signed in on. Five wrong passwords
    lock the log-in for 30 s ("login_locked_<s>"), but for the owner's own device; the owner's signed-in
    device gets a new code while a stranger's wrong ones lock the contact, and resets the password with it. A code asked by
    a device is good only on that device: another device's wrong guesses leave it good. New guests are never held off:
    60 in a moment, a registration among them, then one more after a restart all sign in."""
    state = os.path.join(folder, "state")
    refused = P.web["refused_text"]
    servers = LiveServers(folder, state, ["--code-seed", "5"])
    try:
        api, port = live_addresses(folder, servers)

        def form(role, headers=None, **values):
            return live_post(folder, api, live_form(role, **values), headers)

        def locked_by_wrong_codes(role, code, **values):
            """Ten wrong codes of the form: the tenth locks the contact's codes."""
            wrong = "000000" if code != "000000" else "111111"
            answers = [form(role, **values, ecode=wrong)[1] for _ in range(kept_accounts.CONTACT_FAILURES)]
            expect(answers == ["code_wrong"] * (kept_accounts.CONTACT_FAILURES - 1) + ["code_locked_3600"],
                   f"ten wrong codes of {role} were answered {answers}")
        # Registration: one code a minute; ten wrong checks lock the device's checks of the contact.
        expect(form("request_email_code", email="ann@example.org")[0] == P.web["success_text"], "no code was sent")
        code = servers.code_for("ann@example.org")
        answer = form("request_email_code", email="ann@example.org")
        expect(answer[0] == refused and says_wait(answer[1], "code_too_soon", INTERVAL), f"a second code within the interval: {answer}")
        locked_by_wrong_codes("register_by_email", code, email="ann@example.org", pw="pw", rdev="d")
        expect(form("register_by_email", email="ann@example.org", pw="pw", ecode=code, rdev="d") ==
               (refused, "code_locked_3600"), "the right code was taken from the device while its checks are locked")
        expect(form("register_by_email", email="ann@example.org", pw="pw", ecode="x", rdev="d-ann") ==
               (refused, "code_wrong"), "a stranger's wrong codes locked another device out of a new contact")
        # The reset form: the same count over a registered contact's codes.
        form("request_email_code", email="bob@example.org")
        code = servers.code_for("bob@example.org")
        expect(form("register_by_email", email="bob@example.org", pw="pw-bob", ecode=code, rdev="d-bob")[0] ==
               P.web["success_text"], "bob was not registered")
        answer = form("request_email_code", email="bob@example.org")
        expect(answer[0] == refused and says_wait(answer[1], "code_too_soon", INTERVAL),
               f"a reset code within the interval of the registration's: {answer}")
        locked_by_wrong_codes("reset_by_email", code, email="bob@example.org", pw="new", dev="d")
        expect(form("reset_by_email", email="bob@example.org", pw="new", ecode=code, dev="d-other") ==
               (refused, "code_locked_3600"), "a reset from a device Bob never signed in on was checked while locked")
        # The log-in lock-out says its wait.
        for _ in range(kept_accounts.FREE_FAILURES):
            form("login", user="bob@example.org", pw="wrong", ldev="d")
        answer = form("login", user="bob@example.org", pw="pw-bob", ldev="d")
        expect(answer[0] == refused and says_wait(answer[1], "login_locked", kept_accounts.LOCK_SECONDS),
               f"the lock-out's refusal does not say its wait: {answer}")
        # The lock-outs are a stranger's: Bob's own device still logs in, and his signed-in device
        # gets a new code, which resets his password.
        for _ in range(3):
            form("login", user="bob@example.org", pw="wrong", ldev="d")
        status, body = form("login", user="bob@example.org", pw="pw-bob", ldev="d-bob")
        expect(status == P.web["success_text"], f"Bob's own device was locked out: {body}")
        bearer = {P.web["credential_header"]: f"{P.web['credential_scheme']} {json.loads(body)[P.records['account']['account_text_5']]}"}
        expect(form("request_email_code", bearer, email="bob@example.org")[0] == P.web["success_text"],
               "Bob's signed-in device got no code while a stranger's wrong codes lock the contact")
        code = servers.code_for("bob@example.org", after=1)
        expect(form("reset_by_email", bearer, email="bob@example.org", pw="pw-bob-2", ecode=code, dev="d-bob")[0] ==
               P.web["success_text"], "Bob's own new code did not reset his password")
        # A code asked by a device: five wrong guesses from made-up devices leave it good there.
        expect(form("request_email_code", email="cat@example.org", dev="d-cat")[0] == P.web["success_text"], "no code for Cat")
        code = servers.code_for("cat@example.org")
        wrong = "000000" if code != "000000" else "111111"
        answers = [form("register_by_email", email="cat@example.org", pw="pw", ecode=wrong, rdev=f"d-made-up-{n}")[1]
                   for n in range(kept_accounts.CODE_TRIES)]
        expect(answers == ["code_wrong"] * kept_accounts.CODE_TRIES, f"the made-up devices' guesses were answered {answers}")
        expect(form("register_by_email", email="cat@example.org", pw="pw", ecode=code, rdev="d-other")[1] == "code_wrong",
               "Cat's code was taken from another device")
        expect(form("register_by_email", email="cat@example.org", pw="pw", ecode=code, rdev="d-cat")[0] ==
               P.web["success_text"], "a stranger's guesses spent the code Cat's device asked for")
        # New guests: 60 in a moment (more than a minute's of any window) all sign in, and a known
        # guest signs in to its own.
        for n in range(60):
            ws, _ = await live_guest(folder, servers, f"dev-{n}")
            await ws.close()  # at once: a client whose unread messages fill its queue takes no close
        again, _ = await live_guest(folder, servers, "dev-0")
        await again.close()
    finally:
        servers.stop()
    # After a restart, one more.
    servers = LiveServers(folder, state, ["--code-seed", "5"])
    try:
        late, _ = await live_guest(folder, servers, "dev-late")
        await late.close()
    finally:
        servers.stop()


async def check_live_seats(folder):
    """A battle's seats are their players' alone, against a hostile local client of the live
    servers. A guest's earlier connection, closed by its new one but not closed yet, pairs no
    battle of the guest with itself. A player's latest tickets of a room alone are good (a stream
    of rejoins keeps no more). Two guests paired into one battle each get a ticket of their own,
    and each is shown by its account's name, whatever name its connection claims. A connection that
    names a seated player's account with the room id, the other player's ticket, no ticket, a
    made-up one or its ticket cut short is refused in its opening handshake (403, one log line
    each), and the seated connection is neither closed nor displaced. Reports of fallen units and
    of the main units' ratios from the seat that is not the authority are left out (one log line
    each) and decide nothing. A stream of connections naming no seat, more than the server's bound
    and each left open unread by its client, is refused one by one and keeps no place: meanwhile
    the seated player's own new connection takes its seat (the earlier one closed 4004) and the
    authority with it; its report of the other's main unit fallen at once, when the first round
    has barely begun, is more than the field allows (one log line) and decides nothing; the
    other's leave decides the battle."""
    state = os.path.join(folder, "state")
    keys, ratio, removed = P.records["match"], P.match_client["report_hp_ratios"], P.match_client["report_removed_units"]
    servers = LiveServers(folder, state)
    follower = LogFollower(state)
    crowd, earlier = [], None
    try:
        # A guest's earlier connection searches and takes no close: the guest's new connection,
        # which closes it, searches alone, and is paired with the next player, not with itself.
        port = live_addresses(folder, servers)[1]
        earlier = stuck_client(folder, port, game_cookies(account="", credential="", device="dev-a"))
        earlier.sendall(masked_frame(json.dumps({T: P.game_client_types["start_matchmaking"], RID: 0, DATA: 1})))
        await wait_for_entry(follower, lambda e: e.get("got", {}).get(T) == P.game_client_types["start_matchmaking"],
                             "the earlier connection's search")
        (a, first), (b, second) = [await live_guest(folder, servers, device) for device in ("dev-a", "dev-b")]
        for rid, ws in enumerate((a, b)):
            await searched(ws, 1, rid)
        paired = await wait_for_entry(follower, lambda e: "paired" in e, "a pairing")
        expect(paired["paired"] == [first, second], f"paired {paired['paired']}, not {[first, second]}")
        (ticket_a, port), (ticket_b, _) = [ticket_of(await next_of(ws, P.type_of("room_pair"))) for ws in (a, b)]
        room = paired_room(state, [first, second])
        expect(ticket_a != ticket_b and room not in (ticket_a, ticket_b), f"the tickets {ticket_a}, {ticket_b} of {room}")
        # The second seat claims another name: the others see its account's.
        seats = [await connect(folder, port, match_cookies(account=n, name=name, ticket=t))
                 for n, name, t in ((first, first, ticket_a), (second, "Player 1", ticket_b))]
        for ws in seats:
            await next_of(ws, P.type_of("match_started"))
        names = [p[P.records["match_player"]["display_name"]] for p in (await next_record(seats[0]))[keys["players"]]]
        expect(names[:2] == [kept_accounts.default_name(first), kept_accounts.default_name(second)],
               f"the seats are shown as {names[:2]}")
        intruders = [(first, room), (first, ticket_b), (first, ""), (first, "x" * len(ticket_a)), (first, ticket_a[:-1]),
                     (second, ticket_a)]
        for account, ticket in intruders:
            try:
                await (await connect(folder, port, match_cookies(account=account, name="Mallory", ticket=ticket))).close()
                raise Failure(f"{account}'s seat was taken with the ticket {ticket!r}")
            except websockets.InvalidStatusCode as status:
                expect(status.status_code == 403, f"the ticket {ticket!r} was answered {status.status_code}")
        # The seats are as they were: the authority's next report reaches both.
        await send(seats[0], P.match_client["announce_selected_unit"]["type"],
                   data={P.match_client["announce_selected_unit"]["key"]: 0})
        for ws in seats:
            record = await next_record(ws, lambda r: keys["authority"] in r)
            expect(record[keys["authority"]] == first, f"after the intruders the authority is {record[keys['authority']]}")
        # The seat that is not the authority reports the authority's main unit fallen, and units gone.
        for data in ({ratio["key"]: [0, 10000]}, {removed["key"]: [0, 1, 2]}):
            await send(seats[1], ratio["type"], data=data)
            record = await next_record(seats[1])
            expect(hp_of(record, first) == 10000, f"the other seat's report {data} was taken: {record}")
        # A stream of rejoins: each one a new ticket, the latest ones alone good (the first one's
        # pairing refused past them).
        for rid in range(live_world.TICKETS_KEPT):
            await send(a, P.game_client_types["rejoin_battle"], 100 + rid, room)
            latest, _ = ticket_of(await next_of(a, P.type_of("room_pair")))
        try:
            await (await connect(folder, port, match_cookies(account=first, name=first, ticket=ticket_a))).close()
            raise Failure("the pairing's ticket is still good past the latest rejoins' tickets")
        except websockets.InvalidStatusCode as status:
            expect(status.status_code == 403, f"the pairing's ticket was answered {status.status_code}")
        intruders.append((first, ticket_a))
        # A stream of connections that name no seat, each left open unread by its client.
        crowd = [upgrade_request(folder, port, match_cookies(account=first, name="Mallory", ticket=f"x{n}"))
                 for n in range(local_servers.CONNECTIONS + 44)]
        again = await connect(folder, port, match_cookies(account=first, name=first, ticket=latest))
        record = await next_record(again, lambda r: keys["players"] in r)
        expect(keys["units"] in record, f"the player's new connection's first record {record}")
        await seats[0].wait_closed()
        expect(seats[0].close_code == P.close_codes["logged_in_elsewhere"], f"the earlier seat closed {seats[0].close_code}")
        answers = [answer_until_closed(tls) for tls in crowd]
        expect(all(answer.startswith(b"HTTP/1.1 403") for answer in answers), f"the stream was answered {set(answers)}")
        await next_record(again, lambda r: r == {keys["clock"]: ROUND})
        await send(again, ratio["type"], data={ratio["key"]: [10000, 0]})
        record = await next_record(again, lambda r: keys["player_numbers"] in r)
        expect(record[keys["authority"]] == first and hp_of(record, second) == 10000,
               f"the authority's implausible report counted: {record}")
        await send(b, P.game_client_types["leave_battle"])
        over = await next_of(again, P.type_of("match_over"))
        expect(results_of(over) == {first: (True, 10), second: (False, 0)}, f"the results {results_of(over)}")
        for ws in (a, b, again, seats[1]):
            await ws.close()
    finally:
        for tls in crowd + [earlier] * (earlier is not None):
            tls.close()
        servers.stop()
    entries = follower.new()
    refused = [e for e in entries if e.get("refused") == "ticket"]
    expect(len(refused) == len(intruders) + len(crowd), f"{len(refused)} refusals logged of {len(intruders) + len(crowd)}")
    ignored = [e for e in entries if "ignored_report" in e or "implausible_report" in e]
    expect([(e.get("ignored_report") or e["implausible_report"], e["player"], e["why"]) for e in ignored] ==
           [([ratio["key"]], second, "not_authority"), ([removed["key"]], second, "not_authority"),
            ([ratio["key"]], first, "fall")], f"the ignored reports logged: {ignored}")
    expect(not [e for e in entries if "let_go" in e or "connections" in e], "the stream took places of the bound")
    expect(not any(ticket in line for line in servers.lines() for ticket in (ticket_a, ticket_b)), "a ticket was logged")


def resident_megabytes(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) // 1024 for line in f if line.startswith("VmRSS"))


class Streams:
    """Clients that open connections at a port 64 at a time, each batch closed once the next one
    is open: plain TCP connections that send nothing, or TLS ones that send the WebSocket upgrade
    without a cookie and read nothing more."""

    def __init__(self, folder, port, kinds):
        self.folder, self.port, self.running = folder, port, threading.Event()
        self.threads = [threading.Thread(target=self.stream, args=(kind,), daemon=True) for kind in kinds]
        self.opened = 0

    def connection(self, kind):
        raw = socket.create_connection(("127.0.0.1", self.port), timeout=LIMIT)
        if kind == "tcp":
            return raw
        tls = client_context(self.folder).wrap_socket(raw, server_hostname="127.0.0.1")
        key = base64.b64encode(os.urandom(16)).decode()
        tls.sendall((f"GET / HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                     f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        return tls

    def stream(self, kind):
        batch = []
        while self.running.is_set():
            fresh = []
            for _ in range(64):
                try:
                    fresh.append(self.connection(kind))
                except OSError:
                    pass  # refused or cut off: the next one comes
            for connection in batch:
                connection.close()
            batch = fresh
            self.opened += len(fresh)
        for connection in batch:
            connection.close()

    def __enter__(self):
        self.running.set()
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *exc):
        self.running.clear()
        for thread in self.threads:
            thread.join(LIMIT)


async def check_live_crowds(folder):
    """Crowds at the live game server. While clients stream connections at it, 64 at a time (four
    of plain TCP connections that send nothing, four of TLS handshakes and WebSocket upgrades
    without a cookie), every one of twenty sign-ins completes and the servers' resident size
    stays within 120 MB of its start (a connection costs its socket until it sends a byte; those
    the server closes are let go first). 256 guests sign in: past the bound of the signed-in
    ones, each lets the guest quiet longest go (told why by an error answer, then a normal close;
    one log line each); one let go, signing in again, gets in and lets the next quietest go; an
    account with a contact still signs in; a third account signing in on one device closes the
    first of them (4004)."""
    state = os.path.join(folder, "state")
    os.makedirs(state, mode=0o700)
    book = kept_accounts.Accounts(state)
    with book.change() as changed:
        guests = [book.create(device=kept_accounts.device_digest(f"crowd-{n}")) for n in range(256)]
        owners = [book.create(device=kept_accounts.device_digest("shared"), email=f"o{n}@example.org",
                              tokens=[kept_accounts.token_hash(f"token-{n}")]) for n in range(3)]
        for account_id in guests + owners:
            changed.mark(account_id)
    book.close()
    servers = LiveServers(folder, state)
    follower = LogFollower(state)
    try:
        port = live_addresses(folder, servers)[1]
        start = resident_megabytes(servers.process.pid)
        with Streams(folder, port, ["tcp"] * 4 + ["upgrade"] * 4) as streams:
            signed_in, largest = 0, start
            for n in range(20):
                try:
                    ws, _ = await live_guest(folder, servers, f"crowd-{n}")
                    await ws.close()
                    signed_in += 1
                except (OSError, asyncio.TimeoutError, websockets.WebSocketException):
                    pass  # counted below
                largest = max(largest, resident_megabytes(servers.process.pid))
        expect(signed_in == 20 and streams.opened > 0, f"{signed_in} of 20 sign-ins beside the streams")
        expect(largest - start < 120, f"the streams took the servers from {start} MB to {largest} MB")
        # 256 guests sign in, each reading what it is sent: past the bound of those signed in, each
        # lets the quietest go; one let go, told why, signs in again and lets the next one go; an
        # account with a contact gets in.
        crowd = []
        for at in range(0, len(guests), 32):
            crowd += await asyncio.gather(*(live_sign_in(folder, servers, f"crowd-{n}") for n in range(at, at + 32)))
        readers = [asyncio.ensure_future(read_until_closed(ws)) for ws, _ in crowd]
        past = len(guests) - live_game.SIGNED_IN
        full = lambda e: e.get("let_go") == "the server is full"  # noqa: E731
        await wait_for_entry(follower, lambda e: len([f for f in follower.entries if full(f)]) >= past, "the guests let go")
        first = next(n for n, (_, record) in enumerate(crowd)
                     if record[P.records["player"]["account_id"]] == next(e for e in follower.entries if full(e))["account"])
        expect(await readers[first] == P.close_codes["normal"], "the guest let go was closed otherwise")
        expect(crowd[first][0].__dict__.get("told") == "server_full_let_go", "the guest let go was not told why")
        again = await connect(folder, port, game_cookies(account="", credential="", device=f"crowd-{first}"))
        expect((await live_receive(again))[M["type"]] == P.type_of("ready"), "the guest let go could not sign in again")
        await wait_for_entry(follower, lambda e: len([f for f in follower.entries if full(f)]) > past,
                             "the next guest let go")
        crowd.append((again, None))
        owner = await connect(folder, port, game_cookies(account=owners[0], credential="token-0", device="shared"))
        expect((await live_receive(owner))[M["type"]] == P.type_of("ready"), "the account with a contact was refused")
        others = [await connect(folder, port, game_cookies(account=owners[n], credential=f"token-{n}", device="shared"))
                  for n in (1, 2)]
        for ws in others:
            await live_receive(ws)
        await owner.wait_closed()
        expect(owner.close_code == P.close_codes["logged_in_elsewhere"], f"a device's third account closed {owner.close_code}")
        for ws in others + [ws for ws, _ in crowd]:
            await ws.close()
        for reader in readers:
            reader.cancel()
    finally:
        servers.stop()


async def read_until_closed(ws):
    """Reads everything the connection is sent (the last error answer's key kept as ws.told); its
    close code once it closes."""
    try:
        async for text in ws:
            message = json.loads(text)
            if M["error_key"] in message:
                ws.__dict__["told"] = message[M["error_key"]]
    except websockets.ConnectionClosed:
        pass
    return ws.close_code


# --- the checks by name ---------------------------------------------------------------------------

CHECKS = {"login": check_login, "requests": check_requests, "match": check_match, "delta": check_delta, "clock": check_clock,
          "game-faults": check_game_faults, "match-faults": check_match_faults, "closes": check_closes,
          "web": check_web, "repeatable": check_repeatable, "live": check_live, "live-match": check_live_match,
          "live-stopped": check_live_stopped,
          "live-presence": check_live_presence, "live-room": check_live_room, "live-friends": check_live_friends,
          "live-accounts": check_live_accounts, "live-stalls": check_live_stalls,
          "live-malformed": check_live_malformed, "live-limits": check_live_limits,
          "live-seats": check_live_seats, "live-invitations": check_live_invitations, "live-crowds": check_live_crowds}


def main():
    name, folder = sys.argv[1], sys.argv[2]
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    CERTS[folder] = make_certificates(folder)
    check = CHECKS[name]
    try:
        result = check(folder)
        if asyncio.iscoroutine(result):
            asyncio.run(result)
    except Failure as failure:
        print(f"{name}: {failure}")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
