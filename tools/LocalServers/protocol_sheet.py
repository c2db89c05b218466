"""The content sheet's protocol, by role, for the loopback game, match and web-API peers.

Every key, message type and code the peers put on the wire or read from it comes from here: the
sheet is loaded and checked with tools/GameContent/game_content.py, as the build does, and the
peers name things only by their roles. A role the sheet does not hold raises KeyError, so a peer
never falls back on a key of its own.
"""
import os
import sys

_ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(_ROOT, "tools", "GameContent"))
import game_content  # noqa: E402

DEFAULT_SHEET = os.path.join(_ROOT, "Game", "Content")


def _by_role(items, value="key"):
    return {item["role"]: item[value] for item in items}


class Protocol:
    def __init__(self, folder=DEFAULT_SHEET):
        sheet = game_content.load(folder)
        checker = game_content.Checker(sheet)
        checker.check()
        if checker.errors:
            raise game_content.SheetError("; ".join(checker.errors))
        p = sheet["protocol"]
        self.sheet = sheet
        self.envelope = _by_role(p["envelope"])
        self.message = _by_role(p["server_message"])
        self.game_cookies = _by_role(p["cookies"]["game"])
        self.match_cookies = _by_role(p["cookies"]["match"])
        self.close_codes = _by_role(p["close_codes"], "code")
        self.keys = _by_role(p["keys"])
        self.records = {name: _by_role(entries) for name, entries in p["records"].items()}
        self.game_server_types = {m["role"]: m["type"] for m in p["game_server_messages"]}
        self.match_server_types = {m["role"]: m["type"] for m in p["match_server_messages"]}
        self.game_server_keys = {m["role"]: m.get("keys", m.get("pair_keys", {})) for m in p["game_server_messages"]}
        self.match_server_keys = {m["role"]: m.get("keys", {}) for m in p["match_server_messages"]}
        self.game_client_types = {m["role"]: m["type"] for m in p["game_client_messages"]}
        self.match_client = {m["role"]: m for m in p["match_client_messages"]}
        self.notice_types = {m["type"] for m in p["game_server_messages"] if m["data"] == "notice"}
        self.forms = {f["request"]: f for f in p["forms"]}
        self.form_roles = {f["role"]: f for f in p["forms"]}
        self.web = _by_role(p["web"], "text")
        self.remote_config = {name: _by_role(entries, "key" if name == "record" else "text")
                              for name, entries in p["remote_config"].items()}
        self.promotion = _by_role(p["promotion_record"])
        self.store_texts = _by_role(p["store_lookup"]["texts"], "text")
        self.store_reply = _by_role(p["store_lookup"]["reply"])
        every = set(self.game_server_types.values()) | set(self.match_server_types.values()) | \
            set(self.game_client_types.values()) | {m["type"] for m in p["match_client_messages"]}
        # A type no side of the sheet names: what the unknown-type fault sends.
        self.unknown_type = max(every) + 1

    def record(self, name, values):
        """A record of the sheet's `records` by role: {role: value} -> {key: value}."""
        keys = self.records[name]
        return {keys[role]: value for role, value in values.items()}

    def type_of(self, role):
        for table in (self.game_server_types, self.match_server_types):
            if role in table:
                return table[role]
        raise KeyError(f"no server message of role {role}")


def pack_unit(serial, unit_type, kind):
    """One unit entry as its packed 32-bit value: kind in bits 0-3, type in 4-13, serial above."""
    return ((serial << 14) | ((unit_type & 0x3FF) << 4) | (kind & 0xF)) & 0xFFFFFFFF


def unpack_unit(value):
    value &= 0xFFFFFFFF
    return (value >> 14, (value >> 4) & 0x3FF, value & 0xF)
