#!/usr/bin/python3
"""The local servers' accounts, player actions and log (tools/LocalServers: accounts.py,
game_actions.py, the servers' log and redaction) in-process, over a scratch state folder,
with a clock and a calendar of the test's own so that nothing waits on time.

    LocalServersTests.py   (unittest: prints each case, exit status 1 on a failure)

Sections: the scratch folder; the earlier state file; the store: damaged, changes; sign-in and
limits; player actions; the new account; units, chests, gifts and ranking; the log; outboxes;
the full server, strangers and local users.
"""
import asyncio
import collections
import contextlib
import copy
import datetime
import io
import itertools
import json
import os
import random
import shutil
import signal
import socket
import sqlite3
import stat
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest
import unittest.mock


# --- the scratch folder ---------------------------------------------------------------------------

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools", "LocalServers"))
import account_store  # noqa: E402
import accounts as accounts_module  # noqa: E402
import live_game  # noqa: E402
import live_match  # noqa: E402
import live_web  # noqa: E402
import local_users  # noqa: E402
import outbox  # noqa: E402
import sender_limits  # noqa: E402
import server_base  # noqa: E402
import live_world  # noqa: E402
from accounts import Accounts, device_digest  # noqa: E402
import websockets  # noqa: E402
import game_actions  # noqa: E402
from game_actions import Actions  # noqa: E402
from protocol_sheet import Protocol, game_content  # noqa: E402
from game_content import table_rows  # noqa: E402  (protocol_sheet put its folder on the path)

P = Protocol()
RULES = game_content.rules(P.sheet)
# A contact's code lock asked again one code interval after it began: the answer says the wait left.
LOCK_LEFT_AFTER_A_CODE_INTERVAL = game_content.wait_key(
    P.sheet, "code_locked", accounts_module.CONTACT_LOCK_SECONDS - RULES["code_interval_seconds"])
LIMIT = 60  # seconds: ends a wait that went wrong, never paces a step


def rule_cases(name):
    """The cases of a rule the game and the servers both keep (tests/rules/<name>.json), which a
    test of the game reads too; a file without cases fails."""
    with open(os.path.join(HERE, "..", "rules", f"{name}.json"), encoding="utf-8") as f:
        cases = json.load(f)["cases"]
    if not cases:
        raise AssertionError(f"tests/rules/{name}.json holds no cases")
    return cases


class Clock:
    def __init__(self):
        self.now = 1000.0

    def __call__(self):
        return self.now


class Scratch(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="local-servers-")
        self.reports = []
        self.clock = Clock()

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def accounts(self):
        return Accounts(self.folder, report=self.reports.append, clock=self.clock, random=random.Random(7))

    def path(self, name="accounts.sqlite"):
        return os.path.join(self.folder, name)

    def mode(self, name="accounts.sqlite"):
        return stat.S_IMODE(os.stat(self.path(name)).st_mode)


def good_state():
    return {"next_number": 2, "accounts": {"P1": {"device": "", "email": "a@example.org", "phone": "", "password": None,
                                                  "tokens": [], "player": {"account_id": "P1"}}}}


def damaged(change):
    state = good_state()
    change(state)
    return json.dumps(state).encode()


# --- the earlier state file -----------------------------------------------------------------------

class EarlierStateFile(Scratch):
    """An earlier version's accounts.json: a damaged one is set aside beside itself (its bytes
    kept), one line naming where, and the servers start with no accounts (a guest still signs in,
    kept 0600); a sound one is taken over into the store once and kept as "accounts.json.taken-over"."""

    CASES = {
        "truncated": json.dumps(good_state()).encode()[:37],
        "empty": b"",
        "garbage": b"accounts? no",
        "binary": bytes(range(256)) * 4,
        "a list": b"[]",
        "accounts a list": b'{"next_number": 1, "accounts": []}',
        "no next_number": b'{"accounts": {}}',
        "next_number 0": b'{"next_number": 0, "accounts": {}}',
        "next_number a text": b'{"next_number": "1", "accounts": {}}',
        "an account no object": damaged(lambda s: s["accounts"].update(P1=[])),
        "an account without its e-mail": damaged(lambda s: s["accounts"]["P1"].pop("email")),
        "a password of one text": damaged(lambda s: s["accounts"]["P1"].update(password="hunter2")),
        "tokens no list": damaged(lambda s: s["accounts"]["P1"].update(tokens="abc")),
        "another account's player": damaged(lambda s: s["accounts"]["P1"]["player"].update(account_id="P9")),
        "numbered past next_number": damaged(lambda s: s.update(next_number=1)),
        "friends no list": damaged(lambda s: s["accounts"]["P1"].update(friends={})),
        "deeply nested": b"[" * 100000 + b"]" * 100000,
    }

    def test_each_damaged_shape_is_set_aside(self):
        for name, content in self.CASES.items():
            with self.subTest(name):
                for entry in os.listdir(self.folder):
                    os.remove(self.path(entry))
                self.reports.clear()
                with open(self.path("accounts.json"), "wb") as f:
                    f.write(content)
                accounts = self.accounts()
                self.assertEqual(accounts.data, {"next_number": 1, "accounts": {}})
                self.assertEqual(len(self.reports), 1, self.reports)
                self.assertIn("accounts.json.damaged", self.reports[0])
                self.assertFalse(os.path.exists(self.path("accounts.json")))
                with open(self.path("accounts.json.damaged"), "rb") as f:
                    self.assertEqual(f.read(), content)
                self.assertEqual(accounts.guest("dev-1"), "P1")
                accounts.close()
                self.assertEqual(self.mode(), 0o600)

    def test_a_second_damaged_file_never_replaces_the_first_kept_one(self):
        for n, content in enumerate((b"{", b"[1]", b"")):
            with open(self.path("accounts.json"), "wb") as f:
                f.write(content)
            self.accounts().close()
            os.remove(self.path())  # no store yet, as before the first start of this version
            kept = "accounts.json.damaged" + ("" if n == 0 else f"-{n + 1}")
            with open(self.path(kept), "rb") as f:
                self.assertEqual(f.read(), content)
        self.assertEqual(len(self.reports), 3)

    def test_a_sound_file_is_taken_over_once_its_clear_device_ids_as_digests(self):
        state = good_state()
        state["accounts"]["P1"].update(email="", device="dev-old")
        state["accounts"]["P2"] = {**state["accounts"]["P1"], "email": "b@example.org", "device": "",
                                   "player": {"account_id": "P2", "display_name": "Bee"}}
        state["next_number"] = 3
        with open(self.path("accounts.json"), "w") as f:
            json.dump(state, f)
        accounts = self.accounts()
        self.assertEqual(len(self.reports), 1, self.reports)
        self.assertIn("taken over", self.reports[0])
        self.assertFalse(os.path.exists(self.path("accounts.json")))
        self.assertTrue(os.path.exists(self.path("accounts.json.taken-over")))
        self.assertEqual(accounts.guest("dev-old"), "P1")
        self.assertEqual((accounts.by_contact("email", "b@example.org"), accounts.guest("dev-3")), ("P2", "P3"))
        accounts.close()
        with open(self.path(), "rb") as f:
            self.assertNotIn(b"dev-old", f.read())
        again = self.accounts()
        self.assertEqual(len(self.reports), 1)  # once: the set-aside file is not read again
        self.assertEqual(list(again.data["accounts"]), ["P1", "P2", "P3"])
        self.assertEqual(again.data["accounts"]["P1"]["device"], device_digest("dev-old"))
        self.assertEqual(again.player("P2")["display_name"], "Bee")

    def test_a_file_beside_a_store_is_taken_over_only_by_the_store_that_took_it(self):
        with open(self.path("accounts.json"), "w") as f:
            json.dump(good_state(), f)
        self.accounts().close()
        # A stop between the store's rename and the file's: the file the store took is set aside.
        os.rename(self.path("accounts.json.taken-over"), self.path("accounts.json"))
        self.accounts().close()
        self.assertFalse(os.path.exists(self.path("accounts.json")))
        self.assertTrue(os.path.exists(self.path("accounts.json.taken-over")))
        # Another one is left as it is, with one line.
        with open(self.path("accounts.json"), "w") as f:
            json.dump({"next_number": 1, "accounts": {}}, f)
        self.reports.clear()
        self.assertEqual(list(self.accounts().data["accounts"]), ["P1"])
        self.assertEqual(len(self.reports), 1)
        self.assertIn("not read", self.reports[0])
        self.assertTrue(os.path.exists(self.path("accounts.json")))


# --- the store: damaged, changes ------------------------------------------------------------------

def sqlite_store(path, statements, rows=()):
    """A SQLite file of the statements and rows: a store some fault made."""
    db = sqlite3.connect(path)
    for statement in statements:
        db.execute(statement)
    for row in rows:
        db.execute("INSERT INTO accounts VALUES (?, ?, ?, ?, ?, ?)", row)
    db.commit()
    db.close()


def good_row(account_id="P1", **changes):
    account = {"device": "", "email": "a@example.org", "phone": "", "password": None, "tokens": [],
               "player": {"account_id": account_id}, **changes}
    return (account_id, account["device"], account["email"], account["phone"], None, json.dumps(account))


TABLES = list(account_store.TABLES.values())
META = ["INSERT INTO meta VALUES ('next_number', '2')", "INSERT INTO meta VALUES ('taken_over', '')"]


class DamagedStore(Scratch):
    """Each damaged accounts.sqlite: set aside beside itself (its bytes kept, its write-ahead log
    with it), one line naming where, and the servers start with no accounts; a guest still signs
    in and the new store is 0600 in the 0700 folder."""

    CASES = {
        "empty": lambda path: open(path, "wb").close(),
        "garbage": lambda path: open(path, "wb").write(b"accounts? no" * 100),
        "a truncated store": lambda path: (sqlite_store(path, TABLES + META, [good_row()]),
                                           os.truncate(path, 1000)),
        "no accounts table": lambda path: sqlite_store(path, [TABLES[0]] + META),
        "another accounts table": lambda path: sqlite_store(path, [TABLES[0], "CREATE TABLE accounts (id TEXT)"] + META),
        "no next number": lambda path: sqlite_store(path, TABLES, [good_row()]),
    }

    def test_each_damaged_store_is_set_aside(self):
        for name, make in self.CASES.items():
            with self.subTest(name):
                for entry in os.listdir(self.folder):
                    os.remove(self.path(entry))
                self.reports.clear()
                make(self.path())
                with open(self.path(), "rb") as f:
                    content = f.read()
                accounts = self.accounts()
                self.assertEqual(accounts.data, {"next_number": 1, "accounts": {}})
                self.assertEqual(len(self.reports), 1, self.reports)
                self.assertIn("accounts.sqlite.damaged", self.reports[0])
                with open(self.path("accounts.sqlite.damaged"), "rb") as f:
                    self.assertEqual(f.read(), content)
                self.assertEqual(accounts.guest("dev-1"), "P1")
                accounts.close()
                self.assertEqual(self.mode(), 0o600)
                self.assertEqual(list(account_store.stored_accounts(self.folder)), ["P1"])

    # One damaged account beside a sound guest's (the store's next number 3).
    ROWS = {
        "a record that is no JSON": good_row()[:5] + ("{",),
        "a record of no UTF-8": good_row()[:5] + (b'{"device": "\xff"}',),
        "a record without its e-mail": good_row()[:5] + (json.dumps({"device": "", "phone": "", "tokens": []}),),
        "a record numbered past the next number": good_row("P3"),
        "columns that differ from the record": ("P1", "", "b@example.org") + good_row()[3:],
        # A sound shape whose player record holds a value not of its role's kind in the sheet.
        "a display name that is a number": good_row(player={"account_id": "P1", "display_name": 5}),
        "experience that is a text": good_row(player={"account_id": "P1", "experience": "lots"}),
        "a squad holding a text": good_row(player={"account_id": "P1", "deck": [1, "two"]}),
        "a leader that is no unit record": good_row(player={"account_id": "P1", "unit_map_a": {"1001": 3}}),
        "a hidden name that is no flag": good_row(player={"account_id": "P1", "hide_name_flag": "yes"}),
    }

    def test_a_damaged_account_alone_is_set_aside_and_the_others_play_on(self):
        guest = good_row("P2", device=device_digest("dev-guest"), email="")
        guest = guest[:4] + (device_digest("dev-guest"),) + guest[5:]
        meta = [META[0].replace("'2'", "'3'"), META[1]]
        for name, row in self.ROWS.items():
            with self.subTest(name):
                for entry in os.listdir(self.folder):
                    os.remove(self.path(entry))
                self.reports.clear()
                sqlite_store(self.path(), TABLES + meta, [row, guest])
                accounts = self.accounts()
                self.assertEqual(list(accounts.data["accounts"]), ["P2"])
                self.assertEqual(len(self.reports), 1, self.reports)
                self.assertIn("accounts.sqlite.damaged-rows", self.reports[0])
                with open(self.path("accounts.sqlite.damaged-rows"), encoding="utf-8") as f:
                    kept = [json.loads(line) for line in f]
                self.assertEqual([entry["id"] for entry in kept], [row[0]])
                if isinstance(row[5], str):
                    self.assertEqual(kept[0]["record"], row[5])
                self.assertEqual(self.mode("accounts.sqlite.damaged-rows"), 0o600)
                # The sound guest signs in as itself; the damaged one's device is a new guest's.
                self.assertEqual(accounts.guest("dev-guest"), "P2")
                self.assertEqual(accounts.guest("dev-other"), "P3")
                accounts.close()
                self.assertEqual(list(account_store.stored_accounts(self.folder)), ["P2", "P3"])
                self.accounts().close()
                self.assertEqual(len(self.reports), 1, "the row was set aside again")

    def test_a_sound_store_is_kept_and_read_again(self):
        sqlite_store(self.path(), TABLES + META, [good_row()])
        accounts = self.accounts()
        self.assertEqual(self.reports, [])
        self.assertEqual(accounts.by_contact("email", "a@example.org"), "P1")


class Store(Scratch):
    """The store keeps each change as one transaction of the accounts it touched: a sign-in among
    3,000 accounts writes its one row, an acceptance of a friend its two; a change that fails, or
    a process killed inside a transaction, leaves the store as it was; one guest account a device."""

    def counted(self, accounts):
        writes = []
        original = accounts.store.write

        def write(rows, next_number=None, meta=None, gone=()):
            writes.append(sorted(rows))
            return original(rows, next_number, meta, gone)
        accounts.store.write = write
        return writes

    def test_a_change_writes_the_rows_of_the_accounts_it_changed(self):
        accounts = self.accounts()
        accounts.unplayed_kept = 10 ** 6  # every one of them kept, none forgotten for the next
        for n in range(3000):
            accounts.guest(f"dev-{n}")
        writes = self.counted(accounts)
        self.assertEqual(accounts.guest("dev-new"), "P3001")
        self.assertEqual(accounts.guest("dev-17"), "P18")  # a known device: nothing written
        self.assertEqual(writes, [["P3001"]])
        actions = Actions(accounts, P)
        actions.request_friend("P1", {"pid": "P2"})
        actions.accept_friend("P2", "P1")
        self.assertEqual(writes[1:], [["P2"], ["P1", "P2"]])  # the request is the named player's
        accounts.close()
        kept = account_store.stored_accounts(self.folder)
        self.assertEqual((len(kept), kept["P2"]["friends"], kept["P3001"]["device"]), (3001, ["P1"], device_digest("dev-new")))

    def test_a_failed_change_leaves_the_accounts_and_the_store_as_they_were(self):
        accounts = self.accounts()
        ann = accounts.guest("dev-ann")
        with self.assertRaises(ZeroDivisionError):
            with accounts.change() as kept:
                kept[ann]["player"]["currency_a"] = 10 ** 6
                accounts.create(device="x")
                1 / 0
        self.assertEqual((accounts.player(ann)["currency_a"], accounts.data["next_number"]), (500, 2))

        def refuse(rows, next_number=None, meta=None, gone=()):
            raise sqlite3.OperationalError("disk I/O error")
        accounts.store.write = refuse
        with self.assertRaises(sqlite3.OperationalError):
            accounts.update_player(ann, currency_a=7)
        self.assertEqual(accounts.player(ann)["currency_a"], 500)
        accounts.close()
        self.assertEqual(account_store.stored_accounts(self.folder)[ann]["player"]["currency_a"], 500)

    def test_a_process_killed_inside_a_transaction_leaves_the_store_as_it_was(self):
        accounts = self.accounts()
        ann = accounts.guest("dev-ann")
        accounts.close()
        killed = subprocess.run([sys.executable, "-c", KILLED_INSIDE_A_TRANSACTION, self.folder])
        self.assertEqual(killed.returncode, -signal.SIGKILL)
        again = self.accounts()
        self.assertEqual(self.reports, [])
        self.assertEqual((list(again.data["accounts"]), again.player(ann)["currency_a"]), ([ann], 500))

    def test_one_guest_account_a_device(self):
        accounts = self.accounts()
        ann = accounts.guest("dev-ann")
        self.assertEqual(accounts.guest("dev-ann"), ann)
        twin = {**accounts.account(ann), "player": {"account_id": "P2"}}
        with self.assertRaises(sqlite3.IntegrityError):
            accounts.store.write({"P2": (twin, json.dumps(twin))})
        self.assertEqual(accounts.guest("dev-ann"), ann)


# The store's write of a changed account, killed before its commit.
KILLED_INSIDE_A_TRANSACTION = """
import json, os, signal, sqlite3, sys
db = sqlite3.connect(os.path.join(sys.argv[1], "accounts.sqlite"), isolation_level=None)
db.execute("BEGIN IMMEDIATE")
record = json.loads(db.execute("SELECT record FROM accounts").fetchone()[0])
record["player"]["currency_a"] = 10 ** 6
db.execute("UPDATE accounts SET record = ?", (json.dumps(record),))
db.execute("INSERT INTO accounts VALUES ('P2', '', '', '', NULL, '{}')")
os.kill(os.getpid(), signal.SIGKILL)
"""


# --- sign-in and limits ---------------------------------------------------------------------------

