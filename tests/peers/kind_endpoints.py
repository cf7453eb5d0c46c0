"""An IndexNow endpoint, a WebSub hub and a site that serves IndexNow key files.

Every request is recorded as one JSON line before it is answered:
  {"method_line": "POST /status/202/indexnow HTTP/1.1", "path": "...",
   "headers": [["Content-Type", "..."], ...], "body": "..."}   # body as latin-1

POST (the endpoint and the hub): answers the status N of a path holding
"/status/N/" (200 otherwise) with the body "answer N\\nsecond line" (none for 204).
GET /KEY.txt (a key file): a KEY that begins with "missing" answers 404; one
that begins with "wrong" answers 200 with another key; any other answers 200
with the key between white space. Any other GET answers "page" with the
status a "/status/N/" in its path names (200 otherwise).
"""
import json
import re
import threading
from http.server import BaseHTTPRequestHandler

import peerlib

lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def record(self, body):
        with lock:
            peerlib.record(json.dumps({
                "method_line": self.requestline,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("latin-1"),
            }))

    def answer(self, status, text):
        data = b"" if status in (204, 304) else text.encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        self.record(body)
        match = re.search(r"/status/(\d{3})/", self.path)
        status = int(match.group(1)) if match else 200
        self.answer(status, "answer %d\nsecond line" % status)

    def do_GET(self):
        self.record(b"")
        match = re.fullmatch(r"/([^/]+)\.txt", self.path)
        if not match:
            status = re.search(r"/status/(\d{3})/", self.path)
            self.answer(int(status.group(1)) if status else 200, "page")
            return
        key = match.group(1)
        if key.startswith("missing"):
            self.answer(404, "no such file")
        elif key.startswith("wrong"):
            self.answer(200, "0123456789abcdef")
        else:
            self.answer(200, "  " + key + "\r\n")

    def log_message(self, *args):
        pass


def main():
    peerlib.serve_http(Handler, __doc__.splitlines()[0])


if __name__ == "__main__":
    main()
