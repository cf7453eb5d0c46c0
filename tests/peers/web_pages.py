"""Blog pages for title look-ups and imports. Records "GET <path>" per request.

/plain, /upper, /multiline, /entities, /spaces, /notitle: pages with (or
without) a title; /blog/<name>: a page titled "Blog <name>"; /redirect1 leads
to /plain through one redirect, /redirect6 through six; /missing answers 404
with a titled page; /slow sends its page a few bytes at a time, slowly;
/slow-noted does the same and records "SENT /slow-noted <n>" once its n-th
byte has gone out. /charset/<name>: titles in
other encodings, declared in the HTTP header, in a <meta> or not at all.
/large: a titled page of 2 MiB; /large-late: 2 MiB whose title starts just
before the first MiB ends and closes after it; /entities-named: a title with
named references.
/feed/<name>: pages that name their feed in a <link rel="alternate">; /feed/moved
redirects to /feed/sub/page, whose feed address is relative to where it ended."""
import http.server
import time

import peerlib

PAGES = {
    "/plain": b"<html><head><title>Plain Title</title></head><body>x</body></html>\r\n",
    "/upper": b"<HTML><HEAD><TITLE>Upper Case Title</TITLE></HEAD></HTML>\r\n",
    "/multiline": b"<html><head>\r\n<title>First line\r\nsecond line\r\n</title>\r\n</head></html>\r\n",
    "/entities": b"<title>Tom &amp; Jerry &lt;3 &quot;caf&#233;&quot; &#x263A;</title>\n",
    "/spaces": b"<title>   Spaced out  </title>\n",
    "/notitle": b"<html><head></head><body>No title here</body></html>\n",
    "/entities-named": b"<title>Caf&eacute;&nbsp;&raquo; Tom&rsquo;s &copy 2026&hellip;</title>\n",
    "/large": b"<html><head><title>Large Page</title></head><body>" + b"x" * (2 * 1024 * 1024) + b"</body></html>",
    "/large-late": b" " * (1024 * 1024 - 10) + b"<title>Too Late</title>" + b"x" * (1024 * 1024),
    "/feed/relative": b'<html><head><title>Feed Blog</title><link rel="stylesheet" href="/s.css">'
                      b'<link rel="Home Alternate" type="Application/RSS+XML; charset=utf-8"'
                      b' href="feed.xml?a=1&amp;copy=2"></head></html>\r\n',
    "/feed/sub/page": b"<title>Moved</title><link type=application/atom+xml rel=alternate href=atom>\n",
    "/feed/none": b'<title>No Feed</title><link rel="alternate" type="text/html" href="/other">\n',
    # One attribute of most of the first MiB before the link.
    "/feed/huge-attribute": b'<title>Huge</title><meta content="' + b"x" * (900 * 1024) + b'">'
                            b'<link rel="alternate" type="application/rss+xml" href="/huge.xml">\n',
    # A tag that never ends: its quote stays open to the end of the page.
    "/feed/unterminated": b'<title>Open</title><link rel="alternate" type="application/rss+xml" href="/never.xml'
                          + b"y" * (100 * 1024),
}

# path: (Content-Type, body)
CHARSET_PAGES = {
    "/charset/header-latin1": ("text/html; charset=ISO-8859-1", b"<title>Caf\xe9 &#233;</title>\n"),
    "/charset/meta-latin1": ("text/html", b'<head><meta charset="iso-8859-1"><title>Caf\xe9</title>\n'),
    "/charset/http-equiv-1252": (
        "text/html",
        b'<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">\n'
        b"<title>\x93Caf\xe9\x94</title>\n"),
    "/charset/undeclared-latin1": ("text/html", b"<title>Caf\xe9</title>\n"),
    "/charset/undeclared-utf8": ("text/html", b"<title>Caf\xc3\xa9</title>\n"),
    "/charset/header-koi8": ("text/html; charset=KOI8-R", b"<title>\xf0\xd2\xc9\xd7\xc5\xd4</title>\n"),
    # A UTF-16 label on bytes that are no UTF-16 (no byte order mark, no zero
    # bytes) is a wrong label.
    "/charset/header-utf16-ascii": ("text/html; charset=utf-16", b"<title>Plain ASCII</title>\n"),
    "/charset/meta-utf16-ascii": ("text/html", b'<meta charset="UTF-16LE"><title>Caf\xc3\xa9</title>\n'),
    # The header wins over the page's own claim.
    "/charset/header-over-meta": ("text/html;charset=\"utf-8\"",
                                  b'<meta charset="koi8-r"><title>Caf\xc3\xa9</title>\n'),
}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def send_page(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, target):
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        path = self.path
        peerlib.record("GET " + path)
        if path in PAGES:
            self.send_page(200, PAGES[path])
        elif path in CHARSET_PAGES:
            ctype, body = CHARSET_PAGES[path]
            self.send_response(200)
            self.send_header("Content-Type", ctype)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif path.startswith("/blog/"):
            name = path[len("/blog/"):]
            self.send_page(200, ("<title>Blog %s</title>\n" % name).encode())
        elif path == "/feed/moved":
            self.redirect("/feed/sub/page")
        elif path == "/redirect1":
            self.redirect("/plain")
        elif path == "/redirect6":
            self.redirect("/hop/5")
        elif path.startswith("/hop/"):
            left = int(path[len("/hop/"):])
            self.redirect("/plain" if left <= 1 else "/hop/%d" % (left - 1))
        elif path == "/missing":
            self.send_page(404, b"<title>Not Found</title>\n")
        elif path in ("/slow", "/slow-noted"):
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            try:
                for n in range(1, 121):
                    self.wfile.write(b" ")
                    self.wfile.flush()
                    if path == "/slow-noted":
                        peerlib.record("SENT %s %d" % (path, n))
                    time.sleep(0.5)
                self.wfile.write(b"<title>Slow Title</title>\n")
            except OSError:
                pass
        else:
            self.send_page(404, b"no such page\n")


def main():
    peerlib.serve_http(Handler, __doc__)


if __name__ == "__main__":
    main()
