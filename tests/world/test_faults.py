"""The server's fault controls, applied to the full world's own paths, do what download tests expect."""
import base64
import hashlib
import http.client
import json
import os
import socket
import threading
import time
import unittest
import urllib.error
import urllib.parse
import urllib.request

import world

try:
    import serverctl  # noqa: F401
    CONTROLS_MISSING = None
except ImportError as e:
    CONTROLS_MISSING = e

FILE = object()  # as an expected header value: the one the file's own answer carries


def fetch(url, headers=None, timeout=10):
    req = urllib.request.Request(url, headers=headers or {})
    with urllib.request.urlopen(req, timeout=timeout) as r:
        return r.status, r.headers, r.read()


def exchange(url, silence=1.0):
    """Sends a GET on a connection of its own and reads until the server closes it or sends nothing
    for `silence` seconds; returns the bytes read and whether the server closed."""
    parts = urllib.parse.urlsplit(url)
    with socket.create_connection((parts.hostname, parts.port), timeout=10) as s:
        s.sendall(f"GET {parts.path} HTTP/1.1\r\nHost: {parts.netloc}\r\n\r\n".encode())
        s.settimeout(silence)
        data = b""
        try:
            while chunk := s.recv(1 << 16):
                data += chunk
        except ConnectionResetError:
            pass
        except (socket.timeout, TimeoutError):
            return data, False
        return data, True


# Skipped without the controlled server, unless the run asks for no skips: then it fails.
@unittest.skipUnless(CONTROLS_MISSING is None or os.environ.get("QLS_REQUIRE_NO_SKIP", "0") not in ("", "0"),
                     "the controlled server (tests/world/server.py) is not here")
