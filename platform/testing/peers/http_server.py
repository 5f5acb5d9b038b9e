#!/usr/bin/env python3
"""The one HTTP server of the tests and benchmarks, so that every test that needs a web peer
starts the same program the same way: one thread per connection on a free loopback port,
announced as "PORT <n>" on standard output once it accepts connections. It also answers
requests meant for other hosts (absolute URLs), as a proxy would.

Usage: http_server.py [--root DIR] [--cert CERT --key KEY]
  --root DIR        files of DIR are served for paths that are none of the pages below. A
                    request with a query is answered first by a file named as the path's last
                    part followed by words "@name=value" or "@name" (a name the query holds),
                    when the query matches every word; the file with the most words wins. So
                    one address answers differently for each place or kind of question. A
                    file whose first line is "status: <code>" is answered with that status
                    and the rest of the file as its body. A first line "hold: <n>" (after
                    the status line, if any) sends the headers and the first n bytes of the
                    rest, then holds the answer until /release; so a test can act while a
                    client is in the middle of an answer
  --cert/--key      speak TLS with that certificate and key

Pages:
  /hello               200 "Hello, world"
  /empty               200 with an empty body
  /one                 200 "1" (a network-check page)
  /login               200 with a login page, as a hotspot answers every page
  /status/<code>       that status; 301 and 302 lead to /hello, 401 asks for credentials,
                       407 asks for proxy credentials
  /forbidden           403 "forbidden"
  /lastmod             200 with Last-Modified: Sat, 03 Sep 2011 05:28:32 GMT
  /nolength            200 without Content-Length, ended by closing the connection
  /chunked             200 in chunks
  /big?n=N             N bytes, byte i = i % 251
  /page/<anything>     50 KiB from memory, byte i = i % 251 (pages whose cost is the client's)
  /repeat/<count>/<text>   the (URL-decoded) text repeated count times
  /slow?ms=M           answers after M milliseconds
  /stall               headers and the first 5 bytes of 100, then nothing
  /stall-headers       never answers
  /stall-for?ms=M      headers and the first 5 bytes of 100, then nothing for M milliseconds;
                       then the stall counts as ended and the connection closes
  /stalls              "begun=<a> ended=<b>": how many /stall-for pages began, how many ended
  /stalls/began/<n>    answers "ok" once <n> /stall-for pages have begun (or "timeout" after
                       20 s), so that a test can act once a page stalls
  /short?announce=N&send=M   200 announcing a Content-Length of N (any decimal, however large),
                       then M bytes (byte i = i % 251), then the connection closes
  /headers             the request's headers as the body
  /echo                (POST) the request's body
  /auth                200 with Basic credentials user:secret, else 401
  /to-http             302 to an http:// URL (for the secure server)
  /redirect-loop       302 back to itself, for ever
  /count               the number of requests served so far, /count itself not counted
  /connections         the number of connections accepted so far (a client that keeps its
                       connection asks this over the one it has)
  /close-quietly       200 "closing", then the connection closes without saying so beforehand,
                       as a server ends a kept connection whenever it likes
  /holds/began/<n>     answers "ok" once <n> held answers of files (see --root) have begun
                       holding (or "timeout" after 20 s)
  /release             lets every held answer go on (its client may be gone by then)

Peers that keep an answer alive without end, each a byte or a line at a time (a client's
deadline, not an idle timer, has to end them); each stops when its client goes away:
  /drip?announce=N&every=MS&count=C   200 announcing N bytes, then C of them (N when not given),
                       one every MS milliseconds (default 500)
  /drip-headers?every=MS&count=C   the status line, then C header lines one every MS
                       milliseconds, then "dripped"
  /processing?every=MS&count=C   C interim answers "102 Processing", one every MS
                       milliseconds, then 200 "processed"
  /redirect-chain/<n>?ms=M   after M milliseconds a 302 to /redirect-chain/<n-1>; /redirect-chain/0
                       answers 200 "arrived"
  /gzip-zeros?mib=N    200 with "Transfer-Encoding: gzip, chunked": N MiB of zeros, compressed
                       (about a thousandth of that on the wire)
  /not-http            a line that is no HTTP answer ("SSH-2.0-OpenSSH_9.2"), then the close

Forecast pages (the download runs):
  /<mode>/<name>/forecast.html   a forecast page of the three days after today (UTC) for the
                                 location <name>:
                                   fast       at once
                                   slow<ms>   after <ms> milliseconds
                                   big        at once, padded to 50 KiB
                                   stall      never answers
                                   gone       404
  /stats                         "max=<a> begun=<b> inflight=<c>": the most forecast requests
                                 served at one time, how many began, how many are being served
  /wait/<n>                      answers "ok" once <n> forecast requests have begun (or
                                 "timeout" after 20 s), so that a test can wait for that event
"""
import argparse
import functools
import os
import ssl
import threading
import time
import urllib.parse
import zlib
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

