"""The local servers' accounts: one JSON state file of accounts and their players, written
atomically with mode 0600, and the sign-in rules around it.

What is kept: passwords salted and hashed (PBKDF2), session tokens and device identifiers only as
SHA-256 digests. What is checked: a session token for every change made in an account's name, a
verification code (six random digits, given to the caller to show the local player, since no mail
or message leaves this machine) for every contact an account takes, and repeated failed log-ins of
an account slow down: after FREE_FAILURES wrong passwords each further one locks the account's
log-in for a doubling time (LOCK_SECONDS up to LOCK_MAX_SECONDS), the right password included.

A state file that does not read as the shape below is set aside (renamed beside itself, never
overwriting a file there) with one line, and the servers start with no accounts.

    {"next_number": N, "accounts": {"P<n>": {"device": digest or "", "email": text, "phone": text,
      "password": null | {"salt", "hash"}, "tokens": [digests], "player": {record role: value},
      "friends": [account ids], "friend_requests": {requester id: requester id},
      "daily_claims": N, "chests": [{"kind": chest id or 0, "start": text}], "chests_won": N,
      "gifts": {gift id: {"from": account id, "coins": N}}, "gift_number": N,
      "gifts_left": N, "gift_day": "YYYY-MM-DD", "wins": N, "reports": N}}}
"""
import datetime
import hashlib
import hmac
import json
import os
import re
import secrets
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GameContent"))
import game_content  # noqa: E402

FREE_FAILURES = 5  # wrong passwords an account takes before its log-in slows down
LOCK_SECONDS = 30.0  # the first lock; each further failure doubles it
LOCK_MAX_SECONDS = 900.0
CODE_SECONDS = 600.0  # a verification code's life
CODE_TRIES = 5  # wrong codes a contact's code takes before it is void
SESSIONS_KEPT = 4  # session tokens an account keeps (its latest log-ins)
DEVICE_PREFIX = "sha256:"  # a device identifier kept as its digest
MAX_CONTACT = 254  # characters of an e-mail address or phone number
MAX_DEVICE = 256  # characters of a device identifier

STARTING_PURSE = {"currency_a": 500, "currency_b": 20}
DEFAULT_SHEET = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "Game", "Content")


def now_text(moment=None):
    return (moment or datetime.datetime.now()).strftime("%Y-%m-%d %H:%M:%S")


def password_hash(password, salt):
    return hashlib.pbkdf2_hmac("sha256", password.encode("utf-8"), bytes.fromhex(salt), 100000).hex()


def token_hash(token):
    return hashlib.sha256(token.encode("utf-8")).hexdigest()


def device_digest(device):
    return DEVICE_PREFIX + hashlib.sha256(device.encode("utf-8")).hexdigest()


def plain_text(text, limit):
    """A text a peer may name an account by: 1 to `limit` characters, none a control character or
    a space (a contact or device shown in the log stays one line)."""
    return isinstance(text, str) and 0 < len(text) <= limit and not re.search(r"[\x00-\x20\x7f-\x9f\u2028\u2029]", text)


def starting_units(sheet):
    """What the sheet's new account owns: the decks' squad in its slots, the units of the owned deck
    unlocked (the squad and the reward units the guides' popups show), and the King of the
    tables' leaders as its one leader, at level 1 and current."""
    decks = {d["role"]: d["units"] for d in sheet["decks"]["decks"]}
    king = next(leader["id"] for leader in sheet["tables"]["leaders"] if leader["role"] == "king")
    return {"progress_0": king, "deck": list(decks["squad"]),
            "unit_map_a": {str(king): {"id": king, "level": 1}},
            "unit_map_b": {str(u): {"id": u, "level": 1} for u in decks["owned"]}}


def starting_friend_capacity(sheet):
    """A new account's friend list size: the sheet's tuning table's (the game shows the same one
    until a player record names another)."""
    texts = {t["role"]: t["text"] for t in sheet["patterns"]["texts"]}
    tuning = next(t for t in sheet["tables"]["tables"] if t["role"] == "tuning")
    return int(next(value for key, value in tuning["rows"] if key == texts["friend_capacity_tuning_key"]))


def new_player(account_id, number, sheet):
    """A new player's record by the sheet's roles: a starting purse and the sheet's new account's
    units. Its name is not chosen yet (`hide_name_flag`: the home page asks for one first, and that
    first naming is free; others see "Player N" until then), and no daily reward is claimed yet, so
    day 1's is open at once (the home page shows it after the naming, the guides come after it)."""
    return {"account_id": account_id, "display_name": f"Player {number}", "hide_name_flag": True, "experience": 0,
            **STARTING_PURSE, **starting_units(sheet), "last_daily_date": "",
            "friend_capacity": starting_friend_capacity(sheet)}


