"""The Fabric-family meta services (Fabric, Quilt, LegacyFabric, Babric), made from the world's own game
versions: the game list, the loader list, the loader list of each game version and each pair's profile,
with the loaders' libraries (real small jars) in one Maven repository per kind.

Lists and profiles are written compact, without a final line feed, like the real services, so an empty
loader list is exactly "[]". A path that is both a document and a folder of further documents
(/versions/loader, /versions/loader/<game>) keeps its document as the folder's index.json, which the
server answers for the folder.
"""
import hashlib
import json

from . import game, maven

INDEX = "index.json"
MODERN_SINCE = "2019-04-23"  # the modern loaders start with the game's 1.14
LEGACY_SINCE = "2012-08-01"  # LegacyFabric starts with 1.3
GHOST_TIME = "2027-01-05T10:00:00+00:00"

ASM = [f"org.ow2.asm:{a}:9.7.1" for a in ("asm", "asm-analysis", "asm-commons", "asm-tree", "asm-util")]
MIXIN = "net.fabricmc:sponge-mixin:0.15.4+mixin.0.8.7"


class Kind:
    def __init__(self, key, name, api, loader, intermediary, loaders, deps, games, **opts):
        self.key = key                    # version-id prefix and first part of the world's paths
        self.name = name
        self.api = api                    # "v2" or "v3"
        self.loader = loader              # group:artifact of the loader jar
        self.intermediary = intermediary  # group:artifact of the per-game intermediary jar
        self.loaders = loaders            # (version, separator, build, stable or None), newest first
        self.deps = deps                  # the loader's own libraries
        self.games = games                # (manifest entry) -> whether the kind supports that game
        self.style = opts.get("style", "fabric")    # "quilt": loaders without "stable", with hashes
        self.hashes = opts.get("hashes", False)     # profile libraries carry sizes and digests
        self.jvm = opts.get("jvm")                  # profile's arguments.jvm, or none
        self.extra_games = opts.get("extra_games", {})  # game -> (stable, insert after, loaders or None)
        self.only = opts.get("only", {})            # game -> the loader versions it gets
        self.stable_types = opts.get("stable_types", ("release",))  # manifest types listed as stable
        self.traps = opts.get("traps", {})

    @property
    def root(self):
        return f"{self.key}-meta/{self.api}"

    @property
    def maven_root(self):
        return f"{self.key}-maven"


def _modern(e):
    return e["type"] in ("release", "snapshot") and e["releaseTime"] >= MODERN_SINCE


def _legacy(e):
    return e["type"] == "release" and LEGACY_SINCE <= e["releaseTime"] < MODERN_SINCE


KINDS = [
    Kind("fabric", "Fabric", "v2", "net.fabricmc:fabric-loader", "net.fabricmc:intermediary",
         [("0.17.0-beta.2", ".", 2, False), ("0.17.0-beta.1", ".", 1, False), ("0.16.10", ".", 10, True),
          ("0.16.9", ".", 9, False), ("0.10.6+build.214", "+build.", 214, False)],
         ASM + [MIXIN], _modern, hashes=True, jvm=["-DFabricMcEmu= net.minecraft.client.main.Main "],
         extra_games={"27.0 Pre-Release 1": (False, "27.0", None), "1.6.9": (True, None, [])},
         only={"27.2-snapshot-1": ["0.17.0-beta.2", "0.17.0-beta.1"]},
         traps={"unstable_only": "27.2-snapshot-1", "no_loaders": "1.6.9",
                "not_in_manifest": "27.0 Pre-Release 1", "space": "27.0 Pre-Release 1",
                "plus_loader": "0.10.6+build.214", "plus_library": MIXIN}),
    Kind("quilt", "Quilt", "v3", "org.quiltmc:quilt-loader", "net.fabricmc:intermediary",
         [("0.27.0-beta.1", ".", 1, None), ("0.26.4", ".", 4, None), ("0.26.3", ".", 3, None),
          ("0.26.0-beta.3", ".", 3, None)],
         [ASM[0], MIXIN], _modern, style="quilt"),
    Kind("legacyfabric", "LegacyFabric", "v2", "net.legacyfabric:fabric-loader", "net.legacyfabric:intermediary",
         [("0.16.9", ".", 9, True), ("0.15.11", ".", 11, False), ("0.14.24", ".", 24, False)],
         [ASM[0], ASM[3], MIXIN], _legacy),
    Kind("babric", "Babric", "v2", "babric:fabric-loader", "babric:intermediary",
         [("0.16.9", ".", 9, True), ("0.16.7", ".", 7, False)],
         [ASM[0], MIXIN], lambda e: e["type"] == "old_beta", stable_types=("old_beta",)),
]


