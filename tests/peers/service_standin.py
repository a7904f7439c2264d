#!/usr/bin/env python3
"""Stand-in of the print service's SOAP and REST interfaces, for tests on loopback.

One HTTP server (TLS unless --plain) answers
  * generateID, finalizeFileUpload, reportError and loadPrintServersList at the service paths
    "/KEST-WS/KestWSService" (any query, e.g. "?wsdl") and "/",
  * finalizePSFileUpload at "/ps/kest2ps.php" (the print server's endpoint).
The operation is the first element inside the envelope's Body, prefix ignored.

Replies are scripted by a JSON file (--script) that is read again on every request, so a test
changes the next reply by rewriting the file. Its top level maps an operation name (or
"default") to a reply plan, or to a list of plans used one per request in turn (the last one
repeats; the turn counters restart whenever the file's content changes). A reply plan:
  "mode":   "good" (default), "refused" (generateID with valid "false"), "fault" (SOAP fault,
            HTTP 500), "notxml" (a body that is not XML), "status" (an HTTP error status with
            "body"), "raw" (exactly "body", "status", "contentType"; the body is written in
            "encoding", "utf-8" by default, and sent "repeat" times, once by default),
            "noanswer" (read the request, never answer; the connection stays open until the
            client gives up), "drop" (read the request, then close the connection without an
            answer)
  "delay":  seconds to wait before answering (any mode)
  generateID "good"/"refused": "fileId" (1001), "releaseCode" ("RC1234"), "updateAvailable"
            ("false"), "valid" ("true" / "false"), "pSIPs" ("127.0.0.1"; "a^b" for several
            print servers), "pSSelectionLogic" ("RANDOM"), "message" ("OK"), "form":
            "elements" (default) or "escaped" (the reply's fields sent as escaped text inside
            <return>); a field set to null is left out of the reply
  the other operations' "good": "return" ("true")
  "fault":  "faultcode" ("soap:Server"), "faultstring" ("Internal service error"), "status" (500)
  "notxml": "body" ("Service temporarily unavailable"), "status" (200)

The REST interface lives under "/rest/" (the client's API base address is <base>/rest/):
  * POST "oauth/token": operation "passwordToken" (form grant_type=password, username,
    password) or "clientToken" (body grant_type=client_credentials); both need the header
    "Authorization: Basic" with the Base64 of --rest-client ("id:secret"), else 401
  * GET "resources/groups/" ("schools"), "resources/users/user" ("userDetails"),
    "resources/files/" ("files"); each needs "Authorization: Bearer <a token issued here>",
    else 401
  REST reply plans: "mode": "good" (default), "status" (HTTP "status" with the JSON "body"),
  "raw" ("status", "body" text, "contentType"), "drop" (close the connection without an
  answer), "noanswer"; "delay" as above; "good" answers with "body" when given, else
  tokens {"access_token": "<accessToken or a fresh one>", "token_type": "bearer",
  "expires_in": 3600}, the default school list, {"accountBalance": 0} and [] for files. A
  password plan may hold "users" ({name: password}); a pair not in it gets 400 invalid_grant.

Every request is appended to the --record file as one JSON line, before it is answered:
  {"seq", "time", "method", "path" (with the query), "headers": [[name, value], ...] in the
   order received, "body" (UTF-8 text), "bodyBase64", "operation", "wellFormed" (the body is
   well-formed XML, namespaces not checked), "reply" (the mode used)}; REST requests also
   carry "form" (the decoded form fields of a token request)

Web sign-on (GET, over the same server). The school's sign-on page is "/sso/start" on
127.0.0.1; its form goes to the identity provider's "/idp/login", served on the other origin
"localhost" of the same port, which redirects back to "/sso/end?ticket=..." on 127.0.0.1. That
end page carries the user's e-mail and session in the elements "u-email" and "u-cookie". The
plan is the script's "signOn" entry:
  "email" ("user@school.edu"; the typed user name when it holds an "@"), "session"
            ("sess-<random>", one per sign-in), "mode": "good" (default), "nocookie" (no
            "u-cookie" element), "emptycookie" (an empty one), "foreign" (the identity provider
            shows both elements itself instead of redirecting), "slowend" (the end page comes
            after "delay" seconds)
Every page is sent with "Cache-Control: no-store". GET requests are recorded as well, with
"operation" "GET <path without query>"; a session issued is recorded as "issuedSession".

The bound port is written to --port-file once the server listens (--port 0 picks a free one).
--make-certs DIR writes a fresh test CA ("ca.pem", "ca.key") and a server certificate for
127.0.0.1, ::1 and localhost ("server.pem", "server.key") with the openssl command line, then
exits.
"""