def shape_problem(data):
    """What makes the state unusable, or None."""
    if not isinstance(data, dict):
        return f"a JSON {type(data).__name__} instead of an object"
    number, accounts = data.get("next_number"), data.get("accounts")
    if not isinstance(number, int) or isinstance(number, bool) or number < 1:
        return "no \"next_number\" of 1 or more"
    if not isinstance(accounts, dict):
        return "no \"accounts\" object"
    texts = ("device", "email", "phone")
    for account_id, account in accounts.items():
        where = f"account {account_id[:40]!r}"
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
        player = account.get("player")
        if not isinstance(player, dict) or player.get("account_id") != account_id:
            return f"{where} has no player record of its own"
        if not isinstance(account.get("friends", []), list) or not isinstance(account.get("friend_requests", {}), dict):
            return f"{where} has friends that are no list or requests that are no object"
        for counter in ("daily_claims", "chests_won", "gift_number", "gifts_left", "wins", "reports"):
            count = account.get(counter, 0)
            if not isinstance(count, int) or isinstance(count, bool) or count < 0:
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
        if numbered and int(numbered.group(1)) >= number:
            return f"{where} is numbered at or past \"next_number\" {number}"
    return None


class StateFile:
    """The accounts file: read once (a damaged one set aside), written atomically (a temporary
    file of mode 0600 beside it, flushed to the disk, renamed over it)."""

    def __init__(self, path, report):
        self.path = path
        self.report = report  # one line about the file, for the servers' log and terminal

    def read(self):
        try:
            with open(self.path, "rb") as f:
                raw = f.read()
        except FileNotFoundError:
            return None
        try:
            data = json.loads(raw.decode("utf-8"))
            problem = shape_problem(data)
        except (UnicodeDecodeError, ValueError, RecursionError) as e:
            data, problem = None, f"it is not JSON ({str(e)[:80]})"
        if problem is None:
            return data
        kept = self.set_aside()
        self.report(f"the state file {self.path} cannot be used ({problem}); it is kept as {kept} and the servers "
                    "start with no accounts")
        return None

    def set_aside(self):
        """Renames the file to the first free "<name>.damaged[-N]" beside it: linked there (which
        never replaces a file), then unlinked."""
        for n in range(1, 10000):
            kept = self.path + (".damaged" if n == 1 else f".damaged-{n}")
            try:
                os.link(self.path, kept)
            except FileExistsError:
                continue
            os.unlink(self.path)
            return kept
        raise SystemExit(f"local_servers.py: no free name beside {self.path} to keep the damaged state file")

    def write(self, data):
        temporary = self.path + ".new"
        fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        os.fchmod(fd, 0o600)
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            json.dump(data, f, indent=1, sort_keys=True, ensure_ascii=False)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, self.path)


