"""Install profiles and loader version documents of the world's Forge-family installers, in the shapes
of the real ones (tests/data/forge and neoforge), pointed at the world's repositories."""
import copy
import hashlib
import json
import os

from . import forgetools, maven, shapes
from .rng import blob

COMMENT = ["Please do not automate the download and installation of Forge.",
           "Our efforts are supported by ads from the download page.",
           "If you MUST automate this, please consider supporting the project through the project's page."]
TIME = "2027-03-01T10:00:00+00:00"
ICON = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=="
# kind -> (processor jar, its class path as the profile lists it)
FORGE_TOOLS = {
    "installertools": ("net.minecraftforge:installertools:1.4.1",
                       ["net.sf.jopt-simple:jopt-simple:6.0-alpha-3", "com.google.code.gson:gson:2.10.1",
                        "net.minecraftforge:srgutils:0.5.6"]),
    "jarsplitter": ("net.minecraftforge:jarsplitter:1.1.4",
                    ["net.sf.jopt-simple:jopt-simple:5.0.4", "net.minecraftforge:srgutils:0.4.3"]),
    "renamer": ("net.minecraftforge:ForgeAutoRenamingTool:0.1.22:all", []),
    "binarypatcher": ("net.minecraftforge:binarypatcher:1.1.1",
                      ["commons-io:commons-io:2.4", "com.github.jponge:lzma-java:1.3"]),
}
NEO_TOOLS = {
    # The real profile lists the jar in its own class path too.
    "installertools": ("net.neoforged.installertools:installertools:2.1.2",
                       ["net.neoforged.installertools:installertools:2.1.2", "net.neoforged:srgutils:1.0.0",
                        "net.sf.jopt-simple:jopt-simple:5.0.4"]),
    "jarsplitter": ("net.neoforged.installertools:jarsplitter:2.1.2", ["net.sf.jopt-simple:jopt-simple:5.0.4"]),
    "renamer": ("net.neoforged:AutoRenamingTool:2.0.3:all", []),
    "binarypatcher": ("net.neoforged.installertools:binarypatcher:2.1.2:fatjar", []),
}
SAMPLES = {"legacy-sample": "install_profile-1.7.10-10.13.4.1614-1.7.10.json"}


class Built:
    def __init__(self):
        self.profile = None
        self.version_json = None
        self.entries = []    # further installer entries: (name, bytes)
        self.produces = {}   # library path -> SHA-1 of what the install writes there
        self.legacy = False
        self.mcp = None


def sha1(data):
    return hashlib.sha1(data).hexdigest()


def sample(shape):
    from .build import SAMPLES_DIR
    return os.path.join(SAMPLES_DIR, "forge", SAMPLES[shape])


def library(name, artifact):
    return {"name": name, "downloads": {"artifact": artifact}}


def build(ctx, classes, repo, artifact, version, game, shape):
    b = Built()
    gav = f"{artifact}:{version}"
    if shape in ("legacy", "legacy-sample"):
        _legacy(ctx, b, repo, gav, version, game, shape)
    else:
        _Modern(ctx, classes, b, repo, artifact, version, game).build(shape)
    return b


