"""The game server's player actions on the kept accounts, by the content sheet's prices and rules:
the daily reward, purchases and exchanges, the display name, friend requests and the friend list,
and the account binding of a log-in (message 100).

Each action takes the acting account and the request's data and gives an `Outcome`: whether the
request is granted, the error's localisation key (shown by the game as a message box), the
player-record entries of the answer (by the sheet's roles) and the pushes to other players
(account id, server-message role, data, player-record entries), which the game server sends to
those that are online. Everything an action changes is saved before it answers.

Rules the sheet leaves to the server:
- daily reward: one claim a calendar day (the servers' local date). The day counter the game
  shows (`account_counter_a`) is the day of the claim today's reward is or was: the claims made
  so far, plus one while today's is still open. Day d pays the `Daily` table's item and amount of
  day min(d, 7); where the `DailyRewards` row of that day names a unit the player lacks, the unit
  instead. A new account stands claimed on its first day (its guides come first).
- purchases (106, data {currency key: item id}): a `Shop` row sold in that currency (the coins key
  at its currency-A price, the friend slots at their growing price; the gems key at its
  currency-B price), paid from the balance: `friend_slots` adds its amount to the friend capacity
  (up to the `friendLimit` tuning), `unit` grants the unit of its amount (the leaders' list for a
  fixed-position unit), `exchange` adds its amount of coins.
- a new display name is free while the player has not chosen one (`hide_name_flag`); otherwise it
  costs the rename item's currency-A price. It is 1 to 16 characters, none a control character,
  without a blocked word.
- friends: a request names a player by account id (its digits alone will do: the id field takes
  digits), by display name, or by the id a battle result gave; the named player is told at once
  (notice kind 0, again at its next sign-in while unanswered); its acceptance makes both friends
  (the requester is told with notice kind 3); a removal ends the friendship on both sides.
  A friend's status is 1 while it is signed in, else 0; its grade is its current leader's id.
"""
import datetime
import re

from accounts import now_text

DAILY_TABLE, DAILY_UNITS_TABLE = "Daily", "DailyRewards"


class Outcome:
    def __init__(self, ok=True, error=None, record=None, pushes=()):
        self.ok, self.error, self.record, self.pushes = ok, error, record or {}, list(pushes)


def refused(error=None):
    return Outcome(False, error)


