"""The local servers' kept accounts: one SQLite store, "accounts.sqlite" in the state folder (mode
0600 in its 0700 folder, write-ahead log, every commit flushed to the disk), one row an account:
its id, the columns the sign-in looks accounts up by (the device digest, the e-mail address, the
phone number and, for a guest account, its device digest, unique: one guest account a device) and
the account itself as one JSON record. A change of accounts is one transaction over their rows.

A store that does not read as a store of accounts is set aside (renamed beside itself, never
overwriting a file there, its write-ahead log with it) with one line, and the servers start with
no accounts. A damaged account alone (a record of no JSON or not of this shape, a player record
value not of the kind the sheet's player record gives its role, a cell of no UTF-8, columns
unlike its record) is kept beside the store in "accounts.sqlite.damaged-rows" (one
JSON line a row) and taken out of it, with one line; every other account plays on. The meta
table holds the next number (an earlier version's window of new accounts there is left unread) and
the servers' own values (the next room's number, the battles running; one JSON value a key, none in
an earlier version's store).
An earlier version's state file, "accounts.json", is taken over once when there is no store yet
(the players keep their accounts; a damaged one is set aside as before) and then kept as
"accounts.json.taken-over".

    {"device": digest or "", "email": text, "phone": text, "password": null | {"salt", "hash"},
     "tokens": [digests], "devices": [digests of the devices that signed in], "player": {record role: value}, "friends": [account ids],
     "friend_requests": {requester id: requester id}, "daily_claims": N,
     "chests": [{"kind": chest id or 0, "start": text}], "chests_won": N,
     "gifts": {gift id: {"from": account id, "coins": N}}, "gift_number": N, "gifts_left": N,
     "gift_day": "YYYY-MM-DD", "wins": N, "battles": N, "reports": N}

Sections: the shape of an account; the store; the earlier state file; setting a file aside.
"""
import hashlib
import json
import os
import re
import sqlite3

STORE = "accounts.sqlite"
EARLIER_STATE = "accounts.json"
TAKEN_OVER = ".taken-over"  # the earlier state file's suffix once its accounts are in the store
TABLES = {  # the store's tables, as SQLite keeps their statements
    "meta": "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
    "accounts": "CREATE TABLE accounts (id TEXT PRIMARY KEY, device TEXT NOT NULL, email TEXT NOT NULL, "
                "phone TEXT NOT NULL, guest_device TEXT UNIQUE, record TEXT NOT NULL)",
}
INDEXES = ("CREATE INDEX IF NOT EXISTS accounts_by_email ON accounts (email) WHERE email != ''",
           "CREATE INDEX IF NOT EXISTS accounts_by_phone ON accounts (phone) WHERE phone != ''")
COLUMNS = ("id", "device", "email", "phone", "guest_device", "record")  # of the accounts table, in its order
DAMAGED_ROWS = ".damaged-rows"  # the suffix of the file beside the store that keeps its damaged rows
UPSERT = ("INSERT INTO accounts (id, device, email, phone, guest_device, record) VALUES (?, ?, ?, ?, ?, ?) "
          "ON CONFLICT (id) DO UPDATE SET device = excluded.device, email = excluded.email, phone = excluded.phone, "
          "guest_device = excluded.guest_device, record = excluded.record")


# --- the shape of an account ----------------------------------------------------------------------
def is_count(value):
    return isinstance(value, int) and not isinstance(value, bool) and value >= 0


def is_whole(value):
    return isinstance(value, int) and not isinstance(value, bool)


# What a kept player record's value of each kind (the `value` of the sheet's player record) is
# (a unit map also none: the upgrade of accounts.py gives a player its new account's units).
KINDS = {
    "text": lambda v: isinstance(v, str),
    "int": is_whole,
    "bool": lambda v: isinstance(v, bool),
    "typed array of int": lambda v: isinstance(v, list) and all(is_whole(x) for x in v),
    "typed map int to unit record": lambda v: v is None or isinstance(v, dict) and all(
        isinstance(u, dict) and is_whole(u.get("id")) and is_whole(u.get("level", 0)) for u in v.values()),
}


