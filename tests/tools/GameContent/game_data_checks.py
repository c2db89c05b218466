#!/usr/bin/env python3
"""Checks of the game content sheet and the game's built data folder; one ctest entry per check.

    game_data_checks.py broken-copies <sheet> <build tool args...>
    game_data_checks.py disabling-code -
    game_data_checks.py tables <sheet> <data>
    game_data_checks.py walk <sheet> <data> <serialized-file tool>
    game_data_checks.py sounds <sheet> <data> <work>
    game_data_checks.py contact-sheets <sheet> <data> <work> <golden folder>
    game_data_checks.py sprite-names <sheet> <data> <game sources>
    game_data_checks.py reproducible <sheet> <scratch> <maker> <packer> <default resources> <built data>
    game_data_checks.py prefabs <sheet> <scratch> <maker> <packer> <default resources> <serialized-file tool>
    game_data_checks.py words <sheet>

Each prints what it found wrong and exits 1, or prints "ok".

Sections: the tools and the problems found; a sheet copy broken on purpose fails the build, naming
the file and the entry; the tables; the walk of the sheet against the folder; sounds; contact
sheets; reproducibility and prefabs; the buttons the code disables; the words a player reads; the
checks by name.
"""

import csv
import filecmp
import functools
import json
import operator
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile


# --- the tools and the problems found -------------------------------------------------------------

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools", "GameContent"))
sys.path.insert(0, os.path.join(ROOT, "tools", "GameData"))
import game_content  # noqa: E402

CONTENT_TOOL = os.path.join(ROOT, "tools", "GameContent", "game_content.py")
DATA_TOOL = os.path.join(ROOT, "tools", "GameData", "game_data.py")
TEXT_ASSET, TEXTURE, AUDIO_CLIP, GAME_OBJECT = 49, 28, 83, 1

problems = []


def problem(text):
    problems.append(text)


# --- a sheet copy broken on purpose fails the build, naming the file and the entry ----------------

def edit_json(name, change):
    def apply(folder):
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            doc = json.load(f)
        change(doc)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False, indent=1)
    return apply


def edit_text(name, old, new):
    def apply(folder):
        path = os.path.join(folder, name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        assert old in text, f"{old!r} not in {name}"
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace(old, new, 1))
    return apply


def by_role(items, role):
    return next(i for i in items if i.get("role") == role)


def prefab_object(doc, prefab, name):
    """The object of that name in the prefabs.json document's prefab."""
    return next(o for o in next(p for p in doc["prefabs"] if p["name"] == prefab)["objects"] if o["name"] == name)


def message(doc, group, t):
    return next(m for m in doc[group] if m["type"] == t)


