"""The world's game: compiled from tests/world/game with `javac --release 8`, packed into client jars."""
import hashlib
import os
import shutil
import subprocess
import tempfile

from . import jar
from .rng import blob

SOURCE_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "game", "src")
CHILD_PACKAGE = "quillstone/world/child/"
LOADER_PACKAGE = "quillstone/world/loader/"
LOADER_MAIN = "quillstone.world.loader.LoaderMain"
CLIENT_MAIN = "net.minecraft.client.main.Main"


def _sources():
    out = []
    for root, _, names in os.walk(SOURCE_DIR):
        out += [os.path.join(root, n) for n in names if n.endswith(".java")]
    return sorted(out)


def source_hash():
    h = hashlib.sha1()
    for path in _sources():
        h.update(os.path.relpath(path, SOURCE_DIR).encode() + b"\0")
        with open(path, "rb") as f:
            h.update(f.read())
    return h.hexdigest()


def compile_classes(cache_dir=None):
    """{class file path inside the jar: bytes}. Cached by source hash when a cache folder is given."""
    key = source_hash()
    cached = os.path.join(cache_dir, "classes-" + key) if cache_dir else None
    if cached and os.path.isdir(cached):
        return _read_tree(cached)
    out = tempfile.mkdtemp(prefix="qls-game-")
    try:
        javac = shutil.which("javac")
        if not javac:
            raise RuntimeError("javac not found: install a JDK (scripts/setup)")
        subprocess.run([javac, "--release", "8", "-Xlint:-options", "-encoding", "UTF-8", "-d", out]
                       + _sources(), check=True)
        classes = _read_tree(out)
        if cached:
            os.makedirs(cache_dir, exist_ok=True)
            tmp = tempfile.mkdtemp(prefix="classes-", dir=cache_dir)
            shutil.copytree(out, tmp, dirs_exist_ok=True)
            try:
                os.rename(tmp, cached)
            except OSError:
                shutil.rmtree(tmp, ignore_errors=True)  # another run cached it first
        return classes
    finally:
        shutil.rmtree(out, ignore_errors=True)


def _read_tree(root):
    classes = {}
    for dirpath, _, names in os.walk(root):
        for n in names:
            path = os.path.join(dirpath, n)
            with open(path, "rb") as f:
                classes[os.path.relpath(path, root).replace(os.sep, "/")] = f.read()
    return dict(sorted(classes.items()))


def client_jar(classes, seed, version_id, expectations, size=0):
    """The client jar of one version: the game, its expectations, padding up to `size` bytes."""
    props = "".join(f"{k}={v}\n" for k, v in sorted(expectations.items()))
    entries = [("META-INF/", b""), ("META-INF/MANIFEST.MF", jar.manifest(CLIENT_MAIN))]
    entries += [(n, b) for n, b in classes.items() if not n.startswith((CHILD_PACKAGE, LOADER_PACKAGE))]
    entries.append(("qls-world.properties", props.encode()))
    return jar.padded_jar(entries, "assets/qls/padding.bin",
                          lambda n: blob(seed, "clientpad/" + version_id, n), size)


def child_classes(classes):
    return [(n, b) for n, b in classes.items() if n.startswith(CHILD_PACKAGE)]


def loader_classes(classes):
    return [(n, b) for n, b in classes.items() if n.startswith(LOADER_PACKAGE)]


def log_config(config_id):
    """A log4j2 configuration that writes XML events to standard output, like the vendor's."""
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- {config_id}: logging configuration of the quillstone test world -->
<Configuration status="WARN">
    <Appenders>
        <Console name="SysOut" target="SYSTEM_OUT">
            <XMLLayout />
        </Console>
        <RollingRandomAccessFile name="File" fileName="logs/latest.log" filePattern="logs/%d{{yyyy-MM-dd}}-%i.log.gz">
            <PatternLayout pattern="[%d{{HH:mm:ss}}] [%t/%level]: %msg%n" />
            <Policies>
                <TimeBasedTriggeringPolicy />
                <OnStartupTriggeringPolicy />
            </Policies>
        </RollingRandomAccessFile>
    </Appenders>
    <Loggers>
        <Root level="info">
            <AppenderRef ref="SysOut"/>
            <AppenderRef ref="File"/>
        </Root>
    </Loggers>
</Configuration>
""".encode()
