"""The local match server: each paired room's battle with its clock, the players' economy and
deployments, the authority, the players' presence (a lost player's grace, its rejoin or its
forfeit), reports of players held to what the field allows, and the results; a connection
seated only by its player's ticket.

Sections: rules; what the field allows; the match; presence; the end; the server.
"""
import asyncio
import http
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
# How much faster than the other side's deployed units' attacks (the sheet's Units rows: the
# better of attackA and attackB, times attackRate and the tuning's attackRate) a main unit's
# ratio may fall: room for what the rows leave out (the leaders' bonuses to their side's attacks
# and rates, a hit's rounding up) and for a device whose battle runs ahead of the server's clock.
# The real game's battles stay well inside it (tests/Game/player_runs.py's live runs fail on any
# "implausible_report").
FIELD_MARGIN = 4.0


def scaled(value, mode, factor, level):
    """A leader's number at its level, as the game grows it (LevelScaling: 0 none, 1 linear, 2
    compound)."""
    if mode == 1:
        return value + (level - 1) * factor
    if mode == 2:
        return value * (1 + factor) ** (level - 1)
    return value


class FieldAllowance:
    """How far each seat's main unit's ratio may have fallen by now: the other side's deployed units
    (not yet removed) take at most one hit each as they come, then their attacks a second from it
    (FIELD_MARGIN times the sheet's numbers) for as long as they stand, against its hit points at
    its level. The main units stay where they stand, out of each other's reach: only deployed units
    count. The field stands still (nothing is taken) before the first round and while the battle
    holds."""

    def __init__(self, sheet, seats):
        """`seats`: (account id, its main unit {"unit_type_id", "level"}) in seat order."""
        rows = {row["id"]: row for row in game_content.table_rows(sheet, "Units")}
        tuning = {row["key"]: row["value"] for row in game_content.table_rows(sheet, "Tuning")}
        rate = tuning.get(game_content.pattern_texts(sheet)["rate_tuning_key"], 1)
        self.hits = {unit: max(row["attackA"], row["attackB"]) for unit, row in rows.items()}
        self.attacks = {unit: hit * rows[unit]["attackRate"] * rate for unit, hit in self.hits.items()}
        growth = {row["id"]: row for row in game_content.table_rows(sheet, "LevelScaling")}
        self.sides, self.whole = {}, {}
        for index, (name, main) in enumerate(seats):
            self.sides[name] = index % 2
            row, level = rows.get(main.get("unit_type_id"), {}), main.get("level", 1)
            grows = growth.get(main.get("unit_type_id"), {})
            self.whole[name] = max(1.0, scaled(row.get("hitPoints", 1), grows.get("hpMode", 0),
                                               grows.get("hpFactor", 0), level))
        self.allowed = {name: 0.0 for name in self.sides}  # ratio points it may yet fall
        self.rates = {name: 0.0 for name in self.sides}  # ratio points a second the field adds
        self.since = None  # loop time the allowances were brought up to; None: the field stands still
        self.arrived = set()  # the serials of the units whose first hit is allowed already

    def advance(self, now):
        if self.since is not None:
            for name, rate in self.rates.items():
                self.allowed[name] += rate * max(0.0, now - self.since)
            self.since = now

    def stand(self, now):
        self.advance(now)
        self.since = None

    def go(self, now):
        if self.since is None:
            self.since = now

    def units_changed(self, now, units):
        """The field's units (serial, type, slot) from now on: each new one may hit at once (a
        unit's first attack waits for no rate), then at its rate."""
        self.advance(now)
        fresh = [u for u in units if u[0] not in self.arrived]
        self.arrived.update(u[0] for u in fresh)
        for name, side in self.sides.items():
            others = lambda listed: [unit for _, unit, slot in listed if (slot - 1) % 2 != side]  # noqa: E731
            scale = FIELD_MARGIN * WHOLE_RATIO / self.whole[name]
            self.allowed[name] += scale * sum(self.hits.get(unit, 0) for unit in others(fresh))
            self.rates[name] = scale * sum(self.attacks.get(unit, 0) for unit in others(units))

    def allows(self, name, fall):
        return fall <= self.allowed.get(name, 0.0) + 1e-6

    def took(self, name, fall):
        self.allowed[name] = max(0.0, self.allowed.get(name, 0.0) - fall)


def ratio_number(value):
    """A main unit's ratio as a report may give it: a number 0 to WHOLE_RATIO (no boolean)."""
    return isinstance(value, (int, float)) and not isinstance(value, bool) and 0 <= value <= WHOLE_RATIO


