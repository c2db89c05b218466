#!/usr/bin/env python3
"""The guided battles' step tables: checking them and writing them into a C++ header.

    guide_steps.py check <GuideSteps.json> <localisation.json> <decks.json> <protocol.json>
    guide_steps.py header <GuideSteps.json> <localisation.json> <decks.json> <protocol.json> <out.h>

Every failure names the guide, the step and the operation and ends with exit status 1, so the
build stops on an unknown operation, a wrong argument (an arrow that points some other way than
down, right, up or left), a hint key the localisation sheet lacks, an event name protocol.json's
events do not list (the table names the bus events by their roles and the header holds their
ids), a handler or delayed call the guide does not name, a step name used twice, a step that a
tap or the Next call moves on without a next step of the guide, a step that waits for a tap but
shows no hint (the tap prompt shows under it), a step that waits for a unit its cards do not show,
a guide hint no step or code shows, a hint that names, in either language, a unit other than those
the step points at (the units on its cards by the guide's deck, the unit whose details the step
before opened, the units its round marks), a hint shown as it stands whose text holds the
placeholder {0}, or a hint that names the unit on a card (hint_unit) whose card the step does not
point at, whose text lacks {0} in a language, or whose text filled with the name of the unit the
guide's deck puts on that card does not name that unit alone.

Sections: the operations and the sheet (OPERATIONS, Sheet, load_sheet); the table's check
(check_argument, check, resolve_events); the hints against the deck and the texts (card_units,
check_names, check_unit_hint, check_hints); the header (op_initialiser, write_header); main.
"""

import copy
import json
import re
import sys


# --- the operations and the sheet -----------------------------------------------------------------

class TableError(Exception):
    pass


TARGETS = ["play_button", "card", "nameplate", "clock_gauge", "counter_label"]

# Operation name -> its argument kinds, in order.
OPERATIONS = {
    "hint": ["number", "number", "pivot", "key"],
    "hint_unit": ["number", "number", "pivot", "key", "integer"],
    "hint_by_winner": ["number", "number", "pivot", "key", "key"],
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
    "pointer_spot": ["target", "integer", "number"],
    "lift": ["target", "integer"],
    "restore_lifted": ["target", "integer"],
    "reactivate": [],
    "weaken_opponent": [],
    "hide_details": [],
    "second_spot": ["target", "integer", "number"],
    "frame_under_hint": ["target", "integer", "number", "number"],
    "spot_local": ["target", "integer"],
    "wait_timer": ["seconds"],
    "finish": [],
}
# A hint's pivot: a name of the widget toolkit's Pivot (Tarq::UIWidget::Pivot), which the header
# writes as that enumerator.
PIVOTS = ("TopLeft", "Top", "TopRight", "Left", "Center", "Right", "BottomLeft", "Bottom", "BottomRight")
# The operations that show a hint.
HINTS = ("hint", "hint_unit", "hint_by_winner")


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


LANGUAGES = ("en", "zh-Hans")
# The bus events a step may wait for with a unit: a card clicked, a card's details opened.
CARD_CLICKED, DETAILS_OPENED = "unit_card_clicked", "unit_details_opened"


class Sheet:
    """What the check reads of the content sheet: the localisation texts by key, the decks and
    the bus events' ids by role."""

    def __init__(self, localisation, decks=None, protocol=None):
        self.texts = {t.get("key"): t for t in localisation.get("texts", [])}
        self.decks = {d.get("role"): d.get("units", []) for d in (decks or {}).get("decks", [])}
        self.events = {e.get("role"): e.get("id") for e in (protocol or {}).get("events", [])}
        # Each unit's name in each language, from its unit_<id> text.
        self.unit_names = {int(k[5:]): t for k, t in self.texts.items()
                           if isinstance(k, str) and re.fullmatch(r"unit_[0-9]+", k)}

    def keys(self):
        return set(self.texts)

    def named_units(self, key, language):
        """The units whose name the text of the key holds in the language (an English name as a
        word, in either case, its plural too, -men for -man; a Chinese name anywhere)."""
        return self.named_units_in(self.texts.get(key, {}).get(language, ""), language)

    def named_units_in(self, text, language):
        """The units whose name the text holds in the language (as named_units)."""
        named = set()
        for unit, names in self.unit_names.items():
            name = names.get(language)
            if not name:
                continue
            if language == "en":
                forms = [re.escape(name) + "(s|es)?"]
                if name.endswith("man"):
                    forms.append(re.escape(name[:-3]) + "men")
                found = re.search(rf"\b({'|'.join(forms)})\b", text, re.IGNORECASE)
            else:
                found = name in text
            if found:
                named.add(unit)
        return named


