# A small HTTPS file server for the updater tests: serves one folder on 127.0.0.1 and prints its port.
#   /no-update         answers 204
#   /cut/NAME          announces NAME's full length, sends half of it and closes
#   NAME?nolength      sends NAME without a Content-Length
import http.server
import os
import ssl
import sys

root, cert, key = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/no-update":
            self.send_response(204)
            self.end_headers()
            return
        cut = path.startswith("/cut/")
        if cut:
            path = path[4:]
        name = os.path.join(root, path.lstrip("/"))
        if not os.path.isfile(name):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(name, "rb") as f:
            data = f.read()
        self.send_response(200)
        if query != "nolength":
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        # Several writes so the client sees several chunks.
        body = data[: len(data) // 2] if cut else data
        for at in range(0, len(body), 4096):
            self.wfile.write(body[at : at + 4096])
            self.wfile.flush()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
