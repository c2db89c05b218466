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
A form whose fields differ from the sheet's (names or order) gets 400, a body over 64 KiB (or
without a readable length) 413 or 400, unread. Each connection runs on its own thread, its TLS
handshake within HANDSHAKE_SECONDS and each request's head and body (or the wait for the next
request) within REQUEST_SECONDS, each read or write within IO_SECONDS: an idle or slow client
costs only its own connection, which ends when its deadline passes. At most ACCEPTS connections
are taken a second (a stream of them waits in the backlog), and at most MAX_CONNECTIONS are
open at once: a new one past that lets go of the open one that has waited longest for its handshake
or its next request (or, when every one is being answered, is itself closed unread), so a crowd of
idle connections costs neither a thread each nor the others' answers. Each request is logged as
one JSON line (method, path, fields in order). The scenario's "web" object holds the replies;
its "web.steps" may set a reply on cue (a name a line on the standard input), and its
"web.hold_configuration_until" holds the configuration reply until that cue. The peer stops at
the end of its standard input or after the time limit.
"""
import argparse
import heapq
import itertools
import http.server
import json
import os
import socket
import ssl
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from http_peer import png_image  # noqa: E402
from protocol_sheet import Protocol  # noqa: E402

LOCK = threading.Lock()
MAX_FORM_BYTES = 64 * 1024  # of a POST body
HANDSHAKE_SECONDS = 10.0  # a connection's TLS handshake
REQUEST_SECONDS = 10.0  # a request's head and body, from the wait for its first byte
IO_SECONDS = 10.0  # one read or write of a connection
MAX_CONNECTIONS = 64  # open at once; past that the longest-waiting idle one is let go
# Connections taken a second (and the burst), as the game and match servers' listener hands them
# over: each one's thread, handshake and request take the interpreter from the game server's loop
# in the same process, so a stream of them waits in the backlog past this.
ACCEPTS = (100.0, 64)


def path_of(url):
    return urllib.parse.urlsplit(url).path


class WebApi:
    def __init__(self, options):
        self.options = options
        self.proto = getattr(options, "protocol", None) or (Protocol(options.sheet) if options.sheet else Protocol())
        if isinstance(options.scenario, dict):
            self.web = options.scenario.get("web", {})  # the local servers' own (live) scenario
        else:
            with open(options.scenario, encoding="utf-8") as f:
                self.web = json.load(f).get("web", {})
        self.cued = set()
        self.cue_arrived = threading.Condition(LOCK)
        self.log_file = open(options.log, "a", encoding="utf-8") if options.log else None
        p = self.proto
        self.paths = {
            "configuration": path_of(p.web["configuration_url"]),
            "api": self.web.get("api_path", "/api"),
            "remote": path_of(p.remote_config["service"]["address"]),
            "lookup": path_of(p.store_texts["lookup_format"].format("")),
            "store_page": path_of(p.store_texts["store_page_format"].format("")),
            "promotion": self.web.get("promotion_path", "/promo.png"),
        }
        self.base = ""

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
    def configuration(self, fields):
        p = self.proto
        expected = [f["key"] for f in p.form_roles["server_configuration"]["fields"]]
        if [k for k, _ in fields] != expected:
            return 400, {}, "fields differ from the form"
        # "hold_configuration_until": the reply waits for that cue (a request the player waits on).
        hold = self.web.get("hold_configuration_until")
        if hold:
            self.log({"held": hold})
            with self.cue_arrived:
                self.cue_arrived.wait_for(lambda: hold in self.cued, timeout=self.options.limit)
        answer = self.reply("configuration", {})
        status_header = p.web["status_header"]
        if answer.get("update"):
            record = p.record("update_reply", answer["update"])
            return 200, {status_header: p.web["update_required_text"]}, json.dumps(record)
        record = p.record("server_configuration", {
            "status": answer.get("status", p.web["success_code"]), "message": answer.get("message", ""),
            "web_api_url": answer.get("web_api_url", self.base + self.paths["api"]),
            "game_server_url": answer.get("game_server_url", self.options.game_url or ""),
            "third_url": answer.get("third_url", "")})
        return 200, {status_header: answer.get("status_text", p.web["success_text"])}, json.dumps(record)

    def form_of(self, fields):
        """The sheet's form the fields are (named by the type field first, its fields in order), or None."""
        type_key = self.proto.envelope["type"]
        form = self.proto.forms.get(dict(fields).get(type_key)) if fields and fields[0][0] == type_key else None
        return form if form and [k for k, _ in fields] == [f["key"] for f in form["fields"]] else None

    def form(self, fields, headers=None):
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

    def lookup(self, query):
        p = self.proto
        store = self.reply("store", {})
        r = p.store_reply
        results = [] if store.get("missing") else [{
            r["identifier"]: int(query.get("id", ["0"])[0]) if query.get("id", [""])[0].isdigit() else 0,
            r["version"]: store.get("version", p.store_texts["default_version"]),
            r["release_notes"]: store.get("notes", "")}]
        return 200, {}, json.dumps({r["results"]: results})


