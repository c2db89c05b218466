"""What the local servers share: the log (servers.log and the terminal), the world (the accounts,
the paired rooms and their match tickets, the rooms' numbers and the battles running as the store
keeps them, the addresses, the sheet's tables and battle rules) and the redaction of logged
entries."""
import hashlib
import json
import os
import random
import secrets
import select
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accounts import Accounts  # noqa: E402
from protocol_sheet import Protocol  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "GameContent"))
import game_content  # noqa: E402

LOGGED_CHARACTERS = 512  # of one logged entry: a longer one is logged as its prefix and its length
LOG_BYTES = 8 << 20  # of servers.log before it is rotated
LOG_KEPT = 3  # earlier logs kept beside it: servers.log.1 (the latest) to servers.log.3
TICKET_BYTES = 24  # of a match ticket's randomness (32 characters)
TICKETS_KEPT = 4  # a player's latest tickets of a room that stay good (a stream of rejoins keeps no more)
NEXT_ROOM_KEY = "next_room"  # the store's entry of the next room's number
RUNNING_KEY = "running_battles"  # the store's entry of the battles paired and not yet over


class Log:
    """One line per request on the standard output and in the state folder's servers.log (mode
    0600); a terminal that does not take its lines misses them (see `show`). An entry longer than LOGGED_CHARACTERS is logged as {"capped": its prefix, "bytes": its
    length}. A verification code also goes to the standard error, the servers' terminal. Past
    LOG_BYTES the log is rotated: servers.log becomes servers.log.1 (the one before it .2, and so
    on up to LOG_KEPT, the oldest dropped) and a new servers.log begins."""

    def __init__(self, folder, limit=LOG_BYTES, kept=LOG_KEPT):
        self.path = os.path.join(folder, "servers.log")
        self.limit, self.kept = limit, kept
        self.lock = threading.Lock()
        self.unshown = {}  # terminal stream -> lines it had no room for, since its last one
        self.open()

    def open(self):
        fd = os.open(self.path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o600)
        os.fchmod(fd, 0o600)
        self.size = os.fstat(fd).st_size
        self.file = os.fdopen(fd, "a", encoding="utf-8")

    def rotate(self):
        self.file.close()
        for n in range(self.kept - 1, 0, -1):
            if os.path.exists(f"{self.path}.{n}"):
                os.replace(f"{self.path}.{n}", f"{self.path}.{n + 1}")
        os.replace(self.path, self.path + ".1")
        self.open()

    def write(self, text, terminal=False):
        # Text that is no Unicode (a lone surrogate) goes in escaped: UTF-8 cannot write it.
        text = text.encode("utf-8", "backslashreplace").decode("utf-8")
        with self.lock:
            self.file.write(text + "\n")
            self.file.flush()
            self.size += len(text.encode("utf-8")) + 1
            if self.size > self.limit:
                self.rotate()
            self.show(sys.stdout, text)
            if terminal:
                self.show(sys.stderr, text)

    def show(self, stream, text):
        """The line on a terminal (a pipe, a file) that takes it now; a terminal that does not read
        its lines never holds the servers: the lines it has no room for are left out (servers.log
        has them), and counted in one line once it takes lines again."""
        try:
            room = select.select([], [stream], [], 0)[1]
        except (OSError, ValueError):
            room = [stream]  # no descriptor to wait on (a test's stream): written as it is
        if not room:
            self.unshown[stream] = self.unshown.get(stream, 0) + 1
            return
        left_out = self.unshown.pop(stream, 0)
        if left_out:
            print(f"local_servers.py: {left_out} lines left out here, the terminal not reading them "
                  "(servers.log has them)", file=stream)
        print(text, file=stream, flush=True)

    def line(self, server, entry):
        text = json.dumps(entry, sort_keys=True, ensure_ascii=False)
        if len(text) > LOGGED_CHARACTERS:
            text = json.dumps({"capped": text[:LOGGED_CHARACTERS], "bytes": len(text.encode("utf-8"))},
                              ensure_ascii=False)
        self.write(server + " " + text)

    def notice(self, text):
        """A line about the servers themselves, also on the terminal."""
        self.write("local_servers.py: " + text, terminal=True)

    def code(self, contact, code):
        """The verification code a local player types (no mail or message leaves this machine)."""
        self.write(f"verification code for {contact}: {code}", terminal=True)