BROKEN = [
    ("a duplicate key in one JSON object", edit_text("protocol.json", '{"role": "type", "key": "type"},',
                                                     '{"role": "type", "key": "type", "key": "t"},'),
     'protocol.json: duplicate key "key" in one object'),
    ("malformed JSON", edit_text("decks.json", '"decks": [', '"decks": [[,'),
     "decks.json: malformed at line"),
    ("a duplicated player record key", edit_json("protocol.json", lambda d: d["records"]["player"][3].update(key="aid")),
     'protocol.json: records.player "aid": duplicate key'),
    ("a duplicated localisation key", edit_json("localisation.json", lambda d: d["texts"].append(dict(d["texts"][0]))),
     'localisation.json: key "connection_lost": duplicate key'),
    ("a Chinese text naming a leader with another word", edit_text("localisation.json", "首领 / 兵种", "主将 / 兵种"),
     'localisation.json: key "profile_collection" zh-Hans: names a leader otherwise than the Leaders tab ("首领")'),
    ("a duplicated game-server message type", edit_json("protocol.json", lambda d: d["game_server_messages"].append(
        {"type": 336, "role": "second_336", "data": "none"})),
     "protocol.json: game_server_messages 336: duplicate message type"),
    ("the match chat's player key differs", edit_json("protocol.json", lambda d: message(d, "match_server_messages", 704)
                                                      ["keys"].update(player="who")),
     "protocol.json: match_server_messages 704 keys.player: broken identity of the player key"),
    ("the serial-list key is not the units member", edit_json("protocol.json", lambda d: by_role(d["records"]["match"], "units")
                                                              .update(key="serials")),
     'protocol.json: records.match "units": broken identity of the serial-list key'),
    ("the room's host id is not the null-valued key", edit_json("protocol.json", lambda d: by_role(d["records"]["room"], "host_id")
                                                                .update(key="host")),
     'protocol.json: records.room "host_id": broken identity of the null-valued key'),
    ("the map key is not the battlefield prefix", edit_json("sprites.json", lambda d: by_role(d["formats"], "battlefield_prefix")
                                                            .update(text="field")),
     'sprites.json: formats "battlefield_prefix": broken identity of the map key'),
    ("the device field is not the third cookie", edit_json("protocol.json", lambda d: d["cookies"]["game"][2].update(key="device")),
     'protocol.json: forms "reset_by_phone" field "device": broken identity of the device field'),
    ("the 6-deck out of order", edit_json("decks.json", lambda d: by_role(d["decks"], "guide_6").update(units=[1, 0, 2, 3, 4, 5])),
     'decks.json: deck "guide_6": broken identity'),
    ("the 11-deck without unit 17", edit_json("decks.json", lambda d: by_role(d["decks"], "guide_11").update(
        units=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10])),
     'decks.json: deck "guide_11" unit 17: broken identity'),
    ("a notice caption without its text", edit_json("localisation.json", lambda d: d.__setitem__(
        "texts", [t for t in d["texts"] if t["key"] != "notice_caption_3"])),
     'protocol.json: notice_kinds "3": names the caption "notice_caption_3" that is not a localisation key'),
    ("a unit without its localised name", edit_json("localisation.json", lambda d: d.__setitem__(
        "texts", [t for t in d["texts"] if t["key"] != "unit_1002"])),
     'localisation.json: key "unit_1002": the name of unit 1002 is missing'),
    ("a squad of seven", edit_json("decks.json", lambda d: by_role(d["decks"], "squad").update(units=[0, 1, 2, 3, 4, 5, 6])),
     'decks.json: deck "squad": broken identity'),
    ("a unit of a third kind", edit_json("tables.json", lambda d: next(t for t in d["tables"] if t["name"] == "Units")["rows"][3]
                                         .__setitem__(7, 3)),
     'tables.json: table "Units" id 3: has a targetClass other than 0 or 1'),
    ("a new account without a guide's reward unit", edit_json("decks.json", lambda d: by_role(d["decks"], "owned").update(
        units=[0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13])),
     'decks.json: deck "owned" unit 17: broken identity'),
    ("a day of the daily reward in no currency the server pays", edit_json("tables.json", lambda d: next(
        t for t in d["tables"] if t.get("role") == "daily_rewards")["rows"][1].__setitem__(4, "stars")),
     'tables.json: table "DailyRewards" day 2: pays \'stars\', not one of the currencies'),
    *[(f"a daily table {what}", edit_json("tables.json", lambda d, change=change: change(next(
        t for t in d["tables"] if t.get("role") == "daily_rewards"))), f'tables.json: table "DailyRewards"{says}')
      for what, change, says in (
          ("of more days than the calendar's", lambda t: t["rows"].append([160, 8, -1, 7, "coins"]), ": holds 8 days, not 1 to 7"),
          ("with a day out of order", lambda t: t["rows"][1].__setitem__(1, 9), " row 1: is day 9, not 2"),
          ("with a day paying nothing", lambda t: t["rows"][0].__setitem__(0, 0), " day 1: pays 0, not 1 or more"),
          ("with a day of another calendar", lambda t: t["rows"][2].__setitem__(3, 6),
           " day 3: gives calendarDays 6, not the calendar_days 7"),
          ("of another calendar than the daily screen's", lambda t: t.update(calendar_days=6),
           " calendar_days: 6 is not the 7 day slots of the daily screen"))],
    *[(f"a shop row {what}", edit_json("tables.json", lambda d, item=item, cells=cells: next(
        r for r in next(t for t in d["tables"] if t["name"] == "Shop")["rows"] if r[0] == item).__setitem__(
        slice(1, 5), cells)), f'tables.json: table "Shop" item {item}: {says}')
      for what, item, cells, says in (
          ("whose price slipped into the coin column", 10, ["exchange", 0, 10, 500], "pays coins, the currency it costs"),
          ("that costs nothing", 11, ["exchange", 0, 0, 3000], "costs nothing"),
          ("of a new name priced in gems", 1, ["rename", 5, 100, 0], "is priced in gems, which a rename is not sold for"),
          ("of an exchange that pays nothing", 12, ["exchange", 100, 0, 0], "pays 0 coins, not an amount above 0"),
          ("of a unit the catalogue lacks", 3, ["unit", 30, 0, 99], "sells the unit 99, which the catalogue does not hold"),
          ("of a kind the shop does not sell", 3, ["units", 30, 0, 14], "is of the kind 'units', which the shop does not sell"),
          ("at a price below 0", 2, ["friend_slots", 0, -3, 5], "has a price below 0"),
          ("of the game's friend slots item of another kind", 2, ["unit", 30, 0, 14],
           "is of the kind 'unit', not 'friend_slots', which the game sells as item 2"))],
    *[(f"a leader {what}", edit_json("tables.json", lambda d, change=change: change(next(
        t for t in d["tables"] if t["name"] == "Shop")["rows"])), f'tables.json: table "Shop" {says}')
      for what, change, says in (
          ("sold by no row", lambda rows: rows.__setitem__(slice(None), [r for r in rows if r[0] != 1002]),
           "leader 1002: is sold by no row: no road of the game gives it"),
          ("sold under another id", lambda rows: next(r for r in rows if r[0] == 1002).__setitem__(0, 4),
           "item 4: sells the leader 1002 under another id: the collection asks for it by 1002"))],
    ("a button the code disables without its disabled look", edit_json("prefabs.json", lambda d: prefab_object(
        d, "LoginPanel", "SendCode")["fields"].pop("Tarq.UIButton")),
     'prefabs.json: prefab "LoginPanel" object "SendCode": is a button the code disables (LoginScreen.sendCodeButton, '
     'Game/Screens/LoginScreen.cpp:'),
    ("a leader's number grown more than five times by level 10", edit_json("tables.json", lambda d: next(
        t for t in d["tables"] if t["name"] == "LevelScaling")["rows"][0].__setitem__(12, 1.02)),
     'tables.json: table "LevelScaling" id 1001 column "armorFactor": the compound factor 1.02 grows a number 560.0 times'),
    *[(f"a growth table {what}", edit_json("tables.json", lambda d, change=change: change(next(
        t for t in d["tables"] if t["name"] == "Growth")["rows"])), f'tables.json: table "Growth"{says}')
      for what, change, says in (
          ("whose level comes at less experience than the one before", lambda rows: rows[7].__setitem__(1, 40),
           " level 9: is reached at 36 experience, not at more than level 8's 40"),
          ("whose first level needs experience", lambda rows: rows[0].__setitem__(1, 1), " level 1: is reached at 1 experience, not at 0"),
          ("short of the top level", lambda rows: rows.pop(), ": does not give the levels 1 to the top level 30 in order"))],
    ("rank tiers out of order", edit_json("tables.json", lambda d: d["rank_tiers"][2].update(most_points=100)),
     "tables.json: rank_tiers 3 most_points: is 100, not more than the tier before's 150"),
    ("the rename sold under an item of another kind", edit_json("tables.json", lambda d: by_role(d["shop_items"], "rename").update(id=3)),
     "tables.json: table \"Shop\" item 3: is of the kind 'unit', not 'rename', which the game sells as item 3"),
    ("an opponent without a practice mode's economy", edit_json("answers.json", lambda d: d["modes"].pop()),
     "answers.json: modes: give the modes [-11, -10, 1, 2, 3], not the device's battles [-11, -10, 1, 2, 3, 4]"),
    ("an opponent answering more than every round", edit_json("answers.json", lambda d: by_role(d["modes"], "practice_veteran")
                                                              .update(answer_chance=1.5)),
     'answers.json: modes "practice_veteran" answer_chance: is no chance of 0 to 1'),
    ("a tuning table without the supply per round", edit_json("tables.json", lambda d: next(
        t for t in d["tables"] if t["name"] == "Tuning")["rows"].__setitem__(slice(3, 4), [])),
     'tables.json: table "Tuning" key "supplyPerRound": is missing: the battle reads it'),
    ("the battle's rules without the round's length", edit_json("tables.json", lambda d: d.__setitem__(
        "rules", [r for r in d["rules"] if r["role"] != "round_seconds"])),
     'tables.json: rules: names no "round_seconds"'),
    ("a game server heartbeat as long as the device's idle close", edit_json("protocol.json", lambda d: by_role(
        d["connection_times"], "game_heartbeat_seconds").update(seconds=120)),
     'protocol.json: connection_times "game_heartbeat_seconds": is not shorter than the device\'s idle close'),
    ("a chest that makes gems when opened at once", edit_json("tables.json", lambda d: by_role(d["rules"], "chest_gems_per_hour")
                                                             .update(value=6)),
     'tables.json: table "Chests" id 1: holds 18 gems and opens at once for 18: opening it would make gems'),
    ("a shortest name longer than the longest", edit_json("tables.json", lambda d: by_role(d["rules"], "shortest_name")
                                                           .update(value=17)),
     'tables.json: rules "shortest_name": is longer than the longest name 16'),
    ("a tuning table without the invitation's experience", edit_json("tables.json", lambda d: next(
        t for t in d["tables"] if t["name"] == "Tuning")["rows"].__setitem__(slice(7, 8), [])),
     'tables.json: table "Tuning" key "qrRewardExperience": is missing: the invitation reward reads it'),
    ("a page with a chest slot cell fewer than the other's", edit_json("prefabs.json", lambda d: next(
        p for p in d["prefabs"] if p["name"] == "HomePage").update(objects=[
            o for o in next(p for p in d["prefabs"] if p["name"] == "HomePage")["objects"] if not o["name"].startswith("Cell3")])),
     "prefabs.json: chest slot cells: differ between the pages ({'HomePage': 3, 'MainPage': 4})"),
    ("a leader among the deployed units", edit_json("tables.json", lambda d: by_role(d["rules"], "largest_deployed_unit")
                                                     .update(value=1001)),
     'tables.json: table "Units" id 1001: is a leader at or below the largest deployed unit 1001'),
    ("a table cell with a comma", edit_json("tables.json", lambda d: d["tables"][1]["rows"][0].__setitem__(0, "friend,Limit")),
     'tables.json: table "Tuning" row 0 column "key"'),
    ("a language named by another language's key", edit_json("tables.json", lambda d: next(
        t for t in d["tables"] if t.get("role") == "languages")["rows"][1].__setitem__(1, "en")),
     'tables.json: table "Languages" row "zh-Hans": names its language by the key "en", not by its code'),
    ("a duplicated sprite", edit_json("sprites.json", lambda d: d["atlases"][1]["sprites"].append(dict(d["atlases"][0]["sprites"][0]))),
     'sprites.json: atlas "Battle" sprite "button": duplicate sprite'),
    ("two units drawn from one body", edit_json("sprites.json", lambda d: next(
        lib for a in d["atlases"] for lib in a.get("libraries", []) if lib.get("name") == "lib_Catapult").update(
        body="Sprites/unit_shieldbearer.svg")),
     'sprites.json: atlas "Units" library "lib_Catapult": shares its body "Sprites/unit_shieldbearer.svg" with "lib_Shieldbearer"'),
    ("a framed card picture of a unit without a card picture", edit_json("sprites.json", lambda d: next(
        a for a in d["atlases"] if "unit_icons" in a)["unit_icons"]["framed"]["units"].append(99)),
     'sprites.json: atlas "UI" unit_icons framed: names the unit 99, which has no card picture'),
    ("a widget font without the Chinese characters", edit_json("sprites.json", lambda d: d["widget_assets"][1].update(font="DejaVuSans")),
     'sprites.json: widget asset "UI Font": names a font not baked with every language\'s characters'),
    ("a widget atlas over no atlas", edit_json("sprites.json", lambda d: d["widget_assets"][0].update(atlas="Menus")),
     'sprites.json: widget asset "UI Atlas": names the atlas "Menus" that does not exist'),
    ("a prefab reference to no object", edit_json("prefabs.json", lambda d: d["prefabs"][0]["objects"][0]["fields"]["Game.MessageBox"]
                                                   .update(label="@Nowhere:Tarq.UILabel")),
     'prefabs.json: prefab "MessageBox" object "MessageBox" field "Game.MessageBox.label": names the object "Nowhere" that does not exist'),
    ("a prefab reference to a component the object lacks", edit_json("prefabs.json", lambda d: d["prefabs"][0]["objects"][0]["fields"]
                                                                    ["Game.MessageBox"].update(label="@Background:Tarq.UILabel")),
     'names the component "Tarq.UILabel" that the object "Background" does not have'),
    ("a menu path that opens another screen than its role's", edit_json("scenes.json", lambda d: by_role(
        d["main_screen_paths"], "ranking").update(path="ProfileScreen")),
     'scenes.json: main_screen_paths "ranking": does not open the prefab of the screen of its role'),
    ("a screen's close button that Escape does not press", edit_json("prefabs.json", lambda d: prefab_object(
        d, "OptionsScreen", "Close")["components"].remove("Game.BackButton")),
     'prefabs.json: prefab "OptionsScreen" object "Close": is a close control (the field Game.OptionsScreen.closeButton) '
     'without Game.BackButton'),
    ("a panel's close control named so, which Escape does not press", edit_json("prefabs.json", lambda d: prefab_object(
        d, "BattleScreen", "ParticipantClose")["components"].remove("Game.BackButton")),
     'prefabs.json: prefab "BattleScreen" object "ParticipantClose": is a close control (its name) without Game.BackButton'),
    *[(f"a refusal's text that fixes its wait in {what}", edit_json("localisation.json", lambda d, text=text: d["texts"].append(
        {"key": "friend_requests_wait_60", "en": "Too many friend requests.", "zh-Hans": "好友请求太多。", **text})),
       f'localisation.json: key "friend_requests_wait_60" {language}: fixes its wait')
      for what, language, text in (("English", "en", {"en": "Too many friend requests: try again in a minute."}),
                                   ("Chinese", "zh-Hans", {"zh-Hans": "好友请求太多，请一分钟后重试。"}))],
    ("a prefab in the old refs form", edit_json("prefabs.json", lambda d: d["prefabs"][0]["objects"][0].update(refs={"label": "Text"})),
     'prefabs.json: prefab "MessageBox" object "MessageBox": names references in "refs"'),
]


