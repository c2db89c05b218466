"""The local game server: log-in, the player's records, every request answered with its effect,
the count of players online, matchmaking by the searched mode's seats and the rejoin of a running
battle (custom rooms in custom_rooms.py)."""
import asyncio
import collections
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import sender_limits  # noqa: E402
import server_base  # noqa: E402
import local_users  # noqa: E402
from accounts import now_text, standing  # noqa: E402
from custom_rooms import CustomRooms  # noqa: E402
from game_actions import Actions  # noqa: E402
from live_world import redacted  # noqa: E402
from protocol_sheet import game_content  # noqa: E402

GAME_MESSAGE_BYTES = 1 << 20  # the largest message the game server takes (the game's are a few KiB)
# Signed-in connections: SIGNED_IN at most, the rest of the listener's bound (local_servers.py
# CONNECTIONS, 256) kept for connections still in their handshakes; DEVICE_CONNECTIONS a device.
SIGNED_IN, DEVICE_CONNECTIONS = 224, 2
COUNT_TELLS = (2.0, 8)  # the count online told to everyone: a second's rate and the burst


class BattleResults:
    """All that the match server asks of the game server and tells it: a player's main unit (its
    account's current leader at its owned level), a report of a player counted on its account,
    and a battle's result kept on the account and its changed record pushed to its device (and,
    for a battle decided while the player's device was away, kept to tell its next sign-in)."""

    def __init__(self, game):
        self.game = game

    def main_unit(self, account_id):
        actions = self.game.actions
        player = self.game.world.accounts.player(account_id)
        return {"unit_type_id": actions.leader_of(player), "level": actions.leader_level(player)}

    def count_report(self, account_id):
        self.game.actions.count_report(account_id)

    async def keep(self, account_id, won, experience, coins, rank_points, away_from=None):
        """`away_from`: the room of the battle, when it was decided while the player's device was
        away."""
        self.game.actions.battle_result(account_id, won, experience, coins, rank_points, away_from)
        self.game.world.running.paid(account_id)
        await self.game.push_player(account_id)

    def decided(self, room_id, results):
        """The battle's results ({account id: won}) before any is paid: a stop amid the payments
        leaves them for the next start to pay."""
        self.game.world.running.decided(room_id, results)

    def settle_stopped(self):
        """The battles the servers' last stop (or crash) left running, told to their players' next
        sign-ins: a battle decided and not yet paid to a player is paid now and told as decided
        while it was away; one not decided counts for nobody and is told as cut short. Run once
        at the start, before any connection is served."""
        actions, running = self.game.actions, self.game.world.running
        pays = game_content.results(self.game.proto.sheet)
        for room_id, battle in list(running.left.items()):
            results = battle.get("results", {})
            told = []
            for account_id in battle["players"]:
                if actions.accounts.account(account_id) is None:
                    continue
                # A start that paid it already (and stopped before it forgot the battle) pays nothing again.
                if (actions.decided_away(account_id) or (None,))[0] != room_id:
                    if account_id in results:
                        paid = pays["win" if results[account_id] else "loss"]
                        actions.battle_result(account_id, results[account_id], paid["experience"], paid["coins"],
                                              paid["rank_points"], room_id)
                    else:
                        actions.cut_short(account_id, room_id)
                told.append(account_id)
            self.game.log({"stopped_battle": room_id, "decided": bool(results), "told": told})
            running.settled(room_id)