import argparse
import base64
import json
import os
import re
import select
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import xml.parsers.expat
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, quote, urlsplit
from xml.sax.saxutils import escape

SERVICE_PATHS = ("/KEST-WS/KestWSService", "/")
PRINT_SERVER_PATH = "/ps/kest2ps.php"
SERVICE_OPERATIONS = ("generateID", "finalizeFileUpload", "reportError", "loadPrintServersList")
PRINT_SERVER_OPERATIONS = ("finalizePSFileUpload",)
SERVICE_NS = "http://kest.quorprint.net/"
ENVELOPE_NS = "http://schemas.xmlsoap.org/soap/envelope/"
NO_ANSWER_LIMIT = 300.0

REST_PREFIX = "/rest/"
REST_GET_OPERATIONS = {
    "resources/groups/": "schools",
    "resources/users/user": "userDetails",
    "resources/files/": "files",
}
DEFAULT_SCHOOLS = [
    {"id": 1, "name": "NORTH", "description": "North College", "visible": 1,
     "authentication": {"type": "INTERNAL", "useWindowsUsername": False},
     "content": {"usernameLabel": "Student ID", "passwordLabel": "Password",
                 "emailTextOnKeyboard": "north.example"},
     "quorpdfAllowedPaperSizes": "A4,Letter"},
    {"id": 2, "name": "SOUTH", "description": "South University", "visible": 1,
     "authentication": {"type": "FEDERATED", "useWindowsUsername": False},
     "content": {"usernameLabel": "Email", "passwordLabel": "Password",
                 "emailTextOnKeyboard": "south.example"}},
    {"id": 3, "name": "WEST", "description": "West Academy", "visible": 1,
     "authentication": {"type": "SESSION",
                        "shibbolethRedirectUrl": "https://127.0.0.1/sso/west"},
     "content": {"usernameLabel": "Email", "passwordLabel": "Password",
                 "emailTextOnKeyboard": "west.example"}},
    {"id": 4, "name": "HIDDEN", "description": "Hidden School", "visible": 0,
     "authentication": {"type": "INTERNAL"}, "content": {}},
]

OPERATION_RE = re.compile(
    r"<(?:[\w.-]+:)?Body(?:\s[^>]*)?>\s*<(?:[\w.-]+:)?([A-Za-z_][\w.-]*)", re.S)


