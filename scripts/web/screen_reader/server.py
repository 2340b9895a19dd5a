"""The test server: serves the site on 127.0.0.1, and under /slow/ the same site whose drill
code comes six seconds late; takes the page's reports of what it shows, and keeps the latest of
each page address as a JSON file in the reports folder ("root" for /, "slow" for /slow/)."""
import functools
import http.server
import json
import os
import pathlib
import threading
import time

SLOW_CODE_S = 6


class _Handler(http.server.SimpleHTTPRequestHandler):
    reports = None  # set by serve()
    latest = {}
    lock = threading.Lock()

    def translate_path(self, path):
        if path.startswith("/slow/"):
            path = path[len("/slow"):]
            if path.startswith("/drill.wasm"):
                time.sleep(SLOW_CODE_S)
        return super().translate_path(path)

    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        name = self.path.removeprefix("/report").strip("/").replace("/", "_") or "root"
        report = json.loads(body)
        order = (report["load"], report["count"])
        with self.lock:
            if order > self.latest.get(name, (0, 0)):
                self.latest[name] = order
                path = self.reports / name
                path.with_suffix(".new").write_bytes(body)
                os.replace(path.with_suffix(".new"), path)
        self.send_response(204)
        self.end_headers()

    def log_message(self, fmt, *args):
        pass


def serve(site, reports):
    """Serves `site` in a thread of its own; returns the server, whose port is server_port."""
    handler = type("Handler", (_Handler,), {"reports": pathlib.Path(reports)})
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             functools.partial(handler, directory=str(site)))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server

