#!/usr/bin/python3
"""The live match server's battle rules (tools/LocalServers/live_match.py) in-process, over a
scratch state folder: which players a deployment pass serves, the economy's cases the game's
test shares (tests/rules/battle_economy.json), when a side has lost, when a device's silence
counts from, what the seats' reports do (the authority the first seat from the set-up, nothing
before the first round or while a player is away, nothing past what the field allows yet, what
was held or ahead of the field kept and weighed later), one grace a seat for the whole battle
whatever the road away, the fastest win the field allows a cheating authority by the shipped
sheet, a forfeiter's loss and its partner's authority, and the presence times the server takes
from the sheet or its options. The presence over the wire (who is away, the rejoin) is checked
by tests/Game/loopback_checks.py live-presence.

    LiveMatchTests.py   (unittest: prints each case, exit status 1 on a failure)

Sections: a match, its deployments and economy; seated players: reports, absences, held reports;
the field by the sheet, forfeits; the sheet's rules and times.
"""
import asyncio
import contextlib
import io
import json
import math
import os
import shutil
import sys
import tempfile
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "LocalServers"))
import live_game  # noqa: E402
import live_match  # noqa: E402
import live_world  # noqa: E402
import websockets  # noqa: E402
from accounts import Refused  # noqa: E402
from protocol_sheet import game_content  # noqa: E402


