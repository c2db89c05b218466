#!/usr/bin/env python3
"""Writes the seed inputs of the services' fuzz corpora: table updates (the JSON text of a
game-server table record; ServicesFuzzEntries.h, FuzzServerUpdate) and account records (the
JSON text of the web service's account record; FuzzAccountJson), hand-made cases first, then
cases from a fixed random sequence, so that the seeds are the same on every run. Table names and
record keys are read from the game content sheet.

    python3 make_seeds.py   # rewrites server_update_corpus/seed-* and account_json_corpus/seed-*
"""
import json
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))
SHEET = os.path.join(HERE, "..", "..", "..", "..", "Game", "Content")


def write(folder, seeds):
    path = os.path.join(HERE, folder)
    os.makedirs(path, exist_ok=True)
    for name in os.listdir(path):
        if name.startswith("seed-"):
            os.remove(os.path.join(path, name))
    for i, seed in enumerate(seeds):
        with open(os.path.join(path, "seed-%03d" % i), "wb") as out:
            out.write(seed if isinstance(seed, bytes) else seed.encode("utf-8"))


def main():
    tables = json.load(open(os.path.join(SHEET, "tables.json")))["cache_order"]
    protocol = json.load(open(os.path.join(SHEET, "protocol.json")))
    account = [k["key"] for k in protocol["records"]["account"]]
    rng = random.Random(20261228)
    updates = [
        "{}", "null", "[]", "\"text\"", "{\"%s\":\"a,b\\n1,2\"}" % tables[0],
        json.dumps({t: "id,v\n%d,1" % i for i, t in enumerate(tables)}),
        json.dumps({"Unknown": "x", tables[1]: "k,v"}),
        json.dumps({tables[2]: 7, tables[3]: "ok"}),
        json.dumps({tables[4]: None}), json.dumps({tables[5]: {"nested": [1, 2]}}),
        "{\"%s\":\"unterminated" % tables[6], "{\"%s\":\"\\ud800\"}" % tables[7], "{" * 600 + "}" * 600,
    ]
    for _ in range(12):
        record = {}
        for _ in range(rng.randint(0, 10)):
            name = rng.choice(tables + ["", "x" * rng.randint(1, 40)])
            record[name] = rng.choice(["", "a,b", rng.randint(-5, 5), None, True, [1], "\u4e2d\u6587"])
        text = json.dumps(record)
        if rng.random() < 0.3:
            text = text[: rng.randint(0, len(text))]
        updates.append(text)
    records = [
        "", "{}", "null", "[]", "not json", json.dumps(dict(zip(account, ["1", "tok", "dev", "a@b.org", "139"]))),
        json.dumps({account[0]: 5, account[1]: None}), json.dumps({account[4]: ["x"]}), "{\"%s\":\"" % account[1],
        json.dumps({"unrelated": "x"}), "{" * 300,
    ]
    for _ in range(12):
        record = {rng.choice(account + ["other"]): rng.choice(["", "s3cret", 12, None, {"a": 1}, "\u00e9"]) for _ in range(rng.randint(0, 6))}
        text = json.dumps(record)
        if rng.random() < 0.3:
            text = text[: rng.randint(0, len(text))]
        records.append(text)
    write("server_update_corpus", updates)
    write("account_json_corpus", records)
    write("remote_input_corpus", remote_seeds(protocol, rng))


def remote_seeds(protocol, rng):
    """Remote replies (FuzzRemoteInput): a selector byte, then the text."""
    rc = {k["role"]: k["key"] for k in protocol["remote_config"]["record"]}
    promo = {k["role"]: k["key"] for k in protocol["promotion_record"]}
    reply = {k["role"]: k["key"] for k in protocol["store_lookup"]["reply"]}
    image, link = "https://127.0.0.1:1/p.png", "https://127.0.0.1:1/go"
    records = ["", "{}", "null", "[]", "{" * 400, json.dumps({rc["version"]: "1.2", rc["fourth"]: 2 ** 40, rc["third"]: 3}),
               json.dumps({rc["promotion"]: {promo["image_address"]: image, promo["link_address"]: link, promo["interval_minutes"]: "0"}}),
               json.dumps({rc["promotion"]: json.dumps({promo["image_address"]: image, promo["link_address"]: link})}),
               json.dumps({rc["update_address"]: None, rc["special_address"]: ["x"]})]
    promotions = ["", "{}", "nonsense", json.dumps({promo["image_address"]: image, promo["link_address"]: link, promo["interval_minutes"]: "-5"}),
                  json.dumps({promo["image_address"]: 1, promo["link_address"]: link}), json.dumps({promo["interval_minutes"]: "99999999999999"})]
    lookups = ["", "{}", json.dumps({reply["results"]: []}), json.dumps({reply["results"]: [{reply["identifier"]: 2 ** 70}]}),
               json.dumps({reply["results"]: [{reply["identifier"]: "x/../y", reply["version"]: 3}]}), "[" * 500]
    versions = ["1.2\n1.2.0", "1.3\n1.2.9", "\n", "1.2.3.4.5\n1", "99999999999.1\n1.1", "1.-1\n1.1", "1.2"]
    seeds = [chr(0) + t for t in records] + [chr(1) + t for t in promotions] + [chr(2) + t for t in lookups] + [chr(3) + t for t in versions]
    for _ in range(8):
        text = json.dumps({rng.choice(list(rc.values()) + ["x"]): rng.choice(["", "1", 7, None, [1], {"a": "b"}]) for _ in range(rng.randint(0, 6))})
        seeds.append(chr(rng.randint(0, 3)) + text[: rng.randint(0, len(text))])
    return seeds


if __name__ == "__main__":
    main()
