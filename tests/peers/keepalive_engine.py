"""A raw HTTP/1.0 XML-RPC engine that keeps connections alive when asked.

It answers every POST with a weblogUpdates.ping reply whose message names the
blog URL of that request ("Thanks for the ping of <url>"), so a reply that
went to the wrong ping shows. A request with "Connection: keep-alive" gets
"Connection: keep-alive" back and the connection stays open for the next
request; otherwise it is closed after the reply.

Record lines (one per event, in order):
  ACCEPT <port> <connection number> <resumed 0|1>   a connection was accepted
  REQUEST <port> <connection number> <path>         a request was read
  EXTRA <port> <connection number>                  an unasked reply went out

The request path's first segment picks how the engine behaves:
  close     closes the connection after every reply, whatever was asked
  twice     sends a second, stale reply right behind the first, in one write
  after     sends the reply, then 0.2 s later a stale reply on the idle connection
  late      waits N seconds (".../late/N", default 2) before it answers
  otherwise keeps the connection alive as asked
--ports N: N engines on N ports. --tls DIR serves https (TLS sessions can
be resumed: "resumed" tells whether the client resumed one).
"""
import itertools
import socket
import socketserver
import threading
import time
import xmlrpc.client

import peerlib

lock = threading.Lock()
numbers = itertools.count(1)
STALE = "stale reply"


def reply_bytes(message, keep_alive):
    body = xmlrpc.client.dumps(({"flerror": False, "message": message},), methodresponse=True).encode("utf-8")
    head = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n" % len(body)
    if keep_alive:
        head += "Connection: keep-alive\r\n"
    return head.encode("latin-1") + b"\r\n" + body


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.buffer = b""
        with lock:
            self.number = next(numbers)
        self.port = self.server.server_address[1]
        resumed = int(bool(getattr(self.request, "session_reused", False)))
        peerlib.record("ACCEPT %d %d %d" % (self.port, self.number, resumed))

    def read_request(self):
        """(path, keep_alive, body) of the next request, or None at its end."""
        while b"\r\n\r\n" not in self.buffer:
            chunk = self.request.recv(65536)
            if not chunk:
                return None
            self.buffer += chunk
        head, _, rest = self.buffer.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        length, keep_alive = 0, False
        for line in lines[1:]:
            name, _, value = line.partition(":")
            name, value = name.strip().lower(), value.strip()
            if name == "content-length":
                length = int(value)
            elif name == "connection":
                keep_alive = value.lower() == "keep-alive"
        while len(rest) < length:
            chunk = self.request.recv(65536)
            if not chunk:
                return None
            rest += chunk
        body, self.buffer = rest[:length], rest[length:]
        parts = lines[0].split(" ")
        path = parts[1] if len(parts) > 1 else ""
        peerlib.record("REQUEST %d %d %s" % (self.port, self.number, path))
        return path, keep_alive, body

    def handle(self):
        try:
            self.serve()
        except (ConnectionError, OSError):
            pass

    def serve(self):
        while True:
            request = self.read_request()
            if request is None:
                return
            path, keep_alive, body = request
            segments = path.strip("/").split("/")
            mode = segments[0]
            try:
                url = str(xmlrpc.client.loads(body)[0][1])
            except Exception:
                url = "?"
            if mode == "close":
                keep_alive = False
            if mode == "late":
                seconds = float(segments[1]) if len(segments) > 1 else 2.0
                time.sleep(seconds)
            answer = reply_bytes("Thanks for the ping of " + url, keep_alive)
            if mode == "twice":
                answer += reply_bytes(STALE, keep_alive)
            self.request.sendall(answer)
            if mode == "after":
                time.sleep(0.2)
                self.request.sendall(reply_bytes(STALE, keep_alive))
                peerlib.record("EXTRA %d %d" % (self.port, self.number))
            if not keep_alive:
                return


class Engine(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = peerlib.base_args(__doc__.splitlines()[0])
    parser.add_argument("--ports", type=int, default=1)
    options = parser.parse_args()
    servers = []
    for _ in range(max(1, options.ports)):
        server = Engine(("127.0.0.1", 0), Handler)
        peerlib.wrap_tls(server, options.tls)
        servers.append(server)
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    peerlib.announce_and_serve(servers[0], [s.server_address[1] for s in servers[1:]])


if __name__ == "__main__":
    main()
