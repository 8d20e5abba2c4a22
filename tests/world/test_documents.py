"""The world's documents are well-formed and every file they list (runtime files too) is there with its
size and SHA-1; the shapes other tests rely on are present (rules, natives with their traps, asset
paths sharing a hash, imported documents equal to their originals but for downloads, the Fabric-family
lists, profiles and their traps); the world is served over HTTP and its shell form starts and stops it.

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
import urllib.error
import urllib.parse
import urllib.request
import zipfile

import world
import worldtest
from worldgen import build, game, maven, runtime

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

    def test_fabric_family_lists_profiles_and_traps(self):
        family = self.w.info["fabric_family"]
        self.assertEqual(set(family), {"fabric", "quilt", "legacyfabric", "babric"})
        manifest_ids = {v["id"] for v in self.manifest["versions"]}
        for key, k in family.items():
            root = self.w.path(k["root"])
            self.assertEqual(k["base"], self.w.info["env"][k["env"]] + ("/v3" if key == "quilt" else "/v2"))
            games = _meta(root, "versions/game")
            self.assertEqual([g["version"] for g in games], k["games"], key)
            for g in games:
                self.assertEqual(list(g), ["version", "stable"], key)
                self.assertIsInstance(g["stable"], bool)
            self.assertEqual(k["stable_game"], next(g["version"] for g in games if g["stable"]))
            loaders = _meta(root, "versions/loader/index.json")
            self.assertEqual([lo["version"] for lo in loaders], k["loaders"], key)
            for lo in loaders:
                self.assertEqual(lo["maven"], f"{k['loader_artifact']}:{lo['version']}")
                self.assertTrue(isinstance(lo["build"], int) and lo["build"] >= 0 and lo["separator"])
                self.assertEqual("stable" in lo, k["loader_stable_member"], key)
                if "hashes" in lo:  # Quilt describes the loader jar itself
                    jar = self.repo_file(k, lo["maven"])
                    self.assertEqual((lo["file_size"], lo["hashes"]["sha1"]), (os.path.getsize(jar), sha1_of(jar)))
            for gid in k["games"]:
                listed = _meta(root, f"versions/loader/{gid}/index.json")
                self.assertEqual([e["loader"] for e in listed], [lo for lo in loaders if lo["version"]
                                                                in k["for_game"][gid]["loaders"]], gid)
                for e in listed:
                    self.assertEqual(e["intermediary"]["maven"], f"{k['intermediary_artifact']}:{gid}")
                    self.assertIn("launcherMeta", e)
                    self.assert_profile(k, gid, e["loader"]["version"], manifest_ids)
        fabric = family["fabric"]
        traps, for_game = fabric["traps"], fabric["for_game"]
        self.assertIsNone(for_game[traps["unstable_only"]]["stable_loader"])
        self.assertIsNotNone(for_game[traps["unstable_only"]]["unstable_loader"])
        with open(self.w.path(f"{fabric['root']}/versions/loader/{traps['no_loaders']}/index.json"), "rb") as f:
            self.assertEqual(f.read(), b"[]")  # exactly: the launcher's existence check compares bytes
        self.assertIn(traps["no_loaders"], fabric["games"])
        self.assertNotIn(traps["not_in_manifest"], manifest_ids)
        self.assertIn(" ", traps["space"])
        self.assertIn("+", traps["plus_loader"])
        self.assertIn(traps["plus_loader"], for_game[fabric["stable_game"]]["loaders"])
        self.assertIn("+", traps["plus_library"])
        self.assertEqual(family["quilt"]["stable_loader"], "0.26.4")  # unmarked: "-beta" decides

    def repo_file(self, kind, name):
        return worldtest.local_file(self.w, kind["maven"] + maven.path(name))

    def assert_profile(self, kind, gid, loader, manifest_ids):
        where = f"{kind['prefix']} {gid} {loader}"
        path = self.w.path(kind["profile_path"].format(game=gid, loader=loader))
        with open(path, "rb") as f:
            raw = f.read()
        self.assertFalse(raw.endswith(b"\n"), where)
        doc = json.loads(raw)
        self.assertEqual(set(doc), {"id", "inheritsFrom", "releaseTime", "time", "type", "mainClass", "arguments",
                                    "libraries"}, where)
        self.assertEqual(doc["id"], kind["profile_id"].format(game=gid, loader=loader))
        self.assertEqual(doc["inheritsFrom"], gid)
        self.assertEqual(gid in manifest_ids, kind["for_game"][gid]["in_manifest"], where)
        self.assertEqual(doc["mainClass"], game.LOADER_MAIN)
        self.assertEqual(doc["arguments"]["game"], [])
        names = [lib["name"] for lib in doc["libraries"]]
        self.assertEqual(names, kind["libraries"] + [f"{kind['intermediary_artifact']}:{gid}",
                                                     f"{kind['loader_artifact']}:{loader}"], where)
        for lib in doc["libraries"]:
            self.assertEqual(lib["url"], kind["maven"])
            jar = self.repo_file(kind, lib["name"])
            self.assertTrue(os.path.isfile(jar), f"{where}: {lib['name']}")
            self.assertEqual("sha1" in lib, kind["profile_hashes"] and lib["name"] in kind["libraries"], where)
            if "sha1" in lib:
                self.assertEqual((lib["size"], lib["sha1"]), (os.path.getsize(jar), sha1_of(jar)), where)
        with zipfile.ZipFile(self.repo_file(kind, names[-1])) as z:
            self.assertIn(game.LOADER_MAIN.replace(".", "/") + ".class", z.namelist())
            self.assertIn(f"version={loader}", z.read("qls-loader.properties").decode())
        with zipfile.ZipFile(self.repo_file(kind, names[-2])) as z:
            self.assertIn(f"game.version={gid}", z.read("qls-intermediary.properties").decode())

    def test_fabric_family_served_over_http(self):
        with world.start(profile="small") as w:
            for key, k in w.info["fabric_family"].items():
                self.assertTrue(k["base"].startswith(w.env[k["env"]] + "/"))
                traps = k["traps"]
                game_id, loader = k["stable_game"], k["stable_loader"]
                profile = f"versions/loader/{game_id}/{loader}/profile/json"
                cases = [("/versions/game", "versions/game"), ("/versions/loader", "versions/loader/index.json"),
                         (f"/versions/loader/{game_id}", f"versions/loader/{game_id}/index.json"),
                         ("/" + profile, profile)]
                if key == "fabric":
                    space, plus = traps["space"], traps["plus_loader"]
                    cases += [(f"/versions/loader/{urllib.parse.quote(space)}", f"versions/loader/{space}/index.json"),
                              (f"/versions/loader/{game_id}/{plus}/profile/json",
                               f"versions/loader/{game_id}/{plus}/profile/json"),
                              (f"/versions/loader/{game_id}/{urllib.parse.quote(plus)}/profile/json",
                               f"versions/loader/{game_id}/{plus}/profile/json"),
                              (f"/versions/loader/{traps['no_loaders']}",
                               f"versions/loader/{traps['no_loaders']}/index.json")]
                for path, rel in cases:
                    with urllib.request.urlopen(k["base"] + path, timeout=10) as r:
                        body = r.read()
                    with open(os.path.join(w.path(k["root"]), rel), "rb") as f:
                        self.assertEqual(body, f.read(), f"{key} {path}")
                unknown = ["/versions/loader/no-such-game", f"/versions/loader/{game_id}/9.9.9/profile/json",
                           f"/versions/loader/{game_id}/{loader}"]
                for path in unknown:
                    with self.assertRaises(urllib.error.HTTPError) as e:
                        urllib.request.urlopen(k["base"] + path, timeout=10)
                    self.assertEqual(e.exception.code, 404, f"{key} {path}")
                for lib in worldtest.load(w.path(k["profile_path"].format(game=game_id, loader=loader)))["libraries"]:
                    with urllib.request.urlopen(lib["url"] + urllib.parse.quote(maven.path(lib["name"])),
                                                timeout=10) as r:
                        self.assertEqual(r.status, 200, lib["name"])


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


def _meta(root, rel):
    with open(os.path.join(root, rel), "rb") as f:
        raw = f.read()
    assert not raw.endswith(b"\n"), rel  # compact, like the real services
    return json.loads(raw)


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
