"""What the web APIs here are built on, the scripted peer (web_api_peer.py) and the live web API
(live_web.py) alike: the HTTPS server and its bounds, the requests routed by the sheet's paths,
and the replies the two give alike (the server configuration, the store information, a store
page, the promotion image).

Each connection runs on its own thread, its TLS handshake within HANDSHAKE_SECONDS and each
request's head and body (or the wait for the next request) within REQUEST_SECONDS, each read or
write within IO_SECONDS: an idle or slow client costs only its own connection, which ends when its
deadline passes. At most ACCEPTS connections are taken a second (a stream of them waits in the
backlog), and at most MAX_CONNECTIONS are open at once: a new one past that lets go of the open
one that has waited longest for its handshake or its next request (or, when every one is being
answered, is itself closed unread), so a crowd of idle connections costs neither a thread each nor
the others' answers. A form whose fields differ from the sheet's (names or order) gets 400, a body
over MAX_FORM_BYTES (or without a readable length) 413 or 400, unread. Each request is logged as one
JSON line (method, path, fields in order) through the web API's `log`.
"""
import heapq
import http.server
import itertools
import json
import os
import socket
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import local_users  # noqa: E402
from http_peer import png_image  # noqa: E402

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
    """The replies of a web API on the sheet's protocol (`proto`) at `base`, its own address: the
    server configuration names `game_url` as the game server's; `reply(name, default)` is an
    answer a scripted peer sets (here always the default, the live answer)."""

    def __init__(self, proto, base, game_url="", api_path="/api", promotion_path="/promo.png"):
        self.proto, self.base, self.game_url = proto, base, game_url
        p = proto
        self.paths = {
            "configuration": path_of(p.web["configuration_url"]),
            "api": api_path,
            "remote": path_of(p.remote_config["service"]["address"]),
            "lookup": path_of(p.store_texts["lookup_format"].format("")),
            "store_page": path_of(p.store_texts["store_page_format"].format("")),
            "promotion": promotion_path,
        }

    def log(self, entry):
        raise NotImplementedError

    def reply(self, name, default):
        return default

    def configuration_answer(self):
        """The server configuration's values by role (each one left out has its live value)."""
        return self.reply("configuration", {})

    def configuration(self, fields):
        p = self.proto
        expected = [f["key"] for f in p.form_roles["server_configuration"]["fields"]]
        if [k for k, _ in fields] != expected:
            return 400, {}, "fields differ from the form"
        answer = self.configuration_answer()
        status_header = p.web["status_header"]
        if answer.get("update"):
            record = p.record("update_reply", answer["update"])
            return 200, {status_header: p.web["update_required_text"]}, json.dumps(record)
        record = p.record("server_configuration", {
            "status": answer.get("status", p.web["success_code"]), "message": answer.get("message", ""),
            "web_api_url": answer.get("web_api_url", self.base + self.paths["api"]),
            "game_server_url": answer.get("game_server_url", self.game_url or ""),
            "third_url": answer.get("third_url", "")})
        return 200, {status_header: answer.get("status_text", p.web["success_text"])}, json.dumps(record)

    def form_of(self, fields):
        """The sheet's form the fields are (named by the type field first, its fields in order; an
        earlier game's form lacks its optional fields at its end), or None."""
        type_key = self.proto.envelope["type"]
        form = self.proto.forms.get(dict(fields).get(type_key)) if fields and fields[0][0] == type_key else None
        if not form:
            return None
        keys, sheet_keys = [k for k, _ in fields], [f["key"] for f in form["fields"]]
        required = len(sheet_keys) - next((n for n, f in enumerate(reversed(form["fields"])) if not f.get("optional")), 0)
        return form if len(keys) >= required and keys == sheet_keys[:len(keys)] else None

    def form(self, fields, headers=None, user=None):
        raise NotImplementedError

    def remote(self, query):
        raise NotImplementedError

    def lookup(self, query):
        p = self.proto
        store = self.reply("store", {})
        r = p.store_reply
        results = [] if store.get("missing") else [{
            r["identifier"]: int(query.get("id", ["0"])[0]) if query.get("id", [""])[0].isdigit() else 0,
            r["version"]: store.get("version", p.store_texts["default_version"]),
            r["release_notes"]: store.get("notes", "")}]
        return 200, {}, json.dumps({r["results"]: results})

    def promotion_image(self):
        return png_image(1)


# --- the server -----------------------------------------------------------------------------------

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
    """A connection's requests, each answered by its server's web API (`Server.api`)."""
    protocol_version = "HTTP/1.1"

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
        api = self.server.api
        api.log({"method": "POST", "path": path, "fields": fields})
        if path == api.paths["configuration"]:
            self.send(*api.configuration(fields))
        elif path == api.paths["api"]:
            self.send(*api.form(fields, self.headers, local_users.user_of(self.connection)))
        else:
            self.send(404, {}, "not here", "text/plain")

    def do_GET(self):
        self.deadline.cancel()
        parts = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(parts.query)
        api = self.server.api
        api.log({"method": "GET", "path": parts.path, "query": sorted(query.items())})
        if parts.path == api.paths["remote"]:
            self.send(*api.remote(query))
        elif parts.path == api.paths["lookup"]:
            self.send(*api.lookup(query))
        elif parts.path.startswith(api.paths["store_page"]):
            self.send(200, {}, "store page " + parts.path[len(api.paths["store_page"]):], "text/plain")
        elif parts.path == api.paths["promotion"]:
            self.send(200, {}, api.promotion_image(), "image/png")
        else:
            self.send(404, {}, "not here", "text/plain")


class Server(http.server.ThreadingHTTPServer):
    """The HTTPS server of a web API: the listening socket is plain, each connection's TLS
    handshake runs on the connection's own thread under its deadline (never in the accepting
    one), and at most MAX_CONNECTIONS are open at once. `make_api(base)` gives the web API that
    answers, given the server's own address ("https://127.0.0.1:<port>") once it is bound."""
    daemon_threads = True
    request_queue_size = 128  # a burst of connections waits in the backlog, not in SYN retries

    def __init__(self, address, context, make_api, clock=time.monotonic, sleep=time.sleep):
        self.context = context
        self.open = {}  # client address -> the deadline of what that connection waits for
        self.open_lock = threading.Lock()
        self.clock, self.sleep = clock, sleep
        self.budget = [float(ACCEPTS[1]), clock()]  # connections that may be taken now, when counted
        super().__init__(address, Handler)
        self.api = make_api(f"https://127.0.0.1:{self.server_address[1]}")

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
        self.api.log(entry)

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
