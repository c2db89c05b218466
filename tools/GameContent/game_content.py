#!/usr/bin/env python3
"""The game content sheet: loading, checking and the constants header.

    game_content.py check <sheet folder>
    game_content.py header <sheet folder> <out.h>
    game_content.py tables <sheet folder> <out folder>
    game_content.py buttons <sheet folder> <stamp file>

Every failure names the sheet file and the entry and ends with exit status 1, so the build stops
on a malformed file, a duplicate key or a broken identity. The data build (tools/GameData) and the
loopback peers import this module to read the same sheet.

Sections: loading the sheet; the checks; structure; the files; outside services, resource folders,
icons and sides; the constants header; tables; the buttons check and the command line.
"""

import bisect
import csv
import json
import math
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import disabled_buttons  # noqa: E402


# --- loading the sheet ----------------------------------------------------------------------------

# The game's sources, whose buttons the check follows (disabled_buttons.py).
GAME_SOURCES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Game")

SHEET_FILES = ["protocol.json", "tables.json", "localisation.json", "scenes.json", "prefabs.json", "sprites.json",
               "sounds.json", "preferences.json", "decks.json", "answers.json", "patterns.json"]


class SheetError(Exception):
    pass


# The rules of `tables.json` (the battle's, the leaders', the economy's and the limits the game and
# the servers both keep) by role: the kind of value and its least.
RULES = {"start_seconds": ("number", 0.5), "round_seconds": ("number", 1), "start_funds": ("int", 0),
         "start_income": ("int", 0), "start_supply": ("int", 0), "largest_deployed_unit": ("int", 17),
         "match_mode": ("int", 5), "top_level": ("int", 2), "upgrade_coins_per_level": ("int", 1),
         "deploy_seconds": ("number", 0.01), "field_units": ("int", 1), "room_min_level": ("int", 2),
         "chest_seconds_per_gem": ("int", 1), "chest_coins_per_hour": ("int", 0), "chest_gems_per_hour": ("int", 0),
         "gifts_per_day": ("int", 0), "gift_coins": ("int", 1), "friend_slots_price_base": ("int", 0),
         "shortest_name": ("int", 1), "longest_name": ("int", 1), "code_interval_seconds": ("int", 1),
         "new_account_coins": ("int", 0), "new_account_gems": ("int", 0),
         "friend_requests_kept": ("int", 1), "friend_requests_a_minute": ("int", 1),
         "spawn_x": ("number", 1), "spawn_y": ("number", 0), "spawn_scatter": ("number", 0),
         "reach_per_range": ("number", 0.01), "reach_along_rows": ("number", 0.01), "unit_spacing": ("number", 0.01),
         "unplayed_guests_kept": ("int", 1)}
# The device's battles against the built-in opponent (the guided and the practice battles' modes).
OPPONENT_MODES = (-11, -10, 1, 2, 3, 4)
# What the battle reads in the Units table's columns, each a column's role.
UNIT_COLUMN_ROLES = ("cost", "supply_cost", "income_bonus", "card_threshold")
# What a result of `tables.json` pays.
RESULT_PAYS = ("experience", "coins", "rank_points")
# How many times a compound factor may grow a number from level 1 to level 10.
COMPOUND_LIMIT = 5


def _no_duplicates(path):
    def hook(pairs):
        seen = {}
        for key, value in pairs:
            if key in seen:
                raise SheetError(f"{path}: duplicate key \"{key}\" in one object")
            seen[key] = value
        return seen
    return hook


def load(folder):
    """The sheet as a dict of file name (without .json) to its parsed document."""
    sheet = {}
    for name in SHEET_FILES:
        path = os.path.join(folder, name)
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except OSError as e:
            raise SheetError(f"{name}: cannot be read: {e.strerror}")
        try:
            sheet[name[:-5]] = json.loads(text, object_pairs_hook=_no_duplicates(name))
        except json.JSONDecodeError as e:
            raise SheetError(f"{name}: malformed at line {e.lineno} column {e.colno}: {e.msg}")
    sheet["_folder"] = folder
    return sheet


# --- the checks -----------------------------------------------------------------------------------

