"""The game server's player actions on the kept accounts, by the content sheet's prices and rules:
the daily reward, purchases and exchanges, the display name, friend requests and the friend list,
and the account binding of a log-in (message 100).

Each action takes the acting account and the request's data and gives an `Outcome`: whether the
request is granted, the error's localisation key (shown by the game as a message box), the
player-record entries of the answer (by the sheet's roles) and the pushes to other players
(account id, server-message role, data, player-record entries), which the game server sends to
those that are online. Everything an action changes is saved before it answers.

Rules the sheet leaves to the server:
- daily reward: one claim a calendar day (the servers' local date), open only on a day after
  the last claim's. A claim dated on a day after the servers' today (made while the clock was
  set forward) is a clock error, not the last claim: the record carries no date for it, the day
  is open, and its claim logs one line. The day
  counter the game shows (`account_counter_a`) is the day of the claim today's reward is or was:
  the claims made so far, plus one while today's is still open. Day d pays what the
  `DailyRewards` row of day min(d, 7) says, the table the daily screen shows: its unit to a player
  who lacks it, else its amount of its currency. A new account has claimed none: its day 1 is
  open.
- purchases (106, data {currency key: item id}): a `Shop` row sold in that currency (the coins key
  at its currency-A price, the friend slots at their growing price; the gems key at its
  currency-B price), paid from the balance: `friend_slots` adds its amount to the friend capacity
  (up to the `friendLimit` tuning), `unit` grants the unit of its amount (the leaders' list for a
  fixed-position unit), `exchange` adds its amount of coins.
- a new display name is free while the player has not chosen one (`hide_name_flag`); otherwise it
  costs the rename item's currency-A price. It is the rules' shortest_name to longest_name
  characters, none a control character, without a blocked word.
- friends: a request names a player by account id (its digits alone will do: the id field takes
  digits), by display name, or by the id a battle result gave; the named player is told at once
  (notice kind 0, again at its next sign-in while unanswered), once: a pair has one request
  unanswered at a time; a player holds at most the rules' friend_requests_kept unanswered, shared
  among the local users whose connections asked (local_users.py): past them a request of a user
  holding fewer than its share takes the place of the newest of the user holding the most, and
  one of a requester standing above (a contact, then having played: accounts.standing) the place
  of the newest of those standing below it, the crowding user's first; any other is refused
  ("friend_requests_full"), so that a stranger's crowd of requests never keeps a real friend's
  out. A player sends at most friend_requests_a_minute a calendar minute
  ("friend_requests_wait_<s>", the minute's time left); its acceptance makes both
  friends (the requester is told with notice kind 3) when both lists have room, and else changes
  neither list and keeps the request; a removal
  ends the friendship on both sides. A new account's list holds the tuning table's
  friendCapacity.
  A friend's status is 1 while it is signed in, else 0; its grade is its current leader's id.
- units (107, 108, 147): 107 makes an owned leader the current one (`progress_0`); 108 raises an
  owned leader one level for its level x the rules' upgrade_coins_per_level coins, while its level is below
  the player's (the `Growth` table's level of the experience) and the table's top level; 147
  ({slot index text: unit id}) puts an unlocked unit that is not in the squad into that slot.
- chests (149, 150, 151; data the slot index): a player has as many slots as the home and main
  pages lay chest slot cells (the prefabs'); a won online battle puts a chest into the first empty
  one, the `Chests` table's kinds in turn. One chest at a time unlocks (149) over its kind's
  hours; a chest whose time is up opens free (150), any other one at once (151) for one gem a
  started chest_seconds_per_gem left (the whole time while locked), as the game's chest panel
  prices it. A chest holds the rules' chest_coins_per_hour coins and chest_gems_per_hour gems an
  hour of its kind, paid on opening and announced as the record's rewards.
- gifts (231, 232, 233): a player has the rules' gifts_per_day gifts a calendar day
  (`account_counter_b`, the friends screen's "gifts left"); a gift (231, data the friend's id)
  goes to a friend as notice kind 5 (again at its next sign-in while unanswered) and holds the
  rules' gift_coins, which its acceptance (232, data the gift's id) pays; a decline (233) drops it.
- invitations (230, {friend id: the inviter's id}): a member of an open custom room invites a
  friend with notice kind 2, whose value is the room's id (the notice's accept joins it by 124);
  the room's own rules (full, starting, pending) are custom_rooms.py's.
- the ranking (103, data the tab 1 to 3): the clock record's list of that tab, the RANKED best
  players by rank points, by wins and by level; a decided online battle adds its result's rank
  points (the sheet's results), and a won one a win.
- the profile's counts: the record's first account counter is the player's online wins, its
  progress 4 the chests won and its progress 5 the daily rewards claimed.
- the invitation reward (148): each invitation to claim (`progress_1`) pays the tuning table's
  invitation reward (its coins, gems and experience, the rows the invite screen shows); the
  players invited (`progress_2`) stay.
- the invitation text (the share screen's text and QR code, in a sign-in's record): the sheet's
  SHARE_TEXT_KEY text in the device's language (its language cookie), naming the account's id,
  which a friend enters in the friends panel's search by id.
- guides (109, data the guide's id, a positive integer): the account's finished guides
  (`guides_done`, none for a new account), at most GUIDES_KEPT of them, in the order finished;
  the game reads them so that another device does not guide the account again.

Sections: prices, outcomes and the sheet's rules; the actions; the record the game reads; the daily
reward (104); units; purchases (106); the display name (102); friends; units (107, 108, 147); guides
(109); chests (149, 150, 151); gifts (231, 232, 233) and invitations (230); the ranking (103) and
the invitation reward (148); a battle's result.
"""
import asyncio
import collections
import datetime
import heapq
import re
import unicodedata

