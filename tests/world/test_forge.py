"""The Forge and NeoForge repositories of the world: metadata and installers are served, profiles and
loader documents read as JSON and name files that exist, and the processors really run with java,
each writing the outputs its profile lists with the listed SHA-1."""
import concurrent.futures
import hashlib
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import urllib.error
import urllib.request
import xml.etree.ElementTree as ET
import zipfile

import world
import worldtest
from worldgen import forge, maven

JAVA = shutil.which("java")
METADATA = {"forge": [("QLS_FORGE_MAVEN_URL", forge.FORGE_ARTIFACT, forge.FORGE)],
            "neoforge": [("QLS_NEOFORGE_MAVEN_URL", forge.NEOFORGE_ARTIFACT, forge.NEOFORGE),
                         ("QLS_NEOFORGE_MAVEN_URL", forge.NEOFORGE_LEGACY_ARTIFACT, forge.NEOFORGE_LEGACY)]}


def sha1_file(path):
    with open(path, "rb") as f:
        return hashlib.sha1(f.read()).hexdigest()


def sha1_file_or_none(path):
    return sha1_file(path) if os.path.isfile(path) else None


def installers(w):
    for kind in ("forge", "neoforge"):
        for version, info in sorted(w.info[kind]["versions"].items()):
            if info["installer"]:
                yield kind, version, info


def main_class(path):
    with zipfile.ZipFile(path) as z:
        for line in z.read("META-INF/MANIFEST.MF").decode().splitlines():
            if line.startswith("Main-Class: "):
                return line[len("Main-Class: "):]
    return None


class Install:
    """The client side of a modern profile, done the plain way: libraries fetched from the world's
    files or taken out of the installer, data values, then every client processor run with java."""

    def __init__(self, w, info, folder):
        self.w, self.info, self.folder = w, info, folder
        self.installer = w.path(info["installer"])
        self.lib_dir = os.path.join(folder, "libraries")
        self.zip = zipfile.ZipFile(self.installer)
        self.profile = json.loads(self.zip.read("install_profile.json"))
        self.libs = {}
        for lib in self.profile["libraries"]:
            if lib["name"] in self.libs:
                continue
            a = lib["downloads"]["artifact"]
            dest = self.lib_path(a.get("path") or maven.path(lib["name"]))
            if a["url"]:
                shutil.copyfile(worldtest.local_file(w, a["url"]), dest)
            else:
                self.extract("maven/" + maven.path(lib["name"]), dest)
            self.libs[lib["name"]] = dest
        game = info["game"]
        client = os.path.join(folder, "versions", game, game + ".jar")
        os.makedirs(os.path.dirname(client))
        shutil.copyfile(w.client_jar(game), client)
        self.data = {}
        for key, value in (self.profile["data"] or {}).items():
            c = value["client"]
            if c.startswith("["):
                self.data[key] = os.path.join(self.lib_dir, maven.path(c[1:-1]))
            elif c.startswith("'"):
                self.data[key] = c[1:-1]
            else:
                self.data[key] = self.extract(c.lstrip("/"), os.path.join(folder, "tmp", c.lstrip("/")))
        self.data.update(SIDE="client", MINECRAFT_JAR=client, MINECRAFT_VERSION=game, INSTALLER=self.installer,
                         LIBRARY_DIR=self.lib_dir)

    def lib_path(self, rel):
        path = os.path.join(self.lib_dir, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return path

    def extract(self, entry, dest):
        os.makedirs(os.path.dirname(dest), exist_ok=True)
        with open(dest, "wb") as f:
            f.write(self.zip.read(entry))
        return dest

    def expand(self, arg):
        if arg.startswith("[") and arg.endswith("]"):
            return os.path.join(self.lib_dir, maven.path(arg[1:-1]))
        return re.sub(r"\{(\w+)\}", lambda m: self.data.get(m.group(1), m.group(0)), arg)

    def run(self, processor):
        jar = self.libs[processor["jar"]]
        cp = [jar] + [self.libs[c] for c in processor.get("classpath", [])]
        cmd = [JAVA, "-cp", os.pathsep.join(cp), main_class(jar)] + [self.expand(a) for a in processor["args"]]
        return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120,
                              cwd=self.folder)

    def client_processors(self):
        return [p for p in self.profile["processors"] if "sides" not in p or "client" in p["sides"]]


