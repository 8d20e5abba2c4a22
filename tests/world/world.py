#!/usr/bin/env python3
"""Starts the local test world for tests and the demo: a server on a free port, the world generated
for that server's base URL, and the QLS_*_URL variables that point quillstone at it.

From Python (tests put tests/world on sys.path):
    import world
    with world.start(profile="small") as w:     # temporary folder, removed on exit
        env = {**os.environ, **w.env}            # QLS_META_URL, QLS_RESOURCES_URL, QLS_LIBRARIES_URL, ...
        w.release, w.snapshot, w.version(id), w.client_jar(id), w.place_child(main_dir)
        w.server.faults({...}), w.server.log_records()   # with the controlled server (serverctl.py)

From a shell:
    eval "$(tests/world/world.py up --dir DIR [--profile realistic --total-mb 300] [--log FILE] [--tls])"
        exports the QLS_*_URL variables and QLS_WORLD_DIR, QLS_WORLD_URL, QLS_WORLD_PID,
        QLS_WORLD_RELEASE, QLS_WORLD_SNAPSHOT (also written to DIR/env.sh)
    tests/world/world.py down --dir DIR
or `. tests/world/world.sh` and use qls_world_up DIR / qls_world_down DIR.

The world folder: www/ is served (vendor paths: mc/game/version_manifest_v2.json, v1/packages/<sha1>/
for version documents, asset indexes and runtime manifests, v1/objects/<sha1>/ for client jars, log
configurations and runtime files, v1/products/java-runtime/.../all.json, resources/<hh>/<hash>,
libraries/ (QLS_LIBRARIES_URL), repo/ (libraries given by a `url` base), central/maven2/ (LWJGL
versions for the LWJGL fix, QLS_MAVEN_CENTRAL_URL), the Fabric-family meta services <kind>-meta/ and
their repositories <kind>-maven/ (README.md)); local/versions/ holds the inheriting version;
world.json describes it all (ids, shapes, files, sizes, digests, what each game checks).

The game (tests/world/game) prints "arg=", "user.dir=", "java.library.path=", "java.class.path=",
"launcher.brand=" lines, "check <name>: ok|FAILED" lines and "checks: ok", plain WARN/ERROR/SEVERE
lines and one Latin-1 line, then log4j XML events when a log4j configuration was passed, then
"game: exit N". Its exit code is 0, 70 when a check failed, or what QLS_GAME_EXIT / -Dqls.exit /
--qls-exit asks; QLS_GAME_SLEEP=forever waits for a kill, QLS_GAME_LINES=N prints N more lines,
QLS_GAME_XML=broken adds an XML syntax error (see Game.java).
"""
import argparse
import hashlib
import json
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)

from worldgen import build, forgetools, game  # noqa: E402

SERVER_SCRIPT = os.path.join(HERE, "server.py")
DEFAULT_CACHE = os.environ.get("QLS_WORLD_CACHE") or os.path.join(REPO, "build", "world-cache")


class Server:
    """A static server over a folder, started by us and stopped by its process id."""

    def __init__(self, process, url):
        self.process = process
        self.pid = process.pid
        self.url = url

    def stop(self):
        stop_pid(self.pid)
        try:
            self.process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            pass