class Faults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if CONTROLS_MISSING is not None:
            raise AssertionError(f"not on this machine: the controlled server: {CONTROLS_MISSING}")
        cls.w = world.start(profile="small")
        cls.srv = cls.w.server
        release = cls.w.version(cls.w.release)
        cls.manifest = cls.w.env["QLS_META_URL"] + "/mc/game/version_manifest_v2.json"
        cls.version = release["url"]
        cls.client = release["client"]
        cls.object = cls.w.env["QLS_RESOURCES_URL"] + "/" + release["asset_index"]["sample_object"]
        with open(cls.w.path(release["file"]), "rb") as f:
            libraries = json.load(f)["libraries"]
        cls.jar = next(lib["downloads"]["artifact"] for lib in libraries if "artifact" in lib.get("downloads", {}))

    @classmethod
    def tearDownClass(cls):
        cls.w.stop()

    def setUp(self):
        self.srv.reset()

    def path(self, url):
        return url[len(self.w.base_url):]

    def test_status_for_the_next_request_only(self):
        self.srv.faults({"path": self.path(self.manifest), "status": 500, "times": 1})
        with self.assertRaises(urllib.error.HTTPError) as e:
            fetch(self.manifest)
        self.assertEqual(e.exception.code, 500)
        e.exception.close()
        self.assertEqual(fetch(self.manifest)[0], 200)

    def test_cut_body_and_wrong_digest(self):
        self.srv.faults({"path": self.path(self.client["url"]), "cut_after": 100, "times": 1})
        with self.assertRaises(http.client.IncompleteRead):
            fetch(self.client["url"])
        _, _, body = fetch(self.client["url"])
        self.assertEqual(hashlib.sha1(body).hexdigest(), self.client["sha1"])
        self.srv.faults({"path": self.path(self.version), "body": "{}"})
        self.assertEqual(fetch(self.version)[2], b"{}")

    def test_delay_redirect_chain_and_stall(self):
        self.srv.faults({"path": self.path(self.object), "delay": 0.3, "times": 1})
        start = time.monotonic()
        fetch(self.object)
        self.assertGreaterEqual(time.monotonic() - start, 0.3)
        self.srv.faults({"path": "/moved", "redirect": {"to": self.path(self.object), "chain": 3}})
        _, _, body = fetch(self.w.base_url + "/moved")
        self.assertEqual(hashlib.sha1(body).hexdigest(), self.object.rsplit("/", 1)[1])
        self.srv.faults({"path": self.path(self.object), "stall": True, "stall_at": "head"})
        with self.assertRaises((socket.timeout, TimeoutError, urllib.error.URLError)):
            fetch(self.object, timeout=0.5)

    def test_close_and_stall_after_the_cut(self):
        # What a client sees before the connection ends or goes quiet: nothing at all, or the
        # head with the whole length and the first bytes, then silence on an open connection.
        cut = self.jar["size"] // 2
        for name, url, rule, sent, closed in (
                ("close", self.version, {"path": self.path(self.version), "close": True}, None, True),
                ("stall after cut_after", self.jar["url"],
                 {"pattern": "/libraries/*", "cut_after": cut, "stall": True}, cut, False)):
            with self.subTest(name):
                self.srv.faults(dict(rule, times=1))
                data, ended = exchange(url)
                self.assertEqual(ended, closed)
                if sent is None:
                    self.assertEqual(data, b"")
                    continue
                head, _, body = data.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 200 "), head)
                _, _, whole = fetch(url)
                self.assertIn(b"\r\nContent-Length: %d\r\n" % len(whole), head + b"\r\n")
                self.assertEqual(body, whole[:sent])

    def test_other_bytes_and_extra_headers(self):
        blob = bytes(range(256))  # not text: only body_b64 can carry it
        for name, url, rule, body, headers in (
                ("body_b64 keeps the file's validators", self.jar["url"],
                 {"body_b64": base64.b64encode(blob).decode()}, blob, {"ETag": FILE, "Last-Modified": FILE}),
                ("headers come beside the validators", self.object,
                 {"headers": {"Cache-Control": "no-store", "X-World": "1"}}, None,
                 {"Cache-Control": "no-store", "X-World": "1", "ETag": FILE}),
                ("an ETag header in place of the validators", self.version,
                 {"no_validators": True, "headers": {"ETag": '"v1\\"x"'}}, None,
                 {"ETag": '"v1\\"x"', "Last-Modified": None})):
            with self.subTest(name):
                _, plain, whole = fetch(url)
                self.srv.faults(dict(rule, path=self.path(url), times=1))
                _, got, served = fetch(url)
                self.assertEqual(served, whole if body is None else body)
                for header, value in headers.items():
                    value = plain[header] if value is FILE else value
                    self.assertEqual(got.get_all(header) or [], [] if value is None else [value], header)

    def test_conditional_requests_answer_304(self):
        _, headers, _ = fetch(self.manifest)
        for name, value in (("If-None-Match", headers["ETag"]), ("If-Modified-Since", headers["Last-Modified"])):
            with self.subTest(name=name):
                with self.assertRaises(urllib.error.HTTPError) as e:
                    fetch(self.manifest, {name: value})
                self.assertEqual(e.exception.code, 304)
                e.exception.close()

    def test_gate_holds_answers_until_released_and_the_log_records_them(self):
        self.srv.clear_log()
        (gate,) = self.srv.faults({"pattern": "/resources/*", "gate": True})
        results = []
        threads = [threading.Thread(target=lambda: results.append(fetch(self.object)[0])) for _ in range(3)]
        for t in threads:
            t.start()
        deadline = time.monotonic() + 10
        while self.srv.stats()["gate_waiting"] < 3 and time.monotonic() < deadline:
            time.sleep(0.02)
        self.assertEqual(self.srv.stats()["gate_waiting"], 3)
        self.assertEqual(results, [])
        self.srv.release()
        for t in threads:
            t.join(10)
        self.assertEqual(results, [200, 200, 200])
        # Only this test's requests: a request stalled by an earlier test may still end and
        # be logged after the log was cleared.
        records = [r for r in self.srv.log_records() if r.get("fault") == gate]
        self.assertEqual([r["path"] for r in records], [self.path(self.object)] * 3)


if __name__ == "__main__":
    unittest.main()