def make_certs(folder):
    os.makedirs(folder, exist_ok=True)

    def run(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder,
                       stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    run("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
        "-subj", "/CN=Quor Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE",
        "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("req", *ec, "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1")
    with open(os.path.join(folder, "server.ext"), "w") as ext:
        ext.write("subjectAltName=IP:127.0.0.1,IP:::1,DNS:localhost\n"
                  "basicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature,keyEncipherment\n"
                  "extendedKeyUsage=serverAuth\n")
    run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-set_serial", str(int.from_bytes(os.urandom(8), "big")), "-days", "2",
        "-out", "server.pem", "-extfile", "server.ext")
    for name in ("ca.key", "server.key"):
        os.chmod(os.path.join(folder, name), 0o600)


def well_formed(body):
    parser = xml.parsers.expat.ParserCreate()
    try:
        parser.Parse(body, True)
        return True
    except xml.parsers.expat.ExpatError:
        return False


def envelope(body_xml):
    return ("<?xml version='1.0' encoding='utf-8'?>"
            f'<soap:Envelope xmlns:soap="{ENVELOPE_NS}"><soap:Body>{body_xml}'
            "</soap:Body></soap:Envelope>")


def generate_id_reply(plan, refused):
    fields = [
        ("fileId", plan.get("fileId", 1001)),
        ("message", plan.get("message", "Invalid user" if refused else "OK")),
        ("pSIPs", plan.get("pSIPs", "127.0.0.1")),
        ("pSSelectionLogic", plan.get("pSSelectionLogic", "RANDOM")),
        ("releaseCode", plan.get("releaseCode", "RC1234")),
        ("updateAvailable", plan.get("updateAvailable", "false")),
        ("valid", plan.get("valid", "false" if refused else "true")),
    ]
    inner = "".join(f"<{k}>{escape(str(v))}</{k}>" for k, v in fields if v is not None)
    if plan.get("form", "elements") == "escaped":
        inner = escape(inner)
    return envelope(f'<ns2:generateIDResponse xmlns:ns2="{SERVICE_NS}"><return>{inner}</return>'
                    "</ns2:generateIDResponse>")


def boolean_reply(operation, plan):
    value = escape(str(plan.get("return", "true")))
    if operation == "finalizePSFileUpload":
        return ('<?xml version="1.0" encoding="UTF-8"?>'
                f'<SOAP-ENV:Envelope xmlns:SOAP-ENV="{ENVELOPE_NS}" xmlns:ns1="urn:kestPSWSDL" '
                'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
                'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><SOAP-ENV:Body>'
                '<ns1:finalizePSFileUploadResponse><return xsi:type="xsd:boolean">'
                f"{value}</return></ns1:finalizePSFileUploadResponse>"
                "</SOAP-ENV:Body></SOAP-ENV:Envelope>")
    return envelope(f'<ns2:{operation}Response xmlns:ns2="{SERVICE_NS}"><return>{value}</return>'
                    f"</ns2:{operation}Response>")


def fault_reply(plan):
    code = escape(str(plan.get("faultcode", "soap:Server")))
    text = escape(str(plan.get("faultstring", "Internal service error")))
    return envelope(f"<soap:Fault><faultcode>{code}</faultcode><faultstring>{text}</faultstring>"
                    "</soap:Fault>")


class Script:
    """The reply script, read again on every request, with a turn counter per operation."""

    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.text = None
        self.turns = {}

    def next_plan(self, operation):
        with self.lock:
            try:
                with open(self.path, encoding="utf-8") as f:
                    text = f.read()
            except (OSError, TypeError):
                text = "{}"
            if text != self.text:
                self.text = text
                self.turns = {}
            try:
                script = json.loads(text or "{}")
            except ValueError:
                script = {}
            plan = script.get(operation, script.get("default", {}))
            if isinstance(plan, list):
                if not plan:
                    return {}
                turn = self.turns.get(operation, 0)
                self.turns[operation] = turn + 1
                plan = plan[min(turn, len(plan) - 1)]
            return plan if isinstance(plan, dict) else {}


class Recorder:
    def __init__(self, path):
        self.path = path
        self.lock = threading.Lock()
        self.seq = 0

    def record(self, entry):
        with self.lock:
            self.seq += 1
            entry = {"seq": self.seq, **entry}
            if self.path:
                with open(self.path, "a", encoding="utf-8") as f:
                    f.write(json.dumps(entry) + "\n")
                    f.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "QuorServiceStandIn/1.0"

    def log_message(self, fmt, *args):
        sys.stderr.write("service-standin: " + (fmt % args) + "\n")

    def do_GET(self):
        if self.path.split("?", 1)[0].startswith(REST_PREFIX):
            self.rest(b"")
            return
        parts = urlsplit(self.path)
        query = {k: v[-1] for k, v in parse_qs(parts.query).items()}
        port = self.server.server_address[1]
        host = (self.headers.get("Host") or "").split(":")[0]
        plan = self.server.script.next_plan("signOn")
        entry = {
            "time": time.time(),
            "method": "GET",
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": "",
            "bodyBase64": "",
            "operation": "GET " + parts.path,
            "wellFormed": False,
            "reply": "page",
        }
        if parts.path == "/sso/start" and host == "127.0.0.1":
            self.server.recorder.record(entry)
            self.page(200, "School sign-on", (
                f'<form id="signon" method="get" action="https://localhost:{port}/idp/login">'
                '<p><label>User <input id="user" name="user" type="text"></label></p>'
                '<p><label>Password <input id="password" name="password" type="password">'
                '</label></p><p><button id="go" type="submit">Sign in</button></p></form>'))
        elif parts.path == "/idp/login" and host == "localhost":
            self.server.recorder.record(entry)
            user = query.get("user", "")
            email = plan.get("email") or (user if "@" in user else "user@school.edu")
            session = plan.get("session") or ("sess-" + os.urandom(12).hex())
            ticket = os.urandom(12).hex()
            self.server.tickets[ticket] = (email, session)
            self.server.recorder.record({**entry, "operation": "issue", "issuedSession": session})
            if plan.get("mode") == "foreign":
                self.page(200, "Signed in", self.end_body(email, session, "good"))
                return
            self.redirect(f"https://127.0.0.1:{port}/sso/end?ticket={quote(ticket)}")
        elif parts.path == "/sso/end" and host == "127.0.0.1":
            self.server.recorder.record(entry)
            found = self.server.tickets.pop(query.get("ticket", ""), None)
            if found is None:
                self.page(403, "Sign-on expired", "<p>This sign-on has expired.</p>")
                return
            delay = float(plan.get("delay", 0) or 0)
            if plan.get("mode") == "slowend" and delay > 0 and self.wait_or_closed(delay):
                return
            self.page(200, "Signed in", self.end_body(*found, plan.get("mode", "good")))
        else:
            self.server.recorder.record({**entry, "reply": "notfound"})
            self.page(404, "Not found", "<p>Not found</p>")

    @staticmethod
    def end_body(email, session, mode):
        body = f'<p>Signed in as <span id="u-email">{escape(email)}</span></p>'
        if mode == "emptycookie":
            body += '<p hidden><span id="u-cookie"></span></p>'
        elif mode != "nocookie":
            body += f'<p hidden><span id="u-cookie">{escape(session)}</span></p>'
        return body

    def page(self, status, title, body):
        html = (f"<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>{escape(title)}"
                f"</title></head><body>{body}</body></html>")
        self.answer(status, "text/html; charset=utf-8", html.encode(),
                    [("Cache-Control", "no-store")])

    def redirect(self, location):
        self.answer(302, "text/plain", b"", [("Location", location),
                                            ("Cache-Control", "no-store")])

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(length) if length > 0 else b""
        body = raw.decode("utf-8", errors="replace")
        path = self.path
        bare = path.split("?", 1)[0]
        if bare.startswith(REST_PREFIX):
            self.rest(raw)
            return
        match = OPERATION_RE.search(body)
        operation = match.group(1) if match else ""

        if bare == PRINT_SERVER_PATH:
            known = operation in PRINT_SERVER_OPERATIONS
        elif bare in SERVICE_PATHS:
            known = operation in SERVICE_OPERATIONS
        else:
            known = None
        plan = self.server.script.next_plan(operation) if known else {}
        mode = plan.get("mode", "good") if known else ("unknown" if known is False else "notfound")
        self.server.recorder.record({
            "time": time.time(),
            "method": self.command,
            "path": path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body,
            "bodyBase64": base64.b64encode(raw).decode("ascii"),
            "operation": operation,
            "wellFormed": well_formed(raw),
            "reply": mode,
        })

        if known is None:
            self.answer(404, "text/plain", b"Not found")
            return
        if known is False:
            self.answer(500, "text/xml; charset=utf-8", fault_reply(
                {"faultcode": "soap:Client",
                 "faultstring": f"Unknown operation {operation} at {bare}"}).encode())
            return

        delay = float(plan.get("delay", 0) or 0)
        if delay > 0 and self.wait_or_closed(delay):
            return
        if mode == "noanswer":
            self.wait_or_closed(NO_ANSWER_LIMIT)
            self.close_connection = True
            return
        if mode == "drop":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if mode == "fault":
            self.answer(int(plan.get("status", 500)), "text/xml; charset=utf-8",
                        fault_reply(plan).encode())
        elif mode == "notxml":
            self.answer(int(plan.get("status", 200)), "text/html; charset=utf-8",
                        str(plan.get("body", "Service temporarily unavailable")).encode())
        elif mode == "status":
            self.answer(int(plan.get("status", 503)), "text/plain",
                        str(plan.get("body", "Service unavailable")).encode())
        elif mode == "raw":
            self.answer(int(plan.get("status", 200)),
                        plan.get("contentType", "text/xml; charset=utf-8"),
                        str(plan.get("body", "")).encode(plan.get("encoding", "utf-8")) *
                        int(plan.get("repeat", 1)))
        elif operation == "generateID":
            self.answer(200, "text/xml; charset=utf-8",
                        generate_id_reply(plan, mode == "refused").encode())
        else:
            self.answer(200, "text/xml; charset=utf-8", boolean_reply(operation, plan).encode())

    def rest(self, raw):
        bare = self.path.split("?", 1)[0]
        resource = bare[len(REST_PREFIX):]
        form = {}
        if resource == "oauth/token" and self.command == "POST":
            form = {k: v[-1] for k, v in
                    urllib.parse.parse_qs(raw.decode("utf-8", errors="replace"),
                                          keep_blank_values=True).items()}
            grant = form.get("grant_type", "")
            operation = {"password": "passwordToken",
                         "client_credentials": "clientToken"}.get(grant, "")
        elif self.command == "GET":
            operation = REST_GET_OPERATIONS.get(resource, "")
        else:
            operation = ""
        plan = self.server.script.next_plan(operation) if operation else {}
        mode = plan.get("mode", "good") if operation else "notfound"
        self.server.recorder.record({
            "time": time.time(),
            "method": self.command,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": raw.decode("utf-8", errors="replace"),
            "bodyBase64": base64.b64encode(raw).decode("ascii"),
            "operation": operation,
            "form": form,
            "wellFormed": False,
            "reply": mode,
        })
        if not operation:
            self.json_answer(404, {"error": "not_found"})
            return
        delay = float(plan.get("delay", 0) or 0)
        if delay > 0 and self.wait_or_closed(delay):
            return
        if mode == "drop":
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        if mode == "noanswer":
            self.wait_or_closed(NO_ANSWER_LIMIT)
            self.close_connection = True
            return
        if mode == "status":
            self.json_answer(int(plan.get("status", 500)), plan.get("body", {"error": "failed"}))
            return
        if mode == "raw":
            self.answer(int(plan.get("status", 200)), plan.get("contentType", "application/json"),
                        str(plan.get("body", "")).encode())
            return

        authorization = self.headers.get("Authorization") or ""
        if resource == "oauth/token":
            expected = "Basic " + base64.b64encode(
                self.server.rest_client.encode("utf-8")).decode("ascii")
            if authorization != expected:
                self.json_answer(401, {"error": "invalid_client"})
                return
            users = plan.get("users")
            if operation == "passwordToken":
                user, password = form.get("username", ""), form.get("password", "")
                refused = (users.get(user) != password) if isinstance(users, dict) \
                    else not (user and password)
                if refused:
                    self.json_answer(400, {"error": "invalid_grant"})
                    return
            token = plan.get("accessToken") or self.server.issue_token(operation)
            self.server.remember_token(token)
            self.json_answer(200, plan.get("body", {"access_token": token,
                                                    "token_type": "bearer",
                                                    "expires_in": 3600}))
            return
        token = authorization[len("Bearer "):] if authorization.startswith("Bearer ") else None
        if not self.server.knows_token(token):
            self.json_answer(401, {"error": "invalid_token"})
            return
        defaults = {"schools": DEFAULT_SCHOOLS, "userDetails": {"accountBalance": 0},
                    "files": []}
        self.json_answer(200, plan.get("body", defaults[operation]))

    def json_answer(self, status, value):
        self.answer(status, "application/json;charset=UTF-8", json.dumps(value).encode("utf-8"))

    def wait_or_closed(self, seconds):
        """Waits up to seconds; True when the client closed the connection or we stop."""
        deadline = time.monotonic() + seconds
        sock = self.connection
        while time.monotonic() < deadline:
            if self.server.stopping.is_set():
                return True
            try:
                readable, _, _ = select.select([sock], [], [], 0.1)
                if readable:
                    if isinstance(sock, ssl.SSLSocket):
                        data = sock.recv(1)
                    else:
                        data = sock.recv(1, socket.MSG_PEEK)
                    if not data:
                        return True
            except (OSError, ssl.SSLError, ValueError):
                return True
        return False

    def answer(self, status, content_type, payload, extra_headers=()):
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            for name, value in extra_headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(payload)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(payload)
            self.wfile.flush()
        except (OSError, ssl.SSLError):
            pass
        self.close_connection = True


class StandInServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context, script, recorder, rest_client):
        self.context = context
        self.rest_client = rest_client
        self.tokens = set()
        self.token_lock = threading.Lock()
        self.script = script
        self.recorder = recorder
        self.stopping = threading.Event()
        # Sign-on tickets handed out by the identity provider: ticket -> (email, session).
        self.tickets = {}
        super().__init__(address, Handler)

    def issue_token(self, operation):
        return f"{operation}-{base64.urlsafe_b64encode(os.urandom(12)).decode('ascii')}"

    def remember_token(self, token):
        with self.token_lock:
            self.tokens.add(token)

    def knows_token(self, token):
        with self.token_lock:
            return token is not None and token in self.tokens

    def finish_request(self, request, client_address):
        # The TLS handshake runs on the connection's own thread, so a slow or refusing client
        # never holds up the others.
        if self.context is not None:
            try:
                request.settimeout(30)
                request = self.context.wrap_socket(request, server_side=True)
                request.settimeout(None)
            except (OSError, ssl.SSLError) as error:
                sys.stderr.write(f"service-standin: TLS handshake failed: {error}\n")
                return
        super().finish_request(request, client_address)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--plain", action="store_true", help="serve plain http")
    parser.add_argument("--script", help="JSON reply script, read on every request")
    parser.add_argument("--record", help="JSON lines file that receives every request")
    parser.add_argument("--make-certs", metavar="DIR")
    parser.add_argument("--rest-client", default="quor-duzidudi:",
                        help="client id and secret the token requests must carry, as id:secret")
    args = parser.parse_args()

    if args.make_certs:
        make_certs(args.make_certs)
        return 0

    context = None
    if not args.plain:
        if not args.cert or not args.key:
            parser.error("--cert and --key are needed unless --plain is given")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)

    server = StandInServer((args.host, args.port), context, Script(args.script),
                           Recorder(args.record), args.rest_client)
    port = server.server_address[1]
    if args.port_file:
        # Written whole under another name first, so a reader never sees half a number.
        folder = os.path.dirname(os.path.abspath(args.port_file))
        with tempfile.NamedTemporaryFile("w", dir=folder, delete=False) as f:
            f.write(str(port))
        os.replace(f.name, args.port_file)
    print(f"READY {port}", flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass
    finally:
        server.stopping.set()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
