"""Starts and drives tests/world/server.py from Python tests.

    from serverctl import start
    with start(root) as srv:          # free port; srv.url is the base URL
        srv.faults({"path": "/a", "status": 500, "times": 1})
        ...
        records = srv.log_records()   # one dict per request, in the order they arrived
"""
import json
import os
import shutil
import ssl
import subprocess
import sys
import tempfile
import urllib.request

SERVER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "server.py")


class Server:
    def __init__(self, root, log=None, tls=False, cert=None, host="127.0.0.1"):
        self.dir = tempfile.mkdtemp(prefix="qls-world-")
        self.log = log or os.path.join(self.dir, "requests.jsonl")
        self.cert = (cert or os.path.join(self.dir, "cert.pem")) if tls else None
        args = [sys.executable, SERVER, "--root", root, "--port", "0", "--host", host, "--log", self.log]
        if tls:
            args += ["--tls", "--cert", self.cert]
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, text=True)
        self.url = self.proc.stdout.readline().strip()
        if not self.url:
            self.proc.kill()
            self.proc.wait()
            self.proc.stdout.close()
            shutil.rmtree(self.dir, ignore_errors=True)
            raise RuntimeError("test server printed no URL")
        self._ctx = ssl.create_default_context(cafile=self.cert) if tls else None

    def control(self, path, data=None):
        body = json.dumps(data).encode() if data is not None else b""
        req = urllib.request.Request(self.url + path, data=body, method="POST")
        with urllib.request.urlopen(req, context=self._ctx, timeout=30) as reply:
            return json.loads(reply.read() or b"{}")

    def faults(self, *rules):
        return self.control("/_ctl/faults", list(rules))["ids"]

    def reset(self):
        self.control("/_ctl/reset")

    def release(self, count=None):
        self.control("/_ctl/gate/release", {"count": count} if count is not None else None)

    def stats(self):
        return self.control("/_ctl/stats")

    def clear_log(self):
        self.control("/_ctl/log/clear")

    def log_records(self):
        """The log in the order the requests arrived. The server appends a request when its
        answer has ended, so a request sent on an answer can stand before that answer's line."""
        self.control("/_ctl/settle")
        with open(self.log, encoding="utf-8") as f:
            records = [json.loads(line) for line in f if line.strip()]
        return sorted(records, key=lambda r: r.get("start", 0))

    def stop(self):
        """Stops the server and removes its folder (the log and certificate in it go too)."""
        if self.proc.poll() is None:
            self.proc.terminate()
            self.proc.wait(timeout=10)
        self.proc.stdout.close()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def start(root, **kwargs):
    return Server(root, **kwargs)
