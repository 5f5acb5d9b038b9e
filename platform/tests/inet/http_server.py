#!/usr/bin/env python3
"""HTTP test server for the network tests: one thread per connection on a free loopback port,
announced as "PORT <n>" on standard output once it accepts connections.

Usage: http_server.py [CERT KEY]   (with a certificate and key it speaks TLS)

Paths:
  /hello               200 "Hello, world"
  /empty               200 with an empty body
  /status/<code>       that status; 301 and 302 lead to /hello, 407 asks for proxy credentials
  /lastmod             200 with Last-Modified: Sat, 03 Sep 2011 05:28:32 GMT
  /nolength            200 without Content-Length, ended by closing the connection
  /chunked             200 in chunks
  /big?n=N             N bytes, byte i = i % 251
  /slow?ms=M           answers after M milliseconds
  /stall               headers and the first 5 bytes of 100, then nothing
  /stall-headers       never answers
  /headers             the request's headers as the body
  /echo                (POST) the request's body
  /auth                200 with Basic credentials user:secret, else 401
  /to-http             302 to an http:// URL (for the secure server)
"""
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlparse

LAST_MODIFIED = "Sat, 03 Sep 2011 05:28:32 GMT"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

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

    def route(self, send_body):
        url = urlparse(self.path)
        query = parse_qs(url.query)
        path = url.path
        if path == "/hello":
            return self.reply(200, b"Hello, world", [("Content-Type", "text/plain")], send_body)
        if path == "/empty":
            return self.reply(200, b"", [], send_body)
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
            n = int(query.get("n", ["0"])[0])
            body = bytes(i % 251 for i in range(n))
            return self.reply(200, body, [], send_body)
        if path == "/slow":
            time.sleep(int(query.get("ms", ["0"])[0]) / 1000.0)
            return self.reply(200, b"slow", [], send_body)
        if path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"first")
            self.wfile.flush()
            time.sleep(60)
            return
        if path == "/stall-headers":
            time.sleep(60)
            return
        if path == "/headers":
            text = "".join("%s: %s\n" % (k, v) for k, v in self.headers.items())
            return self.reply(200, text.encode(), [], send_body)
        if path == "/auth":
            if self.headers.get("Authorization") == "Basic dXNlcjpzZWNyZXQ=":
                return self.reply(200, b"welcome", [], send_body)
            return self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="test"')], send_body)
        if path == "/to-http":
            return self.reply(302, b"", [("Location", "http://127.0.0.1:9/hello")], send_body)
        return self.reply(404, b"not here", [], send_body)

    def do_GET(self):
        self.route(True)

    def do_HEAD(self):
        self.route(False)

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        if urlparse(self.path).path == "/echo":
            return self.reply(200, body, [("X-Method", "POST")])
        return self.reply(404, b"not here")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) >= 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[1], sys.argv[2])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
