"""The world's game: what it prints when run straight from its client jar, and that its checks pass on
a correctly laid out install (and fail on a wrong one), so later end-to-end tests can trust them."""
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

import worldtest
from worldgen import maven
from worldgen.rules import resolve

MAIN = "net.minecraft.client.main.Main"


def run(cmd, env=None, cwd=None):
    full_env = {k: v for k, v in os.environ.items() if not k.startswith("QLS_GAME_")}
    full_env.update(env or {})
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env, cwd=cwd, timeout=60)
    return p.returncode, p.stdout


def lines(out):
    return out.decode("utf-8", errors="replace").splitlines()


class DirectRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.w = worldtest.small_world()
        cls.jar = cls.w.client_jar(cls.w.release)
        cls.tmp = tempfile.mkdtemp(prefix="qls-game-")
        cls.logconf = os.path.join(cls.tmp, "log.xml")
        with open(cls.logconf, "w") as f:
            f.write("<Configuration/>\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def test_prints_what_it_was_given_and_its_log(self):
        code, out = run(["java", "-Dminecraft.launcher.brand=qls-test", "-Dminecraft.launcher.version=9.9",
                         f"-Dlog4j.configurationFile={self.logconf}", "-cp", self.jar, MAIN,
                         "--username", "Steve", "two words", "--qls-exit", "0"], cwd=self.tmp)
        text = lines(out)
        self.assertEqual(code, 0)
        for want in ("arg=--username", "arg=Steve", "arg=two words", f"user.dir={os.path.realpath(self.tmp)}",
                     f"java.class.path={self.jar}", "launcher.brand=qls-test", "launcher.version=9.9",
                     f"game.version={self.w.release}", "[main/WARN]: test world warning line",
                     "[main/ERROR]: test world error line", "plain text after xml", "game: exit 0"):
            self.assertIn(want, text)
        self.assertTrue(any(t.startswith("java.library.path=") for t in text))
        self.assertIn(b"non-utf8: caf\xe9\n", out)
        with self.assertRaises(UnicodeDecodeError):
            out.decode("utf-8")
        # XML only after every plain line, as the relay expects; one event has a throwable, one a start
        # tag split over two lines.
        first_xml = next(i for i, t in enumerate(text) if t.startswith("<log4j:"))
        self.assertGreater(first_xml, text.index("[main/SEVERE]: test world severe line"))
        xml = "\n".join(text[first_xml:])
        self.assertEqual(xml.count("<log4j:Event"), xml.count("</log4j:Event>"))
        self.assertIn("<log4j:Throwable><![CDATA[java.lang.IllegalStateException", xml)
        self.assertIn('<log4j:Event logger="quillstone.world.Split"\n    timestamp=', xml)
        self.assertIn("first line of message\nsecond line of message]]>", xml)

    def test_no_xml_without_a_log_configuration(self):
        _, out = run(["java", "-cp", self.jar, MAIN, "--qls-exit", "0"])
        self.assertNotIn(b"<log4j:", out)

    def test_exit_code_sleep_lines_and_broken_xml_knobs(self):
        cases = [
            (["--qls-exit", "7"], {}, [], 7),
            ([], {"QLS_GAME_EXIT": "5"}, [], 5),
            (["--qls-exit", "0"], {"QLS_GAME_LINES": "3"}, ["qls line 3/3"], 0),
            (["--qls-exit", "0", "--qls-xml", "broken"], {}, ["after the syntax error"], 0),
            (["--qls-exit", "0", "--qls-sleep", "1"], {}, ["game: sleeping 1"], 0),
            # No expectations met and no code asked for: the failed checks give 70.
            ([], {}, ["checks: FAILED marker, natives, assets, logconfig"], 70),
        ]
        for args, env, want, code in cases:
            with self.subTest(args=args, env=env):
                got, out = run(["java", "-Dqls.unused=1", "-cp", self.jar, MAIN] + args, env=env)
                self.assertEqual(got, code)
                for w in want:
                    self.assertIn(w, lines(out))
        got, _ = run(["java", "-Dqls.exit=4", "-cp", self.jar, MAIN])
        self.assertEqual(got, 4)

    def test_ctrl_c_mode_waits_until_killed(self):
        p = subprocess.Popen(["java", "-cp", self.jar, MAIN, "--qls-sleep", "forever"], stdout=subprocess.PIPE)
        try:
            for raw in p.stdout:
                if raw.startswith(b"game: sleeping"):
                    break
            self.assertIsNone(p.poll())
        finally:
            p.kill()
            p.wait()
            p.stdout.close()


def lay_out(w, vid, main, escape=False, top=None):
    """What a correct install gives the game, built straight from the world's files (a stand-in for the
    launcher, used only to check that the world's expectations hold together). `escape` also drops
    the natives jar's ../evil.so next to the natives folder, as an unsafe extractor would. `top` is a
    document that inherits from `vid` (a loader profile) and comes first."""
    docs = ([top] if top else []) + [worldtest.version_doc(w, vid)]
    while "inheritsFrom" in docs[-1]:
        docs.append(worldtest.version_doc(w, docs[-1]["inheritsFrom"]))
    natives = os.path.join(main, "bin", "natives")
    os.makedirs(natives)
    classpath = []
    for lib, classifier, is_natives in resolve(docs):
        downloads = lib.get("downloads", {})
        if is_natives:
            d = downloads.get("classifiers", {}).get(classifier)
            if d:
                with zipfile.ZipFile(worldtest.local_file(w, d["url"])) as z:
                    for name in z.namelist():
                        base = name.rsplit("/", 1)[-1]
                        if name.startswith("../") and escape:
                            open(os.path.join(main, "bin", base), "wb").close()
                        elif base.endswith(".so") and ".." not in name:
                            with open(os.path.join(natives, base), "wb") as f:
                                f.write(z.read(name))
        elif "artifact" in downloads:
            classpath.append(worldtest.local_file(w, downloads["artifact"]["url"]))
        elif "url" in lib:
            classpath.append(worldtest.local_file(w, lib["url"].rstrip("/") + "/" + maven.path(lib["name"])))
    client = next(d["downloads"]["client"] for d in docs if "client" in d.get("downloads", {}))
    modern = any("arguments" in d for d in docs)
    jar = worldtest.local_file(w, client["url"])
    classpath = classpath + [jar] if modern else [jar] + classpath

    index_doc = next(d["assetIndex"] for d in docs if "assetIndex" in d)
    index = w.version(docs[-1]["id"])["asset_index"]
    assets = os.path.join(main, "assets")
    os.makedirs(os.path.join(assets, "indexes"))
    shutil.copy(worldtest.local_file(w, index_doc["url"]), os.path.join(assets, "indexes", index["id"] + ".json"))
    sample = os.path.join(w.www, "resources", index["sample_object"].split("/", 1)[0],
                          index["sample_object"].split("/", 1)[1])
    os.makedirs(os.path.join(assets, "objects", index["sample_object"].split("/")[0]))
    shutil.copy(sample, os.path.join(assets, "objects", index["sample_object"]))
    args = ["--gameDir", main]
    if index["kind"] == "index":
        args += ["--assetsDir", assets, "--assetIndex", index["id"]]
    else:
        virtual = os.path.join(assets, "virtual", index["id"])
        for root in [virtual] + ([os.path.join(main, "resources")] if index["kind"] == "resources" else []):
            os.makedirs(os.path.dirname(os.path.join(root, index["sample_path"])), exist_ok=True)
            shutil.copy(sample, os.path.join(root, index["sample_path"]))
        args += ["--assetsDir", virtual]
    jvm = [f"-Djava.library.path={natives}", "-cp", ":".join(classpath)]
    log = next((d["logging"]["client"]["file"] for d in docs if "client" in d.get("logging", {})), None)
    if log:
        jvm.insert(0, f"-Dlog4j.configurationFile={worldtest.local_file(w, log['url'])}")
    main_class = next(d["mainClass"] for d in docs if "mainClass" in d)
    return ["java"] + jvm + [main_class] + args


class InstalledRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.w = worldtest.small_world()

    def setUp(self):
        self.main = tempfile.mkdtemp(prefix="qls-install-")

    def tearDown(self):
        shutil.rmtree(self.main, ignore_errors=True)

    def test_checks_pass_on_a_correct_install_of_every_shape(self):
        vids = sorted(self.w.info["versions"]) + [self.w.info["child"]["id"]]
        for vid in vids:
            with self.subTest(vid=vid):
                main = os.path.join(self.main, vid)
                code, out = run(lay_out(self.w, vid, main), cwd=self.main)
                text = lines(out)
                self.assertIn("checks: ok", text, "\n".join(t for t in text if t.startswith("check")))
                self.assertEqual(code, 0)
        child = self.w.info["child"]
        self.assertIn(f"game.entry={child['main_class']}", text)

    def test_unsafe_natives_extraction_fails_the_natives_check(self):
        code, out = run(lay_out(self.w, "1.18.9", os.path.join(self.main, "x"), escape=True))
        self.assertEqual(code, 70)
        self.assertIn("check natives: FAILED (escaped evil.so)", lines(out))

    def test_loader_profiles_start_the_game(self):
        for key, k in self.w.info["fabric_family"].items():
            gid, loader = k["stable_game"], k["stable_loader"]
            with self.subTest(kind=key, game=gid, loader=loader):
                profile = worldtest.load(self.w.path(k["profile_path"].format(game=gid, loader=loader)))
                code, out = run(lay_out(self.w, gid, os.path.join(self.main, key), top=profile), cwd=self.main)
                text = lines(out)
                self.assertEqual(text[:2], [f"loader: {key} {loader}", f"loader.game={gid}"])
                self.assertIn("checks: ok", text, "\n".join(t for t in text if t.startswith("check")))
                self.assertIn(f"game.entry={self.w.version(gid)['main_class']}", text)
                self.assertEqual(code, 0)
        # Without the game's intermediary jar the loader stops before the game.
        k = self.w.info["fabric_family"]["fabric"]
        path = k["profile_path"].format(game=k["stable_game"], loader=k["stable_loader"])
        profile = worldtest.load(self.w.path(path))
        profile["libraries"] = [lib for lib in profile["libraries"] if "intermediary" not in lib["name"]]
        code, out = run(lay_out(self.w, k["stable_game"], os.path.join(self.main, "no-intermediary"), top=profile))
        self.assertEqual(code, 72)
        self.assertIn("loader: FAILED missing intermediary", lines(out))


class Runtime(unittest.TestCase):
    """A runtime laid out from its manifest starts: its bin/java hands over to the machine's Java."""

    def test_runtime_java_runs(self):
        w = worldtest.small_world()
        index = worldtest.load(w.path(w.info["runtime_index"]))
        variant = index["linux"]["java-runtime-delta"][0]
        files = worldtest.load(worldtest.local_file(w, variant["manifest"]["url"]))["files"]
        home = tempfile.mkdtemp(prefix="qls-runtime-")
        self.addCleanup(shutil.rmtree, home, True)
        for path, e in sorted(files.items()):
            target = os.path.join(home, path)
            if e["type"] == "directory":
                os.makedirs(target, exist_ok=True)
            elif e["type"] == "file":
                os.makedirs(os.path.dirname(target), exist_ok=True)
                shutil.copy(worldtest.local_file(w, e["downloads"]["raw"]["url"]), target)
                os.chmod(target, 0o755 if e["executable"] else 0o644)
        for path, e in files.items():
            if e["type"] == "link":
                os.symlink(e["target"], os.path.join(home, path))
        java = os.path.join(home, "bin", "java")
        # Even with the runtime's own bin first on PATH it finds the machine's Java, not itself.
        env = {"PATH": os.path.join(home, "bin") + ":" + os.environ.get("PATH", ""), "JAVA_HOME": home}
        code, out = run([java, "-cp", w.client_jar(w.release), MAIN, "--qls-exit", "9"], env=env)
        self.assertEqual(code, 9)
        self.assertIn("game: exit 9", lines(out))
        self.assertTrue(os.path.isfile(os.path.join(home, "bin", "ControlPanel")))


if __name__ == "__main__":
    unittest.main()
