"""What the install tests share: the build under test, running tools, and checks of installed files."""
import os
import subprocess
import tempfile
from pathlib import Path

BUILD_DIR = Path(os.environ["QLS_BUILD_DIR"])
PROGRAM = Path(os.environ["QLS_PROGRAM"])
VERSION = os.environ["QLS_VERSION"]
SOURCE_DIR = Path(os.environ["QLS_SOURCE_DIR"])

# A fixed locale and no pager, so that man behaves the same for every user and in CI.
TOOL_ENV = dict(os.environ, LC_ALL="C.UTF-8", MANPAGER="cat", PAGER="cat", MANWIDTH="80")


def scratch_directory(prefix):
    """A temporary directory that is also the temporary directory of every tool run while it is there,
    so that what a tool leaves behind (lintian leaves its caches) goes with it. Clean it up with
    end_scratch_directory."""
    scratch = tempfile.TemporaryDirectory(prefix=prefix)
    tools_tmp = Path(scratch.name) / "tmp"
    tools_tmp.mkdir()
    TOOL_ENV["TMPDIR"] = str(tools_tmp)
    return scratch


def end_scratch_directory(scratch):
    TOOL_ENV.pop("TMPDIR", None)
    scratch.cleanup()


def run(args, **kwargs):
    """Runs a tool to completion and returns its result; output is text, and kept."""
    return subprocess.run([str(a) for a in args], capture_output=True, text=True, env=TOOL_ENV, **kwargs)


def tree(root):
    """Every file and directory under root, as paths relative to it."""
    root = Path(root)
    return {p.relative_to(root).as_posix() for p in root.rglob("*")}


def with_parents(files):
    """The files and every directory above them: a tree that holds these files and nothing else."""
    out = set()
    for f in files:
        path = Path(f)
        out.add(path.as_posix())
        out.update(p.as_posix() for p in path.parents if p != Path("."))
    return out


def manual_page_names():
    """The compressed page names of what the built program writes with `gen man`."""
    with tempfile.TemporaryDirectory(prefix="quillstone-pages-") as d:
        r = run([PROGRAM, "--main-dir", d, "gen", "man", d])
        if r.returncode != 0:
            raise AssertionError(f"gen man failed: {r.stdout}{r.stderr}")
        return {p.name + ".gz" for p in Path(d).glob("*.1")}


def gzip_header_problems(path):
    """What keeps a gzip file from being the reproducible, best-compressed kind (gzip -9n)."""
    head = Path(path).read_bytes()[:10]
    problems = []
    if head[:2] != b"\x1f\x8b":
        return ["not gzip"]
    if head[3] & 0x08:
        problems.append("holds the original file name")
    if head[4:8] != b"\0\0\0\0":
        problems.append("holds a time stamp")
    if head[8] != 2:
        problems.append("not compressed at the highest level")
    return problems


def is_stripped(binary):
    """True when the ELF file has neither a symbol table nor debug information."""
    r = run(["readelf", "-S", "-W", binary])
    if r.returncode != 0:
        raise AssertionError(r.stderr)
    return ".symtab" not in r.stdout and ".debug_" not in r.stdout
