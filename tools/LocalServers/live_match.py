"""The local match server: each paired room's battle with its clock, the players' economy and
deployments, the authority, the players' presence (a lost player's grace, one for the whole
battle, its rejoin or its forfeit), reports of players held to what the field allows (its units
walking to what they attack at their speed before their first hit) and kept until the battle can
take them, and the results (a forfeiter's a loss); a connection seated only by its player's
ticket.

Sections: rules; what the field allows; the match; presence; the end; the server.
"""
import asyncio
import http
import json
import math
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sender_limits  # noqa: E402
import server_base  # noqa: E402
from live_world import redacted  # noqa: E402
from protocol_sheet import game_content  # noqa: E402

# --- rules ----------------------------------------------------------------------------------------
# The match's battle mode, the players' start economy, the time between deployment passes, the
# units a field holds and what a result pays are the sheet's rules and results (tables.json),
# which the game reads too.
# A player's numbers in the match record by the sheet's roles of them (player_numbers): its main
# unit's hit-point ratio, its funds, income and supply.
HP_RATIO, FUNDS, INCOME, SUPPLY = "hp_ratio", "counter_1", "counter_2", "counter_3"
# The largest message the match server takes. The game's largest is the authority's report of the
# removed units: at most every living unit (the rules' field_units) as a serial of up to 11
# characters and a separator, some 6 KiB; its chat lines are a name and a short line.
MATCH_MESSAGE_BYTES = 64 << 10
WATCH_EVERY = 0.1  # seconds between the presence watch's looks at the players
RELOOK_SECONDS = 0.5  # of the field's time between two looks at a removal it did not allow yet


def match_mode(sheet):
    """A match's battle mode: an online match (the device's guided and practice battles have their
    own modes)."""
    return game_content.rules(sheet)["match_mode"]


def start_numbers(sheet):
    """A player's numbers when its battle starts: the main unit whole, the sheet's start funds,
    income and supply (as the device's own side starts a practice battle)."""
    rules = game_content.rules(sheet)
    return {HP_RATIO: 10000, FUNDS: rules["start_funds"], INCOME: rules["start_income"], SUPPLY: rules["start_supply"]}


def can_deploy(numbers, rule):
    """Whether a player's funds and supply pay for one unit of the rule's type (its cost and its
    supply cost): the test the device's battle makes alike."""
    return numbers.get(FUNDS, 0) >= rule["cost"] and numbers.get(SUPPLY, 0) >= rule["supply"]


def presence_times(sheet, grace=None, silence=None, linger=None):
    """The match's presence times in seconds, the sheet's (protocol.json match_presence) where
    none is given: the grace a lost player has to come back, the silence after which a connected
    device counts as lost, and how long the connections stay after the results."""
    seconds = {e["role"]: e["seconds"] for e in sheet["protocol"]["match_presence"]}
    return {"grace": seconds["grace_seconds"] if grace is None else grace,
            "silence": seconds["silence_seconds"] if silence is None else silence,
            "linger": seconds["linger_seconds"] if linger is None else linger}


# --- what the field allows ------------------------------------------------------------------------
# A main unit's whole hit points as a ratio (the records' and the reports' hp ratio).
WHOLE_RATIO = 10000
# How much faster than the server's clock a device's battle may run: room for a device clock
# that runs a little fast against the server's. A device takes its frames' times from its wall
# clock (capped, so a slow frame only falls behind), and spawns each unit once the record that
# lists it arrives, after the server deployed it, so its units never start sooner than here.
CLOCK_DRIFT = 1.05
# The ratio point a device's rounding down may take beyond the hit points the field allows a
# main unit that has been hit (the device reports int(hit points / whole x 10000) in single
# precision).
RATIO_ROUNDING = 1


def scaled(value, mode, factor, level):
    """A leader's number at its level, as the game grows it (LevelScaling: 0 none, 1 linear, 2
    compound)."""
    if mode == 1:
        return value + (level - 1) * factor
    if mode == 2:
        return value * (1 + factor) ** (level - 1)
    return value


def leader_effects(row, level):
    """The effects a leader's row gives its side at its level ("kind|level|target|amount" entries,
    as the game's effect registry reads them): (kind, target, amount)."""
    effects = []
    for entry in str(row.get("effects", "")).split("#"):
        fields = entry.split("|")
        try:
            kind, needed, target, amount = int(fields[0]), int(fields[1]), float(fields[2]), float(fields[3])
        except (IndexError, ValueError):
            continue
        if needed <= level:
            effects.append((kind, int(target), amount))
    return effects


