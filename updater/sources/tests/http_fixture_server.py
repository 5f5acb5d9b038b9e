"""Serves the template test fixtures on a free loopback port for one test process.

Prints "PORT <port> PID <pid>" once it listens; the test reads that line and later ends the
server by its process id. /empty answers 200 with no body, /forbidden answers 403 and /repeat/<count>/<text> gives
the text repeated count times.
"""
import functools
import http.server
import os
import sys
import urllib.parse


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/empty"):
            self.send_response(200)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if self.path.startswith("/repeat/"):
            # /repeat/<count>/<text>: the text repeated count times.
            parts = self.path.split("/", 3)
            body = urllib.parse.unquote(parts[3] if len(parts) > 3 else "x").encode() * int(parts[2])
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path.startswith("/forbidden"):
            self.send_response(403)
            self.send_header("Content-Length", "9")
            self.end_headers()
            self.wfile.write(b"forbidden")
            return
        super().do_GET()


def main():
    handler = functools.partial(Handler, directory=sys.argv[1])
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    print("PORT %d PID %d" % (server.server_address[1], os.getpid()), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