def load_sheet(localisation_path, decks_path=None, protocol_path=None):
    return Sheet(load(localisation_path), load(decks_path) if decks_path else None,
                 load(protocol_path) if protocol_path else None)


# --- the table's check ----------------------------------------------------------------------------

def is_number(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool)


def check_event(value, where, sheet):
    """The id of the event the table names by its protocol.json role."""
    if not isinstance(value, str) or value not in sheet.events:
        raise TableError(f"{where}: the event {value!r} is not an event of protocol.json")
    return sheet.events[value]


def check_argument(kind, value, guide, where, sheet):
    keys = sheet.keys()
    if isinstance(kind, tuple):
        return value in kind
    if kind in ("number", "seconds"):
        return is_number(value) and (kind == "number" or value >= 0)
    if kind == "event":
        return check_event(value, where, sheet) is not None
    if kind == "integer":
        return isinstance(value, int) and not isinstance(value, bool)
    if kind == "pivot":
        return isinstance(value, str) and value in PIVOTS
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
        return isinstance(value, list) and bool(value) and all(
            isinstance(m, list) and len(m) == 7 and m[0] in TARGETS and isinstance(m[1], int) and marker_shape(m[2:])
            for m in value)
    return False


# The rotations an arrow may take: it points down, right, up or left at its target's edge.
ROTATIONS = (0, 90, 180, 270)


def marker_shape(values):
    """dx, dy, rotation, width, height of an arrow marker: numbers, a rotation of ROTATIONS and a
    size above zero."""
    return (len(values) == 5 and all(is_number(x) for x in values) and values[2] in ROTATIONS
            and values[3] > 0 and values[4] > 0)


def check(table, sheet):
    """The guides of the table, each checked (event names resolved to their ids); raises
    TableError naming the first fault."""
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
                        if not check_argument(kind, value, guide, where, sheet):
                            raise TableError(f"{where}: \"{op[0]}\" argument {value!r} is not a {kind}")
        for row in guide["steps"]:
            # A tap or the Next call moves the guide on to its step's next: a step that waits for
            # either names one, and a next is a step of the guide.
            advancing = [op for op in row.get("entry", []) if op[0] == "tap" or (op[0] == "delay" and op[2] == "Next")]
            if "next" in row and row["next"] not in names - {"Stopped"}:
                raise TableError(f"guide {gid} step {row['step']}: the next step {row['next']!r} is not a step of the guide")
            if advancing and "next" not in row:
                raise TableError(f"guide {gid} step {row['step']}: \"{advancing[0][0]}\" moves on, but the step names no next step")
            # The tap prompt shows under the step's hint: a step that waits for a tap shows one.
            tapping = [op for op in row.get("entry", []) if op[0] in ("tap", "tap_with")]
            if tapping and not any(op[0] in HINTS for op in row.get("entry", [])):
                raise TableError(f"guide {gid} step {row['step']}: \"{tapping[0][0]}\" waits for a tap, but the step "
                                 f"shows no hint to say so under")
        lo, hi = guide["exit_steps"]
        for row in guide["steps"]:
            if row.get("exit") and not (lo <= row["step"] <= hi) and row["step"] < 1000:
                raise TableError(f"guide {gid} step {row['step']}: an exit action outside the exit steps {lo} to {hi}")
        check_hints(guide, sheet)
    return [resolve_events(guide, sheet) for guide in guides]


