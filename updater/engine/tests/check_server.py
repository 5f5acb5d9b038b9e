#!/usr/bin/env python3
"""Check-page server for the connection tests: one thread per connection on a free loopback
port, announced as "PORT <n>" on standard output once it accepts connections. It also answers
requests meant for other hosts (absolute URLs), as a proxy would.

Paths:
  /one          200 "1" (a network-check page)
  /login        200 with a login page, as a hotspot answers every page
  /status/<n>   that status (407 asks for proxy credentials)
  /stall        never answers
  /count        the number of requests served so far, /count itself not counted
"""
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlparse

lock = threading.Lock()
served = 0


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        global served
        path = urlparse(self.path).path
        if path == "/count":
            with lock:
                return self.reply(200, str(served).encode())
        with lock:
            served += 1
        if path == "/one":
            return self.reply(200, b"1")
        if path == "/login":
            return self.reply(200, b"<html><body>Please log in</body></html>")
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            headers = [("Proxy-Authenticate", 'Basic realm="proxy"')] if code == 407 else []
            return self.reply(code, ("status %d" % code).encode(), headers)
        if path == "/stall":
            time.sleep(120)
            return
        return self.reply(404, b"not here")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