class Checker:
    def __init__(self, sheet):
        self.sheet = sheet
        self.errors = []

    def fail(self, file, entry, message):
        self.errors.append(f"{file}.json: {entry}: {message}")

    # --- structure --------------------------------------------------------------------------------
    def field(self, file, entry, obj, name, kind):
        if not isinstance(obj, dict) or name not in obj:
            self.fail(file, entry, f"has no \"{name}\"")
            return None
        value = obj[name]
        ok = {"text": lambda v: isinstance(v, str), "int": lambda v: isinstance(v, int) and not isinstance(v, bool),
              "list": lambda v: isinstance(v, list), "dict": lambda v: isinstance(v, dict),
              "bool": lambda v: isinstance(v, bool)}[kind](value)
        if not ok:
            self.fail(file, entry, f"\"{name}\" is not a {kind}")
            return None
        return value

    def entries(self, file, where, items, unique=("role",), keyed="key"):
        """A list of entries with unique roles and, when they carry one, unique keys; returns role -> entry."""
        if not isinstance(items, list):
            self.fail(file, where, "is not a list")
            return {}
        by_role, seen = {}, {}
        for i, item in enumerate(items):
            entry = f"{where}[{i}]"
            if not isinstance(item, dict):
                self.fail(file, entry, "is not an object")
                continue
            for u in unique:
                value = item.get(u)
                if value is None:
                    self.fail(file, entry, f"has no \"{u}\"")
                    continue
                if not isinstance(value, str) or not value:
                    self.fail(file, entry, f"\"{u}\" is not a non-empty text")
                    continue
                if value in seen.setdefault(u, {}):
                    self.fail(file, f"{where} \"{value}\"", f"duplicate {u} (entries {seen[u][value]} and {i})")
                seen[u][value] = i
            if keyed and keyed in item:
                key = item[keyed]
                if not isinstance(key, str) or not key or not key.isascii():
                    self.fail(file, entry, f"\"{keyed}\" is not a short ASCII text")
                elif key in seen.setdefault(keyed, {}):
                    self.fail(file, f"{where} \"{key}\"", f"duplicate key (entries {seen[keyed][key]} and {i})")
                else:
                    seen[keyed][key] = i
            if isinstance(item.get("role"), str):
                by_role[item["role"]] = item
        return by_role

    def same(self, what, places):
        """An identity: every (file, entry, value) of places holds the same value."""
        values = [p for p in places if p[2] is not None]
        if len(values) < len(places):
            for file, entry, value in places:
                if value is None:
                    self.fail(file, entry, f"is missing: needed by the identity of the {what}")
            return
        first = values[0]
        for file, entry, value in values[1:]:
            if value != first[2]:
                self.fail(file, entry, f"broken identity of the {what}: \"{value}\" differs from "
                                       f"\"{first[2]}\" of {first[0]}.json {first[1]}")

    # --- the files --------------------------------------------------------------------------------
    def check(self):
        s = self.sheet
        p = s["protocol"]
        self.entries("protocol", "envelope", p.get("envelope"))
        self.entries("protocol", "server_message", p.get("server_message"))
        cookies = p.get("cookies", {})
        game_cookies = cookies.get("game", [])
        self.entries("protocol", "cookies.game", game_cookies)
        self.entries("protocol", "cookies.match", cookies.get("match"))
        if len(game_cookies) != 5:
            self.fail("protocol", "cookies.game", f"holds {len(game_cookies)} cookie names, not 5")
        if len(cookies.get("match", [])) != 3:
            self.fail("protocol", "cookies.match", "does not hold 3 cookie names")
        codes = {}
        for i, c in enumerate(p.get("close_codes", [])):
            code = self.field("protocol", f"close_codes[{i}]", c, "code", "int")
            if code in codes:
                self.fail("protocol", f"close_codes \"{code}\"", "duplicate close code")
            codes[code] = c
        self.entries("protocol", "close_codes", p.get("close_codes"), keyed=None)
        self.entries("protocol", "close_texts", p.get("close_texts"), keyed=None)
        self.entries("protocol", "reasons", p.get("reasons"), keyed=None)
        keys = self.entries("protocol", "keys", p.get("keys"))
        messages = {}
        for group in ["game_client_messages", "game_server_messages", "match_client_messages", "match_server_messages"]:
            items = p.get(group, [])
            self.entries("protocol", group, items, keyed=None)
            by_type = {}
            for i, m in enumerate(items):
                t = self.field("protocol", f"{group}[{i}]", m, "type", "int")
                if t is None:
                    continue
                if t in by_type and (group.endswith("server_messages") or m.get("sender") == by_type[t][0].get("sender")):
                    self.fail("protocol", f"{group} {t}", "duplicate message type")
                by_type.setdefault(t, []).append(m)
            messages[group] = by_type
        self.message_ranges(messages)
        records = p.get("records", {})
        rec = {}
        for name, items in records.items():
            rec[name] = self.entries("protocol", f"records.{name}", items)
        for name, count in [("player", 45), ("clock", 7), ("room", 8), ("match", 12)]:
            if len(records.get(name, [])) != count:
                self.fail("protocol", f"records.{name}", f"holds {len(records.get(name, []))} keys, not {count}")
        forms = self.entries("protocol", "forms", p.get("forms"), keyed=None)
        form_fields = {}
        for i, form in enumerate(p.get("forms", [])):
            form_fields[form.get("role")] = self.entries("protocol", f"forms[{i}].fields", form.get("fields"))
        self.entries("protocol", "web", p.get("web"), keyed=None)
        for group, keyed in OUTSIDE_SERVICES:
            items = p
            for part in group.split("."):
                items = items.get(part, {}) if isinstance(items, dict) else {}
            self.entries("protocol", group, items, keyed="key" if keyed else None)
        self.entries("protocol", "events", p.get("events"), keyed=None)
        self.check_match_rules(p)

        def key(group, role):
            entry = rec.get(group, {}).get(role)
            return entry.get("key") if entry else None

        def msg(group, t, sender=None):
            for m in messages.get(group, {}).get(t, []):
                if sender is None or m.get("sender") == sender:
                    return m
            return {}

        def kv(role):
            return keys.get(role, {}).get("key")

        def form_key(form, role):
            return form_fields.get(form, {}).get(role, {}).get("key")

        m336, m346 = msg("game_server_messages", 336), msg("game_server_messages", 346)
        m703, m704 = msg("match_server_messages", 703), msg("match_server_messages", 704)
        self.same("player key", [
            ("protocol", "keys \"player\"", kv("player")),
            ("protocol", "game_server_messages 336 keys.player", m336.get("keys", {}).get("player")),
            ("protocol", "match_server_messages 703 keys.player", m703.get("keys", {}).get("player")),
            ("protocol", "match_server_messages 704 keys.player", m704.get("keys", {}).get("player")),
            ("protocol", "game_client_messages 210 key", msg("game_client_messages", 210).get("key")),
            ("protocol", "forms \"change_password\" field \"player\"", form_key("change_password", "player"))])
        self.same("text key", [
            ("protocol", "keys \"text\"", kv("text")),
            ("protocol", "game_server_messages 336 keys.text", m336.get("keys", {}).get("text")),
            ("protocol", "match_server_messages 704 keys.text", m704.get("keys", {}).get("text"))])
        # The pair's match ticket goes under the room-id key.
        self.same("room-id key", [
            ("protocol", "keys \"room_id\"", kv("room_id")),
            ("protocol", "game_server_messages 336 keys.room_id", m336.get("keys", {}).get("room_id")),
            ("protocol", "game_server_messages 346 pair_keys.ticket", m346.get("pair_keys", {}).get("ticket")),
            ("protocol", "records.pair \"ticket\"", key("pair", "ticket")),
            ("protocol", "records.room \"room_id\"", key("room", "room_id"))])
        self.same("match URL key", [
            ("protocol", "keys \"match_url\"", kv("match_url")),
            ("protocol", "game_server_messages 346 pair_keys.match_url", m346.get("pair_keys", {}).get("match_url")),
            ("protocol", "records.pair \"match_url\"", key("pair", "match_url"))])
        for role, sender, member in [("room_first_option", "Send125", "first_option"),
                                     ("room_min_level", "Send125Variant2", "min_level"),
                                     ("room_phase", "Send125Variant3", "phase")]:
            self.same(f"{role} key", [
                ("protocol", f"keys \"{role}\"", kv(role)),
                ("protocol", f"game_client_messages 125 {sender} key", msg("game_client_messages", 125, sender).get("key")),
                ("protocol", f"records.room \"{member}\"", key("room", member))])
        self.same("serial-list key", [
            ("protocol", "keys \"serial_list\"", kv("serial_list")),
            ("protocol", "match_client_messages 601 Send601Object key", msg("match_client_messages", 601, "Send601Object").get("key")),
            ("protocol", "records.match \"units\"", key("match", "units"))])
        for role in ("away", "grace_seconds"):
            self.same(f"{role} key", [
                ("protocol", f"keys \"{role}\"", kv(role)),
                ("protocol", f"match_server_messages 703 keys.{role}", m703.get("keys", {}).get(role))])
        self.same("integer key", [
            ("protocol", "keys \"integer\"", kv("integer")),
            ("protocol", "match_client_messages 601 Send601Int key", msg("match_client_messages", 601, "Send601Int").get("key"))])
        self.same("ratio key", [
            ("protocol", "keys \"ratio\"", kv("ratio")),
            ("protocol", "match_client_messages 601 Send601Value key", msg("match_client_messages", 601, "Send601Value").get("key")),
            ("protocol", "records.player_numbers \"hp_ratio\"", key("player_numbers", "hp_ratio"))])
        self.same("null-valued key", [
            ("protocol", "keys \"null_valued\"", kv("null_valued")),
            ("protocol", "match_client_messages 601 Send601Null key", msg("match_client_messages", 601, "Send601Null").get("key")),
            ("protocol", "records.match \"authority\"", key("match", "authority")),
            ("protocol", "records.room \"host_id\"", key("room", "host_id"))])
        self.same("match text and player display-name key", [
            ("protocol", "records.match \"match_text\"", key("match", "match_text")),
            ("protocol", "records.match_player \"display_name\"", key("match_player", "display_name"))])
        formats = self.entries("sprites", "formats", s["sprites"].get("formats"), keyed=None)
        self.same("map key", [
            ("protocol", "records.match \"map_number\"", key("match", "map_number")),
            ("sprites", "formats \"battlefield_prefix\"", formats.get("battlefield_prefix", {}).get("text"))])
        device = game_cookies[2].get("key") if len(game_cookies) > 2 and isinstance(game_cookies[2], dict) else None
        self.same("device field", [("protocol", "cookies.game[2]", device)] + [
            ("protocol", f"forms \"{f}\" field \"device\"", form_key(f, "device"))
            for f in ("reset_by_phone", "reset_by_email", "request_phone_code", "request_email_code")])
        prefs = self.entries("preferences", "keys", s["preferences"].get("keys"))
        self.same("password field", [("preferences", "keys \"saved_password\"", prefs.get("saved_password", {}).get("key"))] + [
            ("protocol", f"forms \"{f}\" field \"password\"", form_key(f, "password"))
            for f in ("reset_by_phone", "reset_by_email", "login", "bind_phone", "bind_email", "register_by_phone", "register_by_email")])
        envelope_type = next((e.get("key") for e in p.get("envelope", []) if e.get("role") == "type"), None)
        self.same("request type field", [("protocol", "envelope \"type\"", envelope_type)] + [
            ("protocol", f"forms \"{f}\" field \"type\"", form_key(f, "type")) for f in forms if f != "server_configuration"])
        for role, record_role in [("email", "account_text_4"), ("phone", "account_text_5"), ("account_id", "account_text_1")]:
            self.same(f"{role} field", [("protocol", f"records.account \"{record_role}\"", key("account", record_role))] + [
                ("protocol", f"forms \"{f}\" field \"{role}\"", form_key(f, role)) for f in form_fields if role in form_fields[f]])
        self.same("display-name preference key", [
            ("preferences", "keys \"display_name\"", prefs.get("display_name", {}).get("key")),
            ("protocol", "records.player \"display_name\"", key("player", "display_name"))])

        remote_defaults = {d.get("role"): d.get("text") for d in p.get("remote_config", {}).get("defaults", [])}
        store_texts = {d.get("role"): d.get("text") for d in p.get("store_lookup", {}).get("texts", [])}
        providers = {d.get("role"): d.get("text") for d in p.get("ad_providers", [])}
        self.same("default store version", [
            ("protocol", "remote_config.defaults \"latest_version\"", remote_defaults.get("latest_version")),
            ("protocol", "store_lookup.texts \"default_version\"", store_texts.get("default_version"))])
        self.same("default ad provider", [
            ("protocol", "ad_providers \"provider_mobile_ads\"", providers.get("provider_mobile_ads")),
            ("protocol", "remote_config.defaults \"provider\"", remote_defaults.get("provider"))])

        units = self.check_tables()
        texts = self.check_localisation()
        self.check_wait_answers(p.get("wait_answers"), texts)
        for c in p.get("close_codes", []) + p.get("close_texts", []):
            if "text" in c and c["text"] not in texts:
                self.fail("protocol", f"close code \"{c.get('role')}\"", f"names the localisation key \"{c['text']}\" that does not exist")
        notice_messages = {m.get("type"): m.get("notice_kind") for m in p.get("game_server_messages", []) if "notice_kind" in m}
        message_roles = {m.get("type"): m.get("role") for m in p.get("game_server_messages", [])}
        kinds, kind_roles = set(), set()
        for i, n in enumerate(p.get("notice_kinds", [])):
            entry = f"notice_kinds \"{n.get('kind')}\""
            if n.get("kind") in kinds:
                self.fail("protocol", entry, "duplicate notice kind")
            kinds.add(n.get("kind"))
            if notice_messages.get(n.get("message")) != n.get("kind"):
                self.fail("protocol", entry, f"message {n.get('message')} does not carry this kind")
            # A notice kind and its message share their name: the message is the kind's notice.
            role = n.get("role")
            if not isinstance(role, str) or not re.fullmatch(r"[a-z][a-z_]*", role) or role in kind_roles:
                self.fail("protocol", entry, "has no role of its own")
            elif message_roles.get(n.get("message")) != role + "_notice":
                self.fail("protocol", entry, f"message {n.get('message')} is not named \"{role}_notice\"")
            kind_roles.add(role)
            if n.get("caption") not in texts:
                self.fail("protocol", entry, f"names the caption \"{n.get('caption')}\" that is not a localisation key")
        if kinds != set(range(6)) or set(notice_messages.values()) != kinds:
            self.fail("protocol", "notice_kinds", "do not give the kinds 0 to 5 of the notice messages")
        unit_key = {t.get("role"): t.get("text") for t in self.sheet["patterns"].get("texts", [])}.get("unit_name_key_format", "{}")
        for uid in units:
            if unit_key.format(uid) not in texts:
                self.fail("localisation", f"key \"{unit_key.format(uid)}\"", f"the name of unit {uid} is missing")
        web = {w.get("role"): w.get("text") for w in p.get("web", [])}
        if web.get("network_error_key") not in texts:
            self.fail("protocol", "web \"network_error_key\"", "is not a localisation key")
        for t in s["tables"].get("tables", []):
            for ci, col in enumerate(t.get("columns", [])):
                if col.get("name") in ("nameKey",):
                    for r in t.get("rows", []):
                        if ci < len(r) and r[ci] not in texts:
                            self.fail("tables", f"{t.get('name')} row \"{r[0]}\"", f"names the localisation key \"{r[ci]}\" that does not exist")
        self.check_decks(units)
        self.check_answers(texts)
        sprite_names = self.check_sprites(units)
        sound_names = self.check_sounds()
        self.check_scenes(sound_names)
        self.check_prefabs(sprite_names)
        self.check_back_buttons()
        self.check_patterns()
        return self.errors

    def check_match_rules(self, p):
        """The match's presence times (whole seconds above 0; the silence that counts a device lost
        longer than the heartbeat that keeps it present), the connections' times (the game
        server's heartbeat shorter than the device's idle close) and the matchmaking modes (each
        mode and its seats, 2 or 4, once)."""
        presence = self.entries("protocol", "match_presence", p.get("match_presence"), keyed=None)
        for role in ("heartbeat_seconds", "silence_seconds", "grace_seconds", "linger_seconds"):
            if role not in presence:
                self.fail("protocol", "match_presence", f"names no \"{role}\"")
            elif not isinstance(presence[role].get("seconds"), int) or presence[role]["seconds"] < 1:
                self.fail("protocol", f"match_presence \"{role}\"", "holds no whole seconds above 0")
        seconds = {role: entry.get("seconds") for role, entry in presence.items()}
        if all(isinstance(seconds.get(r), int) for r in ("heartbeat_seconds", "silence_seconds")) and \
                seconds["silence_seconds"] <= seconds["heartbeat_seconds"]:
            self.fail("protocol", "match_presence \"silence_seconds\"", "is not longer than the heartbeat")
        times = self.entries("protocol", "connection_times", p.get("connection_times"), keyed=None)
        for role in ("idle_seconds", "game_heartbeat_seconds"):
            if role not in times:
                self.fail("protocol", "connection_times", f"names no \"{role}\"")
            elif not isinstance(times[role].get("seconds"), int) or times[role]["seconds"] < 1:
                self.fail("protocol", f"connection_times \"{role}\"", "holds no whole seconds above 0")
        idle, heartbeat = (times.get(r, {}).get("seconds") for r in ("idle_seconds", "game_heartbeat_seconds"))
        if isinstance(idle, int) and isinstance(heartbeat, int) and heartbeat >= idle:
            self.fail("protocol", "connection_times \"game_heartbeat_seconds\"", "is not shorter than the device's idle close")
        modes = self.entries("protocol", "match_modes", p.get("match_modes"), keyed=None)
        seen = set()
        for role, entry in modes.items():
            mode = self.field("protocol", f"match_modes \"{role}\"", entry, "mode", "int")
            if entry.get("seats") not in (2, 4):
                self.fail("protocol", f"match_modes \"{role}\"", "seats no 2 or 4 players")
            if mode in seen:
                self.fail("protocol", f"match_modes \"{role}\"", "duplicate mode")
            seen.add(mode)

    def message_ranges(self, messages):
        ranges = {"game_client_messages": (100, 233), "game_server_messages": (300, 346),
                  "match_client_messages": (601, 604), "match_server_messages": (701, 706)}
        for group, (low, high) in ranges.items():
            for t in messages.get(group, {}):
                if not low <= t <= high:
                    self.fail("protocol", f"{group} {t}", f"lies outside {low} to {high}")

    def check_tables(self):
        t = self.sheet["tables"]
        tables = {}
        for i, table in enumerate(t.get("tables", [])):
            name = self.field("tables", f"tables[{i}]", table, "name", "text")
            if name is None:
                continue
            if name in tables:
                self.fail("tables", f"table \"{name}\"", "duplicate table name")
            tables[name] = table
            columns = self.field("tables", f"table \"{name}\"", table, "columns", "list") or []
            names = []
            for col in columns:
                cname = col.get("name") if isinstance(col, dict) else None
                if not isinstance(cname, str) or not re.fullmatch(r"[A-Za-z][A-Za-z0-9]*", cname):
                    self.fail("tables", f"table \"{name}\" column {col!r}", "is not a column name")
                    continue
                if cname in names:
                    self.fail("tables", f"table \"{name}\" column \"{cname}\"", "duplicate column")
                if col.get("type") not in ("int", "float", "text"):
                    self.fail("tables", f"table \"{name}\" column \"{cname}\"", "has no type of int, float or text")
                names.append(cname)
            keycol = names.index(table["key"]) if table.get("key") in names else None
            if "key" in table and keycol is None:
                self.fail("tables", f"table \"{name}\"", f"key column \"{table['key']}\" is not a column")
            seen = {}
            for r, row in enumerate(table.get("rows", [])):
                entry = f"table \"{name}\" row {r}"
                if not isinstance(row, list) or len(row) != len(columns):
                    self.fail("tables", entry, f"does not hold {len(columns)} cells")
                    continue
                for value, col in zip(row, columns):
                    kind = col.get("type")
                    ok = (kind == "int" and isinstance(value, int) and not isinstance(value, bool)) or \
                         (kind == "float" and isinstance(value, (int, float)) and not isinstance(value, bool)) or \
                         (kind == "text" and isinstance(value, str) and not re.search(r"[,\r\n\"]", value))
                    if not ok:
                        self.fail("tables", f"{entry} column \"{col.get('name')}\"", f"{value!r} is not a {kind} cell")
                if keycol is not None:
                    k = row[keycol]
                    if k in seen:
                        self.fail("tables", f"table \"{name}\" key \"{k}\"", f"duplicate key (rows {seen[k]} and {r})")
                    seen[k] = r
            # Keys the game cannot do without: a stored copy lacking one is set aside.
            required = table.get("required")
            if required is not None:
                if keycol is None or columns[keycol].get("type") != "int":
                    self.fail("tables", f"table \"{name}\"", "names required keys without an int key column")
                elif not isinstance(required, list) or any(k not in seen for k in required):
                    self.fail("tables", f"table \"{name}\" required", f"{required!r} are not all keys of its rows")
        order = t.get("cache_order", [])
        if len(order) != 8 or len(set(order)) != 8:
            self.fail("tables", "cache_order", "does not name eight different tables")
        for name in order:
            if name not in tables:
                self.fail("tables", f"cache_order \"{name}\"", "is not a table")
        units = {}
        table = tables.get("Units")
        if table:
            cols = [c.get("name") for c in table["columns"]]
            for row in table.get("rows", []):
                if len(row) == len(cols):
                    units[row[cols.index("id")]] = row[cols.index("name")]
                    # The kind flag picks one of the two kind texts and of the attackers' two values.
                    if "targetClass" in cols and row[cols.index("targetClass")] not in (0, 1):
                        self.fail("tables", f"table \"Units\" id {row[cols.index('id')]}",
                                  "has a targetClass other than 0 or 1 (the two unit kinds)")
            for needed in list(range(18)) + [leader["id"] for leader in t.get("leaders", [])]:
                if needed not in units:
                    self.fail("tables", f"table \"Units\" id {needed}", "is missing from the unit catalogue")
        else:
            self.fail("tables", "table \"Units\"", "is missing")
        self.check_unit_columns(tables.get("Units"))
        self.check_daily_rewards(tables)
        self.check_rules(tables, units)
        self.check_level_scaling(tables)
        shop = tables.get("Shop")
        # The game names the rename and the friend slots by their items' ids, the game server by
        # their kinds: the two agree.
        texts = {x.get("role"): x.get("text") for x in self.sheet["patterns"].get("texts", [])}
        items = self.entries("tables", "shop_items", t.get("shop_items"), keyed=None)
        for role, kind in (("rename", "rename"), ("friend_slots", texts.get("shop_kind_friend_slots"))):
            needed = self.field("tables", f"shop_items \"{role}\"", items.get(role, {}), "id", "int")
            row = next((r for r in (shop or {}).get("rows", []) if r and r[0] == needed), None)
            if needed is None:
                continue
            if row is None:
                self.fail("tables", f"table \"Shop\" item {needed}", "is missing")
            elif len(row) > 1 and row[1] != kind:
                self.fail("tables", f"table \"Shop\" item {needed}", f"is of the kind {row[1]!r}, not {kind!r}, which the "
                          f"game sells as item {needed}")
        self.check_rank_tiers(t.get("rank_tiers"))
        if shop:
            self.check_shop_prices(shop, units)
            self.check_leaders_sold(shop, t.get("leaders", []))
        return units

    def check_unit_columns(self, table):
        """The Units table names the columns the battle reads by their roles, each role once, on a
        whole-number column."""
        if not table:
            return
        seen = {}
        for column in table.get("columns", []):
            for role in column.get("roles", []):
                if role in seen:
                    self.fail("tables", f"table \"Units\" column \"{column.get('name')}\"", f"takes the role \"{role}\" of \"{seen[role]}\"")
                seen[role] = column.get("name")
                if column.get("type") != "int":
                    self.fail("tables", f"table \"Units\" column \"{column.get('name')}\"", f"holds the role \"{role}\" but no whole numbers")
        for role in UNIT_COLUMN_ROLES:
            if role not in seen:
                self.fail("tables", "table \"Units\"", f"names no column of the role \"{role}\": the battle reads it")

    def check_rank_tiers(self, tiers):
        """The rank tiers: tiers 1 up in order, each up to more rank points than the one before."""
        if not isinstance(tiers, list) or not tiers:
            self.fail("tables", "rank_tiers", "is missing")
            return
        least = -1
        for n, entry in enumerate(tiers, start=1):
            tier = entry.get("tier") if isinstance(entry, dict) else None
            most = self.field("tables", f"rank_tiers {n}", entry if isinstance(entry, dict) else {}, "most_points", "int")
            if tier != n:
                self.fail("tables", f"rank_tiers {n}", f"is tier {tier}, not {n}")
            elif most is not None and most <= least:
                self.fail("tables", f"rank_tiers {n} most_points", f"is {most}, not more than the tier before's {least}")
            if most is not None:
                least = most

    def check_leaders_sold(self, shop, leaders):
        """Every leader but every account's first is sold, under its own id: the collection opens
        a leader's purchase by the leader's id, and no other road gives one."""
        names = [c.get("name") for c in shop.get("columns", [])]
        if not {"id", "kind", "amount"} <= set(names):
            return  # the prices' check names it
        units = {kind for kind, (_, pays) in self.shop_kinds().items() if pays == "unit"}
        sold = {}
        for row in shop.get("rows", []):
            item = dict(zip(names, row)) if isinstance(row, list) and len(row) == len(names) else None
            if item and item["kind"] in units:
                sold[item["amount"]] = item["id"]
        for leader in leaders[1:]:
            uid = leader.get("id")
            if uid not in sold:
                self.fail("tables", f"table \"Shop\" leader {uid}", "is sold by no row: no road of the game gives it")
            elif sold[uid] != uid:
                self.fail("tables", f"table \"Shop\" item {sold[uid]}",
                          f"sells the leader {uid} under another id: the collection asks for it by {uid}")

    def shop_kinds(self):
        """{kind: (the price columns it may be priced in, what it pays: the price column of its
        currency, "unit" or None)} of the Shop's row kinds, as the game server sells them: a new
        name and friend slots for coins, a unit for gems or coins, an exchange for gems paying coins."""
        texts = {x.get("role"): x.get("text") for x in self.sheet["patterns"].get("texts", [])}
        unit = ({"gemPrice", "coinPrice"}, "unit")
        return {"rename": ({"coinPrice"}, None), texts.get("shop_kind_friend_slots"): ({"coinPrice"}, None),
                texts.get("shop_kind_unit"): unit, texts.get("shop_kind_unit_alt"): unit,
                "exchange": ({"gemPrice"}, "coinPrice")}

    def check_shop_prices(self, shop, units):
        """Each Shop row is of a kind the shop sells, priced only in the currencies its kind may be
        (a price of 0 is no price), costs something and pays what its kind pays: a unit of the
        catalogue, or an amount above 0 of a currency it does not cost."""
        kinds = self.shop_kinds()
        names = [c.get("name") for c in shop.get("columns", [])]
        currencies = {"coinPrice": "coins", "gemPrice": "gems"}
        if not {"id", "kind", "amount", *currencies} <= set(names):
            self.fail("tables", "table \"Shop\"", f"lacks one of the columns id, kind, amount, {', '.join(currencies)}")
            return
        for row in shop.get("rows", []):
            item = dict(zip(names, row)) if isinstance(row, list) and len(row) == len(names) else None
            if item is None or any(not isinstance(item[c], (int, float)) for c in ("amount", *currencies)):
                continue  # the table's own check names it
            entry = f"table \"Shop\" item {item['id']}"
            if item["kind"] not in kinds:
                self.fail("tables", entry, f"is of the kind {item['kind']!r}, which the shop does not sell")
                continue
            allowed, pays = kinds[item["kind"]]
            priced = {column for column in currencies if item[column] != 0}
            if any(item[column] < 0 for column in priced):
                self.fail("tables", entry, "has a price below 0")
            elif pays in priced:
                self.fail("tables", entry, f"pays {currencies[pays]}, the currency it costs")
            elif priced - allowed:
                self.fail("tables", entry, f"is priced in {', '.join(currencies[c] for c in sorted(priced - allowed))}, "
                                           f"which a {item['kind']} is not sold for")
            elif not priced:
                self.fail("tables", entry, "costs nothing")
            if pays in currencies and item["amount"] <= 0:
                self.fail("tables", entry, f"pays {item['amount']} {currencies[pays]}, not an amount above 0")
            elif pays == "unit" and item["amount"] not in units:
                self.fail("tables", entry, f"sells the unit {item['amount']}, which the catalogue does not hold")

    def check_daily_rewards(self, tables):
        """The daily screen's table, which the game server pays by too: each day's currency is a
        reward key the game draws and the server pays (coins or gems)."""
        table = next((x for x in tables.values() if x.get("role") == "daily_rewards"), None)
        if table is None:
            self.fail("tables", "table of role \"daily_rewards\"", "is missing")
            return
        texts = {x.get("role"): x.get("text") for x in self.sheet["patterns"].get("texts", [])}
        paid = {texts.get("reward_coins_key"), texts.get("reward_gems_key")}
        names = [c.get("name") for c in table.get("columns", [])]
        if "currency" not in names or "day" not in names:
            self.fail("tables", f"table \"{table['name']}\"", "has no \"currency\" or no \"day\" column")
            return
        for row in table.get("rows", []):
            if len(row) == len(names) and row[names.index("currency")] not in paid:
                self.fail("tables", f"table \"{table['name']}\" day {row[names.index('day')]}",
                          f"pays {row[names.index('currency')]!r}, not one of the currencies {sorted(paid)}")
        # The days in order from 1, as many as the daily screen's calendar shows at most, each
        # paying something: the game refuses a server's copy that is otherwise.
        days = table.get("calendar_days")
        if not isinstance(days, int) or isinstance(days, bool) or days < 1:
            self.fail("tables", f"table \"{table['name']}\" calendar_days", f"{days!r} is no count of days")
            return
        screen = next((p for p in self.sheet["prefabs"].get("prefabs", []) if p.get("name") == "DailyRewardScreen"), None)
        slots = len([o for o in (screen or {}).get("objects", []) if "Game.DailyRewardSlot" in o.get("components", [])])
        if screen is not None and days != slots:
            self.fail("tables", f"table \"{table['name']}\" calendar_days", f"{days} is not the {slots} day slots of the daily screen")
        rows = [row for row in table.get("rows", []) if len(row) == len(names)]
        if not 1 <= len(rows) <= days:
            self.fail("tables", f"table \"{table['name']}\"", f"holds {len(rows)} days, not 1 to {days}")
        # The calendarDays column repeats the calendar's days in every row: a row of another
        # calendar would show the player another count than the screen holds.
        if "calendarDays" in names:
            for row in rows:
                if row[names.index("calendarDays")] != days:
                    self.fail("tables", f"table \"{table['name']}\" day {row[names.index('day')]}",
                              f"gives calendarDays {row[names.index('calendarDays')]!r}, not the calendar_days {days}")
        for i, row in enumerate(rows):
            if row[names.index("day")] != i + 1:
                self.fail("tables", f"table \"{table['name']}\" row {i}", f"is day {row[names.index('day')]!r}, not {i + 1}")
            if "amount" in names and not (isinstance(row[names.index("amount")], int) and row[names.index("amount")] >= 1):
                self.fail("tables", f"table \"{table['name']}\" day {i + 1}", f"pays {row[names.index('amount')]!r}, not 1 or more")

    def check_rules(self, tables, units):
        """The battle's and the leaders' rules (`rules`), each a value of its kind, and what an online
        battle pays (`results`); the Growth table is the game's level rule up to the top level, and
        the tuning table holds the rows the battle reads (the game and the servers alike)."""
        t = self.sheet["tables"]
        found = self.entries("tables", "rules", t.get("rules"), keyed=None)
        for role, (kind, low) in RULES.items():
            value = found.get(role, {}).get("value")
            number = isinstance(value, (int, float)) and not isinstance(value, bool)
            if role not in found:
                self.fail("tables", "rules", f"names no \"{role}\"")
            elif not number or (kind == "int" and not isinstance(value, int)) or value < low:
                self.fail("tables", f"rules \"{role}\"", f"holds no {'whole ' if kind == 'int' else ''}number of {low} or more")
        for role in found:
            if role not in RULES:
                self.fail("tables", f"rules \"{role}\"", "is no rule the game or the servers read")
        values = {role: found[role].get("value") for role in RULES if role in found}
        cut, leaders = values.get("largest_deployed_unit"), {leader.get("id") for leader in t.get("leaders", [])}
        if isinstance(cut, int):
            for uid in units:
                if (uid in leaders) != (uid > cut):
                    self.fail("tables", f"table \"Units\" id {uid}", f"is {'a leader at or below' if uid in leaders else 'a deployed unit above'} "
                              f"the largest deployed unit {cut}")
        results = self.entries("tables", "results", t.get("results"), keyed=None)
        if set(results) != {"win", "loss"}:
            self.fail("tables", "results", "do not give a \"win\" and a \"loss\"")
        for role, entry in results.items():
            for name in RESULT_PAYS:
                value = self.field("tables", f"results \"{role}\"", entry, name, "int")
                if value is not None and value < 0:
                    self.fail("tables", f"results \"{role}\" {name}", "is below 0")
        top = values.get("top_level")
        self.check_growth(tables.get("Growth"), top)
        shortest, longest = values.get("shortest_name"), values.get("longest_name")
        if isinstance(shortest, int) and isinstance(longest, int) and shortest > longest:
            self.fail("tables", "rules \"shortest_name\"", f"is longer than the longest name {longest}")
        if isinstance(top, int) and isinstance(values.get("room_min_level"), int) and values["room_min_level"] > top:
            self.fail("tables", "rules \"room_min_level\"", f"is above the top level {top}")
        self.check_chest_pay(tables, values)
        tuning = tables.get("Tuning")
        texts = {x.get("role"): x.get("text") for x in self.sheet["patterns"].get("texts", [])}
        keys = {row[0] for row in tuning.get("rows", [])} if tuning else set()
        for role, reader in (("income_cap_tuning_key", "the battle"), ("supply_per_round_tuning_key", "the battle"),
                             ("friend_limit_tuning_key", "the friend slots"), ("qr_reward_tuning_1", "the invitation reward"),
                             ("qr_reward_tuning_2", "the invitation reward"), ("qr_reward_tuning_3", "the invitation reward")):
            if texts.get(role) not in keys:
                self.fail("tables", f"table \"Tuning\" key \"{texts.get(role)}\"", f"is missing: {reader} reads it")

    def check_growth(self, growth, top):
        """The level table is the game's and the servers' level rule: levels 1 to the top level in
        order, level 1 from no experience, each further level at more experience than the one before."""
        if not growth or not isinstance(top, int):
            return
        rows = growth.get("rows", [])
        where = "table \"Growth\""
        if [row[0] for row in rows] != list(range(1, top + 1)):
            self.fail("tables", where, f"does not give the levels 1 to the top level {top} in order")
            return
        if rows[0][1] != 0:
            self.fail("tables", f"{where} level 1", f"is reached at {rows[0][1]} experience, not at 0")
        for before, row in zip(rows, rows[1:]):
            if not isinstance(row[1], int) or row[1] <= before[1]:
                self.fail("tables", f"{where} level {row[0]}", f"is reached at {row[1]} experience, not at more than level "
                          f"{before[0]}'s {before[1]}")

    def check_chest_pay(self, tables, values):
        """A chest opened at once while it is locked costs more gems than it holds: else opening
        chests at once would make gems."""
        per_gem, gems = values.get("chest_seconds_per_gem"), values.get("chest_gems_per_hour")
        chests = tables.get("Chests")
        if not chests or not isinstance(per_gem, int) or not isinstance(gems, int) or per_gem < 1:
            return
        names = [c.get("name") for c in chests.get("columns", [])]
        if "hours" not in names or "id" not in names:
            return
        for row in chests.get("rows", []):
            if len(row) != len(names) or not isinstance(row[names.index("hours")], int):
                continue
            hours = row[names.index("hours")]
            cost = -(-hours * 3600 // per_gem)
            if hours * gems >= cost:
                self.fail("tables", f"table \"Chests\" id {row[names.index('id')]}",
                          f"holds {hours * gems} gems and opens at once for {cost}: opening it would make gems")

    def check_level_scaling(self, tables):
        """Each levelled number grows by a rule the game knows (0 none, 1 linear, 2 compound), and a
        compound factor at most 5 times from level 1 to level 10."""
        table = tables.get("LevelScaling")
        if not table:
            self.fail("tables", "table \"LevelScaling\"", "is missing")
            return
        names = [c.get("name") for c in table.get("columns", [])]
        for row in table.get("rows", []):
            if len(row) != len(names):
                continue
            for i in range(1, len(names) - 1, 2):
                mode, factor, entry = row[i], row[i + 1], f"table \"LevelScaling\" id {row[0]} column \"{names[i + 1]}\""
                if mode not in (0, 1, 2):
                    self.fail("tables", entry, f"grows by the mode {mode!r}, not 0 (none), 1 (linear) or 2 (compound)")
                elif mode == 2 and (1 + factor) ** 9 > COMPOUND_LIMIT:
                    self.fail("tables", entry, f"the compound factor {factor} grows a number {(1 + factor) ** 9:.1f} times from "
                              f"level 1 to level 10, more than {COMPOUND_LIMIT}")

    def check_localisation(self):
        loc = self.sheet["localisation"]
        languages = loc.get("languages", [])
        if languages != ["en", "zh-Hans"]:
            self.fail("localisation", "languages", "are not en and zh-Hans")
        texts = {}
        for i, item in enumerate(loc.get("texts", [])):
            k = self.field("localisation", f"texts[{i}]", item, "key", "text")
            if k is None:
                continue
            if k in texts:
                self.fail("localisation", f"key \"{k}\"", "duplicate key")
            if not k.isascii() or re.search(r"[\s=]", k):
                self.fail("localisation", f"key \"{k}\"", "is not a short ASCII key")
            for lang in languages:
                value = item.get(lang)
                if not isinstance(value, str) or not value or "\n" in value or "\r" in value:
                    self.fail("localisation", f"key \"{k}\" {lang}", "has no one-line text")
            texts[k] = item
        self.check_leader_word(texts)
        return texts

    def check_wait_answers(self, waits, texts):
        """A refusal that says its wait takes the number from the wait its rule leaves: its text fills
        the wait in ({0}) and says no number of its own, and no fixed text "<refusal>_<seconds>" stands
        in for it (one would say its own number whatever the rule). Each unit has its one and many texts."""
        if not isinstance(waits, dict):
            self.fail("protocol", "wait_answers", "is missing")
            return
        languages = self.sheet["localisation"].get("languages", [])
        for entry in self.entries("protocol", "wait_answers.refusals", waits.get("refusals"), keyed=None).values():
            key = entry.get("key")
            where = f"key \"{key}\""
            if key not in texts:
                self.fail("localisation", where, "is missing: a refusal of wait_answers names it")
                continue
            for lang in languages:
                text = texts[key].get(lang, "")
                if "{0}" not in text:
                    self.fail("localisation", f"{where} {lang}", "does not fill in the wait ({0}) its rule leaves")
                elif re.search(r"[0-9]", text.replace("{0}", "")):
                    self.fail("localisation", f"{where} {lang}", "says a number of its own, not the wait its rule leaves")
            for fixed in texts:
                if re.fullmatch(re.escape(key) + r"_[0-9]+", fixed):
                    self.fail("localisation", f"key \"{fixed}\"", f"says a fixed wait of {key}, whatever its rule leaves")
        units = waits.get("units")
        if not isinstance(units, list) or not units or units[0].get("seconds") != 1:
            self.fail("protocol", "wait_answers.units", "do not begin with a unit of 1 second")
            return
        self.check_fixed_waits(units, texts, languages)
        for before, unit in zip(units, units[1:]):
            if not isinstance(unit.get("seconds"), int) or unit["seconds"] <= before.get("seconds", 0):
                self.fail("protocol", f"wait_answers.units \"{unit.get('role')}\"", "is no longer than the unit before")
        for unit in units:
            for form, filled in (("one", False), ("many", True)):
                key = unit.get(form)
                if key not in texts:
                    self.fail("protocol", f"wait_answers.units \"{unit.get('role')}\" {form}", f"names the key \"{key}\" that does not exist")
                elif any(("{0}" in texts[key].get(lang, "")) != filled for lang in languages):
                    self.fail("localisation", f"key \"{key}\"", "fills in a count" if not filled else "does not fill in the count ({0})")

    def check_fixed_waits(self, units, texts, languages):
        """No text "<name>_<number>" says a wait in the units' words: a refusal that makes its
        requester wait belongs with wait_answers, whose key says the time its rule leaves."""
        words = {lang: set() for lang in languages}
        for unit in units:
            for form in ("one", "many"):
                for lang in languages:
                    word = re.sub(r"\{0\}|[0-9]|^(a|an) ", "", texts.get(unit.get(form), {}).get(lang, "")).strip()
                    if word:
                        words[lang].add(word)
        for key, item in texts.items():
            if not re.fullmatch(r".+_[0-9]+", key):
                continue
            for lang in languages:
                text = item.get(lang, "")
                said = [w for w in words[lang] if (re.search(r"\b" + re.escape(w) + r"\b", text, re.I) if w.isascii() else w in text)]
                if said:
                    self.fail("localisation", f"key \"{key}\" {lang}",
                              f"fixes its wait ({sorted(said)[0]}): a refusal that says a wait is one of wait_answers, "
                              "whose key says the time left")
                    break

    def check_leader_word(self, texts):
        """A leader has one name in Chinese: every text whose English speaks of a leader uses the
        Leaders tab's word for it."""
        tab = texts.get("collection_leader_title", {}).get("zh-Hans")
        if not isinstance(tab, str):
            return
        for k, item in texts.items():
            english, chinese = item.get("en"), item.get("zh-Hans")
            if isinstance(english, str) and isinstance(chinese, str) and \
                    re.search(r"\bleaders?\b", english, re.I) and tab not in chinese:
                self.fail("localisation", f"key \"{k}\" zh-Hans",
                          f"names a leader otherwise than the Leaders tab (\"{tab}\")")

    def check_decks(self, units):
        decks = self.entries("decks", "decks", self.sheet["decks"].get("decks"), keyed=None)
        for role, deck in decks.items():
            ids = deck.get("units")
            if not isinstance(ids, list) or not all(isinstance(u, int) for u in ids):
                self.fail("decks", f"deck \"{role}\"", "has no list of unit ids")
                continue
            for u in ids:
                if u not in units:
                    self.fail("decks", f"deck \"{role}\" unit {u}", "is not in the unit catalogue")
            if len(set(ids)) != len(ids):
                self.fail("decks", f"deck \"{role}\"", "holds a unit twice")
        six = decks.get("guide_6", {}).get("units")
        if six != [0, 1, 2, 3, 4, 5]:
            self.fail("decks", "deck \"guide_6\"", "broken identity: the 6-deck is not [0, 1, 2, 3, 4, 5] in that order")
        eleven = decks.get("guide_11", {}).get("units") or []
        if len(eleven) != 11:
            self.fail("decks", "deck \"guide_11\"", "broken identity: the 11-deck does not hold 11 ids")
        for needed in [0, 1, 2, 3, 4, 5, 6, 10, 17]:
            if needed not in eleven:
                self.fail("decks", f"deck \"guide_11\" unit {needed}", "broken identity: the battle guide reads this unit")
        if len(decks.get("offline_15", {}).get("units") or []) != 15:
            self.fail("decks", "deck \"offline_15\"", "does not hold 15 ids")
        squad = decks.get("squad", {}).get("units") or []
        if len(squad) < 8:
            self.fail("decks", "deck \"squad\"", "broken identity: the squad holds fewer than 8 units")
        # A new account owns its squad and every reward unit the guides' popups announce.
        owned = set(decks.get("owned", {}).get("units") or [])
        offline = decks.get("offline_15", {}).get("units") or []
        for u in squad + [u for u in eleven + offline if u not in six]:
            if u not in owned:
                self.fail("decks", f"deck \"owned\" unit {u}", "broken identity: a new account's squad or guide reward unit it lacks")

    def check_answers(self, texts):
        a = self.sheet["answers"]
        sizes = {o.get("dominant"): o.get("size") for o in a.get("open_sizes", [])}
        seen = {}
        for i, entry in enumerate(a.get("answers", [])):
            d = self.field("answers", f"answers[{i}]", entry, "dominant", "int")
            ids = self.field("answers", f"answers[{i}]", entry, "units", "list") or []
            if d in seen:
                self.fail("answers", f"dominant {d}", "duplicate answer list")
            if isinstance(d, int) and not 0 <= d <= 15:
                self.fail("answers", f"dominant {d}", "is a type outside 0 to 15")
            seen[d] = ids
            if any(not isinstance(u, int) or not 0 <= u <= 15 for u in ids):
                self.fail("answers", f"dominant {d}", "holds a type outside 0 to 15")
        for d, size in sizes.items():
            if len(seen.get(d, [])) != size:
                self.fail("answers", f"dominant {d}", f"does not hold {size} types")
        self.check_opponent_modes(a)
        names = self.entries("answers", "names", a.get("names"), keyed=None)
        placeholder = {t.get("role"): t.get("text") for t in self.sheet["patterns"].get("texts", [])}.get("placeholder_account")
        local = names.get("local_player", {}).get("text")
        self.same("local player name", [("answers", "names \"local_player\"", local),
                                        ("patterns", "texts \"placeholder_account\"", placeholder)])
        if local not in texts:
            self.fail("answers", "names \"local_player\"", "is not a localisation key")
        prefix = names.get("opponent_name_key_prefix", {}).get("text", "")
        for mode in OPPONENT_MODES:
            if f"{prefix}{mode}" not in texts:
                self.fail("answers", f"opponent name of mode {mode}", f"the localisation key \"{prefix}{mode}\" does not exist")

    def check_opponent_modes(self, a):
        """The built-in opponent's economy by battle mode (each of the device's guided and practice
        battles once) and the incomes and funds its answers turn at."""
        modes = self.entries("answers", "modes", a.get("modes"), keyed=None)
        seen = {}
        for role, entry in modes.items():
            where = f"modes \"{role}\""
            mode = self.field("answers", where, entry, "mode", "int")
            if mode in seen:
                self.fail("answers", where, f"gives the mode {mode} of \"{seen[mode]}\" again")
            seen[mode] = role
            for name in ("income", "supply"):
                if name == "income" or name in entry:
                    value = self.field("answers", where, entry, name, "int")
                    if value is not None and value < 0:
                        self.fail("answers", f"{where} {name}", "is below 0")
            chance = entry.get("answer_chance")
            if not isinstance(chance, (int, float)) or isinstance(chance, bool) or not 0 <= chance <= 1:
                self.fail("answers", f"{where} answer_chance", "is no chance of 0 to 1")
        if sorted(seen) != sorted(OPPONENT_MODES):
            self.fail("answers", "modes", f"give the modes {sorted(seen)}, not the device's battles {sorted(OPPONENT_MODES)}")
        for role, entry in self.entries("answers", "thresholds", a.get("thresholds"), keyed=None).items():
            value = self.field("answers", f"thresholds \"{role}\"", entry, "value", "int")
            if value is not None and value < 0:
                self.fail("answers", f"thresholds \"{role}\"", "is below 0")

    def check_sides(self, sp):
        """The two sides' library prefixes (formats roles, the left one the unit libraries' own, the
        right one another) and colours (#rrggbb, the placeholder none of them)."""
        sides = sp.get("sides")
        if not isinstance(sides, dict):
            self.fail("sprites", "sides", "is missing")
            return
        formats = {f.get("role"): f.get("text") for f in sp.get("formats", []) if isinstance(f, dict)}
        prefixes = []
        for name in SIDES:
            side = sides.get(name)
            entry = f"sides \"{name}\""
            if not isinstance(side, dict) or not isinstance(formats.get(side.get("library_role")), str):
                self.fail("sprites", entry, "names no formats role for its library prefix")
                continue
            prefixes.append(formats[side["library_role"]])
            if not is_colour(side.get("colour")):
                self.fail("sprites", entry, "has no #rrggbb colour")
        if len(prefixes) == 2 and (prefixes[0] != "lib_" or prefixes[1] == prefixes[0]):
            self.fail("sprites", "sides", "the left side's library prefix is not the unit libraries' \"lib_\", or the right side's is the same")
        for key in ("placeholder", "card"):
            if not is_colour(sides.get(key)):
                self.fail("sprites", f"sides \"{key}\"", "is not a #rrggbb colour")
        if is_colour(sides.get("placeholder")) and any(
                isinstance(sides.get(n), dict) and str(sides[n].get("colour", "")).lower() == sides["placeholder"].lower() for n in SIDES):
            self.fail("sprites", "sides", "a side's colour is its placeholder")

    def check_framed_icons(self, names, atlas, entry, texts):
        """The framed card pictures: a frame source, a place (x, y, scale), a unit picture for each
        listed unit, the framed sprite suffix; each picture's name is a sprite name of its own."""
        framed = atlas["unit_icons"].get("framed")
        if framed is None:
            return
        entry += " framed"
        place = framed.get("place") if isinstance(framed, dict) else None
        if not isinstance(framed, dict) or not (isinstance(place, list) and len(place) == 3
                                                and all(isinstance(v, (int, float)) for v in place)):
            self.fail("sprites", entry, "has no place (x, y, scale) for the body")
            return
        self.source(self.sheet["_folder"], framed.get("frame"), entry)
        if not isinstance(texts.get("framed_sprite_suffix"), str):
            self.fail("sprites", entry, "finds no patterns text \"framed_sprite_suffix\"")
            return
        drawn = {lib["unit"] for _, lib in unit_icons(self.sheet, atlas)}
        for unit in framed.get("units", []):
            if unit not in drawn:
                self.fail("sprites", entry, f"names the unit {unit}, which has no card picture")
        for name, lib in framed_unit_icons(self.sheet, atlas):
            self.sprite_name(names, name, f"{entry} of \"{lib.get('name')}\"")

    def check_sprites(self, units):
        sp = self.sheet["sprites"]
        folder = self.sheet["_folder"]
        names = {}
        for atlas in sp.get("atlases", []):
            aname = atlas.get("name")
            for s in atlas.get("sprites", []):
                entry = f"atlas \"{aname}\" sprite \"{s.get('name')}\""
                self.sprite_name(names, s.get("name"), entry)
                self.source(folder, s.get("source"), entry)
                if not (isinstance(s.get("size"), list) and len(s["size"]) == 2 and all(isinstance(v, int) and v > 0 for v in s["size"])):
                    self.fail("sprites", entry, "has no pixel size")
            clip_set = atlas.get("clip_set", [])
            libs = {}
            bodies = {}  # each unit is drawn from a body of its own, so no two units' pictures are alike
            for lib in atlas.get("libraries", []):
                entry = f"atlas \"{aname}\" library \"{lib.get('name')}\""
                if lib.get("name") in libs:
                    self.fail("sprites", entry, "duplicate library")
                libs[lib.get("name")] = lib
                self.source(folder, lib.get("body"), entry)
                if "unit" in lib and lib.get("body") in bodies:
                    self.fail("sprites", entry, f"shares its body \"{lib['body']}\" with \"{bodies[lib['body']]}\"")
                if "unit" in lib:
                    bodies.setdefault(lib.get("body"), lib.get("name"))
                clips = clip_set if lib.get("clips") == "clip_set" else lib.get("clips", [])
                for clip in clips:
                    for f in range(len(clip.get("poses", []))):
                        self.sprite_name(names, frame_name(lib, clip, f), entry)
                if "unit" in lib:
                    if units.get(lib["unit"]) is None or "lib_" + units[lib["unit"]] != lib["name"]:
                        self.fail("sprites", entry, f"does not match unit {lib['unit']} of the unit catalogue")
            # The right side's copies of the unit libraries draw frames of their own names.
            for side, lib in side_libraries(self.sheet, atlas):
                if side == "right":
                    clips = clip_set if lib.get("clips") == "clip_set" else lib.get("clips", [])
                    for clip in clips:
                        for f in range(len(clip.get("poses", []))):
                            self.sprite_name(names, frame_name(lib, clip, f), f"atlas \"{aname}\" library \"{lib['name']}\"")
            if "unit_icons" in atlas:
                icons = atlas["unit_icons"]
                entry = f"atlas \"{aname}\" unit_icons"
                texts = {t.get("role"): t.get("text") for t in self.sheet["patterns"].get("texts", [])}
                if not isinstance(icons, dict) or not any(a.get("name") == icons.get("from") and a.get("libraries") for a in sp.get("atlases", [])):
                    self.fail("sprites", entry, "names no atlas with unit libraries")
                elif not isinstance(texts.get(icons.get("name_role")), str) or texts[icons["name_role"]].count("{}") != 1:
                    self.fail("sprites", entry, "names no patterns text with one \"{}\" for the unit id")
                elif not (isinstance(icons.get("size"), list) and len(icons["size"]) == 2 and all(isinstance(v, int) and v > 0 for v in icons["size"])):
                    self.fail("sprites", entry, "has no pixel size")
                else:
                    for name, lib in unit_icons(self.sheet, atlas):
                        self.sprite_name(names, name, f"{entry} of \"{lib.get('name')}\"")
                    self.check_framed_icons(names, atlas, entry, texts)
            if aname == "Units":
                for uid, uname in units.items():
                    if "lib_" + uname not in libs:
                        self.fail("sprites", f"atlas \"Units\" unit {uid}", "has no animation library")
                for clip in ("idle", "walk", "attack", "death"):
                    if not any(c.get("name") == clip for c in clip_set):
                        self.fail("sprites", f"atlas \"Units\" clip \"{clip}\"", "is missing")
        self.check_sides(sp)
        fonts = set()
        languages = self.sheet["localisation"].get("languages", [])
        for i, font in enumerate(sp.get("fonts", [])):
            entry = f"font \"{font.get('name')}\""
            if font.get("name") in fonts:
                self.fail("sprites", entry, "duplicate font")
            fonts.add(font.get("name"))
            if not isinstance(font.get("file"), str) or not font["file"].startswith("/usr/share/fonts/"):
                self.fail("sprites", entry, "names no Debian-packaged font file")
            for field in ("face", "size", "atlas"):
                self.field("sprites", entry, font, field, "int")
            for language in font.get("languages", []):
                if language not in languages:
                    self.fail("sprites", entry, f"names the language \"{language}\" that has no texts")
            for r in font.get("ranges", []):
                if not (isinstance(r, list) and len(r) == 2 and all(isinstance(c, int) for c in r)
                        and 0 <= r[0] <= r[1] <= 0x10FFFF):
                    self.fail("sprites", entry, f"has the range {r!r}, not a first and a last code point")
            for fallback in font.get("fallbacks", []):
                if not isinstance(fallback.get("file"), str) or not fallback["file"].startswith("/usr/share/fonts/"):
                    self.fail("sprites", entry, "names a fallback that is no Debian-packaged font file")
                self.field("sprites", entry, fallback, "face", "int")
        for t in self.sheet["tables"].get("tables", []):
            if t.get("role") == "languages":
                heads = [c.get("name") for c in t.get("columns", [])]
                column, name_key = heads.index("font"), heads.index("nameKey")
                for row in t.get("rows", []):
                    if row[column] not in fonts:
                        self.fail("tables", f"table \"{t.get('name')}\" row \"{row[0]}\"", f"names the font \"{row[column]}\" that the sheet does not bake")
                    # The language chooser lists the codes and shows each by the text of that key.
                    if row[name_key] != row[0]:
                        self.fail("tables", f"table \"{t.get('name')}\" row \"{row[0]}\"", f"names its language by the key \"{row[name_key]}\", not by its code")
        atlases = {a.get("name") for a in sp.get("atlases", [])}
        baked = {f.get("name"): f for f in sp.get("fonts", [])}
        for i, asset in enumerate(sp.get("widget_assets", [])):
            entry = f"widget asset \"{asset.get('object')}\""
            self.field("sprites", f"widget_assets[{i}]", asset, "object", "text")
            self.field("sprites", entry, asset, "shader", "text")
            if ("atlas" in asset) == ("font" in asset):
                self.fail("sprites", entry, "names neither one atlas nor one font")
            elif "atlas" in asset and asset["atlas"] not in atlases:
                self.fail("sprites", entry, f"names the atlas \"{asset['atlas']}\" that does not exist")
            elif "font" in asset and asset["font"] not in baked:
                self.fail("sprites", entry, f"names the font \"{asset['font']}\" that the sheet does not bake")
            elif "font" in asset and set(baked[asset["font"]].get("languages", [])) != set(languages):
                # The widget font prints every language's texts: its bake holds all their characters.
                self.fail("sprites", entry, "names a font not baked with every language's characters")
        formats = {f.get("role"): f.get("text") for f in sp.get("formats", [])}
        for role in ("offline_badge", "win_banner", "lose_banner", "left_marker", "right_marker", "sound_on_icon", "sound_off_icon"):
            if formats.get(role) not in names:
                self.fail("sprites", f"formats \"{role}\"", f"names the sprite \"{formats.get(role)}\" that does not exist")
        if not any(n.startswith(str(formats.get("battlefield_prefix"))) for n in names):
            self.fail("sprites", "formats \"battlefield_prefix\"", "no battlefield sprite has the prefix")
        # Loose textures: an SVG and a size each, at the resource path of a patterns text.
        paths = {t.get("role"): t.get("text") for t in self.sheet["patterns"].get("texts", [])}
        for t in sp.get("textures", []):
            entry = f"textures \"{t.get('role')}\""
            if not isinstance(paths.get(t.get("role")), str) or not re.fullmatch(r"[A-Za-z0-9_/]+", paths[t.get("role")]):
                self.fail("sprites", entry, "names no patterns text holding a resource path")
            self.source(folder, t.get("source"), entry)
            if not (isinstance(t.get("size"), list) and len(t["size"]) == 2 and all(isinstance(v, int) and v > 0 for v in t["size"])):
                self.fail("sprites", entry, "has no size of two positive integers")
        return names

    def sprite_name(self, names, name, entry):
        if not isinstance(name, str) or not re.fullmatch(r"[A-Za-z0-9_]+", name):
            self.fail("sprites", entry, f"{name!r} is not a sprite name")
        elif name in names:
            self.fail("sprites", entry, f"duplicate sprite \"{name}\" (also {names[name]})")
        else:
            names[name] = entry

    def source(self, folder, path, entry):
        if not isinstance(path, str) or not path.endswith(".svg") or ".." in path or not os.path.isfile(os.path.join(folder, path)):
            self.fail("sprites", entry, f"source {path!r} is not an SVG file of the sheet")

    def check_sounds(self):
        so = self.sheet["sounds"]
        names = {}
        for i, snd in enumerate(so.get("sounds", [])):
            n = self.field("sounds", f"sounds[{i}]", snd, "name", "text")
            entry = f"sound \"{n}\""
            if n in names:
                self.fail("sounds", entry, "duplicate sound")
            names[n] = snd
            if snd.get("kind") not in ("tone", "speech", "music"):
                self.fail("sounds", entry, "has no kind of tone, speech or music")
            if snd.get("kind") == "speech":
                self.field("sounds", entry, snd, "text", "text")
            elif not isinstance(snd.get("synth"), list) or not all(isinstance(a, str) for a in snd.get("synth", [])):
                self.fail("sounds", entry, "has no synth arguments")
            if not isinstance(snd.get("rate"), int) or snd.get("rate") not in (8000, 11025, 16000, 22050, 32000, 44100, 48000):
                self.fail("sounds", entry, "has no sample rate")
            d = snd.get("duration")
            if not (isinstance(d, list) and len(d) == 2 and all(isinstance(v, (int, float)) for v in d) and 0 < d[0] < d[1]):
                self.fail("sounds", entry, "has no duration bounds")
        for r in so.get("roles", []):
            if r.get("sound") not in names:
                self.fail("sounds", f"role \"{r.get('role')}\"", f"names the sound \"{r.get('sound')}\" that does not exist")
        self.entries("sounds", "roles", so.get("roles"), keyed=None)
        return names

    def check_scenes(self, sounds):
        sc = self.sheet["scenes"]
        roles = []
        for i, scene in enumerate(sc.get("scenes", [])):
            path = self.field("scenes", f"scenes[{i}]", scene, "path", "text")
            roles += scene.get("roles", [])
            objects = {}
            for o in scene.get("objects", []):
                if o.get("name") in objects:
                    self.fail("scenes", f"scene \"{path}\" object \"{o.get('name')}\"", "duplicate object")
                objects[o.get("name")] = o
                if "parent" in o and o["parent"] not in objects:
                    self.fail("scenes", f"scene \"{path}\" object \"{o.get('name')}\"", "has a parent that does not come before it")
                clip = o.get("audio", {}).get("clip")
                if clip is not None and clip not in sounds:
                    self.fail("scenes", f"scene \"{path}\" object \"{o.get('name')}\"", f"plays the sound \"{clip}\" that does not exist")
        for role in ("startup", "game_root"):
            if roles.count(role) != 1:
                self.fail("scenes", f"scene role \"{role}\"", "is not held by exactly one scene")
        for group in ("pages", "screens"):
            self.entries("scenes", group, sc.get(group), unique=("role", "path"), keyed=None)
        self.entries("scenes", "main_screen_paths", sc.get("main_screen_paths"), keyed=None)
        # A menu button's path is named by the screen it opens: the screen of its role, as a path of
        # that screen's own prefab (the screen's path may add a notification).
        prefab_of = {s.get("role"): s.get("path").split("/")[0]
                     for s in sc.get("screens", []) if isinstance(s, dict) and isinstance(s.get("path"), str)}
        for entry in sc.get("main_screen_paths", []) if isinstance(sc.get("main_screen_paths"), list) else []:
            if not isinstance(entry, dict):
                continue
            role, path = entry.get("role"), entry.get("path")
            if role not in prefab_of or not isinstance(path, str) or path.split("/")[0] != prefab_of[role]:
                self.fail("scenes", f"main_screen_paths \"{role}\"", "does not open the prefab of the screen of its role")
        self.entries("scenes", "screen_notifications", sc.get("screen_notifications"), unique=("role", "text"), keyed=None)
        folders = self.entries("scenes", "resource_folders", sc.get("resource_folders"), unique=("role", "path"), keyed=None)
        for role in RESOURCE_FOLDERS:
            path = folders.get(role, {}).get("path")
            if not isinstance(path, str) or not re.fullmatch(r"[A-Za-z]+/", path):
                self.fail("scenes", f"resource_folders \"{role}\"", "is not one folder name followed by a slash")
        gate = next((k.get("key") for k in self.sheet["protocol"].get("remote_config", {}).get("record", [])
                     if k.get("role") == "gated_screen"), None)
        if gate is not None and gate not in {t.get("key") for t in self.sheet["localisation"].get("texts", [])}:
            self.fail("protocol", "remote_config.record \"gated_screen\"", "its message key is not a localisation key")

    def check_prefabs(self, sprites):
        slots = chest_slot_counts(self.sheet)
        if len(set(slots.values())) > 1:
            self.fail("prefabs", "chest slot cells", f"differ between the pages ({slots}): each lays one cell a slot")
        seen = set()
        for i, prefab in enumerate(self.sheet["prefabs"].get("prefabs", [])):
            name = self.field("prefabs", f"prefabs[{i}]", prefab, "name", "text")
            if name in seen:
                self.fail("prefabs", f"prefab \"{name}\"", "duplicate prefab")
            seen.add(name)
            objects = {}
            for o in prefab.get("objects", []):
                entry = f"prefab \"{name}\" object \"{o.get('name')}\""
                if o.get("name") in objects:
                    self.fail("prefabs", entry, "duplicate object")
                if objects and o.get("parent") not in objects:
                    self.fail("prefabs", entry, "has no parent that comes before it")
                objects[o.get("name")] = o
                if "sprite" in o and o["sprite"] not in sprites:
                    self.fail("prefabs", entry, f"shows the sprite \"{o['sprite']}\" that does not exist")
            # References are "@Object" or "@Object:Class" texts (or lists of them) in "fields": the
            # object is one of the prefab's, with the class among its components, or a widget asset.
            widgets = {(w.get("object"), w.get("class")) for w in self.sheet["sprites"].get("widget_assets", [])}
            for o in prefab.get("objects", []):
                entry = f"prefab \"{name}\" object \"{o.get('name')}\""
                if "refs" in o:
                    self.fail("prefabs", entry, "names references in \"refs\"; they belong in \"fields\" as \"@Object[:Class]\"")
                for cls, values in o.get("fields", {}).items():
                    if cls not in o.get("components", []):
                        self.fail("prefabs", entry, f"sets fields of \"{cls}\", which is not one of its components")
                    for field, value in values.items():
                        for text in value if isinstance(value, list) else [value]:
                            if not isinstance(text, str) or not text.startswith("@"):
                                continue
                            target, _, klass = text[1:].partition(":")
                            if (target, klass) in widgets:
                                continue
                            if target not in objects:
                                self.fail("prefabs", f"{entry} field \"{cls}.{field}\"", f"names the object \"{target}\" that does not exist")
                            elif klass and klass not in objects[target].get("components", []):
                                self.fail("prefabs", f"{entry} field \"{cls}.{field}\"",
                                          f"names the component \"{klass}\" that the object \"{target}\" does not have")

    def check_back_buttons(self):
        """Every page, screen and dialog answers the back key (Escape) with its close control: each
        close control of a prefab carries Game.BackButton. A close control is an object that a game
        class's field names closeButton, cancelButton, backButton, leaveButton, hideButton or
        homeButton (or a side panel's ...CloseButton), or a tappable object (one with a box
        collider) named Back, Leave, Hide, Home or HomeButton or ending in Close or Cancel. A
        button that asks before it closes (confirmCloseButton) is not one."""
        for prefab in self.sheet["prefabs"].get("prefabs", []):
            objects = {o.get("name"): o for o in prefab.get("objects", [])}
            named = {}
            for o in prefab.get("objects", []):
                for cls, values in o.get("fields", {}).items():
                    for field, value in values.items():
                        if cls.startswith("Game.") and isinstance(value, str) and value.startswith("@") \
                                and CLOSE_CONTROL_FIELD.fullmatch(field):
                            named.setdefault(value[1:].partition(":")[0], f"the field {cls}.{field}")
                if "BoxCollider" in o.get("components", []) and CLOSE_CONTROL_NAME.fullmatch(str(o.get("name"))):
                    named.setdefault(o.get("name"), "its name")
            for target, why in named.items():
                if target in objects and "Game.BackButton" not in objects[target].get("components", []):
                    self.fail("prefabs", f"prefab \"{prefab.get('name')}\" object \"{target}\"",
                              f"is a close control ({why}) without Game.BackButton among its components: Escape does not "
                              "press it")

    def check_disabled_looks(self):
        """Every prefab button the game's code can disable shows it: its button tints a widget of its
        own (a tween target, to the disabled colour and the disabled sprite), unless its code draws
        the look itself (disabled_buttons.OWN_DISABLED_LOOK)."""
        found, errors = disabled_buttons.disabled_fields(GAME_SOURCES)
        self.errors += [f"game code: {e}" for e in errors]
        drawn = ("Tarq.UISprite", "Tarq.UIWidget", "Tarq.UILabel", "Tarq.UITexture")
        for prefab in self.sheet["prefabs"].get("prefabs", []):
            objects = {o.get("name"): o for o in prefab.get("objects", [])}
            for o in prefab.get("objects", []):
                for cls, values in o.get("fields", {}).items():
                    for field, value in values.items():
                        key = (cls.rpartition(".")[2], field)
                        if key not in found or key in disabled_buttons.OWN_DISABLED_LOOK:
                            continue
                        for text in value if isinstance(value, list) else [value]:
                            button = objects.get(text[1:].partition(":")[0]) if isinstance(text, str) else None
                            if button is None:
                                continue
                            target = button.get("fields", {}).get("Tarq.UIButton", {}).get("tweenTarget", "")
                            tinted = objects.get(target[1:].partition(":")[0]) if isinstance(target, str) else None
                            if tinted is None or not any(c in tinted.get("components", []) for c in drawn):
                                self.fail("prefabs", f"prefab \"{prefab.get('name')}\" object \"{button.get('name')}\"",
                                          f"is a button the code disables ({key[0]}.{field}, {found[key]}) without a "
                                          "disabled look: its Tarq.UIButton has no tweenTarget on a widget")

    def check_patterns(self):
        for i, pat in enumerate(self.sheet["patterns"].get("patterns", [])):
            entry = f"pattern \"{pat.get('role')}\""
            try:
                regex = re.compile(pat.get("regex", ""))
            except re.error as e:
                self.fail("patterns", entry, f"is not a regular expression: {e}")
                continue
            for text in pat.get("matches", []):
                if not regex.search(text):
                    self.fail("patterns", entry, f"does not match \"{text}\"")
            for text in pat.get("rejects", []):
                if regex.search(text):
                    self.fail("patterns", entry, f"matches \"{text}\"")
        self.entries("patterns", "patterns", self.sheet["patterns"].get("patterns"), keyed=None)
        self.entries("patterns", "texts", self.sheet["patterns"].get("texts"), keyed=None)


# The close controls of the prefabs (check_back_buttons): by the field that names them, by their name.
CLOSE_CONTROL_FIELD = re.compile(r"(close|cancel|back|leave|hide|home|side[A-Za-z]+Close)Button")
CLOSE_CONTROL_NAME = re.compile(r"[A-Za-z0-9]*(Close|Cancel)|Back|Leave|Hide|Home(Button)?")


# --- outside services, resource folders, icons and sides ------------------------------------------

# The wire texts of the outside services besides the two servers (remote configuration, store
# look-up, promotion record) and the fixed provider, channel and language texts: (group, keyed).
OUTSIDE_SERVICES = [("remote_config.service", False), ("remote_config.record", True), ("remote_config.defaults", False),
                    ("promotion_record", True), ("store_lookup.texts", False), ("store_lookup.reply", True),
                    ("ad_providers", False), ("channels", False), ("language_parameters", False)]


# The folders of the data folder's resources, by role (scenes.json resource_folders).
RESOURCE_FOLDERS = ("tables", "localisation", "atlases", "libraries", "sounds", "prefabs", "fonts")


def folder(sheet, role):
    """The folder of a kind of resource, as the data folder's loose files use it (without the slash)."""
    return next(f["path"] for f in sheet["scenes"]["resource_folders"] if f["role"] == role).rstrip("/")


def unit_icons(sheet, atlas):
    """(sprite name, library) of every card picture an atlas draws from the unit libraries of the
    atlas its "unit_icons" names, in that atlas's library order; none without "unit_icons"."""
    icons = atlas.get("unit_icons")
    if not isinstance(icons, dict):
        return []
    texts = {t.get("role"): t.get("text") for t in sheet["patterns"].get("texts", [])}
    pattern = texts.get(icons.get("name_role"))
    source = next((a for a in sheet["sprites"].get("atlases", []) if a.get("name") == icons.get("from")), None)
    if not isinstance(pattern, str) or source is None:
        return []
    return [(pattern.replace("{}", str(lib["unit"])), lib) for lib in source.get("libraries", []) if "unit" in lib]


def framed_unit_icons(sheet, atlas):
    """(sprite name, library) of every framed card picture an atlas draws: for each unit its
    "unit_icons" "framed" lists, in that order, the unit's card picture name with the framed sprite
    suffix (patterns "framed_sprite_suffix"); none without them."""
    icons = atlas.get("unit_icons")
    framed = icons.get("framed") if isinstance(icons, dict) else None
    texts = {t.get("role"): t.get("text") for t in sheet["patterns"].get("texts", [])}
    suffix = texts.get("framed_sprite_suffix")
    if not isinstance(framed, dict) or not isinstance(suffix, str):
        return []
    pictures = {lib["unit"]: (name, lib) for name, lib in unit_icons(sheet, atlas)}
    return [(pictures[u][0] + suffix, pictures[u][1]) for u in framed.get("units", []) if u in pictures]


SIDES = ("left", "right")


def is_colour(value):
    return isinstance(value, str) and re.fullmatch(r"#[0-9a-fA-F]{6}", value) is not None


def colour_bytes(value):
    """The (r, g, b) bytes of a #rrggbb colour."""
    return [int(value[i:i + 2], 16) for i in (1, 3, 5)]


def side_libraries(sheet, atlas):
    """(side, library) of the atlas's libraries as the data build writes them: each unit library
    once per side, named by the side's prefix before the unit's name, with the side's colour (the
    left one the sheet's own library); the other libraries as they are, with no side."""
    sides = sheet["sprites"].get("sides", {})
    formats = {f.get("role"): f.get("text") for f in sheet["sprites"].get("formats", [])}
    out = []
    for lib in atlas.get("libraries", []):
        if "unit" not in lib or not isinstance(sides, dict):
            out.append((None, lib))
            continue
        for side in SIDES:
            prefix = formats.get(sides.get(side, {}).get("library_role"), "lib_")
            name = prefix + lib["name"][len("lib_"):] if lib["name"].startswith("lib_") else prefix + lib["name"]
            out.append((side, dict(lib, name=name, side_colour=sides.get(side, {}).get("colour"))))
    return out


def frame_name(library, clip, index):
    """The sprite name of a library clip's frame: the library without its prefix, the clip and the frame number."""
    base = library["name"][4:] if library["name"].startswith("lib_") else library["name"]
    return f"{base}_{clip['name']}_{index}"


def check(folder):
    """The loaded sheet; raises SheetError with every failure, one per line. (Its buttons against
    the game's code are the `buttons` command's, which the build runs when either changes.)"""
    sheet = load(folder)
    try:
        checker = Checker(sheet)
        errors = checker.check()
    except (AttributeError, TypeError, KeyError, IndexError) as e:
        raise SheetError(f"the sheet's structure is not as expected ({type(e).__name__}: {e})")
    if errors:
        raise SheetError("\n".join(errors))
    return sheet


# --- the constants header -------------------------------------------------------------------------

def identifier(role):
    parts = re.split(r"[^A-Za-z0-9]+", str(role).replace("-", "_minus_"))
    out = "k"
    for part in parts:
        if not part:
            continue
        if out[-1].isdigit() and part[0].isdigit():
            out += "_"
        out += part[0].upper() + part[1:]
    return out


def cpp_text(text):
    return json.dumps(text, ensure_ascii=True).replace("\\u", "\\u")


class Header:
    def __init__(self):
        self.lines = []
        self.names = []
        self.errors = []

    def namespace(self, name, body):
        self.lines.append(f"namespace {name} {{")
        self.names.append(set())
        body()
        self.names.pop()
        self.lines.append(f"}}  // namespace {name}")

    def const(self, role, value, where):
        name = identifier(role)
        if name in self.names[-1]:
            self.errors.append(f"{where}: the role \"{role}\" gives the constant {name} twice")
        self.names[-1].add(name)
        if isinstance(value, bool):
            self.lines.append(f"inline constexpr bool {name} = {'true' if value else 'false'};")
        elif isinstance(value, int):
            self.lines.append(f"inline constexpr int32_t {name} = {value};")
        elif isinstance(value, float):
            self.lines.append(f"inline constexpr float {name} = {value!r}f;")
        elif isinstance(value, list) and value and all(isinstance(v, str) for v in value):
            self.lines.append(f"inline constexpr std::array<const char*, {len(value)}> {name} = {{{', '.join(map(cpp_text, value))}}};")
        elif isinstance(value, list) and any(isinstance(v, float) for v in value):
            self.lines.append(f"inline constexpr std::array<float, {len(value)}> {name} = {{{', '.join(f'{v!r}f' for v in value)}}};")
        elif isinstance(value, list):
            self.lines.append(f"inline constexpr std::array<int32_t, {len(value)}> {name} = {{{', '.join(map(str, value))}}};")
        else:
            self.lines.append(f"inline constexpr const char* {name} = {cpp_text(value)};")

    def texts(self, items, value_key, where, role_key="role"):
        for item in items:
            self.const(item[role_key], item[value_key], where)


def write_header(sheet, out):
    h = Header()
    p = sheet["protocol"]
    h.lines += ["// Generated from the game content sheet (Game/Content) at build time; do not edit.", "#pragma once",
                "#include <array>", "#include <cstdint>", "#include <span>", "",
                "namespace game_content {"]
    h.namespace("envelope", lambda: h.texts(p["envelope"], "key", "protocol.json envelope"))
    h.namespace("server_message", lambda: h.texts(p["server_message"], "key", "protocol.json server_message"))
    h.namespace("game_cookies", lambda: h.texts(p["cookies"]["game"], "key", "protocol.json cookies.game"))
    h.namespace("match_cookies", lambda: h.texts(p["cookies"]["match"], "key", "protocol.json cookies.match"))

    def close_codes():
        h.texts(p["close_codes"], "code", "protocol.json close_codes")
        for c in p["close_codes"]:
            if "text" in c:
                h.const(c["role"] + "_text", c["text"], "protocol.json close_codes")
        h.texts(p["close_texts"], "text", "protocol.json close_texts")
        # The one lookup of a close code's own text (none for a code without one).
        h.lines.append("inline constexpr const char* TextOf(int32_t code) {")
        h.lines += [f"  if (code == {c['code']}) return {cpp_text(c['text'])};" for c in p["close_codes"] if "text" in c]
        h.lines += ["  return nullptr;", "}"]
    h.namespace("close_codes", close_codes)
    h.namespace("reasons", lambda: h.texts(p["reasons"], "text", "protocol.json reasons"))
    h.namespace("keys", lambda: h.texts(p["keys"], "key", "protocol.json keys"))
    for group in ["game_client_messages", "game_server_messages", "match_client_messages", "match_server_messages"]:
        h.namespace(group, lambda group=group: h.texts(p[group], "type", f"protocol.json {group}"))
    for name, items in p["records"].items():
        h.namespace(name + "_record", lambda items=items, name=name: h.texts(items, "key", f"protocol.json records.{name}"))

    def forms():
        for form in p["forms"]:
            def body(form=form):
                h.const("request", form["request"], f"protocol.json forms {form['role']}")
                for field in form["fields"]:
                    h.const(field["role"] + "_field", field["key"], f"protocol.json forms {form['role']}")
            h.namespace(form["role"], body)
    h.namespace("forms", forms)
    h.namespace("web", lambda: h.texts(p["web"], "text", "protocol.json web"))
    for group, keyed in OUTSIDE_SERVICES:
        parts = group.split(".")
        items = p
        for part in parts:
            items = items[part]

        def body(items=items, keyed=keyed, group=group):
            h.texts(items, "key" if keyed else "text", f"protocol.json {group}")
        if len(parts) == 1:
            h.namespace(parts[0], body)
        else:
            h.namespace(parts[0], lambda parts=parts, body=body: h.namespace(parts[1], body))
    waits = p["wait_answers"]
    h.namespace("wait_answers", lambda: [
        h.const("refusals", [r["key"] for r in waits["refusals"]], "protocol.json wait_answers"),
        h.const("unit_seconds", [u["seconds"] for u in waits["units"]], "protocol.json wait_answers"),
        h.const("unit_one", [u["one"] for u in waits["units"]], "protocol.json wait_answers"),
        h.const("unit_many", [u["many"] for u in waits["units"]], "protocol.json wait_answers")])
    h.namespace("table_digests", lambda: h.texts(p["table_digests"], "text", "protocol.json table_digests"))
    h.namespace("events", lambda: h.texts(p["events"], "id", "protocol.json events"))
    h.namespace("match_presence", lambda: h.texts(p["match_presence"], "seconds", "protocol.json match_presence"))
    h.namespace("connection_times", lambda: h.texts(p["connection_times"], "seconds", "protocol.json connection_times"))
    h.namespace("match_modes", lambda: h.texts(p["match_modes"], "mode", "protocol.json match_modes"))
    h.namespace("match_mode_seats", lambda: h.texts(p["match_modes"], "seats", "protocol.json match_modes"))
    h.namespace("notice_kinds", lambda: [h.const(n["role"], n["kind"], "protocol.json notice_kinds")
                                         for n in p["notice_kinds"]])
    h.namespace("notice_captions", lambda: [h.const(n["role"], n["caption"], "protocol.json notice_kinds")
                                            for n in p["notice_kinds"]])

    t = sheet["tables"]

    def tables():
        for table in t["tables"]:
            h.const(table["role"], table["name"], "tables.json tables")
        h.const("key_prefix", t["cache"]["key_prefix"], "tables.json cache")
        h.const("warning_unknown", t["cache"]["warning_unknown"], "tables.json cache")
        h.const("warning_damaged", t["cache"]["warning_damaged"], "tables.json cache")
        h.const("warning_refused", t["cache"]["warning_refused"], "tables.json cache")
        h.const("warning_unknown_count", t["cache"]["warning_unknown_count"], "tables.json cache")
        for table in t["tables"]:
            if "calendar_days" in table:
                h.const(table["role"] + "_calendar_days", table["calendar_days"], "tables.json tables")
            if "required" in table:
                h.const(table["role"] + "_key", table["key"], "tables.json tables")
                h.const(table["role"] + "_required", table["required"], "tables.json tables")
        h.lines.append("inline constexpr std::array<const char*, 8> kCacheOrder = {" +
                       ", ".join(cpp_text(n) for n in t["cache_order"]) + "};")
        for table in t["tables"]:
            h.namespace(table["role"] + "_columns", lambda table=table: [
                h.const(c["name"], c["name"], f"tables.json {table['name']}") for c in table["columns"]])
    h.namespace("tables", tables)
    # The Units table's columns by what the battle reads in them (a column's roles in the sheet).
    h.namespace("unit_columns", lambda: [h.const(role, column, "tables.json Units columns")
                                         for role, column in unit_columns(sheet).items()])
    # The tuning table's values as the sheet ships them: what the game shows before the server's
    # record or tables say otherwise (the friend capacity of a player record not yet come).
    tuning = next(table for table in t["tables"] if table["role"] == "tuning")
    h.namespace("tuning", lambda: [h.const(row[0], row[1], "tables.json Tuning") for row in tuning["rows"]])
    h.namespace("leaders", lambda: h.texts(t["leaders"], "id", "tables.json leaders"))
    h.namespace("rank_tiers", lambda: h.const("most_points", [x["most_points"] for x in t["rank_tiers"]], "tables.json rank_tiers"))
    h.namespace("shop_items", lambda: h.texts(t["shop_items"], "id", "tables.json shop_items"))
    # The level table: the experience each level is reached at, level 1 first.
    h.namespace("growth", lambda: h.const("level_experience", level_experience(sheet), "tables.json Growth"))
    # The battle's and the leaders' rules (a number of seconds as a float), as the servers read them.
    h.namespace("rules", lambda: [h.const(role, float(value) if RULES[role][0] == "number" else value, "tables.json rules")
                                  for role, value in rules(sheet).items()])
    h.namespace("localisation", lambda: [h.const(x["key"], x["key"], "localisation.json texts") for x in sheet["localisation"]["texts"]])
    sc = sheet["scenes"]

    def scenes():
        for i, scene in enumerate(sc["scenes"]):
            for role in scene["roles"]:
                h.const(role + "_scene", scene["path"], "scenes.json scenes")
                h.const(role + "_scene_index", i, "scenes.json scenes")
    h.namespace("scenes", scenes)
    h.namespace("pages", lambda: h.texts(sc["pages"], "path", "scenes.json pages"))
    h.namespace("screens", lambda: h.texts(sc["screens"], "path", "scenes.json screens"))
    h.namespace("screen_notifications", lambda: h.texts(sc["screen_notifications"], "text", "scenes.json screen_notifications"))
    h.namespace("resource_folders", lambda: h.texts(sc["resource_folders"], "path", "scenes.json resource_folders"))
    h.namespace("main_screen_paths", lambda: h.texts(sc["main_screen_paths"], "path", "scenes.json main_screen_paths"))
    h.namespace("prefabs", lambda: [h.const(x["name"], x["name"], "prefabs.json prefabs") for x in sheet["prefabs"]["prefabs"]])
    sp = sheet["sprites"]

    def sprites():
        h.texts(sp["formats"], "text", "sprites.json formats")
        for atlas in sp["atlases"]:
            h.const(atlas["name"] + "_atlas", atlas["name"], "sprites.json atlases")
        for clip in next(a for a in sp["atlases"] if a["name"] == "Units")["clip_set"]:
            h.const(clip["name"] + "_clip", clip["name"], "sprites.json clip_set")
        for font in sp["fonts"]:
            h.const(font["name"] + "_font", font["name"], "sprites.json fonts")
    h.namespace("sprites", sprites)

    def sides():
        for side in SIDES:
            h.const(side + "_colour", colour_bytes(sp["sides"][side]["colour"]), "sprites.json sides")
    h.namespace("sides", sides)
    h.namespace("sounds", lambda: h.texts(sheet["sounds"]["roles"], "sound", "sounds.json roles"))
    h.namespace("preferences", lambda: h.texts(sheet["preferences"]["keys"], "key", "preferences.json keys"))
    h.namespace("decks", lambda: h.texts(sheet["decks"]["decks"], "units", "decks.json decks"))
    a = sheet["answers"]

    def answers():
        h.texts(a["names"], "text", "answers.json names")
        # The answers by the dominant type (the index): one list of them all, and each dominant
        # type's span of it (an empty one where the sheet gives that type no answers).
        by_dominant = {entry["dominant"]: entry["units"] for entry in a["answers"]}
        units, spans = [], []
        for dominant in range(max(by_dominant, default=-1) + 1):
            ids = by_dominant.get(dominant, [])
            spans.append(f"std::span<const int32_t>(kAnswerUnits.data() + {len(units)}, {len(ids)})")
            units += ids
        h.const("answer_units", units, "answers.json answers")
        h.lines.append(f"inline constexpr std::array<std::span<const int32_t>, {len(spans)}> kAnswersByDominant = {{" +
                       ", ".join(spans) + "};")
    h.namespace("opponent", answers)
    # The opponent's economy by battle mode, one column an array in the sheet's order (a mode
    # without its own supply starts with the rules' start supply).
    start_supply = rules(sheet)["start_supply"]
    h.namespace("opponent_modes", lambda: [
        h.const("mode", [m["mode"] for m in a["modes"]], "answers.json modes"),
        h.const("income", [m["income"] for m in a["modes"]], "answers.json modes"),
        h.const("supply", [m.get("supply", start_supply) for m in a["modes"]], "answers.json modes"),
        h.const("answer_chance", [float(m["answer_chance"]) for m in a["modes"]], "answers.json modes")])
    h.namespace("opponent_thresholds", lambda: h.texts(a["thresholds"], "value", "answers.json thresholds"))
    pa = sheet["patterns"]
    h.namespace("patterns", lambda: h.texts(pa["patterns"], "regex", "patterns.json patterns"))
    h.namespace("texts", lambda: h.texts(pa["texts"], "text", "patterns.json texts"))
    h.lines += ["}  // namespace game_content", ""]
    if h.errors:
        raise SheetError("\n".join(h.errors))
    text = "\n".join(h.lines)
    # Rewritten only when it changed, so that an edit of the sheet that leaves the constants alone
    # recompiles nothing.
    try:
        with open(out, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(out)), exist_ok=True)
    with open(out, "w", encoding="utf-8") as f:
        f.write(text)