def broken_copies(sheet, _):
    work = tempfile.mkdtemp(prefix="broken-sheet-")
    try:
        for name, apply, expected in BROKEN:
            copy = os.path.join(work, "sheet")
            shutil.rmtree(copy, ignore_errors=True)
            shutil.copytree(sheet, copy)
            apply(copy)
            # The build's two checks: the sheet's (with its header), then its buttons against the code.
            for command, output in (("header", "GameContent.h"), ("buttons", "buttons.stamp")):
                result = subprocess.run([sys.executable, CONTENT_TOOL, command, copy, os.path.join(work, output)],
                                        capture_output=True, text=True)
                if result.returncode != 0:
                    break
            if result.returncode != 1 or expected not in result.stderr:
                problem(f"{name}: exit {result.returncode}, expected a line with {expected!r}, got:\n{result.stderr}")
        # The untouched copy passes.
        shutil.rmtree(os.path.join(work, "sheet"))
        shutil.copytree(sheet, os.path.join(work, "sheet"))
        result = subprocess.run([sys.executable, CONTENT_TOOL, "check", os.path.join(work, "sheet")], capture_output=True, text=True)
        if result.returncode != 0:
            problem(f"the untouched copy fails: {result.stderr}")
    finally:
        shutil.rmtree(work)


# --- the tables -----------------------------------------------------------------------------------

def tables(sheet_dir, data):
    sheet = game_content.check(sheet_dir)
    for table in sheet["tables"]["tables"]:
        path = os.path.join(data, game_content.folder(sheet, "tables"), table["name"] + ".csv")
        with open(path, encoding="utf-8", newline="") as f:
            text = f.read()
        if text.endswith("\n"):
            problem(f"{path}: ends with a line end (the table reader would read an empty record)")
        rows = list(csv.DictReader(io_lines(text)))
        columns = [c["name"] for c in table["columns"]]
        with open(path, encoding="utf-8", newline="") as f:
            header = next(csv.reader(f))
        if header != columns:
            problem(f"{path}: header {header} is not the sheet's columns {columns}")
        if len(rows) != len(table["rows"]):
            problem(f"{path}: {len(rows)} records, the sheet has {len(table['rows'])}")
        for read, row in zip(rows, table["rows"]):
            for column, value in zip(table["columns"], row):
                cell = read.get(column["name"])
                parsed = {"int": int, "float": float, "text": str}[column["type"]](cell) if cell is not None else None
                if parsed != value:
                    problem(f"{path}: {column['name']} of record {row[0]} reads {cell!r}, the sheet has {value!r}")


def io_lines(text):
    return text.split("\n")


# --- the walk of the sheet against the folder -----------------------------------------------------

def packer_names(path):
    with open(path, encoding="utf-8") as f:
        return {line[2:] for line in f.read().splitlines() if line.startswith("n ")}


def container_entries(path):
    with open(path, "rb") as f:
        data = f.read()
    magic, version, count = struct.unpack_from("<4sII", data, 0)
    if magic != b"VSND" or version != 1:
        raise ValueError(f"{path}: not a sound container")
    entries = []
    for i in range(count):
        codec, channels, rate, frames = struct.unpack_from("<IIII", data, 12 + i * 40)
        entries.append({"codec": codec, "channels": channels, "rate": rate, "frames": frames})
    return entries


def object_classes(tool, path):
    result = subprocess.run([tool, "info", path], capture_output=True, text=True)
    if result.returncode != 0:
        problem(f"{path} does not open: {result.stderr.strip()}")
        return []
    return [int(m) for m in re.findall(r"path id \d+: class (\d+),", result.stdout)]


