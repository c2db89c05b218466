#!/usr/bin/env python3
"""The loopback HTTP(S) peer of the web-request tests, on 127.0.0.1.

    http_peer.py [--cert CERT --key KEY] [--log FILE] [--files DIR]

Prints the HTTP port (and, with a certificate, the HTTPS port after a space) on one line, then
serves until killed. Every request is logged to FILE as one JSON line: scheme, method, path,
headers (as received, in order), the body length and the body as text (latin-1).

Paths (both schemes):
/ok                 200, a UTF-8 text body and two headers
/echo               the method, the engine-version and content-type headers and the body
/headers            the request headers as a JSON list of [name, value] pairs
/redirect           302 to /ok
/a                  302 to /b (a relative Location);  /b  200 "this is b"
/to?url=U&code=C    a redirect with status C (302) to U
/status?code=C&body=B&reason=R   status C with body B
/delay?ms=N         N milliseconds, then 200 "late"
/slow               4000 bytes in four pieces, a pause between them
/slow?hold=KEY      the same, but the last piece waits until /release?key=KEY is asked for
                    (at most two minutes): the request is surely running until the test lets it go
/release?key=KEY    lets the held /slow of KEY send its last piece; 200 "released"
/drop               announces 1000 bytes, sends 100 and closes the connection
/etag               ETag "v1" and a body; 304 without body on a matching If-None-Match
/chunked?parts=N&size=S  N chunks of S bytes each, chunked transfer coding
/nolength?size=S    S bytes without Content-Length, ended by closing
/endless?size=S     chunks of S bytes (65536), chunked transfer coding, until the client goes; then
                    one more log line: {"path", "ended": the body bytes written}
/auth               401 with a Basic challenge unless the credentials are user:secret
/bytes?n=N          N bytes with Content-Length
/file/NAME?first=F&pause=MS  the file NAME of DIR: its first F bytes, a pause, the rest
/tagged/NAME        the file NAME of DIR with ETag "v1"; 304 without body on a matching If-None-Match
/charset?type=T&codec=C&text=X  X encoded with python's codec C, sent with the content type T
/image.png          a 3 x 2 RGBA PNG
/seq?codes=C1,C2,...  the n-th request of this very path and query answers code Cn (the last
                    one after the list), with an empty body; a code "stall" reads the request
                    and never answers (the connection stays open for `ms`, 30000)
/lengths?a=A&b=B    two Content-Length headers, A then B, and A bytes
/announce?n=N&send=S  announces N bytes, sends S and closes the connection
/bigheader?size=S&count=C  200 with C (1) headers of S bytes each and a short body
anything else       404 "not here"
"""
import argparse
import base64
import http.server
import json
import os
import ssl
import struct
import sys
import threading
import time
import urllib.parse
import zlib


def png_image(cell=1):
    """3 x 2 cells of cell x cell pixels, top row red, green, blue; bottom row white, black,
    half-transparent grey."""
    cells = [[(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255)],
             [(255, 255, 255, 255), (0, 0, 0, 255), (128, 128, 128, 128)]]
    rows = [bytes(v for colour in row for v in colour * cell) for row in cells for _ in range(cell)]
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3 * cell, 2 * cell, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


LOG_LOCK = threading.Lock()
# The releases of held /slow bodies, by key.
HOLDS = {}
HOLDS_LOCK = threading.Lock()


def held_release(key):
    with HOLDS_LOCK:
        return HOLDS.setdefault(key, threading.Event())
SEQUENCES = {}
OPTIONS = None
BLOCK = bytes(range(256)) * 256


def log_line(record):
    if not OPTIONS.log:
        return
    with LOG_LOCK, open(OPTIONS.log, "a") as out:
        out.write(json.dumps(record) + "\n")


