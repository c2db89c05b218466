"""The local servers' accounts and their players, on the SQLite store of account_store.py, and the
sign-in rules around them.

What is kept: passwords salted and hashed (PBKDF2), session tokens and device identifiers only as
SHA-256 digests. What is checked: a session token for every change made in an account's name, a
verification code (six random digits, given to the caller to show the local player, since no mail
or message leaves this machine) for every contact an account takes, and repeated failed log-ins of
an account slow down: after FREE_FAILURES wrong passwords each further one locks the account's
log-in for a doubling time (LOCK_SECONDS up to LOCK_MAX_SECONDS), the right password included.
The attempts are counted apart by where they come from, so that nobody else's wrong passwords
lock out the owner: a device that has signed in to the account before (its known devices) and a
request that carries one of its session tokens each have a count of their own; every other
attempt shares the account's.

What is limited, each refusal naming the wait (the key "<refusal>_<seconds>" of the sheet's wait
answers, the time left rounded up to whole units, which the game shows in the refusal's text):
- a locked log-in: "login_locked_<s>";
- verification codes, kept per contact and requester (a request carrying the session of the
  account that holds the contact, or of any account for a contact none holds yet, is that
  account's; one without that names its device is that device's, and a code asked so is good only
  on a form that names the same device, so that nobody else's wrong guesses spend it; an older
  form that names no device is the one requester of them all): a requester gets a new code of a
  contact at most every code_interval_seconds of the sheet's rules (the game's own resend
  countdown), "code_too_soon_<s>";
  CONTACT_FAILURES wrong codes within CONTACT_LOCK_SECONDS, over all its codes, from one checker
  (the requester, else the device the form names) void its code and refuse its checks of the
  contact (and a signed-in requester's codes) for CONTACT_LOCK_SECONDS, "code_locked_<s>"; as
  many of a held contact's, from all checkers of one local user (local_users.py), void its code
  and lock its checks for every checker of that user but the holder's signed-in and known devices
  (its codes still come); a contact no account holds is never locked for others, so that a
  stranger's guesses lock only the stranger;
- codes asked without a session (of contacts no account holds, or by a device): their cost is
  bounded rather than who may ask, OPEN_CODES of them kept for each local user that asks
  (local_users.py) and OWN_CODES for each signed-in account, the oldest forgotten first, so that
  a stream of made-up contacts or devices refuses no other player's code;
- a form that takes a code is checked whole before its password is hashed.

New guests are not limited in number but in what they cost: the guest accounts that have not
played (has_played: the servers saw no battle, win or friend of theirs, whatever the guest says
of its guides) and hold no contact are kept up to the rules' unplayed_guests_kept; past them the
oldest that is not in use (signed in, or in a battle: `in_use`) is forgotten, those made by the
local user who made the most of them first. So a crowd of guests made by a stranger makes a real
new guest wait for nothing, and forgets its own first.

Sections: limits, hashes and a new player; waits and refusals; changes; accounts; unplayed guests; passwords,
sessions and the lock-out; verification codes; contacts; players.
"""
import collections
import contextlib
import copy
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

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from account_store import Store, account_text, is_guest, is_whole  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GameContent"))
import game_content  # noqa: E402


# --- limits, hashes and a new player --------------------------------------------------------------

FREE_FAILURES = 5  # wrong passwords an account takes before its log-in slows down
LOCK_SECONDS = 30.0  # the first lock; each further failure doubles it
LOCK_MAX_SECONDS = 900.0
CODE_SECONDS = 600.0  # a verification code's life
CODE_TRIES = 5  # wrong codes a contact's code takes before it is void
CONTACT_FAILURES = 10  # wrong codes of one contact, over all its codes, that lock its codes
CONTACT_LOCK_SECONDS = 3600.0  # the window those are counted in, and the lock they bring
OPEN_CODES = 16384  # codes kept asked without a session, of each local user (the oldest forgotten first)
OWN_CODES = 4  # such codes kept of one signed-in account
DEVICE_COUNTS = 4096  # devices' counts of wrong codes kept (the oldest forgotten first)
PRUNE_EVERY = 60.0  # seconds between two sweeps of the codes and counts that ran out
SESSIONS_KEPT = 4  # session tokens an account keeps (its latest log-ins)
DEVICES_KEPT = 8  # devices an account knows as its own (those of its latest log-ins)
HOT_ACCOUNTS = 2048  # accounts kept parsed in memory (the others as their kept text)
DEVICE_PREFIX = "sha256:"  # a device identifier kept as its digest
MAX_CONTACT = 254  # characters of an e-mail address or phone number
MAX_DEVICE = 256  # characters of a device identifier

# The player record's roles of the two currencies (the sheet's record keys "coins" and "gems").
COINS, GEMS = "currency_a", "currency_b"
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


def known_devices(account):
    """The digests of the devices that have signed in to the account: the one it was made on and
    those it logged in from since (the latest DEVICES_KEPT)."""
    return set(account.get("devices", [])) | ({account["device"]} if account["device"] else set())