# --- a match, its deployments and economy ---------------------------------------------------------
class Match(unittest.TestCase):
    """A match of the paired players over a fresh world, its players able to pay for any unit."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="live-match-")
        with contextlib.redirect_stdout(io.StringIO()):
            self.world = live_world.World(types.SimpleNamespace(state=self.folder, sheet=None, code_seed=7))
        self.game = live_game.LiveGame(self.world, live_match.RunningBattles())
        self.names = [self.world.accounts.guest(f"dev-{i}") for i in range(4)]

    def tearDown(self):
        self.world.log.file.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def match(self, players):
        self.world.rooms["R1"] = {"mode": 1, "players": self.names[:players]}
        match = live_match.LiveMatch(self.world, "R1", live_match.presence_times(self.world.proto.sheet),
                                     self.game.results)
        for numbers in match.numbers.values():
            numbers.update({live_match.FUNDS: 10000, live_match.SUPPLY: 1000})
        return match


class Deployments(Match):
    def test_a_player_away_or_down_gets_no_units_and_the_others_theirs(self):
        for away, down, served in (((), (), {1, 2}), ((0,), (), {2}), ((), (1,), {1}), ((0,), (1,), set())):
            match = self.match(2)
            match.away = {self.names[i]: 0.0 for i in away}
            for i in down:
                match.numbers[self.names[i]]["hp_ratio"] = 0
            match.deploy_pass()
            self.assertEqual({slot for _, _, slot in match.units}, served, f"away {away}, down {down}")


class LevelScalingCases(unittest.TestCase):
    """The shared cases of a number grown to its level (tests/rules/level_scaling.json), which the
    game's test reads too: the match server grows a main unit's hit points alike."""

    def test_each_case_grows_as_the_game_grows_it(self):
        with open(os.path.join(HERE, "..", "rules", "level_scaling.json"), encoding="utf-8") as f:
            cases = json.load(f)["cases"]
        self.assertTrue(cases)
        for c in cases:
            with self.subTest(c["why"]):
                # The game grows it in single precision: the same number to a millionth.
                grown = live_match.scaled(c["base"], c["mode"], c["factor"], c["level"])
                self.assertAlmostEqual(grown, c["expected"], delta=1e-6 * max(1.0, abs(c["expected"])))


class EconomyCases(Match):
    """The shared cases of a battle's economy (tests/rules/battle_economy.json), which the game's
    test of its offline battle reads too: the match server keeps the same economy."""

    def setUp(self):
        super().setUp()
        with open(os.path.join(HERE, "..", "rules", "battle_economy.json"), encoding="utf-8") as f:
            self.cases = json.load(f)
        # A unit's numbers by the roles of the sheet's unit columns, as the world reads them.
        self.roles = live_world.UNIT_RULE_ROLES

    def numbers_of(self, numbers):
        return {"funds": numbers[live_match.FUNDS], "income": numbers[live_match.INCOME], "supply": numbers[live_match.SUPPLY]}

    def test_a_deployment_pays_for_its_unit_as_the_game_does(self):
        self.assertTrue(self.cases["deployments"])
        for case in self.cases["deployments"]:
            match = self.match(2)
            player, other = self.names[0], self.names[1]
            match.numbers[other]["hp_ratio"] = 0  # deploys nothing
            unit = {name: case["unit"].get(role, 0) for name, role in self.roles.items()}
            self.world.unit_rules = {2: unit}
            self.world.income_cap = case["cap"]
            match.selections[player] = match.round_selections[player] = 2
            numbers = match.numbers[player]
            numbers.update({live_match.FUNDS: case["funds"], live_match.INCOME: case["income"], live_match.SUPPLY: case["supply"]})
            self.assertEqual(match.deploy_pass(), case["deployed"], case["about"])
            after = case.get("after", {name: case[name] for name in ("funds", "income", "supply")})
            self.assertEqual(self.numbers_of(numbers), after, case["about"])
            self.assertEqual(len(match.units), 1 if case["deployed"] else 0, case["about"])

    def test_a_rounds_start_adds_the_income_and_gives_the_supply_as_the_game_does(self):
        self.assertTrue(self.cases["rounds"])
        for case in self.cases["rounds"]:
            match = self.match(2)
            self.world.supply_per_round = case["supply_per_round"]
            numbers = match.numbers[self.names[0]]
            numbers.update({live_match.FUNDS: case["funds"], live_match.INCOME: case["income"], live_match.SUPPLY: case["supply"]})
            with contextlib.redirect_stdout(io.StringIO()):
                asyncio.run(match.start_round([]))
            self.assertEqual(self.numbers_of(numbers), case["after"], case["about"])


class Sides(Match):
    def test_a_side_loses_once_all_its_main_units_have_fallen(self):
        # (players, seats whose main unit fell, the losing side: 0 for seats 1 and 3, 1 for 2 and 4)
        cases = [(2, (), None), (2, (0,), 0), (2, (1,), 1), (4, (0,), None), (4, (1,), None), (4, (0, 1), None),
                 (4, (0, 2), 0), (4, (1, 3), 1), (4, (0, 1, 3), 1), (3, (1,), 1), (3, (0,), None)]
        for players, down, losing in cases:
            match = self.match(players)
            for i in down:
                match.numbers[self.names[i]]["hp_ratio"] = 0
            self.assertEqual(match.losing_side(), losing, f"{players} players, down {down}")


# --- seated players: reports, absences, held reports ----------------------------------------------
class FakeConnection:
    """A match connection of the named player that keeps what the match sends it."""

    def __init__(self, proto, name, number):
        self.cookies = {proto.match_cookies["account_id"]: name, proto.match_cookies["display_name"]: name}
        self.number, self.closed, self.sent = number, False, []

    async def send(self, text):
        self.sent.append(text)

    async def close(self, code, reason):
        self.closed = True


class EndingConnection(FakeConnection):
    """A new match connection of the named player that ends as soon as it has opened: closed by
    its client, or cut (no close at all)."""

    def __init__(self, proto, name, number, cut):
        super().__init__(proto, name, number)
        self.request_headers = {"Cookie": "; ".join(f"{key}={value}" for key, value in self.cookies.items())}
        self.cut, self.close_code = cut, None if cut else 1000

    def __aiter__(self):
        return self

    async def __anext__(self):
        if self.cut:
            raise websockets.ConnectionClosedError(None, None)
        raise StopAsyncIteration


class Silence(Match):
    def test_a_devices_silence_counts_from_the_battles_start_however_long_it_waited(self):
        match = self.match(2)
        clock = {"now": 0.0}
        match.now = lambda: clock["now"]
        silence = match.times["silence"]

        async def seat_both():
            for number, (name, at) in enumerate(((self.names[0], 0.0), (self.names[1], 2 * silence)), 1):
                clock["now"] = at
                ws = FakeConnection(self.world.proto, name, number)
                match.connections.append(ws)
                await match.on_open(ws)
            self.assertTrue(match.started)
            match.stop()
        asyncio.run(seat_both())
        start = 2 * silence
        self.assertEqual(match.silent_players(start + silence / 2), [], "both heard at the battle's start")
        self.assertEqual(match.silent_players(start + silence + 1), sorted(self.names[:2]))


class Seated(Match):
    """A battle of seated players on a clock of the test's own, their connections the test's."""

    def seated(self, body, second_first=False, players=2, presence=False):
        """Runs `body(match, seats, clock)` once the players' connections have opened (the second
        first when asked); the match and its log entries. `presence`: the sheet's silence and
        grace count on the test's clock."""
        match = self.match(players)
        logged = []
        match.log = logged.append
        clock = {"now": 100.0}
        match.now = lambda: clock["now"]

        async def send(ws, message):
            # Each seat's connection keeps what it is sent (the test's connections have no outbox).
            ws.sent.append(message if isinstance(message, str) else json.dumps(message))
        match.send = send
        if not presence:
            # The test's clock leaps: no device counts as silent, no grace ends by it.
            match.times = {**match.times, "silence": 10 ** 6, "grace": 10 ** 6}
            match.grace_left = {name: float(10 ** 6) for name in match.order}

        async def run():
            seats = [FakeConnection(self.world.proto, name, number) for number, name in enumerate(self.names[:players], 1)]
            for ws in (seats[::-1] if second_first else seats):
                match.connections.append(ws)
                await match.on_open(ws)
                if second_first and ws is seats[1]:
                    # Alone in the battle, it speaks first: its selection, the other's main unit down.
                    await self.report(match, ws, "announce_selected_unit", match.decks[match.name_of(ws)][0])
                    await self.report(match, ws, "report_hp_ratios", [0, 10000])
            try:
                await body(match, seats, clock)
            finally:
                match.stop()
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(run())
        return match, logged

    async def report(self, match, ws, role, value):
        entry = self.world.proto.match_client[role]
        envelope = self.world.proto.envelope
        await match.receive(ws, json.dumps({envelope["type"]: entry["type"], envelope["data"]: {entry["key"]: value}}))

    def ratios(self, match):
        return [match.numbers[name][live_match.HP_RATIO] for name in self.names[:2]]


