#!/usr/bin/env python3
"""Local stand-in of the maker's service API for the service tests.

Usage: service_api_server.py <record file> [answer,answer,...]
Each POST takes the next answer of the list ("ok", "other", "refused",
"empty", "500"; "ok" once the list is used up) and is recorded, before the
answer goes out, as one JSON line in the record file: the path, the form
fields in their order (name, file name, value). Prints "READY <port>"."""
import json
import sys
import threading
from email import policy
from email.parser import BytesParser
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ANSWERS = {
    "ok": (200, '{"response":"OK"}\r\n'),
    "other": (200, '{"response":"ERR"}\r\n'),
    "refused": (200, '{"response":-1}\r\n'),
    "empty": (200, ""),
    "500": (500, '{"response":"OK"}\r\n'),
}

lock = threading.Lock()
record_file = sys.argv[1]
queue = [a for a in (sys.argv[2].split(",") if len(sys.argv) > 2 else []) if a]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_POST(self):
        n = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(n)
        ct = self.headers.get("Content-Type", "")
        fields = []
        if ct.startswith("multipart/form-data"):
            msg = BytesParser(policy=policy.HTTP).parsebytes(
                b"Content-Type: " + ct.encode() + b"\r\n\r\n" + body)
            for part in msg.iter_parts():
                payload = part.get_payload(decode=True) or b""
                fields.append([part.get_param("name", header="content-disposition"),
                               part.get_filename(), payload.decode("utf-8")])
        with lock:
            answer = queue.pop(0) if queue else "ok"
            with open(record_file, "a", encoding="utf-8") as f:
                f.write(json.dumps({"path": self.path, "fields": fields}, ensure_ascii=False) + "\n")
        code, text = ANSWERS[answer]
        data = text.encode("utf-8")
        self.send_response(code)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)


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