def has_played(account):
    """Whether the account's player has played, by what the servers saw: an online battle fought
    or won, or a friend (what a crowd of new guests has not, however much they send). Its
    finished guides are the device's own word (a guide is played on the device alone) and count
    for nothing; an account kept before the battles were counted shows its battles by what they
    paid, experience or rank points."""
    player = account.get("player") if isinstance(account.get("player"), dict) else {}
    paid = any(is_whole(player.get(role)) and player[role] > 0 for role in ("experience", "rank_points"))
    return bool(account.get("battles") or account.get("wins") or account.get("friends") or paid)


def standing(account):
    """What keeps an account before others, whatever its connections send: a contact (which a
    stranger cannot take at will), then having played (has_played); compared as a pair."""
    return bool(account.get("email") or account.get("phone")), has_played(account)


def unplayed_guest(account):
    """A guest account (a device's, no contact) whose player has not played: what a crowd of
    guests is made of, kept up to the rules' bound."""
    return is_guest(account) and not has_played(account)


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
    texts = game_content.pattern_texts(sheet)
    tuning = next(t for t in sheet["tables"]["tables"] if t["role"] == "tuning")
    return int(next(value for key, value in tuning["rows"] if key == texts["friend_capacity_tuning_key"]))


def starting_purse(sheet):
    """A new account's coins and gems (the sheet's rules)."""
    rules = game_content.rules(sheet)
    return {COINS: rules["new_account_coins"], GEMS: rules["new_account_gems"]}


def player_defaults(sheet):
    """Every key the servers keep in a player record but its id and name, by role, at a new
    account's value: a new account starts with these, and the upgrade gives a kept player that
    lacks one of them its default. Its name is not chosen yet (`hide_name_flag`: the home page
    asks for one first, and that first naming is free), and no daily reward is claimed yet, so
    day 1's is open at once (the home page shows it after the naming, the guides come after it)."""
    return {"hide_name_flag": True, "experience": 0, **starting_purse(sheet), **starting_units(sheet), "last_daily_date": "",
            "friend_capacity": starting_friend_capacity(sheet)}


def default_name(account_id):
    """The name others see until the player chooses one: "Player N" of the account "PN"."""
    return f"Player {account_id[1:]}"


def new_player(account_id, sheet):
    """A new player's record by the sheet's roles: its id, its default name and every key's
    default (a starting purse, the sheet's new account's units)."""
    return {"account_id": account_id, "display_name": default_name(account_id), **player_defaults(sheet)}


def upgrade_accounts(accounts, sheet):
    """Accounts an earlier version wrote: device identifiers in the clear become digests, a player
    made before it owned the sheet's new account's units gets them (its own units and squad kept,
    the King current unless it has another leader), and a player lacking a key of the record gets
    its default (player_defaults). The ids of those changed."""
    changed = []
    defaults = player_defaults(sheet)
    starting = starting_units(sheet)
    for account_id, account in accounts.items():
        before = json.dumps(account, sort_keys=True)
        if account["device"] and not account["device"].startswith(DEVICE_PREFIX):
            account["device"] = device_digest(account["device"])
        player = account["player"]
        if not isinstance(player.get("unit_map_a"), dict) or not player["unit_map_a"]:
            player["unit_map_a"] = dict(starting["unit_map_a"])
            kept = player.get("unit_map_b")
            player["unit_map_b"] = {**starting["unit_map_b"], **(kept if isinstance(kept, dict) else {})}
            if str(player.get("progress_0")) not in player["unit_map_a"]:
                player["progress_0"] = starting["progress_0"]
            if not isinstance(player.get("deck"), list) or len(player["deck"]) < len(starting["deck"]):
                player["deck"] = list(starting["deck"])
        player.setdefault("display_name", default_name(account_id))
        for role, value in defaults.items():
            if role not in player:
                player[role] = copy.deepcopy(value)
        if json.dumps(account, sort_keys=True) != before:
            changed.append(account_id)
    return changed


# --- waits and refusals ---------------------------------------------------------------------------
class Refused(Exception):
    """A request the limits refuse; `key` is the refusal's localisation key, which says the wait."""

    def __init__(self, key):
        super().__init__(key)
        self.key = key


def account_summary(account):
    """What the ranking and the search by name read of an account: its rank points, wins,
    experience, display name, and its current leader when that is one it owns (else None); None
    for a record they cannot read (a name that is no text, a score that is no number), which they
    leave out."""
    player = account["player"]
    leader = player.get("progress_0")
    owned = is_whole(leader) and \
        str(leader) in (player.get("unit_map_a") if isinstance(player.get("unit_map_a"), dict) else {})
    summary = (player.get("rank_points", 0), account.get("wins", 0), player.get("experience", 0),
               player.get("display_name", ""), leader if owned else None)
    return summary if all(is_whole(n) for n in summary[:3]) and isinstance(summary[3], str) else None


