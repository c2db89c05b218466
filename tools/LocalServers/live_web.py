"""The local web API: the server configuration, the account forms on the kept accounts, the remote
configuration and the store information."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_base  # noqa: E402
from accounts import Refused  # noqa: E402
from live_world import redacted  # noqa: E402


class LiveWeb(web_base.WebApi):
    """The web API at `base`: the server configuration (naming `game_url`), the account forms on
    the kept accounts, the remote configuration, the store information."""

    def __init__(self, world, game_url, base):
        super().__init__(world.proto, base, game_url)
        self.world = world

    def log(self, entry):
        self.world.log.line("web", redacted(entry, set()))

    def credential(self, headers):
        """The session token a request carries in the sheet's credential header, or ""."""
        value = (headers or {}).get(self.proto.web["credential_header"], "") or ""
        scheme, _, token = value.partition(" ")
        return token.strip() if scheme == self.proto.web["credential_scheme"] else ""

    def form(self, fields, headers=None, user=None):
        """The answer to an account form; `user`: the local user whose connection sent it
        (local_users.py), whose share of the codes asked without a session it counts in."""
        p = self.proto
        form = self.form_of(fields)
        if not form:
            return 400, {}, "not a form of the sheet"
        # The form's values by the sheet's field roles.
        values = {f["role"]: value for f, (_, value) in zip(form["fields"], fields)}
        ok = {p.web["status_header"]: p.web["success_text"]}
        accounts = self.world.accounts
        role = form["role"]
        kind = "email" if "email" in role else "phone"

        def refused(key=p.web["credentials_refused_answer"]):
            # A refusal's body is the localisation key of its reason, which the game shows.
            self.log({"form": role, "refused": key})
            return 200, {p.web["status_header"]: p.web["refused_text"]}, key

        def account_answer(account_id, token):
            return 200, ok, json.dumps(p.record("account", accounts.record(account_id, token)))

        def answer(outcome):
            account_id, token_or_key = outcome
            return account_answer(account_id, token_or_key) if account_id else refused(token_or_key)

        if role in ("check_phone", "check_email"):
            return 200, ok, p.web["account_exists_answer" if accounts.exists(kind, values[kind]) else "account_new_answer"]
        token = self.credential(headers)
        if role in ("request_phone_code", "request_email_code"):
            # No mail or message leaves this machine: the code goes to the servers' log and terminal.
            try:
                requester = accounts.code_requester(kind, values[kind], token, values.get("device", ""))
                code = accounts.new_code(kind, values[kind], requester, user)
            except Refused as refusal:
                return refused(refusal.key)
            if code is None:
                return refused(f"{kind}_invalid")
            self.world.log.code(values[kind], code)
            return 200, ok, ""
        if role in ("register_by_phone", "register_by_email"):
            return answer(accounts.register(kind, values[kind], values["password"], values[f"{kind}_code"],
                                            values["registration_device"],
                                            accounts.code_requester(kind, values[kind], token, values["registration_device"]),
                                            user))
        if role == "login":
            return answer(accounts.log_in(values["account_name"], values["password"], values["login_device"]))
        if role == "change_password":
            result = accounts.change_password(values["player"], values["stored_password"], values["new_password"], token)
            return (200, ok, "") if result == "ok" else refused(result)
        if role in ("reset_by_phone", "reset_by_email"):
            return answer(accounts.reset_password(kind, values["account"], values["password"], values["code"],
                                                  accounts.code_requester(kind, values["account"], token, values["device"]),
                                                  values["device"], user))
        if role in ("bind_phone", "bind_email"):
            # Only with the session token of the account the form names.
            account_id, key = accounts.bind(values["account_id"], token, kind, values[kind],
                                            values["password"], values[f"{kind}_code"], user)
            return account_answer(account_id, "") if account_id else refused(key)
        return 200, ok, ""

    def remote(self, query):
        p = self.proto
        if "key" in query:
            return 404, {}, "no such key"
        return 200, {}, json.dumps({p.remote_config["record"]["version"]: p.remote_config["defaults"]["latest_version"]})


def bind_web(world, game_url, context, port):
    """The web API on the port asked for when it is free, else on any."""
    def make_api(base):
        return LiveWeb(world, game_url, base)
    try:
        server = web_base.Server(("127.0.0.1", port), context, make_api)
    except OSError:
        server = web_base.Server(("127.0.0.1", 0), context, make_api)
    return server.api, server
