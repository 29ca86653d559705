#!/usr/bin/env python3
"""Local HTTP server for the comm tests: an origin server that also accepts
proxy-style requests (absolute URLs), so proxy use is seen without any
traffic leaving 127.0.0.1. Every answer tells what the server saw, one
key=value per line. Prints "READY <port>" once it listens."""
import base64
import hashlib
import sys
import time
from email import policy
from email.parser import BytesParser
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qs

PROXY_USER = "puser"
PROXY_PASS = "ppass"


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def _split(self):
        proxied = self.path.startswith("http://") or self.path.startswith("https://")
        u = urlsplit(self.path)
        return proxied, u.path, parse_qs(u.query)

    def _send(self, code, lines, extra_headers=()):
        body = ("\r\n".join(lines) + "\r\n").encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        for k, v in extra_headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def _proxy_auth(self):
        h = self.headers.get("Proxy-Authorization", "")
        if h.lower().startswith("basic "):
            try:
                return base64.b64decode(h[6:]).decode("utf-8")
            except Exception:
                return "?"
        return "-"

    def do_GET(self):
        proxied, path, q = self._split()
        seen = ["proxied=%d" % int(proxied), "path=%s" % path, "proxy_auth=%s" % self._proxy_auth()]
        if path.startswith("/needauth") and proxied and self._proxy_auth() != PROXY_USER + ":" + PROXY_PASS:
            self._send(407, ["proxy auth required"], [("Proxy-Authenticate", 'Basic realm="test"')])
            return
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            self._send(code, ["status=%d" % code] + seen)
            return
        if path == "/slow":
            time.sleep(float(q.get("s", ["5"])[0]))
        self._send(200, ["OK", "Příliš žluťoučký kůň"] + seen)

    def do_POST(self):
        proxied, path, q = self._split()
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        ct = self.headers.get("Content-Type", "")
        lines = ["OK", "proxied=%d" % int(proxied), "path=%s" % path, "content_type=%s" % ct,
                 "size=%d" % len(body)]
        if path == "/slow":
            time.sleep(float(q.get("s", ["5"])[0]))
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            self._send(code, ["status=%d" % code] + lines[1:])
            return
        if ct.startswith("multipart/form-data"):
            boundary = ct.split("boundary=", 1)[1] if "boundary=" in ct else ""
            lines.append("boundary=%s" % boundary)
            lines.append("final_boundary=%d" % int(body.endswith(("--" + boundary + "--\r\n").encode())))
            msg = BytesParser(policy=policy.HTTP).parsebytes(
                b"Content-Type: " + ct.encode() + b"\r\n\r\n" + body)
            for part in msg.iter_parts():
                name = part.get_param("name", header="content-disposition")
                fn = part.get_filename() or ""
                payload = part.get_payload(decode=True) or b""
                lines.append("part=%s|%s|%s|%d|%s" % (
                    name, fn, part.get_content_type(), len(payload), hashlib.sha1(payload).hexdigest()))
                if not fn:
                    lines.append("value=%s=%s" % (name, payload.decode("utf-8")))
        elif ct.startswith("application/x-www-form-urlencoded"):
            lines.append("body=%s" % body.decode("latin-1"))
        self._send(200, lines)


def main():
    srv = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    srv.daemon_threads = True
    print("READY %d" % srv.server_address[1], flush=True)
    try:
        srv.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