class Reports(Seated):
    """What the seats' reports (601) do to a battle of two seated players: the authority is the
    first seat from the set-up, whoever speaks first; no report counts before the first round,
    nor while a player is away (the battle holds); the authority's reports count only as far as
    the field allows."""

    def test_the_first_seat_is_the_authority_and_no_report_counts_before_the_first_round(self):
        async def countdown(match, seats, clock):
            self.assertEqual((match.started, match.authority), (True, self.names[0]))
            # The start countdown: the authority's own report of the other's main unit down.
            await self.report(match, seats[0], "report_hp_ratios", [10000, 0])
            await self.report(match, seats[0], "announce_selected_unit", match.decks[self.names[0]][0])
            self.assertEqual((self.ratios(match), match.ended), ([10000, 10000], False))
        for second_first in (False, True):
            match, logged = self.seated(countdown, second_first)
            self.assertEqual(match.authority, self.names[0], f"second first: {second_first}")
            whys = [(e["player"], e["why"]) for e in logged if "ignored_report" in e]
            self.assertEqual(whys, [(self.names[1], "not_authority")] * second_first + [(self.names[0], "before_start")])

    def test_while_a_player_is_away_the_battle_holds_and_no_report_decides_it(self):
        # (who is away, how) and the report then sent by the other seat
        for away, how in ((0, "paused"), (0, "closed"), (0, "silent"), (1, "paused"), (1, "closed")):
            async def held(match, seats, clock):
                await match.start_round([])
                for _ in range(3):
                    match.deploy_pass()
                clock["now"] += 60  # long enough for any fall the field allows
                name = self.names[away]
                if how == "paused":
                    await self.report(match, seats[away], "report_pause", None)
                else:
                    if how == "closed":
                        match.connections.remove(seats[away])
                    await match.set_away(name, how)
                record = match.match_record()
                self.assertEqual(record[self.world.proto.records["match"]["authority"]], "", "the held record")
                stood = match.clock_value()
                units = list(match.units)
                other = seats[1 - away]
                await self.report(match, other, "report_hp_ratios", [0, 10000] if away == 0 else [10000, 0])
                await self.report(match, other, "report_removed_units", [u[0] for u in units])
                clock["now"] += 30
                await asyncio.sleep(2 * match.deploy_seconds)
                self.assertEqual((self.ratios(match), match.units, match.ended), ([10000, 10000], units, False))
                self.assertEqual(match.clock_value(), stood, "the clock stands")
                # Back: the clock runs on from where it stood, and the authority's reports count.
                if how == "closed":
                    match.connections.append(seats[away])
                await self.report(match, seats[away], "announce_selected_unit", match.decks[name][0])
                self.assertEqual(match.match_record()[self.world.proto.records["match"]["authority"]], self.names[0])
                await self.report(match, seats[0], "report_removed_units", [units[0][0]])
                self.assertNotIn(units[0], match.units)
            match, logged = self.seated(held)
            self.assertEqual(match.authority, self.names[0], f"{how} {away}")
            self.assertEqual([e["away"] for e in logged if "away" in e], [self.names[away]])
            whys = {e["why"] for e in logged if "ignored_report" in e}
            self.assertEqual(whys, {"not_authority"} if away == 0 else {"held"}, f"{how} {away}")

    def test_a_report_past_what_the_field_allows_waits_for_the_field_and_one_within_it_counts(self):
        rows = {row["id"]: row for row in game_content.table_rows(self.world.proto.sheet, "Units")}
        tuning = {row["key"]: row["value"] for row in game_content.table_rows(self.world.proto.sheet, "Tuning")}
        rules = game_content.rules(self.world.proto.sheet)
        cases = [("a boolean ratio", "report_hp_ratios", [10000, True], "ratio"),
                 ("a ratio below 0", "report_hp_ratios", [10000, -1], "ratio"),
                 ("a ratio past the whole", "report_hp_ratios", [10001, 10000], "ratio"),
                 ("a ratio as text", "report_hp_ratios", [10000, "0"], "ratio"),
                 ("a ratio a hair under a whole point", "report_hp_ratios", [10000, 10000 - 1 + 0.9999995], "ratio"),
                 ("no list", "report_hp_ratios", 0, "ratio"),
                 ("a unit never deployed", "report_removed_units", [1000], "removed"),
                 ("a boolean serial", "report_removed_units", [True], "removed"),
                 ("a serial below the main units'", "report_removed_units", [-1], "removed")]

        async def field(match, seats, clock):
            await match.start_round([])
            match.deploy_pass()
            for what, role, value, why in cases:
                await self.report(match, seats[0], role, value)
                self.assertEqual((self.ratios(match), len(match.units), match.ended), ([10000, 10000], 2, False), what)
            # The first side's unit walks from about its spawn (left of the middle) to within its
            # reach of the other's main unit (as far right of it) before its first hit.
            unit = rows[next(t for _, t, slot in match.units if slot == 1)]
            main = rows[match.seats[self.names[1]]["main_unit"]["unit_type_id"]]
            walk = ((2 * rules["spawn_x"] - rules["spawn_scatter"] - unit["reach"] * rules["reach_per_range"])
                    / (unit["moveSpeed"] * tuning["unitSpeed"]))
            hit = (unit["attackA"] if main["targetClass"] == 0 else unit["attackB"]) - main["armor"]
            arrival = 100 + walk / live_match.CLOCK_DRIFT
            clock["now"] = arrival - 0.05
            await self.report(match, seats[0], "report_hp_ratios", [10000, 0])
            self.assertEqual(self.ratios(match), [10000, 10000], "the other's main unit down before any unit reached it")
            # Reached: its first hit, as far as the report went, and no more until its next.
            clock["now"] = arrival + 0.01
            await match.look()
            first = 10000 - math.ceil(hit * 10000 / main["hitPoints"]) - 1
            self.assertEqual((self.ratios(match), match.ended), ([10000, first], False))
            # A ratio above the one held is no change; a deployed unit's removal counts once the
            # other side could have dealt its hit points.
            await self.report(match, seats[0], "report_hp_ratios", [10000, 10000])
            self.assertEqual(self.ratios(match), [10000, first])
            await self.report(match, seats[0], "report_removed_units", [match.units[0][0]])
            self.assertEqual(len(match.units), 1)
        match, logged = self.seated(field)
        whys = [e["why"] for e in logged if "implausible_report" in e]
        self.assertEqual(whys, [why for _, _, _, why in cases] + ["fall"])


