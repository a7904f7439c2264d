#!/usr/bin/env python3
"""Stand-in for the analytics collector.

Accepts measurement-protocol hits over plain HTTP on a loopback port and records every request
it receives (method, path, headers in the order sent, body, and the body decoded as form fields)
as one JSON line in the record file, written before the answer goes out. The body is stored as
Latin-1 text, so every byte survives.

Prints "PORT <n>" on standard output once it listens; pass --port 0 (the default) to let the
system choose a free port. Ends when its standard input closes, so it never outlives the test
that started it.
"""
import argparse
import json
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl

# The collector answers a hit with a transparent 1x1 GIF.
PIXEL = (b"GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00"
         b"\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        self.handle_request()

    def do_GET(self):
        self.handle_request()

    def handle_request(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        record = {
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.decode("latin-1"),
            # The fields as a standard form decoder reads them.
            "form": parse_qsl(body.decode("latin-1"), keep_blank_values=True, encoding="latin-1"),
        }
        with self.server.record_lock:
            with open(self.server.record_path, "a", encoding="utf-8") as out:
                out.write(json.dumps(record) + "\n")
        if self.command == "POST" and self.path == "/collect":
            status, payload, kind = 200, PIXEL, "image/gif"
        else:
            status, payload, kind = 404, b"", "text/plain"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        self.wfile.write(payload)

    def log_message(self, fmt, *args):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True, help="file that receives one JSON line per request")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()

    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    server.record_path = args.record
    server.record_lock = threading.Lock()

    def watch_stdin():
        sys.stdin.buffer.read()
        server.shutdown()

    threading.Thread(target=watch_stdin, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