class LiveGame(server_base.Server):
    """The game server: log-in, the player's records, every request answered, matchmaking.
    `battles` is its view of the match server's battles (live_match.RunningBattles): the room a
    player's device rejoins and a player's leave; `results` is its side the match server tells.
    `match_url`: the match server's address a pairing names; `connection_closing` as the base's."""

    def __init__(self, world, battles, match_url="", connection_closing=lambda ws: None):
        super().__init__(world.proto, "game", outboxes=True, connection_closing=connection_closing)
        self.world, self.battles, self.match_url = world, battles, match_url
        self.results = BattleResults(self)
        self.online = {}  # account id -> its open connection
        self.count_told = sender_limits.Bucket(*COUNT_TELLS, now=0.0)  # the count's tells to everyone
        self.count_later = None  # the tell that waits for the bucket
        self.actions = Actions(world.accounts, self.proto, online=lambda account_id: account_id in self.online,
                               log=self.log, user=lambda account_id: getattr(self.online.get(account_id), "user", None))
        # An unplayed guest is forgotten past the bound only while it is neither signed in nor in a battle.
        world.accounts.in_use = lambda account_id: account_id in self.online or \
            self.battles.running_room_of(account_id) is not None
        t = self.proto.game_client_types
        # The player actions by request type: each answers with its outcome (game_actions.py).
        a = self.actions
        self.action_of = {t["claim_daily_reward"]: a.claim_daily, t["purchase_item"]: a.purchase,
                          t["set_display_name"]: a.rename, t["request_friend"]: a.request_friend,
                          t["accept_friend"]: a.accept_friend, t["decline_friend"]: a.decline_friend,
                          t["remove_friend"]: a.remove_friend, t["unlock_unit"]: a.set_leader,
                          t["upgrade_unit"]: a.upgrade_leader, t["set_squad_slot"]: a.set_squad_slot,
                          t["start_chest_unlock"]: a.unlock_chest, t["open_chest"]: a.open_chest,
                          t["open_chest_now"]: a.open_chest_now, t["send_gift"]: a.send_gift,
                          t["accept_notice"]: a.accept_gift, t["decline_notice"]: a.decline_gift,
                          t["refresh_ranking"]: a.ranking_off_loop, t["share_request"]: a.claim_invitations,
                          t["guide_done"]: a.guide_done}
        self.custom_rooms = CustomRooms(self)
        # The matchmaking modes' seats (the sheet's match_modes): the players searching in a mode
        # are paired once that many search (any other asked mode seats two).
        self.seats_of_mode = {m["mode"]: m["seats"] for m in self.proto.sheet["protocol"]["match_modes"]}
        self.searching = {}  # asked mode -> the connections searching in it, in order

    def log(self, entry):
        self.world.log.line("game", redacted(entry, {"credential", "device"}, {self.proto.game_client_types["bind_account"]}))

    def player_record(self, account_id, language=None):
        """The account's record, naming the battle its device is to rejoin while one runs, or the
        battle decided while it was away (its rejoin is then answered with the outcome); a
        sign-in's (its device's language cookie given) with the account's invitation text too."""
        values = self.actions.player_record(account_id)
        if language is not None:
            values["share_text"] = self.actions.share_text(account_id, language)
        room_id = self.battles.running_room_of(account_id)
        if room_id is None and (decided := self.actions.decided_away(account_id)) is not None:
            room_id = decided[0]
        if room_id is not None:
            values = {**values, "rejoin_battle_id": room_id}
        return self.sheet_record("player", values)

    async def push_player(self, account_id):
        """The account's changed record to its connection, on a status message."""
        ws = self.online.get(account_id)
        if ws is not None:
            await self.send(ws, {**self.message("status", len(self.online)), self.proto.message["player_record"]:
                                 self.player_record(account_id)})

    @staticmethod
    def user_of_connection(ws):
        """The local user whose socket the connection's client is (local_users.py), or None."""
        return local_users.user_of_addresses(getattr(ws, "remote_address", None), getattr(ws, "local_address", None))

    def sign_in(self, ws):
        """The connection's account: the one its account cookie names when its credential is one of
        the account's session tokens, else the device's guest account (made by the connection's
        local user); None when refused."""
        cookies = {role: ws.cookies.get(key, "") for role, key in self.proto.game_cookies.items()}
        if cookies["account"]:
            ok = self.world.accounts.token_matches(cookies["account"], cookies["credential"])
            return cookies["account"] if ok else None
        return self.world.accounts.guest(cookies["device"], maker=ws.user) if cookies["device"] else None

    async def on_open(self, ws):
        ws.user = self.user_of_connection(ws)
        account_id = self.sign_in(ws)
        if account_id is None:
            self.log({"conn": ws.number, "refused": "credentials"})
            await self.close(ws, self.proto.close_codes["kicked"])
            return
        if not await self.make_room(ws, account_id):
            return
        ws.account = account_id
        ws.heard = self.loop_time()
        self.online[account_id] = ws
        self.log({"conn": ws.number, "account": account_id})
        digests = ws.cookies.get(self.proto.game_cookies["table_digests"], "")
        m = self.proto.message
        language = ws.cookies.get(self.proto.game_cookies["language"], "")
        await self.send(ws, {m["type"]: self.proto.type_of("ready"), m["player_record"]: self.player_record(account_id, language),
                             m["clock_record"]: self.sheet_record("clock", {"date": now_text()}),
                             m["table_record"]: self.world.outdated_tables(digests)})
        # The friend requests and gifts it has not answered yet; its friends see it online; every
        # player, the number online.
        await self.push(self.actions.pending_requests(account_id) + self.actions.pending_gifts(account_id) +
                        self.actions.status_pushes(account_id))
        await self.tell_count()

    @staticmethod
    def loop_time():
        return asyncio.get_running_loop().time()

    async def make_room(self, ws, account_id):
        """Room for the connection's account; False when there is none. Its earlier connection is
        closed (one connection an account), the earliest of its device's past DEVICE_CONNECTIONS
        closed, and while SIGNED_IN connections are signed in, one is let go. The signed-in
        connections are shared among the local users they come from (`ws.user`): a sign-in of a
        user holding fewer than its share lets go the one kept least (see kept_longer) of the user
        holding the most, whatever it stands (one in a running battle only when all of them are);
        any other picks among its own user's that are in no running battle (whose game comes back
        to it), the one kept least, unless it stands above
        the account signing in (`standing`), or level with it having played: then the sign-in is
        refused. Either is told why (an error answer, which the game shows, then a normal close)
        and may sign in again."""
        close_codes = self.proto.close_codes
        earlier = self.online.get(account_id)
        if earlier is not None and earlier is not ws:
            # The earlier connection is told and closed, and leaves its custom room as a leave does
            # (the room passes to the next member); the account stays online.
            await self.close(earlier, close_codes["logged_in_elsewhere"])
            del self.online[account_id]
            await self.custom_rooms.leave(account_id)
        device_cookie = self.proto.game_cookies["device"]
        device = ws.cookies.get(device_cookie, "")
        same_device = [t for t in self.online.values() if t.cookies.get(device_cookie, "") == device]
        for other in same_device[:max(0, len(same_device) - DEVICE_CONNECTIONS + 1)]:
            self.log({"conn": other.number, "account": other.account, "closed": "its device signed in again"})
            await self.close(other, close_codes["logged_in_elsewhere"])
            await self.signed_out(other)
        if len(self.online) < SIGNED_IN:
            return True
        now = self.loop_time()
        quiet = [t for t in self.online.values() if not self.battles.running_room_of(t.account)]
        user = getattr(ws, "user", None)
        holds = collections.Counter(getattr(t, "user", None) for t in self.online.values())
        share = SIGNED_IN / len(set(holds) | {user})
        crowding = max(holds, key=lambda u: holds[u])
        # One user's crowd fills only its own share: another user's sign-in lets its least go, one
        # in a running battle too when none of it is out of one (a crowd fighting battles among
        # itself; its battles go on, and its results are kept for its next sign-in).
        theirs = [t for t in quiet if getattr(t, "user", None) == crowding] or \
            [t for t in self.online.values() if getattr(t, "user", None) == crowding]
        if holds[user] < share and theirs:
            other = min(theirs, key=self.kept_longer)
            why = {"share": {"user": crowding, "holds": holds[crowding], "of": round(share)}}
        else:
            if holds[user] >= share:
                quiet = [t for t in quiet if getattr(t, "user", None) == user]
            other = min(quiet, key=self.kept_longer) if quiet else None
            # A player who has played is let go only for one who stands above it, never for its
            # equal (first come, first kept: a crowd that has played too, however chatty, cannot
            # pick it); among new guests, who have nothing to lose yet, the quietest makes room.
            held = other is not None and (self.standing(other.account) > self.standing(account_id) or
                                          (any(self.standing(other.account)) and
                                           self.standing(other.account) == self.standing(account_id)))
            if other is None or held:
                self.log({"conn": ws.number, "account": account_id, "refused": "the server is full"})
                await self.tell_full(ws, "server_full")
                return False
            why = {"quiet": round(now - other.heard, 1)}
        self.log({"conn": other.number, "account": other.account, "let_go": "the server is full", **why})
        await self.tell_full(other, "server_full_let_go")
        await self.signed_out(other)
        return True

    async def tell_full(self, ws, key):
        """A connection the full server does not keep: told why by an error answer of the status
        type (the game shows its text), then closed normally, so that its player may sign in again."""
        m = self.proto.message
        await self.send(ws, {m["type"]: self.proto.type_of("status"), m["result"]: False, m["error_key"]: key})
        await self.close(ws, self.proto.close_codes["normal"])

    def standing(self, account_id):
        """What keeps an account signed in before others (accounts.standing)."""
        return standing(self.world.accounts.account(account_id) or {})

    def kept_longer(self, ws):
        """Which signed-in connection is let go for room first (the least): by its account's
        standing, then one that neither searches a battle nor sits in a room before one that
        does; then, among players who have played, the last come (what a crowd sends never
        decides it), and among new guests the quietest."""
        busy = any(ws in searching for searching in self.searching.values()) or ws.account in self.custom_rooms.member_of
        standing = self.standing(ws.account)
        return (*standing, busy, -ws.number if any(standing) else ws.heard)

    async def signed_out(self, ws):
        """The connection's account is no longer online (when it still was by this connection):
        it leaves its room, its friends see it offline, every player the new count."""
        if self.online.get(getattr(ws, "account", None)) is ws:
            del self.online[ws.account]
            await self.custom_rooms.leave(ws.account)
            await self.push(self.actions.status_pushes(ws.account))
            await self.tell_count()

    async def tell_count(self):
        """Every signed-in player: the number of players online (the status message's number,
        which the home page shows) and that it changed (333). At once, but past COUNT_TELLS (a
        crowd signing in and out) once a bucket's interval later, with the number of then."""
        if self.count_told.take(self.loop_time()):
            await self.tell_count_now()
        elif self.count_later is None:
            self.count_later = asyncio.get_running_loop().call_later(1 / COUNT_TELLS[0], self.count_due)

    def count_due(self):
        self.count_later = None
        asyncio.ensure_future(self.tell_count())

    async def tell_count_now(self):
        for ws in list(self.online.values()):
            await self.send(ws, self.message("status", len(self.online)))
            await self.send(ws, self.message("count_changed"))

    async def push(self, pushes):
        """Server messages to the players that are signed in: (account id, message role, data,
        player-record entries)."""
        for account_id, role, data, record in pushes:
            ws = self.online.get(account_id)
            if ws is None:
                continue
            if self.proto.type_of(role) in self.proto.notice_types:
                data = self.proto.record("notice", data)
            message = self.message(role, data)
            if record:
                message[self.proto.message["player_record"]] = self.sheet_record("player", record)
            await self.send(ws, message)

    async def receive(self, ws, text):
        # Each connection's messages are bounded (sender_limits.py) before they are read.
        ws.heard = self.loop_time()
        if await sender_limits.admitted(self, ws, text):
            await super().receive(ws, text)

    async def reply(self, ws, envelope, kind):
        e, m, types_ = self.proto.envelope, self.proto.message, self.proto.game_client_types
        account_id = getattr(ws, "account", None)
        if account_id is None:
            return
        rid, data = envelope.get(e["request_id"]), envelope.get(e["data"])
        # A chat line or a ranking request past the sender's own bound is refused: a line goes to
        # nobody, the ranking is not looked up.
        bounded = {types_["room_chat"]: "chat", types_["refresh_ranking"]: "ranking"}
        if kind in bounded and sender_limits.refused(self, ws, bounded[kind]):
            if rid is not None:
                await self.send(ws, {m["type"]: kind, m["request_id"]: rid, m["result"]: False})
            return
        if await self.custom_rooms.reply(ws, kind, rid, data):
            return
        if kind == types_["leave_battle"]:
            await self.battles.forfeit(account_id)
        reply = {m["type"]: kind, m["result"]: True}
        later = []  # messages that follow the answer
        if kind in self.action_of:
            outcome = self.action_of[kind](account_id, data)
            if asyncio.iscoroutine(outcome):
                outcome = await outcome
            reply[m["result"]] = outcome.ok
            if outcome.error:
                reply[m["error_key"]] = outcome.error
            if outcome.record:
                reply[m["player_record"]] = self.sheet_record("player", outcome.record)
            if outcome.clock:
                reply[m["clock_record"]] = self.sheet_record("clock", outcome.clock)
            pushes = outcome.pushes
        else:
            pushes = []
            if kind == types_["bind_account"]:
                later = self.bind_account(ws, data)
                reply[m["result"]] = bool(later)
            elif kind == types_["cancel_matchmaking"] and (left := self.stop_search(ws)) is not None:
                # The search ends, and the screens over the page (the searching one) close; the
                # others searching in its mode are told their number.
                later.append(self.message("close_all_screens"))
                asyncio.ensure_future(self.searching_changed(left))
            elif kind == types_["rejoin_battle"]:
                # The battle the record named, while it runs with the player in it: its pair again.
                # One decided while the player was away is refused with the outcome, told once.
                room_id = self.battles.running_room_of(account_id)
                reply[m["result"]] = room_id is not None and data == room_id
                if reply[m["result"]]:
                    later.append(self.pair_message(room_id, account_id))
                elif data is not None and (decided := self.actions.decided_away(account_id)) and decided[0] == data:
                    self.actions.take_decided_away(account_id)
                    reply[m["error_key"]] = {True: "battle_decided_won", False: "battle_decided_lost",
                                             None: "battle_cut_short"}[decided[1]]
                self.log({"rejoin": account_id, "room": data if isinstance(data, str) else None,
                          "granted": reply[m["result"]], **({"told": reply[m["error_key"]]} if m["error_key"] in reply else {})})
        if rid is not None:
            reply[m["request_id"]] = rid
            await self.send(ws, reply)
        elif m["error_key"] in reply:
            # A request without an id (an acceptance) refused with a text: the message of its type
            # with the text's key, which the client shows in a box.
            await self.send(ws, {m["type"]: kind, m["result"]: False, m["error_key"]: reply[m["error_key"]]})
        elif m["player_record"] in reply:
            # A request without an id (an acceptance) gets its changes as a status message.
            await self.send(ws, {**self.message("status", len(self.online)), m["player_record"]: reply[m["player_record"]]})
        for message in later:
            await self.send(ws, message)
        await self.push(pushes)
        if kind == types_["start_matchmaking"]:
            await self.search(ws, data)

    def bind_account(self, ws, data):
        """Message 100 after a log-in or registration, {account id: its session token}: 313 when it
        names the connection's own account (a guest's that took a contact), 314 when another
        account (the game signs in again with it); nothing for a token that is not the account's."""
        if not isinstance(data, dict) or len(data) != 1:
            return []
        (account_id, token), = data.items()
        if not self.world.accounts.token_matches(account_id, token):
            return []
        return [self.message("login_confirmed" if account_id == ws.account else "account_switch")]

    def pair_message(self, room_id, account_id):
        """The message that sends the player to the room's battle (346): the match server's address
        and a new ticket of the player for that room, which the match server seats it by."""
        message = self.message("room_pair")
        message[self.proto.message["pair_record"]] = self.proto.record(
            "pair", {"ticket": self.world.ticket(room_id, account_id), "match_url": self.match_url})
        return message

    async def pair(self, room_id, players, **room):
        """The players (in seat order) are paired into the room's battle: each one signed in gets
        its own pair message."""
        self.world.pair(room_id, players, **room)
        self.log({"paired": list(players), "room": room_id})
        if self.battles.unclaimed_seconds is not None:
            asyncio.get_running_loop().call_later(self.battles.unclaimed_seconds, self.unclaimed, room_id)
        for account_id in players:
            if account_id in self.online:
                await self.send(self.online[account_id], self.pair_message(room_id, account_id))

    def unclaimed(self, room_id):
        """A paired room whose battle no connection has opened within the grace is forgotten, its
        tickets with it (a stream of pairings that nobody plays keeps nothing)."""
        if room_id in self.world.rooms and room_id not in self.battles.matches:
            self.log({"unclaimed": room_id})
            self.world.forget_room(room_id)

    def stop_search(self, ws):
        """The connection's search ends: the mode it searched in, None when it searched in none."""
        for mode, searching in self.searching.items():
            if ws in searching:
                searching.remove(ws)
                if not searching:
                    del self.searching[mode]  # modes are the client's numbers: none is kept empty
                return mode
        return None

    async def searching_changed(self, mode):
        """Each connection searching in the mode is told how many search in it (337)."""
        searching = list(self.searching.get(mode, []))
        for ws in searching:
            if not ws.closed:
                await self.send(ws, self.message("match_searching", len(searching)))

    async def search(self, ws, mode):
        """The search begins (304 with the asked mode), and those searching in the mode are told
        their number (337); once the mode's seats search in it (two, or four for the four-seat
        mode), they are paired into a room, in the order they searched."""
        mode = mode if isinstance(mode, int) and not isinstance(mode, bool) else 0
        await self.send(ws, self.message("match_search_started", mode))
        left = self.stop_search(ws)
        if left is not None and left != mode:
            await self.searching_changed(left)
        seats = self.seats_of_mode.get(mode, 2)
        # Only each account's signed-in connection searches: an earlier one of the same account
        # (closed for this one, its close not answered yet) never pairs the account with itself.
        searching = self.searching[mode] = [t for t in self.searching.get(mode, []) if not t.closed and
                                            t.account != ws.account and self.online.get(t.account) is t] + [ws]
        if len(searching) < seats:
            await self.searching_changed(mode)
            return
        paired, self.searching[mode] = searching[:seats], searching[seats:]
        if not self.searching[mode]:
            del self.searching[mode]
        await self.pair(f"R{next(self.world.room_numbers)}", [t.account for t in paired], mode=mode)

    async def handler(self, ws, path):
        try:
            await super().handler(ws, path)
        finally:
            await self.signed_out(ws)
            left = self.stop_search(ws)
            if left is not None:
                await self.searching_changed(left)

    def status_number(self):
        """The heartbeat's status: the players online."""
        return len(self.online)