def ticket_digest(ticket):
    return hashlib.sha256(ticket.encode("utf-8")).hexdigest()


class RoomNumbers:
    """The rooms' numbers, one after another across the servers' restarts: each one taken is kept
    in the store before it is handed out, so that no room id comes twice (a store of an earlier
    version, which kept none, begins at 1)."""

    def __init__(self, accounts):
        self.accounts = accounts
        kept = accounts.kept_value(NEXT_ROOM_KEY)
        self.next = kept if isinstance(kept, int) and not isinstance(kept, bool) and kept >= 1 else 1

    def __iter__(self):
        return self

    def __next__(self):
        number = self.next
        self.accounts.keep_value(NEXT_ROOM_KEY, number + 1)
        self.next = number + 1
        return number


class KeptBattles:
    """The battles paired and not yet over, as the store keeps them: {room id: {"players": [the
    account ids not yet paid its result], "results": {account id: won} once it is decided}}. A room
    is kept as it is paired, each player leaves it as its result is paid, and the room goes as
    its battle is over; what a stop or a crash of the servers leaves is what `left` holds at the
    next start (and `settled` takes out once its players have been told)."""

    def __init__(self, accounts):
        self.accounts = accounts
        kept = accounts.kept_value(RUNNING_KEY)
        self.rooms = {room: {"players": [p for p in battle["players"] if isinstance(p, str)],
                             **({"results": {k: bool(v) for k, v in battle["results"].items()}}
                                if isinstance(battle.get("results"), dict) else {})}
                      for room, battle in (kept.items() if isinstance(kept, dict) else ())
                      if isinstance(battle, dict) and isinstance(battle.get("players"), list)}
        self.left = {room: dict(battle) for room, battle in self.rooms.items()}

    def keep(self):
        self.accounts.keep_value(RUNNING_KEY, self.rooms)

    def paired(self, room_id, players):
        self.rooms[room_id] = {"players": list(players)}
        self.keep()

    def decided(self, room_id, results):
        """The battle's results ({account id: won}), kept before any of them is paid."""
        if room_id in self.rooms:
            self.rooms[room_id]["results"] = dict(results)
            self.keep()

    def paid(self, account_id):
        """The player's result is on its account: no battle of it is left to tell."""
        changed = False
        for battle in self.rooms.values():
            if account_id in battle["players"]:
                battle["players"].remove(account_id)
                changed = True
        if changed:
            self.keep()

    def over(self, room_id):
        if self.rooms.pop(room_id, None) is not None:
            self.keep()

    def settled(self, room_id):
        """A battle the last stop left, its players told: it is no longer kept."""
        self.left.pop(room_id, None)
        self.over(room_id)


