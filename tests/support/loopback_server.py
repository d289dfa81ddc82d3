"""Loopback servers for the tests of URL reading: http, https (self-signed) and ftp on
127.0.0.1, serving one folder. Prints the port, then serves until its stdin closes.

    loopback_server.py http|https|ftp FOLDER

HTTP paths besides the folder's files: /to-file (302 to file:///etc/hostname), /loop (302 to
itself), /to/<name> (302 to /<name>), /stall (announces 100 bytes, sends 10, then waits).
"""
import logging
import os
import ssl
import subprocess
import sys
import threading
import time
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

mode, root = sys.argv[1], sys.argv[2]


def exit_when_stdin_closes():
    sys.stdin.buffer.read()
    os._exit(0)


class Handler(SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=root, **kwargs)

    def log_message(self, *args):
        pass

    def redirect(self, target):
        self.send_response(302)
        self.send_header("Location", target)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        if self.path == "/to-file":
            return self.redirect("file:///etc/hostname")
        if self.path == "/loop":
            return self.redirect("/loop")
        if self.path.startswith("/to/"):
            return self.redirect(self.path[3:])
        if self.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x" * 10)
            self.wfile.flush()
            time.sleep(20)
            return None
        return super().do_GET()


def main():
    if mode == "ftp":
        from pyftpdlib.authorizers import DummyAuthorizer
        from pyftpdlib.handlers import FTPHandler
        from pyftpdlib.servers import FTPServer
        logging.getLogger("pyftpdlib").addHandler(logging.NullHandler())
        logging.getLogger("pyftpdlib").setLevel(logging.ERROR)
        authorizer = DummyAuthorizer()
        authorizer.add_anonymous(root)
        FTPHandler.authorizer = authorizer
        server = FTPServer(("127.0.0.1", 0), FTPHandler)
        port = server.socket.getsockname()[1]
        serve = lambda: server.serve_forever(handle_exit=False)
    else:
        server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        server.daemon_threads = True
        if mode == "https":
            key, cert = os.path.join(root, "key.pem"), os.path.join(root, "cert.pem")
            subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                            "-keyout", key, "-out", cert, "-subj", "/CN=127.0.0.1",
                            "-days", "2"], check=True, capture_output=True)
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(cert, key)
            server.socket = context.wrap_socket(server.socket, server_side=True)
        port = server.server_address[1]
        serve = server.serve_forever
    threading.Thread(target=exit_when_stdin_closes, daemon=True).start()
    print(port, flush=True)
    serve()


main()
