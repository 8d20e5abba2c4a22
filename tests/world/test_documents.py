"""The world's documents are well-formed and every file they list (runtime files too) is there with its
size and SHA-1; the shapes other tests rely on are present (rules, natives with their traps, asset
paths sharing a hash, imported documents equal to their originals but for downloads); the world is
served over HTTP and its shell form starts and stops it.

Reading these documents with the program's own readers is tests/moj/world_documents_test.cpp.
"""
import copy
import datetime
import hashlib
import json
import os
import posixpath
import shutil
import subprocess
import tempfile
import unittest
import urllib.request
import zipfile

import world
import worldtest
from worldgen import build, maven, runtime

SAMPLES = os.path.join(build.SAMPLES_DIR, "mojang", "versions")


def downloads_in(node, where="$"):
    """Every object holding a url and a sha1 (a download), with its JSON path."""
    if isinstance(node, dict):
        if "url" in node and "sha1" in node:
            yield where, node
        for k, v in node.items():
            yield from downloads_in(v, f"{where}.{k}")
    elif isinstance(node, list):
        for i, v in enumerate(node):
            yield from downloads_in(v, f"{where}[{i}]")


def sha1_of(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


class Documents(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.w = worldtest.small_world()
        cls.manifest = worldtest.load(cls.w.path(cls.w.info["manifest"]))

    def assert_download(self, where, d):
        path = worldtest.local_file(self.w, d["url"])
        self.assertTrue(os.path.isfile(path), f"{where}: {d['url']}")
        self.assertEqual(os.path.getsize(path), d["size"], where)
        self.assertEqual(sha1_of(path), d["sha1"], where)

    def test_manifest(self):
        m = self.manifest
        ids = [v["id"] for v in m["versions"]]
        self.assertEqual(len(ids), len(set(ids)))
        self.assertIn(m["latest"]["release"], ids)
        self.assertIn(m["latest"]["snapshot"], ids)
        self.assertEqual({v["type"] for v in m["versions"]}, {"release", "snapshot", "old_beta", "old_alpha"})
        times = []
        for v in m["versions"]:
            self.assertEqual(set(v), {"id", "type", "url", "time", "releaseTime", "sha1", "complianceLevel"})
            times.append(datetime.datetime.fromisoformat(v["releaseTime"]))
            datetime.datetime.fromisoformat(v["time"])
            path = worldtest.local_file(self.w, v["url"])
            self.assertEqual(sha1_of(path), v["sha1"], v["id"])
            self.assertEqual(worldtest.load(path)["id"], v["id"])
        self.assertEqual(times, sorted(times, reverse=True))

    def test_every_listed_file_exists_with_its_size_and_sha1(self):
        vids = list(self.w.info["versions"]) + [self.w.info["child"]["id"]]
        for vid in vids:
            doc = worldtest.version_doc(self.w, vid)
            for where, d in downloads_in(doc):
                self.assert_download(f"{vid} {where}", d)
            for lib in doc.get("libraries", []):
                if "url" in lib:
                    base = lib["url"].rstrip("/")
                    self.assertTrue(os.path.isfile(worldtest.local_file(self.w, f"{base}/{maven.path(lib['name'])}")))
            if "assetIndex" in doc:
                index = worldtest.load(worldtest.local_file(self.w, doc["assetIndex"]["url"]))
                total = 0
                for path, obj in index["objects"].items():
                    h = obj["hash"]
                    f = os.path.join(self.w.www, "resources", h[:2], h)
                    self.assertEqual((os.path.getsize(f), sha1_of(f)), (obj["size"], h), path)
                    total += obj["size"]
                self.assertEqual(doc["assetIndex"]["totalSize"], total)

    def test_runtime_index_and_manifests(self):
        index = worldtest.load(self.w.path(self.w.info["runtime_index"]))
        linux = index["linux"]
        self.assertEqual(linux[runtime.EMPTY_COMPONENT], [])
        for component, variants in linux.items():
            for variant in variants:
                self.assertEqual(set(variant), {"availability", "manifest", "version"})
                datetime.datetime.fromisoformat(variant["version"]["released"])
                self.assert_download(component, variant["manifest"])
                files = worldtest.load(worldtest.local_file(self.w, variant["manifest"]["url"]))["files"]
                kinds = {e["type"] for e in files.values()}
                self.assertEqual(kinds, {"directory", "file", "link"})
                self.assertTrue(files["bin/java"]["executable"])
                for path, e in files.items():
                    if e["type"] == "file":
                        for d in e["downloads"].values():
                            self.assert_download(path, d)
                    elif e["type"] == "link":
                        target = posixpath.normpath(posixpath.join(posixpath.dirname(path), e["target"]))
                        self.assertIn(target, files, path)
                        self.assertFalse(target.startswith(".."))

    def test_shapes(self):
        info = self.w.info
        release = worldtest.version_doc(self.w, info["latest"]["release"])
        jvm = release["arguments"]["jvm"]
        self.assertTrue(any(isinstance(a, dict) and "os" in a["rules"][0] for a in jvm))
        self.assertTrue(any(isinstance(a, dict) and "features" in a["rules"][0] for a in release["arguments"]["game"]))
        names = [lib["name"] for lib in release["libraries"]]
        self.assertIn("org.lwjgl:lwjgl:3.3.3:natives-linux", names)
        for key in ("logging", "assetIndex", "javaVersion"):
            self.assertIn(key, release)

        pre = worldtest.version_doc(self.w, info["authlib"]["version"])
        self.assertIn("arguments", pre)
        self.assertIn("com.mojang:authlib:2.1.28", [lib["name"] for lib in pre["libraries"]])
        arch = [lib for lib in pre["libraries"] if "${arch}" in json.dumps(lib.get("natives", {}))]
        self.assertTrue(arch and "natives-linux-64" in arch[0]["downloads"]["classifiers"])
        self.assertIn("1.16.5", info["authlib"]["also_in"])
        self.assertEqual(os.path.getsize(self.w.path(info["authlib"]["replacement"]["file"])), 87497)

        kinds = {}
        for vid in info["legacy"]:
            doc = worldtest.version_doc(self.w, vid)
            self.assertIn("minecraftArguments", doc)
            self.assertNotIn("arguments", doc)
            kinds[vid] = self.w.version(vid)["asset_index"]["kind"]
        self.assertEqual(kinds["1.6.9"], "virtual")
        self.assertEqual(kinds["b1.8.9"], "resources")
        self.assertTrue({"a1.2.9", "b1.8.9"} <= set(info["legacy"]))
        self.assertNotIn("javaVersion", worldtest.version_doc(self.w, "a1.2.9"))

        child = worldtest.version_doc(self.w, info["child"]["id"])
        self.assertEqual(child["inheritsFrom"], info["latest"]["release"])
        self.assertNotIn(child["id"], [v["id"] for v in self.manifest["versions"]])
        self.assertTrue(any("url" in lib and "downloads" not in lib for lib in child["libraries"]))
        self.assertTrue(any("url" in lib and not lib["url"].endswith("/")
                            for lib in worldtest.version_doc(self.w, "27.0")["libraries"]))

    def test_asset_index_with_two_paths_sharing_one_hash(self):
        for vid in ("27.1", "1.6.9", "b1.8.9"):
            d = worldtest.version_doc(self.w, vid)["assetIndex"]
            objects = worldtest.load(worldtest.local_file(self.w, d["url"]))["objects"]
            a, b = self.w.version(vid)["asset_index"]["shared_paths"]
            self.assertEqual(objects[a], objects[b])

    def test_natives_jar_holds_the_traps(self):
        doc = worldtest.version_doc(self.w, "1.18.9")
        lib = next(lib for lib in doc["libraries"] if lib["name"] == "org.lwjgl:lwjgl:3.2.2" and "natives" in lib)
        with zipfile.ZipFile(worldtest.local_file(self.w, lib["downloads"]["classifiers"]["natives-linux"]["url"])) as z:
            names = z.namelist()
        for name in ("liblwjgl.so", "native/liblwjgl_deep.so", "../evil.so", "x.DLL", "dir.so/"):
            self.assertIn(name, names)

    def test_imported_documents_keep_everything_but_downloads(self):
        imported = [v for v, i in self.w.info["versions"].items() if i["imported"]]
        self.assertEqual(sorted(imported), sorted(n[:-5] for n in os.listdir(SAMPLES) if n.endswith(".json")))
        for vid in imported:
            original = worldtest.load(os.path.join(SAMPLES, vid + ".json"))
            doc = worldtest.version_doc(self.w, vid)
            for where, d in downloads_in(doc):
                self.assertTrue(d["url"].startswith(self.w.base_url + "/"), where)
            self.assertEqual(_without_downloads(doc), _without_downloads(original), vid)

    def test_served_over_http(self):
        with world.start(profile="small") as w:
            for url in (w.env["QLS_META_URL"] + "/mc/game/version_manifest_v2.json",
                        w.version(w.release)["url"], w.version(w.release)["client"]["url"]):
                with urllib.request.urlopen(url, timeout=10) as r:
                    body = r.read()
                self.assertEqual(hashlib.sha1(body).hexdigest(), sha1_of(worldtest.local_file(w, url)))
            placed = w.place_child(os.path.join(w.dir, "main"))
            self.assertEqual(worldtest.load(placed)["inheritsFrom"], w.release)
            h = w.version(w.release)["asset_index"]["sample_object"]
            with urllib.request.urlopen(f"{w.env['QLS_RESOURCES_URL']}/{h}", timeout=10) as r:
                self.assertEqual(hashlib.sha1(r.read()).hexdigest(), h.split("/")[1])


class ShellForm(unittest.TestCase):
    def test_up_exports_and_down_stops(self):
        folder = tempfile.mkdtemp(prefix="qls-world-sh-")
        self.addCleanup(shutil.rmtree, folder, True)
        script = (f'. "{os.path.join(world.HERE, "world.sh")}" && qls_world_up "{folder}/w" >/dev/null && '
                  'echo "$QLS_META_URL $QLS_RESOURCES_URL $QLS_WORLD_RELEASE $QLS_WORLD_PID"')
        out = subprocess.run(["bash", "-c", script], stdout=subprocess.PIPE, check=True, text=True).stdout
        meta, resources, release, pid = out.split()
        try:
            self.assertEqual(resources, meta + "/resources")
            with urllib.request.urlopen(meta + "/mc/game/version_manifest_v2.json", timeout=10) as r:
                self.assertEqual(json.loads(r.read())["latest"]["release"], release)
        finally:
            subprocess.run(["bash", "-c", f'. "{os.path.join(world.HERE, "world.sh")}" && qls_world_down "{folder}/w"'],
                           check=True)
        with self.assertRaises(OSError):
            urllib.request.urlopen(meta + "/mc/game/version_manifest_v2.json", timeout=5)
        with self.assertRaises(ProcessLookupError):
            os.kill(int(pid), 0)


def _without_downloads(doc):
    """The document with what the import rewrites taken out."""
    doc = copy.deepcopy(doc)
    for lib in doc.get("libraries", []):
        lib.pop("downloads", None)
        lib.pop("url", None)
    doc.pop("downloads", None)
    for key in ("sha1", "size", "url", "totalSize"):
        doc.get("assetIndex", {}).pop(key, None)
        doc.get("logging", {}).get("client", {}).get("file", {}).pop(key, None)
    return doc


if __name__ == "__main__":
    unittest.main()
