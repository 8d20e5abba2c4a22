"""The Java runtime index and file manifests; bin/java hands over to the machine's own Java."""
import lzma
import posixpath

from .rng import blob, spread
from .tree import dumps

INDEX_PATH = "v1/products/java-runtime/2ec0cc96c44e5a76b9c8b7c39df7210883d12871/all.json"

COMPONENTS = {
    "java-runtime-alpha": ("16.0.1.9.1", "2021-05-10T16:43:02+00:00"),
    "java-runtime-beta": ("17.0.15", "2025-05-19T08:11:57+00:00"),
    "java-runtime-delta": ("21.0.7", "2025-05-19T08:30:12+00:00"),
    "java-runtime-epsilon": ("25.0.1", "2025-12-10T14:20:17+00:00"),
    "java-runtime-gamma": ("17.0.15", "2025-05-19T08:24:16+00:00"),
    "jre-legacy": ("8u202", "2020-11-17T19:26:25+00:00"),
}
EMPTY_COMPONENT = "minecraft-java-exe"

JAVA_SCRIPT = b"""#!/bin/sh
# Java runtime of the quillstone test world: hands every call to the machine's own Java.
self_dir=$(cd "$(dirname "$0")" && pwd -P)
if [ -n "${QLS_WORLD_JAVA:-}" ]; then exec "$QLS_WORLD_JAVA" "$@"; fi
if [ -n "${JAVA_HOME:-}" ] && [ -x "$JAVA_HOME/bin/java" ] && \\
   [ "$(cd "$JAVA_HOME/bin" && pwd -P)" != "$self_dir" ]; then
  exec "$JAVA_HOME/bin/java" "$@"
fi
old_ifs=$IFS
IFS=:
for d in $PATH; do
  IFS=$old_ifs
  case $d in /*) ;; *) continue ;; esac
  [ -f "$d/java" ] && [ -x "$d/java" ] || continue
  [ "$(cd "$d" && pwd -P)" = "$self_dir" ] && continue
  exec "$d/java" "$@"
done
IFS=$old_ifs
for j in /usr/lib/jvm/*/bin/java; do
  [ -x "$j" ] && exec "$j" "$@"
done
echo "test world runtime: no Java found on this machine" >&2
exit 127
"""

JCONTROL_SCRIPT = b"#!/bin/sh\necho 'test world control panel'\n"


def _files(seed, name, big_files, big_total):
    """(path, bytes, executable) of one runtime, plus its directories and links."""
    files = [
        ("bin/java", JAVA_SCRIPT, True),
        ("bin/jcontrol", JCONTROL_SCRIPT, True),
        ("release", f'JAVA_VERSION="{name}"\nIMPLEMENTOR="quillstone test world"\n'.encode(), False),
        ("lib/amd64/libjsig.so", b"\x7fELF" + blob(seed, f"rt/{name}/libjsig", 400), False),
        ("lib/amd64/server/libjvm.so", b"\x7fELF" + blob(seed, f"rt/{name}/libjvm", 3000), False),
        ("lib/rt.jar", blob(seed, f"rt/{name}/rt.jar", 2000), False),
        ("legal/java.base/LICENSE", b"Test world runtime: no real licence text.\n" * 20, False),
        ("conf/security/java.security", b"# test world\nsecurity.provider.1=SUN\n", False),
        ("man/ja_JP.UTF-8/man1/java.1", b".TH JAVA 1\n" * 30, False),
    ]
    if big_files:
        sizes = spread(seed, f"rtsizes/{name}", big_files, big_total, 64)
        groups = ["lib", "legal/java.desktop", "legal/java.xml", "include/linux", "conf/sdp", "lib/fonts"]
        for i, size in enumerate(sizes):
            folder = groups[i % len(groups)]
            files.append((f"{folder}/qls{i:03d}.bin", blob(seed, f"rt/{name}/{i}", size), False))
    dirs = set()
    for path, _, _ in files:
        d = posixpath.dirname(path)
        while d:
            dirs.add(d)
            d = posixpath.dirname(d)
    dirs.add("man/ja_JP.UTF-8")
    links = {"bin/ControlPanel": "jcontrol", "lib/amd64/server/libjsig.so": "../libjsig.so",
             "man/ja": "ja_JP.UTF-8"}
    return files, sorted(dirs), links


def manifest(tree, seed, name, big_files=0, big_total=0):
    """Writes one runtime's files and its manifest; returns the manifest's download entry."""
    files, dirs, links = _files(seed, name, big_files, big_total)
    entries = {d: {"type": "directory"} for d in dirs}
    for path, data, executable in files:
        downloads = {"raw": tree.put_object(posixpath.basename(path), data, 0o755 if executable else 0o644)}
        if len(data) <= 65536 and not executable:
            packed = lzma.compress(data, format=lzma.FORMAT_ALONE, preset=1)
            downloads["lzma"] = tree.put_object(posixpath.basename(path), packed)
        entries[path] = {"downloads": downloads, "executable": executable, "type": "file"}
    for path, target in links.items():
        entries[path] = {"target": target, "type": "link"}
    return tree.put_package("manifest.json", dumps({"files": entries})), len(files)


def index(tree, manifests):
    """manifests: component -> manifest download. Written under the platform keys of the real index."""
    components = {}
    for i, (component, (version, released)) in enumerate(sorted(COMPONENTS.items())):
        m = manifests[component]
        components[component] = [{
            "availability": {"group": 1000 + i, "progress": 100},
            "manifest": {"sha1": m["sha1"], "size": m["size"], "url": m["url"]},
            "version": {"name": version, "released": released},
        }]
    components[EMPTY_COMPONENT] = []
    doc = {"gamecore": {}, "linux": components, "linux-i386": {}, "mac-os": components,
           "windows-x64": components}
    return tree.put(INDEX_PATH, dumps(doc))
