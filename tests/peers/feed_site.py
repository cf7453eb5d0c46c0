"""Blogs with feeds for news checks. Records "GET <path> inm=<If-None-Match>
ims=<If-Modified-Since>" per request ("-" for a header not sent).

/rss/<name>, /atom/<name>, /rdf/<name>: the items of feed <name> as RSS 2.0,
Atom or RSS 1.0, newest first, with an ETag and a Last-Modified that change
with the feed; a conditional request that matches gets 304.
/moved/<kind>/<name> redirects to /<kind>/<name>.
/control/add/<name>?id=ID&link=LINK puts a new item in front of feed <name>.
/page/<how>/<name>: a blog page without a feed whose body changes with
/control/bump/<name>; <how> is "etag" (an ETag only), "lm" (a Last-Modified
only) or "plain" (neither).
POST /hub/<name> (a WebSub hub) answers 202, or 503 while
/control/fail/<name> holds (until /control/mend/<name>); any other POST 200.
Bad feeds: /bad/notxml, /bad/html (XML of another kind), /bad/many (100,000
items), /bad/file-redirect (a redirect to file://), /bad/endless (a body
that never ends)."""
import email.utils
import http.server
import threading
import urllib.parse

import peerlib

LOCK = threading.Lock()
FEEDS = {}     # name: [(id, link)], newest first
FAILING = set()  # hubs that answer 503
VERSIONS = {}  # name: int


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def render(kind, items):
    if kind == "rss":
        body = "".join("<item><title>t</title><link>%s</link><guid>%s</guid></item>" % (esc(l), esc(i))
                       for i, l in items)
        return '<?xml version="1.0"?><rss version="2.0"><channel><title>Blog</title>%s</channel></rss>' % body
    if kind == "atom":
        body = "".join('<entry><id>%s</id><link rel="alternate" href="%s"/></entry>' % (esc(i), esc(l))
                       for i, l in items)
        return '<?xml version="1.0"?><feed xmlns="http://www.w3.org/2005/Atom"><title>Blog</title>%s</feed>' % body
    body = "".join('<item rdf:about="%s"><link>%s</link></item>' % (esc(i), esc(l)) for i, l in items)
    return ('<?xml version="1.0"?><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"'
            ' xmlns="http://purl.org/rss/1.0/"><channel/>%s</rdf:RDF>' % body)


def version(name):
    return VERSIONS.setdefault(name, 1)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, headers=()):
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        if status != 304:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if status != 304:
            try:
                self.wfile.write(body)
            except OSError:
                pass  # the client stopped at its size cap

    def validated(self, name, etag, lm):
        """Answers 304 when the request's validators match; the headers otherwise."""
        inm = self.headers.get("If-None-Match")
        ims = self.headers.get("If-Modified-Since")
        if (inm is not None or ims is not None) and (inm is None or inm == etag) and (ims is None or ims == lm):
            self.send_body(304, b"", [("ETag", etag)] if etag else [])
            return None
        return [h for h in (("ETag", etag), ("Last-Modified", lm)) if h[1]]

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        self.rfile.read(length)
        peerlib.record("POST " + self.path)
        parts = self.path.split("/")
        if len(parts) == 3 and parts[1] == "hub":
            with LOCK:
                failing = parts[2] in FAILING
            self.send_body(503 if failing else 202, b"busy" if failing else b"")
        else:
            self.send_body(200, b"ok")

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        path = url.path
        peerlib.record("GET %s inm=%s ims=%s" % (path, self.headers.get("If-None-Match", "-"),
                                                  self.headers.get("If-Modified-Since", "-")))
        parts = path.split("/")
        with LOCK:
            if path.startswith("/control/") and len(parts) == 4:
                name = parts[3]
                query = dict(urllib.parse.parse_qsl(url.query))
                if parts[2] == "add":
                    FEEDS.setdefault(name, []).insert(0, (query["id"], query.get("link", "")))
                elif parts[2] == "fail":
                    FAILING.add(name)
                elif parts[2] == "mend":
                    FAILING.discard(name)
                VERSIONS[name] = version(name) + 1
                self.send_body(200, b"ok")
            elif parts[1] in ("rss", "atom", "rdf") and len(parts) == 3:
                name = parts[2]
                v = version(name)
                etag = '"%s-%d"' % (name, v)
                lm = email.utils.formatdate(1700000000 + v * 60, usegmt=True)
                headers = self.validated(name, etag, lm)
                if headers is not None:
                    body = render(parts[1], FEEDS.get(name, [])).encode()
                    self.send_body(200, body, [("Content-Type", "application/xml")] + headers)
            elif parts[1] == "moved" and len(parts) == 4:
                self.send_response(302)
                self.send_header("Location", "/%s/%s" % (parts[2], parts[3]))
                self.end_headers()
            elif parts[1] == "page" and len(parts) == 4:
                how, name = parts[2], parts[3]
                v = version(name)
                etag = '"p%d"' % v if how == "etag" else ""
                lm = email.utils.formatdate(1700000000 + v * 60, usegmt=True) if how == "lm" else ""
                headers = self.validated(name, etag, lm) if how != "plain" else []
                if headers is not None:
                    self.send_body(200, b"<title>Blog</title>version %d\n" % v, headers)
            else:
                self.bad(path)

    def bad(self, path):
        if path == "/bad/notxml":
            self.send_body(200, b"this is { not XML")
        elif path == "/bad/html":
            self.send_body(200, b"<html><head><title>Blog</title></head><body/></html>")
        elif path == "/bad/many":
            items = "".join("<item><guid>%d</guid></item>" % i for i in range(100000))
            self.send_body(200, ("<rss><channel>%s</channel></rss>" % items).encode())
        elif path == "/bad/file-redirect":
            self.send_response(302)
            self.send_header("Location", "file:///etc/passwd")
            self.end_headers()
        elif path == "/bad/endless":
            self.send_response(200)
            self.end_headers()
            try:
                self.wfile.write(b"<rss><channel>")
                while True:
                    self.wfile.write(b"<item><guid>x</guid></item>" * 1000)
            except OSError:
                pass
        else:
            self.send_body(404, b"no such page\n")


def main():
    peerlib.serve_http(Handler, __doc__)


if __name__ == "__main__":
    main()
