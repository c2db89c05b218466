#!/usr/bin/env python3
"""Prints one table of benchmark-to-peer ratios from Google Benchmark JSON files.

bench_table.py PEERS RESULTS_DIR

PEERS is bench/peers.txt; RESULTS_DIR holds one <Program>.json per benchmark program, written
with repetitions and aggregates. Each benchmark is quoted by the median of its repetitions.
The table is printed and also written as summary.txt and summary.json into RESULTS_DIR.
"""

import json
import os
import re
import sys


def read_peers(path):
    rows = []
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            parts = [p.strip() for p in re.split(r"\s\|\s", line, maxsplit=4)]
            if len(parts) < 4:
                sys.exit(f"{path}:{number}: expected 'program | benchmark | peer | target [| note]'")
            parts += [""] * (5 - len(parts))
            program, ours, peer, target, note = parts[:5]
            # "2 floor": a rule named in the note keeps the ratio above the target. "250 ns/item": the
            # benchmark's own time per item (from items_per_second) is the target, not the ratio;
            # "250 ns/item floor": the same, kept above it by a rule named in the note.
            words = target.split()
            per_item = len(words) >= 2 and words[1] == "ns/item"
            floor = words[1 + per_item:] == ["floor"]
            if floor and not note:
                sys.exit(f"{path}:{number}: a floor target needs a note naming the rule")
            target_value = None
            if words not in ([], ["-"]):
                try:
                    if len(words) != 1 + floor + per_item:
                        raise ValueError
                    target_value = float(words[0])
                except ValueError:
                    sys.exit(f"{path}:{number}: target '{target}' is not '-' or a number, then 'ns/item' "
                             "and/or 'floor'")
            rows.append((program, re.compile(ours), peer, (target_value, floor, per_item), note))
    return rows


def read_medians(path):
    """Median time in nanoseconds of every benchmark run name of one program's JSON."""
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
    scale = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
    medians = {}
    for entry in data.get("benchmarks", []):
        if entry.get("run_type") != "aggregate" or entry.get("aggregate_name") != "median":
            continue
        name = entry["run_name"]
        real = "/real_time" in name
        value = entry["real_time" if real else "cpu_time"] * scale[entry.get("time_unit", "ns")]
        items = entry.get("items_per_second")
        medians[name] = (value, "real" if real else "cpu", entry.get("repetitions", 0),
                         1e9 / items if items else None)
    return medians


def format_time(ns):
    for unit, factor in (("s", 1e9), ("ms", 1e6), ("us", 1e3)):
        if ns >= factor:
            return f"{ns / factor:.3g} {unit}"
    return f"{ns:.3g} ns"


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    peers, results = sys.argv[1], sys.argv[2]
    rows = read_peers(peers)
    programs = {}
    for program in sorted({r[0] for r in rows}):
        path = os.path.join(results, program + ".json")
        if os.path.exists(path):
            try:
                programs[program] = read_medians(path)
            except (OSError, ValueError, KeyError) as error:
                print(f"{program}: unreadable results ({error})", file=sys.stderr)

    table = []
    for program, ours, peer_template, (target, floor, per_item), note in rows:
        medians = programs.get(program)
        if medians is None:
            table.append(dict(program=program, benchmark=ours.pattern, peer=peer_template, status="not run",
                              note=note))
            continue
        for name, (value, clock, repetitions, item_ns) in medians.items():
            match = ours.fullmatch(name)
            if not match:
                continue
            peer = match.expand(peer_template)
            if peer not in medians:
                table.append(dict(program=program, benchmark=name, peer=peer, status="no peer", note=note))
                continue
            peer_value = medians[peer][0]
            ratio = value / peer_value if peer_value > 0 else float("inf")
            if target is None:
                status = ""
            elif per_item:
                if item_ns is None:
                    status = "no items_per_second"
                else:
                    if item_ns < target:
                        status = f"met, {item_ns:.0f} ns/item"
                    elif floor:
                        status = f"floor set by a rule, {item_ns:.0f} ns/item, {item_ns - target:.0f} ns over the target"
                    else:
                        status = f"MISSED, {item_ns:.0f} ns/item"
            elif ratio <= target:
                status = "met"
            elif floor:
                status = f"floor set by a rule, {ratio / target:.2f}x the target"
            else:
                status = "MISSED"
            table.append(dict(program=program, benchmark=name, peer=peer, ours_ns=value, peer_ns=peer_value,
                              ratio=ratio, target=target, per_item=per_item, item_ns=item_ns, clock=clock,
                              repetitions=repetitions, status=status, note=note))

    header = ("benchmark", "peer", "ours", "peer time", "ratio", "target", "")
    lines = []
    for row in table:
        if "ratio" not in row:
            lines.append((f"{row['program']}: {row['benchmark']}", row["peer"], "", "", "", "", row["status"]))
            continue
        if row["target"] is None:
            target = ""
        elif row["per_item"]:
            target = f"< {row['target']:g} ns/item"
        else:
            target = f"<= {row['target']:g}"
        status = row["status"] + (f" ({row['note']})" if row["note"] else "")
        lines.append((f"{row['program']}: {row['benchmark']}", row["peer"], format_time(row["ours_ns"]),
                      format_time(row["peer_ns"]), f"{row['ratio']:.2f}x", target, status))
    widths = [max(len(str(line[i])) for line in [header] + lines) for i in range(len(header) - 1)]
    text = []
    for line in [header] + lines:
        cells = [str(cell).ljust(width) for cell, width in zip(line, widths)]
        text.append("  ".join(cells + [str(line[-1])]).rstrip())
    repetitions = sorted({row["repetitions"] for row in table if "repetitions" in row})
    text.append("")
    text.append(f"Medians of {', '.join(map(str, repetitions)) or '?'} repetitions; CPU time, or real time "
                "where the name says real_time. Ratio = ours / peer. \"floor set by a rule\": the note names "
                "the rule that keeps the ratio above its target, and a row of its own shows what it costs.")
    output = "\n".join(text) + "\n"
    sys.stdout.write(output)
    with open(os.path.join(results, "summary.txt"), "w", encoding="utf-8") as f:
        f.write(output)
    with open(os.path.join(results, "summary.json"), "w", encoding="utf-8") as f:
        json.dump(table, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
