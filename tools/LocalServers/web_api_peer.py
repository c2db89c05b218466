#!/usr/bin/python3
"""The loopback web API (https only): server configuration, account forms, remote configuration,
store information and promotion images, with every path, field, header and text from the content
sheet's protocol.

    web_api_peer.py --scenario FILE --cert CERT --key KEY --log FILE [--sheet DIR]
                    [--game-url URL] [--limit SECONDS]

Binds 127.0.0.1 on port 0 and prints the port. Paths are those of the sheet's addresses (their
scheme and host are the production ones; only the path is served here):
  POST <configuration path>   the server-configuration form -> status header and the record
  POST <web-API path>         an account form, named by its type field -> the scenario's answer
  GET  <remote path>?...      the remote configuration record (or a download with ?key=K)
  GET  <lookup path>?id=X     the store information reply
  GET  <store page path>ID    a store page
  GET  <promotion image path> a PNG image
The server, its bounds and deadlines are web_base.py's (the live web API's too): a form whose
fields differ from the sheet's gets 400, a body past the bound 413 or 400, unread. Each request is
logged as one JSON line (method, path, fields in order). The scenario's "web" object holds the replies;
its "web.steps" may set a reply on cue (a name a line on the standard input), and its
"web.hold_configuration_until" holds the configuration reply until that cue. The peer stops at
the end of its standard input or after the time limit.
"""
import argparse
import json
import os
import ssl
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import web_base  # noqa: E402
from http_peer import png_image  # noqa: E402
from protocol_sheet import Protocol  # noqa: E402

LOCK = threading.Lock()


class WebApi(web_base.WebApi):
    """The scripted web API: the scenario's replies, its cues and its log file."""

    def __init__(self, options, base):
        self.options = options
        with open(options.scenario, encoding="utf-8") as f:
            self.web = json.load(f).get("web", {})
        proto = Protocol(options.sheet) if options.sheet else Protocol()
        super().__init__(proto, base, options.game_url, api_path=self.web.get("api_path", "/api"),
                         promotion_path=self.web.get("promotion_path", "/promo.png"))
        self.cued = set()
        self.cue_arrived = threading.Condition(LOCK)
        self.log_file = open(options.log, "a", encoding="utf-8") if options.log else None

    def log(self, entry):
        if self.log_file:
            with LOCK:
                self.log_file.write(json.dumps(entry, sort_keys=True, ensure_ascii=False) + "\n")
                self.log_file.flush()

    def reply(self, name, default):
        """The scenario's reply `name`, or its cued variant once the cue has come."""
        with LOCK:
            for cue in sorted(self.cued):
                variant = self.web.get("on_cue", {}).get(cue, {})
                if name in variant:
                    return variant[name]
        return self.web.get(name, default)

    # --- the replies ------------------------------------------------------------------------------
    def configuration_answer(self):
        # "hold_configuration_until": the reply waits for that cue (a request the player waits on).
        hold = self.web.get("hold_configuration_until")
        if hold:
            self.log({"held": hold})
            with self.cue_arrived:
                self.cue_arrived.wait_for(lambda: hold in self.cued, timeout=self.options.limit)
        return super().configuration_answer()

    def form(self, fields, headers=None, user=None):
        p = self.proto
        form = self.form_of(fields)
        if not form:
            return 400, {}, "not a form of the sheet"
        answers = self.reply("forms", {})
        answer = answers.get(form["role"], {})
        status = answer.get("status_text", p.web["success_text"])
        if "body" in answer:
            body = answer["body"]
        elif form["role"] in ("check_phone", "check_email"):
            body = p.web["account_exists_answer" if answer.get("exists", True) else "account_new_answer"]
        else:
            body = json.dumps(p.record("account", answer.get("account", {})))
        return 200, {p.web["status_header"]: status}, body

    def remote(self, query):
        p = self.proto
        if "key" in query:
            downloads = self.reply("downloads", {})
            key = query["key"][0]
            return (200, {}, downloads[key]) if key in downloads else (404, {}, "no such key")
        # "{base}" in a scenario's text stands for this peer's own address.
        def here(value):
            return value.replace("{base}", self.base) if isinstance(value, str) else value
        values = {role: here(value) for role, value in self.reply("remote_config", {}).items()}
        promo = values.pop("promotion", None)
        record = {p.remote_config["record"][role]: value for role, value in values.items()}
        if promo is not None:
            promo = {role: here(value) for role, value in promo.items()}
            promo.setdefault("image_address", self.base + self.paths["promotion"])
            record[p.remote_config["record"]["promotion"]] = {p.promotion[r]: v for r, v in promo.items()}
        return 200, {}, json.dumps(record)

    def promotion_image(self):
        return png_image(self.web.get("promotion_cell", 1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log")
    parser.add_argument("--sheet")
    parser.add_argument("--game-url")
    parser.add_argument("--limit", type=float, default=60.0)
    options = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server = web_base.Server(("127.0.0.1", 0), context, lambda base: WebApi(options, base))
    api = server.api
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    finished = threading.Event()

    def read_cues():
        for line in sys.stdin:
            if line.strip():
                with api.cue_arrived:
                    api.cued.add(line.strip())
                    api.cue_arrived.notify_all()
                api.log({"cue": line.strip()})
        finished.set()

    threading.Thread(target=read_cues, daemon=True).start()
    if not finished.wait(options.limit):
        api.log({"limit": True})
    server.shutdown()


if __name__ == "__main__":
    main()
