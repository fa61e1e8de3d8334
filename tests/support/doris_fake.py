#!/usr/bin/env python3
"""A small MySQL-protocol server that answers catalogue queries as Doris does.

Doris cannot run on the test machines, so the Doris catalogue reader is tested
against this server through the real client library. It speaks the classic
protocol (handshake version 10, mysql_native_password with the password
checked, text result sets with EOF packets) and answers:

  SELECT * FROM information_schema.tables  WHERE table_schema = '<s>' [AND table_name = '<t>']
  SELECT * FROM information_schema.columns WHERE table_schema = '<s>' [AND table_name = '<t>']
  SHOW [FULL] COLUMNS FROM `<t>` [FROM `<s>`]     (Key "true"/"false", Extra "SUM", "REPLACE", "NONE", "")
  SHOW INDEX|INDEXES|KEYS FROM `<t>` [FROM `<s>`]  (one row per index; Column_name holds all its columns
                                                   joined by ",", Non_unique / Seq_in_index / Sub_part empty)
  SHOW CREATE TABLE `<t>`                         (the table's "createSql"; error 1105 without one)
  SELECT VERSION(), SELECT @@<name>, SET ..., USE ...; COM_PING, COM_INIT_DB, COM_QUIT

Anything else gets error 1064. Usage:

  doris_fake.py --port <port> --catalog <file.json>

The catalogue file:
  {"user": "root", "password": "pw",
   "schemas": {"<schema>": [
     {"name": "t", "engine": "Doris", "rows": 12, "created": "2024-03-05 09:07:01",
      "updated": null, "collation": "utf-8", "comment": "...", "failShowColumns": false,
      "columns": [{"name": "c", "type": "bigint(20)", "dataType": "bigint", "nullable": "NO",
                   "default": null, "maxLength": null, "charset": null, "key": "DUP",
                   "extra": "", "comment": "...", "showKey": "true", "showExtra": "SUM",
                   "showDefault": null}],
      "indexes": [{"name": "idx_c", "columns": ["c"], "type": "INVERTED", "comment": "...",
                   "properties": "(\"parser\" = \"english\")"}], "failShowIndex": false}]}}
Rows are answered in the order the file lists them.

Two more keys make it a hostile or broken server for connection tests:
  "auth": "mysql_clear_password"  asks the client to switch to the clear-text
                                  plug-in after its first login packet and
                                  records the password it receives
  "stall": true                   accepts the login, then reads statements and
                                  never answers them

The server prints "ready" once it listens, then one line per event, flushed:
"LOGIN <user> password:YES|NO" (whether the first login packet carried a
password), "SWITCH <plugin>", "PASSWORD <clear text>", "REFUSED <user>" (the
client closed instead of switching), "CONNECT <user> <db>", "QUERY <sql>",
"STALL <sql>", "DENIED <user>".
"""

import argparse
import hashlib
import json
import os
import re
import socketserver
import struct
import sys
import threading

CLIENT_LONG_PASSWORD = 0x1
CLIENT_FOUND_ROWS = 0x2
CLIENT_LONG_FLAG = 0x4
CLIENT_CONNECT_WITH_DB = 0x8
CLIENT_PROTOCOL_41 = 0x200
CLIENT_TRANSACTIONS = 0x2000
CLIENT_SECURE_CONNECTION = 0x8000
CLIENT_MULTI_RESULTS = 0x20000
CLIENT_PLUGIN_AUTH = 0x80000
CLIENT_PLUGIN_AUTH_LENENC = 0x200000
SERVER_CAPS = (CLIENT_LONG_PASSWORD | CLIENT_FOUND_ROWS | CLIENT_LONG_FLAG | CLIENT_CONNECT_WITH_DB
               | CLIENT_PROTOCOL_41 | CLIENT_TRANSACTIONS | CLIENT_SECURE_CONNECTION
               | CLIENT_MULTI_RESULTS | CLIENT_PLUGIN_AUTH | CLIENT_PLUGIN_AUTH_LENENC)

T_LONGLONG = 8
T_DATETIME = 12
T_VARSTRING = 253
UTF8 = 33
BINARY = 63