LAST_MODIFIED = "Sat, 03 Sep 2011 05:28:32 GMT"
# Longer than any test waits; the test ends the server before that.
STALL_SECONDS = 300

FORECAST = """<html>
<head><title>Forecast for %%s</title></head>
<body>
<table id="days">
<tr><td>%s</td><td>18</td><td>9</td><td>30</td></tr>
<tr><td>%s</td><td>20</td><td>11</td><td>12</td></tr>
<tr><td>%s</td><td>22</td><td>12</td><td>32</td></tr>
</table>
%%s
</body>
</html>
"""
WEEKDAYS = ("Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday")


def forecast_page():
    """The page's days are the three after today (UTC), named by weekday: a reader that dates a
    weekday from its own today keeps all three whatever day the test runs on, and in whichever
    zone the location lies (tomorrow in UTC is today at the latest anywhere)."""
    today = time.gmtime().tm_wday
    return FORECAST % tuple(WEEKDAYS[(today + ahead) % 7] for ahead in (1, 2, 3))
BIG_FORECAST_SIZE = 50 * 1024
PAGE = bytes(i % 251 for i in range(50 * 1024))

changed = threading.Condition()
served = 0
connections = 0
inflight = 0
most = 0
begun = 0
stalls_begun = 0
stalls_ended = 0
holds_begun = 0
# Raised by /release: a held answer goes on once it differs from the value it started with.
releases = 0


@functools.lru_cache(maxsize=16)
def pattern(n):
    return bytes(i % 251 for i in range(n))


@functools.lru_cache(maxsize=4)
def gzip_zeros(mib):
    packer = zlib.compressobj(6, zlib.DEFLATED, 31)
    block = bytes(1024 * 1024)
    parts = [packer.compress(block) for _ in range(mib)]
    parts.append(packer.flush())
    return b"".join(parts)


def number(query, name, default):
    return int(query.get(name, [str(default)])[0])