# --- tables ---------------------------------------------------------------------------------------

def rules(sheet):
    """The sheet's rules (`tables.json` rules) by role: the numbers the battle, the leaders'
    upgrades, the economy and the shared limits go by, which the game reads from the constants
    header and the servers from here."""
    return {entry["role"]: entry["value"] for entry in sheet["tables"]["rules"]}


def unit_columns(sheet):
    """{role: column name} of the Units table's columns that name what the battle reads in them
    (`tables.json` Units columns' roles: cost, supply_cost, income_bonus, card_threshold)."""
    table = next(t for t in sheet["tables"]["tables"] if t["name"] == "Units")
    return {role: column["name"] for column in table["columns"] for role in column.get("roles", [])}


def level_experience(sheet):
    """The experience each level is reached at (`tables.json` table Growth), level 1 first: the level
    rule of the game, the servers and the tests."""
    return [row["xp"] for row in sorted(table_rows(sheet, "Growth"), key=lambda row: row["level"])]


def level_of(levels, experience):
    """The level of an experience under `level_experience`: the highest reached (1 below every row)."""
    return max(1, bisect.bisect_right(levels, experience))


def wait_key(sheet, refusal, seconds):
    """The key a refusal answers with for a wait of `seconds` (`protocol.json` wait_answers):
    "<refusal>_<seconds>", the wait rounded up to whole units of the largest unit it is at least
    twice as long as (a second at the least)."""
    units = [u["seconds"] for u in sheet["protocol"]["wait_answers"]["units"]]
    unit = max(u for u in units if u == 1 or seconds >= 2 * u)
    # Whole seconds first, a millisecond past one dropped (the time left of a wait just begun is
    # its length and a hair, the two clock readings apart).
    whole = math.ceil(seconds - 0.001)
    return f"{refusal}_{max(1, math.ceil(whole / unit)) * unit}"