from accounts import COINS, GEMS, now_text, standing, starting_friend_capacity
import game_content
from game_content import table_rows


# --- prices, outcomes and the sheet's rules -------------------------------------------------------

DAILY_TABLE = "DailyRewards"
RANKED = 10  # players a ranking list holds
RANKING_TABS = {1: "first_list", 2: "second_list", 3: "third_list"}  # the clock record's list of each tab
GUIDES_KEPT = 16  # finished guides an account keeps (the game has five)
SHARE_TEXT_KEY = "share_invitation"  # the invitation text's localisation key ({0}: the account id)
EMPTY_SLOT = {"kind": 0, "start": ""}  # a chest slot without a chest (no kind of the table)

# The characters a name may not hold: controls, invisible format characters (zero-width ones,
# bidirectional overrides, tags), surrogates, private-use and unassigned code points, and line and
# paragraph separators. A name shows all it is, so it cannot pass for another.
HIDDEN_CATEGORIES = frozenset(("Cc", "Cf", "Cs", "Co", "Cn", "Zl", "Zp"))


def shown_whole(name):
    return not any(unicodedata.category(c) in HIDDEN_CATEGORIES for c in name)


class Outcome:
    def __init__(self, ok=True, error=None, record=None, pushes=(), clock=None):
        self.ok, self.error, self.record, self.pushes = ok, error, record or {}, list(pushes)
        self.clock = clock or {}  # clock-record entries of the answer (the ranking lists)


def refused(error=None):
    return Outcome(False, error)


SHORT_OF = {COINS: "not_enough_coins", GEMS: "not_enough_gems"}  # a short balance's refusal key


def pay(player, role, price, unless=None):
    """The price paid from the player's balance of the role (COINS or GEMS): None when paid, else
    the refusal with nothing debited, the role's SHORT_OF key when the balance is short of the
    price, or else `unless` (the goods' own refusal, told only to a player who could pay)."""
    if player.get(role, 0) < price:
        return refused(SHORT_OF[role])
    if unless is not None:
        return unless
    player[role] = player.get(role, 0) - price
    return None


