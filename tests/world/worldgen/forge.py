"""The Forge and NeoForge Maven repositories: maven-metadata.xml per loader artifact, installer
archives ("-installer.jar") with their install profiles, and the libraries both of them list."""
import json

from . import forgeprofile, forgetools, jar, maven
from .rng import blob

FORGE_ROOT = "forge-maven"
NEOFORGE_ROOT = "neoforge-maven"
FORGE_ARTIFACT = "net.minecraftforge:forge"
NEOFORGE_ARTIFACT = "net.neoforged:neoforge"
NEOFORGE_LEGACY_ARTIFACT = "net.neoforged:forge"  # the 1.20.1 line

# (loader version, game version it targets, shape of its installer or None: listed, no installer),
# in repository order (oldest first, as the real documents list them).
FORGE = [
    ("1.6.9-9.11.1.965", "1.6.9", None),
    ("1.6.9-9.11.1.1345", "1.6.9", "legacy"),
    ("1.7.10_pre4-10.12.2.1149-prerelease", "1.7.10-pre4", None),
    ("1.7.10-10.13.4.1614-1.7.10", "1.7.10", "legacy-sample"),
    ("1.18.9-14.23.5.2860", "1.18.9", "plain"),
    ("1.18.9-26.0.63", "1.18.9", "split-by-game"),
    ("1.18.9-40.2.0", "1.18.9", "split"),
    ("26.9-58.0.1", "26.9", "split"),
    ("27.0-60.0.2", "27.0", "split"),
    ("27.0-60.1.0", "27.0", None),
    ("27.1-61.0.4", "27.1", None),
    ("27.1-61.0.10", "27.1", "shim"),
]
NEOFORGE = [
    ("0.25w14craftmine.3-beta", "25w14craftmine", None),
    ("18.9.3", "1.18.9", "split"),
    ("18.9.7-beta", "1.18.9", "split"),
    ("27.1.0.1-beta", "27.1", None),
    ("27.1.0.3-beta", "27.1", "patched"),
]
NEOFORGE_LEGACY = [
    ("47.1.82", "1.20.1", None),
    ("1.20.1-47.1.99", "1.20.1", None),
    ("1.20.1-47.1.106", "1.20.1", "split"),
]
LAST_UPDATED = "20270301100000"
# Loader versions whose installers list digests that do not hold: their outputs are not checked.
FORGE_OUTPUTS_UNCHECKED = ["1.18.9-26.0.63"]


class Repo:
    """One Maven repository of the world, served under www/<root>/."""

    def __init__(self, ctx, root, kind):
        self.ctx = ctx
        self.root = root
        self.kind = kind  # "forge" or "neoforge"
        self.url = ctx.url(root)

    def put(self, name, data=None, extra=()):
        """Serves a library (a marker jar unless bytes are given) and returns its artifact download."""
        if data is None:
            return self.ctx.libs.put(name, root=self.root, extra=extra)
        rel = maven.path(name)
        d = self.ctx.tree.put(f"{self.root}/{rel}", data)
        d["path"] = rel
        return d

    def missing(self, name):
        """An artifact download whose URL answers 404."""
        rel = maven.path(name)
        return {"path": rel, "sha1": "0" * 40, "size": 1, "url": f"{self.url}/{rel}"}

    def metadata(self, artifact, versions, bom=False):
        group, name = artifact.split(":")
        rows = "".join(f"      <version>{v}</version>\n" for v in versions)
        text = ('<?xml version="1.0" encoding="UTF-8"?>\n<metadata>\n'
                f"  <groupId>{group}</groupId>\n  <artifactId>{name}</artifactId>\n  <versioning>\n"
                f"    <latest>{versions[-1]}</latest>\n    <release>{versions[-1]}</release>\n"
                f"    <versions>\n{rows}    </versions>\n    <lastUpdated>{LAST_UPDATED}</lastUpdated>\n"
                "  </versioning>\n</metadata>\n")
        rel = f"{self.root}/{group.replace('.', '/')}/{name}/maven-metadata.xml"
        self.ctx.tree.put(rel, (b"\xef\xbb\xbf" if bom else b"") + text.encode())
        return "www/" + rel


def generate(ctx, cache_dir=None):
    """Writes both repositories; returns their description for world.json."""
    classes = forgetools.compile_classes(cache_dir)
    forge = Repo(ctx, FORGE_ROOT, "forge")
    neo = Repo(ctx, NEOFORGE_ROOT, "neoforge")
    out = {
        "forge": {"url": forge.url, "metadata": [forge.metadata(FORGE_ARTIFACT, [v for v, _, _ in FORGE])],
                  "versions": {}},
        "neoforge": {"url": neo.url,
                     "metadata": [neo.metadata(NEOFORGE_ARTIFACT, [v for v, _, _ in NEOFORGE]),
                                  neo.metadata(NEOFORGE_LEGACY_ARTIFACT, [v for v, _, _ in NEOFORGE_LEGACY],
                                               bom=True)],
                     "versions": {}},
    }
    for repo, artifact, table in ((forge, FORGE_ARTIFACT, FORGE), (neo, NEOFORGE_ARTIFACT, NEOFORGE),
                                  (neo, NEOFORGE_LEGACY_ARTIFACT, NEOFORGE_LEGACY)):
        for version, game_version, shape in table:
            out[repo.kind]["versions"][version] = _loader(ctx, classes, repo, artifact, version, game_version,
                                                          shape)
    out["loader_traps"] = {
        "no_installer": [v for table in (FORGE, NEOFORGE, NEOFORGE_LEGACY) for v, _, s in table if s is None],
        "game_not_served": ["forge 26.9-58.0.1"],
        "newest_without_installer": ["forge 27.0"],
        "only_unstable": ["neoforge 27.1"],
        "outputs_not_checked": ["forge " + v for v in FORGE_OUTPUTS_UNCHECKED],
        "duplicate_library": ["forge 1.18.9-40.2.0"],
        "byte_order_mark": [out["neoforge"]["metadata"][1]],
    }
    return out


def _loader(ctx, classes, repo, artifact, version, game_version, shape):
    prefix = repo.kind
    info = {"game": game_version, "id": f"{prefix}-{version}", "gav": f"{artifact}:{version}", "shape": shape,
            "installer": None, "installer_url": f"{repo.url}/{maven.path(f'{artifact}:{version}', 'installer')}",
            "game_served": game_version in ctx.versions, "produces": {}}
    if shape is None:
        return info
    if shape == "legacy-sample" and not info["game_served"]:
        return info  # the real profile needs its real game, which only the imported documents give
    if shape == "split" and game_version == "1.20.1" and not info["game_served"]:
        return info
    built = forgeprofile.build(ctx, classes, repo, artifact, version, game_version, shape)
    entries = [("META-INF/", b""), ("META-INF/MANIFEST.MF", jar.manifest("net.minecraftforge.installer.SimpleInstaller")),
               ("install_profile.json", _dumps(built.profile))]
    if built.version_json is not None:
        entries.append(("version.json", _dumps(built.version_json)))
    entries += built.entries
    entries.append(("big_logo.png", blob(ctx.seed, "forge/logo", 64)))
    rel = f"{repo.root}/{maven.path(f'{artifact}:{version}', 'installer')}"
    d = ctx.tree.put(rel, jar.make_jar(entries))
    info.update({"installer": "www/" + rel, "installer_sha1": d["sha1"], "legacy": built.legacy,
                 "produces": built.produces, "mcp_version": built.mcp})
    return info


def _dumps(doc):
    """Profiles keep the member order of the real ones."""
    return (json.dumps(doc, indent=4) + "\n").encode()