class KeptResults:
    """The game server's side of a match's results, as a test keeps them: (player, won, experience)
    of each result kept, and the room of one decided while its device was away."""

    def __init__(self, results):
        self.main_unit, self.count_report, self.kept = results.main_unit, results.count_report, []

    async def keep(self, name, won, experience, coins, rank_points, away_from=None):
        self.kept.append((name, won, experience, away_from))

    def decided(self, room_id, results):
        self.decided_results = dict(results)


class Absences(Seated):
    """A seat's grace is one for the whole battle, spent across its absences whatever their road
    (its pause, its connection closed and opened again, its silence): what an absence leaves of it
    carries over, the presence tells what is left, a pause is no return, and a player whose grace
    is spent forfeits; so no battle is held longer than its players' graces."""

    def presence_told(self, match, ws, name):
        """The grace each presence message told the connection of the player's absences."""
        keys = self.world.proto.match_server_keys["player_presence"]
        kind = match.message("player_presence", {})[self.world.proto.message["type"]]
        data = self.world.proto.message["data"]
        told = [json.loads(t) for t in ws.sent]
        return [m[data][keys["grace_seconds"]] for m in told if m.get(self.world.proto.message["type"]) == kind
                and m[data][keys["player"]] == name and m[data][keys["away"]]]

    async def leave(self, match, seats, clock, index, how):
        """The seat's device goes away by that road: its pause, a new connection of it that its
        client closes or that is cut once it has taken the seat, or its silence."""
        ws, name = seats[index], self.names[index]
        if how == "paused":
            await self.report(match, ws, "report_pause", None)
        elif how in ("closed", "cut"):
            await match.handler(EndingConnection(self.world.proto, name, ws.number, how == "cut"), "/match")
        else:
            clock["now"] += match.times["silence"] + 1
            await match.look()

    async def come_back(self, match, seats, index, how):
        ws, name = seats[index], self.names[index]
        if how in ("closed", "cut"):
            seats[index] = FakeConnection(self.world.proto, name, ws.number)
            match.connections.append(seats[index])
            await match.on_open(seats[index])
        else:
            await self.report(match, seats[index], "announce_selected_unit", match.decks[name][0])

    def test_every_road_away_spends_one_grace_and_the_battle_ends_within_it(self):
        for how in ("paused", "closed", "cut", "silent"):
            grace = {}

            async def stall(match, seats, clock):
                match.results = KeptResults(match.results)
                grace["sheet"] = match.times["grace"]
                await match.start_round([])
                # The second seat stays away most of every 51 s: away 50 s, back 1 s, away again.
                for _ in range(4):
                    if match.ended:
                        break
                    await self.leave(match, seats, clock, 1, how)
                    for _ in range(50):
                        clock["now"] += 1
                        await self.report(match, seats[0], "announce_selected_unit", match.decks[self.names[0]][0])
                        await match.look()
                    if not match.ended:
                        await self.come_back(match, seats, 1, how)
                        clock["now"] += 1
                        await match.look()
                grace["told"] = self.presence_told(match, seats[0], self.names[1])
                grace["kept"] = match.results.kept
            match, logged = self.seated(stall, presence=True)
            self.assertEqual(grace["told"], [grace["sheet"], grace["sheet"] - 50], f"{how}: the grace left told")
            self.assertTrue(match.ended, f"{how}: the battle ended within the grace")
            self.assertEqual([(name, won) for name, won, _, _ in grace["kept"]],
                             [(self.names[0], True), (self.names[1], False)], how)

    def test_a_staller_that_pauses_again_loses_to_a_player_away_once(self):
        kept = {}

        async def stall(match, seats, clock):
            match.results = KeptResults(match.results)
            await match.start_round([])
            await self.report(match, seats[1], "report_pause", None)
            clock["now"] += 10
            await self.report(match, seats[0], "report_pause", None)  # the honest player, once
            clock["now"] += 39
            await self.come_back(match, seats, 1, "paused")
            clock["now"] += 1
            await self.report(match, seats[1], "report_pause", None)
            # A pause while away is no return either: the grace runs on.
            await self.report(match, seats[1], "report_pause", None)
            for _ in range(40):
                clock["now"] += 1
                await match.look()
            kept["results"] = match.results.kept
        match, logged = self.seated(stall, presence=True)
        self.assertEqual([e["left"] for e in logged if "left" in e], [self.names[1]])
        self.assertEqual([(name, won, away) for name, won, _, away in kept["results"]],
                         [(self.names[0], True, None), (self.names[1], False, None)])