class Rules:
    """The sheet's tables and texts the actions read."""

    def __init__(self, sheet):
        def rows(name):
            return table_rows(sheet, name)
        self.shop = {row["id"]: row for row in rows("Shop")}
        self.daily = sorted(rows(DAILY_TABLE), key=lambda row: row["day"])
        self.units = {row["id"]: row for row in rows("Units")}
        self.tuning = {row["key"]: row["value"] for row in rows("Tuning")}
        self.blocked = [row["word"].lower() for row in rows("BlockedWords")]
        texts = game_content.pattern_texts(sheet)
        self.coins_key, self.gems_keys = texts["reward_coins_key"], {texts["reward_gems_key"], texts["reward_gems_alt_key"]}
        self.gems_key, self.xp_key = texts["reward_gems_key"], texts["reward_xp_key"]
        self.portrait_format = texts["portrait_format"]
        self.kind_unit = {texts["shop_kind_unit"], texts["shop_kind_unit_alt"]}
        self.kind_friend_slots = texts["shop_kind_friend_slots"]
        self.id_mode, self.name_mode = texts["friend_search_id_mode"], texts["friend_search_name_mode"]
        self.player_key = next(k["key"] for k in sheet["protocol"]["keys"] if k["role"] == "player")
        self.rename_price = next((row["coinPrice"] for row in self.shop.values() if row["kind"] == "rename"), 0)
        self.friend_limit = int(self.tuning[texts["friend_limit_tuning_key"]])
        self.friend_capacity = starting_friend_capacity(sheet)  # a player's until it buys more
        self.level_experience = game_content.level_experience(sheet)  # the level table, level 1 first
        self.chests = rows("Chests")
        self.chest_kinds = {row["id"]: row for row in self.chests}
        self.king = next(leader["id"] for leader in sheet["tables"]["leaders"] if leader["role"] == "king")
        localised = {t["key"]: t for t in sheet["localisation"]["texts"]}[SHARE_TEXT_KEY]
        chinese = next(p["text"] for p in sheet["protocol"]["language_parameters"] if p["role"] == "chinese")
        # The invitation text by the language cookie's value (any other than Chinese: English).
        self.share_texts = {chinese: localised["zh-Hans"], None: localised["en"]}
        rules = game_content.rules(sheet)
        self.upgrade_coins_per_level = rules["upgrade_coins_per_level"]
        self.chest_slots = game_content.chest_slots(sheet)
        self.chest_seconds_per_gem = rules["chest_seconds_per_gem"]
        self.chest_pay = {COINS: rules["chest_coins_per_hour"], GEMS: rules["chest_gems_per_hour"]}
        self.gifts_per_day, self.gift_coins = rules["gifts_per_day"], rules["gift_coins"]
        self.requests_kept, self.requests_a_minute = rules["friend_requests_kept"], rules["friend_requests_a_minute"]
        self.friend_slots_price_base = rules["friend_slots_price_base"]
        self.name_lengths = (rules["shortest_name"], rules["longest_name"])
        # The tuning rows of the invitation reward, by the texts the invite screen reads them by.
        self.invite_reward = {role: int(self.tuning[texts[f"qr_reward_tuning_{n}"]])
                              for n, role in enumerate((COINS, GEMS, "experience"), start=1)}

    def level_of(self, experience):
        """The `Growth` table's level of an experience."""
        return game_content.level_of(self.level_experience, experience)

    def currency_role(self, key):
        """The player-record role a reward key pays into (coins, gems or experience), or None."""
        if key == self.coins_key:
            return COINS
        return GEMS if key in self.gems_keys else "experience" if key == self.xp_key else None

    def top_level(self):
        return len(self.level_experience)

    def capacity_of(self, player):
        """The player's friend capacity (a new account's when its record holds none)."""
        return player.get("friend_capacity", self.friend_capacity)

    def upgrade_price(self, entry):
        """A leader's upgrade: its level (a record without a whole level, or below 1, at level 1) x
        the rules' upgrade_coins_per_level, as the unit panel shows it."""
        level = entry.get("level", 1) if whole(entry.get("level", 1)) else 1
        return max(1, level) * self.upgrade_coins_per_level

    def open_now_price(self, duration, elapsed):
        """A chest's open-now gems: one per started chest_seconds_per_gem of the seconds left (the
        whole duration while it is locked, elapsed None), as the chest panel shows it."""
        left = duration if elapsed is None else max(0, duration - elapsed)
        return -(-left // self.chest_seconds_per_gem)

    def friend_slots_price(self, row, capacity):
        """((capacity + the rules' friend_slots_price_base) / step, divided toward 0) x the
        currency-A price, held to the 32-bit int range, as the shop shows it (a step of 0 is free)."""
        step, total = row["amount"], capacity + self.friend_slots_price_base
        if step == 0:
            return 0
        quotient = abs(total) // abs(step) * (1 if (total < 0) == (step < 0) else -1)
        return max(-2 ** 31, min(2 ** 31 - 1, quotient * row["coinPrice"]))


def whole(value):
    """A JSON integer (not a boolean)."""
    return isinstance(value, int) and not isinstance(value, bool)


def calendar_day(text):
    try:
        return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S").date()
    except (TypeError, ValueError):
        return None


# --- the actions ----------------------------------------------------------------------------------

class Actions:
    def __init__(self, accounts, proto, online=lambda account_id: False, now=datetime.datetime.now,
                 log=lambda entry: None, user=lambda account_id: None):
        self.accounts = accounts
        self.proto = proto
        self.rules = Rules(proto.sheet)
        self.online = online  # whether an account is signed in on the game server now
        self.user = user  # the local user of an account's signed-in connection (None: not known)
        self.now = now  # the servers' local time
        self.log = log  # one entry of the servers' log
        self.ranked = None  # (the accounts' generation, the ranking lists of then)
        self.ranking_task = None  # (generation, the worker's future) of the lists being worked out
        self.requests_sent = (None, {})  # (the minute, {account id: friend requests it sent in it})

    def today(self):
        return self.now().date()

    # --- the record the game reads ----------------------------------------------------------------
    def clock_error(self, player):
        """Whether the player's last claim is dated on a day after today (the clock was set forward)."""
        last = calendar_day(player.get("last_daily_date"))
        return last is not None and last > self.today()

    def daily_open(self, player):
        """Whether today's daily reward is open: no claim yet, the last one on an earlier day, or
        one dated after today (a clock error, which is not taken as the last claim)."""
        last = calendar_day(player.get("last_daily_date"))
        return last is None or last != self.today()

    def daily_day(self, account):
        claims = account.get("daily_claims", 0)
        return claims + 1 if claims == 0 or self.daily_open(account["player"]) else claims

    @staticmethod
    def profile_counts(account):
        """The counts the profile shows that the servers keep: the online battles won (first
        account counter), the chests won (progress 4) and the daily rewards claimed (progress 5)."""
        return {"counter_1_1": account.get("wins", 0), "progress_4": account.get("chests_won", 0),
                "progress_5": account.get("daily_claims", 0)}

    def leader_of(self, player):
        """The player's current leader: its progress 0 when that is a leader it owns, else the King."""
        leader = player.get("progress_0")
        return leader if whole(leader) and str(leader) in (player.get("unit_map_a") or {}) else self.rules.king

    def leader_level(self, player):
        entry = (player.get("unit_map_a") or {}).get(str(self.leader_of(player)))
        level = entry.get("level", 1) if isinstance(entry, dict) else 1
        return level if whole(level) and level >= 1 else 1

    def friend_entry(self, friend_id):
        friend = self.accounts.account(friend_id)
        player = friend["player"]
        return self.proto.record("friend", {"id": friend_id, "name": player.get("display_name", ""), "join": "",
                                            "status": 1 if self.online(friend_id) else 0,
                                            "grade": self.leader_of(player)})

    def friend_pushes(self, accounts, account_id):
        """The account's friend entry, as it is now, to each of its friends."""
        entry = self.friend_entry(account_id)
        return [(f, "status", None, {"friend_upsert": entry}) for f in accounts[account_id].get("friends", [])
                if f in accounts]

    def chest_record(self, slot):
        return self.proto.record("chest_slot", {"kind": slot["kind"], "start": slot["start"]})

    def slot_record(self, index, slot):
        """Entry 43's {index, record} of one chest slot."""
        return self.proto.record("player_indexed_record", {"index": index, "record": self.chest_record(slot)})

    def gifts_left(self, account):
        """The gifts the account has left today (the rules' gifts_per_day on a day it sent none)."""
        today = account.get("gift_day") == self.today().isoformat()
        return account.get("gifts_left", 0) if today else self.rules.gifts_per_day

    def player_record(self, account_id):
        """The whole player record of a sign-in: the kept roles, the day counter, the gifts left,
        the chest slots, the open-now flag and the friends."""
        with self.accounts.lock:
            account = self.accounts.account(account_id)
            record = dict(account["player"])
            if self.clock_error(record):
                record["last_daily_date"] = ""  # so the game, which trusts the date, opens the day too
            record["account_counter_a"] = self.daily_day(account)
            record["account_counter_b"] = self.gifts_left(account)
            record.update(self.profile_counts(account))
            slots = list(account.get("chests", []))
            slots += [EMPTY_SLOT] * (self.rules.chest_slots - len(slots))
            record["indexed_records"] = [self.chest_record(slot) for slot in slots]
            record["option_flag"] = True  # a chest can be opened at once for gems
            record["guides_done"] = list(account["player"].get("guides_done") or [])
            record["friends"] = {f: self.friend_entry(f) for f in account.get("friends", []) if self.accounts.account(f)}
            return record

    def pending_requests(self, account_id):
        """The notices of the friend requests the account has not answered (one push each)."""
        with self.accounts.lock:
            account = self.accounts.account(account_id)
            kept = list(account.get("friend_requests", {}))[:self.rules.requests_kept]  # the oldest
            return [(account_id, "friend_request_notice", self.request_notice(r), None)
                    for r in kept if self.accounts.account(r)]

    def pending_gifts(self, account_id):
        """The notices of the gifts the account has not answered (one push each)."""
        with self.accounts.lock:
            gifts = self.accounts.account(account_id).get("gifts", {})
            return [(account_id, "gift_notice", self.gift_notice(gift_id, gift["from"]), None)
                    for gift_id, gift in gifts.items() if self.accounts.account(gift["from"])]

    def gift_notice(self, gift_id, sender_id):
        return {"id": gift_id, "subject": self.accounts.account(sender_id)["player"].get("display_name", "")}

    def request_notice(self, requester_id):
        return {"id": requester_id, "subject": self.accounts.account(requester_id)["player"].get("display_name", "")}

    def status_pushes(self, account_id):
        """The account's friend entry, with its status now, to each of its friends."""
        with self.accounts.lock:
            if self.accounts.account(account_id) is None:
                return []
            return self.friend_pushes(self.accounts.data["accounts"], account_id)

    # --- the daily reward (104) -------------------------------------------------------------------
    def claim_daily(self, account_id, data):
        with self.accounts.change() as accounts:
            account = accounts[account_id]
            player = account["player"]
            if not self.daily_open(player) or not self.rules.daily:
                return refused()
            if self.clock_error(player):
                self.log({"clock_error": account_id, "last_daily_date": player["last_daily_date"],
                          "now": now_text(self.now())})
            day = account.get("daily_claims", 0) + 1
            paid = self.rules.daily[min(day, len(self.rules.daily)) - 1]
            unit, role = paid["unit"], self.rules.currency_role(paid["currency"])
            record = {}
            if unit >= 0 and unit in self.rules.units and not self.owns(player, unit):
                record.update(self.grant_unit(player, unit))
            elif role is not None:
                player[role] = player.get(role, 0) + paid["amount"]
                record[role] = player[role]
                record["rewards"] = {paid["currency"]: paid["amount"]}
            account["daily_claims"] = day
            player["last_daily_date"] = now_text(self.now())
            record.update(last_daily_date=player["last_daily_date"], account_counter_a=day, **self.profile_counts(account))
            return Outcome(record=record)

    # --- units ------------------------------------------------------------------------------------
    def unit_map(self, unit):
        return "unit_map_a" if self.rules.units[unit]["placement"] == 1 else "unit_map_b"

    def owns(self, player, unit):
        return str(unit) in player.get(self.unit_map(unit), {})

    def grant_unit(self, player, unit):
        entry = {"id": unit, "level": 1}
        role = self.unit_map(unit)
        player.setdefault(role, {})[str(unit)] = entry
        return {"unit_a_upsert" if role == "unit_map_a" else "unit_b_upsert": entry}

    # --- purchases (106) --------------------------------------------------------------------------
    def purchase(self, account_id, data):
        r = self.rules
        if not isinstance(data, dict) or len(data) != 1:
            return refused()
        (currency, item), = data.items()
        row = r.shop.get(item) if isinstance(item, int) and not isinstance(item, bool) else None
        if row is None or row["kind"] == "rename" or (currency != r.coins_key and currency not in r.gems_keys):
            return refused()
        with self.accounts.change() as accounts:
            player = accounts[account_id]["player"]
            in_coins = currency == r.coins_key
            capacity = r.capacity_of(player)
            if in_coins:
                price = r.friend_slots_price(row, capacity) if row["kind"] == r.kind_friend_slots else row["coinPrice"]
            else:
                price = row["gemPrice"]
            if price <= 0:
                return refused()  # not sold in that currency
            refusal = pay(player, COINS if in_coins else GEMS, price, unless=self.goods_refusal(player, row, capacity))
            if refusal is not None:
                return refusal
            record = {}
            if row["kind"] == r.kind_friend_slots:
                player["friend_capacity"] = min(capacity + row["amount"], r.friend_limit)
                record["friend_capacity"] = player["friend_capacity"]
            elif row["kind"] in r.kind_unit:
                record.update(self.grant_unit(player, row["amount"]))
            else:  # an exchange
                player[COINS] = player.get(COINS, 0) + row["amount"]
            record[COINS], record[GEMS] = player.get(COINS, 0), player.get(GEMS, 0)
            return Outcome(record=record)

    def goods_refusal(self, player, row, capacity):
        """Why the player cannot have a `Shop` row's goods whatever it pays (a refusal), or None."""
        r = self.rules
        if row["kind"] == r.kind_friend_slots:
            return refused("friend_slots_full") if capacity >= r.friend_limit else None
        if row["kind"] in r.kind_unit:
            if row["amount"] not in r.units:
                return refused()
            return refused("unit_owned") if self.owns(player, row["amount"]) else None
        return None if row["kind"] == "exchange" else refused()

    # --- the display name (102) -------------------------------------------------------------------
    def rename(self, account_id, data):
        name = data.strip() if isinstance(data, str) else ""
        shortest, longest = self.rules.name_lengths
        if not shortest <= len(name) <= longest or not shown_whole(name) or \
                any(word and word in name.lower() for word in self.rules.blocked):
            return refused()
        with self.accounts.change() as accounts:
            player = accounts[account_id]["player"]
            record = {"display_name": name, "hide_name_flag": False}
            if not player.get("hide_name_flag", False):
                refusal = pay(player, COINS, self.rules.rename_price)
                if refusal is not None:
                    return refusal
                record[COINS] = player[COINS]
            player.update(display_name=name, hide_name_flag=False)
            return Outcome(record=record, pushes=self.friend_pushes(accounts, account_id))

    # --- friends ----------------------------------------------------------------------------------
    def find_player(self, data):
        """The account a friend request names, or None."""
        if not isinstance(data, dict) or len(data) != 1:
            return None
        (mode, text), = data.items()
        if not isinstance(text, str) or not text.strip():
            return None
        text = text.strip()
        accounts = self.accounts.data["accounts"]
        if mode == self.rules.id_mode:
            wanted = f"P{int(text)}" if re.fullmatch(r"[0-9]{1,9}", text) else text.upper()
            return wanted if wanted in accounts else None
        if mode == self.rules.player_key:
            return text if text in accounts else None
        if mode == self.rules.name_mode:
            # The kept names' index: a search holds the loop no longer with 20,000 accounts than with
            # two (a change in progress has changed no name yet when it searches).
            return self.accounts.cache.first_named(text)
        return None

    def request_friend(self, account_id, data):
        """210: the named player is asked once (a repeat while the request is unanswered is
        refused with its text, and pushes nothing); a player who asked the requester already is
        befriended at once. A player sends at most the rules' friend_requests_a_minute a minute
        (asked or not), and holds at most friend_requests_kept unanswered (the oldest: a request
        past them is refused). A request naming the requester itself is refused with the text
        that says the id (or the name) is the player's own; one past the minute's says the
        minute's time left."""
        wait = self.request_wait(account_id)
        if wait:
            return refused(wait)
        with self.accounts.change() as accounts:
            target = self.find_player(data)
            if target is None:
                return refused("friend_not_found")
            if target == account_id:
                (mode, _), = data.items()
                return refused("friend_self_name" if mode == self.rules.name_mode else "friend_self_id")
            mine = accounts[account_id]
            if target in mine.get("friends", []):
                return refused("friend_already")
            if self.list_full(mine):
                return refused("friend_list_full")
            if target in mine.get("friend_requests", {}):
                # Both asked: the friendship is made as if this were the acceptance.
                return self.befriend(accounts, account_id, target)
            asked = accounts[target].setdefault("friend_requests", {})
            if account_id in asked:
                return refused("already_requested")
            users = accounts[target].setdefault("friend_request_users", {})
            user = self.user(account_id)
            if len(asked) >= self.rules.requests_kept:
                place = self.request_place(accounts, asked, users, account_id, user)
                if place is None:
                    return refused("friend_requests_full")
                del asked[place]
                users.pop(place, None)
            asked[account_id] = account_id
            if user is not None:
                users[account_id] = user
            return Outcome(pushes=[(target, "friend_request_notice", self.request_notice(account_id), None)])

    def request_place(self, accounts, asked, users, requester, user):
        """The kept request a new one takes the place of in a full list, or None: the newest of
        the user holding the most when the requester's user holds fewer than its share, else the
        newest of those standing below the requester (the crowding user's first)."""
        held = collections.Counter(users.get(r) for r in asked)
        share = self.rules.requests_kept // len(set(held) | {user})
        crowding = max(held, key=lambda u: held[u])
        newest = list(reversed(asked))
        if held[user] < share and crowding != user:
            return next(r for r in newest if users.get(r) == crowding)
        mine = standing(accounts[requester])
        below = [r for r in newest if r not in accounts or standing(accounts[r]) < mine]
        return next((r for r in below if users.get(r) == crowding), below[0] if below else None)

    def request_wait(self, account_id):
        """None when the account may send one more friend request this calendar minute (counted),
        else the refusal's key that says the minute's time left."""
        now = self.now().timestamp()
        minute = int(now // 60)
        if self.requests_sent[0] != minute:
            self.requests_sent = (minute, {})
        sent = self.requests_sent[1]
        if sent.get(account_id, 0) >= self.rules.requests_a_minute:
            return self.accounts.wait_key("friend_requests_wait", (minute + 1) * 60 - now)
        sent[account_id] = sent.get(account_id, 0) + 1
        return None

    def accept_friend(self, account_id, data):
        """211, data the requester's id: both friends, when both lists have room; a refused
        acceptance leaves the request, and both lists, as they were."""
        with self.accounts.change() as accounts:
            requests = accounts[account_id].get("friend_requests", {})
            if not isinstance(data, str) or data not in requests:
                return refused()
            if data not in accounts:
                del requests[data]
                return refused()
            return self.befriend(accounts, account_id, data)

    def list_full(self, account):
        return len(account.get("friends", [])) >= self.rules.capacity_of(account["player"])

    def befriend(self, accounts, account_id, requester):
        """Both in each other's list, or neither: a list without room refuses the friendship
        before either changes (the acceptor's own first). The acceptor's answer holds the
        requester's entry, the requester is told with notice kind 3."""
        mine, theirs = accounts[account_id], accounts[requester]
        for account, friend, error in ((mine, requester, "friend_list_full"), (theirs, account_id, "friend_their_list_full")):
            if friend not in account.get("friends", []) and self.list_full(account):
                return refused(error)
        for account, asker in ((mine, requester), (theirs, account_id)):
            account.get("friend_requests", {}).pop(asker, None)
            account.get("friend_request_users", {}).pop(asker, None)
        for account, friend in ((mine, requester), (theirs, account_id)):
            friends = account.setdefault("friends", [])
            if friend not in friends:
                friends.append(friend)
        notice = {"id": account_id, "subject": mine["player"].get("display_name", "")}
        return Outcome(record={"friend_upsert": self.friend_entry(requester)},
                       pushes=[(requester, "friend_accepted_notice", notice, {"friend_upsert": self.friend_entry(account_id)})])

    def decline(self, account_id, data, pending):
        """A friend request or a gift the account declines (by its id): dropped from the account's
        map of them (`pending`)."""
        with self.accounts.change() as accounts:
            entries = accounts[account_id].get(pending, {})
            if not isinstance(data, str) or entries.pop(data, None) is None:
                return refused()
            if pending == "friend_requests":
                accounts[account_id].get("friend_request_users", {}).pop(data, None)
            return Outcome()

    def decline_friend(self, account_id, data):
        return self.decline(account_id, data, "friend_requests")

    def remove_friend(self, account_id, data):
        with self.accounts.change() as accounts:
            friends = accounts[account_id].get("friends", [])
            if not isinstance(data, str) or data not in friends:
                return Outcome(record={"friend_remove": data if isinstance(data, str) else ""})
            friends.remove(data)
            pushes = []
            if data in accounts and account_id in accounts[data].get("friends", []):
                accounts[data]["friends"].remove(account_id)
                pushes.append((data, "status", None, {"friend_remove": account_id}))
            return Outcome(record={"friend_remove": data}, pushes=pushes)

    # --- units (107, 108, 147) --------------------------------------------------------------------
    def set_leader(self, account_id, data):
        """107: an owned leader becomes the current one; its friends see it as their friend's grade."""
        if not whole(data) or self.rules.units.get(data, {}).get("placement") != 1:
            return refused()
        with self.accounts.change() as accounts:
            player = accounts[account_id]["player"]
            if str(data) not in (player.get("unit_map_a") or {}):
                return refused()
            player["progress_0"] = data
            return Outcome(record={"progress_0": data}, pushes=self.friend_pushes(accounts, account_id))

    def upgrade_leader(self, account_id, data):
        """108: an owned leader one level up, for its level x the rules' upgrade coins a level."""
        if not whole(data):
            return refused()
        with self.accounts.change() as accounts:
            player = accounts[account_id]["player"]
            entry = (player.get("unit_map_a") or {}).get(str(data))
            if not isinstance(entry, dict):
                return refused()
            level = max(1, entry.get("level", 1) if whole(entry.get("level")) else 1)
            if level >= min(self.rules.level_of(player.get("experience", 0)), self.rules.top_level()):
                return refused("level_limit")
            refusal = pay(player, COINS, self.rules.upgrade_price(entry))
            if refusal is not None:
                return refusal
            entry = player["unit_map_a"][str(data)] = {**entry, "id": data, "level": level + 1}
            return Outcome(record={"unit_a_upsert": entry, COINS: player[COINS]})

    def set_squad_slot(self, account_id, data):
        """147, {slot index text: unit id}: an unlocked unit outside the squad into that slot."""
        if not isinstance(data, dict) or len(data) != 1:
            return refused()
        (slot_text, unit), = data.items()
        if not re.fullmatch(r"[0-9]{1,3}", slot_text) or not whole(unit) or \
                self.rules.units.get(unit, {}).get("placement", 1) == 1:
            return refused()
        slot = int(slot_text)
        with self.accounts.change() as accounts:
            player = accounts[account_id]["player"]
            deck = list(player.get("deck") or [])
            if slot >= len(deck) or unit in deck or str(unit) not in (player.get("unit_map_b") or {}):
                return refused()
            deck[slot] = unit
            player["deck"] = deck
            return Outcome(record={"deck": deck})

    # --- guides (109) -----------------------------------------------------------------------------
    def guide_done(self, account_id, data):
        """109: a guide the account finished joins its list (once; a full list takes no more)."""
        if not whole(data) or data <= 0 or data > 0x7FFFFFFF:
            return refused()
        with self.accounts.change() as accounts:
            player = accounts[account_id]["player"]
            done = list(player.get("guides_done") or [])
            if data not in done:
                if len(done) >= GUIDES_KEPT:
                    return refused()
                done.append(data)
                player["guides_done"] = done
            return Outcome(record={"guides_done": done})

    # --- chests (149, 150, 151) -------------------------------------------------------------------
    def chest_slots(self, account):
        """The account's kept slots, one a chest slot cell (made empty the first time)."""
        slots = account.setdefault("chests", [])
        slots += [dict(EMPTY_SLOT) for _ in range(self.rules.chest_slots - len(slots))]
        return slots

    def chest_duration(self, slot):
        return self.rules.chest_kinds[slot["kind"]]["hours"] * 3600

    def elapsed(self, slot):
        """A chest's seconds since its unlock began; None while it is locked."""
        if not slot["start"]:
            return None
        try:
            started = datetime.datetime.strptime(slot["start"], "%Y-%m-%d %H:%M:%S")
        except ValueError:
            return None
        return int((self.now() - started).total_seconds())

    def seconds_left(self, slot):
        """A chest's unlock seconds still to run: its whole time while locked, 0 once it is up."""
        elapsed = self.elapsed(slot)
        duration = self.chest_duration(slot)
        return duration if elapsed is None else max(0, duration - elapsed)

    def chest_at(self, account, data):
        """(index, slot) of the request's slot when it holds a chest, else None."""
        slots = self.chest_slots(account)
        if not whole(data) or not 0 <= data < len(slots) or slots[data]["kind"] not in self.rules.chest_kinds:
            return None
        return data, slots[data]

    def grant_chest(self, account_id):
        """A won battle's chest into the account's first empty slot (the table's kinds in turn);
        nothing when every slot holds one."""
        with self.accounts.change() as accounts:
            account = accounts[account_id]
            slots = self.chest_slots(account)
            empty = next((i for i, slot in enumerate(slots) if slot["kind"] not in self.rules.chest_kinds), None)
            if empty is None or not self.rules.chests:
                return
            won = account.get("chests_won", 0)
            slots[empty] = {"kind": self.rules.chests[won % len(self.rules.chests)]["id"], "start": ""}
            account["chests_won"] = won + 1

    def unlock_chest(self, account_id, data):
        """149: a locked chest starts unlocking, while no other one does."""
        with self.accounts.change() as accounts:
            account = accounts[account_id]
            found = self.chest_at(account, data)
            if found is None or found[1]["start"]:
                return refused()
            if any(s["kind"] in self.rules.chest_kinds and s["start"] and self.seconds_left(s) > 0
                   for s in self.chest_slots(account)):
                return refused()
            index, slot = found
            slot["start"] = now_text(self.now())
            return Outcome(record={"indexed_record": self.slot_record(index, slot)})

    def open_chest(self, account_id, data, at_once=False):
        """150 (a chest whose time is up) or 151 (any chest, for a gem a started
        chest_seconds_per_gem left): its contents paid, its slot empty."""
        r = self.rules
        with self.accounts.change() as accounts:
            account = accounts[account_id]
            found = self.chest_at(account, data)
            if found is None:
                return refused()
            index, slot = found
            left = self.seconds_left(slot)
            if not at_once and (not slot["start"] or left > 0):
                return refused()
            cost = r.open_now_price(self.chest_duration(slot), self.elapsed(slot)) if at_once else 0
            player = account["player"]
            refusal = pay(player, GEMS, cost)
            if refusal is not None:
                return refusal
            hours = r.chest_kinds[slot["kind"]]["hours"]
            coins, gems = hours * r.chest_pay[COINS], hours * r.chest_pay[GEMS]
            player[COINS] = player.get(COINS, 0) + coins
            player[GEMS] = player[GEMS] + gems
            account["chests"][index] = dict(EMPTY_SLOT)
            return Outcome(record={"indexed_record": self.slot_record(index, EMPTY_SLOT),
                                   COINS: player[COINS], GEMS: player[GEMS],
                                   "rewards": {r.coins_key: coins, r.gems_key: gems}})

    def open_chest_now(self, account_id, data):
        return self.open_chest(account_id, data, at_once=True)

    # --- gifts (231, 232, 233) and invitations (230) ----------------------------------------------
    def send_gift(self, account_id, data):
        """231, data the friend's id: one of today's gifts to the friend, as notice kind 5."""
        with self.accounts.change() as accounts:
            mine = accounts[account_id]
            if not isinstance(data, str) or data not in mine.get("friends", []) or data not in accounts:
                return refused()
            left = self.gifts_left(mine)
            if left < 1:
                return refused("friend_none_left")
            mine.update(gift_day=self.today().isoformat(), gifts_left=left - 1)
            theirs = accounts[data]
            theirs["gift_number"] = theirs.get("gift_number", 0) + 1
            gift_id = f"G{theirs['gift_number']}"
            theirs.setdefault("gifts", {})[gift_id] = {"from": account_id, "coins": self.rules.gift_coins}
            # The friend capacity rides along: the friends screen re-reads its gifts-left line when
            # the friend list's numbers come (a record with the count alone leaves the line stale).
            return Outcome(record={"account_counter_b": left - 1,
                                   "friend_capacity": self.rules.capacity_of(mine["player"])},
                           pushes=[(data, "gift_notice", self.gift_notice(gift_id, account_id), None)])

    def accept_gift(self, account_id, data):
        """232, data the gift's id: its coins paid and announced as the record's rewards."""
        with self.accounts.change() as accounts:
            account = accounts[account_id]
            gift = account.get("gifts", {}).pop(data, None) if isinstance(data, str) else None
            if gift is None:
                return refused()
            player = account["player"]
            player[COINS] = player.get(COINS, 0) + gift["coins"]
            return Outcome(record={COINS: player[COINS], "rewards": {self.rules.coins_key: gift["coins"]}})

    def decline_gift(self, account_id, data):
        """233: the gift is dropped."""
        return self.decline(account_id, data, "gifts")

    def invite(self, account_id, data, room_id):
        """230, {friend id: the inviter's id}: the friend is asked into the inviter's open room
        (notice kind 2, whose value the notice's accept joins)."""
        if room_id is None or not isinstance(data, dict) or len(data) != 1:
            return refused()
        (friend, inviter), = data.items()
        with self.accounts.lock:
            account = self.accounts.account(account_id)
            if inviter != account_id or friend not in account.get("friends", []) or not self.accounts.account(friend):
                return refused()
            notice = {"id": account_id, "subject": account["player"].get("display_name", ""), "value": room_id}
            return Outcome(pushes=[(friend, "room_invitation_notice", notice, None)])

    # --- the ranking (103) and the invitation reward (148) ----------------------------------------
    # The three lists are worked out together, in one pass over the accounts, and kept until an
    # account changes (the accounts' generation); the game server works them out on a worker
    # thread, one working-out at a time, so that neither the sort nor the wait for it holds its loop.
    def ranking_lists(self):
        """{tab: the RANKED best entries of that tab, best first (a tie by name)} of the accounts now
        (one whose summary cannot be read left out)."""
        with self.accounts.lock:
            summaries = self.accounts.cache.summaries_now().values()
        level_of, king = self.rules.level_of, self.rules.king
        scored = [((points, wins, level_of(experience)), name.lower(), name, king if leader is None else leader)
                  for points, wins, experience, name, leader in filter(None, summaries)]
        lists = {}
        for tab in RANKING_TABS:
            best = heapq.nsmallest(RANKED, scored, key=lambda e: (-e[0][tab - 1], e[1]))
            lists[tab] = [{"player_name": name, "score": scores[tab - 1],
                           "icon": self.rules.portrait_format.replace("{}", str(leader))}
                          for scores, _, name, leader in best]
        return lists

    def fresh_ranking(self):
        """The kept lists when no account changed since, else None."""
        kept = self.ranked
        return kept[1] if kept is not None and kept[0] == self.accounts.generation else None

    def ranked_now(self):
        """The lists, worked out here when an account changed since they were."""
        lists = self.fresh_ranking()
        if lists is None:
            generation = self.accounts.generation
            lists = self.ranking_lists()
            self.ranked = (generation, lists)
        return lists

    def ranking(self, account_id, data):
        """103, data the tab: the clock record's list of that tab, best first (a tie by name)."""
        if not whole(data) or data not in RANKING_TABS:
            return refused()
        return Outcome(clock={RANKING_TABS[data]: self.ranked_now()[data]})

    async def ranking_off_loop(self, account_id, data):
        """103 on the game server's loop: the lists worked out on a worker thread when an account
        changed since they were, one working-out at a time (requests meanwhile wait for that one,
        and take its lists even when an account changed after it began: a stream of changes and
        requests sets no second one going, whose sorts would share the interpreter with the loop)."""
        if not whole(data) or data not in RANKING_TABS:
            return refused()
        lists = self.fresh_ranking()
        if lists is None:
            if self.ranking_task is None:
                generation = self.accounts.generation
                work = asyncio.get_running_loop().run_in_executor(None, self.ranking_lists)
                self.ranking_task = (generation, work)
            generation, work = self.ranking_task
            try:
                lists = await asyncio.shield(work)  # one request's end ends no other's wait
            finally:
                if work.done() and self.ranking_task is not None and self.ranking_task[1] is work:
                    self.ranking_task = None
                    if not work.cancelled() and work.exception() is None:
                        self.ranked = (generation, work.result())
        return Outcome(clock={RANKING_TABS[data]: lists[data]})

    def share_text(self, account_id, language):
        """The account's invitation text in the device's language."""
        text = self.rules.share_texts.get(language, self.rules.share_texts[None])
        return text.replace("{0}", account_id)

    def claim_invitations(self, account_id, data):
        """148: each invitation to claim pays the tuning table's invitation reward."""
        r = self.rules
        with self.accounts.change() as accounts:
            player = accounts[account_id]["player"]
            count = player.get("progress_1", 0)
            if not whole(count) or count < 1:
                return refused()
            record = {"progress_1": 0}
            for role, each in r.invite_reward.items():
                player[role] = player.get(role, 0) + count * each
                record[role] = player[role]
            player["progress_1"] = 0
            record["rewards"] = {key: count * r.invite_reward[role] for key, role in
                                 ((r.coins_key, COINS), (r.gems_key, GEMS), (r.xp_key, "experience"))
                                 if r.invite_reward[role]}
            return Outcome(record=record)

    def count_report(self, account_id):
        """Another player's report of the account (604), counted on it."""
        with self.accounts.change() as accounts:
            accounts[account_id]["reports"] = accounts[account_id].get("reports", 0) + 1

    # --- a battle's result ------------------------------------------------------------------------
    def decided_away(self, account_id):
        """(room id, won) of the account's battle decided while its device was away, or None; won
        is None for a battle the servers' stop cut short, which counts for nobody."""
        kept = (self.accounts.account(account_id) or {}).get("decided_away")
        if not isinstance(kept, dict) or not isinstance(kept.get("room"), str):
            return None
        return kept["room"], None if kept.get("cut") is True else bool(kept.get("won"))

    def cut_short(self, account_id, room_id):
        """The account's battle in the room was running when the servers stopped: nothing of it
        is paid, and its next sign-in is told so (kept as a battle decided while it was away)."""
        with self.accounts.change() as accounts:
            accounts[account_id]["decided_away"] = {"room": room_id, "cut": True}

    def take_decided_away(self, account_id):
        """The outcome kept for the account's next sign-in, told now: it is forgotten."""
        with self.accounts.change() as accounts:
            accounts[account_id].pop("decided_away", None)

    def battle_result(self, account_id, won, experience, coins, rank_points, away_from=None):
        """A decided online battle's rewards on the account (the sheet's result the match paid):
        its experience, coins and rank points, one battle more, and for a win a win and a chest. `away_from`, the
        battle's room when it was decided while the player's device was away: kept with the
        rewards (a restart of the servers keeps it too) for the next sign-in to be told."""
        with self.accounts.change() as accounts:
            account = accounts[account_id]
            player = account["player"]
            player["experience"] = player.get("experience", 0) + experience
            player[COINS] = player.get(COINS, 0) + coins
            player["rank_points"] = player.get("rank_points", 0) + rank_points
            account["battles"] = account.get("battles", 0) + 1
            if won:
                account["wins"] = account.get("wins", 0) + 1
            if away_from is not None:
                account["decided_away"] = {"room": away_from, "won": bool(won)}
        if won:
            self.grant_chest(account_id)
