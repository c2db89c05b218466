#!/usr/bin/python3
"""Writes the seed inputs of the game's outside-input fuzz corpora (GameInputFuzzEntries.h):

- server_message_corpus: a selector byte (0 game server, 1 match server), then a message text;
  every message the loopback game and match servers send for each scenario under
  tests/peers/scenarios (built by the peer's own code, so the seeds follow the protocol sheet),
  their fault texts, and a few damaged forms;
- stored_table_corpus: a selector byte (the table's place in the cache order), then the table's
  text as the sheet's tool writes it, and damaged forms of it;
- stored_preferences_corpus: preference files holding the sheet's preference keys and tables;
- remote_record_corpus: a selector byte (odd: applied as received, even: as stored), then a
  remote configuration record keyed by the sheet.

Hand-made cases first, then cases from a fixed random sequence, so that the seeds are the same
on every run.

    /usr/bin/python3 make_seeds.py   # rewrites the four corpora's seed-* files
"""
import asyncio
import json
import os
import random
import sys
import types

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "LocalServers"))
sys.path.insert(0, os.path.join(ROOT, "tools", "GameContent"))
import game_content  # noqa: E402
import ws_peer  # noqa: E402

SCENARIOS = os.path.join(ROOT, "tests", "peers", "scenarios")
SHEET = os.path.join(ROOT, "Game", "Content")


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        if name.startswith("seed-"):
            os.remove(os.path.join(path, name))
    unique = []
    for seed in seeds:
        seed = seed if isinstance(seed, bytes) else seed.encode("utf-8")
        if seed not in unique:
            unique.append(seed)
    for i, seed in enumerate(unique):
        with open(os.path.join(path, "seed-%03d" % i), "wb") as out:
            out.write(seed)


class Collector:
    """A stand-in connection that keeps what the peer sends it."""

    def __init__(self, cookies):
        self.number, self.closed, self.cookies, self.sent = 1, False, cookies, []

    async def write_frame(self, fin, opcode, data):
        self.sent.append(data)

    async def send(self, data):
        self.sent.append(data)


def peer_texts(role, scenario):
    """Every text the peer of the role sends for the scenario: its opening messages and each
    step's actions (closing and dropping faults left out)."""
    options = types.SimpleNamespace(role=role, scenario=scenario, sheet=None, log=None, match_url="wss://127.0.0.1:1/match")
    peer = ws_peer.Peer(options)
    proto = peer.proto
    cookies = {proto.match_cookies["account_id"]: "A1", proto.match_cookies["display_name"]: "Ann"} if role == "match" else {}
    conn = Collector(cookies)

    async def send(ws, message):
        ws.sent.append(message if isinstance(message, (str, bytes)) else json.dumps(message, ensure_ascii=False))

    peer.send = send

    async def run():
        peer.connections.append(conn)
        peer.scenario.setdefault("match", {})["rounds"] = "cued"
        await peer.on_open(conn)
        for step in peer.steps:
            for action in step.get("do", []):
                if action.get("fault") in ("drop", "close", "silence", "refuse_reconnects", "late_reply") or "stop" in action:
                    continue
                try:
                    await peer.run_action(action, conn, {})
                except (KeyError, ValueError, TypeError):
                    pass  # an action of the other role

    asyncio.run(run())
    return conn.sent


def server_message_seeds(rng):
    seeds = []
    for name in sorted(os.listdir(SCENARIOS)):
        path = os.path.join(SCENARIOS, name)
        for selector, role in ((b"\x00", "game"), (b"\x01", "match")):
            for text in peer_texts(role, path):
                text = text if isinstance(text, bytes) else text.encode("utf-8")
                if len(text) <= 4096:
                    seeds.append(selector + text)
    # Damaged forms of some of them: cut short, a member's type changed, nested deep.
    picked = rng.sample(seeds, min(24, len(seeds)))
    for seed in picked:
        seeds.append(seed[: rng.randint(1, len(seed))])
    for seed in picked[:12]:
        try:
            message = json.loads(seed[1:])
        except ValueError:
            continue
        if isinstance(message, dict) and message:
            key = rng.choice(sorted(message))
            message[key] = rng.choice([None, "x", -1, 2 ** 40, [1, "a"], {"k": 1}, True, 1.5])
            seeds.append(seed[:1] + json.dumps(message).encode("utf-8"))
    return seeds


def sheet_tables():
    sheet = game_content.load(SHEET)
    by_name = {t["name"]: t for t in sheet["tables"]["tables"]}
    return [(name, game_content.table_text(by_name[name])) for name in sheet["tables"]["cache_order"]]


