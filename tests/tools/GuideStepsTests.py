#!/usr/bin/env python3
"""The guided battles' step tables: the shipped table passes and its header holds every step by
number and name; each kind of fault in a table stops the check with the guide, the step and the
operation (or the name or next step) named; a hint that names a unit other than the one its step
points at, in either language, stops it too (the sheet's decks say which unit a card shows), and
so does a hold or choose hint whose filled text does not name the unit on its card."""
import copy
import json
import pathlib
import subprocess
import sys
import tempfile
import unittest

REPO = pathlib.Path(__file__).resolve().parents[2]
TOOL = REPO / "tools" / "GuideSteps" / "guide_steps.py"
TABLE = REPO / "Game" / "Guide" / "GuideSteps.json"
LOCALISATION = REPO / "Game" / "Content" / "localisation.json"
DECKS = REPO / "Game" / "Content" / "decks.json"
PROTOCOL = REPO / "Game" / "Content" / "protocol.json"


def run(*arguments):
    return subprocess.run([sys.executable, str(TOOL), *map(str, arguments)], capture_output=True, text=True)


class GuideSteps(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.table = json.loads(TABLE.read_text(encoding="utf-8"))

    def tearDown(self):
        self.folder.cleanup()

    def check(self, table, texts=None, decks=None):
        folder = pathlib.Path(self.folder.name)
        path = folder / "table.json"
        path.write_text(json.dumps(table), encoding="utf-8")
        localisation, deck_file = LOCALISATION, DECKS
        if texts is not None:
            localisation = folder / "localisation.json"
            localisation.write_text(json.dumps(texts, ensure_ascii=False), encoding="utf-8")
        if decks is not None:
            deck_file = folder / "decks.json"
            deck_file.write_text(json.dumps(decks), encoding="utf-8")
        return run("check", path, localisation, deck_file, PROTOCOL)

    def texts_with(self, changes):
        """The localisation sheet with the (key: (English, Chinese)) texts replaced."""
        texts = json.loads(LOCALISATION.read_text(encoding="utf-8"))
        for entry in texts["texts"]:
            if entry["key"] in changes:
                entry["en"], entry["zh-Hans"] = changes[entry["key"]]
        return texts

    def step(self, table, guide, step):
        return next(r for r in next(g for g in table["guides"] if g["id"] == guide)["steps"] if r["step"] == step)

    def test_the_shipped_table_passes_and_its_header_has_a_row_per_step(self):
        out = pathlib.Path(self.folder.name) / "GuideStepTables.h"
        result = run("header", TABLE, LOCALISATION, DECKS, PROTOCOL, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        text = out.read_text()
        for guide in self.table["guides"]:
            rows = text.split(f"inline constexpr GuideStepRow {guide['table']}Rows[] = {{")[1].split("};")[0]
            self.assertEqual([int(line.strip()[1:].split(",")[0]) for line in rows.strip().splitlines()],
                             [r["step"] for r in guide["steps"]])
            steps = text.split(f"namespace {guide['steps_enum']} {{")[1].split("};")[0]
            for r in guide["steps"]:
                self.assertIn(f"  k{r['name']} = {r['step']},", steps)
        # The table names the bus events; the header holds their ids (guide_tap, round_start).
        self.assertIn("{GuideOp::kUnlistenAll, -1, 1000101,", text)
        self.assertIn("{GuideOp::kListen, 3, 10003,", text)

    def test_each_fault_names_its_place(self):
        cases = []
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 3)["entry"][0] = ["stall"]
        cases.append((t, "guide 1001 step 3 entry[0]: unknown operation"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 3)["entry"][1] = ["hint", 0, 0, "Center", "no_such_key"]
        cases.append((t, "the hint key \"no_such_key\" is not in the localisation sheet"))
        t = copy.deepcopy(self.table)
        self.step(t, 1002, 2)["entry"][3] = ["delay", 3.0, "NoSuchCall"]
        cases.append((t, "guide 1002 step 2 entry[3]: \"delay\" argument 'NoSuchCall' is not a call"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 6)["entry"][1] = ["hint", 0, 0, 9, "guide_1001_6"]
        cases.append((t, "argument 9 is not a pivot"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 4)["entry"][0] = ["halt", 1]
        cases.append((t, "\"halt\" takes 0 arguments, not 1"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 19)["exit"] = [["halt"]]
        cases.append((t, "an exit action outside the exit steps 0 to 18"))
        t = copy.deepcopy(self.table)
        t["guides"][0]["handlers"].reverse()
        cases.append((t, "the first handler is not OnTap"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 3)["next"] = "NoSuchStep"
        cases.append((t, "guide 1001 step 3: the next step 'NoSuchStep' is not a step of the guide"))
        t = copy.deepcopy(self.table)
        del self.step(t, 1002, 4)["next"]
        cases.append((t, "guide 1002 step 4: \"tap\" moves on, but the step names no next step"))
        t = copy.deepcopy(self.table)
        del self.step(t, 1001, 1)["next"]
        cases.append((t, "guide 1001 step 1: \"delay\" moves on, but the step names no next step"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 4)["name"] = "UnitsMarch"
        cases.append((t, "guide 1001 step 4: the name 'UnitsMarch' is not a new CamelCase name"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 10)["awaits"]["unit"] = 2
        cases.append((t, "guide 1001 step 10: waits for unit 2, which none of the step's cards shows"))
        t = copy.deepcopy(self.table)
        t["guides"][0]["code_hints"] = []
        cases.append((t, "guide 1001: the hint \"guide_1001_5\" is shown by no step, round or code hint of the guide"))
        t = copy.deepcopy(self.table)
        t["guides"][0]["choice_rounds"][0]["mark"] = [2, 9]
        cases.append((t, "guide 1001 choice round 0: the marked unit 9 is on no card of the deck \"guide_6\""))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 0)["entry"][5] = ["listen", "no_such_event", "OnPlayButton"]
        cases.append((t, "guide 1001 step 0 entry[5]: the event 'no_such_event' is not an event of protocol.json"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 0)["entry"][5] = ["listen", 1010, "OnPlayButton"]
        cases.append((t, "guide 1001 step 0 entry[5]: the event 1010 is not an event of protocol.json"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 10)["awaits"]["event"] = "unit_clicked"
        cases.append((t, "guide 1001 step 10: the event 'unit_clicked' is not an event of protocol.json"))
        t = copy.deepcopy(self.table)
        t["guides"][1]["deck"] = "no_such_deck"
        cases.append((t, "guide 1002: the deck 'no_such_deck' is not a deck of the sheet"))
        for table, message in cases:
            result = self.check(table)
            self.assertEqual(result.returncode, 1, message)
            self.assertIn(message, result.stderr)

    def test_a_hint_names_only_the_unit_it_points_at_in_both_languages(self):
        """The units the cards show come from the sheet's decks; a hint over the details the step
        before opened points at that unit, a lifted card's at its card's, a round's at its marks;
        a hold or choose hint names, filled, the unit on its card."""
        swapped = {"decks": [{"role": "guide_6", "units": [0, 1, 2, 4, 3, 5]},
                             {"role": "guide_11", "units": [0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 17]}]}
        cases = [
            ({"guide_1001_11": ("Archers shoot from afar", "盾兵近战很坚固")}, None,
             "guide 1001 step 11: the hint \"guide_1001_11\" names the Archer in en, but points at Shieldbearer"),
            ({"guide_1001_13": ("Slingers strike from afar", "骑士能战斗")}, None,
             "guide 1001 step 13: the hint \"guide_1001_13\" names the Knight in zh-Hans, but points at Slinger"),
            ({"guide_1001_15": ("Send a cavalry", "派出骑兵")}, None,
             "guide 1001 step 15: the hint \"guide_1001_15\" names the Cavalry in en, but points at Swordsman, Shieldbearer"),
            ({"guide_1001_3": ("Your spearmen march on their own", "你的单位自己前进")}, None,
             "guide 1001 step 3: the hint \"guide_1001_3\" names the Spearman in en, but points at no unit"),
            # The deck, not the table, says which unit card 3 shows.
            ({}, swapped, "guide 1001 step 10: waits for unit 3, which none of the step's cards shows"),
            # A hold or choose hint is filled with the name of the unit on its card (card 4 of
            # the first guide's deck): filled, it names that unit alone, with {0} in each
            # language; a plain hint is shown as it stands, without one.
            ({"guide_choose_unit": ("Choose the {0} or a knight", "选择{0}")}, None,
             "guide 1001 step 14: the hint \"guide_choose_unit\" filled with \"Slinger\" does not name unit 4 alone in en"),
            ({"guide_1001_12": ("Now hold the {0} card", "现在按住这张卡牌")}, None,
             "guide 1001 step 12: the hint \"guide_1001_12\" holds {0} 0 times in zh-Hans, not 1"),
            ({"guide_1001_10": ("Hold the {0} card", "按住卡牌查看单位")}, None,
             "guide 1001 step 10: the hint \"guide_1001_10\" holds {0} 0 times in zh-Hans, not 1"),
            ({"guide_1001_11": ("{0}: Shieldbearers are tough up close", "盾兵近战很坚固")}, None,
             "guide 1001 step 11: the hint \"guide_1001_11\" holds {0} 1 times in en, not 0"),
        ]
        for changes, decks, message in cases:
            result = self.check(self.table, self.texts_with(changes), decks)
            self.assertEqual(result.returncode, 1, message)
            self.assertIn(message, result.stderr)
        # The sheet's own hints name each unit where the step points at it.
        self.assertEqual(self.check(self.table).returncode, 0)

    def test_a_hold_or_choose_hint_names_the_unit_of_a_card_the_step_points_at(self):
        """A hint_unit names the unit the guide's deck puts on its card (a place on the bar, not a
        unit id), which must be a card the step points at."""
        # Card 6 of the battle guide's deck is unit 6 (the Crossbowman); its hint names card 3's
        # unit instead, which the step does not point at.
        t = copy.deepcopy(self.table)
        entry = self.step(t, 1002, 7)["entry"]
        entry[[op[0] for op in entry].index("hint_unit")][5] = 3
        result = self.check(t)
        self.assertEqual(result.returncode, 1)
        self.assertIn("guide 1002 step 7: the hint \"guide_choose_unit\" names the unit on card 3, which the step does "
                      "not point at", result.stderr)

    def test_a_tap_step_shows_a_hint_and_its_arrows_point_a_way_they_can(self):
        """The tap prompt shows under the step's hint, so a step that waits for a tap shows one; an
        arrow points down, right, up or left at its target's edge; the first guide's steered rounds
        mark their cards with the guide's card marker."""
        cases = []
        t = copy.deepcopy(self.table)
        entry = self.step(t, 1002, 8)["entry"]
        entry[:] = [op for op in entry if op[0] != "hint"]
        cases.append((t, "guide 1002 step 8: \"tap\" waits for a tap, but the step shows no hint to say so under"))
        t = copy.deepcopy(self.table)
        self.step(t, 1002, 4)["entry"][1][1][0][4] = 45
        cases.append((t, "guide 1002 step 4 entry[1]: \"markers\" argument"))
        t = copy.deepcopy(self.table)
        del t["guides"][0]["card_marker"]
        cases.append((t, "guide 1001: the card_marker None is not dx, dy, rotation, width, height"))
        for table, message in cases:
            result = self.check(table)
            self.assertEqual(result.returncode, 1, message)
            self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
