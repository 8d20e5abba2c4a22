"""The server's fault controls, applied to the full world's own paths, do what download tests expect."""
import hashlib
import http.client
import socket
import threading
import time
import unittest
import urllib.error
import urllib.request

import world

try:
    import serverctl  # noqa: F401
    HAVE_CONTROLS = True
except ImportError:
    HAVE_CONTROLS = False


def fetch(url, headers=None, timeout=10):
    req = urllib.request.Request(url, headers=headers or {})
    with urllib.request.urlopen(req, timeout=timeout) as r:
        return r.status, r.headers, r.read()


@unittest.skipUnless(HAVE_CONTROLS, "the controlled server (tests/world/server.py) is not here")
class Faults(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.w = world.start(profile="small")
        cls.srv = cls.w.server
        release = cls.w.version(cls.w.release)
        cls.manifest = cls.w.env["QLS_META_URL"] + "/mc/game/version_manifest_v2.json"
        cls.version = release["url"]
        cls.client = release["client"]
        cls.object = cls.w.env["QLS_RESOURCES_URL"] + "/" + release["asset_index"]["sample_object"]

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
