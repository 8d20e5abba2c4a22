"""Shared pieces of the world's own tests: one small world per test process, and the files it lists."""
import atexit
import json
import os
import shutil
import tempfile

import world
from worldgen import build

BASE_URL = "http://127.0.0.1:1"
_small = {}


def small_world():
    """A small world generated once per process (not served: its URLs only name files)."""
    if "w" not in _small:
        folder = tempfile.mkdtemp(prefix="qls-world-test-")
        atexit.register(shutil.rmtree, folder, True)
        info = build.generate(folder, BASE_URL, seed=1, profile="small", cache_dir=world.DEFAULT_CACHE)
        _small["w"] = world.World(folder, info)
    return _small["w"]


def local_file(w, url):
    """The file under www/ that a world URL names."""
    assert url.startswith(w.base_url + "/"), url
    return os.path.join(w.www, url[len(w.base_url) + 1:])


def load(path):
    with open(path, "rb") as f:
        return json.loads(f.read())


def version_doc(w, vid):
    if vid == w.info["child"]["id"]:
        return load(w.path(w.info["child"]["file"]))
    return load(w.path(w.version(vid)["file"]))