class FieldAllowance:
    """What the battle's field could have done by now, by the sheet's numbers as the game's battle
    uses them: each deployed unit walks from its spawn (the scatter and its allies' pushes counted
    in its favour) at its speed until it reaches what it attacks, hits at once and then at its
    rate; every number is its side's leader's (the leader's effects on its units, its own growth
    at its level). The field's time runs from the battle's start (701; the devices' units walk in
    the start countdown too) and stands while the battle holds, and a device's clock may run up to
    CLOCK_DRIFT ahead of it.

    A main unit may have lost only the hit points the other side's units could have dealt it
    (each unit's hits counted against one of a side's main units: together they lose no more than
    those units dealt); a unit may leave the field only once the other side's units and main units
    could have dealt its hit points."""

    # The leaders' effect kinds the allowance reads (the game's EffectKind numbers).
    HIT_POINTS, ATTACK_A, ATTACK_B, REACH, ATTACK_RATE, MOVE_SPEED = 101, 102, 103, 104, 105, 106
    OUTGOING, INCOMING = 111, 112

    def __init__(self, sheet, seats):
        """`seats`: (account id, its main unit {"unit_type_id", "level"}) in seat order."""
        self.rows = {row["id"]: row for row in game_content.table_rows(sheet, "Units")}
        tuning = {row["key"]: row["value"] for row in game_content.table_rows(sheet, "Tuning")}
        texts = game_content.pattern_texts(sheet)
        # A tuning table without the key leaves the units their own pace, as the game does.
        self.speed_tuning = tuning.get(texts["speed_tuning_key"], 1) or 1
        self.rate_tuning = tuning.get(texts["rate_tuning_key"], 1) or 1
        rules = game_content.rules(sheet)
        self.largest_deployed = rules["largest_deployed_unit"]
        # The battlefield as the game's battle lays it out from the sheet: the slots' spawn points,
        # how far from its spawn a deployed unit may appear, a unit's reach across the field per
        # point of its row's reach and along the rows, and the spacing walking units keep from
        # their allies, whose pushes may carry a crowd's front ahead of its walk.
        self.spawn_x, self.spawn_y, self.scatter = rules["spawn_x"], rules["spawn_y"], rules["spawn_scatter"]
        self.reach_per_range, self.reach_along_rows = rules["reach_per_range"], rules["reach_along_rows"]
        self.spacing = rules["unit_spacing"]
        self.growth = {row["id"]: row for row in game_content.table_rows(sheet, "LevelScaling")}
        self.slots = {name: index + 1 for index, (name, _) in enumerate(seats)}
        self.leaders = {name: main for name, main in seats}
        self.mains = {name: self.main_stats(name) for name in self.slots}
        self.kinds = {}  # (slot, unit type) -> its stats
        self.time = 0.0  # the seconds the field has run
        self.since = None  # loop time the field's time was brought up to; None: the field stands still
        # serial -> [unit type, slot, field time deployed, field time removed or None, crowd distance]
        self.units = {}
        self.fallen = {name: 0.0 for name in self.slots}  # hit points each main unit has lost

    def spawn_point(self, slot):
        """Where the participant slot's main unit stands and its units appear (1 and 3 the left
        side, 1 and 2 the upper seats)."""
        return (-self.spawn_x if slot % 2 == 1 else self.spawn_x, self.spawn_y if slot <= 2 else -self.spawn_y)

    # The numbers of the units and the main units.
    def stats(self, row, effects=(), level=1, grows=None):
        number = {name: row.get(name, 0) for name in ("hitPoints", "attackA", "attackB", "armor", "attackRate",
                                                       "reach", "moveSpeed")}
        if grows and level >= 2:
            # A levelled main unit grows as the game's LevelScaling builds it (rounded up).
            for name, mode, factor, whole in (("hitPoints", "hpMode", "hpFactor", True),
                                              ("attackA", "attackAMode", "attackAFactor", True),
                                              ("attackB", "attackBMode", "attackBFactor", True),
                                              ("attackRate", "rateMode", "rateFactor", False),
                                              ("reach", "reachMode", "reachFactor", False),
                                              ("armor", "armorMode", "armorFactor", True)):
                grown = scaled(number[name], grows.get(mode, 0), grows.get(factor, 0), level)
                number[name] = math.ceil(grown - 1e-9) if whole else grown
        out = inc = 1.0
        for kind, amount in effects:
            added = {self.HIT_POINTS: "hitPoints", self.ATTACK_A: "attackA", self.ATTACK_B: "attackB",
                     self.REACH: "reach", self.ATTACK_RATE: "attackRate", self.MOVE_SPEED: "moveSpeed"}.get(kind)
            if added:
                number[added] += math.floor(amount) if added in ("hitPoints", "attackA", "attackB") else amount
            elif kind == self.OUTGOING:
                out = 1.0 + amount
            elif kind == self.INCOMING:
                inc = 1.0 - amount
        return {"hp": max(1.0, float(number["hitPoints"])), "armor": number["armor"],
                "light": row.get("targetClass", 0) == 0, "attack_a": number["attackA"], "attack_b": number["attackB"],
                "rate": max(0.0, number["attackRate"] * self.rate_tuning),
                "speed": max(0.0, number["moveSpeed"] * self.speed_tuning),
                "reach": max(0.0, number["reach"] * self.reach_per_range), "out": out, "inc": inc}

    def main_stats(self, name):
        main = self.leaders[name]
        unit, level = main.get("unit_type_id"), main.get("level", 1)
        return self.stats(self.rows.get(unit, {}), level=level, grows=self.growth.get(unit))

    def unit_stats(self, slot, unit):
        """A deployed unit's numbers on its slot's side: its row and its leader's effects on it (an
        effect for every ordinary unit, target -1, or for its type)."""
        key = (slot, unit)
        if key not in self.kinds:
            name = next(n for n, s in self.slots.items() if s == slot)
            leader = self.leaders[name]
            effects = [(kind, amount) for kind, target, amount in
                       leader_effects(self.rows.get(leader.get("unit_type_id"), {}), leader.get("level", 1))
                       if target == unit or (target == -1 and unit <= self.largest_deployed)]
            self.kinds[key] = self.stats(self.rows.get(unit, {}), effects)
        return self.kinds[key]

    @staticmethod
    def hit(attacker, target):
        """One hit's hit points as the game's battle deals it (the attack against the target's
        class, less its armour, the attacker's factor rounded up, then the target's)."""
        raw = (attacker["attack_a"] if target["light"] else attacker["attack_b"]) - target["armor"]
        return max(0, math.ceil(math.ceil(raw * attacker["out"]) * target["inc"]))

    @staticmethod
    def hits(since, until, rate):
        """The hits of an attacker that reached its target `since` (effective field time) by
        `until`: the first at once, then at its rate."""
        if since is None or until < since:
            return 0
        return 1 + math.floor((until - since) * rate + 1e-9)

    # The field's time.
    def advance(self, now):
        if self.since is not None:
            self.time += max(0.0, now - self.since)
            self.since = now

    def stand(self, now):
        self.advance(now)
        self.since = None

    def go(self, now):
        if self.since is None:
            self.since = now

    def at(self, now):
        self.advance(now)
        return self.time

    # The units on the field.
    def units_changed(self, now, units):
        """The field's units (serial, type, slot) from now on: the new ones begin their walk, the
        ones gone stop dealing hits."""
        t = self.at(now)
        listed = {serial for serial, _, _ in units}
        for serial, entry in self.units.items():
            if entry[3] is None and serial not in listed:
                entry[3] = t
        for serial, unit, slot in units:
            if serial not in self.units:
                own = sum(1 for e in self.units.values() if e[3] is None and (e[1] - 1) % 2 == (slot - 1) % 2)
                self.units[serial] = [unit, slot, t, None, self.spacing * math.sqrt(own)]

    def walk(self, entry, reach, towards):
        """The distance a unit must walk from its spawn to have `towards` (a slot's spawn point)
        within `reach`."""
        (x, y), (tx, ty) = self.spawn_point(entry[1]), self.spawn_point(towards)
        along = max(0.0, abs(tx - x) - self.scatter - reach - entry[4])
        across = max(0.0, abs(ty - y) - self.scatter - self.reach_along_rows)
        return math.hypot(along, across)

    def reached_main(self, entry, name):
        """The effective field time at which a deployed unit could first hit the named main unit."""
        kind = self.unit_stats(entry[1], entry[0])
        if kind["speed"] <= 0:
            return None if self.walk(entry, kind["reach"], self.slots[name]) > 0 else entry[2] * CLOCK_DRIFT
        return entry[2] * CLOCK_DRIFT + self.walk(entry, kind["reach"], self.slots[name]) / kind["speed"]

    def attackers(self, side, t):
        """The other side's units deployed by field time `t`: (entry, its numbers, the effective
        time it stops dealing hits: now, or its removal)."""
        for entry in self.units.values():
            if (entry[1] - 1) % 2 != side and entry[2] <= t:
                until = t if entry[3] is None else min(t, entry[3])
                yield entry, self.unit_stats(entry[1], entry[0]), until * CLOCK_DRIFT

    def dealt_to_main(self, name, t):
        """The hit points the other side's units could have dealt the named main unit by field
        time `t`."""
        target = self.mains[name]
        return sum(self.hits(self.reached_main(entry, name), until, kind["rate"]) * self.hit(kind, target)
                   for entry, kind, until in self.attackers((self.slots[name] - 1) % 2, t))

    def dealt_to_side(self, side, t):
        """The hit points the other side's units could have dealt the side's main units together by
        field time `t`: each unit's hits counted once, against the one it reaches first."""
        members = [name for name, slot in self.slots.items() if (slot - 1) % 2 == side]
        total = 0
        for entry, kind, until in self.attackers(side, t):
            reached = [r for r in (self.reached_main(entry, name) for name in members) if r is not None]
            if reached:
                total += self.hits(min(reached), until, kind["rate"]) * max(self.hit(kind, self.mains[n]) for n in members)
        return total

    def allowed_ratio(self, name, now):
        """The lowest ratio the named main unit may have reached by now (a whole number)."""
        t = self.at(now)
        whole = self.mains[name]["hp"]
        side = (self.slots[name] - 1) % 2
        own = min(float(self.dealt_to_main(name, t)),
                  self.dealt_to_side(side, t) - sum(self.fallen[n] for n in self.fallen
                                                    if n != name and (self.slots[n] - 1) % 2 == side))
        if own <= 0:
            return WHOLE_RATIO
        return max(0, WHOLE_RATIO - math.ceil(own * WHOLE_RATIO / whole) - RATIO_ROUNDING)

    def took(self, name, ratio):
        """The named main unit's ratio is now `ratio`: the hit points it has lost."""
        self.fallen[name] = (WHOLE_RATIO - ratio) * self.mains[name]["hp"] / WHOLE_RATIO

    def removable(self, serial, now):
        """Whether the unit of this serial could have lost its hit points by now: the other side's
        units walking to meet it (both walking from their spawns) and main units (once it has
        walked into their reach) dealing their hits."""
        entry = self.units.get(serial)
        if entry is None:
            return False
        t = self.at(now) * CLOCK_DRIFT
        target = self.unit_stats(entry[1], entry[0])
        side, dealt = (entry[1] - 1) % 2, 0
        for other in self.units.values():
            if (other[1] - 1) % 2 == side or other[2] * CLOCK_DRIFT > t:
                continue
            kind = self.unit_stats(other[1], other[0])
            (x, y), (ox, oy) = self.spawn_point(entry[1]), self.spawn_point(other[1])
            gap = math.hypot(max(0.0, abs(ox - x) - 2 * self.scatter - kind["reach"] - entry[4] - other[4]),
                             max(0.0, abs(oy - y) - 2 * self.scatter - self.reach_along_rows))
            met = self.meeting(gap, (entry[2] * CLOCK_DRIFT, target["speed"]), (other[2] * CLOCK_DRIFT, kind["speed"]))
            until = t if other[3] is None else min(t, other[3] * CLOCK_DRIFT)
            dealt += self.hits(met, until, kind["rate"]) * self.hit(kind, target)
        for name, slot in self.slots.items():
            if (slot - 1) % 2 == side:
                continue
            main = self.mains[name]
            distance = self.walk(entry, main["reach"], slot)
            met = entry[2] * CLOCK_DRIFT + distance / target["speed"] if target["speed"] > 0 else (
                entry[2] * CLOCK_DRIFT if distance <= 0 else None)
            dealt += self.hits(met, t, main["rate"]) * self.hit(main, target)
        return dealt >= target["hp"]

    @staticmethod
    def meeting(gap, first, second):
        """The effective time two units walking towards each other from (start, speed) each first
        close the gap, or None."""
        (t1, s1), (t2, s2) = sorted((first, second))
        if gap <= 0:
            return t2
        if s1 * (t2 - t1) >= gap:
            return t1 + gap / s1
        if s1 + s2 <= 0:
            return None
        return t2 + (gap - s1 * (t2 - t1)) / (s1 + s2)


