"""A raw HTTP server that misbehaves in one way per request. The way is the
request path's first segment ("/trickle", "/addfeed/search4rss/ping"), so one
server serves every case of a suite; --mode fixes one way for every path:
  refused   (--mode only) prints a PORT that nothing listens on
  reset     reads the request, sends part of a reply, then resets the connection
  hang      accepts and reads the request, never answers
  404html   status 404 with an XHTML error page (it has an XML declaration)
  429       status 429 with a short text body
  zerobyte  a body with a zero byte in it: "before\\0after"
  big6000   a body of 6000 characters, digits 0-9 over and over
  nolength  a body without Content-Length, ended by closing the connection
  addfeed   a page with "Add Your Feed" in the middle of it
  empty     status 200 with an empty body
  huge      a body of 3 MiB of "x"
  trickle   status 200, then one byte of body every 0.2 s, without end
  garbage   a status line that is not HTTP's, then a body
  nothttp   a greeting line of some other protocol, no HTTP at all
  bigheader a status line, then one header line of 8 MiB
  noflerror    an XML-RPC struct reply without flerror: "Ping rejected: spam"
  arrayflerror an XML-RPC struct reply whose flerror is an array holding 1
  deepreply    an XML-RPC reply nested 100,000 levels deep
Each request is recorded as "REQUEST <request line>" before it is answered.
A path that names no way is answered with status 404.
"""
import signal
import socket
import socketserver
import struct
import sys
import time

import peerlib

XHTML_404 = (
    '<?xml version="1.0" encoding="UTF-8"?>\n'
    '<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" '
    '"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">\n'
    '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>404 Not Found</title></head>\n'
    '<body><h1>Not Found</h1><p>The requested URL was not found on this server.</p></body></html>\n'
)
ADD_FEED = "<html><body>Welcome to the directory. Add Your Feed here.</body></html>"
BIG = ("0123456789" * 600)


def struct_reply(members):
    return ('<?xml version="1.0"?>\n<methodResponse><params><param><value><struct>%s'
            '</struct></value></param></params></methodResponse>\n' % members).encode()


SPAM = "<member><name>message</name><value><string>Ping rejected: spam</string></value></member>"
XMLRPC_REPLIES = {
    "noflerror": struct_reply(SPAM),
    "arrayflerror": struct_reply(
        "<member><name>flerror</name><value><array><data><value><int>1</int></value></data></array>"
        "</value></member>" + SPAM),
    "deepreply": struct_reply(
        "<member><name>flerror</name><value><boolean>0</boolean></value></member>"
        "<member><name>extra</name><value>" + "<a>" * 100000 + "</a>" * 100000 + "</value></member>" + SPAM),
}
MODES = ["reset", "hang", "404html", "429", "zerobyte", "big6000", "nolength", "addfeed", "empty",
         "huge", "trickle", "garbage", "nothttp", "bigheader"] + list(XMLRPC_REPLIES)


def reply(status, body, length=True):
    head = "HTTP/1.0 %s\r\nContent-Type: text/html\r\n" % status
    if length:
        head += "Content-Length: %d\r\n" % len(body)
    return head.encode("latin-1") + b"\r\n" + body


class Handler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = b""
        while b"\r\n\r\n" not in data:
            chunk = self.request.recv(4096)
            if not chunk:
                return ""
            data += chunk
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip())
        while len(body) < length:
            chunk = self.request.recv(4096)
            if not chunk:
                break
            body += chunk
        line = head.split(b"\r\n")[0].decode("latin-1")
        peerlib.record("REQUEST " + line)
        return line

    def handle(self):
        line = self.read_request()
        mode = self.server.mode
        if mode is None:
            parts = line.split(" ")
            path = parts[1] if len(parts) > 1 else ""
            mode = path.lstrip("/").split("/")[0].split("?")[0]
        sock = self.request
        if mode not in MODES:
            sock.sendall(reply("404 Not Found", b"no such way to misbehave"))
        elif mode == "reset":
            # Promises 1000 bytes, sends 7.
            sock.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: 1000\r\n\r\npartial")
            time.sleep(0.5)  # let the client read the part first
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            sock.close()
        elif mode == "hang":
            while True:
                time.sleep(60)
        elif mode == "404html":
            sock.sendall(reply("404 Not Found", XHTML_404.encode()))
        elif mode == "429":
            sock.sendall(reply("429 Too Many Requests", b"Slow down"))
        elif mode == "zerobyte":
            sock.sendall(reply("200 OK", b"before\0after"))
        elif mode == "big6000":
            sock.sendall(reply("200 OK", BIG.encode()))
        elif mode == "nolength":
            sock.sendall(reply("200 OK", b"<reply>no length given</reply>", length=False))
        elif mode == "addfeed":
            sock.sendall(reply("200 OK", ADD_FEED.encode()))
        elif mode == "empty":
            sock.sendall(reply("200 OK", b""))
        elif mode == "huge":
            sock.sendall(reply("200 OK", b"x" * (3 * 1024 * 1024)))
        elif mode == "trickle":
            try:
                sock.sendall(reply("200 OK", b"", length=False))
                while True:
                    sock.sendall(b"x")
                    time.sleep(0.2)
            except OSError:
                pass
        elif mode == "garbage":
            sock.sendall(b"SPLORK 200 WIBBLE\r\nContent-Length: 5\r\n\r\nhello")
        elif mode == "nothttp":
            sock.sendall(b"+OK POP3 server ready\r\n")
        elif mode in XMLRPC_REPLIES:
            sock.sendall(reply("200 OK", XMLRPC_REPLIES[mode]))
        elif mode == "bigheader":
            try:
                sock.sendall(b"HTTP/1.1 200 OK\r\nX-Filler: " + b"a" * (8 * 1024 * 1024) + b"\r\n\r\nbody")
            except OSError:
                pass  # the client gave up reading, as it should


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = peerlib.base_args(__doc__.splitlines()[0])
    parser.add_argument("--mode", choices=["refused"] + MODES,
                        help="one way for every request instead of the path's")
    options = parser.parse_args()
    if options.mode == "refused":
        probe = socket.socket()
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
        probe.close()
        signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
        peerlib.record("PORT %d" % port)
        while True:
            time.sleep(60)
    server = Server(("127.0.0.1", 0), Handler)
    server.mode = options.mode
    peerlib.wrap_tls(server, options.tls)
    peerlib.announce_and_serve(server)


if __name__ == "__main__":
    main()