def wait_text(sheet, key, language):
    """The text the game shows for a refusal's answer key "<refusal>_<seconds>" in a language: the
    refusal's text with the wait in the largest unit that divides it (None for another key)."""
    texts = {t["key"]: t[language] for t in sheet["localisation"]["texts"]}
    waits = sheet["protocol"]["wait_answers"]
    named = re.fullmatch(r"(.+)_([0-9]+)", key)
    if not named or named.group(1) not in [r["key"] for r in waits["refusals"]]:
        return None
    seconds = int(named.group(2))
    unit = next(u for u in reversed(waits["units"]) if seconds % u["seconds"] == 0)
    count = seconds // unit["seconds"]
    wait = texts[unit["one"] if count == 1 else unit["many"]].replace("{0}", str(count))
    return texts[named.group(1)].replace("{0}", wait)


def pattern_texts(sheet):
    """The sheet's texts (`patterns.json` texts) by role: the fixed texts the game and the
    servers write alike (separators, decorations, keys)."""
    return {entry["role"]: entry["text"] for entry in sheet["patterns"]["texts"]}


def match_seats(sheet):
    """The most players a match seats, half a side: the largest of the matchmaking modes' seats
    (`protocol.json` match_modes), a custom room's seats too."""
    return max(mode["seats"] for mode in sheet["protocol"]["match_modes"])


