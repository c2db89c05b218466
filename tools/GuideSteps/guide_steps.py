#!/usr/bin/env python3
"""The guided battles' step tables: checking them and writing them into a C++ header.

    guide_steps.py check <GuideSteps.json> <localisation.json>
    guide_steps.py header <GuideSteps.json> <localisation.json> <out.h>

Every failure names the guide, the step and the operation and ends with exit status 1, so the
build stops on an unknown operation, a wrong argument, a hint key the localisation sheet lacks, a
handler or delayed call the guide does not name, a step name used twice, or a step that a tap or
the Next call moves on without a next step of the guide.
"""

import json
import re
import sys


class TableError(Exception):
    pass


TARGETS = ["play_button", "card", "nameplate", "clock_gauge", "counter_label"]

# Operation name -> its argument kinds, in order.
OPERATIONS = {
    "hint": ["number", "number", "pivot", "key"],
    "tap": [],
    "tap_with": ["handler"],
    "mask": [("dimmed", "clear")],
    "halt": [],
    "run": [],
    "camera_mode": [(0, 1)],
    "camera_on": [(1, 2)],
    "start_battle": ["integer"],
    "skip_button": [("on", "off")],
    "listen": ["event", "handler"],
    "unlisten": ["event", "handler"],
    "unlisten_all": ["event"],
    "delay": ["seconds", "call"],
    "markers": ["markers"],
    "pointer_spot": ["target", "integer"],
    "lift": ["target", "integer"],
    "restore_lifted": ["target", "integer"],
    "reactivate": [],
    "weaken_opponent": [],
    "hide_details": [],
    "second_spot": ["target", "integer"],
    "frame_under_hint": ["target", "integer", "number", "number"],
    "spot_local": ["target", "integer"],
    "wait_timer": ["seconds"],
    "finish": [],
}
PIVOTS = range(0, 9)


def camel(name):
    return "".join(part[:1].upper() + part[1:] for part in name.split("_"))