class Accounts:
    """The accounts and their players. Every method takes the lock (the web API answers on its own
    threads); `change` holds it over a read-modify-write and saves at its end."""

    def __init__(self, folder, report=print, clock=time.monotonic, random=None, sheet=None):
        self.sheet = sheet or game_content.load(DEFAULT_SHEET)  # the content sheet a new account follows
        self.state = StateFile(os.path.join(folder, "accounts.json"), report)
        self.lock = threading.RLock()
        self.clock = clock
        self.random = random or secrets.SystemRandom()
        self.codes = {}  # (kind, contact) -> {"code", "until", "tries"}
        self.failures = {}  # account id -> {"count", "until"}
        self.data = self.state.read() or {"next_number": 1, "accounts": {}}
        self.upgrade()

    def upgrade(self):
        """Accounts an earlier version wrote: device identifiers in the clear become digests, and a
        player made before it owned the sheet's new account's units gets them (its own units and
        squad kept, the King current unless it has another leader)."""
        changed = False
        starting = starting_units(self.sheet)
        for account in self.data["accounts"].values():
            if account["device"] and not account["device"].startswith(DEVICE_PREFIX):
                account["device"] = device_digest(account["device"])
                changed = True
            player = account["player"]
            if not isinstance(player.get("unit_map_a"), dict) or not player["unit_map_a"]:
                player["unit_map_a"] = dict(starting["unit_map_a"])
                kept = player.get("unit_map_b")
                player["unit_map_b"] = {**starting["unit_map_b"], **(kept if isinstance(kept, dict) else {})}
                if str(player.get("progress_0")) not in player["unit_map_a"]:
                    player["progress_0"] = starting["progress_0"]
                if not isinstance(player.get("deck"), list) or len(player["deck"]) < len(starting["deck"]):
                    player["deck"] = list(starting["deck"])
                changed = True
        if changed:
            self.save()

    def save(self):
        self.state.write(self.data)

    class Change:
        def __init__(self, accounts):
            self.accounts = accounts

        def __enter__(self):
            self.accounts.lock.acquire()
            return self.accounts.data["accounts"]

        def __exit__(self, kind, value, trace):
            try:
                if kind is None:
                    self.accounts.save()
            finally:
                self.accounts.lock.release()

    def change(self):
        return Accounts.Change(self)

    # --- accounts ---------------------------------------------------------------------------------
    def create(self, **fields):
        number = self.data["next_number"]
        self.data["next_number"] = number + 1
        account_id = f"P{number}"
        self.data["accounts"][account_id] = {"device": "", "email": "", "phone": "", "password": None, "tokens": [],
                                             **fields, "player": new_player(account_id, number, self.sheet)}
        return account_id

    def account(self, account_id):
        return self.data["accounts"].get(account_id) if isinstance(account_id, str) else None

    def guest(self, device):
        """The device's guest account, made on its first log-in; None for a device identifier the
        game would not send."""
        if not plain_text(device, MAX_DEVICE):
            return None
        digest = device_digest(device)
        with self.lock:
            found = self.guest_of(digest)
            if found:
                return found
            account_id = self.create(device=digest)
            self.save()
            return account_id

    def guest_of(self, digest):
        for account_id, account in self.data["accounts"].items():
            if account["device"] == digest and not account["email"] and not account["phone"] and not account["password"]:
                return account_id
        return None

    def by_contact(self, kind, value):
        for account_id, account in self.data["accounts"].items():
            if value and account[kind] == value:
                return account_id
        return None

    def exists(self, kind, value):
        with self.lock:
            return self.by_contact(kind, value) is not None

    def record(self, account_id, token=""):
        """The account record's texts by role (text 2 the e-mail, 3 the phone, 5 the credential)."""
        account = self.data["accounts"][account_id]
        return {"account_text_1": account_id, "account_text_2": account["email"], "account_text_3": account["phone"],
                "account_text_4": account["email"], "account_text_5": token}

    # --- passwords, sessions and the lock-out -----------------------------------------------------
    # A password's hash takes a tenth of a second on purpose: it is worked out with the lock free,
    # so that a flood of log-ins holds up no other request (the game server's loop among them).
    @staticmethod
    def password_record(password):
        salt = secrets.token_hex(16)
        return {"salt": salt, "hash": password_hash(password, salt)}

    def set_password(self, account_id, password):
        record = self.password_record(password)
        with self.lock:
            self.data["accounts"][account_id]["password"] = record

    def verify_password(self, account_id, password):
        """"ok", "refused" or "locked" (whatever the password, while the account's log-in waits).
        Each attempt counts as a failure before its hash is worked out (so attempts made side by
        side cannot outrun the lock-out); a right one clears the count."""
        with self.lock:
            if self.locked(account_id):
                return "locked"
            state = self.failures.setdefault(account_id, {"count": 0, "until": 0.0})
            state["count"] += 1
            if state["count"] >= FREE_FAILURES:
                state["until"] = self.clock() + min(LOCK_SECONDS * 2 ** (state["count"] - FREE_FAILURES),
                                                    LOCK_MAX_SECONDS)
            stored = self.data["accounts"][account_id]["password"]
        matches = bool(stored) and isinstance(password, str) and \
            hmac.compare_digest(stored["hash"], password_hash(password, stored["salt"]))
        if not matches:
            return "refused"
        with self.lock:
            self.failures.pop(account_id, None)
        return "ok"

    def session(self, account_id):
        """A new session token for the account (only its digest is kept); saves the accounts."""
        token = secrets.token_hex(16)
        with self.lock:
            account = self.data["accounts"][account_id]
            account["tokens"] = (account["tokens"] + [token_hash(token)])[-SESSIONS_KEPT:]
            self.save()
        return token

    def locked(self, account_id):
        state = self.failures.get(account_id)
        return bool(state) and state["until"] > self.clock()

    def log_in(self, user, password):
        """(account id, token) of the contact's account, or (None, "refused" or "locked")."""
        with self.lock:
            account_id = self.by_contact("email", user) or self.by_contact("phone", user)
        if account_id is None:
            return None, "refused"
        answer = self.verify_password(account_id, password)
        return (account_id, self.session(account_id)) if answer == "ok" else (None, answer)

    def token_matches(self, account_id, token):
        with self.lock:
            account = self.account(account_id)
            return bool(account and isinstance(token, str) and token) and \
                any(hmac.compare_digest(token_hash(token), kept) for kept in account["tokens"])

    def change_password(self, account_id, old, new):
        """"ok", "refused" or "locked"."""
        with self.lock:
            known = self.account(account_id) is not None
        if not known or not new:
            return "refused"
        answer = self.verify_password(account_id, old)
        if answer == "ok":
            self.set_password(account_id, new)
            with self.lock:
                self.save()
        return answer

    # --- verification codes -----------------------------------------------------------------------
    def new_code(self, kind, contact):
        """A fresh six-digit code for the contact (replacing an earlier one), or None for a
        contact that is no plain text; the caller shows it to the local player."""
        if not plain_text(contact, MAX_CONTACT):
            return None
        code = f"{self.random.randrange(10 ** 6):06d}"
        with self.lock:
            self.codes[(kind, contact)] = {"code": code, "until": self.clock() + CODE_SECONDS, "tries": 0}
        return code

    def take_code(self, kind, contact, code):
        """Whether the code is the contact's live one; a right one is used up, and CODE_TRIES
        wrong ones void it."""
        entry = self.codes.get((kind, contact))
        if not entry or entry["until"] <= self.clock():
            self.codes.pop((kind, contact), None)
            return False
        if isinstance(code, str) and hmac.compare_digest(entry["code"].encode(), code.encode("utf-8")):
            del self.codes[(kind, contact)]
            return True
        entry["tries"] += 1
        if entry["tries"] >= CODE_TRIES:
            del self.codes[(kind, contact)]
        return False

    # --- contacts ---------------------------------------------------------------------------------
    def register(self, kind, contact, password, code, device):
        """(account id, token) of the account the contact now signs in to, or (None, the refusal's
        localisation key). The registering device's guest account takes the contact when it has
        one (the player keeps what it played); otherwise a new account is made."""
        if not plain_text(contact, MAX_CONTACT) or not password:
            return None, "login_refused"
        record = self.password_record(password)
        with self.lock:
            if self.by_contact(kind, contact):
                return None, f"{kind}_known"
            if not self.take_code(kind, contact, code):
                return None, "code_wrong"
            guest = self.guest_of(device_digest(device)) if plain_text(device, MAX_DEVICE) else None
            account_id = guest or self.create(device=device_digest(device) if plain_text(device, MAX_DEVICE) else "")
            self.data["accounts"][account_id][kind] = contact
            self.data["accounts"][account_id]["password"] = record
            return account_id, self.session(account_id)

    def reset_password(self, kind, contact, password, code):
        """(account id, token): the contact's password replaced (every earlier session ends), or
        (None, key)."""
        if not plain_text(contact, MAX_CONTACT) or not password:
            return None, "login_refused"
        record = self.password_record(password)
        with self.lock:
            account_id = self.by_contact(kind, contact)
            if account_id is None:
                return None, "login_refused"
            if not self.take_code(kind, contact, code):
                return None, "code_wrong"
            self.data["accounts"][account_id]["password"] = record
            self.failures.pop(account_id, None)
            self.data["accounts"][account_id]["tokens"] = []
            return account_id, self.session(account_id)

    def bind(self, account_id, token, kind, contact, password, code):
        """The contact bound to the account whose session the token is: (account id, None) or
        (None, key). An account with a password must give it; one without takes the given one."""
        if not self.token_matches(account_id, token) or not password:
            return None, "login_refused"
        if not plain_text(contact, MAX_CONTACT):
            return None, f"{kind}_invalid"
        with self.lock:
            owner = self.by_contact(kind, contact)
            has_password = bool(self.data["accounts"][account_id]["password"])
        if owner and owner != account_id:
            return None, f"{kind}_known"
        record = None
        if has_password:
            answer = self.verify_password(account_id, password)
            if answer != "ok":
                return None, "login_locked" if answer == "locked" else "login_refused"
        else:
            record = self.password_record(password)
        with self.lock:
            if self.by_contact(kind, contact) not in (None, account_id):
                return None, f"{kind}_known"
            if not self.take_code(kind, contact, code):
                return None, "code_wrong"
            if record:
                self.data["accounts"][account_id]["password"] = record
            self.data["accounts"][account_id][kind] = contact
            self.save()
            return account_id, None

    # --- players ----------------------------------------------------------------------------------
    def player(self, account_id):
        with self.lock:
            return dict(self.data["accounts"][account_id]["player"])

    def update_player(self, account_id, **values):
        with self.lock:
            player = self.data["accounts"][account_id]["player"]
            player.update(values)
            self.save()
            return dict(player)

    def add_to_player(self, account_id, **amounts):
        with self.lock:
            player = self.data["accounts"][account_id]["player"]
            for role, amount in amounts.items():
                player[role] = player.get(role, 0) + amount
            self.save()