def _legacy(ctx, b, repo, gav, version, game, shape):
    """The legacy profile: "install" names the universal jar inside the archive, "versionInfo" is the
    loader's version document, whose libraries come from a `url` base or the vendor's repository."""
    b.legacy = True
    universal = ctx.libs.content(gav)
    b.produces[maven.path(gav)] = sha1(universal)
    if shape == "legacy-sample":
        with open(sample(shape)) as f:
            profile = json.load(f)
    else:
        loader = version.split("-", 1)[1]
        scala = "org.scala-lang:scala-library:2.10.2"
        profile = {
            "install": {"profileName": "Forge", "target": f"{game}-Forge{loader}", "path": gav,
                        "version": f"Forge {loader}", "filePath": f"minecraftforge-universal-{version}.jar",
                        "welcome": "Welcome to the simple Forge installer.", "minecraft": game,
                        "logo": "/big_logo.png"},
            # No inheritsFrom: the installer run supplies the game version.
            "versionInfo": {
                "id": f"{game}-Forge{loader}", "time": TIME, "releaseTime": TIME, "type": "release",
                "minecraftArguments": shapes.LEGACY_VIRTUAL_ARGS + " --tweakClass cpw.mods.fml.common.launcher.FMLTweaker",
                "mainClass": "net.minecraft.launchwrapper.Launch", "minimumLauncherVersion": 13, "jar": game,
                "libraries": [
                    {"name": gav, "url": repo.url + "/"},
                    {"name": "net.minecraft:launchwrapper:1.12", "serverreq": True},
                    {"name": "org.ow2.asm:asm-all:4.1", "serverreq": True},
                    {"name": scala, "url": repo.url + "/", "serverreq": True, "clientreq": True},
                    {"name": "lzma:lzma:0.0.1", "serverreq": True},
                ]}}
    for lib in profile["versionInfo"]["libraries"]:
        if "url" in lib:
            lib["url"] = repo.url + "/"
            if lib["name"] != gav:  # the loader's own jar comes out of the installer only
                d = repo.put(lib["name"])
                if "checksums" in lib or shape == "legacy":
                    lib["checksums"] = [d["sha1"]]
        else:
            ctx.libs.put(lib["name"])
    b.entries.append((profile["install"]["filePath"], universal))
    b.profile = profile