class Rules:
    """The sheet's tables and texts the actions read."""

    def __init__(self, sheet):
        tables = {t["name"]: t for t in sheet["tables"]["tables"]}

        def rows(name):
            table = tables[name]
            names = [c["name"] for c in table["columns"]]
            return [dict(zip(names, row)) for row in table["rows"]]
        self.shop = {row["id"]: row for row in rows("Shop")}
        self.daily = sorted(rows(DAILY_TABLE), key=lambda row: row["day"])
        self.daily_units = rows(DAILY_UNITS_TABLE)
        self.units = {row["id"]: row for row in rows("Units")}
        self.tuning = {row["key"]: row["value"] for row in rows("Tuning")}
        self.blocked = [row["word"].lower() for row in rows("BlockedWords")]
        texts = {t["role"]: t["text"] for t in sheet["patterns"]["texts"]}
        self.coins_key, self.gems_keys = texts["reward_coins_key"], {texts["reward_gems_key"], texts["reward_gems_alt_key"]}
        self.gems_key = texts["reward_gems_key"]
        self.kind_unit = {texts["shop_kind_unit"], texts["shop_kind_unit_alt"]}
        self.kind_friend_slots = texts["shop_kind_friend_slots"]
        self.id_mode, self.name_mode = texts["friend_search_id_mode"], texts["friend_search_name_mode"]
        self.player_key = next(k["key"] for k in sheet["protocol"]["keys"] if k["role"] == "player")
        self.rename_price = next((row["priceA"] for row in self.shop.values() if row["kind"] == "rename"), 0)
        self.friend_limit = int(self.tuning.get("friendLimit", 50))

    def friend_slots_price(self, row, capacity):
        """((capacity + 10) / step) x the currency-A price, as the shop shows it."""
        step = row["amount"]
        if step == 0:
            return 0
        if step == -1:
            return -(capacity + 10) * row["priceA"]
        return ((capacity + 10) // step) * row["priceA"]


def calendar_day(text):
    try:
        return datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S").date()
    except (TypeError, ValueError):
        return None


class Actions:
    def __init__(self, accounts, proto, online=lambda account_id: False, now=datetime.datetime.now):
        self.accounts = accounts
        self.proto = proto
        self.rules = Rules(proto.sheet)
        self.online = online  # whether an account is signed in on the game server now
        self.now = now  # the servers' local time

    def today(self):
        return self.now().date()

    # --- the record the game reads -------------------------------------------------------------------------------------
    def daily_day(self, account):
        claims = account.get("daily_claims", 0)
        claimed_today = calendar_day(account["player"].get("last_daily_date")) == self.today()
        return claims if claimed_today and claims > 0 else claims + 1

    def friend_entry(self, friend_id):
        friend = self.accounts.account(friend_id)
        player = friend["player"]
        leader = player.get("progress_0", 0)
        return self.proto.record("friend", {"id": friend_id, "name": player.get("display_name", ""), "join": "",
                                            "status": 1 if self.online(friend_id) else 0,
                                            "grade": leader if leader >= 1000 else 1001})

    def player_record(self, account_id):
        """The whole player record of a sign-in: the kept roles, the day counter and the friends."""
        with self.accounts.lock:
            account = self.accounts.account(account_id)
            record = dict(account["player"])
            record["account_counter_a"] = self.daily_day(account)
            record["friends"] = {f: self.friend_entry(f) for f in account.get("friends", []) if self.accounts.account(f)}
            return record

    def pending_requests(self, account_id):
        """The notices of the friend requests the account has not answered (one push each)."""
        with self.accounts.lock:
            account = self.accounts.account(account_id)
            return [(account_id, "friend_request_notice", self.request_notice(r), None)
                    for r in account.get("friend_requests", {}) if self.accounts.account(r)]

    def request_notice(self, requester_id):
        return {"id": requester_id, "subject": self.accounts.account(requester_id)["player"].get("display_name", "")}

    def status_pushes(self, account_id):
        """The account's friend entry, with its status now, to each of its friends."""
        with self.accounts.lock:
            account = self.accounts.account(account_id)
            if account is None:
                return []
            entry = self.friend_entry(account_id)
            return [(f, "status", None, {"friend_upsert": entry}) for f in account.get("friends", [])
                    if self.accounts.account(f)]

    # --- the daily reward (104) -----------------------------------------------------------------------------------------
    def claim_daily(self, account_id, data):
        with self.accounts.change() as accounts:
            account = accounts[account_id]
            player = account["player"]
            if calendar_day(player.get("last_daily_date")) == self.today():
                return refused()
            day = account.get("daily_claims", 0) + 1
            paid = self.rules.daily[min(day, len(self.rules.daily)) - 1]
            units = self.rules.daily_units
            unit = units[min(day, len(units)) - 1]["unit"] if units else -1
            record = {}
            if unit >= 0 and unit in self.rules.units and not self.owns(player, unit):
                record.update(self.grant_unit(player, unit))
            else:
                role = "currency_a" if paid["item"] == self.rules.coins_key else "currency_b"
                player[role] = player.get(role, 0) + paid["amount"]
                record[role] = player[role]
                record["rewards"] = {paid["item"]: paid["amount"]}
            account["daily_claims"] = day
            player["last_daily_date"] = now_text(self.now())
            record.update(last_daily_date=player["last_daily_date"], account_counter_a=day)
            return Outcome(record=record)

    # --- units -------------------------------------------------------------------------------------------------------
    def unit_map(self, unit):
        return "unit_map_a" if self.rules.units[unit]["placement"] == 1 else "unit_map_b"

    def owns(self, player, unit):
        return str(unit) in player.get(self.unit_map(unit), {})

    def grant_unit(self, player, unit):
        entry = {"id": unit, "level": 1}
        role = self.unit_map(unit)
        player.setdefault(role, {})[str(unit)] = entry
        return {"unit_a_upsert" if role == "unit_map_a" else "unit_b_upsert": entry}

    # --- purchases (106) ---------------------------------------------------------------------------------------------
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
            capacity = player.get("friend_capacity", 5)
            if in_coins:
                price = r.friend_slots_price(row, capacity) if row["kind"] == r.kind_friend_slots else row["priceA"]
            else:
                price = row["priceB"]
            if price <= 0:
                return refused()  # not sold in that currency
            role = "currency_a" if in_coins else "currency_b"
            if player.get(role, 0) < price:
                return refused("not_enough_coins" if in_coins else "not_enough_gems")
            record = {}
            if row["kind"] == r.kind_friend_slots:
                if capacity >= r.friend_limit:
                    return refused("friend_slots_full")
                player["friend_capacity"] = min(capacity + row["amount"], r.friend_limit)
                record["friend_capacity"] = player["friend_capacity"]
            elif row["kind"] in r.kind_unit:
                unit = row["amount"]
                if unit not in r.units:
                    return refused()
                if self.owns(player, unit):
                    return refused("unit_owned")
                record.update(self.grant_unit(player, unit))
            elif row["kind"] == "exchange":
                player["currency_a"] = player.get("currency_a", 0) + row["amount"]
            else:
                return refused()
            player[role] = player.get(role, 0) - price
            record["currency_a"], record["currency_b"] = player.get("currency_a", 0), player.get("currency_b", 0)
            return Outcome(record=record)

    # --- the display name (102) --------------------------------------------------------------------------------------
    def rename(self, account_id, data):
        name = data.strip() if isinstance(data, str) else ""
        if not 0 < len(name) <= 16 or re.search(r"[\x00-\x1f\x7f-\x9f\u2028\u2029]", name) or \
                any(word and word in name.lower() for word in self.rules.blocked):
            return refused()
        with self.accounts.change() as accounts:
            player = accounts[account_id]["player"]
            record = {"display_name": name, "hide_name_flag": False}
            if not player.get("hide_name_flag", False):
                price = self.rules.rename_price
                if player.get("currency_a", 0) < price:
                    return refused("not_enough_coins")
                player["currency_a"] = player.get("currency_a", 0) - price
                record["currency_a"] = player["currency_a"]
            player.update(display_name=name, hide_name_flag=False)
            pushes = [(f, "status", None, {"friend_upsert": self.friend_entry(account_id)})
                      for f in accounts[account_id].get("friends", []) if f in accounts]
            return Outcome(record=record, pushes=pushes)

    # --- friends -----------------------------------------------------------------------------------------------------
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
            lowered = text.lower()
            return next((a for a, account in accounts.items()
                         if account["player"].get("display_name", "").lower() == lowered), None)
        return None

    def request_friend(self, account_id, data):
        with self.accounts.change() as accounts:
            target = self.find_player(data)
            if target is None or target == account_id:
                return refused("friend_not_found")
            mine = accounts[account_id]
            if target in mine.get("friends", []):
                return refused("friend_already")
            if len(mine.get("friends", [])) >= mine["player"].get("friend_capacity", 5):
                return refused()
            if target in mine.get("friend_requests", {}):
                # Both asked: the friendship is made as if this were the acceptance.
                return self.befriend(accounts, account_id, target)
            accounts[target].setdefault("friend_requests", {})[account_id] = account_id
            return Outcome(pushes=[(target, "friend_request_notice", self.request_notice(account_id), None)])

    def accept_friend(self, account_id, data):
        with self.accounts.change() as accounts:
            requests = accounts[account_id].get("friend_requests", {})
            if not isinstance(data, str) or data not in requests:
                return refused()
            del requests[data]
            if data not in accounts:
                return refused()
            return self.befriend(accounts, account_id, data)

    def befriend(self, accounts, account_id, requester):
        """Both in each other's list (as far as both lists have room); the acceptor's answer holds
        the requester's entry, the requester is told with notice kind 3."""
        mine, theirs = accounts[account_id], accounts[requester]
        mine.get("friend_requests", {}).pop(requester, None)
        theirs.get("friend_requests", {}).pop(account_id, None)
        for a, b in ((mine, requester), (theirs, account_id)):
            friends = a.setdefault("friends", [])
            if b not in friends:
                if len(friends) >= a["player"].get("friend_capacity", 5):
                    return refused()
                friends.append(b)
        notice = {"id": account_id, "subject": mine["player"].get("display_name", "")}
        return Outcome(record={"friend_upsert": self.friend_entry(requester)},
                       pushes=[(requester, "friend_accepted_notice", notice, {"friend_upsert": self.friend_entry(account_id)})])

    def decline_friend(self, account_id, data):
        with self.accounts.change() as accounts:
            requests = accounts[account_id].get("friend_requests", {})
            if not isinstance(data, str) or requests.pop(data, None) is None:
                return refused()
            return Outcome()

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