def log_request(handler, scheme, body):
    log_line({"scheme": scheme, "method": handler.command, "path": handler.path,
              "headers": [[k, v] for k, v in handler.headers.items()], "body": len(body),
              "text": body.decode("latin-1")})


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    scheme = "http"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=(), reason=None):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_GET(self):
        self.route(b"")

    def do_HEAD(self):
        self.route(b"")

    def do_PUT(self):
        self.do_POST()

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.route(self.rfile.read(length))

    def route(self, body):
        log_request(self, self.scheme, body)
        path, _, query_text = self.path.partition("?")
        query = {k: v[0] for k, v in urllib.parse.parse_qs(query_text, keep_blank_values=True).items()}
        if path == "/ok":
            self.send_body(200, "héllo wörld".encode("utf-8"),
                           [("Content-Type", "text/plain; charset=utf-8"), ("X-Test", "a")])
        elif path == "/echo":
            text = "%s\n%s\n%s\n" % (self.command, self.headers.get("X-Velto-Version", "-"),
                                     self.headers.get("Content-Type", "-"))
            self.send_body(200, text.encode("utf-8") + body)
        elif path == "/headers":
            self.send_body(200, json.dumps([[k, v] for k, v in self.headers.items()]).encode("utf-8"),
                           [("Content-Type", "application/json")])
        elif path == "/redirect":
            self.send_body(302, b"", [("Location", "/ok")])
        elif path == "/a":
            self.send_body(302, b"moved to b", [("Location", "/b")])
        elif path == "/b":
            self.send_body(200, b"this is b")
        elif path == "/to":
            self.send_body(int(query.get("code", "302")), b"redirect body", [("Location", query["url"])])
        elif path == "/status":
            self.send_body(int(query.get("code", "200")), query.get("body", "").encode("utf-8"),
                           reason=query.get("reason"))
        elif path == "/delay":
            time.sleep(int(query.get("ms", "0")) / 1000.0)
            self.send_body(200, b"late")
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "4000")
            self.end_headers()
            hold = query.get("hold")
            for piece in range(4):
                if piece == 3 and hold is not None:
                    held_release(hold).wait(120)
                    with HOLDS_LOCK:  # used up: the next hold of the key waits again
                        HOLDS.pop(hold, None)
                self.wfile.write(b"x" * 1000)
                self.wfile.flush()
                if hold is None:
                    time.sleep(0.3)
        elif path == "/release":
            held_release(query.get("key", "")).set()
            self.send_body(200, b"released")
        elif path == "/stall":
            # Headers, then silence for a while (the body never comes in time).
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.flush()
            time.sleep(int(query.get("ms", "30000")) / 1000.0)
            self.close_connection = True
        elif path == "/drip":
            # One byte at a time, `ms` apart.
            n = int(query.get("n", "10"))
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            self.wfile.flush()
            for _ in range(n):
                self.wfile.write(b"d")
                self.wfile.flush()
                time.sleep(int(query.get("ms", "1000")) / 1000.0)
        elif path == "/drop":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"y" * 100)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
        elif path == "/etag":
            if self.headers.get("If-None-Match") == '"v1"':
                self.send_response(304)
                self.send_header("ETag", '"v1"')
                self.end_headers()
            else:
                self.send_body(200, b"tagged body", [("ETag", '"v1"')])
        elif path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            size = int(query.get("size", "10"))
            for i in range(int(query.get("parts", "3"))):
                piece = bytes([48 + i % 10]) * size
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
        elif path == "/endless":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            piece = (BLOCK * 2)[:max(1, min(int(query.get("size", "65536")), 2 * len(BLOCK)))]
            chunk = b"%x\r\n%s\r\n" % (len(piece), piece)
            sent = 0
            try:
                while True:
                    self.wfile.write(chunk)
                    sent += len(piece)
            except OSError:  # the client went: reset, broken pipe, or TLS's end
                pass
            self.close_connection = True
            log_line({"path": self.path, "ended": sent})
        elif path == "/nolength":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"n" * int(query.get("size", "10")))
            self.close_connection = True
        elif path == "/auth":
            expected = "Basic " + base64.b64encode(b"user:secret").decode("ascii")
            if self.headers.get("Authorization") == expected:
                self.send_body(200, b"welcome")
            else:
                self.send_body(401, b"who are you", [("WWW-Authenticate", 'Basic realm="peer"')])
        elif path == "/bytes":
            n = int(query.get("n", "0"))
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            while n > 0:
                piece = BLOCK[:min(n, len(BLOCK))]
                self.wfile.write(piece)
                n -= len(piece)
        elif path.startswith("/file/") and OPTIONS.files:
            name = os.path.basename(path[len("/file/"):])
            with open(os.path.join(OPTIONS.files, name), "rb") as f:
                data = f.read()
            first = int(query.get("first", str(len(data))))
            self.send_response(200)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[:first])
            self.wfile.flush()
            time.sleep(int(query.get("pause", "0")) / 1000.0)
            self.wfile.write(data[first:])
        elif path.startswith("/tagged/") and OPTIONS.files:
            if self.headers.get("If-None-Match") == '"v1"':
                self.send_response(304)
                self.send_header("ETag", '"v1"')
                self.end_headers()
            else:
                name = os.path.basename(path[len("/tagged/"):])
                with open(os.path.join(OPTIONS.files, name), "rb") as f:
                    self.send_body(200, f.read(), [("ETag", '"v1"')])
        elif path == "/charset":
            body = query["text"].encode(query["codec"])
            self.send_body(200, body, [("Content-Type", query["type"])])
        elif path == "/seq":
            codes = query.get("codes", "200").split(",")
            with LOG_LOCK:
                n = SEQUENCES.get(self.path, 0)
                SEQUENCES[self.path] = n + 1
            code = codes[min(n, len(codes) - 1)]
            if code == "stall":
                time.sleep(int(query.get("ms", "30000")) / 1000.0)
                self.close_connection = True
            else:
                self.send_body(int(code), b"")
        elif path == "/lengths":
            a = int(query.get("a", "5"))
            self.send_response(200)
            self.send_header("Content-Length", str(a))
            self.send_header("Content-Length", query.get("b", "6"))
            self.end_headers()
            self.wfile.write(b"L" * a)
        elif path == "/announce":
            self.send_response(200)
            self.send_header("Content-Length", query.get("n", "1000"))
            self.end_headers()
            self.wfile.write(b"a" * int(query.get("send", "0")))
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
        elif path == "/bigheader":
            self.send_response(200)
            for i in range(int(query.get("count", "1"))):
                self.send_header("X-Big-%d" % i, "h" * int(query.get("size", "1048576")))
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"ok")
        elif path == "/image.png":
            self.send_body(200, png_image(), [("Content-Type", "image/png")])
        else:
            self.send_body(404, b"not here", [("Content-Type", "text/plain")])


class SecureHandler(Handler):
    scheme = "https"


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 512  # hundreds of requests may connect at once

    def handle_error(self, request, client_address):
        pass  # clients that drop, cancel or refuse the certificate are part of the tests


def main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--log")
    parser.add_argument("--files")
    OPTIONS = parser.parse_args()
    plain = Server(("127.0.0.1", 0), Handler)
    ports = [str(plain.server_address[1])]
    servers = [plain]
    if OPTIONS.cert:
        secure = Server(("127.0.0.1", 0), SecureHandler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(OPTIONS.cert, OPTIONS.key)
        secure.socket = context.wrap_socket(secure.socket, server_side=True)
        ports.append(str(secure.server_address[1]))
        servers.append(secure)
    print(" ".join(ports), flush=True)
    sys.stdout.close()
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    plain.serve_forever()


if __name__ == "__main__":
    main()
