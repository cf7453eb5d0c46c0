"""A blog search engine on xmlrpc.server that answers weblogUpdates.ping.

Every request is recorded as one JSON line before it is answered:
  {"method_line": "POST /RPC2 HTTP/1.0", "path": "/RPC2",
   "headers": [["Host", "..."], ...],   # in the order they arrived
   "body": "...",                        # the raw body (latin-1)
   "params": ["title", "url"]}           # as the engine decoded them, or null

The answer depends on the request path (any part of it) or on the blog title:
  "refuse"  -> {flerror: True,  message: "Blog not allowed"}
  "fault"   -> Fault 32 "No such blog"
  "slow"    -> sleeps --slow-seconds (default 30), or N for a path ".../slow/N",
               then accepts
  otherwise -> {flerror: False, message: "Thanks for the ping."}
Any path is served. --tls DIR serves https.
"""
import io
import json
import socketserver
import threading
import time
import xmlrpc.client
from xmlrpc.server import SimpleXMLRPCRequestHandler, SimpleXMLRPCServer

import peerlib

current = threading.local()
options = None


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
        peerlib.record(json.dumps({
            "method_line": self.requestline,
            "path": self.path,
            "headers": [[k, v] for k, v in self.headers.items()],
            "body": body.decode("latin-1"),
            "params": params,
        }))
        current.path = self.path
        self.rfile = io.BytesIO(body)
        super().do_POST()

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
        return {"flerror": True, "message": "Blog not allowed"}
    if mode == "fault":
        raise xmlrpc.client.Fault(32, "No such blog")
    if mode == "slow":
        seconds = options.slow_seconds
        parts = path.rstrip("/").split("/")
        if "slow" in parts and parts.index("slow") + 1 < len(parts):
            seconds = float(parts[parts.index("slow") + 1])
        time.sleep(seconds)
    return {"flerror": False, "message": "Thanks for the ping."}


def main():
    global options
    parser = peerlib.base_args(__doc__.splitlines()[0])
    parser.add_argument("--slow-seconds", type=float, default=30.0)
    options = parser.parse_args()
    server = Engine(("127.0.0.1", 0), requestHandler=RecordingHandler,
                    logRequests=False, allow_none=True)
    server.register_function(ping, "weblogUpdates.ping")
    peerlib.wrap_tls(server, options.tls)
    peerlib.announce_and_serve(server)


if __name__ == "__main__":
    main()