CHEST_SLOT_CLASS = "Game.ChestSlot"


def chest_slot_counts(sheet):
    """{prefab name: its chest slot cells} of the prefabs that lay any (the home and main pages)."""
    counts = {}
    for prefab in sheet["prefabs"].get("prefabs", []):
        cells = sum(1 for o in prefab.get("objects", []) if CHEST_SLOT_CLASS in o.get("components", []))
        if cells:
            counts[prefab.get("name")] = cells
    return counts


def chest_slots(sheet):
    """The chest slots a player has: the cells the pages lay, one a slot (the check keeps every
    page's count alike)."""
    return max(chest_slot_counts(sheet).values(), default=0)


def results(sheet):
    """What an online battle pays (`tables.json` results): for "win" and "loss" its experience,
    coins and rank points."""
    return {entry["role"]: {name: entry[name] for name in RESULT_PAYS} for entry in sheet["tables"]["results"]}


def cell(value):
    if isinstance(value, float):
        text = repr(value)
        return text[:-2] if text.endswith(".0") else text
    return str(value)


def table_text(table):
    """A table as comma-separated text: the header row of column names, then one line per row, each ended by a line
    feed except the last (the table reader would take a final line end for an empty record)."""
    lines = [",".join(c["name"] for c in table["columns"])]
    lines += [",".join(cell(v) for v in row) for row in table["rows"]]
    return "\n".join(lines)