class AccountCache(collections.abc.MutableMapping):
    """The accounts by id, in the order they were made. Each kept account is held as the text the
    store keeps (`texts`) with its summary (`summaries`), and the HOT_ACCOUNTS read latest also as
    its record, parsed when read (`hot`): so 20,000 accounts cost some 20 MB, not 150. A record
    is changed only within a change, whose commit gives its new text back (`kept`); a new account
    is a record alone until then."""

    def __init__(self):
        self.texts, self.summaries = {}, {}
        self.hot = collections.OrderedDict()
        self.named = {}  # a kept display name, lowered -> the ids of the accounts of that name

    def __getitem__(self, account_id):
        account = self.hot.get(account_id)
        if account is None:
            account = self.hot[account_id] = json.loads(self.texts[account_id])
        else:
            self.hot.move_to_end(account_id)
        return account

    def __setitem__(self, account_id, account):
        self.hot[account_id] = account
        self.hot.move_to_end(account_id)

    def __delitem__(self, account_id):
        if account_id in self.texts:
            raise KeyError(f"{account_id} is kept: it is read back, not taken out")
        del self.hot[account_id]

    def __contains__(self, account_id):
        return account_id in self.texts or account_id in self.hot

    def __iter__(self):
        yield from list(self.texts)
        yield from [account_id for account_id in self.hot if account_id not in self.texts]

    def __len__(self):
        return len(self.texts) + sum(1 for account_id in self.hot if account_id not in self.texts)

    def kept(self, account_id, text, account):
        """The account as the store now keeps it."""
        self.texts[account_id] = text
        before, summary = self.summaries.get(account_id), account_summary(account)
        self.summaries[account_id] = summary
        was, name = (before or (None,) * 4)[3], (summary or (None,) * 4)[3]
        if was is not None and was != name:
            ids = self.named.get(was.lower(), set())
            ids.discard(account_id)
            if not ids:
                self.named.pop(was.lower(), None)
        if name is not None:
            self.named.setdefault(name.lower(), set()).add(account_id)

    def first_named(self, name):
        """The earliest made of the kept accounts whose display name is `name` (letter case aside),
        or None: a look-up of its own, not a pass over every account."""
        ids = self.named.get(name.lower())
        return min(ids, key=lambda account_id: (len(account_id), account_id)) if ids else None

    def forget(self, account_id):
        """A kept account taken out (an unplayed guest past the bound)."""
        self.hot.pop(account_id, None)
        self.texts.pop(account_id, None)
        summary = self.summaries.pop(account_id, None)
        if summary is not None:
            ids = self.named.get(summary[3].lower(), set())
            ids.discard(account_id)
            if not ids:
                self.named.pop(summary[3].lower(), None)

    def read_back(self, account_id):
        """A failed change's account: read from its kept text when it is next read (a new one gone)."""
        self.hot.pop(account_id, None)

    def summaries_now(self):
        """Every account's summary (None for one that cannot be read), the parsed ones' as they
        are now, in the order they were made."""
        summaries = dict(self.summaries)
        summaries.update((account_id, account_summary(account)) for account_id, account in self.hot.items())
        return summaries

    def cool(self):
        """Only the HOT_ACCOUNTS read latest stay parsed (outside a change every one is as kept)."""
        while len(self.hot) > HOT_ACCOUNTS:
            account_id = next(iter(self.hot))
            if account_id not in self.texts:
                self.hot.move_to_end(account_id)  # not kept yet: it stays whole
                break
            del self.hot[account_id]


class Touched(collections.abc.Mapping):
    """The accounts as a change sees them: each one it reads is marked, to be saved at its end."""

    def __init__(self, cache):
        self.cache = cache
        self.marked = set()

    def __getitem__(self, account_id):
        account = self.cache[account_id]
        self.marked.add(account_id)
        return account

    def mark(self, account_id):
        self.marked.add(account_id)

    def __contains__(self, account_id):
        return isinstance(account_id, str) and account_id in self.cache

    def __iter__(self):
        return iter(self.cache)

    def __len__(self):
        return len(self.cache)