def walk(sheet_dir, data, tool):
    import game_data
    import png_rgba
    sheet = game_content.check(sheet_dir)
    texts = 0
    for atlas in sheet["sprites"]["atlases"]:
        packer = os.path.join(data, game_content.folder(sheet, "atlases"), atlas["name"] + ".txt")
        names = packer_names(packer)
        image = png_rgba.read(os.path.join(data, game_content.folder(sheet, "atlases"), atlas["name"] + ".png"))
        for sprite in atlas.get("sprites", []):
            if sprite["name"] not in names:
                problem(f"sprite {sprite['name']} is not in {packer}")
        texts += 1
        # Each unit library once per side (the right side's under its own prefix).
        for _, library in game_content.side_libraries(sheet, atlas):
            path = os.path.join(data, game_content.folder(sheet, "libraries"), library["name"] + ".txt")
            texts += 1
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines()
            clips = {line.split()[1]: line.split()[4:] for line in lines if line.startswith("clip ")}
            for clip in game_data.library_clips(atlas, library):
                frames = clips.get(clip["name"])
                if frames is None:
                    problem(f"{path}: the clip {clip['name']} is missing")
                    continue
                for i, frame in enumerate(frames):
                    if frame != game_content.frame_name(library, clip, i) or frame not in names:
                        problem(f"{path}: frame {frame} of {clip['name']} is not a sprite of the atlas")
                if len(frames) != len(clip["poses"]):
                    problem(f"{path}: the clip {clip['name']} has {len(frames)} frames, not {len(clip['poses'])}")
            if "unit" in library and not all(c in clips for c in ("idle", "walk", "attack", "death")):
                problem(f"{path}: a unit library without idle, walk, attack and death")
        if image.width & (image.width - 1) or image.height & (image.height - 1):
            problem(f"the atlas {atlas['name']} is not a power-of-two texture")
    composed_sprites(sheet, data)
    labelled_row_buttons(sheet)
    emote_buttons_show_their_emote(sheet)
    sounds = sheet["sounds"]["sounds"]
    entries = container_entries(os.path.join(data, sheet["sounds"]["container"]))
    if len(entries) != len(sounds):
        problem(f"the sound container holds {len(entries)} sounds, the sheet {len(sounds)}")
    for sound, entry in zip(sounds, entries):
        low, high = sound["duration"]
        if entry["rate"] != sound["rate"] or entry["codec"] != 0 or not low <= entry["frames"] / entry["rate"] <= high:
            problem(f"sound {sound['name']}: container entry {entry} is not the sheet's {sound['rate']} Hz, {low} to {high} s")
    for language in sheet["localisation"]["languages"]:
        path = os.path.join(data, game_content.folder(sheet, "localisation"), language + ".txt")
        with open(path, encoding="utf-8") as f:
            found = dict(line.split(" = ", 1) for line in f.read().splitlines() if " = " in line)
        for entry in sheet["localisation"]["texts"]:
            if found.get(entry["key"]) != entry[language]:
                problem(f"{path}: the key {entry['key']} is missing or differs")
        texts += 1
    # The language table: a key column and one column per language, every text as the sheet has it.
    roles = {t["role"]: t["text"] for t in sheet["patterns"]["texts"]}
    path = os.path.join(data, game_content.folder(sheet, "localisation"), roles["language_table_resource"] + ".csv")
    with open(path, encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    if rows[:1] != [["KEY"] + sheet["localisation"]["languages"]]:
        problem(f"{path}: the header is {rows[:1]}")
    if rows[1:] != [[t["key"]] + [t[lang] for lang in sheet["localisation"]["languages"]] for t in sheet["localisation"]["texts"]]:
        problem(f"{path}: the rows are not the sheet's texts")
    texts += 1
    texts += len(sheet["tables"]["tables"]) + 1 + len(sheet["sprites"]["fonts"])  # tables, blocked words, glyph tables
    classes = object_classes(tool, os.path.join(data, "resources.assets"))
    expected = {TEXT_ASSET: texts, TEXTURE: len(sheet["sprites"]["atlases"]) + len(sheet["sprites"]["fonts"]) +
                len(sheet["sprites"].get("textures", [])),
                AUDIO_CLIP: len(sounds)}
    for class_id, count in expected.items():
        if classes.count(class_id) != count:
            problem(f"resources.assets holds {classes.count(class_id)} objects of class {class_id}, expected {count}")
    for name in ("globalgamemanagers", "globalgamemanagers.assets", "velto default resources", "Info.json", "manifest.json"):
        if not os.path.isfile(os.path.join(data, name)):
            problem(f"{name} is missing from the data folder")
    for i, scene in enumerate(sheet["scenes"]["scenes"]):
        if not os.path.isfile(os.path.join(data, f"sharedassets{i}.assets")):
            problem(f"sharedassets{i}.assets of {scene['path']} is missing from the data folder")
        if object_classes(tool, os.path.join(data, f"level{i}")).count(GAME_OBJECT) != len(scene["objects"]):
            problem(f"level{i} does not hold the {len(scene['objects'])} objects of {scene['path']}")


def composed_sprites(sheet, data):
    """The sprites screens name by a fixed prefix and a table's ids are in the widgets' atlas: the
    daily screen's picture of each reward unit, which its slot of the prefab holds at the screen's
    96 x 96 inside its frame and above its caption; the badge of each leader (the home page's badge
    of the current leader) and of the two grades a friend's row shows (1000 and the 1001 of every
    grade below)."""
    atlas = next(a["atlas"] for a in sheet["sprites"]["widget_assets"] if a["class"] == "Tarq.UIAtlas")
    names = packer_names(os.path.join(data, game_content.folder(sheet, "atlases"), atlas + ".txt"))
    roles = {t["role"]: t["text"] for t in sheet["patterns"]["texts"]}
    daily = next(t for t in sheet["tables"]["tables"] if t.get("role") == "daily_rewards")
    unit = [c["name"] for c in daily["columns"]].index("unit")
    for row in daily["rows"]:
        if row[unit] >= 0 and roles["daily_icon_prefix"] + str(row[unit]) not in names:
            problem(f"the daily reward unit {row[unit]} has no picture {roles['daily_icon_prefix']}{row[unit]} in the atlas {atlas}")
    badge = next(f["text"] for f in sheet["sprites"]["formats"] if f["role"] == "badge")
    units = next(t for t in sheet["tables"]["tables"] if t.get("role") == "units")
    unit_id = [c["name"] for c in units["columns"]].index("id")
    leaders = [row[unit_id] for row in units["rows"] if row[unit_id] > 1000]
    for value in sorted({1000, 1001, *leaders}):
        if badge.replace("{}", str(value)) not in names:
            problem(f"the badge {badge.replace('{}', str(value))} is not in the atlas {atlas}")
    screen = next(p for p in sheet["prefabs"]["prefabs"] if p["name"] == "DailyRewardScreen")
    objects = {o["name"]: o for o in screen["objects"]}
    grid = screen["objects"][0]["fields"]["Game.DailyRewardScreen"]["grid"][1:]
    slots = [o for o in screen["objects"] if o.get("parent") == grid]

    def box(reference, size=None):
        o = objects[reference[1:].split(":")[0]]
        x, y = o.get("position", [0, 0])
        widget = o["fields"].get("Tarq.UISprite") or o["fields"]["Tarq.UILabel"]
        w, h = size or (widget["width"], widget["height"])
        return x - w / 2, y - h / 2, x + w / 2, y + h / 2
    for i, row in enumerate(daily["rows"]):
        if row[unit] < 0 or i >= len(slots):
            continue
        fields = slots[i]["fields"]["Game.DailyRewardSlot"]
        frame, picture, caption = box(fields["frameSprite"]), box(fields["iconSprite"], (96, 96)), box(fields["captionLabel"])
        if not (frame[0] <= picture[0] and frame[1] <= picture[1] and picture[2] <= frame[2] and picture[3] <= frame[3]):
            problem(f"the daily slot {slots[i]['name']}: its frame {frame} does not hold the unit picture {picture}")
        if caption[3] > picture[1]:
            problem(f"the daily slot {slots[i]['name']}: its caption {caption} runs into the unit picture {picture}")


# Roles whose composed sprite names come from outside the sheet (a server's record or a caller's number), or that
# name no sprite: the avatar numbers and names and the ranking icons the servers send, the battlefield number of a
# match, the clip libraries' prefixes (each side's; the walk over the libraries checks their frames).
NAMES_FROM_OUTSIDE = {"avatar", "summary_avatar_suffix", "profile_avatar_suffix", "ranking_icon_suffix",
                      "battlefield_prefix", "library_prefix", "right_library_prefix"}


def composed_names(sheet, role, text, source, game_dir):
    """The sprite names the code composes from the text of a role (a "{}" format, a prefix or a suffix), or None when
    this check does not know the numbers the code puts in it."""
    tables = {t.get("role"): t for t in sheet["tables"]["tables"]}

    def column(role, name):
        t = tables[role]
        i = [c["name"] for c in t["columns"]].index(name)
        return [row[i] for row in t["rows"]]
    if role == "badge":
        leaders = [u for u in column("units", "id") if u > 1000]
        return [text.replace("{}", str(v)) for v in sorted({1000, 1001, *leaders})]
    if role == "portrait_format":  # a leader's portrait, by the leader's unit id
        return [text.replace("{}", str(v)) for v in column("units", "id") if v > 1000]
    if role == "card_name_format":  # a unit's card picture
        return [text.replace("{}", str(v)) for v in column("units", "id")]
    if role == "framed_sprite_suffix":
        # A unit card in its leader frame: the card picture of each unit the collection's leader tab
        # (a unit placed at its spawn point) or the detail panel (an id above 1000) shows as a leader.
        card = next(t["text"] for t in sheet["patterns"]["texts"] if t["role"] == "card_name_format")
        ids, placements = column("units", "id"), column("units", "placement")
        return [card.replace("{}", str(v)) + text for v, p in zip(ids, placements) if p == 1 or v > 1000]
    if role == "chest_sprite_prefix":
        return [text + str(v) for v in column("chests", "id")]
    if role == "daily_icon_prefix":
        return [text + str(v) for v in column("daily_rewards", "unit") if v >= 0]
    if role == "battle_emote_sprite_prefix":
        screen = next(p for p in sheet["prefabs"]["prefabs"] if p["name"] == "BattleScreen")
        buttons = screen["objects"][0]["fields"]["Game.BattleScreen"]["emoteButtons"]
        return [text + str(n) for n in range(1, len(buttons) + 1)]
    if role == "exchange_icon_prefix":
        # The exchange screen numbers its offers' pictures from its first number, one per offer of its category
        # (the shop catalogue's).
        with open(os.path.join(game_dir, "Screens", "ShopCatalog.managed"), encoding="utf-8") as f:
            catalogue = f.read()
        first = re.search(r"kFirstOfferIcon = (\d+);", source)
        category = re.search(r"kExchangeCategory = (\d+);", catalogue)
        if not first or not category:
            return None
        count = column("shop", "category").count(int(category.group(1)))
        return [text + str(int(first.group(1)) + i) for i in range(count)]
    return None


def sprite_names(sheet_dir, data, game_dir):
    """Every sprite the sheet or the game's code names is in the atlas that draws it: the sprites the sheet's
    widgets, scenes and tables name, the fixed names the code sets (the constants of sprites.json's formats, and
    the patterns texts the code hands to a sprite), and every name the code composes from them."""
    sheet = game_content.check(sheet_dir)
    folder = os.path.join(data, game_content.folder(sheet, "atlases"))
    held = {a["name"]: set(packer_names(os.path.join(folder, a["name"] + ".txt"))) for a in sheet["sprites"]["atlases"]}
    ui = next(a["atlas"] for a in sheet["sprites"]["widget_assets"] if a["class"] == "Tarq.UIAtlas")
    formats = {f["role"]: f["text"] for f in sheet["sprites"]["formats"]}
    battlefield = formats["battlefield_prefix"]
    battle = next(a["name"] for a in sheet["sprites"]["atlases"] if any(s["name"].startswith(battlefield) for s in a.get("sprites", [])))
    in_battle = {formats["left_marker"], formats["right_marker"]}
    wanted = []  # (sprite name, where it is named)

    def objects(doc, key):
        for owner in doc.get(key, []):
            for o in owner.get("objects", []):
                yield owner.get("name") or owner.get("path"), o
    for file, key in (("prefabs", "prefabs"), ("scenes", "scenes")):
        for owner, o in objects(sheet[file], key):
            where = f"{file}.json: {owner} object {o['name']}"
            if o.get("sprite"):
                wanted.append((o["sprite"], where))
            for cls, values in o.get("fields", {}).items():
                for field, value in values.items():
                    if (field == "spriteName" or field.endswith("Sprite")) and isinstance(value, str) and value and value[0] != "@":
                        wanted.append((value, f"{where} {cls}.{field}"))
    tables = {t.get("role"): t for t in sheet["tables"]["tables"]}
    for role, name in (("shop", "icon"), ("rewards", "sprite")):
        i = [c["name"] for c in tables[role]["columns"]].index(name)
        wanted += [(row[i], f"tables.json {tables[role]['name']} {name}") for row in tables[role]["rows"]]
    # The code: every constant of sprites.json's formats, and every patterns text in a statement that sets a sprite.
    by_identifier = {game_content.identifier(r): ("sprites", r, t) for r, t in formats.items()}
    texts = {game_content.identifier(t["role"]): ("patterns", t["role"], t["text"]) for t in sheet["patterns"]["texts"] if "text" in t}
    for root, _, files in os.walk(game_dir):
        for file in sorted(files):
            if not file.endswith((".cpp", ".h")):
                continue
            path = os.path.join(root, file)
            with open(path, encoding="utf-8") as f:
                source = f.read()
            # Statements split at semicolons and braces, string literals emptied first (their braces are formats).
            for statement in re.split(r"[;{}]", re.sub(r'"(?:[^"\\\n]|\\.)*"', '""', source)):
                found = [by_identifier[k] for k in re.findall(r"\bsprites::(k\w+)", statement) if k in by_identifier]
                if re.search(r"Set\w*Sprite\w*\(|^\s*sprite = ", statement):
                    found += [texts[k] for k in re.findall(r"\btexts::(k\w+)", statement) if k in texts]
                for file_name, role, text in found:
                    where = f"{os.path.relpath(path, game_dir)} ({file_name}.json \"{role}\")"
                    if role in NAMES_FROM_OUTSIDE:
                        continue
                    if "{}" in text or role.endswith(("_prefix", "_suffix")):
                        names = composed_names(sheet, role, text, source, game_dir)
                        if names is None:
                            problem(f"{where} composes sprite names from {text!r}; this check does not know which")
                        wanted += [(n, where) for n in names or []]
                    else:
                        wanted.append((text, where))
    for name, where in sorted(set(wanted)):
        atlas = battle if name in in_battle else ui
        if name not in held[atlas]:
            problem(f"the sprite {name} ({where}) is not in the atlas {atlas}")


def labelled_row_buttons(sheet):
    """Each action button of a friend's row says what it does: a label child whose localised key
    has a text in every language."""
    keys = {t["key"] for t in sheet["localisation"]["texts"]}
    screen = next(p for p in sheet["prefabs"]["prefabs"] if p["name"] == "FriendsScreen")
    row = next(o for o in screen["objects"] if "Game.FriendEntry" in o.get("fields", {}))
    for field in ("inviteButton", "joinButton", "removeButton", "secondButton"):
        button = row["fields"]["Game.FriendEntry"][field][1:].split(":")[0]
        labels = [o for o in screen["objects"] if o.get("parent") == button and "Tarq.UILabel" in o["components"]]
        if not any(o.get("fields", {}).get("Tarq.UILocalize", {}).get("key") in keys for o in labels):
            problem(f"the friend row's {field} ({button}) has no localised label")



def emote_buttons_show_their_emote(sheet):
    """Each emote button of the battle screen shows the emote it sends: the sixth character of
    its name is the emote number, and its sprite is that emote's picture."""
    screen = next(p for p in sheet["prefabs"]["prefabs"] if p["name"] == "BattleScreen")
    buttons = screen["objects"][0]["fields"]["Game.BattleScreen"]["emoteButtons"]
    for ref in buttons:
        name = ref[1:].split(":")[0]
        button = next(o for o in screen["objects"] if o["name"] == name)
        sprite = button.get("fields", {}).get("Tarq.UISprite", {}).get("spriteName")
        if sprite != "emote_" + name[5]:
            problem(f"the battle screen's {name} shows {sprite!r}, not its emote emote_{name[5]}")

# --- sounds ---------------------------------------------------------------------------------------

def sounds(sheet_dir, data, work):
    sheet = game_content.check(sheet_dir)
    for sound in sheet["sounds"]["sounds"]:
        path = os.path.join(work, "Sounds", sound["name"] + ".wav")
        rate = subprocess.run(["soxi", "-r", path], capture_output=True, text=True).stdout.strip()
        duration = subprocess.run(["soxi", "-D", path], capture_output=True, text=True).stdout.strip()
        bits = subprocess.run(["soxi", "-b", path], capture_output=True, text=True).stdout.strip()
        encoding = subprocess.run(["soxi", "-e", path], capture_output=True, text=True).stdout.strip()
        low, high = sound["duration"]
        if rate != str(sound["rate"]) or not duration or not low <= float(duration) <= high:
            problem(f"{path}: soxi gives {rate} Hz and {duration} s; the sheet says {sound['rate']} Hz and {low} to {high} s")
        if bits != "16" or encoding != "Signed Integer PCM":
            problem(f"{path}: {bits}-bit {encoding}, not 16-bit PCM")


# --- contact sheets -------------------------------------------------------------------------------

def max_difference(a, b, skip=None):
    """The largest channel difference of two images and the first pixel (row by row) that has it."""
    if (a.width, a.height) != (b.width, b.height):
        return 256, None
    worst, where = 0, None
    row = a.width * 4
    for y in range(a.height):
        # A row whose bytes agree has no difference: only the others are walked pixel by pixel.
        if a.pixels[y * row:(y + 1) * row] == b.pixels[y * row:(y + 1) * row]:
            continue
        for x in range(a.width):
            if skip and skip(x, y):
                continue
            d = max(abs(p - q) for p, q in zip(a.get(x, y), b.get(x, y)))
            if d > worst:
                worst, where = d, (x, y)
    return worst, where


def reference_contact_sheet(sources, scratch):
    """The atlas's contact sheet composed from rsvg-convert's own renderings of the sources, with a mask of the pixels
    near a sprite edge (where the sprite's alpha is neither 0 nor 255 within one pixel)."""
    import game_data
    import png_rgba
    os.makedirs(scratch, exist_ok=True)
    drawn = {}  # (SVG text, width, height) -> its rendering and edge: sources alike are rendered once

    def rendering(name, svg, w, h):
        with open(svg, "rb") as f:
            key = (f.read(), w, h)
        if key not in drawn:
            img = png_rgba.read(render(svg, w, h, os.path.join(scratch, name + ".png")))
            drawn[key] = img, list(edge_pixels(img))
        return drawn[key]

    renders = [rendering(*source) for source in sources]
    cell_w = max(img.width for img, _ in renders) + 2
    cell_h = max(img.height for img, _ in renders) + 2
    rows = (len(renders) + game_data.CONTACT_COLUMNS - 1) // game_data.CONTACT_COLUMNS
    out = png_rgba.Image(cell_w * game_data.CONTACT_COLUMNS, cell_h * rows)
    out.pixels[:] = bytes(game_data.CONTACT_BACKGROUND + (255,)) * (out.width * out.height)
    edge = set()
    for i, (img, img_edge) in enumerate(renders):
        ox, oy = (i % game_data.CONTACT_COLUMNS) * cell_w + 1, (i // game_data.CONTACT_COLUMNS) * cell_h + 1
        game_data.composite(out, img, ox, oy)
        edge.update((ox + x, oy + y) for x, y in img_edge)
    return out, edge


def edge_pixels(img):
    """The pixels whose 3 x 3 neighbourhood (clipped to the image) holds an alpha strictly between 0
    and 255, or both 0 and 255. Each row's partial, clear and opaque pixels are bit sets, widened by
    one pixel to each side and OR-ed with the rows above and below."""
    mask = (1 << img.width) - 1
    partial, clear, opaque = [], [], []
    for y in range(img.height):
        alpha = img.pixels[y * img.width * 4 + 3:(y + 1) * img.width * 4:4]
        sets = [0, 0, 0]
        for x, a in enumerate(alpha):
            sets[0 if a == 0 else 2 if a == 255 else 1] |= 1 << x
        for kind, bits in zip((clear, partial, opaque), sets):
            kind.append((bits | bits << 1 | bits >> 1) & mask)
    for y in range(img.height):
        rows = range(max(0, y - 1), min(img.height, y + 2))
        p, c, o = (functools.reduce(operator.or_, (kind[r] for r in rows)) for kind in (partial, clear, opaque))
        bits = p | (c & o)
        x = 0
        while bits:
            if bits & 1:
                yield x, y
            bits >>= 1
            x += 1


def render(svg, w, h, out):
    subprocess.run(["rsvg-convert", "--format=png", f"--width={w}", f"--height={h}", "--output", out, svg], check=True)
    return out


# Key pixels known from the SVG sources' numbers: a sprite's centre in a flat fill (contact-sheet position of the
# sprite's top-left corner + the centre offset), as the atlas's contact sheet must show them.
KEY_PIXELS = {
    "UI": [("button_disabled", 20, 16, (0xa4, 0xab, 0xb3)), ("icon_friends", 11, 11, (0x58, 0xd6, 0x8d)),
           ("icon_trophy", 16, 8, (0xf5, 0xb0, 0x41)), ("icon_email", 6, 20, (0xec, 0xf0, 0xf1)),
           ("icon_phone", 16, 14, (0x85, 0xc1, 0xe9)), ("icon_cards", 22, 20, (0xae, 0xd6, 0xf1)),
           ("icon_daily", 8, 22, (0xe7, 0x4c, 0x3c)), ("icon_calendar", 6, 26, (0xec, 0xf0, 0xf1)),
           ("icon_ranking", 16, 20, (0xf5, 0xb0, 0x41)),
           ("badge_1", 16, 16, (0xcd, 0x7f, 0x32)), ("icon_gems", 16, 16, (0x2e, 0xcc, 0x71)), ("panel", 32, 32, (0x20, 0x26, 0x2e)),
           ("tab_on", 32, 16, (0x10, 0x24, 0x3a)), ("frame_graded", 32, 32, (0x33, 0x29, 0x1c)), ("exchange_3", 5, 5, (0x1e, 0x5f, 0x3a)),
           # The card pictures: the unit's body colour at its waist, (16, 20) of 32 drawn at 48.
           ("Card_0", 24, 30, (0xc0, 0x39, 0x2b)), ("Card_1001", 24, 30, (0xf1, 0xc4, 0x0f)),
           # A free seat: its dark ground inside the dashed edge and the plus at its centre.
           ("seat_free", 14, 14, (0x1b, 0x24, 0x2d)), ("seat_free", 24, 24, (0x7f, 0x8c, 0x8d)),
           ("seat_taken", 24, 24, (0x5a, 0x3d, 0x2d)),
           # The options' toggles keep their own picture: a note's stem, lit or grey, on and off.
           ("music_on", 13, 20, (0xec, 0xf0, 0xf1)), ("music_off", 13, 20, (0x7f, 0x8c, 0x8d)),
           ("track_on", 10, 14, (0xec, 0xf0, 0xf1)), ("track_off", 10, 14, (0x7f, 0x8c, 0x8d)),
           # A grade badge: its fill left of the star, the star's white at its centre.
           ("badge_1001", 4, 16, (0x27, 0xae, 0x60)), ("badge_1001", 16, 16, (0xff, 0xff, 0xff)),
           # The ticket's stub panel left of its perforation; an emote's face above its eyes.
           ("icon_ticket", 12, 16, (0xfd, 0xeb, 0xd0)), ("emote_1", 16, 7, (0xf4, 0xd0, 0x3f)),
           # The room's two-player icon: its left figure's head; the friends-online count's dot.
           ("room_two_player", 10, 10, (0xe8, 0xee, 0xf5)), ("online_count", 16, 16, (0x2e, 0x9e, 0x4f)),
           # A leader's framed card: the gold frame's stroke on its left edge, the body (drawn from
           # (4, 4) at 1.25 times its size) in the unit's colour at its waist.
           ("Card_1001_frame", 1, 24, (0xd4, 0xac, 0x0d)), ("Card_1001_frame", 24, 29, (0xf1, 0xc4, 0x0f)),
           ("Card_1002_frame", 24, 29, (0xf7, 0xf1, 0xe3)), ("Card_16_frame", 24, 29, (0x34, 0x49, 0x5e)),
           # A card picture's side parts (the helmet, 3 above the head's middle) in the sheet's card colour.
           ("Card_0", 24, 9, (0xaa, 0xb4, 0xbf)),
           # The hit-point bar (white, the side tints it) and its track; the selection frame's stroke.
           ("bar", 32, 6, (0xff, 0xff, 0xff)), ("bar_track", 32, 6, (0x14, 0x18, 0x20)), ("selection", 2, 47, (0xff, 0xd5, 0x4f)),
           # The guide's spot (white, its tint colours it) in the button's shape: filled inside its
           # corner's curve, clear beyond it.
           ("spot", 32, 16, (0xff, 0xff, 0xff)), ("spot", 2, 2, (0x40, 0x40, 0x40))],
    "Battle": [("map0", 64, 54, (0x6b, 0x4f, 0x2a)), ("map2", 64, 30, (0xc8, 0xd8, 0xe8)), ("marker_left", 10, 8, (0x34, 0x98, 0xdb))],
    "Units": [("King_idle_0", 16, 20, (0xf1, 0xc4, 0x0f)), ("Spearman_idle_0", 16, 20, (0xc0, 0x39, 0x2b)),
              # Each side's set: a leader's robe beside its front (x 9) and a soldier's helmet (16, 6)
              # in the side's colour, the front and the body in the unit's own.
              ("King_idle_0", 9, 20, (0x2f, 0x86, 0xeb)), ("libR_King_idle_0", 9, 20, (0xe8, 0x41, 0x3c)),
              ("libR_King_idle_0", 16, 20, (0xf1, 0xc4, 0x0f)), ("Spearman_idle_0", 16, 6, (0x2f, 0x86, 0xeb)),
              ("libR_Spearman_idle_0", 16, 6, (0xe8, 0x41, 0x3c)), ("libR_Spearman_idle_0", 16, 20, (0xc0, 0x39, 0x2b)),
              ("Queen_idle_0", 9, 20, (0x2f, 0x86, 0xeb)), ("Queen_idle_0", 16, 20, (0xf7, 0xf1, 0xe3)),
              ("libR_Queen_idle_0", 9, 20, (0xe8, 0x41, 0x3c)), ("libR_Queen_idle_0", 16, 20, (0xf7, 0xf1, 0xe3))],
}

# Each leader's own stripe down the front of its robe stands out from the robe in either side's
# colour: their contrast ratio (relative luminances with 0.05 added) at least this.
LEADER_STRIPE_CONTRAST = 2.0


def contact_sheets(sheet_dir, data, work, golden):
    import game_data
    import png_rgba
    sheet = game_content.check(sheet_dir)
    scratch = tempfile.mkdtemp(prefix="contact-")
    try:
        for atlas in sheet["sprites"]["atlases"]:
            name = atlas["name"]
            built = png_rgba.read(os.path.join(work, "ContactSheets", name + ".png"))
            path = os.path.join(golden, name + ".png")
            if not os.path.isfile(path):
                problem(f"no golden {path}")
                continue
            gold = png_rgba.read(path)
            worst, where = max_difference(built, gold)
            if worst > 1:
                problem(f"the contact sheet of {name} differs from its golden by {worst} at {where}")
            sources = game_data.sprite_sources(sheet, atlas, os.path.join(scratch, name))
            reference, edge = reference_contact_sheet(sources, os.path.join(scratch, name))
            worst, where = max_difference(gold, reference, lambda x, y: (x, y) in edge)
            if worst > 2:
                problem(f"the golden of {name} differs from rsvg-convert's rendering by {worst} at {where}")
            names = sorted(n for n, _, _, _ in sources)
            cell_w = max(s[2] for s in sources) + 2
            cell_h = max(s[3] for s in sources) + 2
            for sprite, dx, dy, rgb in KEY_PIXELS.get(name, []):
                i = names.index(sprite)
                x = (i % game_data.CONTACT_COLUMNS) * cell_w + 1 + dx
                y = (i // game_data.CONTACT_COLUMNS) * cell_h + 1 + dy
                got = gold.get(x, y)[:3]
                if max(abs(p - q) for p, q in zip(got, rgb)) > 1:
                    problem(f"the golden of {name}: {sprite} at ({dx}, {dy}) is {got}, its source gives {rgb}")
            if name == "Units":
                for prefix in ("", "libR_"):
                    for leader in ("King", "Queen"):
                        i = names.index(f"{prefix}{leader}_idle_0")
                        x = (i % game_data.CONTACT_COLUMNS) * cell_w + 1
                        y = (i // game_data.CONTACT_COLUMNS) * cell_h + 1 + 20
                        robe, stripe = gold.get(x + 9, y)[:3], gold.get(x + 16, y)[:3]
                        ratio = png_rgba.contrast(robe, stripe)
                        if ratio < LEADER_STRIPE_CONTRAST:
                            problem(f"the {prefix or 'left '}{leader}'s stripe {stripe} on its robe {robe} has a contrast of {ratio:.2f}")
    finally:
        shutil.rmtree(scratch)


# --- reproducibility and prefabs ------------------------------------------------------------------

def build_data(sheet, out, work, maker, packer, resources):
    return subprocess.run([sys.executable, DATA_TOOL, "--sheet", sheet, "--out", out, "--work", work, "--maker", maker,
                           "--packer", packer, "--default-resources", resources], capture_output=True, text=True)


def reproducible(sheet, scratch, maker, packer, resources, built):
    """A second build of the sheet, in another folder with another work folder, gives the bytes of the build's own
    data folder (BUILT), each holding only the files its manifest lists, with their right hashes."""
    import game_data
    shutil.rmtree(scratch, ignore_errors=True)
    out = os.path.join(scratch, "Data")
    result = build_data(sheet, out, os.path.join(scratch, "Work"), maker, packer, resources)
    if result.returncode != 0:
        problem(f"the second build failed: {result.stderr}")
        return
    folders = [built, out]
    with open(os.path.join(folders[0], "manifest.json"), encoding="utf-8") as f:
        first = f.read()
    with open(os.path.join(folders[1], "manifest.json"), encoding="utf-8") as f:
        second = f.read()
    if first != second:
        a, b = json.loads(first), json.loads(second)
        tools = sorted(k for k in set(a["tools"]) | set(b["tools"]) if a["tools"].get(k) != b["tools"].get(k))
        problem(f"the two builds' manifests differ (tools: {tools})")
    listed = sorted(e["path"] for e in json.loads(first)["files"]) + ["manifest.json"]
    for rel in listed:
        if not filecmp.cmp(os.path.join(folders[0], rel), os.path.join(folders[1], rel), shallow=False):
            problem(f"{rel} differs between the two builds")
    for folder in folders:
        found = sorted(os.path.relpath(os.path.join(r, n), folder).replace(os.sep, "/") for r, _, ns in os.walk(folder) for n in ns)
        if found != sorted(listed):
            problem(f"{folder} holds files the manifest does not list: {sorted(set(found) - set(listed))}")
    for entry in json.loads(first)["files"]:
        if entry["sha256"] != game_data.sha256(os.path.join(folders[0], entry["path"])):
            problem(f"the manifest's hash of {entry['path']} is wrong")
    shutil.rmtree(scratch, ignore_errors=True)


def prefabs(sheet, scratch, maker, packer, resources, tool):
    """A copy of the sheet with one prefab whose classes all exist and one that names a class that does not: the
    first is serialized, the second skipped with one line naming it."""
    shutil.rmtree(scratch, ignore_errors=True)
    copy = os.path.join(scratch, "sheet")
    shutil.copytree(sheet, copy)

    def add(doc):
        doc["prefabs"] = [
            {"name": "Marker", "objects": [{"name": "Marker", "components": ["Transform", "SpriteRenderer"]},
                                           {"name": "Shadow", "parent": "Marker", "components": ["Transform"]}]},
            {"name": "NotYet", "objects": [{"name": "NotYet", "components": ["Transform", "NoSuchBehaviour"]}]}]
    edit_json("prefabs.json", add)(copy)
    out = os.path.join(scratch, "Data")
    result = build_data(copy, out, os.path.join(scratch, "Work"), maker, packer, resources)
    if result.returncode != 0:
        problem(f"the build failed: {result.stderr}")
        return
    skips = [line for line in result.stdout.splitlines() if "skipping the prefab" in line]
    if len(skips) != 1 or "NotYet" not in skips[0] or "NoSuchBehaviour" not in skips[0]:
        problem(f"the skip lines are {skips}")
    classes = object_classes(tool, os.path.join(out, "resources.assets"))
    # Beside the prefab: one object per widget asset of the sheet.
    widgets = len(json.load(open(os.path.join(copy, "sprites.json"), encoding="utf-8")).get("widget_assets", []))
    if classes.count(GAME_OBJECT) != 2 + widgets:
        problem(f"resources.assets holds {classes.count(GAME_OBJECT)} game objects, not the Marker prefab's two "
                f"and the {widgets} widget assets")
    # The data maker itself (over the folder just built) refuses a reference to an object the
    # prefab does not hold, naming the prefab, the object, the field and the reference.
    def dangling(doc):
        doc["prefabs"] = [{"name": "Dangling", "objects": [
            {"name": "Dangling", "components": ["Transform", "Game.MessageBox"],
             "fields": {"Game.MessageBox": {"confirmButton": "@Nowhere"}}}]}]
    edit_json("prefabs.json", dangling)(copy)
    result = subprocess.run([maker, out, copy], capture_output=True, text=True)
    want = "the prefab Dangling: object Dangling: Game.MessageBox.confirmButton names no object of the list: @Nowhere"
    if result.returncode == 0 or want not in result.stderr:
        problem(f"the maker over a dangling reference: exit {result.returncode}, expected {want!r} in:\n{result.stderr[-2000:]}")
    shutil.rmtree(scratch, ignore_errors=True)


# --- the buttons the code disables ----------------------------------------------------------------

# A game tree of the check's own: each way the code reaches a button's enabled state, and one it
# cannot follow.
DISABLING_CLASSES = """class Screen : VeltoEngine.GameBehaviour
  Tarq.UIButton direct
  Tarq.UIButton copied
  VeltoEngine.GameObject helped
  Tarq.UIPopupList listed
  Tarq.UIButton enabledOnly
  void Refresh()
end
"""
DISABLING_CODE = """namespace {
void SetEnabled(Tarq::UIButton* button, bool enabled) {
  if (VE::Present(button)) button->set_isEnabled(enabled);
}
void SetObjectEnabled(VE::GameObject* target, bool enabled) {
  Tarq::UIButton* component = target->GetComponentGeneric<Tarq::UIButton>();
  component->set_isEnabled(enabled);
}
}  // namespace

void Screen::Refresh() {
  direct->set_isEnabled(false);
  Tarq::UIButton* kept = copied;
  kept->set_isEnabled(ok);
  SetObjectEnabled(helped, false);
  SetEnabled(listed->get_gameObject()->GetComponentGeneric<Tarq::UIButton>(), ok);
  enabledOnly->set_isEnabled(true);
  nowhere->set_isEnabled(false);
}
"""


def disabling_code(_):
    import disabled_buttons
    game = tempfile.mkdtemp(prefix="disabling-code-")
    try:
        os.makedirs(os.path.join(game, "Screens"))
        for name, text in (("Screen.managed", DISABLING_CLASSES), ("Screen.cpp", DISABLING_CODE)):
            with open(os.path.join(game, "Screens", name), "w", encoding="utf-8") as f:
                f.write(text)
        found, errors = disabled_buttons.disabled_fields(game)
        want = {("Screen", f) for f in ("direct", "copied", "helped", "listed")}
        if set(found) != want:
            problem(f"the buttons found are {sorted(found)}, not {sorted(want)}")
        if len(errors) != 1 or "\"nowhere\"" not in errors[0] or ":18:" not in errors[0]:
            problem(f"the call on no field is not the one error: {errors}")
    finally:
        shutil.rmtree(game)


# --- the words a player reads ---------------------------------------------------------------------

# Texts that say what their screen means, in each language: (what, key, language, words the text
# holds, words it must not hold). Numbers are never written in a text; its placeholders take them.
WORDS = (
    ("a ready chest, which can be opened", "ready", "zh-Hans", ("开",), ("准备",)),
    ("the e-mail sign-in's refused password", "email_refused", "en", ("e-mail address", "password"), ("name",)),
    ("the e-mail sign-in's refused password", "email_refused", "zh-Hans", ("邮箱", "密码"), ("用户名",)),
    ("the phone sign-in's refused password", "phone_refused", "en", ("phone number", "password"), ("name",)),
    ("the phone sign-in's refused password", "phone_refused", "zh-Hans", ("手机号", "密码"), ("用户名",)),
    ("a refused saved sign-in", "login_refused", "en", ("password",), ("name",)),
    ("a search for the player's own id", "friend_self_id", "en", ("id", "your own"), ()),
    ("a search for the player's own id", "friend_self_id", "zh-Hans", ("ID", "你自己"), ()),
    ("a search for the player's own name", "friend_self_name", "en", ("name", "your own"), ()),
    ("the detail panel's make-leader button", "unit_make_leader", "en", ("Make", "leader"), ()),
    ("the detail panel's make-leader button", "unit_make_leader", "zh-Hans", ("设为", "首领"), ()),
    ("the leaders page's guide step", "guide_hint_leader_card", "en", ("Tap", "{0}"), ()),
    ("the leaders page's guide step", "guide_hint_leader_card", "zh-Hans", ("{0}",), ()),
    ("the invitation's rewards", "qr_rewards", "zh-Hans", ("{0}", "{1}", "{2}"), ("coins", "gems", "XP")),
)


def words(sheet_dir):
    sheet = game_content.check(sheet_dir)
    texts = {t["key"]: t for t in sheet["localisation"]["texts"]}
    for what, key, language, held, barred in WORDS:
        text = texts.get(key, {}).get(language)
        if text is None:
            problem(f"localisation.json: no {language} text {key!r} for {what}")
            continue
        for word in held:
            if word not in text:
                problem(f"localisation.json: {key!r} ({language}, {what}) reads {text!r}, without {word!r}")
        for word in barred:
            if word in text:
                problem(f"localisation.json: {key!r} ({language}, {what}) reads {text!r}, which says {word!r}")
        if re.search(r"[0-9]", re.sub(r"\{[0-9]+\}", "", text)):
            problem(f"localisation.json: {key!r} ({language}, {what}) writes a number its rule owns: {text!r}")
    if texts.get("unit_make_leader", {}).get("en") == texts.get("collection_leader_title", {}).get("en"):
        problem("localisation.json: the make-leader button reads as the leaders page's title")


# --- the checks by name ---------------------------------------------------------------------------

def main(argv):
    checks = {"broken-copies": broken_copies, "disabling-code": disabling_code, "tables": tables, "walk": walk, "sounds": sounds,
              "contact-sheets": contact_sheets, "sprite-names": sprite_names, "reproducible": reproducible, "prefabs": prefabs,
              "words": words}
    if len(argv) < 2 or argv[1] not in checks:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        checks[argv[1]](*argv[2:])
    except (OSError, ValueError, KeyError, game_content.SheetError) as e:
        problem(f"{type(e).__name__}: {e}")
    for p in problems:
        print(p)
    if problems:
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
