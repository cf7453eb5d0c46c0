"""A stand-in for the vendor's web site: upgrade pages, installers good and
bad, redirects, a password-protected page and message pages. Records
"GET <path>" for every request it answers. The upgrade pages' versions follow
the program's own, PINGTIDE_TEST_VERSION in the environment: "same" offers
it, "next" the one a hundredth up, "newer" (and any other) nine up."""
import base64
import hashlib
import http.server
import os
import urllib.parse

import peerlib

INSTALLER = b"#!/bin/sh\nexit 0\n"


def version_text(plus_hundredths):
    """The program's version moved by plus_hundredths, with two decimals."""
    major, _, fraction = os.environ["PINGTIDE_TEST_VERSION"].partition(".")
    hundredths = int(major) * 100 + int((fraction + "00")[:2]) + plus_hundredths
    return "%d.%02d" % divmod(hundredths, 100)


def upgrade_page(base, variant):
    sha = hashlib.sha256(INSTALLER).hexdigest()
    version = version_text({"same": 0, "next": 1}.get(variant, 9))
    if variant == "badsha":
        sha = "0" * 64
    lines = ["<html><body>",
             "<!-- UPGRADE Version -->", version,
             "<!-- UPGRADE Description -->",
             "Faster pings.<br>", "Fewer clicks.",
             "<!-- END UPGRADE Description -->",
             "<!-- UPGRADE Download Link -->", base + "/installer",
             "<!-- UPGRADE SHA256 -->", sha,
             "</body></html>"]
    if variant == "nomarker":
        lines = lines[:1] + lines[3:]
    return "\r\n".join(lines) + "\r\n"


NEWS = {
    "comment": "<!-- FEEDCOURIER TAGLINE -->\nRead the news\nhttps://news.example/today\n",
    "notarget": "<!-- FEEDCOURIER TAGLINE -->\nRead the news\n\n",
    "script": "<!-- FEEDCOURIER TAGLINE -->\nClick me\njavascript:alert(1)\n",
    "lower": "<!-- feedcourier tagline -->\nRead the news\nhttps://news.example/today\n",
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def base(self):
        scheme = "https" if self.server.tls else "http"
        return "%s://%s" % (scheme, self.headers.get("Host"))

    def reply(self, status, body, ctype="text/html", headers=(), length=True):
        if isinstance(body, str):
            body = body.encode("latin-1")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path, query = url.path, urllib.parse.parse_qs(url.query)
        peerlib.record("GET " + self.path)
        parts = path.strip("/").split("/")
        if path.endswith("/pingtide_upgrade.html") and len(parts) == 3 and parts[0] == "site":
            self.reply(200, upgrade_page(self.base(), parts[1]))
        elif path.endswith("/pingtide_message.html") and len(parts) == 3 and parts[0] == "news":
            if parts[1] in NEWS:
                self.reply(200, NEWS[parts[1]])
            else:
                self.reply(404, "<html>no news</html>")
        elif path == "/lines":
            self.reply(200, "first\r\n\r\nthird line\r\nlast without break", "text/plain")
        elif path == "/second":
            self.reply(200, "second page\nreached\n", "text/plain")
        elif path == "/redirect":
            self.reply(302, "moved", headers=[("Location", self.base() + "/second")])
        elif path == "/redirect-relative":
            self.reply(302, "moved", headers=[("location", query.get("to", ["/second"])[0])])
        elif path == "/redirect-twice":
            self.reply(302, "moved", headers=[("Location", self.base() + "/redirect")])
        elif path == "/redirect-to":
            self.reply(301, "moved", headers=[("Location", query["url"][0])])
        elif path == "/redirect-nowhere":
            self.reply(303, "moved")
        elif path == "/missing":
            self.reply(404, "<html>\n<body>Not here</body>\n</html>\n")
        elif path == "/missing-plain":
            self.reply(404, "no such file, sorry\n", "text/plain")
        elif path == "/auth":
            want = "Basic " + base64.b64encode(b"blogger:s3cret").decode()
            if self.headers.get("Authorization") == want:
                self.reply(200, "welcome\nin\n", "text/plain")
            else:
                self.reply(401, "<html>who are you</html>",
                           headers=[("WWW-Authenticate", 'Basic realm="vendor"')])
        elif path == "/installer":
            self.reply(200, INSTALLER, "application/octet-stream")
        elif path == "/bytes":
            size = int(query.get("n", ["5000"])[0])
            data = bytes((i % 251) + 1 for i in range(size))
            self.reply(200, data, "application/octet-stream", length=("nolength" not in query))
        elif path == "/fake-installer":
            self.reply(200, "<HTML><BODY>The file has moved</BODY></HTML>\n")
        elif path == "/late-html":
            self.reply(200, b"x" * 1500 + b"<Html>error</Html>", "application/octet-stream")
        elif path == "/broken":
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", "5000")
            self.end_headers()
            self.wfile.write(b"y" * 1500)
            self.wfile.flush()
            self.close_connection = True
        else:
            self.reply(404, "unknown", "text/plain")


def main():
    global INSTALLER
    parser = peerlib.base_args(__doc__)
    parser.add_argument("--installer", help="file served as /installer")
    args = parser.parse_args()
    if args.installer:
        with open(args.installer, "rb") as f:
            INSTALLER = f.read()
    server = peerlib.HttpServer(("127.0.0.1", 0), Handler)
    server.tls = bool(args.tls)
    peerlib.wrap_tls(server, args.tls)
    peerlib.announce_and_serve(server)


if __name__ == "__main__":
    main()