def resolve_events(guide, sheet):
    """The guide with each event name of its operations replaced by the event's id."""
    guide = copy.deepcopy(guide)
    for row in guide["steps"]:
        for part in ("entry", "exit"):
            for op in row.get(part, []):
                for i, kind in enumerate(OPERATIONS[op[0]]):
                    if kind == "event":
                        op[1 + i] = sheet.events[op[1 + i]]
    return guide


# --- the hints against the deck and the texts -----------------------------------------------------

def hint_row(value, where, keys):
    """A [x, y, pivot, key] hint of a round or of the code; raises TableError when it is not one."""
    if not (isinstance(value, list) and len(value) == 4 and is_number(value[0]) and is_number(value[1])
            and isinstance(value[2], str) and value[2] in PIVOTS):
        raise TableError(f"{where}: the hint {value!r} is not [x, y, pivot, key]")
    if value[3] not in keys:
        raise TableError(f"{where}: the hint key \"{value[3]}\" is not in the localisation sheet")
    return value


def card_units(guide, row, deck):
    """The units on the cards the step's entry points at (markers, spots, the lifted card, the
    frame), by the guide's deck."""
    gid = guide["id"]
    cards = []
    for op in row.get("entry", []):
        if op[0] == "markers":
            cards += [m[1] for m in op[1] if m[0] == "card"]
        elif op[0] in ("pointer_spot", "lift", "second_spot", "frame_under_hint", "spot_local") and op[1] == "card":
            cards.append(op[2])
    units = set()
    for card in cards:
        if not 0 <= card < len(deck):
            raise TableError(f"guide {gid} step {row['step']}: card {card} is not on the deck \"{guide['deck']}\"")
        units.add(deck[card])
    return units


def check_names(gid, where, key, pointed, sheet):
    """Every unit the hint's text names, in each language, is one the hint points at."""
    for language in LANGUAGES:
        stray = sheet.named_units(key, language) - pointed
        if stray:
            names = ", ".join(sheet.unit_names[u].get("en", str(u)) for u in sorted(stray))
            at = ", ".join(sheet.unit_names.get(u, {}).get("en", str(u)) for u in sorted(pointed)) or "no unit"
            raise TableError(f"guide {gid} {where}: the hint \"{key}\" names the {names} in {language}, "
                             f"but points at {at}")


def check_placeholders(gid, where, key, count, sheet):
    """The hint's text holds the placeholder {0} `count` times in each language: once in a hint
    that names a unit, never in one that is shown as it stands."""
    for language in LANGUAGES:
        found = sheet.texts.get(key, {}).get(language, "").count("{0}")
        if found != count:
            raise TableError(f"guide {gid} {where}: the hint \"{key}\" holds {{0}} {found} times in {language}, "
                             f"not {count}")


def check_unit_hint(gid, where, key, card, deck, role, pointed, sheet):
    """A hint that names the unit on a card: the card is on the guide's deck and one the step
    points at, the unit has a name in each language, and the text filled with it names that unit,
    and no other, in each language."""
    if not 0 <= card < len(deck):
        raise TableError(f"guide {gid} {where}: card {card} is not on the deck \"{role}\"")
    unit = deck[card]
    if unit not in pointed:
        raise TableError(f"guide {gid} {where}: the hint \"{key}\" names the unit on card {card}, which the step "
                         f"does not point at")
    check_placeholders(gid, where, key, 1, sheet)
    for language in LANGUAGES:
        name = sheet.unit_names.get(unit, {}).get(language)
        if not name:
            raise TableError(f"guide {gid} {where}: unit {unit} on card {card} has no name in {language}")
        filled = sheet.texts[key][language].replace("{0}", name)
        if sheet.named_units_in(filled, language) != {unit}:
            raise TableError(f"guide {gid} {where}: the hint \"{key}\" filled with \"{name}\" does not name unit "
                             f"{unit} alone in {language}")


