"""A blog search engine on xmlrpc.server that answers weblogUpdates.ping.

Every request is recorded as one JSON line before it is answered:
  {"method_line": "POST /RPC2 HTTP/1.0", "path": "/RPC2",
   "headers": [["Host", "..."], ...],   # in the order they arrived
   "body": "...",                        # the raw body (latin-1)
   "params": ["title", "url"],           # as the engine decoded them, or null
   "port": 41234,                        # the port the request came in on
   "concurrent": 1,                      # requests on this port not yet answered, this one included
   "all_concurrent": 1}                  # the same over every port of this peer

The answer depends on the request path (any part of it) or on the blog title:
  "refuse"  -> {flerror: True,  message: "Blog not allowed"}
  "fault"   -> Fault 32 "No such blog"
  "slow"    -> sleeps --slow-seconds (default 30), or N for a path ".../slow/N",
               then accepts
  "http500" -> HTTP status 500
  "throttle" -> HTTP status 429; ".../throttle/VALUE" sends "Retry-After: VALUE"
               (VALUE percent-decoded, so an HTTP date fits in a path)
  otherwise -> {flerror: False, message: "Thanks for the ping."}
weblogUpdates.extendedPing (four strings) answers Fault 33 "No extended
pings" when the path holds "noextended", and as weblogUpdates.ping otherwise.
Any path is served. --tls DIR serves https. --latency S: every answer waits S
seconds first. --ports N: N engines on N ports (first line "PORT p1 p2 ...").
--quiet: no record lines.
"""
import io
import json
import socketserver
import threading
import time
import urllib.parse
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

import peerlib

current = threading.local()
options = None
lock = threading.Lock()
unanswered = {}  # port -> requests read and not yet answered


def arrive(port):
    with lock:
        unanswered[port] = unanswered.get(port, 0) + 1
        return unanswered[port], sum(unanswered.values())


def leave():
    """Called just before the answer goes out, so a client that waits for it
    can never be counted twice."""
    if getattr(current, "port", None) is not None:
        with lock:
            unanswered[current.port] -= 1
        current.port = None


class RecordingHandler(SimpleXMLRPCRequestHandler):
    rpc_paths = ()  # every path is an XML-RPC path

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length)
        try:
            params, _ = xmlrpc.client.loads(body)
            params = list(params)
        except Exception:
            params = None
        port = self.server.server_address[1]
        concurrent, all_concurrent = arrive(port)
        current.port = port
        if not options.quiet:
            record = json.dumps({
                "method_line": self.requestline,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body": body.decode("latin-1"),
                "params": params,
                "port": port,
                "concurrent": concurrent,
                "all_concurrent": all_concurrent,
            })
            with lock:
                peerlib.record(record)
        current.path = self.path
        if "http500" in self.path:
            leave()
            self.send_error(500, "Internal error")
            return
        if "throttle" in self.path:
            leave()
            parts = self.path.split("/")
            after = parts.index("throttle") + 1 if "throttle" in parts else len(parts)
            text = b"Too many pings"
            self.send_response(429)
            if after < len(parts) and parts[after]:
                self.send_header("Retry-After", urllib.parse.unquote(parts[after]))
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(text)))
            self.end_headers()
            self.wfile.write(text)
            return
        self.rfile = io.BytesIO(body)
        try:
            super().do_POST()
        finally:
            leave()

    def log_message(self, *args):
        pass


class Engine(socketserver.ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True


def ping(title, url):
    path = getattr(current, "path", "")
    for word in ("refuse", "fault", "slow"):
        if word in path or word in title:
            mode = word
            break
    else:
        mode = "accept"
    if mode == "refuse":
        leave()
        return {"flerror": True, "message": "Blog not allowed"}
    if mode == "fault":
        leave()
        raise xmlrpc.client.Fault(32, "No such blog")
    if mode == "slow":
        seconds = options.slow_seconds
        parts = path.rstrip("/").split("/")
        if "slow" in parts and parts.index("slow") + 1 < len(parts):
            seconds = float(parts[parts.index("slow") + 1])
        time.sleep(seconds)
    elif options.latency > 0:
        time.sleep(options.latency)
    leave()
    return {"flerror": False, "message": "Thanks for the ping."}


def extended_ping(title, url, check_url, feed):
    if "noextended" in getattr(current, "path", ""):
        leave()
        raise xmlrpc.client.Fault(33, "No extended pings")
    return ping(title, url)


def main():
    global options
    parser = peerlib.base_args(__doc__.splitlines()[0])
    parser.add_argument("--slow-seconds", type=float, default=30.0)
    parser.add_argument("--latency", type=float, default=0.0)
    parser.add_argument("--ports", type=int, default=1)
    parser.add_argument("--quiet", action="store_true")
    options = parser.parse_args()
    servers = []
    for _ in range(max(1, options.ports)):
        server = Engine(("127.0.0.1", 0), requestHandler=RecordingHandler,
                        logRequests=False, allow_none=True)
        server.register_function(ping, "weblogUpdates.ping")
        server.register_function(extended_ping, "weblogUpdates.extendedPing")
        peerlib.wrap_tls(server, options.tls)
        servers.append(server)
    if len(servers) == 1:
        peerlib.announce_and_serve(servers[0])
        return
    for server in servers[1:]:
        threading.Thread(target=server.serve_forever, daemon=True).start()
    peerlib.announce_and_serve(servers[0], [s.server_address[1] for s in servers[1:]])


if __name__ == "__main__":
    main()