def load(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except OSError as e:
        raise TableError(f"{path}: cannot be read: {e.strerror}")
    except json.JSONDecodeError as e:
        raise TableError(f"{path}: malformed at line {e.lineno} column {e.colno}: {e.msg}")


def localisation_keys(path):
    return {t.get("key") for t in load(path).get("texts", [])}


def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def check_argument(kind, value, guide, where, keys):
    if isinstance(kind, tuple):
        return value in kind
    if kind in ("number", "seconds"):
        return is_number(value) and (kind == "number" or value >= 0)
    if kind in ("integer", "event"):
        return isinstance(value, int) and not isinstance(value, bool)
    if kind == "pivot":
        return isinstance(value, int) and value in PIVOTS
    if kind == "key":
        if value not in keys:
            raise TableError(f"{where}: the hint key \"{value}\" is not in the localisation sheet")
        return True
    if kind == "handler":
        return value in guide["handlers"]
    if kind == "call":
        return value in guide["calls"]
    if kind == "target":
        return value in TARGETS
    if kind == "markers":
        if not isinstance(value, list) or not value:
            return False
        for m in value:
            if not (isinstance(m, list) and len(m) == 7 and m[0] in TARGETS and isinstance(m[1], int)
                    and all(is_number(x) for x in m[2:])):
                return False
        return True
    return False


def check(table, keys):
    """The guides of the table, each checked; raises TableError naming the first fault."""
    guides = table.get("guides")
    if not isinstance(guides, list) or not guides:
        raise TableError("GuideSteps.json: no guides")
    ids = set()
    for guide in guides:
        gid = guide.get("id")
        if gid in ids:
            raise TableError(f"guide {gid}: listed twice")
        ids.add(gid)
        if guide.get("handlers", [None])[0] != "OnTap":
            raise TableError(f"guide {gid}: the first handler is not OnTap (the tap that SetState stops)")
        for field in ("table", "steps_enum", "exit_steps", "entry_steps", "handlers", "calls", "steps"):
            if field not in guide:
                raise TableError(f"guide {gid}: no \"{field}\"")
        seen = set()
        names = {"Stopped"}
        for row in guide["steps"]:
            step = row.get("step")
            if not isinstance(step, int) or step in seen or step == -1:
                raise TableError(f"guide {gid}: step {step!r} is not a new integer")
            seen.add(step)
            name = row.get("name")
            if not isinstance(name, str) or not re.fullmatch(r"[A-Z][A-Za-z0-9]*", name) or name in names:
                raise TableError(f"guide {gid} step {step}: the name {name!r} is not a new CamelCase name")
            names.add(name)
            for part in ("entry", "exit"):
                for i, op in enumerate(row.get(part, [])):
                    where = f"guide {gid} step {step} {part}[{i}]"
                    if not isinstance(op, list) or not op or op[0] not in OPERATIONS:
                        raise TableError(f"{where}: unknown operation {op!r}")
                    kinds = OPERATIONS[op[0]]
                    if len(op) - 1 != len(kinds):
                        raise TableError(f"{where}: \"{op[0]}\" takes {len(kinds)} arguments, not {len(op) - 1}")
                    for kind, value in zip(kinds, op[1:]):
                        if not check_argument(kind, value, guide, where, keys):
                            raise TableError(f"{where}: \"{op[0]}\" argument {value!r} is not a {kind}")
        for row in guide["steps"]:
            # A tap or the Next call moves the guide on to its step's next: a step that waits for
            # either names one, and a next is a step of the guide.
            advancing = [op for op in row.get("entry", []) if op[0] == "tap" or (op[0] == "delay" and op[2] == "Next")]
            if "next" in row and row["next"] not in names - {"Stopped"}:
                raise TableError(f"guide {gid} step {row['step']}: the next step {row['next']!r} is not a step of the guide")
            if advancing and "next" not in row:
                raise TableError(f"guide {gid} step {row['step']}: \"{advancing[0][0]}\" moves on, but the step names no next step")
        lo, hi = guide["exit_steps"]
        for row in guide["steps"]:
            if row.get("exit") and not (lo <= row["step"] <= hi) and row["step"] < 1000:
                raise TableError(f"guide {gid} step {row['step']}: an exit action outside the exit steps {lo} to {hi}")
    return guides


def cpp_float(v):
    text = repr(float(v))
    return text + "f"


def op_initialiser(guide, op, marker_name):
    """GuideStepOp{op, target, index, {values}, text, markers, markerCount}."""
    name, args = op[0], op[1:]
    target, index, values, text, markers, count = -1, 0, [0, 0, 0, 0], "nullptr", "nullptr", 0
    if name == "hint":
        values[0], values[1], index, text = args[0], args[1], args[2], json.dumps(args[3])
    elif name in ("tap_with",):
        target = guide["handlers"].index(args[0])
    elif name == "mask":
        index = 1 if args[0] == "dimmed" else 0
    elif name == "skip_button":
        index = 1 if args[0] == "on" else 0
    elif name in ("camera_mode", "camera_on", "start_battle"):
        index = args[0]
    elif name in ("listen", "unlisten"):
        index, target = args[0], guide["handlers"].index(args[1])
    elif name == "unlisten_all":
        index = args[0]
    elif name == "delay":
        values[0], target = args[0], guide["calls"].index(args[1])
    elif name == "wait_timer":
        values[0] = args[0]
    elif name in ("pointer_spot", "lift", "restore_lifted", "second_spot", "spot_local"):
        target, index = TARGETS.index(args[0]), args[1]
    elif name == "frame_under_hint":
        target, index, values[0], values[1] = TARGETS.index(args[0]), args[1], args[2], args[3]
    elif name == "markers":
        markers, count = marker_name, len(args[0])
    return (f"{{GuideOp::k{camel(name)}, {target}, {index}, {{{', '.join(cpp_float(v) for v in values)}}}, "
            f"{text}, {markers}, {count}}}")


def write_header(guides, out):
    lines = ["// Generated from Game/Guide/GuideSteps.json by tools/GuideSteps/guide_steps.py; do not edit.",
             "#pragma once", "#include \"Game/Guide/GuideStepTable.h\"", "", "namespace guide_tables {"]
    for guide in guides:
        t = guide["table"]
        lines.append(f"// Guide {guide['id']}.")
        kind = t[1:] if t.startswith("k") else t
        lines.append(f"enum {kind}Handler : int32_t {{ " + ", ".join(f"{t}{h}" for h in guide["handlers"]) + " };")
        lines.append(f"enum {kind}Call : int32_t {{ " + ", ".join(f"{t}{c}" for c in guide["calls"]) + " };")
        # The guide's steps by name (Stopped: not running).
        number = {r["name"]: r["step"] for r in guide["steps"]}
        lines.append(f"namespace {guide['steps_enum']} {{")
        lines.append("enum Step : int32_t {")
        lines.append("  kStopped = -1,")
        lines += [f"  k{r['name']} = {r['step']}," for r in guide["steps"]]
        lines.append("};")
        lines.append(f"}}  // namespace {guide['steps_enum']}")
        rows = []
        for row in guide["steps"]:
            step = row["step"]
            tag = str(step).replace("-", "m")
            parts = {}
            for part in ("entry", "exit"):
                ops = row.get(part, [])
                if not ops:
                    parts[part] = ("nullptr", 0)
                    continue
                inits = []
                for i, op in enumerate(ops):
                    marker_name = "nullptr"
                    if op[0] == "markers":
                        marker_name = f"{t}{camel(part)}{tag}Markers{i}"
                        ms = ", ".join(f"{{{TARGETS.index(m[0])}, {m[1]}, {cpp_float(m[2])}, {cpp_float(m[3])}, "
                                       f"{cpp_float(m[4])}, {cpp_float(m[5])}, {cpp_float(m[6])}}}" for m in op[1])
                        lines.append(f"inline constexpr GuideMarkerRow {marker_name}[] = {{{ms}}};")
                    inits.append(op_initialiser(guide, op, marker_name))
                name = f"{t}{camel(part)}{tag}"
                lines.append(f"inline constexpr GuideStepOp {name}[] = {{")
                lines += [f"    {x}," for x in inits]
                lines.append("};")
                parts[part] = (name, len(ops))
            following = number[row["next"]] if "next" in row else "kNoStep"
            rows.append(f"    {{{step}, {parts['entry'][0]}, {parts['entry'][1]}, {parts['exit'][0]}, {parts['exit'][1]}, {following}}},")
        lines.append(f"inline constexpr GuideStepRow {t}Rows[] = {{")
        lines += rows
        lines.append("};")
        lo, hi = guide["exit_steps"]
        elo, ehi = guide["entry_steps"]
        lines.append(f"inline constexpr GuideStepTable {t} = {{{guide['id']}, {t}Rows, {len(rows)}, {lo}, {hi}, {elo}, {ehi}}};")
    lines += ["}  // namespace guide_tables", ""]
    text = "\n".join(lines)
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    try:
        if len(argv) == 4 and argv[1] == "check":
            check(load(argv[2]), localisation_keys(argv[3]))
        elif len(argv) == 5 and argv[1] == "header":
            write_header(check(load(argv[2]), localisation_keys(argv[3])), argv[4])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except TableError as e:
        print(f"guide_steps: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
