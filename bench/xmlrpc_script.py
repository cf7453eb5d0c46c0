#!/usr/bin/env python3
"""What a short script does with the standard library: one xmlrpc.client
ServerProxy per engine, one thread per engine, every blog pinged in turn.
The benchmark runs it beside Pingtide. Exit 0 when every ping was accepted.

    xmlrpc_script.py --blogs N [--ca FILE] ENGINE_URL...
"""
import argparse
import ssl
import sys
import threading
import xmlrpc.client


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--blogs", type=int, required=True)
    parser.add_argument("--ca", help="trust this CA for https engines")
    parser.add_argument("engines", nargs="+")
    args = parser.parse_args()
    context = ssl.create_default_context(cafile=args.ca) if args.ca else None
    accepted = []

    def lane(url):
        proxy = xmlrpc.client.ServerProxy(url, context=context)
        count = 0
        for b in range(1, args.blogs + 1):
            try:
                reply = proxy.weblogUpdates.ping(f"Blog {b}", f"http://blog{b}.example/")
            except (OSError, xmlrpc.client.Error) as error:
                print(f"{url}: {error}", file=sys.stderr)
                continue
            if isinstance(reply, dict) and not reply.get("flerror"):
                count += 1
        accepted.append(count)

    threads = [threading.Thread(target=lane, args=(url,)) for url in args.engines]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return 0 if sum(accepted) == args.blogs * len(args.engines) else 1


if __name__ == "__main__":
    sys.exit(main())