def check_hints(guide, sheet):
    """The guide's units and hints against the sheet's deck and texts (see the module's text)."""
    gid = guide["id"]
    keys = sheet.keys()
    role = guide.get("deck")
    if role not in sheet.decks:
        raise TableError(f"guide {gid}: the deck {role!r} is not a deck of the sheet")
    deck = sheet.decks[role]
    rows = {r["name"]: r for r in guide["steps"]}
    shown = set()
    # The details a step's wait opened stay open in the step it moves on to.
    details = {}
    for row in guide["steps"]:
        awaits = row.get("awaits")
        if awaits is None:
            continue
        where = f"guide {gid} step {row['step']}"
        if isinstance(awaits, dict):
            check_event(awaits.get("event"), where, sheet)
        if not (isinstance(awaits, dict) and awaits.get("event") in (CARD_CLICKED, DETAILS_OPENED)
                and isinstance(awaits.get("unit"), int)):
            raise TableError(f"{where}: \"awaits\" {awaits!r} is not a card or details event with a unit")
        if awaits["unit"] not in card_units(guide, row, deck):
            raise TableError(f"{where}: waits for unit {awaits['unit']}, which none of the step's cards shows")
        if awaits["event"] == DETAILS_OPENED and "next" in row:
            details[row["next"]] = awaits["unit"]
    for row in guide["steps"]:
        pointed = card_units(guide, row, deck)
        if row["name"] in details:
            pointed.add(details[row["name"]])
        for op in row.get("entry", []):
            where = f"step {row['step']}"
            if op[0] in ("hint", "hint_by_winner"):
                for key in op[4:]:
                    shown.add(key)
                    check_placeholders(gid, where, key, 0, sheet)
                    check_names(gid, where, key, pointed, sheet)
            elif op[0] == "hint_unit":
                shown.add(op[4])
                check_unit_hint(gid, where, op[4], op[5], deck, role, pointed, sheet)
    if guide.get("choice_rounds") and not marker_shape(guide.get("card_marker", [])):
        raise TableError(f"guide {gid}: the card_marker {guide.get('card_marker')!r} is not dx, dy, rotation, width, height")
    for i, rnd in enumerate(guide.get("choice_rounds", [])):
        where = f"guide {gid} choice round {i}"
        if not (isinstance(rnd, dict) and rnd.get("step") in {r["step"] for r in guide["steps"]}
                and isinstance(rnd.get("opponent"), int) and isinstance(rnd.get("mark"), list) and 1 <= len(rnd["mark"]) <= 4
                and all(isinstance(u, int) for u in rnd["mark"])):
            raise TableError(f"{where}: {rnd!r} is not a step, an opponent unit and up to four marked units")
        for unit in rnd["mark"]:
            if unit not in deck:
                raise TableError(f"{where}: the marked unit {unit} is on no card of the deck \"{role}\"")
        if "hint" in rnd:
            hint = hint_row(rnd["hint"], where, keys)
            shown.add(hint[3])
            check_placeholders(gid, f"step {rnd['step']}", hint[3], 0, sheet)
            check_names(gid, f"step {rnd['step']}", hint[3], set(rnd["mark"]), sheet)
    for i, code in enumerate(guide.get("code_hints", [])):
        where = f"guide {gid} code hint {i}"
        if not (isinstance(code, dict) and isinstance(code.get("name"), str) and re.fullmatch(r"[A-Z][A-Za-z0-9]*", code["name"])
                and all(isinstance(u, int) for u in code.get("units", []))):
            raise TableError(f"{where}: {code!r} is not a CamelCase name, a hint and the units it points at")
        hint = hint_row(code.get("hint"), where, keys)
        shown.add(hint[3])
        check_placeholders(gid, f"hint {code['name']}", hint[3], 0, sheet)
        check_names(gid, f"hint {code['name']}", hint[3], set(code.get("units", [])), sheet)
    # Every text of the guide's own keys is shown somewhere, so none escapes the names' check.
    for key in sorted(k for k in keys if isinstance(k, str) and k.startswith(f"guide_{gid}_")):
        if key not in shown:
            raise TableError(f"guide {gid}: the hint \"{key}\" is shown by no step, round or code hint of the guide")


# --- the header -----------------------------------------------------------------------------------

def cpp_float(v):
    text = repr(float(v))
    return text + "f"


def pivot_enumerator(name):
    return f"Tarq::UIWidget::Pivot::{name}"


def pivot_index(name):
    """An operation's pivot: its index holds the enumerator's number."""
    return f"int32_t({pivot_enumerator(name)})"