class HeldReports(Seated):
    """A report the battle could not take when it came (it held, or the field did not allow it
    yet) is kept and weighed as the battle goes on: the game sends a fall once."""

    def test_the_authoritys_report_held_while_the_other_was_away_decides_once_it_is_back(self):
        async def held(match, seats, clock):
            await match.start_round([])
            for _ in range(3):
                match.deploy_pass()
            clock["now"] += 120  # long enough for the field to take a main unit
            await self.report(match, seats[1], "report_pause", None)
            await self.report(match, seats[0], "report_hp_ratios", [10000, 0])
            self.assertEqual((self.ratios(match), match.ended), ([10000, 10000], False), "held")
            clock["now"] += 30
            await self.report(match, seats[1], "announce_selected_unit", match.decks[self.names[1]][0])
            self.assertEqual((self.ratios(match), match.ended), ([10000, 0], True), "weighed once back")
        match, logged = self.seated(held)
        self.assertEqual([e["results"] for e in logged if "results" in e], [{self.names[0]: True, self.names[1]: False}])

    def test_a_removal_of_a_unit_nothing_could_have_reached_waits_until_it_could_have_fallen(self):
        async def removal(match, seats, clock):
            await match.start_round([])
            match.deploy_pass()
            other = next(u for u in match.units if u[2] == 2)
            clock["now"] += 1
            await self.report(match, seats[0], "report_removed_units", [other[0]])
            self.assertIn(other, match.units, "removed before anything could reach it")
            clock["now"] += 4
            await match.look()
            self.assertIn(other, match.units, "removed before anything could reach it")
            clock["now"] += 60
            await match.look()
            self.assertNotIn(other, match.units, "the removal kept and taken once it could have fallen")
        match, logged = self.seated(removal)
        self.assertEqual([e["why"] for e in logged if "implausible_report" in e], ["reach"])


# --- the field by the sheet, forfeits -------------------------------------------------------------
class FieldAllowanceOfTheSheet(Match):
    """By the shipped sheet, an authority that reports the other side's main units down as fast
    as the server lets it wins no sooner than its units could walk there and deal their hit points:
    at least 20 s after the start (701), whatever unit its deck deploys, in a match of two and of
    four, its leader at the top level and the others' at level 1."""

    FASTEST_WIN = 20.0

    def cheat(self, unit, players):
        top = game_content.rules(self.world.proto.sheet)["top_level"]
        king = next(leader["id"] for leader in self.world.proto.sheet["tables"]["leaders"] if leader["role"] == "king")
        for index, name in enumerate(self.names[:players]):
            level = top if index % 2 == 0 else 1
            self.world.accounts.update_player(name, progress_0=king, unit_map_a={str(king): {"id": king, "level": level}})
        self.world.rooms["R1"] = {"mode": 1, "players": self.names[:players]}
        match = live_match.LiveMatch(self.world, "R1", live_match.presence_times(self.world.proto.sheet), self.game.results)
        clock = {"now": 0.0}
        match.now = lambda: clock["now"]
        match.log = lambda entry: None
        cheaters = self.names[:players:2]
        for name in self.names[:players]:
            if name in cheaters:
                match.decks[name] = [unit]
                match.selections[name] = match.round_selections[name] = unit
            else:
                match.numbers[name][live_match.INCOME] = 0  # the other side deploys nothing
                match.selections.pop(name, None)
        ws = FakeConnection(self.world.proto, cheaters[0], 1)
        key = self.world.proto.match_client["report_hp_ratios"]["key"]

        async def play():
            await match.begin(timed=False)
            next_round = match.start_seconds
            while not match.ended and clock["now"] < 120:
                if clock["now"] >= next_round:
                    await match.start_round([])
                    next_round += match.round_seconds
                match.deploy_pass()
                match.fold_601(ws, {key: [10000 if name in cheaters else 0 for name in self.names[:players]]})
                await match.decided(ws, None)
                clock["now"] += match.deploy_seconds
            match.stop()
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(play())
        self.assertTrue(match.ended, f"unit {unit}, {players} players: the cheat never won")
        return clock["now"]

    def test_a_cheating_authority_wins_no_sooner_than_its_units_could(self):
        largest = game_content.rules(self.world.proto.sheet)["largest_deployed_unit"]
        units = sorted(u for u in self.world.unit_rules if u <= largest)
        self.assertTrue(units)
        for players in (2, 4):
            for unit in units:
                with self.subTest(unit=unit, players=players):
                    self.assertGreaterEqual(self.cheat(unit, players), self.FASTEST_WIN)