class Handler(SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Headers and body go out as separate writes; without this a body would wait for the
    # client's delayed acknowledgement of the headers.
    disable_nagle_algorithm = True
    root = None

    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=self.root or ".", **kwargs)

    def setup(self):
        global connections
        with changed:
            connections += 1
        super().setup()

    def log_message(self, *args):
        pass

    def reply(self, code, body=b"", headers=(), send_body=True, length=True):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if send_body and body:
            self.wfile.write(body)
        self.wfile.flush()

    def count(self, path):
        global served
        if path == "/count":
            return
        with changed:
            served += 1

    def route(self, send_body):
        url = urllib.parse.urlparse(self.path)
        query = urllib.parse.parse_qs(url.query)
        path = url.path
        self.count(path)
        if path == "/count":
            with changed:
                return self.reply(200, str(served).encode(), [], send_body)
        if path == "/connections":
            with changed:
                return self.reply(200, str(connections).encode(), [], send_body)
        if path == "/close-quietly":
            self.close_connection = True
            return self.reply(200, b"closing", [], send_body)
        if path == "/hello":
            return self.reply(200, b"Hello, world", [("Content-Type", "text/plain")], send_body)
        if path == "/empty":
            return self.reply(200, b"", [], send_body)
        if path == "/one":
            return self.reply(200, b"1", [], send_body)
        if path == "/login":
            return self.reply(200, b"<html><body>Please log in</body></html>", [], send_body)
        if path.startswith("/status/"):
            code = int(path[len("/status/"):])
            headers = []
            if code in (301, 302, 303, 307):
                headers.append(("Location", "/hello"))
            if code == 401:
                headers.append(("WWW-Authenticate", 'Basic realm="test"'))
            if code == 407:
                headers.append(("Proxy-Authenticate", 'Basic realm="proxy"'))
            if code == 304:
                return self.reply(code, b"", headers, False, length=False)
            return self.reply(code, ("status %d" % code).encode(), headers, send_body)
        if path == "/forbidden":
            return self.reply(403, b"forbidden", [], send_body)
        if path == "/lastmod":
            return self.reply(200, b"dated", [("Last-Modified", LAST_MODIFIED)], send_body)
        if path == "/nolength":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            if send_body:
                self.wfile.write(b"no length given")
            self.wfile.flush()
            return
        if path == "/chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            if send_body:
                for part in (b"abc", b"defg", b"h" * 3000):
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                    self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            return
        if path == "/big":
            return self.reply(200, pattern(int(query.get("n", ["0"])[0])), [], send_body)
        if path.startswith("/page/"):
            return self.reply(200, PAGE, [("Content-Type", "application/octet-stream")], send_body)
        if path.startswith("/repeat/"):
            parts = path.split("/", 3)
            text = urllib.parse.unquote(parts[3] if len(parts) > 3 else "x")
            return self.reply(200, text.encode() * int(parts[2]), [], send_body)
        if path == "/slow":
            time.sleep(int(query.get("ms", ["0"])[0]) / 1000.0)
            return self.reply(200, b"slow", [], send_body)
        if path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"first")
            self.wfile.flush()
            time.sleep(STALL_SECONDS)
            return
        if path == "/stall-headers":
            time.sleep(STALL_SECONDS)
            return
        if path == "/stall-for":
            return self.stall_for(int(query.get("ms", ["0"])[0]))
        if path == "/stalls":
            with changed:
                text = "begun=%d ended=%d" % (stalls_begun, stalls_ended)
            return self.reply(200, text.encode(), [], send_body)
        if path.startswith("/stalls/began/"):
            wanted = int(path[len("/stalls/began/"):])
            with changed:
                ok = changed.wait_for(lambda: stalls_begun >= wanted, timeout=20)
            return self.reply(200, b"ok" if ok else b"timeout", [], send_body)
        if path.startswith("/holds/began/"):
            wanted = int(path[len("/holds/began/"):])
            with changed:
                ok = changed.wait_for(lambda: holds_begun >= wanted, timeout=20)
            return self.reply(200, b"ok" if ok else b"timeout", [], send_body)
        if path == "/release":
            global releases
            with changed:
                releases += 1
                changed.notify_all()
            return self.reply(200, b"released", [], send_body)
        if path == "/short":
            self.close_connection = True
            self.send_response(200)
            self.send_header("Content-Length", query.get("announce", ["0"])[0])
            self.end_headers()
            if send_body:
                self.wfile.write(pattern(int(query.get("send", ["0"])[0])))
            self.wfile.flush()
            return
        if path in ("/drip", "/drip-headers", "/processing", "/gzip-zeros", "/not-http") \
                or path.startswith("/redirect-chain/"):
            return self.endless(path, query, send_body)
        if path == "/long-header":
            # One header line far longer than any client takes (a broken or hostile server).
            return self.reply(200, b"x", [("X-Long", "a" * (200 * 1024))], send_body)
        if path == "/headers":
            text = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            return self.reply(200, text.encode(), [], send_body)
        if path == "/auth":
            if self.headers.get("Authorization") == "Basic dXNlcjpzZWNyZXQ=":
                return self.reply(200, b"welcome", [], send_body)
            return self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="test"')], send_body)
        if path == "/redirect-loop":
            # Sends every client back to itself: a client that follows has to give up.
            return self.reply(302, b"", [("Location", "/redirect-loop")], send_body)
        if path == "/to-http":
            return self.reply(302, b"", [("Location", "http://127.0.0.1:9/hello")], send_body)
        parts = path.strip("/").split("/")
        if parts == ["stats"]:
            with changed:
                text = "max=%d begun=%d inflight=%d" % (most, begun, inflight)
            return self.reply(200, text.encode(), [("Content-Type", "text/html")], send_body)
        if len(parts) == 2 and parts[0] == "wait" and parts[1].isdigit():
            wanted = int(parts[1])
            with changed:
                ok = changed.wait_for(lambda: begun >= wanted, timeout=20)
            return self.reply(200, b"ok" if ok else b"timeout", [("Content-Type", "text/html")], send_body)
        if len(parts) == 3 and parts[2] == "forecast.html":
            return self.forecast(parts[0], parts[1], send_body)
        if self.root:
            answer = self.query_file(path, query)
            if answer:
                with open(answer, "rb") as f:
                    body = f.read()
                code = 200
                if body.startswith(b"status: "):
                    first, _, body = body.partition(b"\n")
                    code = int(first[len(b"status: "):])
                hold = None
                if body.startswith(b"hold: "):
                    first, _, body = body.partition(b"\n")
                    hold = int(first[len(b"hold: "):])
                if hold is not None and send_body:
                    return self.held_reply(code, body, hold)
                return self.reply(code, body, [("Content-Type", "application/json")], send_body)
            # A request meant for another host (as to a proxy) is served from the folder too.
            self.path = url.path + ("?" + url.query if url.query else "")
            return super().do_GET() if send_body else super().do_HEAD()
        return self.reply(404, b"not here", [], send_body)

    def query_file(self, path, query):
        folder, base = os.path.split(urllib.parse.unquote(path).lstrip("/"))
        where = os.path.realpath(os.path.join(self.root, folder))
        if not query or not base or not where.startswith(os.path.realpath(self.root)):
            return None
        if not os.path.isdir(where):
            return None

        def matches(word):
            name, _, value = word.partition("=")
            return name in query and (not value or value in query[name])

        best, most_words = None, 0
        for name in os.listdir(where):
            if not name.startswith(base + "@"):
                continue
            words = name[len(base) + 1:].split("@")
            if all(matches(w) for w in words) and len(words) > most_words:
                best, most_words = os.path.join(where, name), len(words)
        return best

    def held_reply(self, code, body, hold):
        global holds_begun
        self.close_connection = True
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body[:hold])
        self.wfile.flush()
        with changed:
            holds_begun += 1
            started = releases
            changed.notify_all()
            changed.wait_for(lambda: releases != started, timeout=STALL_SECONDS)
        try:
            self.wfile.write(body[hold:])
            self.wfile.flush()
        except OSError:
            pass  # the client went away while the answer was held

    def endless(self, path, query, send_body):
        """The pages that keep an answer alive (see the top); a client that goes away ends them."""
        self.close_connection = True
        every = number(query, "every", 500) / 1000.0
        try:
            if path == "/drip":
                announce = number(query, "announce", 100000)
                self.send_response(200)
                self.send_header("Content-Length", str(announce))
                self.end_headers()
                self.wfile.flush()
                for _ in range(number(query, "count", announce) if send_body else 0):
                    time.sleep(every)
                    self.wfile.write(b"x")
                    self.wfile.flush()
            elif path == "/drip-headers":
                self.wfile.write(b"HTTP/1.1 200 OK\r\n")
                self.wfile.flush()
                for i in range(number(query, "count", 1000)):
                    time.sleep(every)
                    self.wfile.write(b"X-Drip-%d: x\r\n" % i)
                    self.wfile.flush()
                self.wfile.write(b"Content-Length: 7\r\n\r\ndripped")
            elif path == "/processing":
                for _ in range(number(query, "count", 1000)):
                    time.sleep(every)
                    self.wfile.write(b"HTTP/1.1 102 Processing\r\n\r\n")
                    self.wfile.flush()
                self.reply(200, b"processed", [], send_body)
            elif path.startswith("/redirect-chain/"):
                left = int(path[len("/redirect-chain/"):])
                time.sleep(number(query, "ms", 0) / 1000.0)
                if left <= 0:
                    self.reply(200, b"arrived", [], send_body)
                else:
                    where = "/redirect-chain/%d?ms=%d" % (left - 1, number(query, "ms", 0))
                    self.reply(302, b"", [("Location", where)], send_body)
            elif path == "/gzip-zeros":
                body = gzip_zeros(number(query, "mib", 1024))
                self.send_response(200)
                self.send_header("Transfer-Encoding", "gzip, chunked")
                self.end_headers()
                piece = 64 * 1024
                for at in range(0, len(body) if send_body else 0, piece):
                    part = body[at:at + piece]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(part), part))
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.wfile.write(b"SSH-2.0-OpenSSH_9.2\r\n")
            self.wfile.flush()
        except OSError:
            pass  # the client went away: the answer ends with it

    def stall_for(self, ms):
        global stalls_begun, stalls_ended
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Length", "100")
        self.end_headers()
        self.wfile.write(b"first")
        self.wfile.flush()
        with changed:
            stalls_begun += 1
            changed.notify_all()
        time.sleep(ms / 1000.0)
        # Counted before the connection closes: a client that sees the close sees the count.
        with changed:
            stalls_ended += 1
            changed.notify_all()

    def forecast(self, mode, name, send_body):
        global inflight, most, begun
        headers = [("Content-Type", "text/html")]
        with changed:
            inflight += 1
            begun += 1
            most = max(most, inflight)
            changed.notify_all()
        try:
            if mode == "gone":
                return self.reply(404, b"no forecast here", headers, send_body)
            if mode == "stall":
                time.sleep(STALL_SECONDS)
                return
            if mode.startswith("slow"):
                time.sleep(int(mode[4:]) / 1000.0)
            padding = ""
            if mode == "big":
                page = forecast_page()
                base = len((page % (name, "")).encode())
                padding = "<!-- " + "x" * max(0, BIG_FORECAST_SIZE - base - 9) + " -->"
            self.reply(200, (forecast_page() % (name, padding)).encode(), headers, send_body)
        finally:
            with changed:
                inflight -= 1
                changed.notify_all()

    def do_GET(self):
        self.route(True)

    def do_HEAD(self):
        self.route(False)

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        path = urllib.parse.urlparse(self.path).path
        self.count(path)
        if path == "/echo":
            return self.reply(200, body, [("X-Method", "POST")])
        return self.reply(404, b"not here")


class Server(ThreadingHTTPServer):
    daemon_threads = True
    # Download runs open many connections at once.
    request_queue_size = 64


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    options = parser.parse_args()
    Handler.root = options.root
    server = Server(("127.0.0.1", 0), Handler)
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
