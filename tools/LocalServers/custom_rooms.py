"""The local game server's custom rooms: create, join, sides, chat, leave, the host's options and
the start that pairs the members into a match."""
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import server_base  # noqa: E402
from protocol_sheet import game_content  # noqa: E402


class CustomRooms:
    """The game server's custom rooms: a player creates one (123) and is its host on side A, or
    joins one (124) by its id, or the oldest open one when the id is empty (and when none is open,
    a new one of its own in the same step: two players opening the room screen at one instant meet
    in one room; the screen asks 123 only after a refused join); a member takes a side
    (128: each side's members in the lowest seats of its parity, seats 0 and 2 side A, 1 and 3
    side B), chats (127: the line to every member, its sender too, as 336; a line of a player in
    no room goes to every player online in none, with an empty room id) and leaves (126, or by
    closing its connection: the next member becomes the host, an empty room goes). The host sets
    the first option, the minimum level and the phase (125): 1 starts the count once the sides
    are balanced and every member has the minimum level, 0 stops it, 3 ends it and pairs the
    members into the room's match (346; its selection mode the first option). Each change goes to
    the members as 334 with the room record; a request that changes nothing answers false. A join
    of a room that is gone, full or starting is refused with the text that says which. A member
    invites a friend (230) into its open room: the friend, if online and not in the room, gets
    notice kind 2 naming the room; the invitation is pending until the friend joins or the room
    ends, when the friend is told it is withdrawn (its friends panel lists it until then); a repeat
    within the tuning's inviteAgeLimit seconds of its notice merges into it (granted, nothing
    pushed), a later one pushes the notice again; the inviter's answer is granted or refused with
    the text that says why."""

    # The texts of a refused join of a room by its id: gone, full, its battle begun.
    JOIN_GONE, JOIN_FULL, JOIN_STARTED = "room_join_gone", "room_join_full", "room_join_started"
    # The texts of a refused invitation: the inviter's room full or starting, the friend offline or
    # in the room already.
    INVITE_FULL, INVITE_STARTED = "room_invite_full", "room_invite_started"
    INVITE_OFFLINE, INVITE_PRESENT = "room_invite_offline", "room_invite_present"
    # The room's phases, as the client's room state names them.
    WAITING, COUNTING_DOWN, STARTING = server_base.ROOM_WAITING, server_base.ROOM_COUNTING_DOWN, server_base.ROOM_STARTING

    def __init__(self, game):
        self.game = game
        self.rooms = {}  # room id -> {"host", "phase", "first_option", "min_level", "seats": [account or None] a seat}
        self.member_of = {}  # account id -> room id
        self.invitations = {}  # (room id, friend id) -> when its notice was pushed (monotonic seconds)
        texts = game_content.pattern_texts(game.proto.sheet)
        self.invitation_seconds = float(game.actions.rules.tuning[texts["invite_age_tuning_key"]])
        # A chat line as the game writes it: the sender's name and the separator first, the whole
        # line in the VIP decoration or not.
        self.chat_separator = texts["chat_separator"]
        self.decoration = (texts["vip_prefix"], texts["vip_suffix"])
        self.clock = time.monotonic

    def log(self, entry):
        self.game.log(entry)

    def level_of(self, experience):
        return self.game.actions.rules.level_of(experience)

    def min_level_choice(self):
        """The level a host may require of its room's members besides none (the sheet's rules)."""
        return game_content.rules(self.game.proto.sheet)["room_min_level"]

    def spoken_by(self, member, text):
        """The chat line `text` as its sender's: a line that does not begin with the sender's own
        display name (a name the client wrote in) has the sender's name put before it."""
        name = self.game.world.accounts.player(member).get("display_name", "")
        prefix, suffix = self.decoration
        bare = text
        if len(text) >= len(prefix) + len(suffix) and text.startswith(prefix) and text.endswith(suffix):
            bare = text[len(prefix):len(text) - len(suffix)]
        if bare.startswith(name + self.chat_separator):
            return text
        self.log({"chat_named": member})
        return name + self.chat_separator + text

    def member_record(self, member):
        if member is None:
            return self.game.proto.record("room_member", {"member_id": "", "display_name": "", "level": 0})
        player = self.game.world.accounts.player(member)
        return self.game.proto.record("room_member", {
            "member_id": member, "display_name": player.get("display_name", ""),
            "level": self.level_of(player.get("experience", 0)), "leader": {"id": self.game.actions.leader_of(player)}})

    def record(self, room_id):
        room = self.rooms[room_id]
        return self.game.proto.record("room", {"room_id": room_id, "status": 0, "phase": room["phase"],
                                               "first_option": room["first_option"], "min_level": room["min_level"],
                                               "host_id": room["host"],
                                               "members": [self.member_record(m) for m in room["seats"]]})

    async def changed(self, room_id):
        room = self.rooms[room_id]
        self.log({"room": room_id, "seats": [m or "" for m in room["seats"]], "phase": room["phase"], "host": room["host"]})
        message = self.game.message("room_changed", records={"room_record": self.record(room_id)})
        for member in room["seats"]:
            if member and member in self.game.online:
                await self.game.send(self.game.online[member], message)

    @staticmethod
    def seat(room, member, side):
        return server_base.seat_member(room["seats"], member, side)

    @staticmethod
    def side_counts(room):
        return [sum(1 for i, m in enumerate(room["seats"]) if m is not None and i % 2 == p) for p in (0, 1)]

    def balanced(self, room):
        counts = self.side_counts(room)
        return counts[0] > 0 and counts[0] == counts[1]

    async def leave(self, member):
        """Takes the member out of its room (nothing when it is in none)."""
        room_id = self.member_of.pop(member, None)
        if room_id is None:
            return
        room = self.rooms[room_id]
        room["seats"] = [None if m == member else m for m in room["seats"]]
        left = [m for m in room["seats"] if m is not None]
        self.log({"room_left": room_id, "member": member})
        if not left:
            await self.end(room_id)
            return
        if room["host"] == member:
            room["host"] = left[0]
        if room["phase"] != self.WAITING or not self.balanced(room):
            room["phase"] = self.WAITING  # a count in progress stops: the sides changed
        # The seats close up on each side.
        for side in (0, 1):
            for m in [m for i, m in enumerate(room["seats"]) if m is not None and i % 2 == side]:
                self.seat(room, m, side)
        await self.changed(room_id)

    async def end(self, room_id):
        """The room goes, and its pending invitations with it: each friend still invited is told
        (their friends panels list the invitation until then)."""
        del self.rooms[room_id]
        invited = sorted(friend for (room, friend) in self.invitations if room == room_id)
        self.invitations = {k: t for k, t in self.invitations.items() if k[0] != room_id}
        await self.game.push([(friend, "room_invitation_withdrawn", {"value": room_id}, None) for friend in invited])

    async def create(self, member):
        """A new room with the member as its host on side A (it leaves its room first); its id."""
        await self.leave(member)
        room_id = f"R{next(self.game.world.room_numbers)}"
        self.rooms[room_id] = {"host": member, "phase": self.WAITING, "first_option": 0, "min_level": 0,
                               "seats": [member] + [None] * (game_content.match_seats(self.game.proto.sheet) - 1)}
        self.member_of[member] = room_id
        self.log({"room_created": room_id, "host": member})
        return room_id

    def open_room_of(self, member):
        """The id of the member's room while it waits for players (WAITING, a seat free), else None."""
        room_id = self.member_of.get(member)
        room = self.rooms.get(room_id)
        return room_id if room is not None and room["phase"] == self.WAITING and None in room["seats"] else None

    async def reply(self, ws, kind, rid, data):
        """The room's messages; True when the kind is one of them (answered here)."""
        types_, keys = self.game.proto.game_client_types, self.game.proto.keys
        member = ws.account
        # The host's three settings share one type (125).
        kinds = {types_[r]: r for r in ("create_room", "join_room", "leave_room", "room_chat", "room_ready",
                                        "invite_to_room")}
        kinds[types_["room_first_option"]] = "room_setting"
        if kind not in kinds:
            return False
        role = kinds[kind]
        room_id = self.member_of.get(member)
        ok, error = False, None
        if role == "create_room":
            room_id = await self.create(member)
            ok = True
        elif role == "join_room" and (data is None or isinstance(data, str)):
            wanted = (data or "").strip()
            if room_id is not None and wanted in ("", room_id):
                ok = True  # already there
            else:
                open_rooms = [r for r, room in self.rooms.items() if room["phase"] == self.WAITING and None in room["seats"] and r != room_id]
                target = wanted if wanted in open_rooms else (open_rooms[0] if open_rooms and not wanted else None)
                if target is not None:
                    await self.leave(member)
                    room = self.rooms[target]
                    counts = self.side_counts(room)
                    self.seat(room, member, 0 if counts[0] < counts[1] else 1)
                    self.member_of[member] = room_id = target
                    self.invitations.pop((target, member), None)
                    self.log({"room_joined": target, "member": member})
                    ok = True
                elif not wanted:
                    # No room is open: the player's own, made in the same step, so that two who
                    # open the room screen at the same instant meet in one room.
                    room_id = await self.create(member)
                    ok = True
                else:
                    # A room asked for by its id (an invitation's, a code's) that cannot be
                    # joined: the player is told why.
                    room = self.rooms.get(wanted)
                    error = (self.JOIN_GONE if room is None else self.JOIN_FULL if None not in room["seats"]
                             else self.JOIN_STARTED)
        elif role == "room_ready":
            if room_id is not None and data in (0, 1) and not isinstance(data, bool) and self.rooms[room_id]["phase"] == self.WAITING:
                ok = self.seat(self.rooms[room_id], member, data)
        elif role == "room_chat":
            if isinstance(data, str) and data:
                # A room's line goes to its members; a line said outside any room to every player
                # online outside one (the home pages' chat), with an empty room id.
                chat = self.game.proto.game_server_keys["room_chat_line"]
                text = self.spoken_by(member, data)[:server_base.CHAT_LINE_CHARACTERS]
                line = self.game.message("room_chat_line", {chat["player"]: member, chat["room_id"]: room_id or "",
                                                            chat["text"]: text})
                if room_id is not None:
                    listeners = [m for m in self.rooms[room_id]["seats"] if m]
                else:
                    listeners = sorted(a for a in self.game.online if a not in self.member_of)
                for other in listeners:
                    if other in self.game.online:
                        await self.game.send(self.game.online[other], line)
                ok = True
        elif role == "room_setting":
            room = self.rooms.get(room_id)
            if room is not None and room["host"] == member and isinstance(data, dict) and len(data) == 1:
                (key, value), = data.items()
                valid = isinstance(value, int) and not isinstance(value, bool)
                if key == keys["room_first_option"] and valid and value in (0, 1, 2) and room["phase"] == self.WAITING:
                    room["first_option"], ok = value, True
                elif key == keys["room_min_level"] and valid and value in (0, self.min_level_choice()) \
                        and room["phase"] == self.WAITING:
                    room["min_level"], ok = value, True
                elif key == keys["room_phase"] and valid:
                    ok = await self.set_phase(room_id, value)
        elif role == "leave_room":
            await self.leave(member)
            ok = True
        elif role == "invite_to_room":
            ok, error = await self.invite(member, data)
        m = self.game.proto.message
        if rid is not None:
            answer = {m["type"]: kind, m["request_id"]: rid, m["result"]: ok}
            if error:
                answer[m["error_key"]] = error
            if ok and room_id in self.rooms and self.member_of.get(member) == room_id and role != "invite_to_room":
                answer[m["room_record"]] = self.record(room_id)
            await self.game.send(ws, answer)
        elif error:
            # A request without an id refused with a text: the message of its type with the text's
            # key, which the game shows in a box.
            await self.game.send(ws, {m["type"]: kind, m["result"]: False, m["error_key"]: error})
        if ok and room_id in self.rooms and role not in ("leave_room", "room_chat", "invite_to_room"):
            await self.changed(room_id)
        elif not ok:
            self.log({"room_refused": role, "member": member, **({"why": error} if error else {})})
        return True

    async def invite(self, member, data):
        """230, {friend id: the inviter's id}: the friend is asked into the inviter's open room
        (the notice of game_actions.py), once while the invitation is pending; (granted, the
        refusal's text)."""
        room_id = self.member_of.get(member)
        room = self.rooms.get(room_id)
        outcome = self.game.actions.invite(member, data, room_id)
        if room is None or not outcome.ok:
            return False, None
        (friend, _), = data.items()
        if room["phase"] != self.WAITING:
            return False, self.INVITE_STARTED
        if friend in room["seats"]:
            return False, self.INVITE_PRESENT
        if None not in room["seats"]:
            return False, self.INVITE_FULL
        if friend not in self.game.online:
            return False, self.INVITE_OFFLINE
        now = self.clock()
        if now - self.invitations.get((room_id, friend), now - self.invitation_seconds) < self.invitation_seconds:
            return True, None  # just pushed: the repeat merges into it
        self.invitations[(room_id, friend)] = now
        self.log({"invited": friend, "room": room_id, "by": member})
        await self.game.push(outcome.pushes)
        return True, None

    async def set_phase(self, room_id, phase):
        """The host's phase: 1 (the count) for balanced sides whose members have the room's
        level, 0 (stopped), 3 (the count's end: the members are paired into the match)."""
        room = self.rooms[room_id]
        members = [m for m in room["seats"] if m is not None]
        if phase == self.COUNTING_DOWN and room["phase"] == self.WAITING and self.balanced(room) and all(
                self.level_of(self.game.world.accounts.player(m).get("experience", 0)) >= room["min_level"] for m in members):
            room["phase"] = self.COUNTING_DOWN
            return True
        if phase == self.WAITING and room["phase"] == self.COUNTING_DOWN:
            room["phase"] = self.WAITING
            return True
        if phase != self.STARTING or room["phase"] != self.COUNTING_DOWN or not self.balanced(room):
            return False
        # The start: the members, seat by seat, are the match's players (each seat its slot).
        room["phase"] = self.STARTING
        await self.changed(room_id)
        for member in members:
            self.member_of.pop(member, None)
        await self.end(room_id)
        # An online match's battle mode, the sheet's rule.
        mode = game_content.rules(self.game.world.proto.sheet)["match_mode"]
        await self.game.pair(room_id, members, mode=mode, selection_mode=room["first_option"])
        return True