class Forfeits(Seated):
    """A player who forfeits (its leave, or its grace spent) has lost whatever its side does: its
    partner takes the authority first, and once its side wins the partner is paid the win, the
    forfeiter the loss (its result, its record, what the devices are told)."""

    def test_the_authoritys_partner_takes_the_authority_after_its_leave(self):
        async def leave(match, seats, clock):
            await match.start_round([])
            await match.forfeit(self.names[0])
            self.assertEqual(match.authority, self.names[2])
            await match.forfeit(self.names[2])
        match, logged = self.seated(leave, players=4)
        self.assertEqual([e["authority"] for e in logged if "authority" in e], [self.names[2]])

    def test_a_forfeiter_is_paid_the_loss_whatever_its_side_does(self):
        proto = self.world.proto
        loss = game_content.results(proto.sheet)["loss"]
        for how in ("leave", "grace"):
            kept = {}

            async def fought(match, seats, clock):
                match.results = KeptResults(match.results)
                await match.start_round([])
                if how == "leave":
                    await match.forfeit(self.names[0])
                else:
                    match.connections.remove(seats[0])
                    match.grace_left[self.names[0]] = 5.0
                    await match.set_away(self.names[0], "closed")
                    clock["now"] += 6
                    await match.look()
                self.assertIn(self.names[0], match.forfeited, how)
                # Its partner fights on and its side wins.
                for i in (1, 3):
                    match.numbers[self.names[i]][live_match.HP_RATIO] = 0
                await match.decided(seats[2], None)
                kept["results"] = match.results.kept
                kept["recorded"] = match.results.decided_results
                told = [json.loads(t).get(proto.message["match_record"]) or {} for t in seats[2].sent]
                kept["told"] = [m[proto.records["match"]["results"]] for m in told if proto.records["match"]["results"] in m]
            self.seated(fought, players=4)
            won = {name: index == 2 for index, name in enumerate(self.names)}
            self.assertEqual({name: w for name, w, _, _ in kept["results"]}, won, how)
            # What a stop amid the payments leaves for the next start says the same.
            self.assertEqual(kept["recorded"], won, how)
            self.assertEqual([(xp, away) for name, _, xp, away in kept["results"] if name == self.names[0]],
                             [(loss["experience"], None if how == "leave" else "R1")], how)
            (results,) = kept["told"]
            key = proto.records["result"]
            self.assertEqual({r[key["name"]]: r[key["won"]] for r in results}, won, how)
            # The devices read the first result as the left side's, the first loser's side as the losing one.
            self.assertEqual([r[key["name"]] for r in results][:2], [self.names[2], self.names[1]], how)


