#!/usr/bin/env python3
"""A stand-in for the vendor's web service, for tests on loopback.

Point the program at it with config.ini:
    [vendor]
    base_url = http://127.0.0.1:<port>

Usage:
    python3 vendor_stub.py --port PORT [--bind 127.0.0.1] [--record FILE]
                           [--thanks FILE] [--tls-cert CERT --tls-key KEY]

--port 0 picks a free port. When it accepts connections the stub prints one
line to standard output and flushes it:
    vendor stub listening on http://127.0.0.1:PORT
(https:// with --tls-cert/--tls-key). Stop it with SIGTERM or SIGINT.

Recording (--record FILE): every request is appended to FILE as one JSON
line, written and flushed before the answer is sent:
    {"method": "POST", "path": "/api/apps/listThanks", "query": "app=vintrel",
     "host": "...", "headers": [["Name", "value"], ...],   # order and repeats kept
     "signed": {"X-Proxy": .., "Timestamp": .., "Appid": .., "Sign": ..},
     "body": "<text>", "bodyHex": "<hex of the raw bytes>"}
"signed" holds the first value of each of the four signing headers, or null.

Answers:
  POST/GET /api/apps/listThanks  200 {"code":200,"data":{"list":[...]},"msg":"成功"}
                                 with the entries of --thanks FILE (a JSON list
                                 of {"nickName": .., "content": ..}) or two
                                 built-in ones
  /api/apps/suggest              200 {"code":200,"data":null,"msg":"成功"}
  anything else                  404 {"code":404,"data":null,"msg":"not found"}
Scripted answers: a POST to /_stub/next-reply (sent to the stub itself, not
through the program; neither recorded nor counted) queues the answer of the
next request that is not such a control request. Its body is JSON:
    {"status": 418, "headers": [["Name", "value"], ...],
     "body": "text" | "bodyHex": "00ff..", "framing": "length" | "chunked" | "close"}
("length" by default: Content-Length; "chunked": chunked transfer coding;
"close": no length, the connection is closed after the body). Queued answers
are used in order; the control request is answered 204.

Python 3 standard library only.
"""
import argparse
import json
import socket
import ssl
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_THANKS = [
    {"nickName": "小林", "content": "导入表结构一步到位，感谢作者！"},
    {"nickName": "Ada", "content": "The Word export saved me an afternoon."},
]
SIGNED_HEADERS = ("X-Proxy", "Timestamp", "Appid", "Sign")
CONTROL_PATH = "/_stub/next-reply"


def raw_text(value):
    # http.server decodes header bytes as Latin-1; give back the UTF-8 text.
    try:
        return value.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return value


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "VendorStub/1.0"

    def __getattr__(self, name):
        # Every method (POST, GET, PUT, DELETE, ...) is handled alike.
        if name.startswith("do_"):
            return self.answer
        raise AttributeError(name)

    def log_message(self, fmt, *args):
        sys.stderr.write("vendor stub: " + (fmt % args) + "\n")

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def record(self, body):
        if not self.server.record_path:
            return
        path, _, query = self.path.partition("?")
        headers = [[name, raw_text(value)] for name, value in self.headers.items()]
        signed = {}
        for name in SIGNED_HEADERS:
            values = [v for n, v in headers if n.lower() == name.lower()]
            signed[name] = values[0] if values else None
        entry = {
            "method": self.command,
            "path": path,
            "query": query,
            "host": raw_text(self.headers.get("Host", "")),
            "headers": headers,
            "signed": signed,
            "body": body.decode("utf-8", errors="replace"),
            "bodyHex": body.hex(),
        }
        line = json.dumps(entry, ensure_ascii=False) + "\n"
        with self.server.record_lock:
            with open(self.server.record_path, "a", encoding="utf-8") as f:
                f.write(line)
                f.flush()

    def canned(self):
        path = self.path.partition("?")[0]
        if path == "/api/apps/listThanks":
            envelope = {"code": 200, "data": {"list": self.server.thanks}, "msg": "成功"}
            return 200, envelope
        if path == "/api/apps/suggest":
            return 200, {"code": 200, "data": None, "msg": "成功"}
        return 404, {"code": 404, "data": None, "msg": "not found"}

    def answer(self):
        body = self.read_body()
        if self.path.partition("?")[0] == CONTROL_PATH:
            with self.server.reply_lock:
                self.server.replies.append(json.loads(body.decode("utf-8")))
            self.send_response(204)
            self.end_headers()
            return
        self.record(body)
        with self.server.reply_lock:
            reply = self.server.replies.pop(0) if self.server.replies else None
        if reply is not None:
            status = int(reply.get("status", 200))
            headers = reply.get("headers", [])
            if "bodyHex" in reply:
                payload = bytes.fromhex(reply["bodyHex"])
            else:
                payload = reply.get("body", "").encode("utf-8")
            framing = reply.get("framing", "length")
        else:
            status, envelope = self.canned()
            headers = [["Content-Type", "application/json; charset=utf-8"]]
            payload = json.dumps(envelope, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
            framing = "length"
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        if framing == "chunked":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            half = len(payload) // 2
            for part in (payload[:half], payload[half:]):
                if part:
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
            self.wfile.write(b"0\r\n\r\n")
        elif framing == "close":
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(payload)
            self.close_connection = True
        else:
            self.send_header("Content-Length", str(len(payload)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(payload)
        self.wfile.flush()


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, tls_context, record_path, thanks):
        self.tls_context = tls_context
        self.record_path = record_path
        self.record_lock = threading.Lock()
        self.thanks = thanks
        self.replies = []
        self.reply_lock = threading.Lock()
        super().__init__(address, Handler)

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, so a client
        # that refuses the certificate cannot stall the accepting loop.
        if self.tls_context is not None:
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


def main():
    parser = argparse.ArgumentParser(description="Stand-in for the vendor's web service.")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--bind", default="127.0.0.1")
    parser.add_argument("--record")
    parser.add_argument("--thanks")
    parser.add_argument("--tls-cert")
    parser.add_argument("--tls-key")
    args = parser.parse_args()

    thanks = DEFAULT_THANKS
    if args.thanks:
        with open(args.thanks, encoding="utf-8") as f:
            thanks = json.load(f)
    tls = None
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)
    server = Server((args.bind, args.port), tls, args.record, thanks)
    scheme = "https" if tls else "http"
    print(f"vendor stub listening on {scheme}://{args.bind}:{server.server_address[1]}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
