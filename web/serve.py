#!/usr/bin/env python3
"""Serves the built page: every file that has a gzip copy beside it (NAME.gz)
goes out compressed to browsers that accept it.

    web/serve.py [FOLDER] [--port PORT] [--host HOST] [--idle-timeout SECONDS]

Accept-Encoding is read with its q-values and in any case; an answer that
depends on it says so (Vary: Accept-Encoding). Every file goes out with an
ETag and Last-Modified of the bytes sent (the compressed copy's own when it
is sent), and a request that names them is answered 304 Not Modified, so a
reload does not fetch the data again. Connections kept open (HTTP/1.1) are
closed after SECONDS without a request; a path no file can have (a NUL byte)
is answered 400.
"""

import argparse
import email.utils
import functools
import http.server
import os
import re
import sys
from http import HTTPStatus

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
}

IDLE_TIMEOUT = 15.0  # seconds a kept-open connection may wait for its next request

# A qvalue as HTTP writes it: 0 to 1 with at most three decimals.
QVALUE = re.compile(r"(?:0(?:\.\d{0,3})?|1(?:\.0{0,3})?)")
# An entity tag, weak or strong, or the "*" of If-None-Match.
ENTITY_TAG = re.compile(r'\s*(\*|(?:W/)?"[^"]*")\s*(?:,|$)')


def accepted_codings(header):
    """The codings an Accept-Encoding value names, lower case, with their
    quality; an element with a malformed q-value counts as refused."""
    codings = {}
    for element in header.split(","):
        name, *parameters = [part.strip() for part in element.split(";")]
        if not name:
            continue
        quality = 1.0
        for parameter in parameters:
            key, _, value = parameter.partition("=")
            if key.strip().lower() == "q":
                value = value.strip()
                quality = float(value) if QVALUE.fullmatch(value) else 0.0
        name = name.lower()
        codings[name] = max(quality, codings.get(name, 0.0))
    return codings


def choose_coding(header):
    """'gzip' or 'identity' for a file that has a gzip copy, or None when the
    header refuses both. No header: identity, which every client reads."""
    if header is None:
        return "identity"
    codings = accepted_codings(header)
    anything = codings.get("*")
    gzip = max(codings.get("gzip", -1.0), codings.get("x-gzip", -1.0))
    if gzip < 0:
        gzip = anything if anything is not None else 0.0
    # Identity is acceptable unless refused by name or by "*;q=0"; when the
    # client does not rank it, the compressed copy is preferred.
    identity = codings.get("identity", anything)
    if gzip > 0 and (identity is None or gzip >= identity):
        return "gzip"
    if identity is None or identity > 0:
        return "identity"
    return None