TABLE_COLUMNS = [
    ("TABLE_CATALOG", T_VARSTRING), ("TABLE_SCHEMA", T_VARSTRING), ("TABLE_NAME", T_VARSTRING),
    ("TABLE_TYPE", T_VARSTRING), ("ENGINE", T_VARSTRING), ("VERSION", T_LONGLONG),
    ("ROW_FORMAT", T_VARSTRING), ("TABLE_ROWS", T_LONGLONG), ("AVG_ROW_LENGTH", T_LONGLONG),
    ("DATA_LENGTH", T_LONGLONG), ("MAX_DATA_LENGTH", T_LONGLONG), ("INDEX_LENGTH", T_LONGLONG),
    ("DATA_FREE", T_LONGLONG), ("AUTO_INCREMENT", T_LONGLONG), ("CREATE_TIME", T_DATETIME),
    ("UPDATE_TIME", T_DATETIME), ("CHECK_TIME", T_DATETIME), ("TABLE_COLLATION", T_VARSTRING),
    ("CHECKSUM", T_LONGLONG), ("CREATE_OPTIONS", T_VARSTRING), ("TABLE_COMMENT", T_VARSTRING),
]
COLUMN_COLUMNS = [
    ("TABLE_CATALOG", T_VARSTRING), ("TABLE_SCHEMA", T_VARSTRING), ("TABLE_NAME", T_VARSTRING),
    ("COLUMN_NAME", T_VARSTRING), ("ORDINAL_POSITION", T_LONGLONG), ("COLUMN_DEFAULT", T_VARSTRING),
    ("IS_NULLABLE", T_VARSTRING), ("DATA_TYPE", T_VARSTRING), ("CHARACTER_MAXIMUM_LENGTH", T_LONGLONG),
    ("CHARACTER_OCTET_LENGTH", T_LONGLONG), ("NUMERIC_PRECISION", T_LONGLONG), ("NUMERIC_SCALE", T_LONGLONG),
    ("DATETIME_PRECISION", T_LONGLONG), ("CHARACTER_SET_NAME", T_VARSTRING), ("COLLATION_NAME", T_VARSTRING),
    ("COLUMN_TYPE", T_VARSTRING), ("COLUMN_KEY", T_VARSTRING), ("EXTRA", T_VARSTRING),
    ("PRIVILEGES", T_VARSTRING), ("COLUMN_COMMENT", T_VARSTRING), ("COLUMN_SIZE", T_LONGLONG),
    ("DECIMAL_DIGITS", T_LONGLONG), ("GENERATION_EXPRESSION", T_VARSTRING), ("SRS_ID", T_LONGLONG),
]
SHOW_COLUMNS = [("Field", T_VARSTRING), ("Type", T_VARSTRING), ("Null", T_VARSTRING),
                ("Key", T_VARSTRING), ("Default", T_VARSTRING), ("Extra", T_VARSTRING)]
SHOW_INDEX = [("Table", T_VARSTRING), ("Non_unique", T_VARSTRING), ("Key_name", T_VARSTRING),
              ("Seq_in_index", T_VARSTRING), ("Column_name", T_VARSTRING), ("Collation", T_VARSTRING),
              ("Cardinality", T_VARSTRING), ("Sub_part", T_VARSTRING), ("Packed", T_VARSTRING),
              ("Null", T_VARSTRING), ("Index_type", T_VARSTRING), ("Comment", T_VARSTRING),
              ("Properties", T_VARSTRING)]
SHOW_FULL_COLUMNS = [("Field", T_VARSTRING), ("Type", T_VARSTRING), ("Collation", T_VARSTRING),
                     ("Null", T_VARSTRING), ("Key", T_VARSTRING), ("Default", T_VARSTRING),
                     ("Extra", T_VARSTRING), ("Privileges", T_VARSTRING), ("Comment", T_VARSTRING)]

LITERAL = r"'((?:[^'\\]|\\.|'')*)'"
IDENT = r"`((?:[^`]|``)*)`"
RE_CATALOG = re.compile(
    r"^select\s+\*\s+from\s+information_schema\.(tables|columns)\s+where\s+table_schema\s*=\s*" + LITERAL +
    r"(?:\s+and\s+table_name\s*=\s*" + LITERAL + r")?\s*;?$", re.I | re.S)