class World:
    """What the three servers share: the accounts, the log, the addresses and the paired rooms.

    A paired room's players reach its battle on the match server each with a ticket of its own
    (the pair message's, 346), which only the game server hands out and nobody can guess: the
    match server seats a connection only when its ticket is one given to its account for that
    room. A player gets a new ticket each time it is sent to the battle (its pairing, its
    rejoin), and its latest TICKETS_KEPT stay good while the room is there; only their digests
    are kept."""

    def __init__(self, options):
        self.proto = Protocol(options.sheet) if options.sheet else Protocol()
        self.log = Log(options.state)
        # A seeded generator gives the verification codes of a test run; otherwise the system's
        # secure source does.
        codes = random.Random(options.code_seed) if options.code_seed is not None else None
        self.accounts = Accounts(options.state, report=self.log.notice, random=codes, sheet=self.proto.sheet)
        # room id -> {"mode": asked mode, "players": [account ids], "tickets": {account id: [digests]}, ...}
        self.rooms = {}
        self.tickets = {}  # a ticket's digest -> (room id, account id)
        self.room_numbers = RoomNumbers(self.accounts)
        self.running = KeptBattles(self.accounts)
        self.tables = {t["name"]: game_content.table_text(t) for t in self.proto.sheet["tables"]["tables"]}
        self.unit_rules, self.supply_per_round, self.income_cap = battle_rules(self.proto.sheet)

    def pair(self, room_id, players, **room):
        """The room whose battle the players are paired into (in seat order), with the room's own
        values (its mode, its selection mode)."""
        self.rooms[room_id] = {**room, "players": list(players), "tickets": {}}
        self.running.paired(room_id, players)

    def ticket(self, room_id, account_id):
        """A new ticket of the player for the room's battle."""
        ticket = secrets.token_urlsafe(TICKET_BYTES)
        digest = ticket_digest(ticket)
        self.tickets[digest] = (room_id, account_id)
        kept = self.rooms[room_id]["tickets"].setdefault(account_id, [])
        kept.append(digest)
        for earlier in kept[:-TICKETS_KEPT]:
            self.tickets.pop(earlier, None)
        del kept[:-TICKETS_KEPT]
        return ticket

    def seat_of(self, ticket, account_id):
        """The room whose battle seats the account by this ticket, or None."""
        room_id, owner = self.tickets.get(ticket_digest(ticket), (None, None))
        room = self.rooms.get(room_id)
        return room_id if room is not None and owner == account_id and account_id in room["players"] else None

    def forget_room(self, room_id):
        """The room and its tickets go (its battle, if any, is over)."""
        self.running.over(room_id)
        for digests in self.rooms.pop(room_id, {}).get("tickets", {}).values():
            for digest in digests:
                self.tickets.pop(digest, None)

    def outdated_tables(self, digests):
        """The sheet's tables whose digest differs from the device's list ("name:md5;..."): only the
        tables the device names."""
        p = self.proto.sheet["protocol"]["table_digests"]
        separators = {e["role"]: e["text"] for e in p}
        out = {}
        for entry in (digests or "").split(separators["entry_separator"]):
            name, _, digest = entry.partition(separators["name_separator"])
            text = self.tables.get(name)
            if text is not None and hashlib.md5(text.encode("utf-8")).hexdigest() != digest:
                out[name] = text
        return out


# What a match's economy reads of a unit, by the roles of the unit table's columns in the sheet
# (the client's unit definition reads them so too: Cost, SupplyCost, IncomeBonus, CardThreshold).
UNIT_RULE_ROLES = {"cost": "cost", "supply": "supply_cost", "income": "income_bonus", "threshold": "card_threshold"}


def battle_rules(sheet):
    """The sheet's numbers of a match's economy: per deployable unit type (the unit table's types
    up to the rules' largest deployed unit; the main units above) its cost, supply cost, income
    bonus and the income that enables its card (the columns of the roles UNIT_RULE_ROLES names), then the
    supply per round and the income cap (the tuning table's rows, which the sheet's check requires:
    the game's battle reads the same)."""
    largest = game_content.rules(sheet)["largest_deployed_unit"]
    columns = {name: game_content.unit_columns(sheet)[role] for name, role in UNIT_RULE_ROLES.items()}
    rules = {row["id"]: {name: row[column] for name, column in columns.items()}
             for row in game_content.table_rows(sheet, "Units") if row["id"] <= largest}
    tuning = {row["key"]: row["value"] for row in game_content.table_rows(sheet, "Tuning")}
    texts = game_content.pattern_texts(sheet)
    return rules, int(tuning[texts["supply_per_round_tuning_key"]]), int(tuning[texts["income_cap_tuning_key"]])


def redacted(entry, secrets_of, secret_types=()):
    """A log entry without the values of its secret cookies, its form fields or the data of a
    message that carries a credential."""
    entry = dict(entry)
    if isinstance(entry.get("cookies"), dict):
        entry["cookies"] = {k: ("[redacted]" if k in secrets_of and v else v) for k, v in entry["cookies"].items()}
    if isinstance(entry.get("fields"), list):
        entry["fields"] = [k for k, _ in entry["fields"]]
    got = entry.get("got")
    if isinstance(got, dict) and isinstance(got.get("type"), int) and got["type"] in secret_types and "data" in got:
        entry["got"] = {**got, "data": "[redacted]"}
    return entry