def ratio_number(value):
    """A main unit's ratio as a report may give it: a whole number 0 to WHOLE_RATIO (no boolean;
    the game sends its ratios as whole numbers, so nothing a hair under a point is folded)."""
    return (isinstance(value, (int, float)) and not isinstance(value, bool) and 0 <= value <= WHOLE_RATIO
            and float(value).is_integer())


# --- the match ------------------------------------------------------------------------------------
class LiveMatch(server_base.Battle):
    """One paired room's battle on the match server: the players seated in the order the game
    server paired them (each seat a participant slot: 1 and 3 the left side, 2 and 4 the right),
    the battle clock, each player's economy and deployments, the results once a side's main units
    have all fallen.

    Every device simulates the battle and only the authority's hits count; the units come from
    here. The authority is the first seat, chosen when the battle is set up (never by who
    connects or speaks first), and it stays that seat's until the seat forfeits (then its
    partner's, else the other side's first seat still in). Its reports of removed units and main
    units' ratios count only once the first round has begun, only while no player is away, and
    only as far as the field allows (`FieldAllowance`): a report of another seat, before the first
    round, or that can never count (a ratio no whole number 0 to 10000, a removal of a unit never
    deployed here) is left out with one log line ("ignored_report", or "implausible_report") and
    cannot decide the battle. What the authority reports while the battle holds ("held"), or
    beyond what the field allows yet ("implausible_report", "fall" or "reach"), is kept (each
    seat's lowest ratio, the units named) and taken as the battle goes on, as far as the field
    allows then: the game reports a fall once, so no decisive report is lost.

    Each player starts with the sheet's start funds, income and supply (the match's player
    numbers FUNDS, INCOME and SUPPLY, `start_numbers`); each round adds the income to the funds and
    gives the sheet's supply per round back; every deploy_seconds (the rules) each present player
    whose main unit stands, while the field holds fewer than field_units, deploys one unit of the
    type it selected (601), or in selection mode 1 of the type it had selected when the round
    began, when its funds and supply pay for it (the sheet's unit table: cost bonusB, supply
    bonusD, and bonusC added to the income, up to the sheet's cap). The
    deployed units travel in each record's units; the authority's reports alone take the fallen
    ones out and bring the main units' hit-point ratios (another seat's are left out).

    Presence: a seated player whose connection closes, whose device reports its pause (601 with
    the null authority) or has sent nothing for the silence limit, is away: every player is told
    (703 with what is left of its grace) and the battle holds until every player is back: its
    clock and rounds stand, nothing is deployed, the records name no authority (no device's hits
    count) and no report counts, so that no player loses by another's word while it is away. A
    seat has one grace for the whole battle, spent across all its absences whatever their road:
    once it is spent the player forfeits (its main unit falls), at once at a later absence, so no
    battle is held longer than its players' graces. A player back within the grace (a message
    other than its pause, or a new connection, which gets the match's whole state, its own
    selection among it, and its start again) is told to everyone (703 back). A player who forfeited
    has lost, whatever its side does. Once the results are out the connections stay for the
    linger time, then the match closes them (702)."""

    def __init__(self, world, room_id, times, results, over=lambda match: None):
        """`results`: the game server's side the match tells (live_game.BattleResults); `over(match)`
        is called once the match is over and has no connection left."""
        room = world.rooms[room_id]
        players = room["players"]
        super().__init__(world.proto, outboxes=True, mode=match_mode(world.proto.sheet), map_number=1,
                         free_seats=True, numbers={name: start_numbers(world.proto.sheet) for name in players})
        self.world, self.room_id, self.times, self.results, self.over = world, room_id, times, results, over
        rules = game_content.rules(world.proto.sheet)
        self.deploy_seconds, self.field_units = rules["deploy_seconds"], rules["field_units"]
        self.order = list(players)  # the seats in the order the game server paired them
        # The first seat's device simulates the battle: the server's choice, made here.
        self.authority = self.order[0] if self.order else ""
        # Each seat's badge and main unit, as the first record lists them.
        self.seats = {name: {"badge_name": f"badge_{i + 1}", "main_unit": results.main_unit(name)}
                      for i, name in enumerate(players)}
        self.field = FieldAllowance(world.proto.sheet, [(name, self.seats[name]["main_unit"]) for name in players])
        self.rounds_begun = False  # the start countdown is over: reports count from here
        self.held_clock = None  # the clock's value while the battle holds (a player away), else None
        self.selection_mode = room.get("selection_mode", 0)
        self.display_names = {}  # account id -> its account's display name as its connection opened
        self.decks = {name: self.deck_of(name) for name in players}
        self.selections = {name: deck[0] for name, deck in self.decks.items() if deck}
        self.round_selections = dict(self.selections)  # each player's selection when the round began
        self.next_serial = 1  # the main units are serial 0
        self.deployed = {name: 0 for name in players}  # units each player deployed
        self.numbers_changed = False
        self.deploy_task = self.watch_task = self.linger_task = None
        self.start_task = None  # the wait for every player's first connection
        self.reports = set()  # (reporter, reported) of the match's reports (604)
        self.heard = {}  # account id -> loop time of its device's last message (or connection)
        self.away = {}  # account id -> loop time its grace ends
        # Each seat's grace for the whole battle: what its absences have left of it.
        self.grace_left = {name: float(times["grace"]) for name in players}
        # The authority's latest reports the battle could not take yet (held, or past what the
        # field allowed then), weighed again as the battle goes on: each seat's lowest ratio and
        # the serials of the units it named.
        self.pending_ratios, self.pending_removals = {}, set()
        self.removal_looked = {}  # serial -> field time its removal was last looked at
        self.forfeited = set()  # players whose main unit fell by a leave (141) or an elapsed grace

    def log(self, entry):
        self.world.log.line("match", {**redacted(entry, {"ticket"}), "room": self.room_id})

    def now(self):
        # The event loop's clock (the monotonic one), also outside the loop.
        return time.monotonic()

    def full_for(self, ws):
        # A player's new connection takes the seat of its earlier one (on_open closes that).
        return len({self.name_of(t) for t in self.connections} - {self.name_of(ws)}) >= game_content.match_seats(self.proto.sheet)

    def display_name_of(self, name):
        try:
            return self.world.accounts.player(name).get("display_name", "")
        except KeyError:
            return ""

    def deck_of(self, name):
        """The player's deck: the unit types its selections may name."""
        try:
            deck = self.world.accounts.player(name).get("deck", [])
        except KeyError:
            return []
        return [u for u in deck if isinstance(u, int) and u in self.world.unit_rules]

    def running(self):
        return self.started and not self.ended

    async def begin(self, start_clock=None, timed=True):
        # The field's time runs from the start (the devices' units walk in the countdown too).
        await super().begin(start_clock, timed)
        self.field.go(self.now())

    def players(self):
        """Every seated player in seat order, connected or not: a seat keeps its participant slot
        for the whole battle (the authority's ratio list is read by it). Its first number is its
        selection (the base's), its second the unit type of its round (selection mode 1)."""
        return [{**self.seats.get(name, {}), "name": name, "display_name": self.display_names.get(name, ""),
                 "second_number": self.round_selections.get(name, 0)}
                for name in self.order]

    def connected_names(self):
        return {self.name_of(ws) for ws in self.connections}

    def match_record(self, first=False, units_form=None, extra=None):
        record = super().match_record(first, units_form, extra)
        if first:
            record[self.proto.records["match"]["selection_mode"]] = self.selection_mode
        if self.away:
            # The battle holds: no device's hits count until every player is back.
            record[self.proto.records["match"]["authority"]] = ""
        return record

    async def on_open(self, ws):
        name = self.name_of(ws)
        # One device a player: an earlier connection of the same account gives way to this one.
        for earlier in [t for t in self.connections if t is not ws and self.name_of(t) == name]:
            self.connections.remove(earlier)
            await self.close(earlier, self.proto.close_codes["logged_in_elsewhere"])
        # The name the others see is the account's own, whatever name its connection claims.
        self.display_names[name] = self.display_name_of(name)
        self.heard[name] = self.now()
        if self.running() and name in self.order:
            await self.rejoin(ws, name)
            return
        if not self.started and set(self.order) <= self.connected_names():
            # Every seat has come: the battle begins (its authority chosen when it was set up).
            await self.begin()
        if self.started and self.deploy_task is None:
            # The battle begins: each device's silence counts from here, however long it waited
            # for the others.
            for other in self.connected_names():
                self.heard[other] = self.now()
            self.deploy_task = asyncio.ensure_future(self.run_deployments())
            self.watch_task = asyncio.ensure_future(self.watch_presence())
        elif not self.started and self.start_task is None:
            self.start_task = asyncio.ensure_future(self.await_players())

    async def handler(self, ws, path):
        await super().handler(ws, path)
        name = self.name_of(ws)
        if self.running() and name in self.order and name not in self.connected_names():
            await self.set_away(name, "closed")

    def is_pause(self, text):
        """Whether the message is a device's report of its pause (601 with the null authority)."""
        try:
            envelope = json.loads(text)
        except ValueError:
            return False
        pause = self.proto.match_client["report_pause"]
        data = envelope.get(self.proto.envelope["data"]) if isinstance(envelope, dict) else None
        return (envelope.get(self.proto.envelope["type"]) == pause["type"] and isinstance(data, dict)
                and pause["key"] in data and data[pause["key"]] is None)

    async def receive(self, ws, text):
        # Any message of a seated player's device but its pause says it is there; each
        # connection's messages are bounded (sender_limits.py).
        name = self.name_of(ws)
        self.heard[name] = self.now()
        if name in self.away and ws in self.connections and not self.is_pause(text):
            await self.set_back(name)
        if await sender_limits.admitted(self, ws, text):
            await super().receive(ws, text)

    async def hand_authority_over(self):
        """After the authority's forfeit, its partner (the seat of its side) simulates the battle,
        else the first seat of the other side still in it; what the one who left reported and the
        battle could not take yet goes with it."""
        if self.authority and self.authority not in self.forfeited:
            return
        side = self.order.index(self.authority) % 2 if self.authority in self.order else 0
        staying = [name for index, name in sorted(enumerate(self.order), key=lambda e: (e[0] % 2 != side, e[0]))
                   if name not in self.forfeited]
        if staying and staying[0] != self.authority:
            self.authority = staying[0]
            self.pending_ratios, self.pending_removals = {}, set()
            self.removal_looked = {}
            self.log({"authority": self.authority})
            await self.send_record()

    def unheard(self, name):
        """Why a report of removed units or ratios from this player counts for nothing now, or None."""
        if name != self.authority:
            return "not_authority"
        if not self.rounds_begun:
            return "before_start"
        if self.away:
            return "held"
        return None

    def malformed(self, serials, ratios):
        """Why the authority's report can never count, or None: a removal names only a unit
        deployed here (or serial 0, a main unit: the game reports its fall too), a ratio is a whole
        number 0 to 10000."""
        if serials is not None and (not isinstance(serials, list) or
                                    any(not server_base.whole(s) or not 0 <= s < self.next_serial for s in serials)):
            return "removed"
        if ratios is not None and (not isinstance(ratios, list) or not all(ratio_number(r) for r in ratios)):
            return "ratio"
        return None

    def keep_pending(self, serials, ratios):
        """The authority's report joins what the battle is still to take: the lowest ratio of each
        seat (a ratio above the one held is no change) and the units named that stand."""
        standing = {u[0] for u in self.units}
        self.pending_removals |= {s for s in serials or [] if s in standing}
        for name, ratio in zip(self.order, ratios or []):
            if int(ratio) < min(self.numbers.get(name, {}).get(HP_RATIO, WHOLE_RATIO),
                                self.pending_ratios.get(name, WHOLE_RATIO)):
                self.pending_ratios[name] = int(ratio)

    def weigh_pending(self):
        """What the authority reported and the battle has not taken yet, taken as far as the field
        allows now: the units that could have fallen leave, each main unit's ratio falls towards
        the one reported; whether anything changed."""
        now, changed = self.now(), False
        if self.pending_removals:
            standing = {u[0] for u in self.units}
            self.pending_removals &= standing
            # Each unit is looked at again only once the field has run on a while: the look goes
            # over the whole field, and a report may name every unit on it.
            t = self.field.at(now)
            due = {s for s in self.pending_removals if self.removal_looked.get(s, -RELOOK_SECONDS) <= t - RELOOK_SECONDS}
            self.removal_looked.update((s, t) for s in due)
            fallen = {s for s in due if self.field.removable(s, now)}
            if fallen:
                self.remove_units(fallen)
                self.pending_removals -= fallen
                changed = True
        for name, target in sorted(self.pending_ratios.items()):
            numbers = self.numbers.setdefault(name, {})
            current = numbers.get(HP_RATIO, WHOLE_RATIO)
            ratio = max(target, min(current, self.field.allowed_ratio(name, now)))
            if ratio < current:
                numbers[HP_RATIO] = ratio
                self.field.took(name, ratio)
                changed = True
            if ratio <= target:
                del self.pending_ratios[name]
        return changed

    def outrun(self, serials, ratios):
        """Why part of this report is more than the field allows yet ("reach": a unit nothing could
        have felled yet, "fall": a ratio lower than the field allows), or None."""
        if any(s in self.pending_removals for s in serials or []):
            return "reach"
        if any(int(r) < self.numbers.get(name, {}).get(HP_RATIO, WHOLE_RATIO) for name, r in zip(self.order, ratios or [])):
            return "fall"
        return None

    async def weigh(self):
        """While the battle runs and nobody is away: what is pending, taken as far as the field
        allows now, goes to every device, and may decide the battle."""
        if not self.running() or self.away or not (self.pending_ratios or self.pending_removals):
            return
        if self.weigh_pending():
            await self.send_record()
            if self.losing_side() is not None:
                await self.decide()

    def fold_601(self, ws, data):
        """A player's selection counts only for a unit type of its deck that its income affords
        (the card the battle screen enables); the fallen units and the main units' ratios only
        from the authority, when they count (`unheard`) and as far as the field allows
        (`implausible`): any other is left out whole, with one log line, and cannot decide the
        battle. A pause is the presence's (match_reply)."""
        if not isinstance(data, dict):
            return
        mc = self.proto.match_client
        name = self.name_of(ws)
        removed_key, ratios_key = (mc[role]["key"] for role in ("report_removed_units", "report_hp_ratios"))
        decisive = sorted(key for key in (removed_key, ratios_key) if key in data)
        why = self.unheard(name) if decisive else None
        if why:
            self.log({"ignored_report": decisive, "player": name, "why": why})
        if decisive and why in (None, "held"):
            # The authority's report: one that could never count is left out; any other is kept
            # until the battle can take it (while it holds, or past what the field allows yet).
            malformed = self.malformed(data.get(removed_key), data.get(ratios_key))
            if malformed:
                self.log({"implausible_report": decisive, "player": name, "why": malformed})
            else:
                serials, ratios = data.get(removed_key), data.get(ratios_key)
                self.keep_pending(serials, ratios)
                if why is None:
                    self.weigh_pending()
                    left = self.outrun(serials, ratios)
                    if left:
                        self.log({"implausible_report": decisive, "player": name, "why": left})
        selected_key = mc["announce_selected_unit"]["key"]
        if selected_key in data:
            unit = data[selected_key]
            rule = self.world.unit_rules.get(unit) if server_base.whole(unit) else None
            income = self.numbers.get(name, {}).get(INCOME, 0)
            if rule is None or unit not in self.decks.get(name, []) or rule["threshold"] > income:
                self.log({"refused_selection": unit if isinstance(unit, (int, str)) else None, "player": name})
            else:
                self.selections[name] = unit

    def remove_units(self, serials):
        super().remove_units(serials)
        self.field.units_changed(self.now(), self.units)

    async def match_reply(self, ws, envelope, kind):
        data = envelope.get(self.proto.envelope["data"])
        if kind == self.proto.match_client["battle_chat"]["type"]:
            if sender_limits.refused(self, ws, "chat"):
                return  # a chat line past the sender's bound goes to nobody
            if not isinstance(data, str) or not data:
                self.log({"refused_chat": self.name_of(ws)})
                return  # a line is a text: anything else goes to nobody
            if len(data) > server_base.CHAT_LINE_CHARACTERS:
                envelope = {**envelope, self.proto.envelope["data"]: data[:server_base.CHAT_LINE_CHARACTERS]}
        if kind != self.proto.match_client["player_action"]["type"]:
            await super().match_reply(ws, envelope, kind)
            pause = self.proto.match_client["report_pause"]
            if kind == pause["type"] and isinstance(data, dict) and pause["key"] in data and data[pause["key"]] is None:
                # The device's game is paused (sent to the background): its player is away.
                await self.set_away(self.name_of(ws), "paused")
            return
        # A player's report of another player of the match (the result screen's first button):
        # counted once a reporter on the reported account.
        reporter = self.name_of(ws)
        valid = isinstance(data, str) and data in self.order and data != reporter
        if valid and (reporter, data) not in self.reports:
            self.reports.add((reporter, data))
            self.results.count_report(data)
            self.log({"reported": data, "by": reporter})
        # The report's answer (its request id): received, also a repeat; refused for no other
        # player of the match.
        m, rid = self.proto.message, envelope.get(self.proto.envelope["request_id"])
        if server_base.whole(rid):
            await self.send(ws, {m["type"]: kind, m["request_id"]: rid, m["result"]: valid})

    async def start_round(self, targets):
        # The start countdown is over: from here reports count.
        self.rounds_begun = True
        # The round's economy: the income added to the funds, the supply given back, the round's
        # unit type taken from the selection.
        for name in self.order:
            numbers = self.numbers.setdefault(name, {})
            numbers[FUNDS] = numbers.get(FUNDS, 0) + numbers.get(INCOME, 0)
            numbers[SUPPLY] = self.world.supply_per_round
            if name in self.selections:
                self.round_selections[name] = self.selections[name]
        self.numbers_changed = True
        await super().start_round(targets)

    def deploy_pass(self):
        """One deployment pass over the seats (none for a player away); True when a unit was
        deployed."""
        deployed = False
        for index, name in enumerate(self.order):
            numbers = self.numbers.get(name, {})
            if name in self.away or numbers.get(HP_RATIO, 1) <= 0 or len(self.units) >= self.field_units:
                continue
            unit = (self.round_selections if self.selection_mode == 1 else self.selections).get(name)
            rule = self.world.unit_rules.get(unit)
            if rule is None or not can_deploy(numbers, rule):
                continue
            numbers[FUNDS] -= rule["cost"]
            numbers[SUPPLY] -= rule["supply"]
            numbers[INCOME] = min(numbers.get(INCOME, 0) + rule["income"], self.world.income_cap)
            self.units.append((self.next_serial, unit, index + 1))
            self.next_serial += 1
            self.deployed[name] = self.deployed.get(name, 0) + 1
            deployed = True
        if deployed:
            self.field.units_changed(self.now(), self.units)
        return deployed

    async def send_record(self, targets=None):
        message = {**self.message("match_state"), self.proto.message["match_record"]: self.match_record()}
        for t in list(self.connections if targets is None else targets):
            await self.send(t, message)

    async def run_deployments(self):
        """Deployment passes while the battle runs; a record goes out whenever one deployed or a
        round changed the players' numbers."""
        while not self.ended:
            await asyncio.sleep(self.deploy_seconds)
            if self.away:
                continue  # the battle holds
            if (self.deploy_pass() or self.numbers_changed) and not self.ended:
                self.numbers_changed = False
                await self.send_record()

    # --- presence ---------------------------------------------------------------------------------
    def presence(self, name, away):
        keys = self.proto.match_server_keys["player_presence"]
        grace = max(0, math.ceil(self.away[name] - self.now())) if away else 0
        return self.message("player_presence", {keys["player"]: name, keys["away"]: away, keys["grace_seconds"]: grace})

    async def tell_everyone(self, message, but=None):
        for t in list(self.connections):
            if t is not but:
                await self.send(t, message)

    async def set_away(self, name, reason):
        """The player's device is lost (its connection closed, silent or paused): what is left of
        its grace runs (one grace for the whole battle, spent across its absences), the battle
        holds and every player is told; a player whose grace is spent forfeits at once."""
        if not self.running() or name in self.away or name in self.forfeited:
            return
        left = self.grace_left.get(name, float(self.times["grace"]))
        if left <= 0:
            self.log({"away": name, "reason": reason, "grace": 0})
            await self.forfeit(name)
            return
        self.hold()
        self.away[name] = self.now() + left
        self.log({"away": name, "reason": reason, "grace": math.ceil(left)})
        await self.tell_everyone(self.presence(name, True))
        await self.send_record()

    async def set_back(self, name):
        """The player is back within its grace, which keeps what is left of it: every player is
        told, and the battle goes on once nobody is away (with what was held weighed)."""
        ends = self.away.pop(name, None)
        if ends is None:
            return
        self.grace_left[name] = max(0.0, ends - self.now())
        self.log({"back": name})
        self.go_on()
        await self.tell_everyone(self.presence(name, False))
        await self.send_record()
        await self.weigh()

    def hold(self):
        """The battle stands still while a player is away: its clock (the start countdown or the
        round) stops where it stands, the rounds wait, the field takes nothing."""
        if self.away or self.clock_since is None:
            return
        self.held_clock = max(0.0, self.clock_length - (asyncio.get_running_loop().time() - self.clock_since))
        if self.round_task and self.round_task is not asyncio.current_task():
            self.round_task.cancel()
        self.round_task = None
        self.field.stand(self.now())

    def go_on(self):
        """Nobody away any more: the clock runs on from where it stood."""
        if self.away or self.held_clock is None or not self.running():
            return
        self.start_clock(self.held_clock)
        self.held_clock = None
        self.round_task = asyncio.ensure_future(self.run_rounds())
        self.field.go(self.now())

    def clock_value(self):
        if self.held_clock is not None:
            return min(round(self.held_clock, 3), self.round_seconds - 0.001)
        return super().clock_value()

    async def rejoin(self, ws, name):
        """A seated player's new connection during the battle: it is back, and its device gets
        what a device starting the battle gets (the whole state, the start), the clock as it
        stands, and the players still away."""
        self.log({"rejoined": name})
        record = self.match_record(first=True, extra={"clock": self.clock_value()})
        await self.send(ws, {**self.message("match_state"), self.proto.message["match_record"]: record})
        await self.send(ws, self.message("match_started"))
        await self.send_record([ws])
        for other in self.away:
            if other != name:
                await self.send(ws, self.presence(other, True))
        await self.set_back(name)

    def silent_players(self, now):
        """The connected players whose devices have been silent past the limit at `now`."""
        return [name for name in sorted(self.connected_names() & set(self.order))
                if now - self.heard.get(name, now) > self.times["silence"]]

    async def watch_presence(self):
        """While the battle runs: a connected device silent past the limit is away; a player whose
        grace is over forfeits."""
        while self.running():
            await asyncio.sleep(WATCH_EVERY)
            await self.look()

    async def look(self):
        """One look of the presence watch: the silent devices away, the spent graces forfeited, and
        what is pending weighed."""
        if self.running():
            now = self.now()
            for name in self.silent_players(now):
                await self.set_away(name, "silent")
            for name, ends in sorted(self.away.items()):
                if self.running() and now >= ends:
                    del self.away[name]
                    self.grace_left[name] = 0.0
                    await self.forfeit(name)
            # What the authority reported ahead of the field, as the field's allowance grows.
            await self.weigh()

    async def await_players(self):
        """A match whose players have not all come within the grace never starts: the ones there
        are let go (702)."""
        await asyncio.sleep(self.times["grace"])
        if self.started or self.ended:
            return
        self.log({"unstarted": sorted(self.connected_names())})
        self.stop()
        await self.close_all()
        self.over(self)

    # --- the end ----------------------------------------------------------------------------------
    async def forfeit(self, name):
        """The player's main unit counts as fallen (a leave, or a grace over), which may decide
        the match. The record that says so names no authority: an authority's device keeps its own
        main units' health, and every device is to see this one fall."""
        if not self.running() or name in self.forfeited:
            return
        self.log({"left": name})
        self.forfeited.add(name)
        self.away.pop(name, None)
        self.numbers.setdefault(name, {})[HP_RATIO] = 0
        authority, self.authority = self.authority, ""
        await self.send_record()
        if self.losing_side() is not None:
            await self.decide()
            return
        self.authority = authority
        self.go_on()
        await self.hand_authority_over()
        await self.send_record()

    def losing_side(self):
        """The side (0: seats 1 and 3, 1: seats 2 and 4) whose main units have all fallen, or None."""
        down = {name for name, values in self.numbers.items() if values.get(HP_RATIO, 1) <= 0}
        for side in (0, 1):
            members = self.order[side::2]
            if members and all(name in down for name in members):
                return side
        return None

    async def decide(self):
        """The results: the losing side's players lose, the others win; each result's rewards go
        to its account (and the record with them to its device), then to every device with 706."""
        losing = self.losing_side()
        # Decided: no battle to rejoin from here on, as the records pushed with the rewards say.
        self.ended = True
        results = []
        pays = game_content.results(self.proto.sheet)  # the sheet's win and loss
        connected = self.connected_names()
        # A player who forfeited (its leave, or its grace spent) has lost, whatever its side.
        outcome = {name: index % 2 != losing and name not in self.forfeited for index, name in enumerate(self.order)}
        self.results.decided(self.room_id, outcome)
        for name in self.order:
            won = outcome[name]
            paid = pays["win" if won else "loss"]
            results.append({"name": name, "won": won, **paid})
            # Decided while its device was away: the game server tells its next sign-in.
            await self.results.keep(name, won, paid["experience"], paid["coins"], paid["rank_points"],
                                    None if name in connected else self.room_id)
        self.log({"results": {r["name"]: r["won"] for r in results}, "deployed": self.deployed})
        sides = {r["name"]: self.order.index(r["name"]) % 2 for r in results}
        if any(sides[r["name"]] != losing and not r["won"] for r in results):
            # A forfeiter of the winning side goes last, after the left side's others: the devices
            # read the first result as the left side's and the first loser's side as the losing one.
            results.sort(key=lambda r: (sides[r["name"]] != losing and not r["won"], sides[r["name"]]))
        await self.send_results(self.connections, results)
        self.stop()
        self.linger_task = asyncio.ensure_future(self.linger())
        if not self.connections:
            self.over(self)

    async def linger(self):
        """The results stay open to the players for the linger time (the result screen's reports go
        over the match connection), then the match closes their connections."""
        await asyncio.sleep(self.times["linger"])
        await self.close_all()

    async def close_all(self):
        for ws in list(self.connections):
            # Through the connection's queue: the close follows the message that tells it.
            await self.send(ws, self.message("match_closed"))
            await self.close(ws, self.proto.close_codes["normal"])

    def stop(self):
        self.ended = True
        for task in (self.round_task, self.deploy_task, self.watch_task, self.start_task):
            if task and task is not asyncio.current_task():
                task.cancel()

    async def decided(self, ws, envelope):
        # A report of a fallen main unit (the base's reply to it sends the record first) decides
        # the match once a whole side is down.
        if self.running() and self.losing_side() is not None:
            await self.decide()