def dumps(doc):
    return json.dumps(doc, separators=(",", ":")).encode()


def is_stable(loader):
    """The launcher's rule: a stated flag decides, else "-beta" or "-pre" in the version is unstable."""
    version, _, _, stable = loader
    return stable if stable is not None else "-beta" not in version and "-pre" not in version


def _hashes(data):
    return {"md5": hashlib.md5(data).hexdigest(), "sha1": hashlib.sha1(data).hexdigest(),
            "sha256": hashlib.sha256(data).hexdigest(), "sha512": hashlib.sha512(data).hexdigest(),
            "size": len(data)}


class Builder:
    def __init__(self, ctx, kind):
        self.ctx, self.kind = ctx, kind
        self.repo = ctx.url(kind.maven_root) + "/"
        self.jars = {}

    def jar(self, name, extra=()):
        """Puts a library into the kind's repository once; its bytes and coordinate."""
        if name not in self.jars:
            self.ctx.libs.put(name, root=self.kind.maven_root, extra=extra)
            with open(f"{self.ctx.tree.www}/{self.kind.maven_root}/{maven.path(name)}", "rb") as f:
                self.jars[name] = f.read()
        return self.jars[name]

    def dep_entry(self, name):
        entry = {"name": name, "url": self.repo}
        if self.kind.hashes:
            entry.update(_hashes(self.jar(name)))
        else:
            self.jar(name)
        return entry

    def loader_jar(self, version):
        k = self.kind
        requires = ",".join(maven.marker_class(d) for d in k.deps)
        props = f"kind={k.key}\nversion={version}\nrequires={requires}\n".encode()
        return self.jar(f"{k.loader}:{version}", game.loader_classes(self.ctx.classes)
                        + [("qls-loader.properties", props)])

    def intermediary_jar(self, g):
        props = f"game.version={g['id']}\ngame.main={g['main']}\n".encode()
        return self.jar(f"{self.kind.intermediary}:{g['id']}", [("qls-intermediary.properties", props)])

    def loader_record(self, loader):
        version, separator, build, stable = loader
        rec = {"separator": separator, "build": build, "maven": f"{self.kind.loader}:{version}", "version": version}
        if self.kind.style == "quilt":
            h = _hashes(self.loader_jar(version))
            rec["file_size"] = h["size"]
            rec["hashes"] = {"sha1": h["sha1"], "sha256": h["sha256"], "sha512": h["sha512"]}
        else:
            rec["stable"] = stable
            self.loader_jar(version)
        return rec

    def launcher_meta(self):
        return {"version": 2, "min_java_version": 8,
                "libraries": {"client": [], "common": [self.dep_entry(d) for d in self.kind.deps],
                              "server": [], "development": []},
                "mainClass": {"client": game.LOADER_MAIN, "server": game.LOADER_MAIN}}

    def game_loader(self, g, loader):
        k = self.kind
        intermediary = {"maven": f"{k.intermediary}:{g['id']}", "version": g["id"]}
        self.intermediary_jar(g)
        out = {"loader": self.loader_record(loader)}
        if k.style == "quilt":
            out["hashed"] = {"maven": f"org.quiltmc:hashed:{g['id']}", "version": g["id"]}
        else:
            intermediary["stable"] = True
        out["intermediary"] = intermediary
        out["launcherMeta"] = self.launcher_meta()
        return out

    def profile(self, g, loader):
        k, version = self.kind, loader[0]
        libs = [self.dep_entry(d) for d in k.deps]
        libs += [{"name": f"{k.intermediary}:{g['id']}", "url": self.repo},
                 {"name": f"{k.loader}:{version}", "url": self.repo}]
        arguments = {"game": []}
        if k.jvm:
            arguments["jvm"] = list(k.jvm)
        return {"id": profile_id(k, g["id"], version), "inheritsFrom": g["id"], "releaseTime": g["time"],
                "time": g["time"], "type": "release", "mainClass": game.LOADER_MAIN, "arguments": arguments,
                "libraries": libs}