# --- the sheet's rules and times ------------------------------------------------------------------
class SheetRules(Match):
    """The rules have one home, the content sheet: a copy with changed rows changes the game's
    generated constants, the match server's battle and the game server's economy and limits
    alike."""

    CHANGED = {"start_income": 750, "start_supply": 70, "round_seconds": 25.5, "match_mode": 7, "deploy_seconds": 0.05,
               "field_units": 3, "room_min_level": 12, "chest_seconds_per_gem": 300, "chest_coins_per_hour": 30,
               "chest_gems_per_hour": 2, "gifts_per_day": 3, "gift_coins": 15, "friend_slots_price_base": 20,
               "shortest_name": 4, "longest_name": 12, "code_interval_seconds": 90, "new_account_coins": 350,
               "new_account_gems": 7}
    # What a won battle pays in the copy: no number of the shipped sheet, so that a row read and a
    # number written into the server cannot pay alike.
    WIN = {"experience": 11, "coins": 60, "rank_points": 12}
    # A steeper level table: level L from (L - 1) x 10 experience.
    GROWTH = [[level, (level - 1) * 10] for level in range(1, 31)]

    def setUp(self):
        self.sheet = tempfile.mkdtemp(prefix="live-match-sheet-")
        shutil.copytree(live_world.Protocol().sheet["_folder"], self.sheet, dirs_exist_ok=True)
        tables, prefabs, protocol = (self.edit(name) for name in ("tables.json", "prefabs.json", "protocol.json"))
        with tables as doc:
            for rule in doc["rules"]:
                rule["value"] = self.CHANGED.get(rule["role"], rule["value"])
            shipped = next(r for r in doc["results"] if r["role"] == "win")
            assert all(shipped[name] != value for name, value in self.WIN.items()), "the copy's win pays as the sheet's"
            shipped.update(self.WIN)
            next(t for t in doc["tables"] if t["name"] == "Growth")["rows"] = self.GROWTH
            for tier in doc["rank_tiers"]:
                tier["most_points"] += 7
            self.tiers = [tier["most_points"] for tier in doc["rank_tiers"]]
            tuning = next(t for t in doc["tables"] if t["name"] == "Tuning")
            tuning["rows"] = [[key, 60 if key == "supplyPerRound" else value] for key, value in tuning["rows"]]
        with self.edit("answers.json") as doc:  # a richer captain
            captain = next(m for m in doc["modes"] if m["role"] == "practice_captain")
            captain["income"] += 25
            self.opponent_incomes = [m["income"] for m in doc["modes"]]
        with prefabs as doc:  # each page lays a chest slot cell fewer
            for prefab in doc["prefabs"]:
                for cell in [o["name"] for o in prefab["objects"] if "Game.ChestSlot" in o["components"]][-1:]:
                    prefab["objects"] = [o for o in prefab["objects"] if cell not in (o["name"], o.get("parent"))]
                    for fields in (f for o in prefab["objects"] for f in o.get("fields", {}).values()):
                        for name, value in fields.items():
                            if isinstance(value, list):
                                fields[name] = [v for v in value if v != f"@{cell}:Game.ChestSlot"]
        with protocol as doc:  # the device's idle close and the game server's heartbeat
            for entry in doc["connection_times"]:
                entry["seconds"] = {"idle_seconds": 200, "game_heartbeat_seconds": 45}[entry["role"]]
        self.folder = tempfile.mkdtemp(prefix="live-match-")
        with contextlib.redirect_stdout(io.StringIO()):
            self.world = live_world.World(types.SimpleNamespace(state=self.folder, sheet=self.sheet, code_seed=7))
        self.game = live_game.LiveGame(self.world, live_match.RunningBattles())
        self.names = [self.world.accounts.guest(f"dev-{i}") for i in range(2)]

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.sheet, ignore_errors=True)

    @contextlib.contextmanager
    def edit(self, name):
        """A file of the sheet copy as JSON, written back once changed."""
        path = os.path.join(self.sheet, name)
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        yield doc
        with open(path, "w", encoding="utf-8") as f:
            json.dump(doc, f)

    def constants(self):
        """The game's generated constants of the changed sheet (which passes the sheet's check)."""
        header = os.path.join(self.folder, "GameContent.h")
        game_content.write_header(game_content.check(self.sheet), header)
        with open(header, encoding="utf-8") as f:
            return f.read()

    def test_a_changed_row_changes_the_games_constants_and_the_match_servers_battle(self):
        text = self.constants()
        for line in ("kStartIncome = 750;", "kStartSupply = 70;", "kRoundSeconds = 25.5f;", "kMatchMode = 7;",
                     "kSupplyPerRound = 60;", "kDeploySeconds = 0.05f;", "kFieldUnits = 3;"):
            self.assertIn(f"inline constexpr {'float' if 'f;' in line else 'int32_t'} {line}", text)
        self.world.rooms["R1"] = {"mode": 1, "players": self.names}
        match = live_match.LiveMatch(self.world, "R1", live_match.presence_times(self.world.proto.sheet),
                                     self.game.results)
        self.assertEqual((match.mode, match.round_seconds, match.deploy_seconds), (7, 25.5, 0.05))
        self.assertEqual({(n[live_match.INCOME], n[live_match.SUPPLY]) for n in match.numbers.values()}, {(750, 70)})
        rich = {live_match.FUNDS: 10 ** 6, live_match.SUPPLY: 10 ** 6}
        for numbers in match.numbers.values():
            numbers.update(rich)
        for _ in range(3):
            match.deploy_pass()
        self.assertEqual(len(match.units), 3, "a field of the rules' units")
        match.units.clear()
        for numbers in match.numbers.values():
            numbers.update({live_match.FUNDS: 0, live_match.SUPPLY: self.CHANGED["start_supply"]})

        coins_before = self.world.accounts.player(self.names[0]).get("currency_a", 0)

        async def play():
            await match.start_round([])
            self.assertEqual({n[live_match.SUPPLY] for n in match.numbers.values()}, {60}, "a round's supply")
            match.numbers[self.names[1]]["hp_ratio"] = 0
            await match.decide()
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(play())
        winner = self.world.accounts.player(self.names[0])
        self.assertEqual((winner.get("experience"), winner.get("rank_points"), winner.get("currency_a") - coins_before),
                         (self.WIN["experience"], self.WIN["rank_points"], self.WIN["coins"]), "the win's row paid")
        self.assertEqual(self.game.actions.rules.level_of(winner["experience"]), 2, "the copy's level table: level 2 from 10")

    def test_changed_rows_change_the_games_constants_and_the_game_servers_economy_and_limits(self):
        text = self.constants()
        for role in ("room_min_level", "chest_seconds_per_gem", "gifts_per_day", "friend_slots_price_base",
                     "shortest_name", "longest_name", "code_interval_seconds"):
            constant = "k" + "".join(word.capitalize() for word in role.split("_"))
            self.assertIn(f"inline constexpr int32_t {constant} = {self.CHANGED[role]};", text)
        self.assertIn("inline constexpr int32_t kIdleSeconds = 200;", text)
        self.assertIn("kLevelExperience = {" + ", ".join(str(xp) for _, xp in self.GROWTH) + "};", text)
        self.assertIn("kMostPoints = {" + ", ".join(map(str, self.tiers)) + "};", text)
        self.assertIn("kIncome = {" + ", ".join(map(str, self.opponent_incomes)) + "};", text)
        self.assertEqual(self.game.heartbeat_seconds, 45, "the game server's heartbeat")
        actions, ann, bob = self.game.actions, self.names[0], self.names[1]
        accounts = self.world.accounts
        # A locked 3-hour chest opens at once for a gem a started 300 s and holds 30 coins and 2 gems an hour.
        accounts.update_player(ann, currency_a=0, currency_b=36)
        accounts.data["accounts"][ann]["chests"] = [{"kind": 1, "start": ""}]
        outcome = actions.open_chest_now(ann, 0)
        self.assertEqual((outcome.ok, outcome.record["currency_a"], outcome.record["currency_b"]), (True, 90, 6))
        self.assertEqual(len(actions.player_record(ann)["indexed_records"]), 3, "a slot a page's chest slot cell")
        # Three gifts a day of 15 coins each.
        for a, b in ((ann, bob), (bob, ann)):
            accounts.data["accounts"][a]["friends"] = [b]
        self.assertEqual(actions.player_record(ann)["account_counter_b"], 3)
        coins = accounts.player(bob).get("currency_a", 0)
        actions.send_gift(ann, bob)
        self.assertEqual(actions.accept_gift(bob, "G1").record["currency_a"], coins + 15)
        # The friend slots cost ((capacity 5 + 20) / step 5) x 3 coins.
        accounts.update_player(ann, currency_a=15)
        self.assertEqual(actions.purchase(ann, {"coins": 2}).record["currency_a"], 0)
        # A name of 4 to 12 characters (each the first, which is free).
        for name, granted in (("Abc", False), ("Abcd", True), ("A" * 12, True), ("A" * 13, False)):
            accounts.update_player(ann, hide_name_flag=True)
            self.assertEqual(actions.rename(ann, name).ok, granted, name)
        # A contact's next code comes 90 s after the last.
        clock = {"now": 1000.0}
        accounts.clock = lambda: clock["now"]

        def code_after(later):
            clock["now"] = 1000.0 + later
            try:
                return accounts.new_code("email", "ann@example.org") is not None
            except Refused as refused:
                return refused.key
        # A request 10 s on is told the 80 s left, in the words its text fills in.
        self.assertEqual([code_after(later) for later in (0, 10, 89, 90)], [True, "code_too_soon_80", "code_too_soon_1", True])
        self.assertIn("wait 80 seconds ", game_content.wait_text(game_content.load(self.sheet), "code_too_soon_80", "en"))
        # A new account starts with the copy's purse.
        newcomer = accounts.player(accounts.guest("dev-new"))
        self.assertEqual((newcomer.get("currency_a"), newcomer.get("currency_b")),
                         (self.CHANGED["new_account_coins"], self.CHANGED["new_account_gems"]))
        # A room's host may require level 12, and not 10.
        rooms = self.game.custom_rooms

        class Host:
            account, closed = ann, False

        async def set_min_level(level):
            room = await rooms.create(ann)
            await rooms.reply(Host(), self.world.proto.game_client_types["room_first_option"], 1,
                              {self.world.proto.keys["room_min_level"]: level})
            return rooms.rooms[room]["min_level"]
        with contextlib.redirect_stdout(io.StringIO()):
            self.assertEqual([asyncio.run(set_min_level(level)) for level in (10, 12)], [0, 12])


class PresenceTimes(unittest.TestCase):
    def test_the_sheets_times_stand_where_the_options_give_none(self):
        sheet = live_world.Protocol().sheet
        seconds = {e["role"]: e["seconds"] for e in sheet["protocol"]["match_presence"]}
        self.assertEqual(live_match.presence_times(sheet), {"grace": seconds["grace_seconds"],
                                                           "silence": seconds["silence_seconds"],
                                                           "linger": seconds["linger_seconds"]})
        self.assertEqual(live_match.presence_times(sheet, grace=2, linger=0.5),
                         {"grace": 2, "silence": seconds["silence_seconds"], "linger": 0.5})


if __name__ == "__main__":
    unittest.main(verbosity=2)