def stored_table_seeds(rng):
    seeds = []
    tables = sheet_tables()
    for index, (_, text) in enumerate(tables):
        lines = text.split("\n")
        seeds.append(bytes([index]) + text.encode("utf-8"))
        seeds.append(bytes([index]) + lines[0].encode("utf-8"))
        seeds.append(bytes([index]))
        # A row with a field too many, one too few, a number out of range, a text for a number.
        if len(lines) > 1:
            row = lines[1].split(",")
            for damaged in (row + ["9"], row[:-1], ["99999999999"] + row[1:], ["x"] + row[1:], ["-1e39"] * len(row),
                            ["nan"] * len(row), ["\"" + row[0]] + row[1:]):
                seeds.append(bytes([index]) + "\n".join([lines[0], ",".join(damaged)] + lines[2:]).encode("utf-8"))
        for _ in range(3):
            cut = rng.randint(0, len(text))
            seeds.append(bytes([index]) + text[:cut].encode("utf-8"))
    return seeds


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "\\r").replace("\0", "\\0")


def preference_file(entries):
    lines = ["velto preferences 1"]
    for code, key, value in entries:
        lines.append("%s\t%s\t%s" % (code, escape(key), escape(value)))
    return "\n".join(lines) + "\n"


def stored_preferences_seeds(rng):
    sheet = game_content.load(SHEET)
    keys = [k["key"].replace("{}", "1") for k in sheet["preferences"]["keys"]]
    tables = sheet_tables()
    table_key = next(k["key"] for k in sheet["preferences"]["keys"] if k["role"] == "table_text")
    remote_key = next(k["key"] for k in sheet["preferences"]["keys"] if k["role"] == "remote_record")
    record = {k["role"]: k["key"] for k in sheet["protocol"]["remote_config"]["record"]}
    seeds = [
        "", "velto preferences 1\n", "velto preferences 2\ns\tname\tAnn\n", "not a preference file",
        preference_file([("s", table_key.replace("{}", name), text) for name, text in tables]),
        preference_file([("s", remote_key, json.dumps({record["version"]: "9.9", record["fourth"]: 3}))]),
        preference_file([("i", k, "1") for k in keys]),
        preference_file([("s", k, "x") for k in keys]),
        preference_file([("f", k, "1e39") for k in keys] + [("d", k + "d", "nan") for k in keys]),
        preference_file([("q", k, "9223372036854775807") for k in keys]),
        preference_file([("c", k, "-128") for k in keys]),
        "velto preferences 1\nz\tkey\tvalue\ns\tbad\\q\tvalue\ns\tonly-two\ni\tn\t\ni\tn\t2147483648\n",
        "velto preferences 1\ns\tk\tv",  # no last line feed
        "velto preferences 1\r\ns\tk\tv\r\n",
    ]
    codes = "iqcfds"
    values = ["", "0", "1", "-1", "2147483647", "1.5", "inf", "x", "\u4e2d", "\\", "2026-12-19 12:00:00", "{}", "[1"]
    for _ in range(12):
        entries = [(rng.choice(codes), rng.choice(keys + ["", "k\tk"]), rng.choice(values)) for _ in range(rng.randint(1, 12))]
        text = preference_file(entries)
        if rng.random() < 0.3:
            text = text[: rng.randint(0, len(text))]
        seeds.append(text)
    return seeds


def remote_record_seeds(rng):
    sheet = game_content.load(SHEET)
    rc = {k["role"]: k["key"] for k in sheet["protocol"]["remote_config"]["record"]}
    full = {rc["version"]: "1.2", rc["second"]: "notice", rc["third"]: "share", rc["fourth"]: 3, rc["fifth"]: "help",
            rc["update_address"]: "https://127.0.0.1:1/u", rc["special_address"]: "https://127.0.0.1:1/s"}
    records = [json.dumps(full), "{}", "null", "[]", "\"text\"", "{" * 300, json.dumps({rc["fourth"]: "12"}),
               json.dumps({rc["fourth"]: 2 ** 40}), json.dumps({rc["fourth"]: -2 ** 31 - 1}), json.dumps({rc["fourth"]: 1.5e300}),
               json.dumps({rc["fourth"]: "0x10"}), json.dumps({rc["version"]: None, rc["second"]: [1], rc["third"]: {"a": 1}}),
               json.dumps({k: "" for k in rc.values()}), "{\"%s\":\"" % rc["version"]]
    for _ in range(10):
        record = {rng.choice(list(rc.values()) + ["x"]): rng.choice(["", "1", "-7", "1e9", 7, 1.25, None, True, [], {"a": "b"}])
                  for _ in range(rng.randint(0, 8))}
        text = json.dumps(record)
        if rng.random() < 0.3:
            text = text[: rng.randint(0, len(text))]
        records.append(text)
    return [b"\x01" + r.encode("utf-8") for r in records] + [b"\x00" + r.encode("utf-8") for r in records]


def main():
    rng = random.Random(20261230)
    write("server_message_corpus", server_message_seeds(rng))
    write("stored_table_corpus", stored_table_seeds(rng))
    write("stored_preferences_corpus", stored_preferences_seeds(rng))
    write("remote_record_corpus", remote_record_seeds(rng))


if __name__ == "__main__":
    main()
