"""The local match server: each paired room's battle with its clock, the players' economy and
deployments, the authority, reports of players and the results."""
import asyncio
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ws_peer  # noqa: E402

# A match's battle mode: an online battle (the modes below it are the device's practice battles).
MATCH_MODE = 5
# A player's funds, income and supply when the battle starts, as the device's own side starts a
# practice battle.
START_ECONOMY = (0, 600, 80)
DEPLOY_EVERY = 0.08  # seconds between deployment passes: one unit a player a pass at most
MAX_UNITS = 500  # living deployed units of one battle (the game's unit pool)
# The largest message the match server takes. The game's largest is the authority's report of the
# removed units: at most every living unit (MAX_UNITS) as a serial of up to 11 characters and a
# separator, some 6 KiB; its chat lines are a name and a short line.
MATCH_MESSAGE_BYTES = 64 << 10


def main_unit(world, account_id):
    """A match player's main unit: its account's current leader at its owned level."""
    actions = world.game.actions
    player = world.accounts.player(account_id)
    return {"unit_type_id": actions.leader_of(player), "level": actions.leader_level(player)}


class LiveMatch(ws_peer.Peer):
    """One paired room's battle on the match server: the players seated in the order the game
    server paired them (the first the authority, each seat a participant slot: 1 and 3 the left
    side, 2 and 4 the right), the battle clock, each player's economy and deployments, the
    results once a main unit falls.

    Every device simulates the battle and only the authority's hits count; the units come from
    here. Each player starts with the funds, income and supply of START_ECONOMY (the match's
    player numbers, counters 1 to 3); each round adds the income to the funds and gives the
    sheet's supply per round back; every DEPLOY_EVERY seconds each player whose main unit stands
    deploys one unit of the type it selected (601), or in selection mode 1 of the type it had
    selected when the round began, when its funds and supply pay for it (the sheet's unit table:
    cost bonusB, supply bonusD, and bonusC added to the income, up to the sheet's cap). The
    deployed units travel in each record's units; the authority's reports take the fallen ones
    out and bring the main units' hit-point ratios."""

    def __init__(self, world, room_id):
        room = world.rooms[room_id]
        options = world.peer_options("match")
        players = room["players"]
        options.scenario = {"steps": [], "match": {
            "mode": MATCH_MODE, "map": 1, "connections": len(players), "order": players, "free_seats": True,
            "units_form": "snapshot", "units": [],
            "seats": {name: {"badge_name": f"badge_{i + 1}", "main_unit": main_unit(world, name)}
                      for i, name in enumerate(players)},
            "player_numbers": {name: {"hp_ratio": 10000, **dict(zip(("counter_1", "counter_2", "counter_3"), START_ECONOMY))}
                               for name in players}}}
        super().__init__(options)
        self.world, self.room_id = world, room_id
        self.order = list(players)
        self.selection_mode = room.get("selection_mode", 0)
        self.display_names = {}  # account id -> the display name its connection gave
        self.decks = {name: self.deck_of(name) for name in players}
        self.selections = {name: deck[0] for name, deck in self.decks.items() if deck}
        self.round_selections = dict(self.selections)  # each player's selection when the round began
        self.next_serial = 1  # the main units are serial 0
        self.deployed = {name: 0 for name in players}  # units each player deployed
        self.numbers_changed = False
        self.deploy_task = None
        self.reports = set()  # (reporter, reported) of the match's reports (604)

    def log(self, entry):
        self.world.log.line("match", {**entry, "room": self.room_id})

    def deck_of(self, name):
        """The player's deck: the unit types its selections may name."""
        try:
            deck = self.world.accounts.player(name).get("deck", [])
        except KeyError:
            return []
        return [u for u in deck if isinstance(u, int) and u in self.world.unit_rules]

    def players(self):
        """Every seated player in seat order, connected or not: a seat keeps its participant slot
        for the whole battle (the authority's ratio list is read by it)."""
        seats = self.scenario["match"]["seats"]
        return [{**seats.get(name, {}), "name": name, "display_name": self.display_names.get(name, "")}
                for name in self.order]

    def connected_names(self):
        return {ws.cookies.get(self.proto.match_cookies["account_id"], "") for ws in self.connections}

    def authority_candidates(self):
        """Only a device still in the battle can simulate it."""
        return [p["name"] for p in self.players() if p["name"] in self.connected_names()]

    def match_record(self, first=False, units_form=None, extra=None):
        record = super().match_record(first, units_form, extra)
        if first:
            record[self.proto.records["match"]["selection_mode"]] = self.selection_mode
        return record

    async def on_open(self, ws):
        name = ws.cookies.get(self.proto.match_cookies["account_id"], "")
        self.display_names[name] = ws.cookies.get(self.proto.match_cookies["display_name"], "")
        await super().on_open(ws)
        if self.started and self.deploy_task is None:
            self.deploy_task = asyncio.ensure_future(self.run_deployments())

    async def handler(self, ws, path):
        await super().handler(ws, path)
        name = ws.cookies.get(self.proto.match_cookies["account_id"], "")
        if self.started and not self.ended and self.authority == name and self.connections:
            # The authority left: a device still in the battle simulates it from now on.
            self.authority = self.running_authority(exclude=name)
            self.log({"authority": self.authority})
            await self.send_record()

    def running_authority(self, exclude=None):
        """The first connected player in seat order whose device runs (else the first connected)."""
        connected = [name for name in self.authority_candidates() if name != exclude]
        running = [name for name in connected if name not in self.paused]
        return (running or connected or [self.authority])[0]

    def fold_601(self, ws, data):
        """A player's selection counts only for a unit type of its deck that its income affords
        (the card the battle screen enables); any other report is folded as it comes."""
        selected_key = self.proto.match_client["announce_selected_unit"]["key"]
        if isinstance(data, dict) and selected_key in data:
            name = ws.cookies.get(self.proto.match_cookies["account_id"], "")
            unit = data[selected_key]
            rule = self.world.unit_rules.get(unit) if isinstance(unit, int) and not isinstance(unit, bool) else None
            income = self.numbers.get(name, {}).get("counter_2", 0)
            if rule is None or unit not in self.decks.get(name, []) or rule["threshold"] > income:
                self.log({"refused_selection": unit if isinstance(unit, (int, str)) else None, "player": name})
                data = {k: v for k, v in data.items() if k != selected_key}
        authority = self.authority
        super().fold_601(ws, data)
        if self.authority != authority:
            self.log({"authority": self.authority})

    async def match_reply(self, ws, envelope, kind):
        if kind != self.proto.match_client["player_action"]["type"]:
            await super().match_reply(ws, envelope, kind)
            return
        # A player's report of another player of the match (the result screen's first button):
        # counted once a reporter on the reported account.
        reporter = ws.cookies.get(self.proto.match_cookies["account_id"], "")
        reported = envelope.get(self.proto.envelope["data"])
        if isinstance(reported, str) and reported in self.order and reported != reporter and \
                (reporter, reported) not in self.reports:
            self.reports.add((reporter, reported))
            self.world.game.actions.count_report(reported)
            self.log({"reported": reported, "by": reporter})

    async def start_round(self, targets):
        # The round's economy: the income added to the funds, the supply given back, the round's
        # unit type taken from the selection.
        for name in self.order:
            numbers = self.numbers.setdefault(name, {})
            numbers["counter_1"] = numbers.get("counter_1", 0) + numbers.get("counter_2", 0)
            numbers["counter_3"] = self.world.supply_per_round
            if name in self.selections:
                self.round_selections[name] = self.selections[name]
        self.numbers_changed = True
        await super().start_round(targets)

    def deploy_pass(self):
        """One deployment pass over the seats; True when a unit was deployed."""
        deployed = False
        for index, name in enumerate(self.order):
            numbers = self.numbers.get(name, {})
            if numbers.get("hp_ratio", 1) <= 0 or len(self.units) >= MAX_UNITS:
                continue
            unit = (self.round_selections if self.selection_mode == 1 else self.selections).get(name)
            rule = self.world.unit_rules.get(unit)
            if rule is None or numbers.get("counter_1", 0) < rule["cost"] or numbers.get("counter_3", 0) < rule["supply"]:
                continue
            numbers["counter_1"] -= rule["cost"]
            numbers["counter_3"] -= rule["supply"]
            numbers["counter_2"] = min(numbers.get("counter_2", 0) + rule["income"], self.world.income_cap)
            self.units.append((self.next_serial, unit, index + 1))
            self.next_serial += 1
            self.deployed[name] = self.deployed.get(name, 0) + 1
            deployed = True
        return deployed

    async def send_record(self):
        message = {**self.message("match_state"), self.proto.message["match_record"]: self.match_record()}
        for t in list(self.connections):
            await self.send(t, message)

    async def run_deployments(self):
        """Deployment passes while the battle runs; a record goes out whenever one deployed or a
        round changed the players' numbers."""
        while not self.ended:
            await asyncio.sleep(DEPLOY_EVERY)
            if (self.deploy_pass() or self.numbers_changed) and not self.ended:
                self.numbers_changed = False
                await self.send_record()

    async def forfeit(self, name):
        """The player's main unit counts as fallen and the match is decided. The record that says
        so names no authority: an authority's device keeps its own main units' health, and every
        device is to see this one fall."""
        self.log({"left": name})
        self.numbers.setdefault(name, {})["hp_ratio"] = 0
        self.authority = ""
        await self.send_record()
        await self.fire({"decided": True})

    def stop(self):
        self.ended = True
        for task in (self.round_task, self.deploy_task):
            if task:
                task.cancel()

    async def fire(self, trigger, ws=None, envelope=None):
        if trigger == {"decided": True} and not self.ended:
            # The fallen main units' players lose; the others win.
            names = self.world.rooms[self.room_id]["players"]
            down = {name for name, values in self.numbers.items() if values.get("hp_ratio", 1) <= 0}
            results = [{"name": name, "won": name not in down, "experience": 5 if name in down else 30,
                        "coins": 0 if name in down else 50} for name in names]
            for r in results:
                self.world.game.actions.battle_result(r["name"], r["won"], r["experience"], r["coins"])
                # The player's record with its rewards, which the result screen shows.
                await self.world.game.push_player(r["name"])
            self.log({"results": {r["name"]: r["won"] for r in results}, "deployed": self.deployed})
            await self.run_action({"all": True, "end": results}, ws, envelope)
            self.stop()
        return False


