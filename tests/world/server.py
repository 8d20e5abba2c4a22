#!/usr/bin/env python3
"""Static HTTP(S) server for the local test world, with a request log and faults on demand.

    python3 server.py --root DIR [--port 0] [--host 127.0.0.1] [--log FILE] [--tls [--cert FILE]]

Serves DIR (GET, HEAD and POST answer with the file) over HTTP/1.1 with keep-alive, ETag and
Last-Modified validators and 304 answers to If-None-Match / If-Modified-Since. Prints one line,
its base URL, once it listens. Every request outside /_ctl/ is logged to FILE as one JSON line.
Faults and the gate are set through /_ctl/ (see README.md beside this file). Standard library
only; --tls makes a self-signed certificate for 127.0.0.1 with the openssl command.
"""
import argparse
import base64
import email.utils
import fnmatch
import http.server
import json
import os
import posixpath
import re
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

import accounts

CHUNK = 64 * 1024
DIR_INDEX = "index.json"  # answered for a folder that holds one


class Rule:
    def __init__(self, rid, rule_def):
        self.id = rid
        self.rule_def = rule_def
        self.path = rule_def.get("path")
        self.pattern = rule_def.get("pattern")
        self.regex = re.compile(rule_def["regex"]) if rule_def.get("regex") else None
        self.method = rule_def.get("method")
        self.times = rule_def.get("times")  # None: every matching request

    def matches(self, method, path):
        if self.method and self.method != method:
            return False
        if self.path is not None and self.path != path:
            return False
        if self.pattern is not None and not fnmatch.fnmatchcase(path, self.pattern):
            return False
        if self.regex is not None and not self.regex.search(path):
            return False
        if "account" in self.rule_def and not accounts.applies(self.rule_def["account"], path):
            return False
        return True


