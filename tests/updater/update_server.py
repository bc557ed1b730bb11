"""A small HTTPS update server for loader's tests, on 127.0.0.1 only.

Serves the files of --root under /korvane/update/. Beside a served file, "NAME.redirect" holds an
address that the request is sent on to (302), and "NAME.halfway" makes the server announce the
whole length but close the connection after half of the body. Every request line is appended to
--log. The chosen port is printed on the first line of standard output.
"""

import argparse
import http.server
import os
import ssl
import sys
import urllib.parse

PREFIX = "/korvane/update/"
# What a web server sends with a 404: a page of its own, longer than a small file.
NOT_FOUND_PAGE = (b"<!DOCTYPE html>\n<html><head><title>404 Not Found</title></head>\n"
                  b"<body><h1>Not Found</h1><p>The requested URL was not found on this "
                  b"server.</p></body></html>\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_GET(self):
            with open(args.log, "a", encoding="utf-8") as log:
                log.write(self.path + "\n")
            path = urllib.parse.urlsplit(self.path).path
            if not path.startswith(PREFIX):
                return self.answer(404, b"")
            name = os.path.join(args.root, urllib.parse.unquote(path[len(PREFIX):]))
            if os.path.isfile(name + ".redirect"):
                with open(name + ".redirect", encoding="utf-8") as target:
                    self.send_response(302)
                    self.send_header("Location", target.read().strip())
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                return None
            if not os.path.isfile(name):
                return self.answer(404, NOT_FOUND_PAGE)
            with open(name, "rb") as served:
                body = served.read()
            if os.path.isfile(name + ".halfway"):
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                return None
            return self.answer(200, body)

        def answer(self, status, body):
            self.send_response(status)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return None

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    sys.stdout.close()
    server.serve_forever()


if __name__ == "__main__":
    main()