# --- the server -----------------------------------------------------------------------------------
class RunningBattles:
    """The match server's battles by room, and all that the game server asks of them: the room of
    a player's battle still to be played or being played (the battle its device rejoins), and a
    player's leave of its battle (141). `unclaimed_seconds`: how long a paired room waits for its
    battle's first connection before the game server forgets it (None: for good)."""

    def __init__(self, unclaimed_seconds=None):
        self.matches = {}  # room id -> LiveMatch
        self.unclaimed_seconds = unclaimed_seconds

    async def forfeit(self, account_id):
        """The player leaves its running battle (141): its main unit falls, its side losing once
        no main unit of it stands."""
        for match in list(self.matches.values()):
            if account_id in match.order and match.running():
                await match.forfeit(account_id)

    def running_room_of(self, account_id):
        """The room of the player's match still to be played or being played (not forfeited by it),
        or None: the battle its device rejoins."""
        for room_id, match in self.matches.items():
            if account_id in match.order and not match.ended and account_id not in match.forfeited:
                return room_id
        return None


class LiveMatchServer:
    """The match server: a connection takes its seat in the battle of the room its ticket was given
    for (by the game server's pairing, to the account it names); any other connection is refused
    in its opening handshake (403, one log line) and never reaches a battle. `battles` holds its
    matches; `results` is the game server's side that they tell (live_game.BattleResults).
    `connection_closing(ws)` is told of each connection it refuses, before its close (the
    listener lets such ones go first)."""

    def __init__(self, world, battles, results, times=None, connection_closing=lambda ws: None):
        self.world, self.results, self.connection_closing = world, results, connection_closing
        self.times = times or presence_times(world.proto.sheet)
        self.matches = battles.matches  # room id -> LiveMatch
        self.opened = 0

    def release(self, match):
        """A match that is over and has no connection left goes, with its room."""
        if self.matches.get(match.room_id) is match and not match.connections:
            del self.matches[match.room_id]
            self.world.forget_room(match.room_id)

    def log(self, entry):
        self.world.log.line("match", entry)

    def seat_of(self, cookies):
        """The room whose battle seats the connection of these cookies, or None."""
        proto = self.world.proto
        return self.world.seat_of(cookies.get(proto.match_cookies["ticket"], ""),
                                  cookies.get(proto.match_cookies["account_id"], ""))

    async def process_request(self, path, headers):
        refusal = server_base.cookie_refusal(headers, self.log)
        if refusal is None and self.seat_of(server_base.parse_cookies(headers.get("Cookie"))) is None:
            # No seat is this connection's: it ends here, before it opens.
            self.log({"refused": "ticket"})
            refusal = http.HTTPStatus.FORBIDDEN, [], b"no seat of this battle\n"
        return refusal

    async def handler(self, ws, path):
        proto = self.world.proto
        room_id = self.seat_of(server_base.parse_cookies(ws.request_headers.get("Cookie")))
        match = self.matches.get(room_id)
        if room_id is None:
            # Its room went between the handshake and now.
            self.opened += 1
            self.log({"refused": "ticket"})
            self.connection_closing(ws)
            await ws.close(proto.close_codes["kicked"], "")
            return
        if match is not None and match.ended:
            # Too late for a battle that is over: the connection ends as the match's end does.
            self.opened += 1
            self.log({"refused": "over", "room": room_id})
            self.connection_closing(ws)
            await ws.close(proto.close_codes["normal"], "")
            return
        if match is None:
            match = self.matches[room_id] = LiveMatch(self.world, room_id, self.times, self.results, self.release)
        try:
            await match.handler(ws, path)
        finally:
            # A match is over once it ended and its last connection has gone; one still running
            # waits for its players' return or their graces.
            if match.ended:
                self.release(match)
