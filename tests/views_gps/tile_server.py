#!/usr/bin/env python3
# Map tiles on loopback for the map tests: /Z/X/Y.png answers a small PNG,
# except tile 1/0/0 (404) and 1/1/0 (a body that is no picture). /count tells
# how many tile requests came. Prints its port on the first line.
import http.server
import struct
import sys
import threading
import zlib

count = 0
lock = threading.Lock()


def png(r, g, b):
    raw = b''.join(b'\x00' + bytes([r, g, b]) * 256 for _ in range(256))
    def chunk(kind, data):
        c = struct.pack('>I', len(data)) + kind + data
        return c + struct.pack('>I', zlib.crc32(kind + data) & 0xffffffff)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 256, 256, 8, 2, 0, 0, 0)) +
            chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))


TILE = png(180, 210, 180)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        global count
        if self.path == '/count':
            body = str(count).encode()
            self.send_response(200)
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        with lock:
            count += 1
        parts = self.path.strip('/').split('/')
        if parts == ['1', '0', '0.png']:
            self.send_response(404)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        body = b'<html>not a tile</html>' if parts == ['1', '1', '0.png'] else TILE
        self.send_response(200)
        self.send_header('Content-Type', 'image/png')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)


server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