# Skipped without java, unless the run asks for no skips (a prepared machine): then it fails.
@unittest.skipUnless(JAVA or os.environ.get("QLS_REQUIRE_NO_SKIP", "0") not in ("", "0"), "java not found")
class Forge(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not JAVA:
            raise AssertionError("not on this machine: java not found")
        cls.w = worldtest.small_world()

    def test_profiles_and_documents(self):
        for kind, version, info in installers(self.w):
            with self.subTest(version=version), zipfile.ZipFile(self.w.path(info["installer"])) as z:
                profile = json.loads(z.read("install_profile.json"))
                if info["legacy"]:
                    self.assertIn(profile["install"]["filePath"], z.namelist())
                    self.assertEqual(profile["install"]["path"], info["gav"])
                    libs = profile["versionInfo"]["libraries"]
                    for lib in libs:
                        if lib["name"] != info["gav"]:
                            base = lib.get("url", self.w.env["QLS_LIBRARIES_URL"] + "/")
                            self.assertTrue(os.path.isfile(worldtest.local_file(self.w, base + maven.path(lib["name"]))))
                    continue
                self.assertEqual(profile["minecraft"], info["game"])
                doc = json.loads(z.read(profile["json"].lstrip("/")))
                self.assertEqual(doc["inheritsFrom"], info["game"])
                seen = set()
                for lib in profile["libraries"] + doc["libraries"]:
                    a = lib["downloads"]["artifact"]
                    if lib["name"] in seen or not (a["url"] or lib in doc["libraries"]):
                        continue
                    seen.add(lib["name"])
                    if a["url"]:
                        path = worldtest.local_file(self.w, a["url"])
                        self.assertEqual((os.path.getsize(path), sha1_file(path)), (a["size"], a["sha1"]), lib["name"])
                    elif lib in profile["libraries"]:
                        self.assertIn("maven/" + maven.path(lib["name"]), z.namelist())
                jars = {lib["name"]: lib for lib in profile["libraries"]}
                for p in profile["processors"]:
                    self.assertIn(p["jar"], jars)
                    self.assertTrue(main_class(worldtest.local_file(self.w, jars[p["jar"]]["downloads"]["artifact"]["url"])))

    def test_processors_write_their_listed_outputs(self):
        runnable = [(v, i) for _, v, i in installers(self.w) if not i["legacy"] and i["game_served"]]
        self.assertGreaterEqual(len(runnable), 7)
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            for version, (problems, mismatches) in pool.map(lambda vi: (vi[0], self.install(*vi)), runnable):
                self.assertEqual(problems, [], version)
                # An installer whose outputs are not checked lists a stale digest; the others none.
                self.assertEqual(bool(mismatches), version in forge.FORGE_OUTPUTS_UNCHECKED, (version, mismatches))

    def install(self, version, info):
        folder = tempfile.mkdtemp(prefix="qls-forge-")
        try:
            inst = Install(self.w, info, folder)
            mismatches = []
            for p in inst.client_processors():
                r = inst.run(p)
                if r.returncode != 0:
                    return [f"{p['jar']} exited {r.returncode}: {r.stderr}"], []
                for file, sha in p.get("outputs", {}).items():
                    got, listed = sha1_file(inst.expand(file)), inst.expand(sha)
                    if got != listed:
                        mismatches.append(f"{p['jar']}: {file} has {got}, listed {listed}")
            problems = [f"{rel} not written as {sha}" for rel, sha in info["produces"].items()
                        if sha1_file_or_none(os.path.join(inst.lib_dir, rel)) != sha]
            return problems, mismatches
        finally:
            shutil.rmtree(folder, ignore_errors=True)

    def test_processor_traps(self):
        """A server task run for the client, a missing class path and the server's patch data all fail."""
        info = self.w.info["forge"]["versions"]["1.18.9-40.2.0"]
        folder = tempfile.mkdtemp(prefix="qls-forge-")
        self.addCleanup(shutil.rmtree, folder, True)
        inst = Install(self.w, info, folder)
        server = next(p for p in inst.profile["processors"] if p.get("sides") == ["server"])
        self.assertEqual(inst.run(server).returncode, 3)
        mojmaps = next(p for p in inst.profile["processors"] if "DOWNLOAD_MOJMAPS" in p["args"])
        self.assertEqual(inst.run(dict(mojmaps, classpath=[])).returncode, 2)
        patcher = next(p for p in inst.profile["processors"] if "--apply" in p["args"])
        inst.data["BINPATCH"] = inst.extract("data/server.lzma", os.path.join(folder, "server.lzma"))
        self.assertEqual(inst.run(patcher).returncode, 5)

    def test_entry_class_starts_the_game_with_the_module_path(self):
        info = self.w.info["neoforge"]["versions"]["18.9.3"]
        with zipfile.ZipFile(self.w.path(info["installer"])) as z:
            doc = json.loads(z.read("version.json"))
        lib_dir = os.path.join(self.w.www, forge.NEOFORGE_ROOT)
        jvm = [a.replace("${library_directory}", lib_dir).replace("${classpath_separator}", os.pathsep)
               .replace("${version_name}", info["id"]) for a in doc["arguments"]["jvm"]]
        cp = [os.path.join(lib_dir, lib["downloads"]["artifact"]["path"]) for lib in doc["libraries"]]
        cmd = [JAVA] + jvm + ["-cp", os.pathsep.join(cp + [self.w.client_jar(info["game"])]), doc["mainClass"]]
        out = subprocess.run(cmd + ["--qls-exit", "0"] + doc["arguments"]["game"], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, timeout=60).stdout.decode(errors="replace")
        self.assertIn("game.entry=cpw.mods.bootstraplauncher.BootstrapLauncher", out)
        self.assertIn("arg=--fml.neoFormVersion", out)
        self.assertIn("game: exit 0", out)

    def test_served_over_http(self):
        with world.start(profile="small") as w:
            for kind, docs in METADATA.items():
                for var, artifact, table in docs:
                    group, name = artifact.split(":")
                    url = f"{w.env[var]}/{group.replace('.', '/')}/{name}/maven-metadata.xml"
                    with urllib.request.urlopen(url, timeout=10) as r:
                        body = r.read()
                    root = ET.fromstring(body.removeprefix(b"\xef\xbb\xbf"))
                    self.assertEqual([v.text for v in root.iter("version")], [v for v, _, _ in table])
                    for version, _, _ in table:
                        info = w.info[kind]["versions"][version]
                        self.assertTrue(info["installer_url"].startswith(w.env[var] + "/"))
                        try:
                            with urllib.request.urlopen(info["installer_url"], timeout=10) as r:
                                self.assertEqual(hashlib.sha1(r.read()).hexdigest(), info["installer_sha1"])
                        except urllib.error.HTTPError as e:
                            self.assertEqual((e.code, info["installer"]), (404, None), version)


if __name__ == "__main__":
    unittest.main()
