#!/usr/bin/env python3
"""The guided battles' step tables: the shipped table passes and its header holds every step by
number and name; each kind of fault in a table stops the check with the guide, the step and the
operation (or the name or next step) named."""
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


def run(*arguments):
    return subprocess.run([sys.executable, str(TOOL), *map(str, arguments)], capture_output=True, text=True)


class GuideSteps(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.table = json.loads(TABLE.read_text(encoding="utf-8"))

    def tearDown(self):
        self.folder.cleanup()

    def check(self, table):
        path = pathlib.Path(self.folder.name) / "table.json"
        path.write_text(json.dumps(table), encoding="utf-8")
        return run("check", path, LOCALISATION)

    def step(self, table, guide, step):
        return next(r for r in next(g for g in table["guides"] if g["id"] == guide)["steps"] if r["step"] == step)

    def test_the_shipped_table_passes_and_its_header_has_a_row_per_step(self):
        out = pathlib.Path(self.folder.name) / "GuideStepTables.h"
        result = run("header", TABLE, LOCALISATION, out)
        self.assertEqual(result.returncode, 0, result.stderr)
        text = out.read_text()
        for guide in self.table["guides"]:
            rows = text.split(f"inline constexpr GuideStepRow {guide['table']}Rows[] = {{")[1].split("};")[0]
            self.assertEqual([int(line.strip()[1:].split(",")[0]) for line in rows.strip().splitlines()],
                             [r["step"] for r in guide["steps"]])
            steps = text.split(f"namespace {guide['steps_enum']} {{")[1].split("};")[0]
            for r in guide["steps"]:
                self.assertIn(f"  k{r['name']} = {r['step']},", steps)

    def test_each_fault_names_its_place(self):
        cases = []
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 3)["entry"][0] = ["stall"]
        cases.append((t, "guide 1001 step 3 entry[0]: unknown operation"))
        t = copy.deepcopy(self.table)
        self.step(t, 1001, 3)["entry"][1] = ["hint", 0, 0, 4, "no_such_key"]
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
        for table, message in cases:
            result = self.check(table)
            self.assertEqual(result.returncode, 1, message)
            self.assertIn(message, result.stderr)


if __name__ == "__main__":
    unittest.main()