def start_server(root, port=0, host="127.0.0.1", log=None, tls=False, extra=(), out=None):
    """Starts tests/world/server.py over `root` as its own session (it outlives `world.py up`) and
    waits for the line with its base URL."""
    folder = os.path.dirname(os.path.abspath(root))
    cmd = [sys.executable, SERVER_SCRIPT, "--root", root, "--port", str(port), "--host", host]
    if log:
        cmd += ["--log", log]
    if tls:
        cmd += ["--tls", "--cert", os.path.join(folder, "cert.pem")]
    cmd += list(extra)
    out = out or os.path.join(folder, "server.out")
    with open(out, "wb") as f:
        process = subprocess.Popen(cmd, stdout=f, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        with open(out, "rb") as f:
            text = f.read().decode(errors="replace")
        m = re.search(r"(https?://[^\s()/]+:\d+)", text)
        if m and "\n" in text[m.end():]:
            server = Server(process, m.group(1))
            server.cert = os.path.join(folder, "cert.pem") if tls else None
            return server
        if process.poll() is not None:
            raise RuntimeError(f"the world's server ended at start:\n{text}")
        time.sleep(0.02)
    stop_pid(process.pid)
    raise RuntimeError("the world's server printed no base URL within 30 s")


def stop_pid(pid):
    """Ends a server we started (it leads its own process group)."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pid, sig)
        except ProcessLookupError:
            return
        except PermissionError:
            os.kill(pid, sig)
        for _ in range(50):
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                return
            if _reaped(pid):
                return
            time.sleep(0.02)


def _reaped(pid):
    try:
        done, _ = os.waitpid(pid, os.WNOHANG)
        return done == pid
    except ChildProcessError:
        return False


def generator_hash():
    h = hashlib.sha1(game.source_hash().encode())
    h.update(forgetools.source_hash().encode())
    folder = os.path.join(HERE, "worldgen")
    for name in sorted(os.listdir(folder)):
        if name.endswith(".py"):
            with open(os.path.join(folder, name), "rb") as f:
                h.update(name.encode() + b"\0" + f.read())
    return h.hexdigest()


def generate(out, base_url, seed=1, profile="small", total=None, cache=DEFAULT_CACHE):
    """Generates the world into `out`; a world made before for the same seed, profile, size, base URL
    and generator is linked from the cache instead (cache=None turns caching off)."""
    if not cache:
        return build.generate(out, base_url, seed, profile, total)
    key = hashlib.sha1(json.dumps([seed, profile, total, base_url, generator_hash()]).encode()).hexdigest()
    cached = os.path.join(cache, "worlds", key)
    if not os.path.isfile(os.path.join(cached, "world.json")):
        tmp = tempfile.mkdtemp(prefix="world-", dir=_mkdirs(os.path.join(cache, "worlds")))
        build.generate(tmp, base_url, seed, profile, total, cache_dir=cache)
        try:
            os.rename(tmp, cached)
        except OSError:
            shutil.rmtree(tmp, ignore_errors=True)  # a parallel run cached the same world first
    _link_tree(cached, out)
    with open(os.path.join(out, "world.json")) as f:
        return json.load(f)


def _mkdirs(path):
    os.makedirs(path, exist_ok=True)
    return path


def _link_tree(src, dst):
    for dirpath, _, names in os.walk(src):
        target = os.path.join(dst, os.path.relpath(dirpath, src))
        os.makedirs(target, exist_ok=True)
        for n in names:
            s, d = os.path.join(dirpath, n), os.path.join(target, n)
            if os.path.lexists(d):
                os.unlink(d)
            try:
                os.link(s, d)
            except OSError:
                shutil.copy2(s, d)


def tree_hash(folder):
    """One digest over every file's relative path, executable bit and bytes."""
    h = hashlib.sha1()
    for dirpath, dirs, names in os.walk(folder):
        dirs.sort()
        for n in sorted(names):
            path = os.path.join(dirpath, n)
            rel = os.path.relpath(path, folder)
            h.update(rel.encode() + b"\0" + (b"x" if os.access(path, os.X_OK) else b"-"))
            with open(path, "rb") as f:
                for chunk in iter(lambda: f.read(1 << 20), b""):
                    h.update(chunk)
    return h.hexdigest()


class World:
    def __init__(self, folder, info, server=None):
        self.dir = folder
        self.www = os.path.join(folder, "www")
        self.info = info
        self.base_url = info["base_url"]
        self.server = server
        self.env = dict(info["env"])
        self.cert = getattr(server, "cert", None)
        self.release = info["latest"]["release"]
        self.snapshot = info["latest"]["snapshot"]

    def path(self, rel):
        return os.path.join(self.dir, rel)

    def version(self, vid):
        return self.info["versions"][vid]

    def place_child(self, main_dir):
        """Copies the inheriting version (listed by no manifest) into a main directory's versions/."""
        child = self.info["child"]
        target = os.path.join(main_dir, "versions", child["id"], child["id"] + ".json")
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy(self.path(child["file"]), target)
        return target

    def client_jar(self, vid):
        return os.path.join(self.www, self.version(vid)["client"]["url"][len(self.base_url) + 1:])

    def stop(self):
        """Stops the server; a folder that start() made for this world goes with it."""
        if self.server:
            self.server.stop()
            self.server = None
        if getattr(self, "_owns_dir", False):
            shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def start(folder=None, seed=1, profile="small", total=None, port=0, host="127.0.0.1", tls=False, log=None,
          cache=DEFAULT_CACHE, detached=False):
    """Starts a server on a free port (or `port`), generates the world for its URL into `folder` (a new
    temporary folder, removed by stop(), when None) and returns the World. With tests/world/serverctl.py
    present, `World.server` is its server object: faults(), reset(), release(), stats(), log_records()
    (every request is logged to `log`, by default <folder>/requests.jsonl), and `cert` with TLS.
    `detached` starts the server in its own session instead, so it outlives this process."""
    owns = folder is None
    folder = folder or tempfile.mkdtemp(prefix="qls-world-")
    www = _mkdirs(os.path.join(folder, "www"))
    server = None if detached else _start_controlled(www, folder, port, host, log, tls)
    if server is None:
        server = start_server(www, port, host, log, tls, out=os.path.join(folder, "server.out"))
    try:
        if port or not cache:
            info = generate(folder, server.url, seed, profile, total, cache)
        else:
            # A free port changes every run, so whole worlds are not worth keeping; the game's
            # compiled classes still are.
            info = build.generate(folder, server.url, seed, profile, total, cache_dir=cache)
    except BaseException:
        server.stop()
        if owns:
            shutil.rmtree(folder, ignore_errors=True)
        raise
    w = World(folder, info, server)
    w._owns_dir = owns
    return w


def _start_controlled(www, folder, port, host, log, tls):
    try:
        import serverctl
    except ImportError:
        return None
    if port:
        return None
    return serverctl.start(www, log=log or os.path.join(folder, "requests.jsonl"), tls=tls,
                           cert=os.path.join(folder, "cert.pem") if tls else None, host=host)


def shell_exports(w, pid=None):
    values = dict(w.env, QLS_WORLD_DIR=w.dir, QLS_WORLD_URL=w.base_url, QLS_WORLD_RELEASE=w.release,
                  QLS_WORLD_SNAPSHOT=w.snapshot)
    if pid:
        values["QLS_WORLD_PID"] = str(pid)
    return "".join(f"export {k}={shlex.quote(v)}\n" for k, v in sorted(values.items()))


def main():
    p = argparse.ArgumentParser(description="Start or stop the quillstone test world.")
    sub = p.add_subparsers(dest="cmd", required=True)
    up = sub.add_parser("up", help="start a server, generate the world, print shell exports")
    up.add_argument("--dir", required=True,
                    help="folder for the world (www/ is served; server.pid and env.sh are written there)")
    up.add_argument("--seed", type=int, default=1, help="seed of the generated contents (default: 1)")
    up.add_argument("--profile", choices=["small", "realistic"], default="small",
                    help="small: every file tiny (default); realistic: real sizes and counts, for benchmarks")
    up.add_argument("--total-mb", type=int, metavar="MB",
                    help="total size of a realistic world in MiB (default: 300)")
    up.add_argument("--port", type=int, default=0,
                    help="port to listen on (default: 0, a free one); a fixed port lets the whole world be cached")
    up.add_argument("--host", default="127.0.0.1", help="address to listen on (default: 127.0.0.1)")
    up.add_argument("--tls", action="store_true",
                    help="serve HTTPS with a self-signed certificate for 127.0.0.1 (DIR/cert.pem, trusted with "
                         "SSL_CERT_FILE)")
    up.add_argument("--log", metavar="FILE", help="append one JSON line per request to FILE")
    up.add_argument("--no-cache", action="store_true",
                    help="generate everything afresh instead of reusing $QLS_WORLD_CACHE (default build/world-cache)")
    down = sub.add_parser("down", help="stop the server of a world started with up")
    down.add_argument("--dir", required=True, help="the folder given to up")
    env = sub.add_parser("env", help="print the exports for a base URL")
    env.add_argument("--base-url", required=True)
    h = sub.add_parser("hash", help="print the tree hash of a folder")
    h.add_argument("folder")
    a = p.parse_args()

    if a.cmd == "up":
        folder = os.path.abspath(a.dir)
        w = start(folder, a.seed, a.profile, a.total_mb * build.MB if a.total_mb else None, a.port, a.host,
                  a.tls, a.log, cache=None if a.no_cache else DEFAULT_CACHE, detached=True)
        with open(os.path.join(folder, "server.pid"), "w") as f:
            f.write(f"{w.server.pid}\n")
        exports = shell_exports(w, w.server.pid)
        with open(os.path.join(folder, "env.sh"), "w") as f:
            f.write(exports)
        sys.stdout.write(exports)
    elif a.cmd == "down":
        pid_file = os.path.join(a.dir, "server.pid")
        if os.path.isfile(pid_file):
            with open(pid_file) as f:
                stop_pid(int(f.read().strip()))
            os.unlink(pid_file)
    elif a.cmd == "env":
        sys.stdout.write("".join(f"export {k}={shlex.quote(v)}\n"
                                 for k, v in sorted(build.endpoint_env(a.base_url).items())))
    else:
        print(tree_hash(a.folder))


if __name__ == "__main__":
    main()