def table_rows(sheet, name):
    """The rows of the sheet's table of that name, each a dictionary by column name."""
    table = next(t for t in sheet["tables"]["tables"] if t["name"] == name)
    names = [c["name"] for c in table["columns"]]
    return [dict(zip(names, row)) for row in table["rows"]]


def write_tables(sheet, folder):
    os.makedirs(folder, exist_ok=True)
    written = []
    for table in sorted(sheet["tables"]["tables"], key=lambda t: t["name"]):
        path = os.path.join(folder, table["name"] + ".csv")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(table_text(table))
        written.append(path)
    return written


# --- the buttons check and the command line -------------------------------------------------------

def check_buttons(folder, stamp):
    """The disabled looks of the prefabs' buttons against the game's code as it is now (run when the
    code changes, as the whole check runs when the sheet does); the stamp is written when they hold."""
    checker = Checker(load(folder))
    checker.check_disabled_looks()
    if checker.errors:
        raise SheetError("\n".join(checker.errors))
    with open(stamp, "w", encoding="utf-8") as f:
        f.write("every button the code disables has its disabled look\n")


def main(argv):
    if len(argv) < 3 or argv[1] not in ("check", "header", "tables", "buttons") or (argv[1] != "check" and len(argv) != 4):
        print(__doc__.strip().splitlines()[2:6], file=sys.stderr)
        return 2
    try:
        if argv[1] == "buttons":
            check_buttons(argv[2], argv[3])
            return 0
        sheet = check(argv[2])
        if argv[1] == "header":
            write_header(sheet, argv[3])
        elif argv[1] == "tables":
            write_tables(sheet, argv[3])
    except SheetError as e:
        for line in str(e).splitlines():
            print(f"game content: {line}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
