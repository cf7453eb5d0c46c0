"""Shared start-up for the test peers: bind 127.0.0.1 on a free port,
optionally wrap the socket in TLS, print "PORT <n>" and serve until killed."""
import argparse
import http.server
import signal
import socketserver
import ssl
import sys


def base_args(description):
    parser = argparse.ArgumentParser(description=description)
    parser.add_argument("--tls", metavar="DIR",
                        help="serve https with DIR/cert.pem and DIR/key.pem")
    return parser


def record(line):
    """One line of record for the test that started this peer."""
    sys.stdout.write(line.replace("\n", "\\n") + "\n")
    sys.stdout.flush()


def wrap_tls(server, tls_dir):
    if not tls_dir:
        return
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(tls_dir + "/cert.pem", tls_dir + "/key.pem")
    server.socket = ctx.wrap_socket(server.socket, server_side=True)


def announce_and_serve(server, more_ports=()):
    """server: a socketserver bound to ("127.0.0.1", 0); more_ports: those of
    further servers already serving, announced on the same line."""
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    record("PORT " + " ".join(str(p) for p in [server.server_address[1], *more_ports]))
    try:
        server.serve_forever()
    finally:
        server.server_close()


class HttpServer(socketserver.ThreadingMixIn, http.server.HTTPServer):
    """An HTTP peer that answers each connection on its own thread."""
    daemon_threads = True


def serve_http(handler, description):
    """The whole start-up of an HTTP peer that takes no options but --tls."""
    args = base_args(description).parse_args()
    server = HttpServer(("127.0.0.1", 0), handler)
    wrap_tls(server, args.tls)
    announce_and_serve(server)
