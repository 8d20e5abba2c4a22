"""The Debian package made by scripts/package from the build under test, read with dpkg-deb and lintian
(never installed: the machine is shared)."""
import gzip
import re
import unittest
from pathlib import Path

from installed import (BUILD_DIR, SOURCE_DIR, VERSION, end_scratch_directory, gzip_header_problems, is_stripped,
                       manual_page_names, run, scratch_directory, with_parents)

DOC = "usr/share/doc/quillstone"


def control_fields(info):
    """The control fields that `dpkg-deb --info` shows, continuation lines joined with line feeds."""
    fields, name = {}, None
    for line in info.splitlines():
        if line.startswith("  ") and name:
            fields[name] += "\n" + line.strip()
        elif m := re.match(r"^ ([A-Za-z-]+): ?(.*)$", line):
            name = m.group(1)
            fields[name] = m.group(2)
    return fields


class DebianPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = scratch_directory("quillstone-package-")
        tmp = Path(cls._tmp.name)
        try:
            made = run([SOURCE_DIR / "scripts/package", BUILD_DIR, tmp / "dist"])
            if made.returncode != 0:
                raise AssertionError(f"scripts/package failed:\n{made.stdout}{made.stderr}")
            cls.made = made.stdout.split()
            cls.deb = Path(cls.made[-1])
            cls.root = tmp / "root"
            extracted = run(["dpkg-deb", "-x", cls.deb, cls.root])
            if extracted.returncode != 0:
                raise AssertionError(extracted.stderr)
        except BaseException:
            end_scratch_directory(cls._tmp)
            raise

    @classmethod
    def tearDownClass(cls):
        end_scratch_directory(cls._tmp)

    def test_one_package_named_by_name_version_and_architecture(self):
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual([Path(p).name for p in self.made], [f"quillstone_{VERSION}_{arch}.deb"])

    def test_control_fields(self):
        fields = control_fields(run(["dpkg-deb", "--info", self.deb]).stdout)
        self.assertEqual(fields["Package"], "quillstone")
        self.assertEqual(fields["Version"], VERSION)
        self.assertEqual(fields["Maintainer"], "quillstone developers <developers@quillstone.invalid>")
        self.assertEqual(fields["Section"], "games")
        self.assertEqual(fields["Priority"], "optional")
        # From the libraries the binary links, not from a hand-kept list.
        depends = [d.strip().split(" ")[0] for d in fields["Depends"].split(",")]
        for library in ("libc6", "libstdc++6", "libcurl4", "libssl3", "libre2-9"):
            self.assertIn(library, depends)
        # Opened by the program at run time rather than linked, so named by hand.
        self.assertIn("libarchive13", depends)
        synopsis, _, extended = fields["Description"].partition("\n")
        self.assertEqual(synopsis, "command-line launcher for the Java edition of Minecraft")
        self.assertTrue(extended.startswith("quillstone installs a version of the game"), extended)

    def test_contents_are_the_program_its_pages_the_policy_documents_and_the_readme_only(self):
        listing = run(["dpkg-deb", "--contents", self.deb]).stdout.splitlines()
        entries = {}
        for line in listing:
            mode, owner, _size, _date, _time, path = line.split(None, 5)
            self.assertEqual(owner, "root/root", line)
            entries[path.removeprefix("./").rstrip("/")] = mode
        expected_files = {"usr/games/quillstone", f"{DOC}/copyright", f"{DOC}/changelog.gz", f"{DOC}/README.md.gz"}
        expected_files |= {f"usr/share/man/man1/{p}" for p in manual_page_names()}
        self.assertEqual(set(entries) - {""}, with_parents(expected_files))
        for path, mode in entries.items():
            with self.subTest(path=path):
                if path in expected_files:
                    self.assertEqual(mode, "-rwxr-xr-x" if path == "usr/games/quillstone" else "-rw-r--r--")
                else:
                    self.assertEqual(mode, "drwxr-xr-x")

    def test_extracted_program_is_stripped_and_runs(self):
        program = self.root / "usr/games/quillstone"
        self.assertTrue(is_stripped(program))
        r = run([program, "--version"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith(f"quillstone {VERSION}\n"), r.stdout)

    def test_documents_follow_debian_policy(self):
        compressed = [self.root / DOC / "changelog.gz", self.root / DOC / "README.md.gz",
                      *sorted((self.root / "usr/share/man/man1").glob("*"))]
        for path in compressed:
            with self.subTest(path=path.name):
                self.assertEqual(gzip_header_problems(path), [])
        changelog = run(["gzip", "-dc", self.root / DOC / "changelog.gz"]).stdout
        self.assertTrue(changelog.startswith(f"quillstone ({VERSION}) "), changelog)
        readme = gzip.decompress((self.root / DOC / "README.md.gz").read_bytes())
        self.assertEqual(readme, (SOURCE_DIR / "README.md").read_bytes())

        copyright = (self.root / DOC / "copyright").read_text()
        self.assertTrue(copyright.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"), copyright)
        self.assertIn("\nLicense: Expat\n", copyright)
        # The full licence text, as a Debian field: every line indented, empty lines as " .".
        licence = (SOURCE_DIR / "LICENSE").read_text().split("\n\n", 2)[2].strip()
        folded = "\n".join(" " + (line or ".") for line in licence.split("\n"))
        self.assertIn(folded + "\n", copyright)

    def test_lintian_reports_no_error_and_no_warning(self):
        r = run(["lintian", "--fail-on", "error,warning", "--tag-display-limit", "0", self.deb])
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNotRegex(r.stdout, r"(?m)^[EW]: ")


    def test_lintian_finds_the_hardening_flags_but_bindnow(self):
        # Immediate binding is left out on purpose: it slows every start of the program.
        r = run(["lintian", "--display-info", "--tag-display-limit", "0", self.deb])
        tags = set(re.findall(r"(?m)^[A-Z]: quillstone[^:]*: (hardening-[a-z-]+)", r.stdout))
        self.assertEqual(tags, {"hardening-no-bindnow"}, r.stdout + r.stderr)


if __name__ == "__main__":
    unittest.main()