def player_problem(player, kinds):
    """The first role of the player record whose value is not of its kind (`kinds`: {role: the
    sheet's kind of its value}; a role of another kind, or of none, is not checked), or None."""
    return next((role for role, value in player.items() if role in kinds and kinds[role] in KINDS and
                 not KINDS[kinds[role]](value)), None)


def account_problem(account_id, account, next_number, kinds=None):
    """What makes one kept account unusable, or None (`kinds`: the player record's, player_problem)."""
    where = f"account {account_id[:40]!r}"
    texts = ("device", "email", "phone")
    if not isinstance(account, dict):
        return f"{where} is no object"
    if any(not isinstance(account.get(k), str) for k in texts):
        return f"{where} lacks a text of {', '.join(texts)}"
    password = account.get("password")
    if password is not None and not (isinstance(password, dict) and isinstance(password.get("salt"), str) and
                                     re.fullmatch(r"[0-9a-f]{32}", password["salt"]) and
                                     isinstance(password.get("hash"), str)):
        return f"{where} has a password that is neither null nor a salt and hash"
    tokens = account.get("tokens")
    if not isinstance(tokens, list) or any(not isinstance(t, str) for t in tokens):
        return f"{where} has no list of token digests"
    devices = account.get("devices", [])
    if not isinstance(devices, list) or any(not isinstance(d, str) for d in devices):
        return f"{where} has known devices that are no list of digests"
    player = account.get("player")
    if not isinstance(player, dict) or player.get("account_id") != account_id:
        return f"{where} has no player record of its own"
    wrong = player_problem(player, kinds or {})
    if wrong:
        return f"{where} has a player record whose {wrong[:40]!r} is no {kinds[wrong]}"
    if not isinstance(account.get("friends", []), list) or not isinstance(account.get("friend_requests", {}), dict):
        return f"{where} has friends that are no list or requests that are no object"
    for counter in ("daily_claims", "chests_won", "gift_number", "gifts_left", "wins", "battles", "reports"):
        if not is_count(account.get(counter, 0)):
            return f"{where} has {counter.replace('_', ' ')} that are no count"
    chests = account.get("chests", [])
    if not isinstance(chests, list) or any(not isinstance(c, dict) or not isinstance(c.get("kind"), int) or
                                           not isinstance(c.get("start"), str) for c in chests):
        return f"{where} has chest slots that are no list of a kind and a start"
    gifts = account.get("gifts", {})
    if not isinstance(gifts, dict) or any(not isinstance(g, dict) or not isinstance(g.get("from"), str) or
                                          not isinstance(g.get("coins"), int) for g in gifts.values()):
        return f"{where} has gifts that are no object of senders and coins"
    if not isinstance(account.get("gift_day", ""), str):
        return f"{where} has a gift day that is no text"
    numbered = re.fullmatch(r"P([0-9]+)", account_id)
    if numbered and int(numbered.group(1)) >= next_number:
        return f"{where} is numbered at or past \"next_number\" {next_number}"
    return None


def shape_problem(data, kinds=None):
    """What makes an earlier state file's {"next_number": N, "accounts": {id: account}} unusable, or None."""
    if not isinstance(data, dict):
        return f"a JSON {type(data).__name__} instead of an object"
    number, accounts = data.get("next_number"), data.get("accounts")
    if not is_count(number) or number < 1:
        return "no \"next_number\" of 1 or more"
    if not isinstance(accounts, dict):
        return "no \"accounts\" object"
    return next((p for p in (account_problem(k, v, number, kinds) for k, v in accounts.items()) if p), None)


