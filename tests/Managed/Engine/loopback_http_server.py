#!/usr/bin/env python3
"""The loopback HTTP server of the web-request tests: prints its port, then serves until killed.

/ok        200, a UTF-8 text body and two headers
/echo      the method, the engine-version and content-type headers and the request body
/redirect  302 to /ok
/slow      4000 bytes in four pieces, a pause between them
/drop      announces 1000 bytes, sends 100 and closes the connection
/latin     an ISO-8859-1 body with its charset
/charset?type=T&codec=C&text=X  X encoded with python's codec C, sent with the content type T
/image.png a 3 x 2 RGBA PNG
/missing   404
"""
import http.server
import struct
import sys
import time
import urllib.parse
import zlib


def png_image():
    """3 x 2 pixels, top row red, green, blue; bottom row white, black, half-transparent grey."""
    rows = [bytes([255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255]),
            bytes([255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 128])]
    raw = b"".join(b"\x00" + row for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 3, 2, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        self.route(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.route(self.rfile.read(length))

    def route(self, body):
        if self.path == "/ok":
            self.send_body(200, "héllo wörld".encode("utf-8"),
                           [("Content-Type", "text/plain; charset=utf-8"), ("X-Test", "a")])
        elif self.path == "/echo":
            text = "%s\n%s\n%s\n" % (self.command, self.headers.get("X-Velto-Version", "-"),
                                     self.headers.get("Content-Type", "-"))
            self.send_body(200, text.encode("utf-8") + body)
        elif self.path == "/redirect":
            self.send_body(302, b"", [("Location", "/ok")])
        elif self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "4000")
            self.end_headers()
            for _ in range(4):
                self.wfile.write(b"x" * 1000)
                self.wfile.flush()
                time.sleep(0.3)
        elif self.path == "/drop":
            self.send_response(200)
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"y" * 100)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(2)
        elif self.path == "/latin":
            self.send_body(200, "café".encode("latin-1"),
                           [("Content-Type", 'text/html;  Charset = " ISO-8859-1 " ; q=1')])
        elif self.path.startswith("/charset?"):
            query = urllib.parse.parse_qs(self.path.split("?", 1)[1], keep_blank_values=True)
            body = query["text"][0].encode(query["codec"][0])
            self.send_body(200, body, [("Content-Type", query["type"][0])])
        elif self.path == "/image.png":
            self.send_body(200, png_image(), [("Content-Type", "image/png")])
        else:
            self.send_body(404, b"not here", [("Content-Type", "text/plain")])


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
sys.stdout.close()
server.serve_forever()
