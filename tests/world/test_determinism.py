"""The generator gives the same bytes for the same inputs, and the realistic profile has real shapes."""
import json
import os
import shutil
import tempfile
import unittest

import world
from worldgen import build

URL = "http://127.0.0.1:4242"


class Determinism(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="qls-world-det-")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def gen(self, name, seed=1, url=URL, **kw):
        out = os.path.join(self.tmp, name)
        build.generate(out, url, seed=seed, cache_dir=world.DEFAULT_CACHE, **kw)
        return out

    def test_same_seed_same_tree_other_seed_other_tree(self):
        a, b, c = self.gen("a"), self.gen("b"), self.gen("c", seed=2)
        self.assertEqual(world.tree_hash(a), world.tree_hash(b))
        self.assertNotEqual(world.tree_hash(a), world.tree_hash(c))

    def test_base_url_only_changes_documents(self):
        a, b = self.gen("a"), self.gen("b", url="http://127.0.0.1:4343")
        with open(os.path.join(b, "www", "mc", "game", "version_manifest_v2.json")) as f:
            manifest = f.read()
        self.assertIn("http://127.0.0.1:4343/v1/packages/", manifest)
        self.assertNotIn(URL, manifest)
        # Jars and asset objects carry no URL, so they are the same files.
        jar = "libraries/org/qlsworld/core/1.0/core-1.0.jar"
        self.assertEqual(_read(a, jar), _read(b, jar))
        self.assertEqual(world.tree_hash(os.path.join(a, "www", "resources")),
                         world.tree_hash(os.path.join(b, "www", "resources")))

    def test_cached_generation_is_the_same_world(self):
        cache = os.path.join(self.tmp, "cache")
        first = os.path.join(self.tmp, "first")
        second = os.path.join(self.tmp, "second")
        world.generate(first, URL, cache=cache)
        world.generate(second, URL, cache=cache)
        self.assertEqual(len(os.listdir(os.path.join(cache, "worlds"))), 1)
        self.assertEqual(world.tree_hash(first), world.tree_hash(self.gen("plain")))
        self.assertEqual(world.tree_hash(first), world.tree_hash(second))


def _read(root, rel):
    with open(os.path.join(root, "www", rel), "rb") as f:
        return f.read()


class RealisticProfile(unittest.TestCase):
    """A scaled-down realistic world (30 MiB) keeps the counts of the real thing."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="qls-world-real-")
        cls.total = 30 * build.MB
        cls.info = build.generate(cls.tmp, URL, profile="realistic", total=cls.total,
                                  cache_dir=world.DEFAULT_CACHE)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def doc(self, vid):
        with open(os.path.join(self.tmp, self.info["versions"][vid]["file"])) as f:
            return json.load(f)

    def test_counts_and_sizes(self):
        release = self.info["latest"]["release"]
        doc = self.doc(release)
        self.assertEqual(len(doc["libraries"]), 60)
        self.assertGreaterEqual(self.info["versions"][release]["asset_index"]["count"], 4000)
        self.assertAlmostEqual(doc["downloads"]["client"]["size"], 25 * build.MB * self.total / (300 * build.MB),
                               delta=64 * 1024)
        component = doc["javaVersion"]["component"]
        self.assertGreaterEqual(self.info["runtime"]["components"][component]["files"], 290)
        self.assertLess(abs(self.info["bytes"] - self.total), self.total * 0.25, self.info["bytes"])


if __name__ == "__main__":
    unittest.main()