def row_texts(cells):
    """({column: its text} of a row's stored cells, what is wrong or None): a cell that is no UTF-8
    text (or, but for the guest device, no text at all) is kept as the text of its escaped bytes."""
    row, problem = {}, None
    for column, cell in zip(COLUMNS, cells):
        if isinstance(cell, bytes):
            try:
                row[column] = cell.decode("utf-8")
                continue
            except UnicodeDecodeError:
                row[column] = cell.decode("utf-8", "backslashreplace")
        elif cell is None and column == "guest_device":
            row[column] = None
            continue
        else:
            row[column] = repr(cell)
        problem = problem or f"a row whose {column} is no UTF-8 text"
    return row, problem


def is_guest(account):
    """A device's account without a contact or a password."""
    return bool(account["device"]) and not account["email"] and not account["phone"] and not account["password"]


def account_text(account):
    return json.dumps(account, sort_keys=True, ensure_ascii=False)


# --- the store ------------------------------------------------------------------------------------
class Store:
    """The SQLite store of the accounts (see the module's text). Its methods run under the
    accounts' lock: one connection serves the web API's threads and the servers' loop."""

    def __init__(self, folder, report, kinds=None):
        self.folder = folder
        self.path = os.path.join(folder, STORE)
        self.report = report  # one line about the store, for the servers' log and terminal
        self.kinds = kinds or {}  # the player record's kinds of value by role (player_problem)
        self.db = None

    def open(self, prepare):
        """(next number, {account id: its JSON text} in the order they were made) of the store,
        made (or taken over from an earlier state file, whose accounts `prepare` brings up to date
        first) when there is none."""
        earlier = EarlierState(os.path.join(self.folder, EARLIER_STATE), self.report, self.kinds)
        data = None  # a damaged store's servers start with no accounts
        if not os.path.exists(self.path):
            data = earlier.read()
        else:
            loaded = self.load()
            if loaded is not None:
                earlier.left_beside(self.meta("taken_over"), self.path)
                return loaded
        number, accounts = (data["next_number"], data["accounts"]) if data else (1, {})
        prepare(accounts)
        self.make(number, accounts, earlier.digest if data else "")
        if data:
            earlier.set_taken_over(self.path)
        self.connect()
        return number, {account_id: account_text(account) for account_id, account in accounts.items()}

    def connect(self):
        self.db = sqlite3.connect(self.path, isolation_level=None, check_same_thread=False)
        self.db.execute("PRAGMA journal_mode = WAL")
        self.db.execute("PRAGMA synchronous = FULL")

    def load(self):
        """The store's accounts, or None once a damaged store is set aside. It is read without
        writing first, so that a damaged one is kept as it was; a damaged account alone is kept
        beside the store and taken out of it (set_aside_rows), the others play on."""
        try:
            self.db = sqlite3.connect(f"file:{self.path}?mode=ro", uri=True, isolation_level=None)
            number, accounts, problem, damaged = self.read_all()
        except (sqlite3.DatabaseError, ValueError, RecursionError) as error:
            problem = f"it is no store of accounts ({str(error)[:80]})"
        self.close()
        if problem is None:
            self.connect()
            for statement in INDEXES:
                self.db.execute(statement)
            if damaged:
                self.set_aside_rows(damaged)
            return number, accounts
        kept = set_aside(self.path)
        self.report(f"the accounts store {self.path} cannot be used ({problem}); it is kept as {kept} and the "
                    "servers start with no accounts")
        return None

    def read_all(self):
        """(next number, {account id: its record's text}, None, [damaged rows: (rowid, {column:
        text}, what is wrong)]), or (None, None, what is wrong, None) for a store that is no store
        of accounts. Each record is parsed to be checked, one at a time."""
        check = self.db.execute("PRAGMA quick_check").fetchone()[0]
        if check != "ok":
            return None, None, f"the check says {check[:80]}", None
        tables = dict(self.db.execute("SELECT name, sql FROM sqlite_master WHERE type = 'table'").fetchall())
        if tables != TABLES:
            return None, None, f"its tables are {sorted(tables)[:8]}, not {sorted(TABLES)}", None
        number = self.meta("next_number")
        if not (number or "").isdigit() or int(number) < 1:
            return None, None, "no next number of 1 or more", None
        number, accounts, damaged = int(number), {}, []
        # Each row's cells as they are stored (bytes), so that one of no UTF-8 is one damaged row.
        self.db.text_factory = bytes
        rows = self.db.execute(f"SELECT rowid, {', '.join(COLUMNS)} FROM accounts ORDER BY rowid").fetchall()
        self.db.text_factory = str
        for rowid, *cells in rows:
            row, problem = row_texts(cells)
            if problem is None:
                account_id = row["id"]
                try:
                    account = json.loads(row["record"])
                except (ValueError, RecursionError) as error:
                    account, problem = None, f"account {account_id[:40]!r} has a record that is no JSON ({str(error)[:60]})"
                problem = problem or account_problem(account_id, account, number, self.kinds)
                if problem is None and tuple(row[c] for c in COLUMNS[1:-1]) != self.columns(account):
                    problem = f"account {account_id[:40]!r} has columns that differ from its record"
            if problem:
                damaged.append((rowid, row, problem))
            else:
                accounts[account_id] = row["record"]
        return number, accounts, None, damaged

    def set_aside_rows(self, damaged):
        """The damaged rows kept beside the store (DAMAGED_ROWS, one JSON line a row: its cells
        and what is wrong, flushed to the disk), then taken out of the store; one line says so."""
        path = self.path + DAMAGED_ROWS
        fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
        with os.fdopen(fd, "a", encoding="utf-8") as f:
            for _, row, problem in damaged:
                f.write(json.dumps({**row, "problem": problem}, sort_keys=True) + "\n")
            f.flush()
            os.fsync(f.fileno())
        self.db.execute("BEGIN IMMEDIATE")
        self.db.executemany("DELETE FROM accounts WHERE rowid = ?", [(rowid,) for rowid, _, _ in damaged])
        self.db.execute("COMMIT")
        first = damaged[0][2]
        self.report(f"{len(damaged)} damaged account{'s' if len(damaged) > 1 else ''} of the accounts store {self.path} "
                    f"({first}{', ...' if len(damaged) > 1 else ''}) {'are' if len(damaged) > 1 else 'is'} kept in "
                    f"{path} and left out; every other account plays on")

    def meta(self, key):
        row = self.db.execute("SELECT value FROM meta WHERE key = ?", (key,)).fetchone()
        return row[0] if row else None

    def make(self, number, accounts, taken_over):
        """A new store of the accounts: written beside its place ("<store>.new", 0600), flushed to
        the disk and renamed there, so that a store is either whole or not there."""
        temporary = self.path + ".new"
        for stale in (temporary, temporary + "-journal"):
            if os.path.exists(stale):
                os.remove(stale)
        os.close(os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600))
        db = sqlite3.connect(temporary, isolation_level=None)
        try:
            db.execute("PRAGMA synchronous = FULL")
            db.execute("BEGIN")
            for statement in (*TABLES.values(), *INDEXES):
                db.execute(statement)
            db.executemany("INSERT INTO meta (key, value) VALUES (?, ?)",
                           (("next_number", str(number)), ("taken_over", taken_over)))
            guests = set()
            for account_id, account in accounts.items():
                columns = list(self.columns(account))
                if columns[3] in guests:
                    columns[3] = None  # an earlier file's second guest of one device: never found by it
                guests.add(columns[3])
                db.execute(UPSERT, (account_id, *columns, account_text(account)))
            db.execute("COMMIT")
        finally:
            db.close()
        os.replace(temporary, self.path)
        sync_folder(self.folder)

    @staticmethod
    def columns(account):
        return account["device"], account["email"], account["phone"], account["device"] if is_guest(account) else None

    def write(self, rows, next_number=None, meta=None, gone=()):
        """One transaction: the accounts' rows ({account id: (account, its JSON text)}), the next
        number, other entries of the meta table ({key: text}) and the accounts taken out (`gone`,
        their ids); nothing of it on a failure."""
        self.db.execute("BEGIN IMMEDIATE")
        try:
            self.db.executemany("DELETE FROM accounts WHERE id = ?", [(account_id,) for account_id in gone])
            self.db.executemany(UPSERT, [(account_id, *self.columns(account), text)
                                         for account_id, (account, text) in rows.items()])
            if next_number is not None:
                self.db.execute("UPDATE meta SET value = ? WHERE key = 'next_number'", (str(next_number),))
            self.db.executemany("INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", list((meta or {}).items()))
            self.db.execute("COMMIT")
        except BaseException:
            if self.db.in_transaction:
                self.db.execute("ROLLBACK")
            raise

    def guest_of(self, digest):
        row = self.db.execute("SELECT id FROM accounts WHERE guest_device = ?", (digest,)).fetchone()
        return row[0] if row else None

    def by_contact(self, kind, value):
        column = {"email": "email", "phone": "phone"}[kind]
        row = self.db.execute(f"SELECT id FROM accounts WHERE {column} = ? AND {column} != ''", (value,)).fetchone()
        return row[0] if row else None

    def close(self):
        if self.db is not None:
            self.db.close()
            self.db = None


