"""The Forge-family installers' processors and entry classes: Java programs under tests/world/forge,
compiled with `javac --release 8`, packed into jars. Every output a processor writes is a plain
function of its inputs (see Tool.java); the functions below give the same bytes, so a profile can
list each output's SHA-1."""
import os

from . import game, jar, maven

SOURCE_DIR = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "forge", "src")
TOOLS = "quillstone/world/forge/"
PATCH_MAGIC = b"QLSPATCH"

# kind -> main class of the processor jar
MAIN = {
    "installertools": "quillstone.world.forge.InstallerTools",
    "jarsplitter": "quillstone.world.forge.JarSplitter",
    "renamer": "quillstone.world.forge.Renamer",
    "binarypatcher": "quillstone.world.forge.BinaryPatcher",
}
# entry class name -> its class file
ENTRIES = {
    "cpw.mods.bootstraplauncher.BootstrapLauncher": "cpw/mods/bootstraplauncher/BootstrapLauncher.class",
    "net.minecraftforge.bootstrap.ForgeBootstrap": "net/minecraftforge/bootstrap/ForgeBootstrap.class",
}


def source_hash():
    return game.source_hash(SOURCE_DIR)


def compile_classes(cache_dir=None):
    return game.compile_classes(cache_dir, SOURCE_DIR)


def processor_jar(classes, kind, requires):
    """A processor jar: every tool class, the manifest naming the kind's main class, and the marker
    classes it needs from its class path (it exits with 2 when one is missing)."""
    entries = [("META-INF/", b""), ("META-INF/MANIFEST.MF", jar.manifest(MAIN[kind]))]
    entries += [(n, b) for n, b in classes.items() if n.startswith(TOOLS)]
    props = "requires=" + ",".join(maven.marker_class(n) for n in requires) + "\n"
    entries.append(("qls-processor.properties", props.encode()))
    return jar.make_jar(entries)


def entry_classes(classes, main_class):
    """The extra jar entries that carry a loader's entry class."""
    name = ENTRIES[main_class]
    return [(name, classes[name])]


def mcp_archive(mappings):
    """The MCP/NeoForm archive the MCP_DATA task reads: config/<key>.tsrg per key."""
    entries = [("config.json", b'{"data": {"mappings": "config/mappings.tsrg"}, "spec": 1}\n'),
               ("config/mappings.tsrg", mappings)]
    return jar.make_jar(entries)


def mojmaps(version, side="client"):
    return f"# mappings of the quillstone test world\nversion={version}\nside={side}\n".encode()


def merged(left, right):
    return b"# merged\n" + left + right