RE_SHOW = re.compile(r"^show\s+(full\s+)?columns\s+from\s+" + IDENT + r"(?:\s+from\s+" + IDENT + r")?\s*;?$",
                     re.I | re.S)
RE_SHOW_INDEX = re.compile(r"^show\s+(?:index|indexes|keys)\s+from\s+" + IDENT + r"(?:\s+from\s+" + IDENT +
                           r")?\s*;?$", re.I | re.S)
RE_SHOW_CREATE = re.compile(r"^show\s+create\s+table\s+" + IDENT + r"\s*;?$", re.I | re.S)
RE_VARIABLE = re.compile(r"^select\s+@@([a-z_.]+)\s*;?$", re.I)

out_lock = threading.Lock()


def say(line):
    with out_lock:
        sys.stdout.write(line.replace("\n", "\\n") + "\n")
        sys.stdout.flush()


def unescape(text):
    """The value of a quoted literal's inside, as the client library escaped it."""
    escapes = {"0": "\0", "n": "\n", "r": "\r", "Z": "\x1a", "b": "\b", "t": "\t"}
    out, i = [], 0
    while i < len(text):
        ch = text[i]
        if ch == "\\" and i + 1 < len(text):
            out.append(escapes.get(text[i + 1], text[i + 1]))
            i += 2
        elif ch == "'" and i + 1 < len(text) and text[i + 1] == "'":
            out.append("'")
            i += 2
        else:
            out.append(ch)
            i += 1
    return "".join(out)


def lenenc_int(n):
    if n < 251:
        return bytes([n])
    if n < 1 << 16:
        return b"\xfc" + struct.pack("<H", n)
    if n < 1 << 24:
        return b"\xfd" + struct.pack("<I", n)[:3]
    return b"\xfe" + struct.pack("<Q", n)


def lenenc_str(b):
    return lenenc_int(len(b)) + b


def read_lenenc_int(data, pos):
    first = data[pos]
    if first < 251:
        return first, pos + 1
    if first == 0xfc:
        return struct.unpack_from("<H", data, pos + 1)[0], pos + 3
    if first == 0xfd:
        return int.from_bytes(data[pos + 1:pos + 4], "little"), pos + 4
    return struct.unpack_from("<Q", data, pos + 1)[0], pos + 9


def native_token(password, scramble):
    if not password:
        return b""
    h1 = hashlib.sha1(password.encode()).digest()
    h2 = hashlib.sha1(h1).digest()
    h3 = hashlib.sha1(scramble + h2).digest()
    return bytes(a ^ b for a, b in zip(h1, h3))


