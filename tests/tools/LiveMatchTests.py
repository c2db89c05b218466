#!/usr/bin/python3
"""The live match server's battle rules (tools/LocalServers/live_match.py) in-process, over a
scratch state folder: which players a deployment pass serves, when a side has lost, when a
device's silence counts from, and the presence times the server takes from the sheet or its
options. The presence itself (who is
away, the grace, the rejoin) is checked over the wire: tests/Game/loopback_checks.py
live-presence.

    LiveMatchTests.py   (unittest: prints each case, exit status 1 on a failure)
"""
import asyncio
import contextlib
import io
import json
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
from protocol_sheet import game_content  # noqa: E402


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


class FakeConnection:
    """A match connection of the named player that keeps what the match sends it."""

    def __init__(self, proto, name, number):
        self.cookies = {proto.match_cookies["account_id"]: name, proto.match_cookies["display_name"]: name}
        self.number, self.closed, self.sent = number, False, []

    async def send(self, text):
        self.sent.append(text)

    async def close(self, code, reason):
        self.closed = True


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


class SheetRules(Match):
    """The battle's rules have one home, the content sheet: a copy with changed rows changes the
    game's generated constants and the match server's battle alike."""

    def setUp(self):
        self.sheet = tempfile.mkdtemp(prefix="live-match-sheet-")
        shutil.copytree(live_world.Protocol().sheet["_folder"], self.sheet, dirs_exist_ok=True)
        path = os.path.join(self.sheet, "tables.json")
        with open(path, encoding="utf-8") as f:
            tables = json.load(f)
        changed = {"start_income": 750, "start_supply": 70, "round_seconds": 25.5, "match_mode": 7}
        for rule in tables["rules"]:
            rule["value"] = changed.get(rule["role"], rule["value"])
        next(r for r in tables["results"] if r["role"] == "win").update(experience=4, coins=60, rank_points=12)
        tuning = next(t for t in tables["tables"] if t["name"] == "Tuning")
        tuning["rows"] = [[key, 60 if key == "supplyPerRound" else value] for key, value in tuning["rows"]]
        with open(path, "w", encoding="utf-8") as f:
            json.dump(tables, f)
        self.folder = tempfile.mkdtemp(prefix="live-match-")
        with contextlib.redirect_stdout(io.StringIO()):
            self.world = live_world.World(types.SimpleNamespace(state=self.folder, sheet=self.sheet, code_seed=7))
        self.game = live_game.LiveGame(self.world, live_match.RunningBattles())
        self.names = [self.world.accounts.guest(f"dev-{i}") for i in range(2)]

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.sheet, ignore_errors=True)

    def test_a_changed_row_changes_the_games_constants_and_the_match_servers_battle(self):
        header = os.path.join(self.folder, "GameContent.h")
        game_content.write_header(game_content.check(self.sheet), header)
        with open(header, encoding="utf-8") as f:
            text = f.read()
        for line in ("kStartIncome = 750;", "kStartSupply = 70;", "kRoundSeconds = 25.5f;", "kMatchMode = 7;",
                     "kSupplyPerRound = 60;"):
            self.assertIn(f"inline constexpr {'float' if 'f;' in line else 'int32_t'} {line}", text)
        self.world.rooms["R1"] = {"mode": 1, "players": self.names}
        match = live_match.LiveMatch(self.world, "R1", live_match.presence_times(self.world.proto.sheet),
                                     self.game.results)
        self.assertEqual((match.mode, match.round_seconds), (7, 25.5))
        self.assertEqual({(n[live_match.INCOME], n[live_match.SUPPLY]) for n in match.numbers.values()}, {(750, 70)})

        async def play():
            await match.start_round([])
            self.assertEqual({n[live_match.SUPPLY] for n in match.numbers.values()}, {60}, "a round's supply")
            match.numbers[self.names[1]]["hp_ratio"] = 0
            await match.decide()
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(play())
        winner = self.world.accounts.player(self.names[0])
        self.assertEqual((winner.get("experience"), winner.get("rank_points")), (4, 12), "the win's row paid")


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
