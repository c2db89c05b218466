#!/usr/bin/env python3
"""The match-fault corpus (match_fault_corpus.json) with the sheet's keys.

    match_fault_corpus.py --sheet DIR --out FILE

writes one match-state record a line, as the wire carries it, for the battle synchronisation's
tests; the loopback match server sends the same records on its "corpus" fault. A role the sheet
lacks stops the tool, as it stops the peers.
"""

import argparse
import base64
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from protocol_sheet import Protocol, pack_unit  # noqa: E402

CORPUS = os.path.join(HERE, "match_fault_corpus.json")

# The record kinds of the nested members, by the member's role.
NESTED = {"players": "match_player", "results": "result"}


def keyed(proto, kind, values):
    """A record by roles -> by the sheet's keys; a value of the wrong shape is kept as it is."""
    if not isinstance(values, dict):
        return values
    keys = proto.records[kind]
    out = {}
    for role, value in values.items():
        if role not in keys:
            raise KeyError(f"the {kind} record has no role {role!r}")
        if kind == "match" and role in NESTED and isinstance(value, list):
            value = [keyed(proto, NESTED[role], v) for v in value]
        elif kind == "match" and role == "player_numbers" and isinstance(value, dict):
            value = {name: keyed(proto, "player_numbers", v) for name, v in value.items()}
        elif kind == "match_player" and role == "main_unit":
            value = keyed(proto, "match_main_unit", value)
        out[keys[role]] = value
    return out


def records(proto):
    """The corpus's match-state records with the sheet's keys, in the corpus's order."""
    with open(CORPUS, encoding="utf-8") as f:
        corpus = json.load(f)
    out = []
    for entry in corpus["records"]:
        if "record" in entry:
            out.append(keyed(proto, "match", entry["record"]))
        elif "raw" in entry:
            out.append(entry["raw"])  # members no role names: kept as written
        else:
            s = entry["snapshot"]
            units = b"".join(struct.pack("<I", pack_unit(s["first_serial"] + i, s["unit_type_id"], s["kind"]))
                             for i in range(s["count"]))
            out.append(keyed(proto, "match", {"units": base64.b64encode(units).decode("ascii")}))
    return out


def main():
    parser = argparse.ArgumentParser(description="Writes the match-fault corpus with the sheet's keys.")
    parser.add_argument("--sheet", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    lines = [json.dumps(r, sort_keys=True, allow_nan=False) for r in records(Protocol(args.sheet))]
    with open(args.out, "w", encoding="utf-8", newline="") as f:
        f.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