class Session(socketserver.BaseRequestHandler):
    def setup(self):
        self.seq = 0
        self.db = ""

    # ---- packets ----
    def read_exact(self, n):
        buf = b""
        while len(buf) < n:
            chunk = self.request.recv(n - len(buf))
            if not chunk:
                raise EOFError
            buf += chunk
        return buf

    def read_packet(self):
        head = self.read_exact(4)
        length = int.from_bytes(head[:3], "little")
        self.seq = (head[3] + 1) & 0xff
        return self.read_exact(length)

    def send(self, payload):
        self.request.sendall(len(payload).to_bytes(3, "little") + bytes([self.seq]) + payload)
        self.seq = (self.seq + 1) & 0xff

    def ok(self):
        self.send(b"\x00\x00\x00" + struct.pack("<HH", 2, 0))

    def err(self, code, message, state="HY000"):
        self.send(b"\xff" + struct.pack("<H", code) + b"#" + state.encode() + message.encode())

    def eof(self):
        self.send(b"\xfe" + struct.pack("<HH", 0, 2))

    def result(self, columns, rows, table=""):
        self.send(lenenc_int(len(columns)))
        for name, ctype in columns:
            charset = UTF8 if ctype == T_VARSTRING else BINARY
            self.send(lenenc_str(b"def") + lenenc_str(self.db.encode()) + lenenc_str(table.encode()) +
                      lenenc_str(table.encode()) + lenenc_str(name.encode()) + lenenc_str(name.encode()) +
                      b"\x0c" + struct.pack("<HIBHB", charset, 1024, ctype, 0, 0) + b"\x00\x00")
        self.eof()
        for row in rows:
            payload = b""
            for value in row:
                payload += b"\xfb" if value is None else lenenc_str(str(value).encode())
            self.send(payload)
        self.eof()

    # ---- session ----
    def handle(self):
        cfg = self.server.catalog
        scramble = bytes((b % 94) + 33 for b in os.urandom(20))
        greeting = (b"\x0a" + b"5.7.99\x00" + struct.pack("<I", threading.get_ident() & 0xffffffff) +
                    scramble[:8] + b"\x00" + struct.pack("<H", SERVER_CAPS & 0xffff) + bytes([UTF8]) +
                    struct.pack("<H", 2) + struct.pack("<H", SERVER_CAPS >> 16) + bytes([21]) + b"\x00" * 10 +
                    scramble[8:] + b"\x00" + b"mysql_native_password\x00")
        try:
            self.send(greeting)
            data = self.read_packet()
            caps = struct.unpack_from("<I", data, 0)[0]
            pos = 32
            end = data.index(b"\x00", pos)
            user = data[pos:end].decode()
            pos = end + 1
            if caps & CLIENT_PLUGIN_AUTH_LENENC:
                n, pos = read_lenenc_int(data, pos)
            elif caps & CLIENT_SECURE_CONNECTION:
                n, pos = data[pos], pos + 1
            else:
                n = data.index(b"\x00", pos) - pos
            token = data[pos:pos + n]
            pos += n
            db = ""
            if caps & CLIENT_CONNECT_WITH_DB and pos < len(data):
                end = data.index(b"\x00", pos)
                db = data[pos:end].decode()
            say("LOGIN %s password:%s" % (user, "YES" if token else "NO"))
            if cfg.get("auth") == "mysql_clear_password":
                accepted = self.clear_password_login(user, scramble)
                if accepted is None:
                    return
            else:
                accepted = token == native_token(cfg.get("password", ""), scramble)
            if user != cfg.get("user", "root") or not accepted:
                say("DENIED " + user)
                self.err(1045, "Access denied for user '%s'@'127.0.0.1' (using password: %s)"
                         % (user, "YES" if token else "NO"), "28000")
                return
            if db and db not in cfg["schemas"]:
                self.err(1049, "Unknown database '%s'" % db, "42000")
                return
            self.db = db
            say("CONNECT %s %s" % (user, db))
            self.ok()
            while True:
                packet = self.read_packet()
                self.seq = 1
                command, body = packet[0], packet[1:]
                if command == 0x01:
                    return
                if command == 0x0e:
                    self.ok()
                elif command == 0x02:
                    self.db = body.decode()
                    self.ok()
                elif command == 0x03 and cfg.get("stall"):
                    say("STALL " + body.decode("utf-8", "replace"))
                elif command == 0x03:
                    self.query(body.decode("utf-8", "replace"))
                else:
                    self.err(1047, "Unknown command")
        except (EOFError, ConnectionError, OSError):
            return

    def clear_password_login(self, user, scramble):
        """Asks for the password in clear text: True or False as it matches, None when refused."""
        say("SWITCH mysql_clear_password")
        self.send(b"\xfe" + b"mysql_clear_password\x00" + scramble + b"\x00")
        try:
            reply = self.read_packet()
        except EOFError:
            say("REFUSED " + user)
            return None
        password = reply.rstrip(b"\x00").decode("utf-8", "replace")
        say("PASSWORD " + password)
        return password == self.server.catalog.get("password", "")

    def query(self, sql):
        say("QUERY " + sql)
        text = sql.strip()
        schemas = self.server.catalog["schemas"]
        m = RE_CATALOG.match(text)
        if m:
            view, schema = m.group(1).lower(), unescape(m.group(2))
            name = unescape(m.group(3)) if m.group(3) is not None else None
            tables = [t for t in schemas.get(schema, []) if name is None or t["name"] == name]
            if view == "tables":
                rows = [["internal", schema, t["name"], "BASE TABLE", t.get("engine", "Doris"), None, None,
                         t.get("rows"), 0, 0, None, 0, None, None, t.get("created"), t.get("updated"), None,
                         t.get("collation", "utf-8"), None, "", t.get("comment", "")] for t in tables]
                self.result(TABLE_COLUMNS, rows, "tables")
            else:
                rows = []
                for t in tables:
                    for i, c in enumerate(t["columns"]):
                        rows.append(["internal", schema, t["name"], c["name"], c.get("position", i + 1),
                                     c.get("default"), c.get("nullable", "YES"), c.get("dataType"),
                                     c.get("maxLength"), c.get("maxLength"), None, None, None, c.get("charset"),
                                     None, c.get("type"), c.get("key", ""), c.get("extra", ""), "SELECT",
                                     c.get("comment", ""), None, None, None, None])
                self.result(COLUMN_COLUMNS, rows, "columns")
            return
        m = RE_SHOW.match(text)
        if m:
            name = m.group(2).replace("``", "`")
            schema = m.group(3).replace("``", "`") if m.group(3) is not None else self.db
            table = next((t for t in schemas.get(schema, []) if t["name"] == name), None)
            if table is None or table.get("failShowColumns"):
                self.err(1105, "errCode = 2, detailMessage = Unknown table '%s'" % name)
                return
            full = m.group(1) is not None
            rows = []
            for c in table["columns"]:
                default = c.get("showDefault")
                if full:
                    rows.append([c["name"], c.get("type"), "", c.get("nullable", "YES"), c.get("showKey", "false"),
                                 default, c.get("showExtra", ""), "", c.get("comment", "")])
                else:
                    rows.append([c["name"], c.get("type"), c.get("nullable", "YES"), c.get("showKey", "false"),
                                 default, c.get("showExtra", "")])
            self.result(SHOW_FULL_COLUMNS if full else SHOW_COLUMNS, rows)
            return
        m = RE_SHOW_INDEX.match(text)
        if m:
            name = m.group(1).replace("``", "`")
            schema = m.group(2).replace("``", "`") if m.group(2) is not None else self.db
            table = next((t for t in schemas.get(schema, []) if t["name"] == name), None)
            if table is None or table.get("failShowIndex"):
                self.err(1105, "errCode = 2, detailMessage = Unknown table '%s'" % name)
                return
            rows = [["%s.%s" % (schema, name), "", i["name"], "", ",".join(i["columns"]), "", "", "", "", "",
                     i.get("type", "INVERTED"), i.get("comment", ""), i.get("properties", "")]
                    for i in table.get("indexes", [])]
            self.result(SHOW_INDEX, rows)
            return
        m = RE_SHOW_CREATE.match(text)
        if m:
            name = m.group(1).replace("``", "`")
            table = next((t for t in schemas.get(self.db, []) if t["name"] == name), None)
            if table is None or "createSql" not in table:
                self.err(1105, "errCode = 2, detailMessage = Unknown table '%s'" % name)
                return
            self.result([("Table", T_VARSTRING), ("Create Table", T_VARSTRING)], [[name, table["createSql"]]])
            return
        if re.match(r"^select\s+version\(\)\s*;?$", text, re.I):
            self.result([("VERSION()", T_VARSTRING)], [["5.7.99"]])
            return
        m = RE_VARIABLE.match(text)
        if m:
            self.result([("@@" + m.group(1), T_VARSTRING)], [["utf8mb4" if "character" in m.group(1) else "0"]])
            return
        if re.match(r"^(set|use)\s", text, re.I):
            self.ok()
            return
        self.err(1064, "errCode = 2, detailMessage = Syntax error in line 1: unsupported statement", "42000")


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--catalog", required=True)
    args = parser.parse_args()
    with open(args.catalog, encoding="utf-8") as f:
        catalog = json.load(f)
    server = Server(("127.0.0.1", args.port), Session)
    server.catalog = catalog
    say("ready")
    server.serve_forever()


if __name__ == "__main__":
    main()
