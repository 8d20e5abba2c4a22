"""`cmake --install --strip` into a fresh prefix: the program, its manual pages and the README."""
import stat
import unittest
from pathlib import Path

from installed import (BUILD_DIR, VERSION, end_scratch_directory, gzip_header_problems, is_stripped, manual_page_names,
                       run, scratch_directory, tree, with_parents)


class CmakeInstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = scratch_directory("quillstone-install-")
        cls.prefix = Path(cls._tmp.name) / "prefix"
        r = run(["cmake", "--install", BUILD_DIR, "--prefix", cls.prefix, "--strip"])
        if r.returncode != 0:
            end_scratch_directory(cls._tmp)
            raise AssertionError(f"cmake --install failed:\n{r.stdout}{r.stderr}")
        cls.pages = sorted((cls.prefix / "share/man/man1").glob("*"))

    @classmethod
    def tearDownClass(cls):
        end_scratch_directory(cls._tmp)

    def test_prefix_holds_the_program_its_pages_and_the_readme_only(self):
        pages = manual_page_names()
        self.assertEqual(len(pages), 8, pages)
        expected = {"bin/quillstone", "share/doc/quillstone/README.md"} | {f"share/man/man1/{p}" for p in pages}
        self.assertEqual(tree(self.prefix), with_parents(expected))

    def test_installed_program_is_stripped_and_runs(self):
        program = self.prefix / "bin/quillstone"
        self.assertEqual(stat.S_IMODE(program.stat().st_mode), 0o755)
        self.assertTrue(is_stripped(program))
        r = run([program, "--version"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith(f"quillstone {VERSION}\ncommit: "), r.stdout)

    def test_every_page_renders_without_a_warning(self):
        for page in self.pages:
            title = page.name.removesuffix(".1.gz")
            with self.subTest(page=page.name):
                self.assertEqual(gzip_header_problems(page), [])
                shown = run(["man", "--warnings", "-l", page])
                self.assertEqual((shown.returncode, shown.stderr), (0, ""))
                self.assertIn("NAME", shown.stdout)
                self.assertIn(title, shown.stdout)

                source = run(["gzip", "-dc", page]).stdout
                typeset = run(["groff", "-ww", "-man", "-Tutf8"], input=source)
                self.assertEqual((typeset.returncode, typeset.stderr), (0, ""))
                self.assertIn(title, typeset.stdout)


if __name__ == "__main__":
    unittest.main()