class SignIn(Scratch):
    def registered(self, accounts, contact="ann@example.org", password="pw-ann", device="dev-ann"):
        code = accounts.new_code("email", contact)
        account_id, token = accounts.register("email", contact, password, code, device)
        self.assertIsNotNone(account_id, token)
        return account_id, token

    def test_repeated_wrong_passwords_lock_the_account_for_a_doubling_time(self):
        accounts = self.accounts()
        account_id, _ = self.registered(accounts)
        for _ in range(accounts_module.FREE_FAILURES - 1):
            self.assertEqual(accounts.log_in("ann@example.org", "wrong"), (None, "login_refused"))
        self.assertEqual(accounts.log_in("ann@example.org", "pw-ann")[0], account_id)  # a success forgets them
        for _ in range(accounts_module.FREE_FAILURES):
            self.assertEqual(accounts.log_in("ann@example.org", "wrong"), (None, "login_refused"))
        self.assertEqual(accounts.log_in("ann@example.org", "pw-ann"), (None, "login_locked_30"))
        self.clock.now += accounts_module.LOCK_SECONDS + 1
        self.assertEqual(accounts.log_in("ann@example.org", "wrong"), (None, "login_refused"))  # the sixth: twice as long
        self.assertEqual(accounts.log_in("ann@example.org", "pw-ann"), (None, "login_locked_60"))
        self.clock.now += accounts_module.LOCK_SECONDS + 1
        self.assertEqual(accounts.log_in("ann@example.org", "pw-ann"), (None, "login_locked_29"))  # 29 s left
        self.clock.now += accounts_module.LOCK_SECONDS
        self.assertEqual(accounts.log_in("ann@example.org", "pw-ann")[0], account_id)
        # The password change counts toward the same lock.
        for _ in range(accounts_module.FREE_FAILURES):
            self.assertEqual(accounts.change_password(account_id, "wrong", "new"), "login_refused")
        self.assertEqual(accounts.change_password(account_id, "pw-ann", "new"), "login_locked_30")

    def test_each_lock_out_is_refused_with_a_text_that_says_its_wait(self):
        # Each lock the doubling reaches, and the time left of it later on: a key whose wait is at
        # or past the time left and no longer than the lock, whose text (the refusal's, filled in as
        # the game fills it) names that wait in words (spelt out here on its own), in both languages.

        def words(seconds):
            minutes = seconds // 60
            return "a second" if seconds == 1 else "a minute" if seconds == 60 else "an hour" if seconds == 3600 else \
                f"{minutes} minutes" if seconds % 60 == 0 else f"{seconds} seconds"
        accounts = self.accounts()
        account_id, _ = self.registered(accounts)
        locks = []
        for failure in range(accounts_module.FREE_FAILURES + 8):
            if accounts.locked(account_id):
                self.clock.now = accounts.failures[account_id]["until"]
            accounts.log_in("ann@example.org", "wrong")
            if accounts.locked(account_id):
                locks.append(round(accounts.failures[account_id]["until"] - self.clock.now))
        self.assertEqual(locks, [30, 60, 120, 240, 480, 900, 900, 900, 900])
        for lock in sorted(set(locks)):
            for left in (lock, lock - 0.5, 1):
                self.clock.now = accounts.failures[account_id]["until"] - left
                key = accounts.log_in("ann@example.org", "pw-ann")[1]
                self.assertRegex(key, r"^login_locked_[0-9]+$", (lock, left))
                said = int(key.rsplit("_", 1)[1])
                self.assertTrue(left <= said <= lock, (key, lock, left))
                self.assertIn(f"wait {words(said)} ", game_content.wait_text(P.sheet, key, "en"))
                self.assertNotIn("{0}", game_content.wait_text(P.sheet, key, "zh-Hans"), key)

    def test_a_wait_is_answered_in_whole_units_and_said_in_its_refusals_text(self):
        # The cases the game's test reads too: the key of the time left, and the text it shows.
        cases = rule_cases("wait_answers")
        texts = {language: {t["key"]: t[language] for t in P.sheet["localisation"]["texts"]} for language in ("en", "zh-Hans")}
        for case in cases:
            if "left" in case:
                self.assertEqual(game_content.wait_key(P.sheet, case["refusal"], case["left"]), case["key"], case)
            for language, text in texts.items():
                expected = text[case["refusal"]].replace("{0}", text[case["unit"]].replace("{0}", str(case["count"]))) \
                    if "refusal" in case else None
                self.assertEqual(game_content.wait_text(P.sheet, case["key"], language), expected, (language, case))

    def test_attempts_made_side_by_side_cannot_outrun_the_lock_out(self):
        accounts = self.accounts()
        self.registered(accounts)
        answers = []
        threads = [threading.Thread(target=lambda: answers.append(accounts.log_in("ann@example.org", "wrong")[1]))
                   for _ in range(20)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(sorted(answers), ["login_locked_30"] * 15 + ["login_refused"] * 5)
        self.assertEqual(accounts.log_in("ann@example.org", "pw-ann"), (None, "login_locked_30"))

    def test_wrong_passwords_and_codes_from_elsewhere_never_lock_out_the_owners_devices(self):
        accounts = self.accounts()
        ann, token = self.registered(accounts, device="dev-ann")
        self.assertEqual(accounts.log_in("ann@example.org", "pw-ann", "dev-tablet")[0], ann)  # a second known device
        # Eight wrong passwords from a stranger's device (and from none): the stranger's right one
        # waits, the owner's devices and session are let in.
        for device in ["dev-attacker"] * 4 + [""] * 4:
            accounts.log_in("ann@example.org", "wrong", device)
        self.assertEqual(accounts.log_in("ann@example.org", "pw-ann", "dev-attacker"), (None, "login_locked_30"))
        self.assertEqual(accounts.change_password(ann, "pw-ann", "pw-x"), "login_locked_30")
        for device in ("dev-ann", "dev-tablet"):
            self.assertEqual(accounts.log_in("ann@example.org", "pw-ann", device)[0], ann, device)
        self.assertEqual(accounts.change_password(ann, "pw-ann", "pw-ann", token), "ok")
        # A known device's own wrong passwords lock that device alone.
        for _ in range(accounts_module.FREE_FAILURES):
            accounts.log_in("ann@example.org", "wrong", "dev-tablet")
        self.assertEqual(accounts.log_in("ann@example.org", "pw-ann", "dev-tablet"), (None, "login_locked_30"))
        account_id, token = accounts.log_in("ann@example.org", "pw-ann", "dev-ann")
        self.assertEqual(account_id, ann)
        # Ten wrong codes of Ann's contact from requests without a session lock their checks (its
        # codes still come, but no device she never signed in on may use one); her signed-in
        # device still gets a code, and it resets her password.
        self.clock.now += RULES["code_interval_seconds"]
        accounts.new_code("email", "ann@example.org")
        answers = [accounts.reset_password("email", "ann@example.org", "pw-evil", f"{n:06d}")[1]
                   for n in range(accounts_module.CONTACT_FAILURES)]
        self.assertEqual(answers[-1], "code_locked_3600")
        self.clock.now += RULES["code_interval_seconds"]
        code = accounts.new_code("email", "ann@example.org")
        self.assertEqual(accounts.reset_password("email", "ann@example.org", "pw-evil", code, None, "dev-attacker"),
                         (None, LOCK_LEFT_AFTER_A_CODE_INTERVAL))
        owner = accounts.code_requester("email", "ann@example.org", token)
        self.assertEqual(owner, ann)
        code = accounts.new_code("email", "ann@example.org", owner)
        self.assertEqual(accounts.reset_password("email", "ann@example.org", "pw-new", code, owner, "dev-ann")[0], ann)
        # Another account's session is no owner of Ann's contact; a signed-in device's own ten
        # wrong codes lock it (and, counted on the contact, the requests without a session).
        _, bob_token = self.registered(accounts, "bob@example.org", "pw-bob", "dev-bob")
        self.assertIsNone(accounts.code_requester("email", "ann@example.org", bob_token))
        bob = accounts.code_requester("email", "bob@example.org", bob_token)
        self.clock.now += RULES["code_interval_seconds"]
        accounts.new_code("email", "bob@example.org", bob)
        answers = [accounts.reset_password("email", "bob@example.org", "pw", "x", bob)[1]
                   for _ in range(accounts_module.CONTACT_FAILURES)]
        self.assertEqual(answers, ["code_wrong"] * (accounts_module.CONTACT_FAILURES - 1) + ["code_locked_3600"])
        self.clock.now += RULES["code_interval_seconds"]
        with self.assertRaises(accounts_module.Refused):
            accounts.new_code("email", "bob@example.org", bob)
        code = accounts.new_code("email", "bob@example.org")
        self.assertEqual(accounts.reset_password("email", "bob@example.org", "pw", code),
                         (None, LOCK_LEFT_AFTER_A_CODE_INTERVAL))

    def test_a_verification_code_is_random_checked_used_once_and_voided(self):
        accounts = self.accounts()
        codes = {accounts.new_code("email", f"c{n}@example.org") for n in range(20)}
        self.assertTrue(all(len(c) == 6 and c.isdigit() for c in codes) and len(codes) > 15, codes)
        self.assertIsNone(accounts.new_code("email", "two\nlines@example.org"))
        code = accounts.new_code("email", "ann@example.org")
        self.assertEqual(accounts.register("email", "ann@example.org", "pw", "000000" if code != "000000" else "1",
                                           "dev"), (None, "code_wrong"))
        self.assertIsNotNone(accounts.register("email", "ann@example.org", "pw", code, "dev")[0])
        code = accounts.new_code("email", "bob@example.org")
        self.assertEqual(accounts.register("email", "bob@example.org", "pw", code, "dev-b")[0], "P2")
        self.assertEqual(accounts.reset_password("email", "bob@example.org", "pw2", code), (None, "code_wrong"))
        self.clock.now += RULES["code_interval_seconds"]
        code = accounts.new_code("email", "bob@example.org")
        for _ in range(accounts_module.CODE_TRIES):
            accounts.reset_password("email", "bob@example.org", "pw2", "x")
        self.assertEqual(accounts.reset_password("email", "bob@example.org", "pw2", code), (None, "code_wrong"))
        self.clock.now += RULES["code_interval_seconds"]
        code = accounts.new_code("email", "bob@example.org")
        self.clock.now += accounts_module.CODE_SECONDS
        self.assertEqual(accounts.reset_password("email", "bob@example.org", "pw2", code), (None, "code_wrong"))
        code = accounts.new_code("email", "bob@example.org")
        account_id, token = accounts.reset_password("email", "bob@example.org", "pw2", code)
        self.assertEqual(account_id, "P2")
        self.assertEqual(accounts.log_in("bob@example.org", "pw2")[0], "P2")

    def test_codes_are_limited_per_contact_and_wrong_ones_over_all_its_codes(self):
        accounts = self.accounts()

        def refusal(contact="ann@example.org"):
            with self.assertRaises(accounts_module.Refused) as refused:
                accounts.new_code("email", contact)
            return refused.exception.key

        def register(code):
            account_id, token_or_key = accounts.register("email", "ann@example.org", "pw", code, "dev")
            return "registered" if account_id else token_or_key
        code = accounts.new_code("email", "ann@example.org")
        # Each refusal says the wait left: the whole interval at once, a second at its end.
        self.assertEqual(refusal(), f"code_too_soon_{RULES['code_interval_seconds']}")
        self.assertIsNotNone(accounts.new_code("email", "bob@example.org"))  # another contact's own interval
        self.clock.now += RULES["code_interval_seconds"] - 1
        self.assertEqual(refusal(), "code_too_soon_1")
        self.clock.now += 1
        code = accounts.new_code("email", "ann@example.org")  # the earlier code is replaced
        wrong = "000000" if code != "000000" else "111111"
        # Wrong codes count over the contact's codes: five void one, the count goes on with the next.
        self.assertEqual([register(wrong) for _ in range(accounts_module.CODE_TRIES)], ["code_wrong"] * 5)
        self.clock.now += RULES["code_interval_seconds"]
        code = accounts.new_code("email", "ann@example.org")
        wrong = "000000" if code != "000000" else "111111"
        answers = [register(wrong) for _ in range(accounts_module.CONTACT_FAILURES - accounts_module.CODE_TRIES)]
        self.assertEqual(answers, ["code_wrong"] * 4 + ["code_locked_3600"])
        # Locked for the device that guessed: even the right code, each time saying the wait left.
        self.assertEqual(register(code), "code_locked_3600")
        self.clock.now += accounts_module.CONTACT_LOCK_SECONDS - 600
        self.assertEqual(register(code), "code_locked_600")
        self.clock.now += 599
        self.assertEqual(register(code), "code_locked_1")
        # A contact no account holds is locked for nobody else: a stranger's guesses keep no new
        # player from its code, nor from registering with it on its own device.
        code = accounts.new_code("email", "ann@example.org")
        self.assertEqual(accounts.register("email", "ann@example.org", "pw", code, "dev-ann")[0], "P1")
        self.clock.now += 1
        # Wrong codes outside the window are forgotten; a right one clears the count.
        self.clock.now += RULES["code_interval_seconds"]
        for _ in range(accounts_module.CONTACT_FAILURES - 1):
            accounts.reset_password("email", "ann@example.org", "pw2", "x")
        self.clock.now += accounts_module.CONTACT_LOCK_SECONDS
        self.assertEqual(accounts.reset_password("email", "ann@example.org", "pw2", "x"), (None, "code_wrong"))
        code = accounts.new_code("email", "ann@example.org")
        self.assertEqual(accounts.reset_password("email", "ann@example.org", "pw2", code)[0], "P1")

    def test_codes_of_contacts_no_account_holds_cost_a_bounded_memory_and_refuse_nobody(self):
        accounts = self.accounts()
        ann, token = self.registered(accounts, "ann@example.org")
        own = accounts.code_requester("email", "ann-new@example.org", token)
        self.assertEqual(own, ann)
        self.clock.now += RULES["code_interval_seconds"]
        kept = accounts.new_code("email", "ann-new@example.org", own)  # a signed-in player's new contact
        first = accounts.new_code("email", "first@example.org")
        # A stranger's made-up contacts, as many codes as are kept: none is refused, and another
        # new player's code still comes at once.
        made = [accounts.new_code("email", f"made-up-{n}@example.org") for n in range(accounts_module.OPEN_CODES)]
        self.assertNotIn(None, made)
        late = accounts.new_code("email", "late@example.org")
        self.assertIsNotNone(late)
        # What they cost is bounded, the oldest forgotten first (its player asks again at once);
        # a signed-in player's own code is none of them.
        self.assertEqual(len(accounts.codes), accounts_module.OPEN_CODES + 1)
        self.assertEqual(len(accounts.code_sent), accounts_module.OPEN_CODES + 1)
        self.assertEqual(accounts.register("email", "first@example.org", "pw", first, "dev-first"), (None, "code_wrong"))
        again = accounts.new_code("email", "first@example.org")
        self.assertEqual(accounts.register("email", "first@example.org", "pw", again, "dev-first")[0], "P2")
        self.assertEqual(accounts.register("email", "late@example.org", "pw", late, "dev-late")[0], "P3")
        self.assertEqual(accounts.bind(ann, token, "email", "ann-new@example.org", "pw-ann", kept), (ann, None))
        # A signed-in account's own such codes are bounded as well, its oldest forgotten first.
        mine = [accounts.new_code("email", f"mine-{n}@example.org", own) for n in range(accounts_module.OWN_CODES + 1)]
        self.assertEqual(accounts.bind(ann, token, "email", "mine-0@example.org", "pw-ann", mine[0]), (None, "code_wrong"))
        self.assertEqual(accounts.bind(ann, token, "email", "mine-1@example.org", "pw-ann", mine[1]), (ann, None))

    def test_a_strangers_wrong_codes_lock_only_the_stranger(self):
        accounts = self.accounts()
        ann, _ = self.registered(accounts, device="dev-ann")
        failures = accounts_module.CONTACT_FAILURES
        # A stranger's device guesses a new player's contact: that device is locked, the new player
        # gets its code and registers on its own device.
        for round_ in range(failures // accounts_module.CODE_TRIES):
            self.clock.now += RULES["code_interval_seconds"]
            accounts.new_code("email", "new@example.org")
            for _ in range(accounts_module.CODE_TRIES):
                accounts.register("email", "new@example.org", "pw", "x", "dev-stranger")
        self.clock.now += RULES["code_interval_seconds"]
        code = accounts.new_code("email", "new@example.org")
        self.assertEqual(accounts.register("email", "new@example.org", "pw", code, "dev-stranger"),
                         (None, LOCK_LEFT_AFTER_A_CODE_INTERVAL))
        self.assertIsNotNone(accounts.register("email", "new@example.org", "pw", code, "dev-new")[0])
        # Guesses at a held contact from devices the account never signed in on lock them all (its
        # log-in is at stake), never the account's own known device.
        for round_ in range(failures // accounts_module.CODE_TRIES):
            self.clock.now += RULES["code_interval_seconds"]
            accounts.new_code("email", "ann@example.org")
            for n in range(accounts_module.CODE_TRIES):
                accounts.reset_password("email", "ann@example.org", "pw", "x", None, f"dev-stranger-{round_}-{n}")
        self.clock.now += RULES["code_interval_seconds"]
        code = accounts.new_code("email", "ann@example.org")
        self.assertEqual(accounts.reset_password("email", "ann@example.org", "pw-new", code, None, "dev-other"),
                         (None, LOCK_LEFT_AFTER_A_CODE_INTERVAL))
        self.assertEqual(accounts.reset_password("email", "ann@example.org", "pw-new", code, None, "dev-ann")[0], ann)

    def test_a_form_that_cannot_succeed_is_refused_before_its_password_is_hashed(self):
        accounts = self.accounts()
        ann, token = self.registered(accounts)
        self.clock.now += RULES["code_interval_seconds"]
        codes = {contact: accounts.new_code("email", contact) for contact in ("new@example.org", "ann@example.org")}
        codes["bind@example.org"] = accounts.new_code("email", "bind@example.org", ann)
        hashed = []
        real = accounts_module.password_hash
        with unittest.mock.patch.object(accounts_module, "password_hash",
                                        side_effect=lambda *given: hashed.append(given) or real(*given)):
            forms = {
                "a registration's wrong code": lambda: accounts.register("email", "new@example.org", "pw", "x", "dev-n"),
                "a registration of a held contact": lambda: accounts.register("email", "ann@example.org", "pw",
                                                                              codes["ann@example.org"], "dev-n"),
                "a reset's wrong code": lambda: accounts.reset_password("email", "ann@example.org", "pw", "x", None, "d"),
                "a reset of no account": lambda: accounts.reset_password("email", "nobody@example.org", "pw", "x"),
                "a binding's wrong code": lambda: accounts.bind(ann, token, "email", "bind@example.org", "pw-ann", "x"),
            }
            for name, form in forms.items():
                with self.subTest(name):
                    self.assertIsNone(form()[0])
                    self.assertEqual(hashed, [])
            # A form that succeeds hashes its password once.
            self.assertIsNotNone(accounts.register("email", "new@example.org", "pw", codes["new@example.org"], "dev-n")[0])
            self.assertEqual(len(hashed), 1)

    def test_new_guests_are_never_held_off_one_guest_a_device(self):
        # 60 new guests in a moment (the old window took 20 a minute), then one more, a restart
        # between: every one gets in at once, and a known device signs in to its own.
        accounts = self.accounts()
        made = [accounts.guest(f"dev-{n}") for n in range(60)]
        self.assertEqual(len(set(made)), 60)
        self.assertEqual(accounts.guest("dev-3"), made[3])
        accounts.close()
        accounts = self.accounts()
        late = accounts.guest("dev-late")
        self.assertEqual((late, accounts.guest("dev-late")), ("P61",) * 2)

    def test_a_registration_makes_its_account_whatever_guests_were_made(self):
        accounts = self.accounts()
        for n in range(60):
            self.registered(accounts, f"p{n}@example.org", "pw", f"dev-{n}")
            accounts.guest(f"dev-guest-{n}")
        code = accounts.new_code("email", "late@example.org")
        self.assertEqual(accounts.register("email", "late@example.org", "pw", code, "dev-late")[0], "P121")
        # A guest's device registers into its guest account (no account is made).
        self.assertEqual(self.registered(accounts, "guest@example.org", "pw", "dev-guest-0")[0], "P2")

    def test_a_contact_is_bound_only_with_the_accounts_session_token(self):
        accounts = self.accounts()
        ann, ann_token = self.registered(accounts)
        stranger = accounts.guest("dev-stranger")
        _, bob_token = self.registered(accounts, "bob@example.org", "pw-bob", "dev-bob")
        code = accounts.new_code("phone", "13800138000")
        for account_id, token in ((stranger, ""), (stranger, bob_token), (ann, "0" * 32), (ann, bob_token)):
            self.assertEqual(accounts.bind(account_id, token, "phone", "13800138000", "pw-ann", code),
                             (None, "login_refused"))
        self.assertEqual(accounts.bind(ann, ann_token, "phone", "13800138000", "not-anns", code),
                         (None, "login_refused"))
        self.assertEqual(accounts.bind(ann, ann_token, "phone", "13800138000", "pw-ann", code), (ann, None))
        self.assertEqual(accounts.data["accounts"][ann]["phone"], "13800138000")
        self.assertEqual(accounts.data["accounts"][stranger]["phone"], "")
        self.assertEqual(accounts.log_in("13800138000", "pw-ann")[0], ann)

    def test_a_registration_from_a_guests_device_gives_that_guest_account_the_contact(self):
        accounts = self.accounts()
        guest = accounts.guest("dev-guest")
        accounts.update_player(guest, experience=42)
        account_id, token = self.registered(accounts, device="dev-guest")
        self.assertEqual(account_id, guest)
        self.assertEqual(accounts.player(guest)["experience"], 42)
        self.assertTrue(accounts.token_matches(guest, token))
        self.assertEqual(accounts.record(guest, token)["account_text_2"], "ann@example.org")
        # The device's next guest log-in is a new guest: the account is the e-mail's now.
        self.assertNotEqual(accounts.guest("dev-guest"), guest)
        self.assertEqual(self.registered(accounts, "cat@example.org", "pw", "dev-new")[0], "P3")

    def test_the_store_holds_no_password_token_or_device_id_and_is_0600(self):
        accounts = self.accounts()
        _, token = self.registered(accounts, device="dev-secret-id")
        self.assertTrue(os.path.exists(self.path("accounts.sqlite-wal")))
        for name in ("accounts.sqlite", "accounts.sqlite-wal", "accounts.sqlite-shm"):
            with open(self.path(name), "rb") as f:
                content = f.read()
            for secret in ("pw-ann", token, "dev-secret-id"):
                self.assertNotIn(secret.encode(), content, name)
            self.assertEqual(self.mode(name), 0o600, name)
        accounts.close()
        self.assertFalse(os.path.exists(self.path("accounts.sqlite-wal")))  # taken into the store


# --- player actions -------------------------------------------------------------------------------

class PlayerActions(Scratch):
    def setUp(self):
        super().setUp()
        self.accounts_ = self.accounts()
        self.today = datetime.date(2026, 3, 10)
        self.signed_in = set()
        self.actions = Actions(self.accounts_, P, online=lambda a: a in self.signed_in,
                               now=lambda: datetime.datetime.combine(self.today, datetime.time(12)) + self.later)
        self.later = datetime.timedelta()  # the servers' time past noon
        self.ann = self.accounts_.guest("dev-ann")
        self.bob = self.accounts_.guest("dev-bob")

    def player(self, account_id):
        return self.accounts_.player(account_id)

    def set(self, account_id, **values):
        self.accounts_.update_player(account_id, **values)

    def daily_rows(self):
        """The daily screen's table (DailyRewards) by its day, as the sheet holds it."""
        return sorted(table_rows(P.sheet, "DailyRewards"), key=lambda row: row["day"])

    def test_each_day_of_the_daily_reward_pays_what_its_row_on_the_screen_shows(self):
        self.assertEqual(self.actions.player_record(self.ann)["account_counter_a"], 1)  # never "Day 0"
        # A new account has claimed nothing: its day 1 is open on its first day.
        self.assertEqual(self.actions.player_record(self.ann)["last_daily_date"], "")
        roles = {"coins": "currency_a", "gems": "currency_b"}
        rows = self.daily_rows()
        self.assertEqual({row["currency"] for row in rows}, set(roles), "the calendar pays both currencies")
        for day, row in enumerate(rows, start=1):
            with self.subTest(day=day):
                before = dict(self.player(self.ann))
                outcome = self.actions.claim_daily(self.ann, None)
                self.assertTrue(outcome.ok)
                # Ann owns every unit of the table (a new account's): each day pays its currency.
                self.assertEqual(outcome.record["rewards"], {row["currency"]: row["amount"]})
                after = self.player(self.ann)
                paid = {role: after.get(role, 0) - before.get(role, 0) for role in roles.values()}
                self.assertEqual(paid, {role: row["amount"] if key == row["currency"] else 0 for key, role in roles.items()})
                self.assertEqual(outcome.record["account_counter_a"], day)
                self.assertEqual(self.actions.player_record(self.ann)["progress_5"], day)  # the claims made
                self.assertFalse(self.actions.claim_daily(self.ann, None).ok)  # once a day
                self.today += datetime.timedelta(days=1)
        # Day 7 names a unit, which a player who lacks it gets instead of the coins.
        self.accounts_.data["accounts"][self.ann]["daily_claims"] = 6
        self.set(self.ann, unit_map_b={})
        outcome = self.actions.claim_daily(self.ann, None)
        self.assertEqual(outcome.record["unit_b_upsert"], {"id": rows[6]["unit"], "level": 1})
        self.assertNotIn("rewards", outcome.record)
        self.assertEqual(self.player(self.ann)["unit_map_b"], {str(rows[6]["unit"]): {"id": rows[6]["unit"], "level": 1}})
        self.today += datetime.timedelta(days=1)  # day 8: the last row again, its unit owned
        outcome = self.actions.claim_daily(self.ann, None)
        self.assertEqual((outcome.record["rewards"], outcome.record["account_counter_a"]),
                         ({rows[6]["currency"]: rows[6]["amount"]}, 8))

    def test_a_claimed_day_stays_claimed_and_a_claim_dated_after_today_is_a_clock_error(self):
        logged = []
        self.actions.log = logged.append
        claimed = self.today
        self.assertTrue(self.actions.claim_daily(self.ann, None).ok)
        for days, still_claimed in ((0, True), (1, False)):
            with self.subTest(days=days):
                self.today = claimed + datetime.timedelta(days=days)
                record = self.actions.player_record(self.ann)
                self.assertEqual(record["account_counter_a"], 1 if still_claimed else 2)
                self.assertEqual(self.actions.claim_daily(self.ann, None).ok, not still_claimed)
        self.assertEqual(logged, [])
        # A claim while the clock was set years forward, then the clock set right: the day opens
        # (the record names no date the game would wait for), its claim logs one line, and the
        # claim made then is the last one.
        self.today = claimed + datetime.timedelta(days=1500)
        self.assertTrue(self.actions.claim_daily(self.ann, None).ok)
        forward = self.player(self.ann)["last_daily_date"]
        self.today = claimed + datetime.timedelta(days=2)
        record = self.actions.player_record(self.ann)
        self.assertEqual((record["last_daily_date"], record["account_counter_a"]), ("", 4))
        self.assertTrue(self.actions.claim_daily(self.ann, None).ok)
        self.assertFalse(self.actions.claim_daily(self.ann, None).ok)
        self.assertEqual(logged, [{"clock_error": self.ann, "last_daily_date": forward, "now": accounts_module.now_text(
            self.actions.now())}])
        self.today += datetime.timedelta(days=1)
        self.assertEqual(self.actions.player_record(self.ann)["account_counter_a"], 5)
        self.assertTrue(self.actions.claim_daily(self.ann, None).ok)
        self.assertEqual(len(logged), 1)
        self.assertEqual(self.accounts_.data["accounts"][self.ann]["daily_claims"], 5)

    def test_the_level_of_experience_is_the_growth_tables_as_the_game_reads_it(self):
        # A level is reached at its row's experience and not one point before; the top level holds
        # past the last row, and no experience is level 1.
        rows = game_content.table_rows(P.sheet, "Growth")
        for row in rows:
            self.assertEqual(self.actions.rules.level_of(row["xp"]), row["level"], row)
            if row["level"] > 1:
                self.assertEqual(self.actions.rules.level_of(row["xp"] - 1), row["level"] - 1, row)
        self.assertEqual(self.actions.rules.level_of(rows[-1]["xp"] * 20), rows[-1]["level"])
        self.assertEqual(self.actions.rules.level_of(0), 1)

    def test_an_edited_growth_table_moves_the_servers_levels(self):
        # A steeper level table, as a designer would write it: the servers read its rows, no formula.
        sheet = copy.deepcopy(P.sheet)
        growth = next(t for t in sheet["tables"]["tables"] if t["name"] == "Growth")
        growth["rows"] = [[level, (level - 1) * 10] for level in range(1, len(growth["rows"]) + 1)]
        rules = game_actions.Rules(sheet)
        self.assertEqual([rules.level_of(xp) for xp in (0, 9, 10, 25, 10 ** 6)], [1, 1, 2, 3, len(growth["rows"])])

    def test_a_week_of_play_brings_the_levels_gently_and_pays_the_leaders_upgrades(self):
        # A new player with nothing (a balance of 0) plays a week: each day its daily reward and
        # BATTLES online battles, every other one won, paid the sheet's results; whenever its level
        # allows, its leader goes up, the coins short bought at the exchange with the gems it has.
        # One battle brings no level past 3 and a day is far short of the top; the top level comes
        # on the week's last day, and the week pays every one of the leader's upgrades.
        battles, top = 24, game_content.rules(P.sheet)["top_level"]
        pays = game_content.results(P.sheet)
        offers = sorted((row for row in self.actions.rules.shop.values() if row["kind"] == "exchange"),
                        key=lambda row: -row["gemPrice"])
        self.set(self.ann, currency_a=0, currency_b=0)

        def upgrade():
            while True:
                leader = self.actions.leader_level(self.player(self.ann))
                if leader >= min(self.actions.rules.level_of(self.player(self.ann).get("experience", 0)), top):
                    return
                while self.player(self.ann)["currency_a"] < leader * game_content.rules(P.sheet)["upgrade_coins_per_level"]:
                    offer = next((o for o in offers if o["gemPrice"] <= self.player(self.ann)["currency_b"]), None)
                    if offer is None:
                        return
                    self.assertTrue(self.actions.purchase(self.ann, {"gems": offer["id"]}).ok)
                self.assertTrue(self.actions.upgrade_leader(self.ann, self.actions.rules.king).ok)
        levels, leaders = [], []
        for day in range(7):
            self.assertTrue(self.actions.claim_daily(self.ann, None).ok)
            for battle in range(battles):
                won = battle % 2 == 0
                paid = pays["win" if won else "loss"]
                self.actions.battle_result(self.ann, won, paid["experience"], paid["coins"], paid["rank_points"])
                if day == 0 and battle == 0:
                    self.assertLessEqual(self.actions.rules.level_of(self.player(self.ann)["experience"]), 3)
                upgrade()
            levels.append(self.actions.rules.level_of(self.player(self.ann)["experience"]))
            leaders.append(self.actions.leader_level(self.player(self.ann)))
            self.today += datetime.timedelta(days=1)
        self.assertLessEqual(levels[0], top // 2, f"a day's levels {levels}")
        self.assertEqual((levels[5] < top, levels[6]), (True, top), f"the week's levels {levels}")
        self.assertEqual(leaders[6], top, f"the leader's levels {leaders}: the week pays its upgrades")

    def test_the_rewards_and_prices_stay_in_reach_from_level_1_to_the_top_and_over_a_week_from_nothing(self):
        # From the start of every level: no reward brings more levels than two won battles.
        top, win = RULES["top_level"], game_content.results(P.sheet)["win"]
        for level in range(1, top):
            start = level * (level - 1) // 2
            two_wins = self.actions.rules.level_of(start + 2 * win["experience"])
            self.set(self.ann, experience=start, progress_1=1)
            self.assertTrue(self.actions.claim_invitations(self.ann, None).ok)
            invited = self.actions.rules.level_of(self.player(self.ann)["experience"])
            self.assertLessEqual(invited, two_wins, f"an invitation at level {level}")
        # A larger exchange offer pays no fewer coins a gem.
        offers = sorted((row for row in self.actions.rules.shop.values() if row["kind"] == "exchange"),
                        key=lambda row: row["gemPrice"])
        rates = [row["amount"] / row["gemPrice"] for row in offers]
        self.assertEqual(rates, sorted(rates), "coins a gem by the offers' prices")
        # A week of daily rewards from a balance of 0, and no battle, pays every price of the shop.
        self.set(self.bob, currency_a=0, currency_b=0)
        for _ in range(7):
            self.assertTrue(self.actions.claim_daily(self.bob, None).ok)
            self.today += datetime.timedelta(days=1)
        week = self.player(self.bob)
        capacity = self.actions.rules.capacity_of(week)
        for row in self.actions.rules.shop.values():
            with self.subTest(item=row["id"]):
                coins = self.actions.rules.friend_slots_price(row, capacity) if row["kind"] == "friend_slots" else row["coinPrice"]
                self.assertLessEqual(coins, week["currency_a"])
                self.assertLessEqual(row["gemPrice"], week["currency_b"])

    def test_the_friend_slots_price_keeps_the_cases_the_game_shares(self):
        # tests/rules/friend_slots_price.json, which the purchase dialog's test reads too: each
        # case's total is the capacity plus the rules' base.
        cases = rule_cases("friend_slots_price")
        base = RULES["friend_slots_price_base"]
        for case in cases:
            row = {"amount": case["step"], "coinPrice": case["price"]}
            self.assertEqual(self.actions.rules.friend_slots_price(row, case["total"] - base), case["expected"], case)

    def test_purchases_and_exchanges_take_the_sheets_prices(self):
        def buy(currency, item):
            return self.actions.purchase(self.ann, {currency: item})
        shop = {row["id"]: row for row in table_rows(P.sheet, "Shop")}
        exchanges = sorted((row for row in shop.values() if row["kind"] == "exchange"), key=lambda row: row["gemPrice"])
        unit = next(row for row in shop.values() if row["kind"] == "unit")
        slots = next(row for row in shop.values() if row["kind"] == "friend_slots")
        purse = dict(self.player(self.ann))
        cheapest, dearer = exchanges[0], exchanges[1]
        self.assertLessEqual(cheapest["gemPrice"], purse["currency_b"])  # the new account can afford the first
        outcome = buy("gems", cheapest["id"])
        self.assertTrue(outcome.ok)
        coins, gems = purse["currency_a"] + cheapest["amount"], purse["currency_b"] - cheapest["gemPrice"]
        self.assertEqual((outcome.record["currency_a"], outcome.record["currency_b"]), (coins, gems))
        self.set(self.ann, currency_b=dearer["gemPrice"] - 1)
        self.assertEqual(buy("gems", dearer["id"]).error, "not_enough_gems")
        self.assertFalse(buy("coins", cheapest["id"]).ok)  # not sold for coins
        self.assertFalse(buy("coins", next(i for i, row in shop.items() if row["kind"] == "rename")).ok)  # 102's
        self.assertFalse(buy("coins", max(shop) + 1).ok)
        self.assertFalse(self.actions.purchase(self.ann, {"coins": slots["id"], "gems": slots["id"]}).ok)
        # Friend slots: the price of the capacity (the shared cases below), step more slots each time.
        capacity = self.player(self.ann)["friend_capacity"]
        for _ in range(2):
            price = self.actions.rules.friend_slots_price(slots, capacity)
            outcome = buy("coins", slots["id"])
            capacity, coins = capacity + slots["amount"], coins - price
            self.assertEqual((outcome.record["friend_capacity"], outcome.record["currency_a"]), (capacity, coins))
        # Every unit the shop sells is one a new account lacks (the guides' rewards are its own).
        offers = [row["amount"] for row in self.actions.rules.shop.values() if row["kind"] in self.actions.rules.kind_unit]
        self.assertTrue(offers)
        self.assertFalse([u for u in offers if self.actions.owns(self.player(self.ann), u)])
        self.set(self.ann, currency_b=unit["gemPrice"])
        outcome = buy("gems", unit["id"])
        self.assertEqual((outcome.record["unit_b_upsert"], outcome.record["currency_b"]),
                         ({"id": unit["amount"], "level": 1}, 0))
        self.set(self.ann, currency_b=unit["gemPrice"])
        self.assertEqual(buy("gems", unit["id"]).error, "unit_owned")  # bought once: refused, nothing paid
        self.assertEqual(self.player(self.ann)["currency_b"], unit["gemPrice"])
        # A leader a new account lacks is sold under its own id; bought, it is the player's to lead.
        for leader in [entry["id"] for entry in P.sheet["tables"]["leaders"]][1:]:
            row = shop[leader]
            self.set(self.ann, currency_b=row["gemPrice"])
            outcome = buy("gems", leader)
            self.assertEqual((outcome.record["unit_a_upsert"], outcome.record["currency_b"]), ({"id": leader, "level": 1}, 0))
            self.assertTrue(self.actions.set_leader(self.ann, leader).ok)
            self.assertEqual(self.actions.leader_of(self.player(self.ann)), leader)
        self.set(self.ann, friend_capacity=self.actions.rules.friend_limit, currency_a=10 ** 6)
        self.assertEqual(buy("coins", slots["id"]).error, "friend_slots_full")

    def test_a_short_balance_is_told_before_the_goods_refusal_and_nothing_is_paid(self):
        shop = table_rows(P.sheet, "Shop")
        unit = next(row for row in shop if row["kind"] == "unit")
        slots = next(row for row in shop if row["kind"] == "friend_slots")
        self.set(self.ann, currency_b=unit["gemPrice"])
        self.assertTrue(self.actions.purchase(self.ann, {"gems": unit["id"]}).ok)
        full = self.actions.rules.friend_limit
        # (what is set, the purchase, the refusal): owned or full, and short of its price as well.
        for values, data, error in (({"currency_b": unit["gemPrice"] - 1}, {"gems": unit["id"]}, "not_enough_gems"),
                                    ({"currency_a": 0, "friend_capacity": full}, {"coins": slots["id"]}, "not_enough_coins"),
                                    ({"currency_b": unit["gemPrice"]}, {"gems": unit["id"]}, "unit_owned")):
            self.set(self.ann, **values)
            before = dict(self.player(self.ann))
            self.assertEqual(self.actions.purchase(self.ann, data).error, error, values)
            self.assertEqual(self.player(self.ann), before, values)

    def test_a_new_name_is_free_the_first_time_and_then_costs_the_rename_price(self):
        self.assertTrue(self.player(self.ann)["hide_name_flag"])  # a new account has chosen no name yet
        self.assertEqual(self.actions.rename(self.ann, "  Ann  ").record, {"display_name": "Ann", "hide_name_flag": False})
        outcome = self.actions.rename(self.ann, "Anna")
        self.assertEqual(outcome.record["currency_a"], 400)
        self.set(self.ann, currency_a=99)
        self.assertEqual(self.actions.rename(self.ann, "Annie").error, "not_enough_coins")
        self.set(self.ann, currency_a=1000)  # what follows is refused for its name alone
        blocked = self.actions.rules.blocked[0]
        # Names that show nothing of themselves are refused: empty, past the length, blocked, no
        # text, control characters, and the invisible ones (zero-width, bidirectional overrides,
        # a byte-order mark, a private-use or unassigned code point).
        invisible = ("Ann\u200b", "\u202eAnn", "A\u2066nn", "\ufeffAnn", "Ann\ue000", "Ann\U000e0001", "Ann\u0378")
        for name in ("", " ", "x" * 17, f"a{blocked.upper()}b", 7, "two\nlines", "bell\x07") + invisible:
            self.assertFalse(self.actions.rename(self.ann, name).ok, repr(name))
        self.assertEqual(self.player(self.ann)["display_name"], "Anna")
        for name in ("Ann Lee", "安妮娜", "Zoë", "Ann\U0001F600"):
            self.assertTrue(self.actions.rename(self.ann, name).ok, repr(name))

    def test_friends_by_id_name_and_acceptance_on_both_sides(self):
        self.set(self.bob, display_name="Bob")
        self.assertEqual(self.actions.request_friend(self.ann, {"id": "77"}).error, "friend_not_found")
        # The player's own id, or own name, is refused with the text that says it is the player's own.
        self.set(self.ann, display_name="Anna")
        self.assertEqual(self.actions.request_friend(self.ann, {"id": self.ann[1:]}).error, "friend_self_id")
        self.assertEqual(self.actions.request_friend(self.ann, {"name": "Anna"}).error, "friend_self_name")
        self.set(self.ann, display_name="Player 1")
        outcome = self.actions.request_friend(self.ann, {"id": self.bob[1:]})  # the id's digits
        self.assertEqual(outcome.pushes, [(self.bob, "friend_request_notice", {"id": self.ann, "subject": "Player 1"}, None)])
        self.assertEqual(self.actions.pending_requests(self.bob), outcome.pushes)
        self.signed_in.add(self.ann)
        outcome = self.actions.accept_friend(self.bob, self.ann)
        self.assertEqual(outcome.record["friend_upsert"], {"id": self.ann, "name": "Player 1", "join": "", "st": 1,
                                                           "grade": 1001})
        self.assertEqual(outcome.pushes[0][:3], (self.ann, "friend_accepted_notice", {"id": self.bob, "subject": "Bob"}))
        self.assertEqual(outcome.pushes[0][3]["friend_upsert"]["st"], 0)
        self.assertEqual(self.actions.pending_requests(self.bob), [])
        self.assertEqual(list(self.actions.player_record(self.ann)["friends"]), [self.bob])
        self.assertEqual(self.actions.request_friend(self.bob, {"name": "player 1"}).error, "friend_already")
        self.assertFalse(self.actions.accept_friend(self.bob, self.ann).ok)  # answered already
        self.assertEqual(self.actions.status_pushes(self.ann)[0][:2], (self.bob, "status"))
        outcome = self.actions.remove_friend(self.ann, self.bob)
        self.assertEqual((outcome.record, outcome.pushes), ({"friend_remove": self.bob},
                                                            [(self.bob, "status", None, {"friend_remove": self.ann})]))
        self.assertEqual(self.actions.player_record(self.bob)["friends"], {})
        # Asked both ways: the second request makes the friendship; a decline forgets one.
        self.actions.request_friend(self.ann, {"pid": self.bob})
        self.assertIn("friend_upsert", self.actions.request_friend(self.bob, {"pid": self.ann}).record)
        cat = self.accounts_.guest("dev-cat")
        self.actions.request_friend(cat, {"pid": self.ann})
        self.assertTrue(self.actions.decline_friend(self.ann, cat).ok)
        self.assertFalse(self.actions.accept_friend(self.ann, cat).ok)

    def kept(self, account_id):
        return self.accounts_.data["accounts"][account_id]

    def test_the_friend_requests_a_player_holds_and_one_sends_are_bounded(self):
        # 200 strangers each asked one player: every request was kept, and the player's next
        # sign-in brought them all; a stranger's account asked as often as it liked.
        rules = game_content.rules(P.sheet)
        kept, a_minute = rules["friend_requests_kept"], rules["friend_requests_a_minute"]
        strangers = [self.accounts_.create(device=device_digest(f"dev-s{n}")) for n in range(kept + 5)]
        outcomes = [self.actions.request_friend(s, {"pid": self.ann}) for s in strangers]
        self.assertEqual([o.ok for o in outcomes], [True] * kept + [False] * 5)
        self.assertEqual([(o.error, o.pushes) for o in outcomes[kept:]], [("friend_requests_full", [])] * 5)
        self.assertEqual(list(self.kept(self.ann)["friend_requests"]), strangers[:kept], "the oldest are kept")
        self.assertEqual([push[2]["id"] for push in self.actions.pending_requests(self.ann)], strangers[:kept])
        # An answered one makes room again.
        self.assertTrue(self.actions.decline_friend(self.ann, strangers[0]).ok)
        self.assertTrue(self.actions.request_friend(strangers[kept], {"pid": self.ann}).ok)
        # A store that holds more than the bound (kept before it): a sign-in tells the oldest alone.
        self.kept(self.bob)["friend_requests"] = {s: s for s in strangers}
        self.assertEqual([push[2]["id"] for push in self.actions.pending_requests(self.bob)], strangers[:kept])
        # One sender: its requests of a minute, asked or not (a name nobody has too), then refused
        # with the text that says the wait, until the next minute.
        self.kept(self.bob)["friend_requests"] = {}
        others = [self.accounts_.create(device=device_digest(f"dev-o{n}")) for n in range(a_minute)]
        self.later = datetime.timedelta(seconds=18)  # the calendar minute's 42 seconds left
        asked = [self.actions.request_friend(self.bob, {"name": "nobody"})] + \
            [self.actions.request_friend(self.bob, {"pid": other}) for other in others]
        self.assertEqual([o.error for o in asked], ["friend_not_found"] + [None] * (a_minute - 1) + ["friend_requests_wait_42"])
        self.assertNotIn(self.bob, self.kept(others[-1]).get("friend_requests", {}))
        self.later += datetime.timedelta(seconds=41)
        self.assertEqual(self.actions.request_friend(self.bob, {"pid": others[-1]}).error, "friend_requests_wait_1")
        self.later += datetime.timedelta(seconds=1)
        self.assertTrue(self.actions.request_friend(self.bob, {"pid": others[-1]}).ok)

    def test_a_refused_friendship_changes_neither_list_and_keeps_the_request(self):
        cat, dan = self.accounts_.guest("dev-cat"), self.accounts_.guest("dev-dan")
        # Whose list is full (the acceptor Bob's or the requester Ann's): the answer's text.
        for full, error in ((self.bob, "friend_list_full"), (self.ann, "friend_their_list_full")):
            with self.subTest(full=full):
                for account_id in (self.ann, self.bob):
                    self.kept(account_id).update(friends=[], friend_requests={})
                self.set(self.ann, friend_capacity=1)
                self.set(self.bob, friend_capacity=1)
                self.assertTrue(self.actions.request_friend(self.ann, {"pid": self.bob}).ok)
                self.kept(full)["friends"] = [cat if full == self.ann else dan]
                before = {a: list(self.kept(a)["friends"]) for a in (self.ann, self.bob)}
                outcome = self.actions.accept_friend(self.bob, self.ann)
                self.assertEqual((outcome.ok, outcome.error, outcome.pushes), (False, error, []))
                self.assertEqual({a: self.kept(a)["friends"] for a in (self.ann, self.bob)}, before)
                self.assertEqual(self.kept(self.bob)["friend_requests"], {self.ann: self.ann}, "still to answer")
                # Room made: the kept request is accepted.
                self.set(full, friend_capacity=2)
                self.assertTrue(self.actions.accept_friend(self.bob, self.ann).ok)
                self.assertIn(self.bob, self.kept(self.ann)["friends"])
                self.assertIn(self.ann, self.kept(self.bob)["friends"])
        # Asked both ways with the first asker's list full: neither list changes either.
        for account_id in (self.ann, self.bob):
            self.kept(account_id).update(friends=[], friend_requests={})
        self.actions.request_friend(self.ann, {"pid": self.bob})
        self.kept(self.ann)["friends"] = [cat]
        self.set(self.ann, friend_capacity=1)
        self.assertEqual(self.actions.request_friend(self.bob, {"pid": self.ann}).error, "friend_their_list_full")
        self.assertEqual((self.kept(self.ann)["friends"], self.kept(self.bob)["friends"]), ([cat], []))

    def test_a_pair_has_one_request_unanswered_and_one_notice_of_it(self):
        self.assertEqual(len(self.actions.request_friend(self.ann, {"pid": self.bob}).pushes), 1)
        for _ in range(3):
            outcome = self.actions.request_friend(self.ann, {"pid": self.bob})
            self.assertEqual((outcome.ok, outcome.error, outcome.pushes), (False, "already_requested", []))
        self.assertEqual(len(self.actions.pending_requests(self.bob)), 1, "one notice at the next sign-in")
        self.assertTrue(self.actions.decline_friend(self.bob, self.ann).ok)
        self.assertEqual(len(self.actions.request_friend(self.ann, {"pid": self.bob}).pushes), 1, "asked again once answered")

    def test_a_search_by_name_finds_the_earliest_account_of_the_name_without_a_pass_over_the_accounts(self):
        cat = self.accounts_.guest("dev-cat")
        for account_id, name in ((self.ann, "Twin"), (self.bob, "twin"), (cat, "Cat")):
            self.assertTrue(self.actions.rename(account_id, name).ok)

        def found(text):
            return self.actions.find_player({"name": text})
        self.assertEqual((found("TWIN"), found(" cat ")), (self.ann, cat))
        self.assertTrue(self.actions.rename(self.ann, "Ann").ok)
        self.assertEqual((found("twin"), found("ann"), found("Player 1"), found("nobody")), (self.bob, self.ann, None, None))
        # A look-up of the name alone: no account's summary is worked out (a pass over 20,000 of
        # them held the game server's loop for every other player).
        with unittest.mock.patch.object(accounts_module, "account_summary", side_effect=AssertionError("a pass")):
            self.assertEqual((found("Cat"), found("ann")), (cat, self.ann))


# --- the new account ------------------------------------------------------------------------------

SCENARIOS = os.path.join(HERE, "..", "peers", "scenarios")


class NewAccount(Scratch):
    def test_a_new_account_is_the_sheets_new_account(self):
        with open(os.path.join(SCENARIOS, "collection_new_account.json")) as f:
            sheet_account = json.load(f)["records"]["player_record"]
        accounts = self.accounts()
        player = accounts.player(accounts.guest("dev-new"))
        for role in ("deck", "unit_map_a", "unit_map_b", "progress_0", "currency_a", "currency_b"):
            self.assertEqual(player[role], sheet_account[role], role)
        # The friend list's size is the tuning table's, also for a kept player without one.
        tuning = dict(next(t for t in P.sheet["tables"]["tables"] if t["name"] == "Tuning")["rows"])
        self.assertEqual(player["friend_capacity"], tuning["friendCapacity"])
        rules = Actions(accounts, P).rules
        self.assertEqual(rules.capacity_of({}), tuning["friendCapacity"])

    def test_a_player_an_earlier_version_made_gets_the_new_accounts_units(self):
        state = good_state()
        state["accounts"]["P1"]["player"].update(progress_0=1, deck=[0, 1, 2, 3, 4, 5],
                                                 unit_map_b={"14": {"id": 14, "level": 2}})
        with open(self.path("accounts.json"), "w") as f:
            json.dump(state, f)
        accounts = self.accounts()
        player, new = accounts.player("P1"), accounts.player(accounts.guest("dev-new"))
        self.assertEqual((player["progress_0"], player["unit_map_a"], player["deck"]),
                         (new["progress_0"], new["unit_map_a"], new["deck"]))
        self.assertEqual(player["unit_map_b"], {**new["unit_map_b"], "14": {"id": 14, "level": 2}})
        # Every other key of a new account's record it lacked comes at its default, once.
        defaults = accounts_module.player_defaults(P.sheet)
        self.assertEqual(sorted(player), sorted(new))
        units = ("unit_map_a", "unit_map_b", "deck", "progress_0")  # the units' own upgrade, above
        self.assertEqual({role: player[role] for role in defaults if role not in units},
                         {role: value for role, value in defaults.items() if role not in units})
        self.assertEqual(player["display_name"], "Player 1")
        accounts.close()
        self.assertEqual(account_store.stored_accounts(self.folder)["P1"]["player"], player)
        again = self.accounts()
        self.assertEqual((again.player("P1"), again.cache.texts["P1"]), (player, account_store.account_text(again.account("P1"))))


# --- units, chests, gifts and ranking -------------------------------------------------------------

class UnitsChestsGiftsAndRanking(PlayerActions):
    """The actions of the collection, the chest slots, the friends' gifts and invitations, the
    ranking and the invitation reward: each case an action on a laid-down player, its grant or its
    refusal (with the error key the game shows), the record entries it answers with and the kept
    player after it."""

    SQUAD = [0, 1, 2, 3, 4, 5, 6, 7]
    LEADERS = {"1001": {"id": 1001, "level": 1}, "1002": {"id": 1002, "level": 3}}

    def lay(self, **values):
        self.set(self.ann, **{"experience": 120, "currency_a": 500, "currency_b": 20, "progress_0": 1002,
                              "deck": list(self.SQUAD), "unit_map_a": json.loads(json.dumps(self.LEADERS)), **values})

    def run_cases(self, cases):
        for name, action, data, laid, ok, error, record, kept in cases:
            with self.subTest(name):
                self.lay(**laid)
                outcome = getattr(self.actions, action)(self.ann, data)
                self.assertEqual((outcome.ok, outcome.error), (ok, error))
                self.assertEqual(outcome.record, record)
                player = self.player(self.ann)
                self.assertEqual({role: player.get(role) for role in kept}, kept)

    def test_the_collections_leader_upgrade_and_squad(self):
        up1, up3 = {"id": 1001, "level": 2}, {"id": 1002, "level": 4}
        self.run_cases([
            ("107 an owned leader", "set_leader", 1001, {}, True, None, {"progress_0": 1001}, {"progress_0": 1001}),
            ("107 a leader not owned", "set_leader", 1002, {"unit_map_a": {"1001": {"id": 1001, "level": 1}}},
             False, None, {}, {"progress_0": 1002}),
            ("107 a unit that is no leader", "set_leader", 5, {}, False, None, {}, {"progress_0": 1002}),
            ("107 an id as text", "set_leader", "1001", {}, False, None, {}, {"progress_0": 1002}),
            # The level's price in coins: 1 x 20, 3 x 20.
            ("108 level 1", "upgrade_leader", 1001, {}, True, None, {"unit_a_upsert": up1, "currency_a": 480},
             {"currency_a": 480}),
            ("108 level 3", "upgrade_leader", 1002, {}, True, None, {"unit_a_upsert": up3, "currency_a": 440},
             {"currency_a": 440}),
            ("108 the price exactly", "upgrade_leader", 1001, {"currency_a": 20}, True, None,
             {"unit_a_upsert": up1, "currency_a": 0}, {"currency_a": 0}),
            ("108 a coin short", "upgrade_leader", 1001, {"currency_a": 19}, False, "not_enough_coins", {},
             {"currency_a": 19}),
            ("108 at the player's level", "upgrade_leader", 1002, {"experience": 3}, False, "level_limit", {},
             {"currency_a": 500}),
            ("108 at the top level", "upgrade_leader", 1001, {"experience": 10 ** 6, "unit_map_a": {"1001": {"id": 1001, "level": 30}}},
             False, "level_limit", {}, {"currency_a": 500}),
            ("108 a leader not owned", "upgrade_leader", 1002, {"unit_map_a": {}}, False, None, {}, {"currency_a": 500}),
            ("147 a reserve unit into slot 1", "set_squad_slot", {"1": 8}, {}, True, None,
             {"deck": [0, 8, 2, 3, 4, 5, 6, 7]}, {"deck": [0, 8, 2, 3, 4, 5, 6, 7]}),
            ("147 a unit of the squad", "set_squad_slot", {"1": 3}, {}, False, None, {}, {"deck": self.SQUAD}),
            ("147 a slot past the squad", "set_squad_slot", {"8": 9}, {}, False, None, {}, {"deck": self.SQUAD}),
            ("147 a locked unit", "set_squad_slot", {"1": 14}, {}, False, None, {}, {"deck": self.SQUAD}),
            ("147 a leader", "set_squad_slot", {"1": 1001}, {}, False, None, {}, {"deck": self.SQUAD}),
            ("147 a slot that is no number", "set_squad_slot", {"x": 8}, {}, False, None, {}, {"deck": self.SQUAD}),
            ("147 two slots", "set_squad_slot", {"1": 8, "2": 9}, {}, False, None, {}, {"deck": self.SQUAD}),
        ])
        # A new current leader is the friends' grade.
        self.accounts_.data["accounts"][self.ann]["friends"] = [self.bob]
        self.accounts_.data["accounts"][self.bob]["friends"] = [self.ann]
        outcome = self.actions.set_leader(self.ann, 1002)
        self.assertEqual([(p[0], p[3]["friend_upsert"]["grade"]) for p in outcome.pushes], [(self.bob, 1002)])

    def test_the_upgrade_price_keeps_the_cases_the_game_shares(self):
        # tests/rules/leader_upgrade_price.json, which the unit panel's test reads too: each case's
        # price in the rules' coins a level, for the level the leader's record holds.
        cases = rule_cases("leader_upgrade_price")
        for case in cases:
            with self.subTest(case["why"]):
                entry = {"id": 1001, **({"level": case["level"]} if "level" in case else {})}
                price = case["expected"] * RULES["upgrade_coins_per_level"]
                self.assertEqual(self.actions.rules.upgrade_price(entry), price)
                # What the upgrade takes from a player whose level allows it.
                self.lay(experience=10 ** 6, currency_a=10 ** 4, unit_map_a={"1001": entry})
                self.assertTrue(self.actions.upgrade_leader(self.ann, 1001).ok)
                self.assertEqual(self.player(self.ann)["currency_a"], 10 ** 4 - price)

    def test_the_open_now_price_keeps_the_cases_the_game_shares(self):
        # tests/rules/chest_open_now_price.json, which the chest panel's test reads too: each time
        # in stretches of the rules' seconds a gem plus seconds, a locked chest's elapsed time None.
        cases = rule_cases("chest_open_now_price")
        per_gem = RULES["chest_seconds_per_gem"]
        for case in cases:
            with self.subTest(case["why"]):
                duration, elapsed = (n * per_gem + s for n, s in (case["duration"], case["elapsed"]))
                self.assertEqual(self.actions.rules.open_now_price(duration, None if case["locked"] else elapsed),
                                 case["expected"])

    def test_the_finished_guides_are_kept_with_the_account(self):
        self.assertEqual(self.actions.player_record(self.ann)["guides_done"], [])  # a new account: none
        full = list(range(1, 17))
        self.run_cases([
            ("109 the first guide", "guide_done", 1001, {"guides_done": []}, True, None, {"guides_done": [1001]},
             {"guides_done": [1001]}),
            ("109 a second guide", "guide_done", 1102, {}, True, None, {"guides_done": [1001, 1102]},
             {"guides_done": [1001, 1102]}),
            ("109 a guide finished again", "guide_done", 1001, {}, True, None, {"guides_done": [1001, 1102]},
             {"guides_done": [1001, 1102]}),
            ("109 an id as text", "guide_done", "1003", {}, False, None, {}, {"guides_done": [1001, 1102]}),
            ("109 no id", "guide_done", None, {}, False, None, {}, {"guides_done": [1001, 1102]}),
            ("109 a negative id", "guide_done", -4, {}, False, None, {}, {"guides_done": [1001, 1102]}),
            ("109 a full list", "guide_done", 1003, {"guides_done": full}, False, None, {}, {"guides_done": full}),
        ])
        # The sign-in's record carries the list (the other device's game reads it there).
        self.set(self.ann, guides_done=[1001, 1002, 1003])
        self.assertEqual(self.actions.player_record(self.ann)["guides_done"], [1001, 1002, 1003])

    def slots(self, *slots):
        return {"chests": [{"kind": k, "start": start} for k, start in slots]}

    def lay_chests(self, *slots):
        self.accounts_.data["accounts"][self.ann].update(self.slots(*slots))

    def slot(self, index, kind, start=""):
        return {"indexed_record": {"i": index, "rec": {"kind": kind, "start": start}}}

    def test_the_chests_unlock_one_at_a_time_and_open_by_the_chest_table(self):
        now = "2026-03-10 12:00:00"
        small, big = RULES["chest_coins_per_hour"], RULES["chest_gems_per_hour"]  # an hour's contents
        cases = [
            # (name, action, slot, laid slots, seconds later, ok, error, record, gems kept)
            ("149 a locked chest", "unlock_chest", 1, [(0, ""), (1, "")], 0, True, None, self.slot(1, 1, now), 20),
            ("149 another one unlocking", "unlock_chest", 1, [(2, now), (1, "")], 60, False, None, {}, 20),
            ("149 another one ready", "unlock_chest", 1, [(2, "2026-03-10 00:00:00"), (1, "")], 0, True, None,
             self.slot(1, 1, now), 20),
            ("149 one unlocking already", "unlock_chest", 0, [(1, now)], 0, False, None, {}, 20),
            ("149 an empty slot", "unlock_chest", 0, [(0, "")], 0, False, None, {}, 20),
            ("149 a slot past the slots", "unlock_chest", 4, [(1, "")], 0, False, None, {}, 20),
            ("149 a slot as text", "unlock_chest", "0", [(1, "")], 0, False, None, {}, 20),
            ("150 before its time", "open_chest", 0, [(1, now)], 3 * 3600 - 1, False, None, {}, 20),
            ("150 a locked chest", "open_chest", 0, [(1, "")], 0, False, None, {}, 20),
            ("150 its time up", "open_chest", 0, [(1, now)], 3 * 3600, True, None,
             {**self.slot(0, 0), "currency_a": 500 + 3 * small, "currency_b": 20 + 3 * big,
              "rewards": {"coins": 3 * small, "gems": 3 * big}}, 20 + 3 * big),
            # 151: a gem a started ten minutes left: 18 for a locked 3-hour chest, 2 with 601 s left.
            ("151 a locked chest", "open_chest_now", 0, [(1, "")], 0, True, None,
             {**self.slot(0, 0), "currency_a": 500 + 3 * small, "currency_b": 2 + 3 * big,
              "rewards": {"coins": 3 * small, "gems": 3 * big}}, 2 + 3 * big),
            ("151 601 s left", "open_chest_now", 1, [(0, ""), (2, now)], 8 * 3600 - 601, True, None,
             {**self.slot(1, 0), "currency_a": 500 + 8 * small, "currency_b": 18 + 8 * big,
              "rewards": {"coins": 8 * small, "gems": 8 * big}}, 18 + 8 * big),
            ("151 a gem short", "open_chest_now", 0, [(1, "")], 0, False, "not_enough_gems", {}, 17),
            ("151 an empty slot", "open_chest_now", 0, [(0, "")], 0, False, None, {}, 20),
        ]
        for name, action, data, slots, later, ok, error, record, gems in cases:
            with self.subTest(name):
                self.later = datetime.timedelta()
                self.lay(currency_b=17 if "short" in name else 20)
                self.lay_chests(*slots)
                self.later = datetime.timedelta(seconds=later)
                outcome = getattr(self.actions, action)(self.ann, data)
                self.assertEqual((outcome.ok, outcome.error, outcome.record), (ok, error, record))
                self.assertEqual(self.player(self.ann)["currency_b"], gems)
        # The record of a sign-in: four slots, an empty one of no kind; a chest can open at once.
        self.lay_chests((1, ""))
        record = self.actions.player_record(self.ann)
        self.assertEqual(record["indexed_records"], [{"kind": 1, "start": ""}] + [{"kind": 0, "start": ""}] * 3)
        self.assertIs(record["option_flag"], True)
        # A won battle's chest: the first empty slot, the table's kinds in turn; none when all are full.
        self.lay_chests((0, ""), (2, ""))
        for _ in range(4):
            self.actions.battle_result(self.ann, True, 30, 50, 10)
        kept = self.accounts_.data["accounts"][self.ann]
        self.assertEqual([c["kind"] for c in kept["chests"]], [1, 2, 2, 1])
        self.assertEqual((kept["wins"], self.player(self.ann)["rank_points"]), (4, 4 * 10))
        # The profile's counts the servers keep: the wins and the chests won.
        record = self.actions.player_record(self.ann)
        self.assertEqual((record["counter_1_1"], record["progress_4"]), (4, kept["chests_won"]))

    def test_a_battle_decided_while_away_is_kept_for_the_next_sign_in_across_a_restart(self):
        self.assertIsNone(self.actions.decided_away(self.ann))
        self.actions.battle_result(self.ann, False, 2, 0, 0, away_from="R7")
        self.actions.battle_result(self.bob, True, 4, 50, 10)
        # The servers stop and start again: the outcome is in the store with the rewards.
        self.accounts_.close()
        self.accounts_ = self.accounts()
        self.actions = Actions(self.accounts_, P, online=lambda a: a in self.signed_in)
        self.assertEqual(self.actions.decided_away(self.ann), ("R7", False))
        self.assertIsNone(self.actions.decided_away(self.bob), "a battle decided with the player present")
        self.assertEqual(self.player(self.ann)["experience"], 2)
        # Told once, then forgotten.
        self.actions.take_decided_away(self.ann)
        self.assertIsNone(self.actions.decided_away(self.ann))
        self.accounts_.close()
        self.assertIsNone(Actions(self.accounts(), P, online=lambda a: False).decided_away(self.ann))

    def test_gifts_and_invitations_between_friends(self):
        self.set(self.ann, display_name="Ann")
        self.assertEqual(self.actions.send_gift(self.ann, self.bob).ok, False)  # not a friend yet
        self.accounts_.data["accounts"][self.ann]["friends"] = [self.bob]
        self.accounts_.data["accounts"][self.bob]["friends"] = [self.ann]
        self.assertEqual(self.actions.player_record(self.ann)["account_counter_b"], RULES["gifts_per_day"])
        outcome = self.actions.send_gift(self.ann, self.bob)
        self.assertEqual(outcome.record, {"account_counter_b": RULES["gifts_per_day"] - 1, "friend_capacity": 5})
        self.assertEqual(outcome.pushes, [(self.bob, "gift_notice", {"id": "G1", "subject": "Ann"}, None)])
        self.assertEqual(self.actions.pending_gifts(self.bob), outcome.pushes)
        coins = self.player(self.bob)["currency_a"]
        outcome = self.actions.accept_gift(self.bob, "G1")
        self.assertEqual(outcome.record, {"currency_a": coins + RULES["gift_coins"],
                                          "rewards": {"coins": RULES["gift_coins"]}})
        self.assertFalse(self.actions.accept_gift(self.bob, "G1").ok)  # answered already
        self.actions.send_gift(self.ann, self.bob)
        self.assertTrue(self.actions.decline_gift(self.bob, "G2").ok)
        self.assertEqual((self.player(self.bob)["currency_a"], self.actions.pending_gifts(self.bob)),
                         (coins + RULES["gift_coins"], []))
        for _ in range(RULES["gifts_per_day"] - 2):
            self.assertTrue(self.actions.send_gift(self.ann, self.bob).ok)
        self.assertEqual(self.actions.send_gift(self.ann, self.bob).error, "friend_none_left")
        for data in (7, None, "P99"):
            self.assertFalse(self.actions.accept_gift(self.bob, data).ok)
        self.today += datetime.timedelta(days=1)  # a new day's gifts
        self.assertEqual(self.actions.player_record(self.ann)["account_counter_b"], RULES["gifts_per_day"])
        # An invitation: notice kind 2 with the inviter's open room as its value.
        outcome = self.actions.invite(self.ann, {self.bob: self.ann}, "R7")
        self.assertEqual(outcome.pushes, [(self.bob, "room_invitation_notice", {"id": self.ann, "subject": "Ann", "value": "R7"},
                                           None)])
        cat = self.accounts_.guest("dev-cat")
        for data, room in (({self.bob: self.ann}, None), ({cat: self.ann}, "R7"), ({self.bob: self.bob}, "R7"),
                           ("P2", "R7"), ({self.bob: self.ann, cat: self.ann}, "R7")):
            self.assertFalse(self.actions.invite(self.ann, data, room).ok, (data, room))

    def test_the_ranking_lists_and_the_invitation_reward(self):
        self.set(self.ann, display_name="Ann", rank_points=30, experience=3)
        self.set(self.bob, display_name="Bob", rank_points=50, experience=45)
        self.accounts_.data["accounts"][self.ann]["wins"] = 2
        self.set(self.bob, progress_0=1002, unit_map_a={"1001": {"id": 1001, "level": 1}, "1002": {"id": 1002, "level": 1}})

        def listed(tab):
            outcome = self.actions.ranking(self.ann, tab)
            (role, entries), = outcome.clock.items()
            return role, [(e["player_name"], e["score"], e["icon"]) for e in entries]
        self.assertEqual(listed(1), ("first_list", [("Bob", 50, "avatar_1002"), ("Ann", 30, "avatar_1001")]))
        self.assertEqual(listed(2), ("second_list", [("Ann", 2, "avatar_1001"), ("Bob", 0, "avatar_1002")]))
        self.assertEqual(listed(3), ("third_list", [("Bob", 10, "avatar_1002"), ("Ann", 3, "avatar_1001")]))
        for tab in (0, 4, "1", None, True):
            self.assertFalse(self.actions.ranking(self.ann, tab).ok, tab)
        rules = self.actions.rules.tuning
        self.assertFalse(self.actions.claim_invitations(self.ann, None).ok)  # none to claim
        self.set(self.ann, progress_1=2, progress_2=3, currency_a=500, currency_b=20)
        outcome = self.actions.claim_invitations(self.ann, None)
        want = {"progress_1": 0, "currency_a": 500 + 2 * rules["qrRewardCoins"], "currency_b": 20 + 2 * rules["qrRewardGems"],
                "experience": 3 + 2 * rules["qrRewardExperience"],
                "rewards": {"coins": 2 * rules["qrRewardCoins"], "gems": 2 * rules["qrRewardGems"],
                            "xp": 2 * rules["qrRewardExperience"]}}
        self.assertEqual(outcome.record, want)
        self.assertEqual(self.player(self.ann)["progress_2"], 3)

    def test_the_ranking_leaves_out_a_summary_it_cannot_read(self):
        self.set(self.ann, display_name="Ann", rank_points=30)
        for name, values in (("a name that is a number", {"display_name": 5}), ("rank points of text", {"rank_points": "9"}),
                             ("experience of null", {"experience": None})):
            with self.subTest(name):
                self.set(self.bob, **{"display_name": "Bob", "rank_points": 50, "experience": 0, **values})
                lists = self.actions.ranking_lists()
                self.assertEqual([[e["player_name"] for e in lists[tab]] for tab in (1, 2, 3)], [["Ann"]] * 3)
                self.assertIsNone(self.accounts_.cache.first_named("5"))

    def test_the_ranking_is_worked_out_once_a_change_on_a_worker_while_the_loop_goes_on(self):
        self.set(self.ann, display_name="Ann", rank_points=30)
        worked, release = [], threading.Event()
        original = self.actions.ranking_lists

        def slow_lists():
            worked.append(threading.current_thread() is threading.main_thread())
            release.wait(LIMIT)
            return original()
        self.actions.ranking_lists = slow_lists

        async def together():
            asked = [asyncio.ensure_future(self.actions.ranking_off_loop(self.ann, tab)) for tab in (1, 2, 3, 1)]
            # The loop goes on while the lists are worked out: this runs before any answer.
            while not worked:
                await asyncio.sleep(0)
            self.assertFalse(any(task.done() for task in asked))
            release.set()
            return [await task for task in asked]
        answers = asyncio.run(together())
        self.assertEqual(worked, [False], "the lists were worked out once, on a worker thread")
        self.assertEqual(answers[0].clock["first_list"][0]["player_name"], "Ann")
        # Kept until an account changes: asked again, the same lists; after a change, new ones.
        self.assertEqual(self.actions.ranking(self.ann, 1).clock, answers[0].clock)
        self.assertEqual(worked, [False])
        self.set(self.bob, display_name="Bob", rank_points=50)
        self.assertEqual(self.actions.ranking(self.ann, 1).clock["first_list"][0]["player_name"], "Bob")
        self.assertEqual(len(worked), 2)
        # A change while the lists are worked out sets no second working-out going (a stream of
        # changes and requests ran one each, side by side): the requests meanwhile take the lists
        # in progress, the next one after it the changed lists.
        worked.clear()
        release.clear()
        self.set(self.bob, rank_points=60)

        def lists_then_wait():
            lists = original()  # the accounts as this working-out read them
            worked.append(threading.current_thread() is threading.main_thread())
            release.wait(LIMIT)
            return lists
        self.actions.ranking_lists = lists_then_wait

        def first_name(outcome):
            return outcome.clock["first_list"][0]["player_name"]

        async def changed_meanwhile():
            asked = [asyncio.ensure_future(self.actions.ranking_off_loop(self.ann, 1))]
            while not worked and not asked[0].done():
                await asyncio.sleep(0)
            self.set(self.ann, rank_points=70)
            asked += [asyncio.ensure_future(self.actions.ranking_off_loop(self.ann, 1)) for _ in range(3)]
            for _ in range(20):
                await asyncio.sleep(0)
            release.set()
            meanwhile = [first_name(await task) for task in asked]
            return meanwhile, first_name(await self.actions.ranking_off_loop(self.ann, 1))
        self.assertEqual((asyncio.run(changed_meanwhile()), worked), ((["Bob"] * 4, "Ann"), [False, False]))


# --- the log --------------------------------------------------------------------------------------

class ServersLog(Scratch):
    def test_a_long_entry_is_capped_and_secrets_are_redacted(self):
        log = live_world.Log(self.folder)
        game = types.SimpleNamespace(proto=P, world=types.SimpleNamespace(log=log))
        entry = {"conn": 2, "cookies": {"credential": "tok-secret", "device": "dev-secret", "account": "P1"}}
        terminal = io.StringIO()
        with contextlib.redirect_stdout(io.StringIO()), contextlib.redirect_stderr(terminal):
            log.line("game", {"conn": 1, "got": {"type": 106, "data": "x" * 300000}})
            live_game.LiveGame.log(game, entry)
            live_game.LiveGame.log(game, {"conn": 2, "got": {"type": P.game_client_types["bind_account"], "rid": 3,
                                                                 "data": {"P1": "tok-secret"}}})
            log.code("ann@example.org", "123456")
        log.file.close()
        self.assertEqual(terminal.getvalue(), "verification code for ann@example.org: 123456\n")
        with open(self.path("servers.log")) as f:
            lines = f.read().splitlines()
        self.assertLess(len(lines[0]), 1000)
        capped = json.loads(lines[0].split(" ", 1)[1])
        self.assertEqual(capped["bytes"], len(json.dumps({"conn": 1, "got": {"data": "x" * 300000, "type": 106}})))
        self.assertNotIn("secret", "\n".join(lines))
        self.assertEqual(json.loads(lines[1].split(" ", 1)[1])["cookies"]["account"], "P1")
        self.assertEqual(lines[3], "verification code for ann@example.org: 123456")
        self.assertEqual(self.mode("servers.log"), 0o600)


    def test_text_that_is_no_unicode_is_logged_escaped(self):
        log = live_world.Log(self.folder)
        with contextlib.redirect_stdout(io.StringIO()):
            log.line("match", {"got": {"data": "a\ud800b"}})
            log.line("match", {"after": True})
        log.file.close()
        with open(self.path("servers.log"), encoding="utf-8") as f:
            self.assertEqual(f.read().splitlines(), ['match {"got": {"data": "a\\ud800b"}}', 'match {"after": true}'])

    def test_a_terminal_that_does_not_read_holds_no_line_of_the_log(self):
        # The servers printed each line to their standard output and waited there for a terminal
        # (a pipe) that did not read: the loop stood still.
        log = live_world.Log(self.folder)
        reading, writing = os.pipe()
        terminal = os.fdopen(writing, "w", encoding="utf-8")
        count = 2000  # lines of some 200 bytes: several times what a pipe holds
        written = threading.Thread(target=lambda: [log.line("game", {"n": n, "pad": "x" * 180}) for n in range(count)],
                                   daemon=True)
        with contextlib.redirect_stdout(terminal):
            written.start()
            written.join(LIMIT)
            self.assertFalse(written.is_alive(), "the log waited for the terminal")
            shown = b""
            os.set_blocking(reading, False)
            with contextlib.suppress(BlockingIOError):
                while chunk := os.read(reading, 1 << 16):
                    shown += chunk
            log.line("game", {"n": count})
        log.file.close()
        terminal.close()
        with os.fdopen(reading, "rb") as rest:
            shown = (shown + rest.read()).decode("utf-8").splitlines()
        with open(self.path("servers.log")) as f:
            self.assertEqual(len(f.read().splitlines()), count + 1, "servers.log has every line")
        left_out = count - (len(shown) - 2)
        self.assertGreater(left_out, 0)
        self.assertEqual(shown[-2], f"local_servers.py: {left_out} lines left out here, the terminal not reading "
                                    "them (servers.log has them)")
        self.assertEqual(json.loads(shown[-1].split(" ", 1)[1]), {"n": count})

    def test_the_log_is_rotated_past_its_bound_a_few_logs_kept(self):
        log = live_world.Log(self.folder, limit=1000, kept=2)
        with contextlib.redirect_stdout(io.StringIO()):
            for n in range(200):
                log.line("game", {"n": n, "pad": "x" * 30})
        log.file.close()
        names = sorted(n for n in os.listdir(self.folder) if n.startswith("servers.log"))
        self.assertEqual(names, ["servers.log", "servers.log.1", "servers.log.2"])
        numbers = []
        for name in ("servers.log.2", "servers.log.1", "servers.log"):
            self.assertLessEqual(os.path.getsize(self.path(name)), 1000 + 60)
            self.assertEqual(self.mode(name), 0o600)
            with open(self.path(name)) as f:
                numbers += [json.loads(line.split(" ", 1)[1])["n"] for line in f]
        self.assertEqual(numbers, list(range(numbers[0], 200)))  # the latest lines, in order


# --- the web API's accepts ------------------------------------------------------------------------

class WebAccepts(unittest.TestCase):
    def test_a_stream_of_connections_is_taken_at_the_accepts_rate_past_its_burst(self):
        import web_base
        now, slept = [100.0], []

        def sleep(seconds):
            slept.append(seconds)
            now[0] += seconds
        server = web_base.Server(("127.0.0.1", 0), None, lambda base: None, clock=lambda: now[0], sleep=sleep)
        try:
            rate, burst = web_base.ACCEPTS
            for _ in range(burst):
                server.pace()
            self.assertEqual(slept, [], "the burst is taken at once")
            for _ in range(int(rate)):
                server.pace()
            self.assertAlmostEqual(sum(slept), 1.0)  # a second's worth past the burst waits a second
            now[0] += 60
            slept.clear()
            for _ in range(burst):
                server.pace()
            self.assertEqual(slept, [], "the burst is back after a quiet while")
        finally:
            server.server_close()


# --- the live servers' listener -------------------------------------------------------------------

class ListenerHandOver(unittest.TestCase):
    @staticmethod
    def closed(listener, pairs):
        """The case's socket pairs and its listener closed."""
        for ours, theirs in pairs:
            ours.close()
            theirs.close()
        listener.loop = None
        listener.close()

    def test_a_burst_of_ready_connections_is_handed_over_a_few_a_round(self):
        # 64 connections that sent their hellos were handed over in one round of the loop, and
        # their TLS handshakes held that next round, every player's answer with it, for all of them.
        import bounded_listener
        listener = bounded_listener.BoundedListener(256, lambda entry: None)
        rounds = []  # the callbacks due in the next round
        listener.loop = types.SimpleNamespace(call_soon=lambda callback: rounds.append(callback) or
                                              types.SimpleNamespace(cancel=lambda: None),
                                              call_later=lambda delay, callback: self.fail("the budget ran out"))
        pairs = [socket.socketpair() for _ in range(bounded_listener.HAND_OVER[1])]
        try:
            for ours, theirs in pairs:
                theirs.send(b"\x16")  # a TLS client's first byte
                listener.ready.append((ours, ("127.0.0.1", ours.fileno())))
            handed = []
            listener.hand_over()
            while True:
                handed.append(len(listener.handed))
                listener.handed.clear()
                if not rounds:
                    break
                rounds.pop(0)()
            self.assertEqual(sum(handed), len(pairs))
            self.assertLessEqual(max(handed), bounded_listener.HAND_OVER_A_ROUND)
        finally:
            self.closed(listener, pairs)

    def test_one_users_crowd_of_connections_fills_only_its_share(self):
        import bounded_listener
        stranger, player = 65534, 0
        cases = [  # (name, the held ones: (user, opened), the newcomer's user, which one is let go, or None: refused)
            ("the crowd's waiting one before the player's older one", [(player, False), (stranger, False),
                                                                        (stranger, True), (stranger, True)], player, 1),
            ("the crowd's last come, for a user under its share", [(stranger, True)] * 4, player, 3),
            ("the crowd's own newcomer, all opened", [(stranger, True)] * 4, stranger, None),
            ("a user at its share, all opened", [(player, True), (player, True), (stranger, True), (stranger, True)],
             player, None),
        ]
        for name, held, newcomer, let_go in cases:
            with self.subTest(name):
                listener = bounded_listener.BoundedListener(len(held), lambda entry: None)
                listener.loop = types.SimpleNamespace(call_later=lambda delay, callback: None)
                pairs = [socket.socketpair() for _ in range(len(held) + 1)]
                users = {ours.fileno(): user for (ours, _), (user, _) in zip(pairs, held + [(newcomer, False)])}
                listener.user_of = lambda connection: users[connection.fileno()]
                try:
                    for n, ((ours, _), (user, opened)) in enumerate(zip(pairs, held)):
                        listener.connections[("127.0.0.1", n)] = [ours, float(n), opened, False, user]
                    listener.handed.append((pairs[-1][0], ("127.0.0.1", 99)))
                    listener.waker.send(b"\0")
                    if let_go is None:
                        with self.assertRaises(BlockingIOError):
                            listener.accept()
                        self.assertEqual(len(listener.connections), len(held))
                    else:
                        self.assertEqual(listener.accept()[1], ("127.0.0.1", 99))
                        self.assertNotIn(("127.0.0.1", let_go), listener.connections)
                        self.assertEqual(pairs[let_go][1].recv(1), b"", "the one let go was not shut down")
                finally:
                    self.closed(listener, pairs)


# --- outboxes -------------------------------------------------------------------------------------

# --- what one sender may send ----------------------------------------------------------------------

class Seated:
    """A signed-in connection of the live game or match server that keeps what it is sent (the
    servers send to it directly, without their outboxes) and whose bounds run on a still clock."""

    def __init__(self, proto, number, account):
        self.number, self.account, self.closed, self.sent, self.close_code = number, account, False, [], None
        self.cookies = {proto.game_cookies["device"]: f"dev-{number}", proto.match_cookies["account_id"]: account}
        self.limits = sender_limits.SenderLimits(clock=lambda: 1000.0)

    async def send(self, text):
        self.sent.append(text)  # parsed when looked at: a test counts what the servers parse

    async def close(self, code, reason):
        self.closed, self.close_code = True, code

    def of_type(self, kind):
        return [m for m in map(json.loads, self.sent) if m.get(P.message["type"]) == kind]


class LiveGameScratch(Scratch):
    """The live game server of a scratch world, sending to its connections directly (no outboxes)."""

    def setUp(self):
        super().setUp()
        with contextlib.redirect_stdout(io.StringIO()):
            self.world = live_world.World(types.SimpleNamespace(state=self.folder, sheet=None, code_seed=7))
        self.game = live_game.LiveGame(self.world, live_match.RunningBattles())
        self.game.outboxes = None
        self.numbers = itertools.count(1)  # the connections' numbers

    def tearDown(self):
        self.world.log.file.close()
        super().tearDown()


class SenderBounds(LiveGameScratch):
    """Each connection's bounds on the live game and match servers: a burst of chat lines past the
    sender's bound reaches nobody else (each line answered), ranking requests past theirs are
    refused, messages past the message bound are dropped unread with one log line, and a sender
    going on past it is closed (4002, one log line); the battle chat past its bound reaches nobody."""

    def seated(self, peer, accounts):
        connections = [Seated(P, next(self.numbers), account) for account in accounts]
        if peer is self.game:
            self.game.online.update((ws.account, ws) for ws in connections)
        else:
            peer.connections.extend(connections)
        return connections

    def flood(self, ws, peer, kind, data, count, rid=True):
        async def run():
            for n in range(count):
                envelope = {P.envelope["type"]: kind, P.envelope["data"]: data}
                if rid:
                    envelope[P.envelope["request_id"]] = n + 1
                await peer.receive(ws, json.dumps(envelope))
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(run())

    def logged(self):
        with open(os.path.join(self.folder, "servers.log"), encoding="utf-8") as f:
            return [json.loads(line.split(" ", 1)[1]) for line in f]

    def test_a_senders_bounds_on_the_game_server(self):
        types_, rates = P.game_client_types, sender_limits.RATES
        cases = [("room_chat", "x" * 300, 40, rates["chat"][1]), ("refresh_ranking", 1, 10, rates["ranking"][1])]
        for role, data, count, taken in cases:
            with self.subTest(role):
                sender, other = self.seated(self.game, self.accounts_of(2))
                self.flood(sender, self.game, types_[role], data, count)
                answers = [m[P.message["result"]] for m in sender.of_type(types_[role]) if P.message["request_id"] in m]
                self.assertEqual(answers, [True] * taken + [False] * (count - taken))
                if role == "room_chat":
                    lines = other.of_type(P.type_of("room_chat_line"))
                    self.assertEqual(len(lines), taken)
                    self.assertEqual(len(lines[0][P.message["data"]][P.game_server_keys["room_chat_line"]["text"]]),
                                     server_base.CHAT_LINE_CHARACTERS)
        # Past the message bound: dropped unread (neither parsed nor answered), told as a count;
        # going on, closed.
        sender, = self.seated(self.game, self.accounts_of(1))
        burst = rates["messages"][1]
        parsed = []

        def parse(text, *args, **options):
            parsed.append(text)
            return json_loads(text, *args, **options)
        json_loads = json.loads
        with unittest.mock.patch("json.loads", parse):
            self.flood(sender, self.game, types_["claim_daily_reward"], None, burst + sender_limits.CLOSE_PAST + 10)
        self.assertEqual(len(sender.of_type(types_["claim_daily_reward"])), burst)
        self.assertEqual(sender.of_type(0), [], "a message past the bound was answered")
        self.assertEqual(len(parsed), burst, "a message past the bound was parsed")
        self.assertEqual((sender.closed, sender.close_code), (True, P.close_codes["kicked"]))
        logged = self.logged()
        # The game server's refusals of the three floods as counts: a line at the first, the others
        # counted on (a line a second at most).
        limited = [e for e in logged if "limited" in e]
        self.assertEqual(limited[0], {"limited": {"chat": 1}, "connections": 1})
        self.assertLessEqual(len(limited), 4)
        self.assertTrue(all(set(e) == {"limited", "connections"} for e in limited), limited)
        self.assertEqual([e for e in logged if e.get("closed")], [{"conn": sender.number, "closed": "past its limits"}])
        self.assertEqual(len([e for e in logged if e.get("conn") == sender.number and "got" in e]), burst,
                         "a message past the bound was read")

    def test_a_sender_that_goes_on_past_its_bound_is_closed_whatever_the_bucket_lets_through(self):
        # A sender at some twenty times its rate: the bucket lets one through every twentieth, and
        # the refusals in a row began again from none each time, so such a flood was never closed.
        sender, = self.seated(self.game, self.accounts_of(1))
        now = [1000.0]
        sender.limits = sender_limits.SenderLimits(clock=lambda: now[0])
        rate, burst = sender_limits.RATES["messages"]

        async def run():
            for n in range(burst + 2 * sender_limits.CLOSE_PAST):
                now[0] += 1 / (20 * rate)
                await self.game.receive(sender, json.dumps({P.envelope["type"]: P.game_client_types["guide_done"],
                                                            P.envelope["data"]: 1}))
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(run())
        self.assertEqual((sender.closed, sender.close_code), (True, P.close_codes["kicked"]))
        # One that keeps within its rate after a burst fills its bucket again, and is kept.
        calm, = self.seated(self.game, self.accounts_of(1))
        calm.limits = sender_limits.SenderLimits(clock=lambda: now[0])

        async def calm_run():
            for n in range(30):
                for _ in range(burst + sender_limits.CLOSE_PAST // 20):
                    await self.game.receive(calm, json.dumps({P.envelope["type"]: P.game_client_types["guide_done"],
                                                              P.envelope["data"]: 1}))
                now[0] += burst / rate  # a quiet while: the bucket full again
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(calm_run())
        self.assertFalse(calm.closed)

    def test_the_crowd_takes_its_share_of_the_loop_and_a_player_its_turn_meanwhile(self):
        # Four backed-up senders whose every message costs the loop 10 ms (the clock moves on by
        # that much each), beside a player asking one thing at a time: the crowd's messages take
        # no more than their share of the loop's time, the player's each the next turn.
        cost, extra = 0.01, [0.0]
        clock = lambda: time.perf_counter() + extra[0]  # noqa: E731
        taken, player_waits = [0], []

        async def run():
            turns = sender_limits.Turns(asyncio.get_running_loop(), clock=clock)
            crowd = [types.SimpleNamespace(messages=[None], closed=False) for _ in range(4)]
            start = clock()

            async def backed_up(ws):
                while clock() - start < 0.4:
                    if await turns.take(ws):
                        extra[0] += cost
                        taken[0] += 1

            async def player():
                ws = types.SimpleNamespace(messages=[], closed=False)
                while clock() - start < 0.4:
                    before = taken[0]
                    await turns.take(ws)
                    player_waits.append(taken[0] - before)
                    await asyncio.sleep(0.01)
            await asyncio.gather(player(), *(backed_up(ws) for ws in crowd))
            return clock() - start - extra[0]
        elapsed = asyncio.run(run())  # of the loop's own time, besides the crowd's messages
        share, burst = sender_limits.CROWD_SHARE, sender_limits.CROWD_BURST
        # The crowd's time t within the budget: t <= burst + share x (elapsed + t).
        most = (burst + share * elapsed) / (1 - share) / cost + 4
        self.assertLessEqual(taken[0], most, f"the crowd took {taken[0]} turns of {cost} s in {elapsed:.2f} s")
        self.assertGreater(taken[0], 0)
        self.assertTrue(player_waits and max(player_waits) <= 4, f"the player waited for {player_waits}")

    def test_refusals_are_logged_as_counts_for_the_server(self):
        # 200 senders past their bounds for some seconds: a line each second for the server (it
        # was a line each second for each sender, and the log rotated within a run).
        lines, now = [], [0.0]
        tally = sender_limits.Tally(lines.append, clock=lambda: now[0])
        senders = [types.SimpleNamespace(number=n) for n in range(200)]
        for step in range(250):
            now[0] = step / 100
            for ws in senders:
                tally.add(ws, "messages" if step % 5 else "chat")
        tally.flush()
        self.assertLessEqual(len(lines), 4)
        self.assertEqual(sum(sum(line["limited"].values()) for line in lines), 250 * 200)
        self.assertEqual(max(line["connections"] for line in lines), 200)
        self.assertEqual(sum(line["limited"].get("chat", 0) for line in lines), 50 * 200)

    def test_the_battle_chat_past_its_senders_bound_reaches_nobody(self):
        names = self.accounts_of(2)
        self.world.rooms["R1"] = {"mode": 1, "players": names}
        match = live_match.LiveMatch(self.world, "R1", live_match.presence_times(self.world.proto.sheet), self.game.results)
        match.outboxes = None
        sender, other = self.seated(match, names)
        self.flood(sender, match, P.match_client["battle_chat"]["type"], "gg", 40, rid=False)
        for ws in (sender, other):
            self.assertEqual(len(ws.of_type(P.type_of("match_chat_line"))), sender_limits.RATES["chat"][1])
        match.stop()

    def accounts_of(self, count):
        return [self.world.accounts.guest(f"dev-{len(self.world.accounts.cache)}") for _ in range(count)]

    def test_a_player_waits_for_no_crowd(self):
        # A full server of senders within their bounds, each with messages waiting behind one
        # another, and a player asking one thing at a time: each of the player's requests waited
        # for a message of every other sender. Counted in messages, never in time.
        crowd = self.seated(self.game, [f"P{n}" for n in range(live_game.SIGNED_IN - 1)])
        player, = self.seated(self.game, self.accounts_of(1))
        player.messages = collections.deque()
        taken = [0]  # the crowd's messages answered so far
        for ws in crowd:
            ws.send = lambda text: taken.__setitem__(0, taken[0] + 1) or asyncio.sleep(0)
        types_ = P.game_client_types
        waits = []

        async def sender(ws, count):
            # As websockets reads them: the rest of what the client sent waits in its queue.
            ws.messages = collections.deque(json.dumps({P.envelope["type"]: types_["cancel_matchmaking"],
                                                        P.envelope["request_id"]: n}) for n in range(count))
            while ws.messages:
                text = ws.messages.popleft()
                await asyncio.sleep(0)  # its read, a round of the loop
                await self.game.receive(ws, text)

        async def player_asks():
            await asyncio.sleep(0)
            for n in range(10):
                before, answers = taken[0], len(player.sent)
                await asyncio.sleep(0)
                await self.game.receive(player, json.dumps({P.envelope["type"]: types_["set_display_name"],
                                                            P.envelope["request_id"]: n, P.envelope["data"]: f"P {n}"}))
                self.assertEqual(len(player.sent), answers + 1)
                waits.append(taken[0] - before)

        async def run():
            await asyncio.gather(player_asks(), *(sender(ws, 12) for ws in crowd))
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(run())
        self.assertEqual(len(waits), 10)
        self.assertLessEqual(max(waits), 3, f"the player's requests waited for {waits} of the crowd's messages")
        self.assertEqual(taken[0], 12 * len(crowd), "the crowd was not answered")


class FullServer(LiveGameScratch):
    """Who is let go when SIGNED_IN connections are signed in is no stranger's choice: an account
    that has played (a finished guide, a battle, a friend) or holds a contact is kept before a
    crowd that never has, however chatty, and a newcomer never lets go one standing above it (it
    is refused instead); whoever is let go or refused is told why and may sign in again."""

    def made(self, **account):
        """A kept account (made past the new accounts' window, as a store laid down earlier holds)."""
        with self.world.accounts.change() as changed:
            account_id = self.world.accounts.create(device=device_digest(f"dev-{len(self.world.accounts.cache)}"))
            player = account.pop("player", {})
            changed[account_id].update(account)
            changed[account_id]["player"].update(player)
        return account_id

    def signed_in(self, account_id, heard):
        ws = Seated(P, next(self.numbers), account_id)
        ws.cookies[P.game_cookies["device"]] = f"device-of-{account_id}"
        ws.heard = heard
        self.game.online[account_id] = ws
        return ws

    def sign_in(self, account_id, user=None):
        """The account's new connection (of that local user, where one is given) asks for room: (it
        got in, the connection)."""
        ws = Seated(P, next(self.numbers), account_id)
        ws.cookies[P.game_cookies["device"]] = f"device-of-{account_id}"
        if user is not None:
            ws.user = user
        with contextlib.redirect_stdout(io.StringIO()):
            admitted = asyncio.run(self.game.make_room(ws, account_id))
        if admitted:
            ws.heard = 10.0 ** 9
            self.game.online[account_id] = ws
        return admitted, ws

    def told(self, ws):
        """The error answer's key the connection was told before its close, and its close code."""
        errors = [m[P.message["error_key"]] for m in map(json.loads, ws.sent) if P.message["error_key"] in m]
        return (errors[-1] if errors else None), ws.close_code

    PLAYED = {"a battle fought": {"battles": 1},
              "a battle won": {"wins": 1}, "a friend": {"friends": ["P1"]}, "a contact": {"email": "real@example.org"}}

    def test_a_chatty_crowd_never_lets_go_a_quiet_player_who_has_played(self):
        normal = P.close_codes["normal"]
        for name, played in self.PLAYED.items():
            with self.subTest(name):
                self.game.online.clear()
                # The quiet real player, and a stranger's crowd filling the rest, each heard just now.
                victim = self.signed_in(self.made(**copy.deepcopy(played)), heard=0.0)
                crowd = [self.signed_in(self.made(), heard=1000.0 + n) for n in range(live_game.SIGNED_IN - 1)]
                for n in range(3):
                    admitted, newcomer = self.sign_in(self.made())
                    self.assertTrue(admitted, n)
                    self.assertFalse(victim.closed, f"the quiet player was let go for sign-in {n}")
                    gone = [ws for ws in crowd if ws.closed]
                    self.assertEqual(gone, crowd[:n + 1], "not the quietest of the crowd")
                    self.assertEqual(self.told(gone[-1]), ("server_full_let_go", normal))
                # The one let go signs in again: it gets in, letting the next quietest of the crowd go.
                admitted, again = self.sign_in(crowd[0].account)
                self.assertTrue(admitted, "the one let go was refused")
                self.assertEqual(self.told(crowd[3]), ("server_full_let_go", normal))
                self.assertFalse(victim.closed)
                self.assertEqual(len(self.game.online), live_game.SIGNED_IN)

    def test_a_chatty_crowd_that_has_played_too_cannot_pick_the_quiet_player_who_has(self):
        # The crowd's accounts have each fought a battle (among themselves), and send far more:
        # the quiet player signed in first is kept, and the crowd's own newcomers are refused.
        victim = self.signed_in(self.made(battles=1), heard=0.0)
        crowd = [self.signed_in(self.made(battles=1), heard=1000.0 + n)
                 for n in range(live_game.SIGNED_IN - 1)]
        for n in range(3):
            admitted, newcomer = self.sign_in(self.made(battles=1))
            self.assertFalse(admitted, n)
            self.assertEqual(self.told(newcomer), ("server_full", P.close_codes["normal"]))
        self.assertFalse(victim.closed or any(ws.closed for ws in crowd))
        # One standing above them all (a contact) makes room by letting the last come go, never
        # the quiet one who came first.
        for n in range(3):
            admitted, _ = self.sign_in(self.made(email=f"real-{n}@example.org"))
            self.assertTrue(admitted, n)
            self.assertFalse(victim.closed, f"the quiet player was let go for contact {n}")
            self.assertEqual([ws for ws in crowd if ws.closed], crowd[len(crowd) - n - 1:])

    def test_a_newcomer_never_lets_go_one_standing_above_it_and_is_told_why(self):
        normal = P.close_codes["normal"]
        online = [self.signed_in(self.made(battles=1), heard=float(n))
                  for n in range(live_game.SIGNED_IN)]
        admitted, newcomer = self.sign_in(self.made())
        self.assertFalse(admitted)
        self.assertEqual(self.told(newcomer), ("server_full", normal))
        self.assertFalse(any(ws.closed for ws in online))
        # One that has played as well is refused too: among players who have played the first
        # come is kept, so a chatty crowd of them cannot pick whom to let go. An account with a
        # contact lets the last come of those that have only played go.
        admitted, played = self.sign_in(self.made(friends=["P1"]))
        self.assertFalse(admitted)
        self.assertEqual(self.told(played), ("server_full", normal))
        self.assertFalse(any(ws.closed for ws in online))
        admitted, _ = self.sign_in(self.made(email="real@example.org"))
        self.assertTrue(admitted)
        self.assertEqual([ws for ws in online if ws.closed], online[-1:])
        self.assertEqual(self.told(online[-1]), ("server_full_let_go", normal))
        texts = {t["key"]: t for t in P.sheet["localisation"]["texts"]}
        for key in ("server_full", "server_full_let_go"):
            self.assertTrue(texts[key]["en"] and texts[key]["zh-Hans"], key)

    def test_a_battle_fought_counts_on_the_account(self):
        player = self.made()
        self.assertFalse(accounts_module.has_played(self.world.accounts.account(player)))
        self.game.actions.battle_result(player, False, 2, 0, 0)
        self.assertEqual(self.world.accounts.account(player)["battles"], 1)
        self.assertTrue(accounts_module.has_played(self.world.accounts.account(player)))


class StoppedBattles(LiveGameScratch):
    """A battle the servers' stop (or crash) left running, as the next start finds it in the store:
    each player not yet paid is told at its next sign-in (the record names the battle, its rejoin
    is refused with the outcome, once), and the rooms' numbers go on from the store's."""

    def setUp(self):
        super().setUp()
        self.scratch = self.folder  # removed with every case's folder in it

    def tearDown(self):
        super().tearDown()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def guests(self, count):
        return [self.world.accounts.guest(f"dev-{len(self.world.accounts.cache)}") for _ in range(count)]

    def restart(self):
        """The servers end where they stand (every change is in the store), and start again."""
        self.world.accounts.close()
        self.world.log.file.close()
        with contextlib.redirect_stdout(io.StringIO()):
            self.world = live_world.World(types.SimpleNamespace(state=self.folder, sheet=None, code_seed=7))
            self.game = live_game.LiveGame(self.world, live_match.RunningBattles())
            self.game.results.settle_stopped()
        self.game.outboxes = None

    def told(self, account_id):
        """What the account's next sign-in is told: (the battle its record names, the rejoin's text)."""
        record = self.game.player_record(account_id).get(P.records["player"]["rejoin_battle_id"])
        if record is None:
            return None, None
        ws = Seated(P, next(self.numbers), account_id)
        self.game.online[account_id] = ws
        kind = P.game_client_types["rejoin_battle"]
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(self.game.receive(ws, json.dumps({P.envelope["type"]: kind, P.envelope["request_id"]: 1,
                                                          P.envelope["data"]: record})))
        del self.game.online[account_id]
        answer, = ws.of_type(kind)
        return record, answer.get(P.message["error_key"])

    def counted(self, account_id):
        account = self.world.accounts.account(account_id)
        return account.get("battles", 0), account["player"].get("experience", 0)

    def pay(self, account_id, won):
        paid = game_content.results(P.sheet)["win" if won else "loss"]
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(self.game.results.keep(account_id, won, paid["experience"], paid["coins"], paid["rank_points"]))

    def test_a_battle_the_stop_cut_is_told_once_to_each_player_not_paid(self):
        loss = game_content.results(P.sheet)["loss"]["experience"]
        cases = [
            # (name, what came before the stop, each player's telling, each player's count after it)
            ("running", lambda a, b: None, [("battle_cut_short",), ("battle_cut_short",)], [(0, 0), (0, 0)]),
            ("decided, the winner paid", lambda a, b: (self.game.results.decided("R1", {a: True, b: False}),
                                                      self.pay(a, True)),
             [(None,), ("battle_decided_lost",)], [(1, game_content.results(P.sheet)["win"]["experience"]), (1, loss)]),
            ("over", lambda a, b: (self.game.results.decided("R1", {a: True, b: False}), self.pay(a, True),
                                   self.pay(b, False), self.world.forget_room("R1")),
             [(None,), (None,)], None),
        ]
        for name, before, telling, counts in cases:
            with self.subTest(name):
                self.folder = tempfile.mkdtemp(dir=self.scratch)  # a state folder of its own
                self.restart()
                a, b = self.guests(2)
                self.world.pair(f"R{next(self.world.room_numbers)}", [a, b], mode=1)
                before(a, b)
                was = [self.counted(a), self.counted(b)]
                self.restart()
                told = [self.told(a), self.told(b)]
                self.assertEqual([t[1:] for t in told], telling)
                self.assertEqual({t[0] for t in told if t[1]}, {"R1"} if any(t[0] for t in telling) else set())
                self.assertEqual([self.counted(a), self.counted(b)], counts or was)
                # Told once: neither the next sign-in nor the next start tells it again or pays again.
                self.assertEqual([self.told(a), self.told(b)], [(None, None)] * 2)
                self.restart()
                self.assertEqual([self.told(a), self.told(b)], [(None, None)] * 2)
                self.assertEqual([self.counted(a), self.counted(b)], counts or was)

    def test_a_start_stopped_amid_its_telling_pays_nothing_twice(self):
        a, b = self.guests(2)
        self.world.pair("R1", [a, b], mode=1)
        self.game.results.decided("R1", {a: True, b: False})
        left = self.world.accounts.kept_value(live_world.RUNNING_KEY)
        self.restart()
        paid = [self.counted(a), self.counted(b)]
        self.assertEqual([p[0] for p in paid], [1, 1])
        # The start that told them stopped before it forgot the battle: the next one finds it again.
        self.world.accounts.keep_value(live_world.RUNNING_KEY, left)
        self.restart()
        self.assertEqual([self.counted(a), self.counted(b)], paid)
        self.assertEqual([self.told(a)[1], self.told(b)[1]], ["battle_decided_won", "battle_decided_lost"])

    def test_kept_values_the_servers_cannot_read_start_them_as_an_earlier_store_would(self):
        a, b = self.guests(2)
        for name, number, running in [("no JSON", "{", "{"), ("of another kind", True, ["R1"]),
                                      ("below 1", 0, {"R1": "P1"}), ("players no list", -3, {"R1": {"players": "P1"}}),
                                      ("players not all ids", 2.5, {"R1": {"players": [7, None]}})]:
            with self.subTest(name):
                write = self.world.accounts.store.write
                write({}, meta={live_world.NEXT_ROOM_KEY: number if isinstance(number, str) else json.dumps(number),
                                live_world.RUNNING_KEY: running if isinstance(running, str) else json.dumps(running)})
                self.restart()
                self.assertEqual(next(self.world.room_numbers), 1)
                self.assertEqual([self.told(a), self.told(b)], [(None, None)] * 2)

    def test_the_rooms_numbers_go_on_after_a_restart(self):
        self.assertEqual([next(self.world.room_numbers) for _ in range(3)], [1, 2, 3])
        self.restart()
        self.assertEqual(next(self.world.room_numbers), 4)
        # A store of an earlier version keeps no number: its rooms begin at 1.
        self.world.accounts.store.db.execute("DELETE FROM meta WHERE key = ?", (live_world.NEXT_ROOM_KEY,))
        self.restart()
        self.assertEqual(next(self.world.room_numbers), 1)
        # The search's pairing and a custom room both take the kept numbers.
        a, b, c = self.guests(3)
        with contextlib.redirect_stdout(io.StringIO()):
            room = asyncio.run(self.game.custom_rooms.create(c))
        self.restart()
        with contextlib.redirect_stdout(io.StringIO()):
            asyncio.run(self.game.pair(f"R{next(self.world.room_numbers)}", [a, b], mode=1))
        self.assertEqual((room, sorted(self.world.rooms)), ("R2", ["R3"]))


class Strangers(LiveGameScratch):
    """What a stranger's crowd of local clients cannot do to a player: standing comes only from
    what the servers saw, a code asked by a device is spent by no other device's guesses, new
    guests are bounded by what they cost (never refused), and a crowd's friend requests and
    signed-in connections fill only their local user's share."""

    STRANGER, PLAYER, OTHER = 65534, 0, 1000  # local users (uids) the fake look-up gives

    def test_standing_counts_only_what_the_servers_saw(self):
        cases = [  # (what the account holds, whether it has played)
            ("a new guest", {}, False),
            ("a finished guide claimed by its device (109)", {"player": {"guides_done": [1001, 1002, 1003]}}, False),
            ("any guide id claimed", {"player": {"guides_done": [1]}}, False),
            ("an online battle fought", {"battles": 1}, True),
            ("a battle won", {"wins": 1}, True),
            ("a friend", {"friends": ["P1"]}, True),
            ("a store of before battles were counted: the experience they paid", {"player": {"experience": 2}}, True),
            ("a store of before battles were counted: rank points", {"player": {"rank_points": 10}}, True),
            ("a claimed guide beside a battle fought", {"battles": 2, "player": {"guides_done": [1001]}}, True),
        ]
        accounts = self.world.accounts
        for name, held, played in cases:
            with self.subTest(name):
                with accounts.change() as changed:
                    account_id = accounts.create(device=device_digest(f"dev-{name}"))
                    player = dict(held).pop("player", {})
                    changed[account_id].update({k: v for k, v in held.items() if k != "player"})
                    changed[account_id]["player"].update(player)
                self.assertEqual(accounts_module.has_played(accounts.account(account_id)), played)
                self.assertEqual(self.game.standing(account_id), (False, played))
        # The guide message itself gives a guest no standing, though the guide is kept for the game.
        guest = accounts.guest("dev-claimer")
        self.assertTrue(self.game.actions.guide_done(guest, 1001).ok)
        self.assertEqual(accounts.player(guest)["guides_done"], [1001])
        self.assertEqual(self.game.standing(guest), (False, False))

    def test_a_code_asked_by_a_device_is_spent_by_no_other_devices_guesses(self):
        accounts = self.world.accounts
        holder, _ = SignIn.registered(self, accounts, "held@example.org", "pw", "dev-holder")

        def asked(contact, device):
            return accounts.new_code("email", contact, accounts.code_requester("email", contact, "", device))

        def registered(contact, code, device):
            return accounts.register("email", contact, "pw", code, device,
                                     accounts.code_requester("email", contact, "", device))

        def reset(contact, code, device):
            return accounts.reset_password("email", contact, "pw-2", code,
                                           accounts.code_requester("email", contact, "", device), device)
        wrong = lambda code: "000000" if code != "000000" else "111111"  # noqa: E731
        cases = [  # (name, contact, the owner's device ("" an older form's), the form, whether the owner's code holds)
            ("a registration's code, asked by the owner's device", "new@example.org", "dev-owner", registered, True),
            ("a registration's code, asked by an older form", "old@example.org", "", registered, False),
            ("a reset's code of a held contact, asked by the owner's device", "held@example.org", "dev-holder", reset, True),
        ]
        for name, contact, device, form, holds in cases:
            with self.subTest(name):
                code = asked(contact, device)
                # Five wrong codes, each from a made-up device of the stranger's.
                answers = [form(contact, wrong(code), f"dev-made-up-{name}-{n}")[1] for n in range(accounts_module.CODE_TRIES)]
                self.assertEqual(answers, ["code_wrong"] * accounts_module.CODE_TRIES)
                if device:
                    # The right code from another device is not its code either.
                    self.assertEqual(form(contact, code, "dev-another")[1], "code_wrong")
                account_id, answer = form(contact, code, device or "dev-owner-old")
                self.assertEqual(account_id is not None, holds, answer)
        self.assertEqual(accounts.by_contact("email", "held@example.org"), holder)
        # A device's codes asked without a session are bounded per local user: a flood of made-up
        # devices of one user forgets only its own oldest.
        mine = accounts.new_code("email", "mine@example.org", accounts.code_requester("email", "mine@example.org", "", "dev-me"),
                                 user=self.PLAYER)
        for n in range(accounts_module.OPEN_CODES + 5):
            accounts.new_code("email", f"flood-{n}@example.org", ("device", f"d{n}"), user=self.STRANGER)
        self.assertIsNotNone(registered("mine@example.org", mine, "dev-me")[0])

    def test_one_users_wrong_codes_lock_no_other_users_checks_of_a_held_contact(self):
        accounts = self.world.accounts
        accounts.clock = self.clock
        SignIn.registered(self, accounts, "held@example.org", "pw", "dev-holder")
        self.clock.now += accounts.code_interval
        code = accounts.new_code("email", "held@example.org")  # an older form's: no device, no session
        wrong = "000000" if code != "000000" else "111111"
        answers = [accounts.reset_password("email", "held@example.org", "pw-2", wrong, None, f"dev-made-up-{n}",
                                           user=self.STRANGER)[1] for n in range(accounts_module.CONTACT_FAILURES)]
        self.assertEqual(answers[-1], "code_locked_3600")
        # The stranger's user is locked out of the contact; the holder, on a new device of its own
        # user, gets a new code and resets its password.
        self.assertEqual(accounts.reset_password("email", "held@example.org", "pw-2", wrong, None, "dev-more",
                                                 user=self.STRANGER)[1], answers[-1])
        requester = accounts.code_requester("email", "held@example.org", "", "dev-holders-new")
        self.clock.now += accounts.code_interval
        mine = accounts.new_code("email", "held@example.org", requester, user=self.PLAYER)
        self.assertIsNotNone(accounts.reset_password("email", "held@example.org", "pw-2", mine, requester, "dev-holders-new",
                                                     user=self.PLAYER)[0])

    def test_older_forms_without_the_device_are_still_taken(self):
        web = live_web.LiveWeb(self.world, "wss://127.0.0.1:1/", "/api")
        for role in ("request_email_code", "request_phone_code"):
            with self.subTest(role):
                form = P.form_roles[role]
                fields = [(f["key"], form["request"] if f["role"] == "type" else "") for f in form["fields"]]
                self.assertEqual([f["key"] for f in form["fields"]][-1], P.game_cookies["device"])
                self.assertEqual(web.form_of(fields), form)
                self.assertEqual(web.form_of(fields[:-1]), form, "the form of a game that names no device")
                self.assertIsNone(web.form_of(fields[:-2]))
        self.assertIsNone(web.form_of([(k, v) for k, v in live_form_fields("login")][:-1]), "a form's own field is no option")

    def test_a_crowd_of_unplayed_guests_never_refuses_a_new_guest_and_forgets_its_own_first(self):
        accounts = self.world.accounts
        accounts.unplayed_kept = 200
        in_use = set()
        accounts.in_use = lambda account_id: account_id in in_use
        # The player's earlier guests: one signed in, one who has played, one with a contact, one unplayed.
        player_online = accounts.guest("dev-player-online", maker=self.PLAYER)
        in_use.add(player_online)
        player_played = accounts.guest("dev-player-played", maker=self.PLAYER)
        self.game.actions.battle_result(player_played, False, 2, 0, 0)
        registered, _ = accounts.register("email", "p@example.org", "pw", accounts.new_code("email", "p@example.org"),
                                          "dev-player-contact")
        player_unplayed = accounts.guest("dev-player-unplayed", maker=self.PLAYER)
        # 250 of a stranger's new guests, the first of them signed in still.
        crowd = [accounts.guest(f"dev-crowd-{n}", maker=self.STRANGER) for n in range(3)]
        in_use.update(crowd)
        crowd += [accounts.guest(f"dev-crowd-{n}", maker=self.STRANGER) for n in range(3, 260)]
        self.assertTrue(all(crowd), "a new guest was refused")
        kept = [a for a in crowd if a in accounts.cache]
        unplayed = [a for a in accounts.cache if accounts_module.unplayed_guest(accounts.account(a))]
        self.assertEqual(len(unplayed), 200)
        self.assertEqual(kept[:3], crowd[:3], "a signed-in guest was forgotten")
        self.assertEqual(kept[3:], crowd[-(200 - 5):], "not the oldest unseen of the crowd")
        for account_id in (player_online, player_played, registered, player_unplayed):
            self.assertIn(account_id, accounts.cache)
        # A real new guest of another user gets in too; past the bound with the crowd's all in use,
        # the player's own oldest unseen unplayed one goes.
        in_use.update(kept)
        newcomer = accounts.guest("dev-newcomer", maker=self.OTHER)
        self.assertIn(newcomer, accounts.cache)
        self.assertNotIn(player_unplayed, accounts.cache)
        # Forgotten in the store as well: its device is a new guest after a restart, the others kept.
        forgotten = crowd[3]
        accounts.close()
        again = Accounts(self.folder, report=self.reports.append, clock=self.clock)
        self.assertNotIn(forgotten, again.cache)
        self.assertEqual(again.guest("dev-crowd-0"), crowd[0])
        self.assertEqual(again.guest("dev-player-played"), player_played)
        self.assertNotEqual(again.guest("dev-crowd-3"), forgotten)
        again.close()
        self.world.accounts = Accounts(self.folder, report=self.reports.append, clock=self.clock)

    def requesters(self, count, user, **held):
        made = []
        for n in range(count):
            account_id = self.world.accounts.guest(f"dev-{user}-{len(self.world.accounts.cache)}-{n}", maker=user)
            if held:
                with self.world.accounts.change() as changed:
                    changed[account_id].update(copy.deepcopy(held))
            made.append(account_id)
        return made

    def test_a_strangers_friend_requests_leave_room_for_a_real_friend(self):
        kept = RULES["friend_requests_kept"]
        users = {}
        self.game.actions.user = lambda account_id: users.get(account_id)
        victim = self.world.accounts.guest("dev-victim")

        def ask(requesters, user):
            users.update((r, user) for r in requesters)
            return [self.game.actions.request_friend(r, {"pid": victim}).error for r in requesters]

        def held():
            return list(self.world.accounts.account(victim)["friend_requests"])
        cases = [  # (name, the friend's user, what the friend holds, the stranger's requests left)
            ("a friend who has played, of another user", self.PLAYER, {"battles": 3}, kept - 1),
            ("a friend with a contact, of the stranger's own user", self.STRANGER, {"email": "f@example.org"}, kept - 1),
            ("a new guest of another user", self.OTHER, {}, kept - 1),
        ]
        for name, user, friend_holds, left in cases:
            with self.subTest(name):
                with self.world.accounts.change() as changed:
                    changed[victim]["friend_requests"], changed[victim]["friend_request_users"] = {}, {}
                crowd = self.requesters(kept, self.STRANGER)
                self.assertEqual(ask(crowd, self.STRANGER), [None] * kept)
                # More of the stranger's own, standing as low, are refused.
                self.assertEqual(ask(self.requesters(2, self.STRANGER), self.STRANGER), ["friend_requests_full"] * 2)
                friend, = self.requesters(1, user, **friend_holds)
                self.assertEqual(ask([friend], user), [None])
                self.assertIn(friend, held())
                self.assertEqual(sum(1 for r in held() if r in crowd), left)
                self.assertNotIn(crowd[-1], held(), "not the newest of the stranger's")
        # The stranger's crowd, past its share, cannot take back the room of the user it crowds.
        self.assertEqual(ask(self.requesters(1, self.STRANGER, battles=9), self.STRANGER), [None])
        self.assertEqual(sum(1 for r in held() if users.get(r) == self.OTHER), 1)

    def test_one_users_crowd_fills_only_its_share_of_the_signed_in_connections(self):
        full = FullServer.signed_in

        def signed_in(account_id, user, heard):
            ws = full(self, account_id, heard)
            ws.user = user
            return ws

        sign_in = lambda account_id, user: FullServer.sign_in(self, account_id, user)  # noqa: E731
        made = lambda **held: FullServer.made(self, **held)  # noqa: E731
        # A stranger's crowd that has played (battles among itself) fills the server.
        crowd = [signed_in(made(battles=1), self.STRANGER, heard=float(n)) for n in range(live_game.SIGNED_IN)]
        cases = [  # (name, the newcomer's user, what it holds, whether it gets in)
            ("a new guest of another user", self.PLAYER, {}, True),
            ("a returning player of another user", self.OTHER, {"battles": 4}, True),
            ("a contact account of another user", self.PLAYER, {"email": "real@example.org"}, True),
            ("the crowd's own newcomer, standing level", self.STRANGER, {"battles": 1}, False),
        ]
        for name, user, held, admitted in cases:
            with self.subTest(name):
                got_in, ws = sign_in(made(**held), user)
                self.assertEqual(got_in, admitted)
                if not admitted:
                    self.assertEqual(FullServer.told(self, ws), ("server_full", P.close_codes["normal"]))
        gone = [ws for ws in crowd if ws.closed]
        self.assertEqual(gone, crowd[-3:], "not the crowd's last come")
        self.assertEqual(FullServer.told(self, gone[0]), ("server_full_let_go", P.close_codes["normal"]))
        self.assertEqual(len(self.game.online), live_game.SIGNED_IN)
        # A crowd fighting battles among itself, every one of it in a running battle: another
        # user's new guest still gets in, and one of the crowd's makes room; the crowd's own
        # newcomer does not.
        fighting = {ws.account for ws in crowd if not ws.closed}
        self.game.battles.running_room_of = lambda account_id: "R1" if account_id in fighting else None
        got_in, _ = sign_in(made(), self.OTHER)
        self.assertTrue(got_in, "a new guest was kept out by a crowd in battles")
        self.assertEqual(len([ws for ws in crowd if ws.closed]), 4)
        got_in, _ = sign_in(made(battles=1), self.STRANGER)
        self.assertFalse(got_in)


def live_form_fields(role):
    form = P.form_roles[role]
    return [(f["key"], form["request"] if f["role"] == "type" else "") for f in form["fields"]]


class LocalUsers(unittest.TestCase):
    """The local user of a loopback connection, from the kernel's table of sockets."""

    def test_a_tables_addresses_and_its_uid(self):
        cases = [  # (the table's address, (address, port))
            ("0100007F:1F90", ("127.0.0.1", 8080)),
            ("00000000000000000000000001000000:0016", ("::1", 22)),
            ("0000000000000000FFFF00000100007F:D431", ("127.0.0.1", 54321)),
            ("7F:1", None), ("zz:1", None), ("0100007F:x", None),
        ]
        for text, expected in cases:
            with self.subTest(text):
                got = local_users.proc_address(text)
                self.assertEqual(got and (str(got[0]), got[1]), expected)
        table = ["  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode",
                 "   0: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1",
                 "   1: 0100007F:D431 0100007F:1F90 01 00000000:00000000 00:00000000 00000000 65534        0 2",
                 "   2: 0100007F:1F90 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 3"]
        server = local_users.normal(("127.0.0.1", 8080))
        self.assertEqual(local_users.uid_in_table(table, local_users.normal(("127.0.0.1", 54321)), server), 65534)
        self.assertIsNone(local_users.uid_in_table(table, local_users.normal(("127.0.0.1", 1)), server))
        wide = ["  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
                "tm->when retrnsmt   uid  timeout inode",
                "   0: 0000000000000000FFFF00000100007F:D431 0000000000000000FFFF00000100007F:1F90 01 00000000:00000000 "
                "00:00000000 00000000  1000        0 4"]
        self.assertEqual(local_users.uid_in_table(wide, local_users.normal(("::ffff:127.0.0.1", 54321)), server, True), 1000)
        self.assertIsNone(local_users.user_of_addresses(None, None))

    def test_the_table_answers_where_the_kernel_cannot_be_asked(self):
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen()
            client = socket.create_connection(listener.getsockname())
            server, _ = listener.accept()
            with client, server, unittest.mock.patch.object(local_users, "diagnosed_user", side_effect=OSError):
                self.assertEqual(local_users.user_of(server), os.getuid())

    def test_a_connection_is_its_clients_user(self):
        for family, host in ((socket.AF_INET, "127.0.0.1"), (socket.AF_INET6, "::1")):
            with self.subTest(host), socket.socket(family) as listener:
                listener.bind((host, 0))
                listener.listen()
                client = socket.create_connection(listener.getsockname()[:2])
                server, _ = listener.accept()
                with client, server:
                    self.assertEqual(local_users.user_of(server), os.getuid())
        first, second = socket.socketpair()
        with first, second:
            self.assertEqual(local_users.user_of(first), os.getuid())

    def test_a_connection_of_another_user_is_that_users(self):
        runner = stranger_runner()
        if runner is None:
            print("skipped: a client of another local user needs root and setpriv")
            return
        with socket.socket() as listener:
            listener.bind(("127.0.0.1", 0))
            listener.listen()
            port = listener.getsockname()[1]
            client = subprocess.Popen(runner + [sys.executable, "-c", f"import socket,time; s=socket.create_connection(('127.0.0.1', {port})); s.recv(1)"])
            try:
                listener.settimeout(LIMIT)
                server, _ = listener.accept()
                with server:
                    self.assertEqual(local_users.user_of(server), NOBODY_UID)
                    server.sendall(b"x")
            finally:
                client.wait(LIMIT)


NOBODY_UID = 65534


def stranger_runner():
    """The command prefix that runs a process as nobody, or None where this cannot."""
    import shutil as which
    if os.getuid() != 0 or not which.which("setpriv"):
        return None
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


class FakeConnection:
    """A connection of an outbox: `stuck` makes every send wait for good (a client that does not
    read), `closing_stuck` the close too; `stepping`: a send takes one turn of the loop (a client
    that reads); `backed_up`: its writing is paused (what was sent fills its buffers); `lost`: the
    client goes as its close frame goes out."""

    def __init__(self, stuck=False, closing_stuck=False, stepping=False, backed_up=False, lost=False):
        self.stuck, self.closing_stuck, self.stepping, self.lost = stuck, closing_stuck, stepping, lost
        self.sent, self.closed, self.aborted = [], None, False
        self.transport = types.SimpleNamespace(abort=lambda: setattr(self, "aborted", True))
        self.close_timeout, self.backed_up = None, backed_up

    async def send(self, text):
        if self.stuck:
            await asyncio.get_running_loop().create_future()
        if self.stepping:
            await asyncio.sleep(0)
        self.sent.append(text)

    async def close(self, code, reason):
        if self.closing_stuck:
            await asyncio.get_running_loop().create_future()
        if self.lost:
            # The client went as the close frame went out: websockets' close says so.
            raise websockets.ConnectionClosedError(None, None)
        self.closed = code


class Outboxes(unittest.TestCase):
    """A connection's queue: sent in order, its close after them; a client that does not read is
    dropped when the queue passes its bound (at once) or a send passes its deadline, and told;
    the stop's close drops what is queued and cuts off a client that does not take the close."""

    def run_box(self, connection, steps, **limits):
        drops = []

        async def run():
            box = outbox.Outbox(connection, drops.append, **limits)
            await steps(box)
            await asyncio.wait([box.task], timeout=LIMIT)  # the box's task ends with its close or drop
        asyncio.run(run())
        return drops

    def test_the_queue_goes_in_order_and_its_close_after_it(self):
        connection = FakeConnection()

        async def steps(box):
            for text in ("a", "b", "c"):
                box.put(text)
            box.close(4004)
        self.assertEqual(self.run_box(connection, steps), [])
        self.assertEqual((connection.sent, connection.closed, connection.aborted), (["a", "b", "c"], 4004, False))

    def test_a_client_that_does_not_read_is_dropped_by_the_bound_or_the_deadline(self):
        for name, put, limits, drop in (("bound", ["x" * 6, "y" * 6], {"limit": 10}, "unread"),
                                        ("deadline", ["x"], {"deadline": 0.01}, "deadline")):
            with self.subTest(name):
                connection = FakeConnection(stuck=True)

                async def steps(box):
                    for text in put:
                        box.put(text)
                    await asyncio.sleep(0)
                self.assertEqual(self.run_box(connection, steps, **limits), [drop])
                self.assertTrue(connection.aborted)

    def test_the_stop_cuts_off_a_client_that_takes_neither_its_messages_nor_the_close(self):
        connection = FakeConnection(stuck=True, closing_stuck=True)

        async def steps(box):
            box.put("x")
            await asyncio.sleep(0)
            await box.shut(1000)
        self.assertEqual(self.run_box(connection, steps, close_deadline=0.01), [])
        self.assertEqual((connection.sent, connection.aborted), ([], True))

    def test_the_stop_sends_nothing_more_of_the_queue_whenever_it_comes(self):
        # A send that completes as the stop comes (the stop's cancel is then lost in the send's
        # wait) had the queue's rest sent, and the stop waited for a message that never came.
        for turns in range(6):
            with self.subTest(turns=turns):
                connection = FakeConnection(stepping=True)

                async def steps(box):
                    for n in range(1000):
                        box.put(str(n))
                    for _ in range(turns):
                        await asyncio.sleep(0)
                    sent = len(connection.sent)
                    shut = asyncio.ensure_future(box.shut(1000))
                    try:
                        for _ in range(10000):  # turns of the loop: the stop takes a few
                            if shut.done():
                                break
                            await asyncio.sleep(0)
                            self.assertLessEqual(len(connection.sent), sent + 1, "the stop sent on from the queue")
                        self.assertTrue(shut.done(), "the stop did not end")
                    finally:
                        box.stop()  # a failed stop's task ends too
                self.run_box(connection, steps)
                self.assertEqual((connection.closed, connection.aborted), (1000, False))

    def test_a_client_lost_as_it_is_closed_fails_neither_the_stop_nor_a_close(self):
        # The stop's close of such a connection raised out of the servers' stop (status 1).
        for name in ("stop", "close"):
            with self.subTest(name):
                connection = FakeConnection(lost=True)
                failures = []

                async def steps(box):
                    asyncio.get_running_loop().set_exception_handler(lambda loop, context: failures.append(context))
                    if name == "stop":
                        await box.shut(1000)
                    else:
                        box.close(4003)
                        await asyncio.sleep(0)
                        box.stop()
                self.run_box(connection, steps)
                self.assertEqual(failures, [])
                self.assertEqual((connection.closed, connection.aborted), (None, False))

    def test_the_stop_cuts_off_at_once_a_client_that_has_not_taken_what_was_sent(self):
        connection = FakeConnection(backed_up=True)

        async def steps(box):
            await box.shut(1000)
        self.run_box(connection, steps)
        self.assertEqual((connection.closed, connection.aborted), (None, True))


if __name__ == "__main__":
    unittest.main(verbosity=2)