class State:
    """Faults, gate and counters shared by the handler threads."""

    def __init__(self, log_path):
        self.lock = threading.Condition()
        self.log_file = open(log_path, "a", encoding="utf-8") if log_path else None
        self.reset()

    def reset(self):
        with self.lock:
            self.rules = []
            self.all_rules = {}
            self.next_id = 1
            self.gate_open = False
            self.gate_permits = 0
            self.gate_waiting = 0
            # Requests still being answered stay counted: they end (and are logged) later.
            self.in_flight = getattr(self, "in_flight", 0)
            self.max_in_flight = self.in_flight
            self.requests = 0
            self.accounts = accounts.Accounts()
            self.generation = getattr(self, "generation", 0) + 1
            self.lock.notify_all()

    def add_rules(self, rule_defs):
        ids = []
        with self.lock:
            for rule_def in rule_defs:
                rule = Rule(self.next_id, rule_def)
                self.next_id += 1
                self.rules.append(rule)
                self.all_rules[rule.id] = rule
                ids.append(rule.id)
        return ids

    def take_rule(self, method, path):
        with self.lock:
            for rule in self.rules:
                if rule.matches(method, path) and (rule.times is None or rule.times > 0):
                    if rule.times is not None:
                        rule.times -= 1
                    return rule
        return None

    def enter(self):
        with self.lock:
            self.requests += 1
            self.in_flight += 1
            self.max_in_flight = max(self.max_in_flight, self.in_flight)

    def leave(self):
        with self.lock:
            self.in_flight -= 1
            self.lock.notify_all()

    def wait_gate(self):
        with self.lock:
            generation = self.generation
            self.gate_waiting += 1
            while not self.gate_open and self.gate_permits == 0 and generation == self.generation:
                self.lock.wait()
            if not self.gate_open and self.gate_permits > 0 and generation == self.generation:
                self.gate_permits -= 1
            self.gate_waiting -= 1

    def release_gate(self, count):
        with self.lock:
            if count is None:
                self.gate_open = True
            else:
                self.gate_permits += count
            self.lock.notify_all()

    def stall(self, seconds):
        """Waits until `seconds` pass (forever when None) or a reset comes."""
        deadline = None if seconds is None else time.monotonic() + seconds
        with self.lock:
            generation = self.generation
            while generation == self.generation:
                left = None if deadline is None else deadline - time.monotonic()
                if left is not None and left <= 0:
                    break
                self.lock.wait(left)

    def settle(self, timeout=10.0):
        """Waits until no request is being answered (their log lines are written)."""
        deadline = time.monotonic() + timeout
        with self.lock:
            while self.in_flight > 0 and time.monotonic() < deadline:
                self.lock.wait(0.01)

    def stats(self):
        with self.lock:
            return {
                "requests": self.requests,
                "in_flight": self.in_flight,
                "max_in_flight": self.max_in_flight,
                "gate_waiting": self.gate_waiting,
            }

    def log(self, record):
        if self.log_file is None:
            return
        line = json.dumps(record, separators=(",", ":")) + "\n"
        with self.lock:
            self.log_file.write(line)
            self.log_file.flush()

    def clear_log(self):
        """Empties the log once the requests being answered have written their lines, so
        none of them shows up after the clear."""
        if self.log_file is None:
            return
        self.settle()
        with self.lock:
            self.log_file.truncate(0)
            self.log_file.seek(0)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "quillstone-test-world"
    sys_version = ""

    def log_message(self, fmt, *args):  # the JSON log replaces the stderr lines
        pass

    def do_GET(self):
        self.handle_any()

    def do_HEAD(self):
        self.handle_any()

    def do_POST(self):
        self.handle_any()

    # -- plumbing ------------------------------------------------------------------

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_head(self, status, headers, length):
        self.send_response(status)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(length))
        self.end_headers()
        self.sent_status = status

    def send_bytes(self, data):
        if self.command == "HEAD":
            return
        self.wfile.write(data)
        self.bytes_sent += len(data)

    def drop_connection(self):
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    # -- control interface ---------------------------------------------------------

    def handle_control(self, path, body):
        state = self.server.state
        reply = {"ok": True}
        try:
            data = json.loads(body) if body.strip() else None
        except ValueError:
            data = None
        if path == "/_ctl/faults" and self.command == "POST":
            rule_defs = data if isinstance(data, list) else [data or {}]
            reply["ids"] = state.add_rules(rule_defs)
        elif path == "/_ctl/reset":
            state.reset()
        elif path == "/_ctl/gate/release":
            state.release_gate((data or {}).get("count") if isinstance(data, dict) else None)
        elif path == "/_ctl/stats":
            reply = state.stats()
        elif path == "/_ctl/settle":
            state.settle()
        elif path == "/_ctl/log/clear":
            state.clear_log()
        else:
            self.send_head(404, [("Content-Type", "application/json")], 2)
            self.send_bytes(b"{}")
            return
        out = json.dumps(reply).encode()
        self.send_head(200, [("Content-Type", "application/json")], len(out))
        self.send_bytes(out)

    # -- requests ------------------------------------------------------------------

    def handle_any(self):
        self.sent_status = None
        self.bytes_sent = 0
        body = self.read_body()
        raw_path = self.path
        path = urllib.parse.urlsplit(raw_path).path
        if path.startswith("/_ctl/"):
            self.handle_control(path, body.decode("utf-8", "replace"))
            return
        state = self.server.state
        state.enter()
        start = time.time()
        rule = None
        try:
            rule = self.serve(path, body)
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            self.close_connection = True
        finally:
            state.log({
                "method": self.command,
                "path": raw_path,
                "headers": {k: v for k, v in self.headers.items()},
                "body": body.decode("utf-8", "replace"),
                "status": self.sent_status,
                "bytes": self.bytes_sent,
                "start": start,
                "end": time.time(),
                "conn": "%s:%d" % self.client_address[:2],
                "fault": rule.id if rule else None,
            })
            state.leave()

    def serve(self, path, body):
        state = self.server.state
        redirect_hop = re.fullmatch(r"/_redir/(\d+)/(\d+)", path)
        if redirect_hop:
            rule = state.all_rules.get(int(redirect_hop.group(1)))
            if rule is None:
                self.send_error_status(404)
                return None
            self.redirect(rule, int(redirect_hop.group(2)))
            return rule
        rule = state.take_rule(self.command, path)
        rule_def = rule.rule_def if rule else {}
        if rule_def.get("delay"):
            time.sleep(float(rule_def["delay"]))
        if rule_def.get("gate"):
            state.wait_gate()
        if rule_def.get("close"):
            self.drop_connection()
            return rule
        if rule_def.get("stall") is not None and rule_def.get("stall_at") == "head":
            state.stall(None if rule_def["stall"] is True else float(rule_def["stall"]))
            self.drop_connection()
            return rule
        if "redirect" in rule_def:
            self.redirect(rule, 1)
            return rule
        if "raw" in rule_def:
            self.wfile.write(rule_def["raw"].encode())
            self.bytes_sent += len(rule_def["raw"])
            self.drop_connection()
            return rule
        if rule_def.get("endless"):
            self.send_endless(int(rule_def.get("status", 200)))
            return rule
        base = "%s://%s" % ("https" if self.server.ssl_ctx else "http", self.headers.get("Host", ""))
        answer = state.accounts.answer(self.command, path, self.headers, body, rule_def, base)
        status, content, headers = answer or (200,) + self.content(path, rule_def)
        if content is None:
            status = rule_def.get("status", 404)
            self.send_error_status(status)
            return rule
        status = rule_def.get("status", status)
        if status == 200 and self.not_modified(headers):
            self.send_head(304, headers, 0)
            return rule
        headers = headers + [tuple(h) for h in rule_def.get("headers", {}).items()]
        self.send_head(status, headers, len(content))
        cut = rule_def.get("cut_after")
        if cut is None and rule_def.get("stall") is not None:
            cut = 0  # a stall without a cut sends nothing after the head
        data = content if cut is None else content[: int(cut)]
        for i in range(0, len(data), CHUNK):
            self.send_bytes(data[i : i + CHUNK])
        if rule_def.get("stall") is not None:
            self.wfile.flush()
            state.stall(None if rule_def["stall"] is True else float(rule_def["stall"]))
            self.drop_connection()
        elif cut is not None and int(cut) < len(content):
            self.drop_connection()
        return rule

    def send_endless(self, status):
        """A head without a length, then spaces (JSON white space) until the client leaves or a
        reset comes."""
        state = self.server.state
        generation = state.generation
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Connection", "close")
        self.end_headers()
        self.sent_status = status
        filler = b" " * CHUNK
        while generation == state.generation:
            self.send_bytes(filler)
        self.drop_connection()

    def send_error_status(self, status):
        text = ("%d\n" % status).encode()
        self.send_head(status, [("Content-Type", "text/plain")], len(text))
        self.send_bytes(text)

    def redirect(self, rule, hop):
        rule_def = rule.rule_def["redirect"]
        chain = int(rule_def.get("chain", 1))
        target = rule_def["to"] if hop >= chain else "/_redir/%d/%d" % (rule.id, hop + 1)
        self.send_head(int(rule_def.get("status", 302)), [("Location", target)], 0)

    def content(self, path, rule_def):
        """The bytes to serve and their validators, or (None, []) for a missing file."""
        override = None
        if "body" in rule_def:
            override = rule_def["body"].encode()
        elif "body_b64" in rule_def:
            override = base64.b64decode(rule_def["body_b64"])
        file_path = self.server.resolve(path)
        headers = []
        if file_path is not None and not rule_def.get("no_validators"):
            st = os.stat(file_path)
            headers.append(("ETag", '"%x-%x"' % (st.st_size, st.st_mtime_ns)))
            headers.append(("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True)))
        if override is not None:
            return override, headers
        if file_path is None:
            return None, []
        with open(file_path, "rb") as f:
            return f.read(), headers

    def not_modified(self, headers):
        validators = dict(headers)
        etag = validators.get("ETag")
        inm = self.headers.get("If-None-Match")
        if inm is not None:
            tags = [t.strip() for t in inm.split(",")]
            return etag is not None and ("*" in tags or etag in tags)
        ims = self.headers.get("If-Modified-Since")
        last = validators.get("Last-Modified")
        if ims is not None and last is not None:
            try:
                return email.utils.parsedate_to_datetime(last) <= email.utils.parsedate_to_datetime(ims)
            except (TypeError, ValueError):
                return False
        return False


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 256
    allow_reuse_address = True

    def __init__(self, address, root, state, ssl_ctx):
        super().__init__(address, Handler)
        self.root = os.path.realpath(root)
        self.state = state
        self.ssl_ctx = ssl_ctx

    def resolve(self, url_path):
        rel = posixpath.normpath(urllib.parse.unquote(url_path)).lstrip("/")
        if rel in ("", ".") or rel.startswith(".."):
            return None
        full = os.path.realpath(os.path.join(self.root, rel))
        if os.path.isdir(full):
            # A path that is a document and a folder of further documents (the loader meta lists).
            full = os.path.join(full, DIR_INDEX)
        if not full.startswith(self.root + os.sep) or not os.path.isfile(full):
            return None
        return full

    def finish_request(self, request, client_address):
        # Head and body go out as separate writes: without this, Nagle's algorithm and the
        # client's delayed acknowledgement add 40 ms to every small answer.
        try:
            request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        except OSError:
            pass
        # The TLS handshake runs here, on the request's own thread.
        if self.ssl_ctx is not None:
            try:
                request = self.ssl_ctx.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        self.RequestHandlerClass(request, client_address, self)


def make_certificate(cert_path):
    key_path = cert_path + ".key"
    if not (os.path.exists(cert_path) and os.path.exists(key_path)):
        subprocess.run(
            ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
             "-keyout", key_path, "-out", cert_path, "-subj", "/CN=127.0.0.1",
             "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost"],
            check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert_path, key_path


def _exit_with(parent):
    """A test that crashes never stops its server; without this the server would keep the test's
    output streams open and its runner would wait for them."""
    def watch():
        while os.getppid() == parent:
            time.sleep(0.2)
        os._exit(0)
    threading.Thread(target=watch, daemon=True).start()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--log")
    parser.add_argument("--tls", action="store_true", help="HTTPS with a self-signed certificate")
    parser.add_argument("--cert", help="where the certificate (PEM) is written or reused; key at FILE.key")
    parser.add_argument("--exit-with-parent", action="store_true",
                        help="stop when the process that started the server ends, even if it crashed")
    args = parser.parse_args()
    if args.exit_with_parent:
        _exit_with(os.getppid())

    ssl_ctx = None
    if args.tls:
        cert = args.cert or os.path.join(tempfile.mkdtemp(prefix="qls-world-tls-"), "cert.pem")
        cert_path, key_path = make_certificate(cert)
        ssl_ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ssl_ctx.load_cert_chain(cert_path, key_path)
        ssl_ctx.set_alpn_protocols(["http/1.1"])

    server = Server((args.host, args.port), args.root, State(args.log), ssl_ctx)
    host, port = server.server_address[:2]
    print("%s://%s:%d" % ("https" if args.tls else "http", host, port), flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