class Deadline:
    """A connection's deadline: its socket is shut down once the time passes before `cancel`, so
    a read or a handshake waiting on it ends. It holds the descriptor, which the TLS socket made
    over the accepted one keeps. Never after `cancel` (the shutdown runs under the lock `cancel`
    takes), so never a socket closed meanwhile or the next one on its descriptor. `Deadlines`
    runs them; `fire` runs one early."""

    def __init__(self, connection, when):
        self.descriptor = connection.fileno()
        self.when = when
        self.cancelled = False

    @property
    def armed(self):
        return not self.cancelled

    def fire(self):
        """Shuts the connection down unless cancelled; whether it did."""
        with Deadlines.lock:
            if self.cancelled:
                return False
            self.cancelled = True
            view = socket.socket(fileno=self.descriptor)
            try:
                view.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            finally:
                view.detach()  # the descriptor stays the connection's
        return True

    def cancel(self):
        with Deadlines.lock:
            self.cancelled = True


class Deadlines:
    """Every connection's deadline, run by one thread (not a timer thread each)."""
    lock = threading.Lock()
    due = threading.Condition(lock)
    heap = []
    order = itertools.count()
    thread = None

    @classmethod
    def arm(cls, connection, seconds):
        deadline = Deadline(connection, time.monotonic() + seconds)
        with cls.lock:
            heapq.heappush(cls.heap, (deadline.when, next(cls.order), deadline))
            if cls.thread is None:
                cls.thread = threading.Thread(target=cls.run, name="deadlines", daemon=True)
                cls.thread.start()
            cls.due.notify()
        return deadline

    @classmethod
    def run(cls):
        while True:
            with cls.lock:
                # Cancelled deadlines are dropped as they come up; the earliest armed one is waited for.
                while cls.heap and cls.heap[0][2].cancelled:
                    heapq.heappop(cls.heap)
                if not cls.heap:
                    cls.due.wait()
                    continue
                wait = cls.heap[0][0] - time.monotonic()
                if wait > 0:
                    cls.due.wait(wait)
                    continue
                deadline = heapq.heappop(cls.heap)[2]
            deadline.fire()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    api = None

    def log_message(self, *args):
        pass

    def handle_one_request(self):
        # The wait for the request and its reading are under the request's deadline; the answer
        # (which may wait for a cue) is not.
        self.deadline = self.server.arm(self.client_address, self.connection, REQUEST_SECONDS)
        try:
            super().handle_one_request()
        finally:
            self.deadline.cancel()

    def send(self, status, headers, body, kind="application/json"):
        data = body if isinstance(body, bytes) else body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = -1
        if not 0 <= length <= MAX_FORM_BYTES:
            # A form of the game is a few hundred bytes: a longer (or unreadable) length is not
            # read, and the connection ends with the answer.
            self.close_connection = True
            self.send(413 if length > MAX_FORM_BYTES else 400, {}, "no form of this length", "text/plain")
            return
        body = self.rfile.read(length).decode("utf-8", "replace")
        self.deadline.cancel()
        fields = urllib.parse.parse_qsl(body, keep_blank_values=True)
        path = urllib.parse.urlsplit(self.path).path
        api = self.api
        api.log({"method": "POST", "path": path, "fields": fields})
        if path == api.paths["configuration"]:
            self.send(*api.configuration(fields))
        elif path == api.paths["api"]:
            self.send(*api.form(fields, self.headers))
        else:
            self.send(404, {}, "not here", "text/plain")

    def do_GET(self):
        self.deadline.cancel()
        parts = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parts.query)
        api = self.api
        api.log({"method": "GET", "path": parts.path, "query": sorted(query.items())})
        if parts.path == api.paths["remote"]:
            self.send(*api.remote(query))
        elif parts.path == api.paths["lookup"]:
            self.send(*api.lookup(query))
        elif parts.path.startswith(api.paths["store_page"]):
            self.send(200, {}, "store page " + parts.path[len(api.paths["store_page"]):], "text/plain")
        elif parts.path == api.paths["promotion"]:
            self.send(200, {}, png_image(api.web.get("promotion_cell", 1)), "image/png")
        else:
            self.send(404, {}, "not here", "text/plain")