def op_initialiser(guide, op, marker_name):
    """GuideStepOp{op, target, index, {values}, text, alternate, markers, markerCount}."""
    name, args = op[0], op[1:]
    target, index, values, text, markers, count = -1, 0, [0, 0, 0, 0], "nullptr", "nullptr", 0
    alternate = "nullptr"
    if name == "hint":
        values[0], values[1], index, text = args[0], args[1], pivot_index(args[2]), json.dumps(args[3])
    elif name == "hint_unit":
        values[0], values[1], index, text, target = args[0], args[1], pivot_index(args[2]), json.dumps(args[3]), args[4]
    elif name == "hint_by_winner":
        values[0], values[1], index, text = args[0], args[1], pivot_index(args[2]), json.dumps(args[3])
        alternate = json.dumps(args[4])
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
    elif name in ("pointer_spot", "second_spot"):
        target, index, values[0] = TARGETS.index(args[0]), args[1], args[2]
    elif name in ("lift", "restore_lifted", "spot_local"):
        target, index = TARGETS.index(args[0]), args[1]
    elif name == "frame_under_hint":
        target, index, values[0], values[1] = TARGETS.index(args[0]), args[1], args[2], args[3]
    elif name == "markers":
        markers, count = marker_name, len(args[0])
    return (f"{{GuideOp::k{camel(name)}, {target}, {index}, {{{', '.join(cpp_float(v) for v in values)}}}, "
            f"{text}, {alternate}, {markers}, {count}}}")


# A round without a hint (no key; its pivot the enumeration's first).
NO_HINT = f"{{0.0f, 0.0f, {pivot_enumerator(PIVOTS[0])}, nullptr}}"


def hint_initialiser(hint):
    """GuideHint{x, y, pivot, key}."""
    return f"{{{cpp_float(hint[0])}, {cpp_float(hint[1])}, {pivot_enumerator(hint[2])}, {json.dumps(hint[3])}}}"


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
            awaited = row["awaits"]["unit"] if "awaits" in row else -1
            rows.append(f"    {{{step}, {parts['entry'][0]}, {parts['entry'][1]}, {parts['exit'][0]}, {parts['exit'][1]}, "
                        f"{following}, {awaited}}},")
        lines.append(f"inline constexpr GuideStepRow {t}Rows[] = {{")
        lines += rows
        lines.append("};")
        lo, hi = guide["exit_steps"]
        elo, ehi = guide["entry_steps"]
        lines.append(f"inline constexpr GuideStepTable {t} = {{Game::GuideId{{{guide['id']}}}, {t}Rows, {len(rows)}, {lo}, {hi}, {elo}, {ehi}}};")
        for code in guide.get("code_hints", []):
            lines.append(f"inline constexpr GuideHint {t}{code['name']} = {hint_initialiser(code['hint'])};")
        rounds = guide.get("choice_rounds", [])
        if rounds:
            m = guide["card_marker"]
            lines.append(f"inline constexpr GuideMarkerRow {t}CardMarker = {{{TARGETS.index('card')}, 0, "
                         + ", ".join(cpp_float(v) for v in m) + "};")
            lines.append(f"inline constexpr GuideChoiceRound {t}ChoiceRounds[] = {{")
            for rnd in rounds:
                marked = ", ".join(str(u) for u in rnd["mark"])
                hint = hint_initialiser(rnd["hint"]) if "hint" in rnd else NO_HINT
                lines.append(f"    {{{rnd['step']}, {rnd['opponent']}, {{{marked}}}, {len(rnd['mark'])}, {hint}}},")
            lines.append("};")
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


# --- main -----------------------------------------------------------------------------------------

def main(argv):
    try:
        if len(argv) == 6 and argv[1] == "check":
            check(load(argv[2]), load_sheet(argv[3], argv[4], argv[5]))
        elif len(argv) == 7 and argv[1] == "header":
            write_header(check(load(argv[2]), load_sheet(argv[3], argv[4], argv[5])), argv[6])
        else:
            print(__doc__, file=sys.stderr)
            return 2
    except TableError as e:
        print(f"guide_steps: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
