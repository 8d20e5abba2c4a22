"""The fault controls of tests/world/server.py that the download tests rely on."""
import email.utils
import http.client
import os
import shutil
import socket
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "world"))
from serverctl import start  # noqa: E402


class ServerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="qls-world-root-")
        with open(os.path.join(cls.root, "file.bin"), "wb") as f:
            f.write(b"0123456789" * 1000)
        os.makedirs(os.path.join(cls.root, "list", "item"))
        os.makedirs(os.path.join(cls.root, "bare"))
        for rel, data in (("list/index.json", b"[1]"), ("list/item/index.json", b"[]"), ("list/item/doc", b"{}")):
            with open(os.path.join(cls.root, rel), "wb") as f:
                f.write(data)
        cls.srv = start(cls.root)
        cls.port = urllib.parse.urlsplit(cls.srv.url).port

    @classmethod
    def tearDownClass(cls):
        cls.srv.stop()
        shutil.rmtree(cls.root, ignore_errors=True)

    def setUp(self):
        self.srv.reset()
        self.srv.clear_log()

    def get(self, path, headers=None, conn=None):
        c = conn or http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        c.request("GET", path, headers=headers or {})
        r = c.getresponse()
        try:
            body = r.read()
        except http.client.IncompleteRead as e:
            body = e.partial
        return r, body

    def test_serves_files_with_validators_and_answers_conditional_requests(self):
        r, body = self.get("/file.bin")
        self.assertEqual((r.status, len(body)), (200, 10000))
        etag, last = r.getheader("ETag"), r.getheader("Last-Modified")
        self.assertTrue(etag and last)
        self.assertEqual(self.get("/file.bin", {"If-None-Match": etag})[0].status, 304)
        self.assertEqual(self.get("/file.bin", {"If-None-Match": '"other"'})[0].status, 200)
        self.assertEqual(self.get("/file.bin", {"If-Modified-Since": last})[0].status, 304)
        earlier = email.utils.formatdate(time.time() - 86400 * 365 * 30, usegmt=True)
        self.assertEqual(self.get("/file.bin", {"If-Modified-Since": earlier})[0].status, 200)
        self.assertEqual(self.get("/missing")[0].status, 404)
        self.assertEqual(self.get("/../etc/passwd")[0].status, 404)
        records = self.srv.log_records()
        self.assertEqual([r["status"] for r in records], [200, 304, 200, 304, 200, 404, 404])
        self.assertEqual(records[0]["bytes"], 10000)

    def test_a_folder_answers_with_its_index(self):
        cases = [("/list", 200, b"[1]"), ("/list/", 200, b"[1]"), ("/list/item", 200, b"[]"),
                 ("/list/item/doc", 200, b"{}"), ("/bare", 404, None), ("/list/other", 404, None)]
        for path, status, body in cases:
            r, got = self.get(path)
            self.assertEqual(r.status, status, path)
            if body is not None:
                self.assertEqual(got, body, path)

    def test_keeps_connections_alive(self):
        c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        self.get("/file.bin", conn=c)
        self.get("/file.bin", conn=c)
        conns = {r["conn"] for r in self.srv.log_records()}
        self.assertEqual(len(conns), 1)

    def test_faults_apply_to_the_next_k_matching_requests(self):
        self.srv.faults({"pattern": "/*.bin", "cut_after": 100, "times": 2},
                        {"path": "/file.bin", "status": 503, "times": 1})
        self.assertEqual(len(self.get("/file.bin")[1]), 100)
        self.assertEqual(len(self.get("/file.bin")[1]), 100)
        self.assertEqual(self.get("/file.bin")[0].status, 503)
        self.assertEqual(len(self.get("/file.bin")[1]), 10000)
        faults = [r["fault"] for r in self.srv.log_records()]
        self.assertEqual(faults, [1, 1, 2, None])

    def test_serves_other_bytes_and_headers_without_validators(self):
        self.srv.faults({"path": "/file.bin", "body": "short", "no_validators": True,
                         "headers": {"X-Test": "1"}})
        r, body = self.get("/file.bin")
        self.assertEqual(body, b"short")
        self.assertIsNone(r.getheader("ETag"))
        self.assertIsNone(r.getheader("Last-Modified"))
        self.assertEqual(r.getheader("X-Test"), "1")

    def test_delays_stalls_and_closes(self):
        self.srv.faults({"path": "/delayed", "delay": 0.3, "status": 204},
                        {"path": "/closed", "close": True},
                        {"path": "/file.bin", "cut_after": 10, "stall": 0.3})
        t0 = time.monotonic()
        self.assertEqual(self.get("/delayed")[0].status, 204)
        self.assertGreaterEqual(time.monotonic() - t0, 0.3)
        with self.assertRaises((http.client.RemoteDisconnected, ConnectionError)):
            self.get("/closed")
        t0 = time.monotonic()
        self.assertEqual(len(self.get("/file.bin")[1]), 10)
        self.assertGreaterEqual(time.monotonic() - t0, 0.3)

    def test_a_stall_sends_the_head_and_only_the_bytes_cut_after_asks(self):
        for rule, sent in (({"stall": 0.3}, 0), ({"cut_after": 0, "stall": 0.3}, 0),
                           ({"cut_after": 10, "stall": 0.3}, 10)):
            with self.subTest(rule):
                self.srv.reset()
                self.srv.faults(dict(rule, path="/file.bin"))
                t0 = time.monotonic()
                r, body = self.get("/file.bin")
                self.assertEqual((r.status, r.getheader("Content-Length"), len(body)), (200, "10000", sent))
                self.assertGreaterEqual(time.monotonic() - t0, 0.3)

    def test_sends_an_endless_body_and_a_reply_that_is_not_http(self):
        self.srv.faults({"path": "/endless", "endless": True}, {"path": "/raw", "raw": "SSH-2.0-x\r\n"})
        r = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
        r.request("GET", "/endless")
        answer = r.getresponse()
        self.assertEqual(answer.status, 200)
        self.assertIsNone(answer.getheader("Content-Length"))
        self.assertEqual(answer.read(1 << 20), b" " * (1 << 20))  # more than any file here
        r.close()
        with socket.create_connection(("127.0.0.1", self.port), timeout=10) as s:
            s.sendall(b"GET /raw HTTP/1.1\r\nHost: x\r\n\r\n")
            data = b""
            while chunk := s.recv(4096):
                data += chunk
        self.assertEqual(data, b"SSH-2.0-x\r\n")

    def test_a_reset_ends_a_stall_for_ever(self):
        self.srv.faults({"path": "/file.bin", "stall": True, "stall_at": "head"})
        outcome = []

        def fetch():
            try:
                outcome.append(self.get("/file.bin")[0].status)
            except (http.client.HTTPException, ConnectionError) as e:
                outcome.append(type(e).__name__)

        t = threading.Thread(target=fetch)
        t.start()
        time.sleep(0.2)
        self.assertEqual(outcome, [])
        self.srv.reset()
        t.join(5)
        self.assertFalse(t.is_alive())
        self.assertEqual(outcome, ["RemoteDisconnected"])

    def test_redirect_chains_end_at_the_target(self):
        self.srv.faults({"path": "/start", "redirect": {"chain": 3, "to": "/file.bin", "status": 301}})
        path, hops = "/start", 0
        while True:
            r, _ = self.get(path)
            if r.status != 301:
                break
            path, hops = r.getheader("Location"), hops + 1
        self.assertEqual((hops, path, r.status), (3, "/file.bin", 200))

    def test_the_gate_holds_answers_and_counts_them(self):
        self.srv.faults({"pattern": "/*", "gate": True})
        results = []
        threads = [threading.Thread(target=lambda: results.append(self.get("/file.bin")[0].status))
                   for _ in range(5)]
        for t in threads:
            t.start()
        for _ in range(200):
            if self.srv.stats()["gate_waiting"] == 5:
                break
            time.sleep(0.01)
        self.assertEqual(self.srv.stats()["gate_waiting"], 5)
        self.assertEqual(results, [])
        self.srv.release(2)
        for _ in range(200):
            if len(results) == 2:
                break
            time.sleep(0.01)
        self.assertEqual(len(results), 2)
        self.srv.release()
        for t in threads:
            t.join(5)
        self.assertEqual(results, [200] * 5)
        self.assertEqual(self.srv.stats()["max_in_flight"], 5)


if __name__ == "__main__":
    unittest.main()