def stored_accounts(folder):
    """{account id: account} of a state folder's store, read-only, in the order they were made
    (for the checks of what the servers kept)."""
    db = sqlite3.connect(f"file:{os.path.join(folder, STORE)}?mode=ro", uri=True)
    try:
        return {account_id: json.loads(record) for account_id, record in
                db.execute("SELECT id, record FROM accounts ORDER BY rowid")}
    finally:
        db.close()


# --- the earlier state file -----------------------------------------------------------------------
class EarlierState:
    """An earlier version's accounts.json: read once for its take-over (a damaged one set aside),
    then renamed to "accounts.json.taken-over"."""

    def __init__(self, path, report, kinds=None):
        self.path = path
        self.report = report
        self.kinds = kinds
        self.digest = ""  # SHA-256 of the file read, which the store keeps as the one it took over

    def read(self):
        try:
            with open(self.path, "rb") as f:
                raw = f.read()
        except FileNotFoundError:
            return None
        self.digest = hashlib.sha256(raw).hexdigest()
        try:
            data = json.loads(raw.decode("utf-8"))
            problem = shape_problem(data, self.kinds)
        except (UnicodeDecodeError, ValueError, RecursionError) as e:
            data, problem = None, f"it is not JSON ({str(e)[:80]})"
        if problem is None:
            return data
        kept = set_aside(self.path)
        self.report(f"the state file {self.path} cannot be used ({problem}); it is kept as {kept} and the servers "
                    "start with no accounts")
        return None

    def set_taken_over(self, store):
        kept = set_aside(self.path, TAKEN_OVER)
        self.report(f"the accounts of {self.path} are taken over into {store}; the file is kept as {kept}")

    def left_beside(self, digest, store):
        """The file beside a store: the one it took over (a stop came before the rename) is
        renamed now; another one is left as it is, with one line."""
        try:
            with open(self.path, "rb") as f:
                raw = f.read()
        except FileNotFoundError:
            return
        if digest and hashlib.sha256(raw).hexdigest() == digest:
            set_aside(self.path, TAKEN_OVER)
        else:
            self.report(f"{self.path} is not read: the accounts are those of {store}")


# --- setting a file aside -------------------------------------------------------------------------
def set_aside(path, suffix=".damaged"):
    """Renames the file to the first free "<name><suffix>[-N]" beside it: linked there (which never
    replaces a file), then unlinked. A store's write-ahead log goes with it, its index is dropped."""
    for n in range(1, 10000):
        kept = path + (suffix if n == 1 else f"{suffix}-{n}")
        try:
            os.link(path, kept)
        except FileExistsError:
            continue
        if os.path.exists(path + "-wal"):
            os.replace(path + "-wal", kept + "-wal")
        if os.path.exists(path + "-shm"):
            os.remove(path + "-shm")
        os.unlink(path)
        return kept
    raise SystemExit(f"local_servers.py: no free name beside {path} to set it aside")


def sync_folder(folder):
    fd = os.open(folder, os.O_RDONLY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)
