"""Library jars: class-path jars with a marker class, natives jars with shared objects and traps."""
from . import jar, maven
from .rng import blob

# Entries of a Linux natives jar that a launcher must not extract.
FORBIDDEN = ["evil.so", "x.DLL", "x.dll", "dir.so"]


def so_names(artifact):
    return [f"lib{artifact}.so", f"lib{artifact}_deep.so"]


class Libraries:
    def __init__(self, tree, seed, small_size=(600, 2400)):
        self.tree = tree
        self.seed = seed
        self.small_size = small_size
        self.by_path = {}
        self.names = set()

    def _size(self, key):
        low, high = self.small_size
        return low + int.from_bytes(blob(self.seed, "libsize/" + key, 4), "big") % (high - low)

    def content(self, name, classifier=None, size=None, extra=()):
        """The jar bytes for a coordinate; the same coordinate always gives the same bytes."""
        group, artifact, version, c, _ = maven.parse(name)
        c = classifier or c
        key = maven.path(name, c)
        marker = maven.marker_class(name, c)
        entries = [("META-INF/", b""), ("META-INF/MANIFEST.MF", jar.manifest()),
                   ("META-INF/qls-marker", (marker + "\n").encode()),
                   (marker.replace(".", "/") + ".class", jar.marker_class(marker.replace(".", "/")))]
        entries += list(extra)
        if c and c.startswith("natives-"):
            if "linux" in c:
                a, deep = so_names(artifact)
                elf = b"\x7fELF\x02\x01\x01" + blob(self.seed, "so/" + key, 200)
                entries += [(a, elf), ("native/" + deep, elf[::-1]), (a + ".sha1", b"0" * 40),
                            ("../evil.so", b"escaped"), ("x.DLL", b"upper case"), ("dir.so/", b"")]
            elif "windows" in c:
                entries += [(f"{artifact}.dll", blob(self.seed, "dll/" + key, 200))]
            else:
                entries += [(f"lib{artifact}.dylib", blob(self.seed, "dylib/" + key, 200))]
        pad = size if size is not None else self._size(key)
        return jar.padded_jar(entries, "qls-padding.bin",
                              lambda n: blob(self.seed, "libpad/" + key, n), pad)

    def put(self, name, classifier=None, size=None, root="libraries", extra=()):
        """Writes the jar under `root` once and returns its download entry (with `path`)."""
        rel = maven.path(name, classifier)
        full = f"{root}/{rel}"
        if full not in self.by_path:
            self.tree.put(full, self.content(name, classifier, size, extra))
            self.names.add(name)
            self.by_path[full] = rel
        d = self.tree.download(full)
        d["path"] = rel
        return d

    def artifact(self, name, size=None, rules=None):
        lib = {"downloads": {"artifact": self.put(name, size=size)}, "name": name}
        if rules is not None:
            lib["rules"] = rules
        return lib

    def natives(self, name, natives_map, rules=None, artifact=True, extract=True):
        """A natives library of the natives-map shape, with a classifier download per listed value."""
        downloads = {"classifiers": {}}
        if artifact:
            downloads["artifact"] = self.put(name)
        for value in natives_map.values():
            for c in ([value.replace("${arch}", "32"), value.replace("${arch}", "64")]
                      if "${arch}" in value else [value]):
                downloads["classifiers"][c] = self.put(name, c)
        lib = {"downloads": downloads, "name": name, "natives": dict(natives_map)}
        if extract:
            lib["extract"] = {"exclude": ["META-INF/"]}
        if rules is not None:
            lib["rules"] = rules
        return lib