# --- the match ------------------------------------------------------------------------------------
class LiveMatch(server_base.Battle):
    """One paired room's battle on the match server: the players seated in the order the game
    server paired them (each seat a participant slot: 1 and 3 the left side, 2 and 4 the right),
    the battle clock, each player's economy and deployments, the results once a side's main units
    have all fallen.

    Every device simulates the battle and only the authority's hits count; the units come from
    here. The authority is the first seat, chosen when the battle is set up (never by who
    connects or speaks first), and it stays that seat's until the seat forfeits. Its reports of
    removed units and main units' ratios count only once the first round has begun, only while no
    player is away, and only as far as the field allows (ratios numbers 0 to 10000, a fall no
    faster than the other side's deployed units could take it, `FieldAllowance`; removals of units
    deployed here): any other is left out with one log line ("ignored_report", or
    "implausible_report") and cannot decide the battle.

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
    (703 with its grace) and the battle holds until every player is back: its clock and rounds
    stand, nothing is deployed, the records name no authority (no device's hits count) and no
    report counts, so that no player loses by another's word while it is away. Once its grace is
    over it forfeits (its main unit falls). A player back within the grace (a message, or a new
    connection, which gets the match's whole state, its own selection among it, and its start
    again) is told to everyone (703 back). Once the results are out the connections stay for the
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

    async def receive(self, ws, text):
        # Any message of a seated player's device says it is there; each connection's messages
        # are bounded (sender_limits.py).
        name = self.name_of(ws)
        self.heard[name] = self.now()
        if name in self.away and ws in self.connections:
            await self.set_back(name)
        if await sender_limits.admitted(self, ws, text):
            await super().receive(ws, text)

    async def hand_authority_over(self):
        """After the authority's forfeit, the first seat still in the battle simulates it."""
        if self.authority and self.authority not in self.forfeited:
            return
        staying = [name for name in self.order if name not in self.forfeited]
        if staying and staying[0] != self.authority:
            self.authority = staying[0]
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

    def implausible(self, serials, ratios):
        """Why the authority's report is more than the field allows, or None: a removal names only
        a unit deployed here (or serial 0, a main unit: the game reports its fall too), a ratio is
        a number 0 to 10000 and falls no faster than the field allows (a ratio above the one held
        counts as no change)."""
        if serials is not None and (not isinstance(serials, list) or
                                    any(not server_base.whole(s) or not 0 <= s < self.next_serial for s in serials)):
            return "removed"
        if ratios is None:
            return None
        if not isinstance(ratios, list) or not all(ratio_number(r) for r in ratios):
            return "ratio"
        self.field.advance(self.now())
        for name, ratio in zip(self.order, ratios):
            if not self.field.allows(name, self.numbers.get(name, {}).get(HP_RATIO, WHOLE_RATIO) - ratio):
                return "fall"
        return None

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
        elif decisive:
            why = self.implausible(data.get(removed_key), data.get(ratios_key))
            if why:
                self.log({"implausible_report": decisive, "player": name, "why": why})
            else:
                self.fold_decisive(data.get(removed_key), data.get(ratios_key))
        selected_key = mc["announce_selected_unit"]["key"]
        if selected_key in data:
            unit = data[selected_key]
            rule = self.world.unit_rules.get(unit) if server_base.whole(unit) else None
            income = self.numbers.get(name, {}).get(INCOME, 0)
            if rule is None or unit not in self.decks.get(name, []) or rule["threshold"] > income:
                self.log({"refused_selection": unit if isinstance(unit, (int, str)) else None, "player": name})
            else:
                self.selections[name] = unit

    def fold_decisive(self, serials, ratios):
        """The authority's plausible report: the units gone, the main units' ratios fallen (none
        rises: the game reports only falls, and a whole list after a rejoin)."""
        if serials:
            self.remove_units(serials)
        for name, ratio in zip(self.order, ratios or []):
            numbers = self.numbers.setdefault(name, {})
            fall = numbers.get(HP_RATIO, WHOLE_RATIO) - int(ratio)
            if fall > 0:
                numbers[HP_RATIO] -= fall
                self.field.took(name, fall)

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
        # The start countdown is over: from here reports count and the field's units take.
        if not self.rounds_begun:
            self.rounds_begun = True
            self.field.go(self.now())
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
        """The player's device is lost (its connection closed, silent or paused): its grace begins,
        the battle holds and every player is told."""
        if not self.running() or name in self.away or name in self.forfeited:
            return
        self.hold()
        self.away[name] = self.now() + self.times["grace"]
        self.log({"away": name, "reason": reason, "grace": self.times["grace"]})
        await self.tell_everyone(self.presence(name, True))
        await self.send_record()

    async def set_back(self, name):
        """The player is back within its grace: every player is told, and the battle goes on once
        nobody is away."""
        if self.away.pop(name, None) is None:
            return
        self.log({"back": name})
        self.go_on()
        await self.tell_everyone(self.presence(name, False))
        await self.send_record()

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
        if self.rounds_begun:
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
            now = self.now()
            for name in self.silent_players(now):
                await self.set_away(name, "silent")
            for name, ends in sorted(self.away.items()):
                if self.running() and now >= ends:
                    del self.away[name]
                    await self.forfeit(name)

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
        self.results.decided(self.room_id, {name: index % 2 != losing for index, name in enumerate(self.order)})
        for index, name in enumerate(self.order):
            won = index % 2 != losing
            paid = pays["win" if won else "loss"]
            results.append({"name": name, "won": won, **paid})
            # Decided while its device was away: the game server tells its next sign-in.
            await self.results.keep(name, won, paid["experience"], paid["coins"], paid["rank_points"],
                                    None if name in connected else self.room_id)
        self.log({"results": {r["name"]: r["won"] for r in results}, "deployed": self.deployed})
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