class Accounts:
    """The accounts and their players, all of them in memory as the store holds them. Every method
    takes the lock (the web API answers on its own threads); `change` holds it over a
    read-modify-write whose accounts are saved at its end in one transaction (or, on a failure,
    read back as they were)."""

    def __init__(self, folder, report=print, clock=time.monotonic, random=None, sheet=None):
        self.sheet = sheet or game_content.load(DEFAULT_SHEET)  # the content sheet a new account follows
        self.refused_key = next(t["text"] for t in self.sheet["protocol"]["web"] if t["role"] == "credentials_refused_answer")
        self.waits = {r["role"]: r["key"] for r in self.sheet["protocol"]["wait_answers"]["refusals"]}
        self.code_interval = float(game_content.rules(self.sheet)["code_interval_seconds"])  # between two codes of a contact
        self.unplayed_kept = game_content.rules(self.sheet)["unplayed_guests_kept"]
        self.lock = threading.RLock()
        self.clock = clock
        self.random = random or secrets.SystemRandom()
        self.codes = {}  # (kind, contact, requester) -> {"code", "until", "tries"}
        self.code_sent = {}  # (kind, contact, requester) -> when its latest code was made
        # (kind, contact, requester) and (kind, contact, ("user", local user)) -> the times of their
        # wrong codes within the window, and until when their codes are refused.
        self.failed_checks, self.code_locks = {}, {}
        self.failures = {}  # account id, or (account id, device or session digest) -> {"count", "until"}
        # the guest accounts that have not played, by their maker (the local user, or None), the
        # oldest first; those forgotten at the next commit
        self.unplayed, self.unplayed_makers, self.forgotten = {}, {}, set()
        self.in_use = lambda account_id: False  # whether an account is signed in or in a battle (the game server's)
        # (local user, requester) -> the keys of its live codes asked without a session, the oldest first
        self.unheld = {}
        self.device_counts = collections.OrderedDict()  # the keys of the devices' counts, the oldest first
        self.pruned = self.clock()
        self.store = Store(folder, report, {e["role"]: e["value"] for e in self.sheet["protocol"]["records"]["player"]})
        self.next_number, texts = self.store.open(lambda accounts: upgrade_accounts(accounts, self.sheet))
        self.cache = AccountCache()
        self.token_owners, self.tokens_of = {}, {}  # token digest -> account id, and back, as kept
        upgraded = []
        for account_id, text in texts.items():
            # One account parsed at a time: its text kept, its upgrade (when it needs one) to save.
            account = json.loads(text)
            self.cache.kept(account_id, account_text(account), account)
            self.index_tokens(account_id, account)
            if unplayed_guest(account):
                self.count_unplayed(account_id, account)
            if upgrade_accounts({account_id: account}, self.sheet):
                self.cache[account_id] = account
                upgraded.append(account_id)
        del texts
        self.touched = None  # the open change's accounts
        self.generation = 0  # counts the commits that changed an account
        with self.change() as accounts:
            for account_id in upgraded:
                accounts.mark(account_id)

    @property
    def data(self):
        return {"next_number": self.next_number, "accounts": self.cache}

    def close(self):
        with self.lock:
            self.store.close()

    def wait_key(self, refusal, seconds):
        """The refusal's key that says the wait of `seconds` (the sheet's wait answers)."""
        if refusal not in self.waits:
            raise game_content.SheetError(f"protocol.json: wait_answers: names no refusal \"{refusal}\"")
        return game_content.wait_key(self.sheet, self.waits[refusal], seconds)

    # What the servers keep beside the accounts (the next room's number, the battles running): one
    # JSON value a key of the store's meta table, written at once in a transaction of its own.
    def kept_value(self, key):
        """The value the store keeps under the key, or None (none kept, or no JSON)."""
        with self.lock:
            try:
                return json.loads(self.store.meta(key) or "null")
            except (ValueError, RecursionError):
                return None

    def keep_value(self, key, value):
        with self.lock:
            self.store.write({}, meta={key: json.dumps(value, sort_keys=True)})

    # --- changes ----------------------------------------------------------------------------------
    @contextlib.contextmanager
    def change(self):
        """The accounts to change (a mapping of id to account); each one read through it is saved
        at the end in one transaction. A change within a change is part of the outer one."""
        with self.lock:
            if self.touched is not None:
                yield self.touched
                return
            touched = self.touched = Touched(self.cache)
            number = self.next_number
            try:
                yield touched
                self.commit(touched.marked, number)
            except BaseException:
                self.restore(touched.marked, number)
                raise
            finally:
                self.touched = None
                self.forgotten = set()

    def save(self):
        """Every account changed in memory outside a change (a test laying accounts down), saved
        in one transaction."""
        with self.change() as accounts:
            for account_id in list(self.cache.hot):
                accounts.mark(account_id)

    def commit(self, marked, number):
        rows, gone = {}, set(self.forgotten)
        for account_id in marked - gone:
            account = self.cache.hot.get(account_id)  # one not read since it was kept is unchanged
            text = account_text(account) if account is not None else None
            if text is not None and text != self.cache.texts.get(account_id):
                rows[account_id] = (account, text)
        if rows or gone or self.next_number != number:
            self.store.write(rows, self.next_number if self.next_number != number else None, gone=gone)
        if rows or gone:
            self.generation += 1  # what was worked out of the accounts (the ranking) is out of date
        for account_id in gone:
            self.cache.forget(account_id)
            self.index_tokens(account_id, {"tokens": []})
            del self.tokens_of[account_id]
        for account_id, (account, text) in rows.items():
            self.cache.kept(account_id, text, account)
            self.index_tokens(account_id, account)
            maker = self.unplayed_makers.get(account_id, self)
            if maker is not self and not unplayed_guest(account):
                self.uncount_unplayed(account_id)  # it has played, or holds a contact, now
        self.cache.cool()

    def index_tokens(self, account_id, account):
        """The look-up of the account's kept session tokens, as the store now holds them."""
        for digest in self.tokens_of.pop(account_id, ()):
            self.token_owners.pop(digest, None)
        self.tokens_of[account_id] = list(account["tokens"])
        self.token_owners.update((digest, account_id) for digest in account["tokens"])

    def restore(self, marked, number):
        """The accounts of a failed change as the store keeps them (those it was to forget kept)."""
        self.generation += 1
        for account_id in marked:
            self.cache.read_back(account_id)
        for account_id in self.forgotten:
            if account_id in self.cache:
                self.count_unplayed(account_id, self.cache[account_id])
        self.next_number = number

    # --- accounts ---------------------------------------------------------------------------------
    def create(self, **fields):
        with self.change() as accounts:
            number = self.next_number
            self.next_number = number + 1
            account_id = f"P{number}"
            self.cache[account_id] = {"device": "", "email": "", "phone": "", "password": None, "tokens": [],
                                      **fields, "player": new_player(account_id, self.sheet)}
            accounts.mark(account_id)
            return account_id

    def account(self, account_id):
        with self.lock:  # a read may parse the account into the cache, which the web API's threads share
            return self.cache.get(account_id) if isinstance(account_id, str) else None

    def guest(self, device, maker=None):
        """The device's guest account, made on its first log-in (`maker`: the local user whose
        connection asked, local_users.py); None for a device identifier the game would not send.
        A new one may make room by forgetting an unplayed guest (keep_unplayed)."""
        if not plain_text(device, MAX_DEVICE):
            return None
        digest = device_digest(device)
        with self.change():
            found = self.store.guest_of(digest)
            if found:
                return found
            account_id = self.create(device=digest, **({"maker": maker} if maker is not None else {}))
            self.count_unplayed(account_id, self.cache[account_id])
            self.keep_unplayed(keep=account_id)
            return account_id

    # --- unplayed guests --------------------------------------------------------------------------
    # What a crowd of guests costs is bounded, not how many may come: the unplayed guests past the
    # rules' bound are forgotten, the oldest not in use first, of the maker holding the most first.
    def count_unplayed(self, account_id, account):
        self.unplayed.setdefault(account.get("maker"), collections.OrderedDict())[account_id] = None
        self.unplayed_makers[account_id] = account.get("maker")

    def uncount_unplayed(self, account_id):
        maker = self.unplayed_makers.pop(account_id)
        self.unplayed[maker].pop(account_id, None)
        if not self.unplayed[maker]:
            del self.unplayed[maker]

    def keep_unplayed(self, keep=None):
        """Forgets (at the change's commit) the unplayed guests past the bound: of the local user
        holding the most, its oldest that is not in use (`keep`, the one being made, is kept)."""
        held = sum(len(ids) for ids in self.unplayed.values())
        while held > self.unplayed_kept:
            forgotten = None
            for maker in sorted(self.unplayed, key=lambda m: -len(self.unplayed[m])):
                ids = self.unplayed[maker]
                for account_id in list(ids):
                    account = self.cache[account_id] if account_id in self.cache else None
                    if account is None or not unplayed_guest(account):
                        self.uncount_unplayed(account_id)  # no longer one of them
                        held -= 1
                        continue
                    if account_id != keep and not self.in_use(account_id):
                        forgotten = maker, account_id
                        break
                if forgotten or held <= self.unplayed_kept:
                    break
            if forgotten is None:
                break  # every one left is in use
            self.uncount_unplayed(forgotten[1])
            held -= 1
            self.forgotten.add(forgotten[1])

    def guest_of(self, digest):
        with self.lock:
            return self.store.guest_of(digest)

    def by_contact(self, kind, value):
        with self.lock:
            return self.store.by_contact(kind, value) if value else None

    def exists(self, kind, value):
        return self.by_contact(kind, value) is not None

    def record(self, account_id, token=""):
        """The account record's texts by role (text 2 the e-mail, 3 the phone, 5 the credential)."""
        account = self.cache[account_id]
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
        with self.change() as accounts:
            accounts[account_id]["password"] = record

    def attempt_key(self, account_id, device="", token=""):
        """What a password attempt on the account counts against: its device's own count when the
        device has signed in to the account before, or its session's when it carries one of the
        account's session tokens; else the account's count, which every other attempt shares. So
        wrong passwords from elsewhere never lock out the owner's own devices."""
        with self.lock:
            account = self.cache[account_id]
            if plain_text(device, MAX_DEVICE) and device_digest(device) in known_devices(account):
                return account_id, device_digest(device)
            if self.token_matches(account_id, token):
                return account_id, token_hash(token)
            return account_id

    def verify_password(self, account_id, password, key=None):
        """"ok", "refused" or "locked" (whatever the password, while the attempt's count `key`,
        the account's own by default, waits). Each attempt counts as a failure before its hash is
        worked out (so attempts made side by side cannot outrun the lock-out); a right one clears
        the count."""
        key = account_id if key is None else key
        with self.lock:
            if self.locked(key):
                return "locked"
            state = self.failures.setdefault(key, {"count": 0, "until": 0.0})
            state["count"] += 1
            if state["count"] >= FREE_FAILURES:
                state["until"] = self.clock() + min(LOCK_SECONDS * 2 ** (state["count"] - FREE_FAILURES),
                                                    LOCK_MAX_SECONDS)
            stored = self.cache[account_id]["password"]
        matches = bool(stored) and isinstance(password, str) and \
            hmac.compare_digest(stored["hash"], password_hash(password, stored["salt"]))
        if not matches:
            return "refused"
        with self.lock:
            self.failures.pop(key, None)
        return "ok"

    def refusal(self, key, answer):
        """The localisation key of a refused password check: the lock's wait while the attempt's
        count `key` is locked."""
        if answer != "locked":
            return self.refused_key
        with self.lock:
            return self.wait_key("login_locked", self.failures[key]["until"] - self.clock())

    def session(self, account_id, device=""):
        """A new session token for the account (only its digest is kept), the device that signed
        in with it among the account's known devices; saves the account."""
        token = secrets.token_hex(16)
        with self.change() as accounts:
            account = accounts[account_id]
            account["tokens"] = (account["tokens"] + [token_hash(token)])[-SESSIONS_KEPT:]
            if plain_text(device, MAX_DEVICE):
                digest = device_digest(device)
                account["devices"] = ([d for d in account.get("devices", []) if d != digest] + [digest])[-DEVICES_KEPT:]
        return token

    def locked(self, key):
        state = self.failures.get(key)
        return bool(state) and state["until"] > self.clock()

    def log_in(self, user, password, device=""):
        """(account id, token) of the contact's account, or (None, the refusal's localisation key)."""
        account_id = self.by_contact("email", user) or self.by_contact("phone", user)
        if account_id is None:
            return None, self.refused_key
        key = self.attempt_key(account_id, device)
        answer = self.verify_password(account_id, password, key)
        return (account_id, self.session(account_id, device)) if answer == "ok" else (None, self.refusal(key, answer))

    def token_matches(self, account_id, token):
        with self.lock:
            account = self.account(account_id)
            return bool(account and isinstance(token, str) and token) and \
                any(hmac.compare_digest(token_hash(token), kept) for kept in account["tokens"])

    def session_owner(self, token):
        """The account whose session token it is, or None."""
        with self.lock:
            return self.token_owners.get(token_hash(token)) if isinstance(token, str) and token else None

    def change_password(self, account_id, old, new, token=""):
        """"ok" or the refusal's localisation key (`token`: the session the request carries)."""
        with self.lock:
            known = self.account(account_id) is not None
        if not known or not new:
            return self.refused_key
        key = self.attempt_key(account_id, token=token)
        answer = self.verify_password(account_id, old, key)
        if answer != "ok":
            return self.refusal(key, answer)
        self.set_password(account_id, new)
        return "ok"

    # --- verification codes -----------------------------------------------------------------------
    # A contact's codes are kept per requester: the account whose session the request carries (a
    # signed-in device), else ("device", digest) of the device the form names, or None for every
    # request that names neither (an older form). Each requester has its own code and interval,
    # and a check sees only its own requester's code and the one asked by none: a device's code
    # is good only on that device, so that another's wrong guesses never spend it. A check's wrong
    # codes count on who checks (that account, else the form's device, else every check that
    # names none) and on the contact.
    def code_requester(self, kind, contact, token, device=""):
        """The requester a code request or check with the session token `token`, from `device`
        (the form's, "" for a form without it), is counted as."""
        owner = self.session_owner(token)
        if owner is not None and self.by_contact(kind, contact) in (None, owner):
            return owner
        return ("device", device_digest(device)) if plain_text(device, MAX_DEVICE) else None

    def checker(self, kind, contact, requester, device=""):
        """(whose count a check's wrong codes go on, whether the contact's lock spares it): the
        requester's, else the form's device's, else that of the checks naming no device; the
        contact's own account's session and known devices are spared, and for a contact no account
        holds every checker is (a stranger's guesses lock no new player out of its contact)."""
        if isinstance(requester, tuple):
            digest = requester[1]
        else:
            digest = device_digest(device) if requester is None and plain_text(device, MAX_DEVICE) else None
        counter = requester if requester is not None else ("device", digest) if digest else ("anonymous",)
        holder = self.by_contact(kind, contact)
        spared = holder is None or requester == holder or \
            (digest is not None and digest in known_devices(self.cache[holder]))
        return counter, spared

    def code_lock(self, kind, contact, counter, spared, now, user=None):
        """The seconds left of the lock that refuses the checker's codes of the contact, or 0: its
        own (`counter`; None, a code request without a session, has none), or the contact's of the
        checker's local user (`user`: one user's guesses lock no other's checks) unless the
        checker is `spared`."""
        own = self.code_locks.get((kind, contact, counter), 0.0) if counter is not None else 0.0
        shared = 0.0 if spared else self.code_locks.get((kind, contact, ("user", user)), 0.0)
        return max(own, shared, now) - now

    def new_code(self, kind, contact, requester=None, user=None):
        """A fresh six-digit code for the contact and requester (replacing its earlier one), or
        None for a contact that is no plain text; the caller shows it to the local player. Raises
        Refused within the code interval of the requester's last code of the contact and while its
        codes are locked. The codes asked without a session are bounded per local user (`user`,
        keep_unheld): a flood of made-up contacts or devices forgets its own oldest codes and
        refuses nobody."""
        if not plain_text(contact, MAX_CONTACT):
            return None
        key = (kind, contact, requester)
        code = f"{self.random.randrange(10 ** 6):06d}"
        with self.lock:
            now = self.clock()
            self.prune(now)
            # Only a signed-in requester's own lock holds its asking: a code goes to the contact,
            # and the contact's lock holds the checks of those it does not spare.
            locked = self.code_lock(kind, contact, requester, True, now)
            if locked > 0:
                raise Refused(self.wait_key("code_locked", locked))
            sent = self.code_sent.get(key)
            if sent is not None and sent + self.code_interval > now:
                raise Refused(self.wait_key("code_too_soon", sent + self.code_interval - now))
            self.code_sent[key] = now
            self.codes[key] = {"code": code, "until": now + CODE_SECONDS, "tries": 0}
            if self.by_contact(kind, contact) is None or not isinstance(requester, str):
                self.keep_unheld(key, user)
        return code

    def keep_unheld(self, key, user=None):
        """A code asked without a session (or of a contact no account holds), counted among its
        asker's: past OPEN_CODES of one local user asked without a session (OWN_CODES of one
        signed-in account), the oldest is forgotten with its interval, so that what they cost
        stays bounded whoever asks and one user's flood forgets only its own."""
        requester = key[2]
        own = isinstance(requester, str)
        kept = self.unheld.setdefault(requester if own else ("user", user), collections.OrderedDict())
        kept[key] = None
        kept.move_to_end(key)
        while len(kept) > (OWN_CODES if own else OPEN_CODES):
            old, _ = kept.popitem(last=False)
            self.codes.pop(old, None)
            self.code_sent.pop(old, None)

    def take_code(self, kind, contact, code, requester=None, device="", use=True, user=None):
        """None when the code is a live one of the contact the requester may use (used up now,
        unless `use` is false: a form checked before its password is hashed): its own (a device's
        only on that device), or also the one asked for by an older form that named neither a
        session nor a device; else the refusal's key. A
        wrong code counts against the codes it was checked against (CODE_TRIES void one), the
        checker (`checker`: the requester, else the form's `device`) and the contact's count of
        the checks of the local user `user`."""
        with self.lock:
            now = self.clock()
            counter, spared = self.checker(kind, contact, requester, device)
            locked = self.code_lock(kind, contact, counter, spared, now, user)
            if locked > 0:
                return self.wait_key("code_locked", locked)
            live = []
            for key in dict.fromkeys([(kind, contact, requester), (kind, contact, None)]):
                entry = self.codes.get(key)
                if entry and entry["until"] <= now:
                    del self.codes[key]
                elif entry:
                    live.append((key, entry))
            for key, entry in live:
                if isinstance(code, str) and hmac.compare_digest(entry["code"].encode(), code.encode("utf-8")):
                    if use:
                        del self.codes[key]
                        self.failed_checks.pop((kind, contact, counter), None)
                        self.failed_checks.pop((kind, contact, ("user", user)), None)
                    return None
            for key, entry in live:
                entry["tries"] += 1
                if entry["tries"] >= CODE_TRIES:
                    del self.codes[key]
            return self.count_failed_check(kind, contact, counter, now, spared, user)

    def keep_device_count(self, key):
        """A device's count of wrong codes, among the DEVICE_COUNTS kept (with their locks), the
        oldest forgotten first: a stream of made-up devices keeps no more (and forgets only its own,
        which a device it made up anew would not have had)."""
        self.device_counts[key] = None
        self.device_counts.move_to_end(key)
        while len(self.device_counts) > DEVICE_COUNTS:
            old, _ = self.device_counts.popitem(last=False)
            self.failed_checks.pop(old, None)
            self.code_locks.pop(old, None)

    def count_failed_check(self, kind, contact, counter, now, spared, user=None):
        """A wrong code on the checker's count (`counter`) and on the contact's of the checker's
        local user: CONTACT_FAILURES on one of them within CONTACT_LOCK_SECONDS lock it, and the
        live code it holds is void (the requester's own, or for the contact's lock the code of the
        requests that named neither a session nor a device)."""
        counts = [((kind, contact, ("user", user)), (kind, contact, None)), ((kind, contact, counter), (kind, contact, counter))]
        if isinstance(counter, tuple) and counter[0] == "device":
            self.keep_device_count(counts[1][0])
        for key, held in counts:
            failed = [t for t in self.failed_checks.get(key, []) if t > now - CONTACT_LOCK_SECONDS] + [now]
            if len(failed) < CONTACT_FAILURES:
                self.failed_checks[key] = failed
                continue
            self.failed_checks.pop(key, None)
            self.code_locks[key] = now + CONTACT_LOCK_SECONDS
            self.codes.pop(held, None)
        locked = self.code_lock(kind, contact, counter, spared, now, user)
        return self.wait_key("code_locked", locked) if locked > 0 else "code_wrong"

    def prune(self, now):
        """Drops the codes, counts and locks that ran out (contacts are any text a peer sends)."""
        if now - self.pruned < PRUNE_EVERY:
            return
        self.pruned = now
        self.codes = {k: v for k, v in self.codes.items() if v["until"] > now}
        self.code_sent = {k: t for k, t in self.code_sent.items() if t + self.code_interval > now}
        self.failed_checks = {k: ts for k, ts in self.failed_checks.items() if ts[-1] > now - CONTACT_LOCK_SECONDS}
        self.code_locks = {k: until for k, until in self.code_locks.items() if until > now}
        self.device_counts = collections.OrderedDict(
            (k, None) for k in self.device_counts if k in self.failed_checks or k in self.code_locks)
        for requester, kept in list(self.unheld.items()):
            for key in [k for k in kept if k not in self.codes and k not in self.code_sent]:
                del kept[key]
            if not kept:
                del self.unheld[requester]

    # --- contacts ---------------------------------------------------------------------------------
    # A form that takes a code is checked whole (its contact, its limits and its code) before its
    # password is hashed, so that a form that cannot succeed costs no hash; once the hash is worked
    # out (with the lock free) it is checked again, and its code used up, in the change it makes.
    def register(self, kind, contact, password, code, device, requester=None, user=None):
        """(account id, token) of the account the contact now signs in to, or (None, the refusal's
        localisation key). The registering device's guest account takes the contact when it has
        one (the player keeps what it played); otherwise a new account is made. The device is the
        account's known device from then on; `requester` is the code's (code_requester), `user`
        the local user whose connection sent the form."""
        if not plain_text(contact, MAX_CONTACT) or not password:
            return None, self.refused_key
        refusal = self.registration_refusal(kind, contact, code, device, requester, use=False, user=user)
        if refusal:
            return None, refusal
        record = self.password_record(password)
        with self.change() as accounts:
            refusal = self.registration_refusal(kind, contact, code, device, requester, user=user)
            if refusal:
                return None, refusal
            guest = self.guest_of(device_digest(device)) if plain_text(device, MAX_DEVICE) else None
            account_id = guest or self.create(device=device_digest(device) if plain_text(device, MAX_DEVICE) else "")
            accounts[account_id].update({kind: contact, "password": record})
            return account_id, self.session(account_id, device)

    def registration_refusal(self, kind, contact, code, device, requester, use=True, user=None):
        """Why the registration cannot be made, or None (its code used up when `use`)."""
        with self.lock:
            if self.by_contact(kind, contact):
                return f"{kind}_known"
            return self.take_code(kind, contact, code, requester, device, use, user)

    def reset_password(self, kind, contact, password, code, requester=None, device="", user=None):
        """(account id, token): the contact's password replaced (every earlier session ends, and
        every lock-out of its log-in), or (None, key); the device signs in with it."""
        if not plain_text(contact, MAX_CONTACT) or not password:
            return None, self.refused_key
        if self.by_contact(kind, contact) is None:
            return None, self.refused_key
        refusal = self.take_code(kind, contact, code, requester, device, use=False, user=user)
        if refusal:
            return None, refusal
        record = self.password_record(password)
        with self.change() as accounts:
            account_id = self.by_contact(kind, contact)
            if account_id is None:
                return None, self.refused_key
            refusal = self.take_code(kind, contact, code, requester, device, user=user)
            if refusal:
                return None, refusal
            accounts[account_id].update(password=record, tokens=[])
            self.failures = {k: v for k, v in self.failures.items() if (k[0] if isinstance(k, tuple) else k) != account_id}
            return account_id, self.session(account_id, device)

    def bind(self, account_id, token, kind, contact, password, code, user=None):
        """The contact bound to the account whose session the token is: (account id, None) or
        (None, key). An account with a password must give it; one without takes the given one."""
        if not self.token_matches(account_id, token) or not password:
            return None, self.refused_key
        if not plain_text(contact, MAX_CONTACT):
            return None, f"{kind}_invalid"
        owner = self.by_contact(kind, contact)
        with self.lock:
            has_password = bool(self.cache[account_id]["password"])
        if owner and owner != account_id:
            return None, f"{kind}_known"
        refusal = self.take_code(kind, contact, code, account_id, use=False, user=user)
        if refusal:
            return None, refusal
        record = None
        if has_password:
            key = self.attempt_key(account_id, token=token)
            answer = self.verify_password(account_id, password, key)
            if answer != "ok":
                return None, self.refusal(key, answer)
        else:
            record = self.password_record(password)
        with self.change() as accounts:
            if self.by_contact(kind, contact) not in (None, account_id):
                return None, f"{kind}_known"
            refusal = self.take_code(kind, contact, code, account_id, user=user)
            if refusal:
                return None, refusal
            account = accounts[account_id]
            if record:
                account["password"] = record
            account[kind] = contact
            return account_id, None

    # --- players ----------------------------------------------------------------------------------
    def player(self, account_id):
        with self.lock:
            return dict(self.cache[account_id]["player"])

    def update_player(self, account_id, **values):
        with self.change() as accounts:
            player = accounts[account_id]["player"]
            player.update(values)
            return dict(player)

    def add_to_player(self, account_id, **amounts):
        with self.change() as accounts:
            player = accounts[account_id]["player"]
            for role, amount in amounts.items():
                player[role] = player.get(role, 0) + amount