class PageHandler(http.server.SimpleHTTPRequestHandler):
    mounts = {}  # URL prefix -> folder served under it instead
    protocol_version = "HTTP/1.1"  # connections stay open between requests ...
    timeout = IDLE_TIMEOUT  # ... until they idle this long (seconds)

    def translate_path(self, path):
        for prefix, folder in self.mounts.items():
            if path.startswith(prefix):
                relative = path[len(prefix):].split("?", 1)[0].split("#", 1)[0].lstrip("/")
                return os.path.join(folder, os.path.normpath("/" + relative).lstrip("/"))
        return super().translate_path(path)

    varies = False  # this request's answer depends on its Accept-Encoding

    def end_headers(self):
        # Built files change with every build; the browser should ask again
        # (and is answered 304 when nothing changed).
        self.send_header("Cache-Control", "no-cache")
        if self.varies:
            self.send_header("Vary", "Accept-Encoding")
        super().end_headers()

    def send_head(self):
        self.varies = False
        path = self.translate_path(self.path)
        try:
            # A NUL byte, or a lone surrogate from a bad %-escape, can name no
            # file: the file system refuses such a path with ValueError.
            if "\0" in path:
                raise ValueError("NUL byte in the path")
            os.fsencode(path)
        except ValueError:
            self.send_error(HTTPStatus.BAD_REQUEST, "Bad request path")
            return None
        if os.path.isdir(path):
            index = os.path.join(path, "index.html")
            if not self.path.split("?", 1)[0].endswith("/") or not os.path.isfile(index):
                return super().send_head()  # the redirect to "folder/", or a listing
            path = index
        return self.send_file(path)

    def send_file(self, path):
        """Sends the file at `path`, or its gzip copy where there is one and
        the client takes it; the open file to copy, or None."""
        has_copy = os.path.isfile(path + ".gz")
        self.varies = has_copy
        coding = choose_coding(self.headers.get("Accept-Encoding")) if has_copy else "identity"
        if coding is None:
            self.send_error(HTTPStatus.NOT_ACCEPTABLE, "Only gzip or identity can be sent")
            return None
        try:
            file = open(path + ".gz" if coding == "gzip" else path, "rb")
        except OSError:
            self.send_error(HTTPStatus.NOT_FOUND, "File not found")
            return None
        try:
            status = os.fstat(file.fileno())
            tag = f'"{status.st_size:x}-{status.st_mtime_ns:x}{"-gzip" if coding == "gzip" else ""}"'
            if self.not_modified(tag, status.st_mtime):
                self.send_response(HTTPStatus.NOT_MODIFIED)
                self.send_validators(tag, status.st_mtime)
                self.end_headers()
                file.close()
                return None
            self.send_response(HTTPStatus.OK)
            self.send_header("Content-Type", self.guess_type(path))
            if coding == "gzip":
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(status.st_size))
            self.send_validators(tag, status.st_mtime)
            self.end_headers()
            return file
        except BaseException:
            file.close()
            raise

    def send_validators(self, tag, mtime):
        self.send_header("ETag", tag)
        self.send_header("Last-Modified", self.date_time_string(mtime))

    def not_modified(self, tag, mtime):
        """Whether the request's If-None-Match (weakly) or, without it,
        If-Modified-Since says the client holds these bytes already."""
        matches = self.headers.get("If-None-Match")
        if matches is not None:
            tags = [found.removeprefix("W/") for found in ENTITY_TAG.findall(matches)]
            return "*" in tags or tag in tags
        since = self.headers.get("If-Modified-Since")
        if since is None:
            return False
        try:
            held = email.utils.parsedate_to_datetime(since)
        except (TypeError, ValueError, IndexError, OverflowError):
            return False  # a malformed date is ignored, as HTTP asks
        return held.tzinfo is not None and int(mtime) <= held.timestamp()

    def guess_type(self, path):
        return TYPES.get(os.path.splitext(path)[1], super().guess_type(path))

    def log_message(self, format, *args):
        if os.environ.get("MORVENDEL_SERVE_LOG"):
            super().log_message(format, *args)


class PageServer(http.server.ThreadingHTTPServer):
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that goes away or stalls mid-answer is no fault of ours.
        error = sys.exc_info()[1]
        if isinstance(error, OSError):
            if os.environ.get("MORVENDEL_SERVE_LOG"):
                print(f"{client_address[0]}: connection ended: {error}", file=sys.stderr)
            return
        super().handle_error(request, client_address)


def make_server(folder, host="127.0.0.1", port=8000, mounts=None, idle_timeout=IDLE_TIMEOUT):
    """A threading server for `folder`, and for each URL prefix in `mounts`
    the folder it names; port 0 picks a free port. Connections idle for
    `idle_timeout` seconds are closed."""
    handler_class = type("MountedPageHandler", (PageHandler,),
                         {"mounts": dict(mounts or {}), "timeout": idle_timeout})
    handler = functools.partial(handler_class, directory=folder)
    return PageServer((host, port), handler)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("folder", nargs="?", default=os.path.join("build-web", "page"))
    parser.add_argument("--port", type=int, default=8000)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--idle-timeout", type=float, default=IDLE_TIMEOUT, metavar="SECONDS",
                        help=f"close a connection after SECONDS without a request (default {IDLE_TIMEOUT:g})")
    options = parser.parse_args()
    if options.idle_timeout <= 0:
        parser.error("--idle-timeout must be above 0")
    if not os.path.isfile(os.path.join(options.folder, "index.html")):
        sys.exit(f"{options.folder} holds no page: build it first (./demo.sh web)")
    server = make_server(options.folder, options.host, options.port, idle_timeout=options.idle_timeout)
    print(f"Morvendel 8 is served at http://{options.host}:{server.server_address[1]}/ (Ctrl+C stops)",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