class _Modern:
    """The modern profile: libraries to fetch or extract, data values and processors."""

    def __init__(self, ctx, classes, b, repo, artifact, version, game):
        self.ctx, self.classes, self.b, self.repo = ctx, classes, b, repo
        self.version, self.game = version, game
        self.gav = f"{artifact}:{version}"
        self.neo = repo.kind == "neoforge"
        self.forge_style = artifact != "net.neoforged:neoforge"
        self.tools = NEO_TOOLS if self.neo else FORGE_TOOLS
        client = ctx.versions.get(game, {}).get("client")
        self.client = client["sha1"] if client else None
        self.client_size = client["size"] if client else None
        self.libraries, self.names, self.data, self.processors = [], set(), {}, []
        self.mcp = "20270301.%06d" % (int(sha1(game.encode())[:6], 16) % 1000000)
        b.entries += [("data/client.lzma", forgetools.PATCH_MAGIC + blob(ctx.seed, f"forge/{version}/patch", 300)),
                      ("data/server.lzma", blob(ctx.seed, f"forge/{version}/server-patch", 300)),
                      ("data/run.sh", b"#!/usr/bin/env sh\njava @user_jvm_args.txt \"$@\"\n")]

    # ---- pieces ----------------------------------------------------------------------------

    def lib(self, name, artifact):
        if name not in self.names:
            self.names.add(name)
            self.libraries.append(library(name, artifact))
        return artifact

    def served(self, name, data=None, extra=()):
        return self.lib(name, self.repo.put(name, data, extra))

    def embedded(self, name, data):
        """A library with an empty URL: it comes out of the installer's maven/ folder."""
        rel = maven.path(name)
        self.b.entries.append(("maven/" + rel, data))
        self.b.produces[rel] = sha1(data)
        return self.lib(name, {"path": rel, "url": "", "sha1": sha1(data), "size": len(data)})

    def tool(self, kind):
        name, classpath = self.tools[kind]
        for dep in classpath:
            if dep != name:
                self.served(dep)
        self.served(name, forgetools.processor_jar(self.classes, kind, [c for c in classpath if c != name]))
        return name, classpath

    def processor(self, kind, args, sides=None, outputs=None):
        name, classpath = self.tool(kind)
        p = {"sides": sides} if sides else {}
        p.update({"jar": name, "classpath": list(classpath), "args": args})
        if outputs and self.client:
            p["outputs"] = outputs
        self.processors.append(p)

    def file(self, key, client, server, sha=None):
        """A data value naming a library file; `sha` is what the client install writes there."""
        self.data[key] = {"client": f"[{client}]", "server": f"[{server}]"}
        if sha and self.client:
            self.b.produces[maven.path(client)] = sha

    def literal(self, key, client, server=None):
        self.data[key] = {"client": f"'{client}'", "server": f"'{server or client}'"}

    def sha_data(self, key, sha):
        if self.client:
            self.literal(key, sha, sha1(b"server/" + key.encode()))

    def server_tasks(self, unpacked="{MC_UNPACKED}", outputs=None):
        self.processor("installertools", ["--task", "EXTRACT_FILES", "--archive", "{INSTALLER}", "--from",
                                          "data/run.sh", "--to", "{ROOT}/run.sh", "--exec", "{ROOT}/run.sh"],
                       sides=["server"])
        self.processor("installertools", ["--task", "BUNDLER_EXTRACT", "--input", "{MINECRAFT_JAR}", "--output",
                                          unpacked, "--jar-only"], sides=["server"], outputs=outputs)

    # ---- shapes ----------------------------------------------------------------------------

    def build(self, shape):
        if shape == "plain":
            self.plain()
        elif shape == "shim":
            self.shim()
        elif shape == "patched":
            self.patched()
        else:
            self.split(by_game=shape == "split-by-game")
        self.b.profile = self.profile(shape)

    def split(self, by_game):
        """MCP mappings, split client, renamed and patched (the 1.20.1 and 21.1 shapes)."""
        g, mcp = self.game, self.mcp
        self.b.mcp = mcp
        mcp_gav = f"{'net.neoforged:neoform' if self.neo else 'de.oceanlabs.mcp:mcp_config'}:{g}-{mcp}"
        mappings = self.mappings()
        self.served(mcp_gav + "@zip", forgetools.mcp_archive(mappings))
        mojmaps = forgetools.mojmaps(g)
        merged = forgetools.merged(mappings, mojmaps)
        mc, srv = f"net.minecraft:client:{g}-{mcp}", f"net.minecraft:server:{g}-{mcp}"
        part_c, part_s = (f"net.minecraft:client:{g}", f"net.minecraft:server:{g}") if by_game else (mc, srv)
        self.file("MAPPINGS", f"{mcp_gav}:mappings@txt", f"{mcp_gav}:mappings@txt", sha1(mappings))
        self.file("MOJMAPS", f"{mc}:mappings@txt", f"{srv}:mappings@txt", sha1(mojmaps))
        self.file("MERGED_MAPPINGS", f"{mcp_gav}:mappings-merged@txt", f"{mcp_gav}:mappings-merged@txt", sha1(merged))
        self.data["BINPATCH"] = {"client": "/data/client.lzma", "server": "/data/server.lzma"}
        self.file("MC_UNPACKED", f"{mc}:unpacked", f"{srv}:unpacked")
        self.file("MC_SLIM", f"{part_c}:slim", f"{part_s}:slim", self.client)
        self.sha_data("MC_SLIM_SHA", self.client)
        self.file("MC_EXTRA", f"{part_c}:extra", f"{part_s}:extra", self.client)
        # Old installers listed digests that no longer held; their outputs are not checked.
        self.sha_data("MC_EXTRA_SHA", sha1(b"stale") if by_game else self.client)
        self.file("MC_SRG", f"{mc}:srg", f"{srv}:srg", self.client)
        self.file("PATCHED", f"{self.gav}:client", f"{self.gav}:server", self.client)
        self.sha_data("PATCHED_SHA", self.client)
        self.literal("MCP_VERSION", mcp if self.forge_style else f"{g}-{mcp}")

        self.server_tasks()
        self.processor("installertools", ["--task", "MCP_DATA", "--input", f"[{mcp_gav}@zip]", "--output",
                                          "{MAPPINGS}", "--key", "mappings"], outputs={"{MAPPINGS}": sha1(mappings)})
        self.processor("installertools", ["--task", "DOWNLOAD_MOJMAPS", "--version", g, "--side", "{SIDE}",
                                          "--output", "{MOJMAPS}"], outputs={"{MOJMAPS}": sha1(mojmaps)})
        self.processor("installertools", ["--task", "MERGE_MAPPING", "--left", "{MAPPINGS}", "--right", "{MOJMAPS}",
                                          "--output", "{MERGED_MAPPINGS}", "--classes", "--reverse-right"],
                       outputs={"{MERGED_MAPPINGS}": sha1(merged)})
        split = {"{MC_SLIM}": "{MC_SLIM_SHA}", "{MC_EXTRA}": "{MC_EXTRA_SHA}"}
        for side, source in (("client", "{MINECRAFT_JAR}"), ("server", "{MC_UNPACKED}")):
            self.processor("jarsplitter", ["--input", source, "--slim", "{MC_SLIM}", "--extra", "{MC_EXTRA}",
                                           "--srg", "{MERGED_MAPPINGS}"], sides=[side], outputs=split)
        self.processor("renamer", ["--input", "{MC_SLIM}", "--output", "{MC_SRG}", "--names", "{MERGED_MAPPINGS}",
                                   "--ann-fix", "--ids-fix", "--src-fix", "--record-fix"],
                       outputs={"{MC_SRG}": self.client})
        self.processor("binarypatcher", ["--clean", "{MC_SRG}", "--output", "{PATCHED}", "--apply", "{BINPATCH}"],
                       outputs={"{PATCHED}": "{PATCHED_SHA}"})
        self.served(f"{self.gav}:universal")
        if self.version == "1.18.9-40.2.0":
            # The same coordinate twice: only the first counts (the second is not even served).
            dup = "net.minecraftforge:srgutils:0.5.6"
            self.libraries.append(library(dup, self.repo.missing(dup + ":duplicate")))
        if self.forge_style:
            loader = self.version.split("-", 1)[1] if "-" in self.version else self.version
            group = "net.neoforged" if self.neo else "net.minecraftforge"
            args = ["--launchTarget", "forgeclient", "--fml.forgeVersion", loader, "--fml.mcVersion", g,
                    "--fml.forgeGroup", group, "--fml.mcpVersion", mcp]
            extra = [f"{group}:fmlloader:{self.version}"]
        else:
            args = ["--fml.neoForgeVersion", self.version, "--fml.fmlVersion", "4.0.42", "--fml.mcVersion", g,
                    "--fml.neoFormVersion", mcp, "--launchTarget", "forgeclient"]
            extra = ["net.neoforged.fancymodloader:loader:4.0.42"]
        self.b.version_json = self.bootstrap_version(args, [self.repo_lib(n) for n in extra])

    def shim(self):
        """The newest Forge shape: official names, the loader jar as "path", the patched client listed
        as a library with an empty URL."""
        g = self.game
        mojmaps = forgetools.mojmaps(g)
        self.file("MOJMAPS", f"net.minecraft:client:{g}:mappings@tsrg", f"net.minecraft:server:{g}:mappings@tsrg",
                  sha1(mojmaps))
        self.sha_data("MOJMAPS_SHA", sha1(mojmaps))
        self.file("MC_UNPACKED", f"net.minecraft:client:{g}", f"net.minecraft:server:{g}:unpacked")
        self.sha_data("MC_UNPACKED_SHA", self.client)
        self.file("MC_OFF", f"net.minecraft:client:{g}:official", f"net.minecraft:server:{g}:official", self.client)
        self.sha_data("MC_OFF_SHA", self.client)
        self.data["BINPATCH"] = {"client": "/data/client.lzma", "server": "/data/server.lzma"}
        self.file("PATCHED", f"{self.gav}:client", f"{self.gav}:server", self.client)
        self.sha_data("PATCHED_SHA", self.client)
        self.server_tasks(outputs={"{MC_UNPACKED}": "{MC_UNPACKED_SHA}"})
        self.processor("installertools", ["--task", "DOWNLOAD_MOJMAPS", "--sanitize", "--version", g, "--side",
                                          "{SIDE}", "--output", "{MOJMAPS}"], outputs={"{MOJMAPS}": "{MOJMAPS_SHA}"})
        rename = ["--output", "{MC_OFF}", "--names", "{MOJMAPS}", "--ann-fix", "--ids-fix", "--src-fix",
                  "--record-fix", "--strip-sigs", "--reverse"]
        self.processor("renamer", ["--input", "{MC_UNPACKED}"] + rename, sides=["server"],
                       outputs={"{MC_OFF}": "{MC_OFF_SHA}"})
        self.processor("renamer", ["--input", "{MINECRAFT_JAR}"] + rename, sides=["client"],
                       outputs={"{MC_OFF}": "{MC_OFF_SHA}"})
        self.processor("binarypatcher", ["--clean", "{MC_OFF}", "--output", "{PATCHED}", "--apply", "{BINPATCH}",
                                         "--data", "--unpatched"], outputs={"{PATCHED}": "{PATCHED_SHA}"})
        self.embedded(f"{self.gav}:shim", self.ctx.libs.content(f"{self.gav}:shim"))
        universal = self.served(f"{self.gav}:universal")
        entry = "net.minecraftforge.bootstrap.ForgeBootstrap"
        libs = [library(f"{self.gav}:universal", universal), self.patched_client(f"{self.gav}:client"),
                self.repo_lib("net.minecraftforge:bootstrap:2.1.8", forgetools.entry_classes(self.classes, entry)),
                self.repo_lib("org.ow2.asm:asm:9.8")]
        self.b.version_json = self.document(entry, {"game": ["--launchTarget", "forge_client"]}, libs)

    def patched(self):
        """The newest NeoForge shape: the client patched straight into minecraft-client-patched."""
        g = self.game
        mojmaps = forgetools.mojmaps(g)
        patched = f"net.neoforged:minecraft-client-patched:{self.version}"
        self.file("MOJMAPS", f"net.minecraft:client:{g}:mappings@txt", f"net.minecraft:server:{g}:mappings@txt",
                  sha1(mojmaps))
        self.data["BINPATCH"] = {"client": "/data/client.lzma", "server": "/data/server.lzma"}
        self.file("PATCHED", patched, f"net.neoforged:minecraft-server-patched:{self.version}", self.client)
        self.sha_data("PATCHED_SHA", self.client)
        self.server_tasks(unpacked="{ROOT}/server.jar")
        self.processor("installertools", ["--task", "DOWNLOAD_MOJMAPS", "--version", g, "--side", "{SIDE}",
                                          "--output", "{MOJMAPS}"], outputs={"{MOJMAPS}": sha1(mojmaps)})
        self.processor("binarypatcher", ["--clean", "{MINECRAFT_JAR}", "--output", "{PATCHED}", "--apply",
                                         "{BINPATCH}", "--neoform-data", "{MOJMAPS}"],
                       outputs={"{PATCHED}": "{PATCHED_SHA}"})
        self.served(f"{self.gav}:universal")
        args = ["--fml.neoForgeVersion", self.version, "--fml.fmlVersion", "10.0.1", "--fml.mcVersion", g,
                "--launchTarget", "neoforgeclient"]
        self.b.version_json = self.bootstrap_version(
            args, [self.repo_lib(f"{self.gav}:universal"), self.patched_client(patched),
                   self.repo_lib("net.neoforged.fancymodloader:loader:10.0.1")])

    def plain(self):
        """The first modern profile: no processors, the loader jar inside the installer."""
        g = self.game
        mcp = f"de.oceanlabs.mcp:mcp_config:{g}-{self.mcp}@zip"
        self.served(mcp, forgetools.mcp_archive(self.mappings()))
        jar_download = self.embedded(self.gav, self.ctx.libs.content(self.gav))
        self.ctx.libs.put("net.minecraft:launchwrapper:1.12")
        libs = [library(self.gav, jar_download),
                library("net.minecraft:launchwrapper:1.12", self.ctx.libs.put("net.minecraft:launchwrapper:1.12")),
                self.repo_lib("org.ow2.asm:asm-all:5.2")]
        self.b.version_json = self.document(
            "net.minecraft.launchwrapper.Launch",
            {"game": ["--tweakClass", "net.minecraftforge.fml.common.launcher.FMLTweaker", "--versionType", "Forge"]},
            libs)

    def mappings(self):
        """The MCP archive's mappings: one per game version, whichever loader version serves it."""
        return "".join(f"CL_{i:03d} net/minecraft/C{i} {self.game}\n" for i in range(20)).encode()

    # ---- documents -------------------------------------------------------------------------

    def repo_lib(self, name, extra=()):
        return library(name, self.repo.put(name, extra=extra))

    def patched_client(self, name):
        rel = maven.path(name)
        artifact = {"path": rel, "url": ""}
        if self.client:
            artifact.update({"sha1": self.client, "size": self.client_size})
        return library(name, artifact)

    def bootstrap_version(self, game_args, extra_libs):
        """A version document started by cpw.mods.bootstraplauncher, with its module path."""
        bl, sjh = ("2.0.2", "3.0.8") if self.neo and not self.forge_style else ("1.1.2", "2.1.10")
        entry = "cpw.mods.bootstraplauncher.BootstrapLauncher"
        jvm = ["-Djava.net.preferIPv6Addresses=system",
               "-DignoreList=bootstraplauncher,securejarhandler,asm,client-extra,${version_name}.jar",
               "-DlibraryDirectory=${library_directory}", "-p",
               f"${{library_directory}}/cpw/mods/bootstraplauncher/{bl}/bootstraplauncher-{bl}.jar"
               f"${{classpath_separator}}${{library_directory}}/cpw/mods/securejarhandler/{sjh}/securejarhandler-{sjh}.jar",
               "--add-modules", "ALL-MODULE-PATH",
               "--add-opens", "java.base/java.util.jar=cpw.mods.securejarhandler"]
        libs = [self.repo_lib(f"cpw.mods:securejarhandler:{sjh}"), self.repo_lib("org.ow2.asm:asm:9.8"),
                self.repo_lib(f"cpw.mods:bootstraplauncher:{bl}", forgetools.entry_classes(self.classes, entry))]
        return self.document(entry, {"game": game_args, "jvm": jvm}, libs + extra_libs)

    def document(self, main_class, arguments, libs):
        doc = {} if self.neo and not self.forge_style else {"_comment_": COMMENT}
        vid = f"neoforge-{self.version}" if not self.forge_style else f"{self.game}-forge-{self.version.split('-', 1)[-1]}"
        doc.update({"id": vid, "time": TIME, "releaseTime": TIME, "type": "release", "mainClass": main_class,
                    "inheritsFrom": self.game, "logging": {}, "arguments": arguments, "libraries": libs})
        return doc

    def profile(self, shape):
        common = {"minecraft": self.game, "json": "/version.json", "logo": "/big_logo.png", "icon": ICON}
        if self.neo and not self.forge_style:
            p = {"spec": 1, "profile": "NeoForge", "version": f"neoforge-{self.version}"}
            p.update(common)
            p.update({"welcome": "Welcome to the simple NeoForge installer", "hideExtract": True})
        else:
            p = {"_comment_": COMMENT, "spec": 0 if shape == "plain" else 1, "profile": "forge",
                 "version": f"{self.game}-forge-{self.version.split('-', 1)[-1]}",
                 "path": {"plain": self.gav, "shim": f"{self.gav}:shim"}.get(shape)}
            p.update(common)
            p["welcome"] = "Welcome to the simple Forge installer."
            if shape != "plain":
                p["serverJarPath"] = "{LIBRARY_DIR}/net/minecraft/server/{MINECRAFT_VERSION}/server-{MINECRAFT_VERSION}.jar"
        # The first modern profiles may write an empty "data" as an array.
        p["data"] = [] if shape == "plain" else self.data
        p["processors"] = self.processors
        p["libraries"] = self.libraries
        return p