class Server(http.server.ThreadingHTTPServer):
    """The HTTPS server: the listening socket is plain, each connection's TLS handshake runs on
    the connection's own thread under its deadline (never in the accepting one), and at most
    MAX_CONNECTIONS are open at once."""
    daemon_threads = True
    request_queue_size = 128  # a burst of connections waits in the backlog, not in SYN retries

    def __init__(self, address, handler, context, clock=time.monotonic, sleep=time.sleep):
        self.context = context
        self.open = {}  # client address -> the deadline of what that connection waits for
        self.open_lock = threading.Lock()
        self.clock, self.sleep = clock, sleep
        self.budget = [float(ACCEPTS[1]), clock()]  # connections that may be taken now, when counted
        super().__init__(address, handler)

    def pace(self):
        """Waits, in the accepting thread, until ACCEPTS lets one more connection be taken."""
        rate, burst = ACCEPTS
        level, at = self.budget
        now = self.clock()
        level = min(float(burst), level + (now - at) * rate)
        if level < 1:
            self.sleep((1 - level) / rate)
            level, now = 1.0, self.clock()
        self.budget = [level - 1, now]

    def arm(self, client_address, connection, seconds):
        """A deadline for what the connection waits for next, kept as that connection's."""
        deadline = Deadlines.arm(connection, seconds)
        with self.open_lock:
            self.open[client_address] = deadline
        return deadline

    def note(self, entry):
        if Handler.api is not None:
            Handler.api.log(entry)

    def process_request(self, request, client_address):
        # Past the bound the connection that has waited longest for its handshake or its next
        # request is let go; when every open one is being answered the new one is not taken.
        self.pace()
        with self.open_lock:
            full = len(self.open) >= MAX_CONNECTIONS
            idle = [(deadline.when, address) for address, deadline in self.open.items() if deadline.armed] if full else []
            oldest = min(idle)[1] if idle else None
            let_go = self.open.pop(oldest) if oldest else None
        if full:
            if not (let_go and let_go.fire()):
                self.note({"connections": MAX_CONNECTIONS, "refused": list(client_address)})
                self.shutdown_request(request)
                return
            self.note({"connections": MAX_CONNECTIONS, "let_go": list(oldest)})
        request.settimeout(IO_SECONDS)
        self.arm(client_address, request, HANDSHAKE_SECONDS)
        try:
            super().process_request(request, client_address)
        except RuntimeError:  # no thread to be had
            self.forget(client_address)
            self.close_request(request)

    def forget(self, client_address):
        with self.open_lock:
            deadline = self.open.pop(client_address, None)
        if deadline:
            deadline.cancel()

    def finish_request(self, request, client_address):
        # The deadline is forgotten before any close, so it never shuts a later socket's descriptor.
        connection = self.context.wrap_socket(request, server_side=True, do_handshake_on_connect=False)
        try:
            connection.do_handshake()
        except (OSError, ValueError):
            self.forget(client_address)
            connection.close()
            return  # no handshake within the deadline, or a client that refused the certificate
        with self.open_lock:
            handshake = self.open.get(client_address)
        if handshake:
            handshake.cancel()
        try:
            self.RequestHandlerClass(connection, client_address, self)
        finally:
            self.forget(client_address)
            connection.close()

    def handle_error(self, request, client_address):
        pass  # clients that drop or refuse the certificate are part of the tests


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
    api = WebApi(options)
    Handler.api = api
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)
    server = Server(("127.0.0.1", 0), Handler, context)
    port = server.server_address[1]
    api.base = f"https://127.0.0.1:{port}"
    print(port, flush=True)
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
