"""An https site that speaks HTTP/2 only (ALPN "h2"), where every header name
is lower case. Needs --tls. Records "GET <path> <protocol>" per request.

  /second               200, "second page\\nreached\\n"
  /redirect             302 to an absolute https URL of this site (/second)
  /redirect-relative    302 to "/second"
  /redirect-to?url=U    301 to U
"""
import socket
import ssl
import threading
import urllib.parse

import h2.config
import h2.connection
import h2.events

import peerlib


def answer(path, base):
    url = urllib.parse.urlsplit(path)
    query = urllib.parse.parse_qs(url.query)
    if url.path == "/second":
        return 200, [], b"second page\nreached\n"
    if url.path == "/redirect":
        return 302, [("location", base + "/second")], b"moved"
    if url.path == "/redirect-relative":
        return 302, [("location", "/second")], b"moved"
    if url.path == "/redirect-to":
        return 301, [("location", query["url"][0])], b"moved"
    return 404, [], b"unknown"


def serve_connection(sock, base):
    config = h2.config.H2Configuration(client_side=False, header_encoding="utf-8")
    conn = h2.connection.H2Connection(config=config)
    conn.initiate_connection()
    sock.sendall(conn.data_to_send())
    try:
        while True:
            data = sock.recv(65536)
            if not data:
                return
            for event in conn.receive_data(data):
                if isinstance(event, h2.events.RequestReceived):
                    headers = dict(event.headers)
                    path = headers.get(":path", "/")
                    peerlib.record("GET %s HTTP/2" % path)
                    status, extra, body = answer(path, base)
                    conn.send_headers(event.stream_id, [
                        (":status", str(status)),
                        ("content-type", "text/plain"),
                        ("content-length", str(len(body))),
                    ] + extra)
                    conn.send_data(event.stream_id, body, end_stream=True)
                elif isinstance(event, h2.events.ConnectionTerminated):
                    return
            out = conn.data_to_send()
            if out:
                sock.sendall(out)
    except (OSError, ssl.SSLError):
        pass
    finally:
        sock.close()


def main():
    args = peerlib.base_args(__doc__.splitlines()[0]).parse_args()
    if not args.tls:
        raise SystemExit("h2_site.py needs --tls DIR")
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(args.tls + "/cert.pem", args.tls + "/key.pem")
    ctx.set_alpn_protocols(["h2"])
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    port = listener.getsockname()[1]
    base = "https://127.0.0.1:%d" % port
    peerlib.record("PORT %d" % port)
    while True:
        raw, _ = listener.accept()
        try:
            tls = ctx.wrap_socket(raw, server_side=True)
        except (OSError, ssl.SSLError):
            raw.close()
            continue
        if tls.selected_alpn_protocol() != "h2":
            peerlib.record("NOT-H2")
            tls.close()
            continue
        threading.Thread(target=serve_connection, args=(tls, base), daemon=True).start()


if __name__ == "__main__":
    main()
