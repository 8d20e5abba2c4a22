#!/usr/bin/env python3
"""Writes the committed test archives of the ZIP reader into this folder.

Run by hand after changing it: `python3 tests/zip/data/make_archives.py`. Tools: python3, zip,
7zz (Debian's 7zip), jar (the JDK), zstd. Where no tool writes what a case needs (Zstandard
entries, code-page-437 names, unsafe names, a forced zip64 directory) the archive is written
here byte by byte.
"""
import os
import random
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SRC = os.path.join(HERE, "src")
FIXED_TIME = 1577836800  # 2020-01-01


def sources():
    """The files every method archive holds, as (archive name, bytes)."""
    files = []
    for rel in ("hello.txt", "words.txt", "empty.txt", "dir/profile.json"):
        with open(os.path.join(SRC, rel), "rb") as f:
            files.append((rel, f.read()))
    return files


def long_range_files():
    """Content that needs deflate64's 64 KiB window and 16-bit length extras."""
    rng = random.Random(9)
    block = bytes(rng.getrandbits(8) for _ in range(40000))
    return [("far.bin", block + block), ("run.bin", b"A" * 70000)]


def write_tree(root, files):
    for name, data in files:
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.utime(path, (FIXED_TIME, FIXED_TIME))  # same bytes on every run
    for dirpath, _, _ in os.walk(root):
        os.utime(dirpath, (FIXED_TIME, FIXED_TIME))


def run(*cmd, cwd=None):
    subprocess.run(cmd, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def with_7zz(out, method, files):
    with tempfile.TemporaryDirectory() as tmp:
        write_tree(tmp, files)
        target = os.path.join(HERE, out)
        if os.path.exists(target):
            os.remove(target)
        names = [n for n, _ in files]
        run("7zz", "a", "-tzip", "-mm=" + method, "-mtc=off", target, *names, cwd=tmp)


def with_python(out, compression, files):
    with zipfile.ZipFile(os.path.join(HERE, out), "w", compression) as z:
        z.writestr(zipfile.ZipInfo("dir/", date_time=(2020, 1, 1, 0, 0, 0)), b"")
        for name, data in files:
            z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0)), data, compression)


def with_info_zip(out, files, *flags):
    with tempfile.TemporaryDirectory() as tmp:
        write_tree(tmp, files)
        target = os.path.join(HERE, out)
        if os.path.exists(target):
            os.remove(target)
        run("zip", "-q", "-X", *flags, target, *[n for n, _ in files], cwd=tmp)


def with_jar(out, files):
    with tempfile.TemporaryDirectory() as tmp:
        write_tree(tmp, files)
        target = os.path.join(HERE, out)
        if os.path.exists(target):
            os.remove(target)
        run("jar", "--create", "--date=2020-01-01T00:00:02Z", "--file", target, "-C", tmp, ".")


class RawZip:
    """A minimal writer for entries whose compressed bytes are given as they are."""

    def __init__(self, zip64=False):
        self.zip64 = zip64
        self.body = bytearray()
        self.central = bytearray()
        self.count = 0

    def add(self, name, data, method=0, compressed=None, flags=0):
        name = name if isinstance(name, bytes) else name.encode()
        if compressed is None:
            compressed = data
        crc = zlib.crc32(data)
        offset = len(self.body)
        extra = b""
        sizes = (len(compressed), len(data), offset)
        if self.zip64:
            extra = struct.pack("<HHQQQ", 1, 24, len(data), len(compressed), offset)
            sizes = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, flags, method, 0, 0x21, crc,
                            sizes[0], sizes[1], len(name), 0)
        self.body += local + name + compressed
        self.central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, flags, method, 0, 0x21,
                                    crc, sizes[0], sizes[1], len(name), len(extra), 0, 0, 0, 0,
                                    sizes[2]) + name + extra
        self.count += 1

    def write(self, out):
        cd_offset = len(self.body)
        tail = bytearray()
        if self.zip64:
            z64 = len(self.body) + len(self.central)
            tail += struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, self.count, self.count,
                                len(self.central), cd_offset)
            tail += struct.pack("<IIQI", 0x07064B50, 0, z64, 1)
            tail += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
        else:
            tail += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, self.count, self.count,
                                len(self.central), cd_offset, 0)
        with open(os.path.join(HERE, out), "wb") as f:
            f.write(self.body + self.central + tail)


def zstd_compress(data):
    return subprocess.run(["zstd", "-q", "-c", "-19"], input=data, check=True,
                          stdout=subprocess.PIPE).stdout


def fuzz_seeds():
    """Tiny archives, one per method, as starting points for fuzz/zip."""
    seeds = os.path.join(HERE, "..", "..", "..", "fuzz", "zip", "seeds")
    os.makedirs(seeds, exist_ok=True)
    tiny = [("t.txt", b"seed text seed text seed text seed text\n" * 4)]
    for method in ("Copy", "Deflate", "Deflate64", "BZip2", "LZMA", "XZ", "PPMd"):
        with_7zz(os.path.join(seeds, method.lower() + ".zip"), method, tiny)
    z = RawZip()
    z.add("t.txt", tiny[0][1], 93, zstd_compress(tiny[0][1]))
    z.write(os.path.join(seeds, "zstd.zip"))
    z = RawZip(zip64=True)
    z.add("t.txt", tiny[0][1])
    z.write(os.path.join(seeds, "zip64.zip"))


def main():
    fuzz_seeds()
    files = sources()
    with_7zz("7zz_stored.zip", "Copy", files)
    with_7zz("7zz_deflate.zip", "Deflate", files)
    with_7zz("7zz_deflate64.zip", "Deflate64", files + long_range_files())
    with_7zz("7zz_bzip2.zip", "BZip2", files)
    with_7zz("7zz_lzma.zip", "LZMA", files)
    with_7zz("7zz_lzma_sized.zip", "LZMA:eos=off", files)  # no end marker: the size ends it
    with_7zz("7zz_xz.zip", "XZ", files)
    with_7zz("7zz_ppmd.zip", "PPMd", files)
    with_python("python_stored.zip", zipfile.ZIP_STORED, files)
    with_python("python_deflate.zip", zipfile.ZIP_DEFLATED, files)
    with_python("python_bzip2.zip", zipfile.ZIP_BZIP2, files)
    with_python("python_lzma.zip", zipfile.ZIP_LZMA, files)
    with_info_zip("infozip_deflate.zip", files)
    with_info_zip("infozip_zip64.zip", files, "-fz")
    with_jar("jdk.jar", files)

    z = RawZip()
    for name, data in files:
        z.add(name, data, 93, zstd_compress(data))
    # Two frames in one entry.
    z.add("frames.txt", b"first frame\nsecond frame\n", 93,
          zstd_compress(b"first frame\n") + zstd_compress(b"second frame\n"))
    z.write("script_zstd.zip")

    z = RawZip(zip64=True)
    for name, data in files:
        z.add(name, data)
    z.write("script_zip64.zip")

    # Names as extraction code must see them: code page 437 (no UTF-8 flag), UTF-8 with the
    # flag, and the unsafe kinds it must refuse.
    z = RawZip()
    z.add(b"caf\x82.txt", b"cp437")
    z.add("na\u00efve.txt".encode(), b"utf8", flags=0x800)
    for name in (b"../evil.so", b"/abs.so", b"C:/x.dll", b"a/../x.dll", b"\\win.dll", b"nul\x00.so",
                 b"META-INF/x.dll", b"dots..so"):
        z.add(name, b"x")
    z.write("names.zip")


if __name__ == "__main__":
    main()
