#!/usr/bin/env python3
"""Serves the built page: every file that has a gzip copy beside it (NAME.gz)
goes out compressed to browsers that accept it.

    web/serve.py [FOLDER] [--port PORT] [--host HOST]
"""

import argparse
import functools
import http.server
import os
import sys

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
}


class PageHandler(http.server.SimpleHTTPRequestHandler):
    mounts = {}  # URL prefix -> folder served under it instead

    def translate_path(self, path):
        for prefix, folder in self.mounts.items():
            if path.startswith(prefix):
                relative = path[len(prefix):].split("?", 1)[0].split("#", 1)[0].lstrip("/")
                return os.path.join(folder, os.path.normpath("/" + relative).lstrip("/"))
        return super().translate_path(path)

    def end_headers(self):
        # Built files change with every build; the browser should ask again.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        compressed = path + ".gz"
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if accepts and os.path.isfile(compressed):
            try:
                file = open(compressed, "rb")
            except OSError:
                self.send_error(404)
                return None
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(os.fstat(file.fileno()).st_size))
            self.send_header("Vary", "Accept-Encoding")
            self.end_headers()
            return file
        return super().send_head()

    def guess_type(self, path):
        return TYPES.get(os.path.splitext(path)[1], super().guess_type(path))

    def log_message(self, format, *args):
        if os.environ.get("MORVENDEL_SERVE_LOG"):
            super().log_message(format, *args)


def make_server(folder, host="127.0.0.1", port=8000, mounts=None):
    """A threading server for `folder`, and for each URL prefix in `mounts`
    the folder it names; port 0 picks a free port."""
    handler_class = type("MountedPageHandler", (PageHandler,), {"mounts": dict(mounts or {})})
    handler = functools.partial(handler_class, directory=folder)
    http.server.ThreadingHTTPServer.allow_reuse_address = True
    return http.server.ThreadingHTTPServer((host, port), handler)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default=os.path.join("build-web", "page"))
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--host", default="127.0.0.1")
    options = parser.parse_args()
    if not os.path.isfile(os.path.join(options.folder, "index.html")):
        sys.exit(f"{options.folder} holds no page: build it first (./demo.sh web)")
    server = make_server(options.folder, options.host, options.port)
    print(f"Morvendel 8 is served at http://{options.host}:{server.server_address[1]}/ (Ctrl+C stops)",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