def profile_id(kind, game_version, loader_version):
    """The id the service writes into a profile; the launcher names the version itself."""
    return f"{kind.key}-loader-{loader_version}-{game_version}"


def _games(ctx, kind):
    """The kind's game versions, newest first, as {id, stable, main, time, loaders}."""
    entries = sorted(ctx.manifest, key=lambda v: (v["releaseTime"], v["id"]), reverse=True)
    times = {e["id"]: e["releaseTime"] for e in entries}
    all_loaders = [lo[0] for lo in kind.loaders]
    games = [{"id": e["id"], "stable": e["type"] in kind.stable_types, "time": e["releaseTime"],
              "main": ctx.versions[e["id"]]["main_class"], "in_manifest": True,
              "loaders": kind.only.get(e["id"], all_loaders)}
             for e in entries if kind.games(e)]
    for gid, (stable, after, loaders) in kind.extra_games.items():
        known = gid in ctx.versions
        g = {"id": gid, "stable": stable, "time": GHOST_TIME, "main": game.CLIENT_MAIN, "in_manifest": known,
             "loaders": all_loaders if loaders is None else loaders}
        if known:
            g.update(time=times[gid], main=ctx.versions[gid]["main_class"])
        at = next((i + 1 for i, x in enumerate(games) if x["id"] == after), len(games))
        games.insert(at, g)
    return games


def build(ctx):
    """Writes every kind's meta tree and repository; returns their description for world.json."""
    return {k.key: _build_kind(ctx, k) for k in KINDS}


def _build_kind(ctx, kind):
    b = Builder(ctx, kind)
    tree, root = ctx.tree, kind.root
    by_version = {lo[0]: lo for lo in kind.loaders}
    games = _games(ctx, kind)
    tree.put(f"{root}/versions/game", dumps([{"version": g["id"], "stable": g["stable"]} for g in games]))
    tree.put(f"{root}/versions/loader/{INDEX}", dumps([b.loader_record(lo) for lo in kind.loaders]))
    for_game = {}
    for g in games:
        loaders = [by_version[v] for v in g["loaders"]]
        tree.put(f"{root}/versions/loader/{g['id']}/{INDEX}", dumps([b.game_loader(g, lo) for lo in loaders]))
        for lo in loaders:
            tree.put(f"{root}/versions/loader/{g['id']}/{lo[0]}/profile/json", dumps(b.profile(g, lo)))
        stable = [lo[0] for lo in loaders if is_stable(lo)]
        for_game[g["id"]] = {"stable": g["stable"], "in_manifest": g["in_manifest"], "loaders": g["loaders"],
                             "stable_loader": stable[0] if stable else None,
                             "unstable_loader": loaders[0][0] if loaders else None}
    stable_games = [g["id"] for g in games if g["stable"]]
    stable_loaders = [lo[0] for lo in kind.loaders if is_stable(lo)]
    env = {"fabric": "QLS_FABRIC_META_URL", "quilt": "QLS_QUILT_META_URL",
           "legacyfabric": "QLS_LEGACYFABRIC_META_URL", "babric": "QLS_BABRIC_META_URL"}[kind.key]
    return {
        "name": kind.name, "prefix": kind.key, "env": env, "base": ctx.url(root), "root": "www/" + root,
        "maven": b.repo, "main_class": game.LOADER_MAIN, "loader_artifact": kind.loader,
        "intermediary_artifact": kind.intermediary, "libraries": list(kind.deps),
        "profile_hashes": kind.hashes, "loader_stable_member": kind.style != "quilt",
        "games": [g["id"] for g in games], "loaders": [lo[0] for lo in kind.loaders],
        "stable_game": stable_games[0] if stable_games else None, "unstable_game": games[0]["id"],
        "stable_loader": stable_loaders[0] if stable_loaders else None, "unstable_loader": kind.loaders[0][0],
        "for_game": for_game, "traps": dict(kind.traps),
        "profile_id": profile_id(kind, "{game}", "{loader}"),
        "profile_path": f"www/{root}/versions/loader/{{game}}/{{loader}}/profile/json",
    }