class LiveMatchServer:
    """The match server: each connection joins the room its ticket names (a room the game server
    paired); any other is closed."""

    def __init__(self, world):
        self.world = world
        self.matches = {}  # room id -> LiveMatch
        self.opened = 0

    async def forfeit(self, account_id):
        """The player leaves its running battle (141): it is decided, the player's side losing."""
        for match in list(self.matches.values()):
            if account_id in match.order and match.started and not match.ended:
                await match.forfeit(account_id)

    async def process_request(self, path, headers):
        return ws_peer.cookie_refusal(headers, lambda entry: self.world.log.line("match", entry))

    async def handler(self, ws, path):
        proto = self.world.proto
        cookies = ws_peer.parse_cookies(ws.request_headers.get("Cookie"))  # process_request took them
        room_id = cookies.get(proto.match_cookies["ticket"], "")
        name = cookies.get(proto.match_cookies["account_id"], "")
        room = self.world.rooms.get(room_id)
        if room is None or name not in room["players"]:
            self.opened += 1
            self.world.log.line("match", {"refused": "no such room", "room": room_id})
            await ws.close(proto.close_codes["kicked"], "")
            return
        match = self.matches.get(room_id)
        if match is None:
            match = self.matches[room_id] = LiveMatch(self.world, room_id)
        try:
            await match.handler(ws, path)
        finally:
            # A room whose battle began is over once its last player has gone (decided or left).
            if (match.started or match.ended) and not match.connections:
                match.stop()
                self.matches.pop(room_id, None)
                self.world.rooms.pop(room_id, None)
