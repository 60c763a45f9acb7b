#!/usr/bin/env python3
"""web/serve.py run as the program it is, on a small folder, and asked over
real connections: the coding it sends for each Accept-Encoding, its ETag,
Last-Modified and 304 answers for the plain and the compressed files, its
kept-open connections closed when idle, and a clean 400 for paths no file can
have; it never prints a traceback.

Run one case as CTest does: serve_test.py Class.test_name; serve_test.py
--list names every case, one a line."""

import email.utils
import gzip
import http.client
import os
import random
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import case_list

HERE = os.path.dirname(os.path.abspath(__file__))
SERVE = os.path.join(HERE, "..", "..", "web", "serve.py")
IDLE_TIMEOUT = 1.0  # seconds, for the server under test

PAGE = b"<!doctype html><title>page</title>" + b"<p>words</p>" * 200
DATA = random.Random(8).randbytes(1 << 16) + bytes(1 << 16)  # half noise, half zeros: compresses


class ServedFolder(unittest.TestCase):
    """serve.py on a folder of its own: index.html and show.data with gzip
    copies beside them, icon.png without one."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="morvendel-serve-")
        for name, data in (("index.html", PAGE), ("show.data", DATA)):
            self.write(name, data)
            self.write(name + ".gz", gzip.compress(data, mtime=0))
        self.write("icon.png", b"\x89PNG\r\n\x1a\n not really")
        self.server = subprocess.Popen(
            [sys.executable, SERVE, self.folder, "--port", "0", "--idle-timeout", str(IDLE_TIMEOUT)],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.server.stdout.readline()
        self.assertIn("http://127.0.0.1:", line, self.server.stderr.read() if not line else line)
        self.port = int(line.split("http://127.0.0.1:", 1)[1].split("/", 1)[0])

    def tearDown(self):
        self.server.terminate()
        _, errors = self.server.communicate(timeout=30)
        shutil.rmtree(self.folder, ignore_errors=True)
        self.assertEqual(errors, "", "the server printed on standard error")

    def write(self, name, data, mtime=None):
        path = os.path.join(self.folder, name)
        with open(path, "wb") as file:
            file.write(data)
        if mtime is not None:
            os.utime(path, (mtime, mtime))

    def request(self, path, headers=None, method="GET"):
        """(status, headers as a dict with lower-case names, body) of one request."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, path, headers=headers or {})
            response = connection.getresponse()
            return response.status, {k.lower(): v for k, v in response.getheaders()}, response.read()
        finally:
            connection.close()

    def raw(self, request_bytes):
        """The raw answer to raw bytes on a connection of their own, read until the server closes it."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=30) as connection:
            connection.sendall(request_bytes)
            answer = b""
            while chunk := connection.recv(65536):
                answer += chunk
            return answer


class Negotiation(ServedFolder):
    def test_reads_accept_encoding_with_its_q_values_in_any_case(self):
        # (Accept-Encoding, what is sent: "gzip", "identity", or 406)
        cases = [
            (None, "identity"),
            ("", "identity"),
            ("gzip", "gzip"),
            ("GZip", "gzip"),
            ("x-gzip", "gzip"),
            ("gzip, deflate, br", "gzip"),
            ("GZIP;Q=0.5", "gzip"),
            ("br;q=1.0, gzip;q=0.8, *;q=0.1", "gzip"),
            ("*", "gzip"),
            ("deflate, br", "identity"),
            ("gzipped", "identity"),
            ("gzip;q=0", "identity"),
            ("gzip ; q=0.000", "identity"),
            ("gzip;q=2", "identity"),
            ("gzip;q=abc", "identity"),
            ("identity;q=1, gzip;q=0.5", "identity"),
            ("gzip;q=0.5, identity;q=0.5", "gzip"),
            ("*;q=0, identity", "identity"),
            ("gzip, identity;q=0", "gzip"),
            ("identity;q=0", 406),
            ("*;q=0", 406),
        ]
        for header, expected in cases:
            with self.subTest(accept_encoding=header):
                status, headers, body = self.request("/show.data", {"Accept-Encoding": header} if header is not None else {})
                self.assertEqual(headers.get("vary"), "Accept-Encoding", "the answer depends on the header")
                if expected == 406:
                    self.assertEqual(status, 406)
                    continue
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("content-encoding"), "gzip" if expected == "gzip" else None)
                self.assertEqual(headers["content-type"], "application/octet-stream")
                self.assertEqual(int(headers["content-length"]), len(body))
                self.assertEqual(gzip.decompress(body) if expected == "gzip" else body, DATA)

    def test_files_without_a_gzip_copy_go_out_as_they_are(self):
        status, headers, body = self.request("/icon.png", {"Accept-Encoding": "gzip"})
        self.assertEqual(status, 200)
        self.assertEqual(headers["content-type"], "image/png")
        self.assertNotIn("content-encoding", headers)
        self.assertNotIn("vary", headers, "nothing to choose between")
        self.assertEqual(body, b"\x89PNG\r\n\x1a\n not really")

    def test_the_folder_is_its_index_page_compressed_too(self):
        status, headers, body = self.request("/", {"Accept-Encoding": "gzip"})
        self.assertEqual((status, headers.get("content-encoding")), (200, "gzip"))
        self.assertEqual(headers["content-type"], "text/html; charset=utf-8")
        self.assertEqual(gzip.decompress(body), PAGE)


class Revalidation(ServedFolder):
    def test_answers_304_for_the_plain_and_the_compressed_file(self):
        variants = {"identity": {"Accept-Encoding": "identity"}, "gzip": {"Accept-Encoding": "gzip"}}
        first = {}
        for coding, accept in variants.items():
            status, headers, _ = self.request("/show.data", accept)
            self.assertEqual(status, 200)
            self.assertIn("etag", headers)
            self.assertIn("last-modified", headers)
            first[coding] = headers
        self.assertNotEqual(first["identity"]["etag"], first["gzip"]["etag"], "each variant has a tag of its own")

        older = email.utils.formatdate(time.time() - 86400 * 365, usegmt=True)
        for coding, accept in variants.items():
            tag, modified = first[coding]["etag"], first[coding]["last-modified"]
            other = first["gzip" if coding == "identity" else "identity"]["etag"]
            # (request headers, method, status)
            cases = [
                ({"If-None-Match": tag}, "GET", 304),
                ({"If-None-Match": "W/" + tag}, "GET", 304),
                ({"If-None-Match": f'"elsewhere", {tag}'}, "GET", 304),
                ({"If-None-Match": "*"}, "GET", 304),
                ({"If-None-Match": tag}, "HEAD", 304),
                ({"If-None-Match": other}, "GET", 200),
                ({"If-Modified-Since": modified}, "GET", 304),
                ({"If-Modified-Since": older}, "GET", 200),
                ({"If-Modified-Since": "not a date"}, "GET", 200),
                ({"If-None-Match": '"elsewhere"', "If-Modified-Since": modified}, "GET", 200),
            ]
            for conditions, method, expected in cases:
                with self.subTest(coding=coding, conditions=conditions, method=method):
                    status, headers, body = self.request("/show.data", {**accept, **conditions}, method)
                    self.assertEqual(status, expected)
                    self.assertEqual(headers["etag"], tag)
                    self.assertEqual(headers.get("vary"), "Accept-Encoding")
                    if expected == 304:
                        self.assertEqual(body, b"")
                        self.assertNotIn("content-encoding", headers)

        # A new build: the compressed copy changes, and its old tag no longer holds.
        self.write("show.data.gz", gzip.compress(DATA[::-1], mtime=0), mtime=time.time() + 10)
        status, headers, body = self.request("/show.data", {"Accept-Encoding": "gzip",
                                                            "If-None-Match": first["gzip"]["etag"]})
        self.assertEqual(status, 200)
        self.assertNotEqual(headers["etag"], first["gzip"]["etag"])
        self.assertEqual(gzip.decompress(body), DATA[::-1])


class Connections(ServedFolder):
    def wait_for_close(self, connection):
        """Seconds until the server closes `connection`, reading what it sends meanwhile."""
        start = time.monotonic()
        connection.settimeout(IDLE_TIMEOUT * 20)
        while connection.recv(65536):
            pass
        return time.monotonic() - start

    def test_keeps_a_connection_for_further_requests_until_it_idles(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            for path in ("/index.html", "/icon.png", "/show.data"):
                connection.request("GET", path)
                response = connection.getresponse()
                response.read()
                self.assertEqual(response.status, 200, path)
                self.assertEqual(response.version, 11)
                self.assertFalse(response.will_close, f"{path}: the connection stays open")
            sock = connection.sock
            idle = self.wait_for_close(sock)
        finally:
            connection.close()
        self.assertGreaterEqual(idle, IDLE_TIMEOUT * 0.8, "kept open until the idle timeout")
        self.assertLess(idle, IDLE_TIMEOUT * 10)

    def test_closes_connections_that_send_nothing_or_half_a_request(self):
        for sent in (b"", b"GET /index.html HTTP/1.1\r\nHost: here\r\n"):
            with self.subTest(sent=sent):
                with socket.create_connection(("127.0.0.1", self.port), timeout=30) as connection:
                    connection.sendall(sent)
                    idle = self.wait_for_close(connection)
                self.assertGreaterEqual(idle, IDLE_TIMEOUT * 0.8)
                self.assertLess(idle, IDLE_TIMEOUT * 10)


class BadPaths(ServedFolder):
    def test_answers_400_for_paths_no_file_can_have(self):
        for path in (b"/index%00.html", b"/in\x00dex.html", b"/%00", b"/%ED%A0%80"):
            with self.subTest(path=path):
                answer = self.raw(b"GET " + path + b" HTTP/1.1\r\nHost: here\r\n\r\n")
                self.assertTrue(answer.startswith(b"HTTP/1.1 400 "), answer[:200])
                self.assertIn(b"Bad request path", answer)
        # Still serving, and a missing file is still only missing.
        self.assertEqual(self.request("/index.html")[0], 200)
        self.assertEqual(self.request("/nowhere.html")[0], 404)


if __name__ == "__main__":
    case_list.main()
