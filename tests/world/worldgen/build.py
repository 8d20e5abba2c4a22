"""Builds a whole world: www/ (what the server serves), local/ (documents no server lists), world.json."""
import copy
import json
import os
import posixpath

from . import fabric, forge, game, maven, runtime, shapes
from .assets import Assets
from .libraries import FORBIDDEN, Libraries, so_names
from .rng import blob, spread
from .rules import resolve
from .tree import Tree, dumps

MB = 1024 * 1024
DEFAULT_REALISTIC_TOTAL = 300 * MB
REPO_ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
# The vendor's real documents, kept in the repository (tests/data/README.md).
SAMPLES_DIR = os.path.join(REPO_ROOT, "tests", "data")

LATEST_RELEASE = "27.1"
LATEST_SNAPSHOT = "27.2-snapshot-1"
CHILD = "27.1-child"
AUTHLIB_VERSION = "1.18.9"
AUTHLIB_FIXED = ("com.mojang:authlib:2.2.30", 87497)
LWJGL_FIX = "3.3.1"
CHILD_LOADER = "org.qlsworld:child-loader:1.0"

# id, shape, type, time (time and releaseTime alike), java
GENERATED = [
    (LATEST_SNAPSHOT, "modern", "snapshot", "2027-03-01T10:00:00+00:00",
     {"component": "java-runtime-epsilon", "majorVersion": 25}),
    (LATEST_RELEASE, "modern", "release", "2027-02-01T10:00:00+00:00",
     {"component": "java-runtime-delta", "majorVersion": 21}),
    ("27.0", "modern", "release", "2027-01-10T10:00:00+00:00",
     {"component": "java-runtime-gamma", "majorVersion": 17}),
    (AUTHLIB_VERSION, "pre-1.19", "release", "2022-01-10T10:00:00+00:00", None),
    ("1.6.9", "legacy-virtual", "release", "2013-09-20T10:00:00+00:00", None),
    ("b1.8.9", "legacy", "old_beta", "2011-09-20T10:00:00+00:00", None),
    ("a1.2.9", "legacy", "old_alpha", "2010-11-20T10:00:00+00:00", None),
]


def endpoint_env(base_url):
    """The QLS_*_URL variables pointing every service at the world (unserved ones answer 404)."""
    b = base_url.rstrip("/")
    return {
        "QLS_META_URL": b, "QLS_RESOURCES_URL": b + "/resources", "QLS_LIBRARIES_URL": b + "/libraries",
        "QLS_MAVEN_CENTRAL_URL": b + "/central", "QLS_FABRIC_META_URL": b + "/fabric-meta",
        "QLS_QUILT_META_URL": b + "/quilt-meta", "QLS_LEGACYFABRIC_META_URL": b + "/legacyfabric-meta",
        "QLS_BABRIC_META_URL": b + "/babric-meta", "QLS_FORGE_MAVEN_URL": b + "/forge-maven",
        "QLS_NEOFORGE_MAVEN_URL": b + "/neoforge-maven", "QLS_MSA_LOGIN_URL": b + "/msa-login",
        "QLS_XBL_USER_URL": b + "/xbl-user", "QLS_XSTS_URL": b + "/xsts",
        "QLS_GAME_SERVICES_URL": b + "/game-services",
    }


class Budget:
    """Sizes of the big parts; the small profile keeps every file tiny."""

    def __init__(self, profile, total):
        self.realistic = profile == "realistic"
        total = total or DEFAULT_REALISTIC_TOTAL
        self.client = int(25 * MB * total / DEFAULT_REALISTIC_TOTAL) if self.realistic else 0
        self.libraries = int(total * 0.2)
        self.runtime = int(total * 0.2)
        self.assets = max(total - self.client - self.libraries - self.runtime - 4 * MB, 4000 * 64)
        self.asset_count = 4000 if self.realistic else 24
        self.fillers = 49 if self.realistic else 3
        self.runtime_files = 290 if self.realistic else 0


class Context:
    def __init__(self, out, base_url, seed, profile, total, cache_dir):
        self.out = out
        self.seed = seed
        self.budget = Budget(profile, total)
        self.tree = Tree(os.path.join(out, "www"), base_url)
        self.libs = Libraries(self.tree, seed)
        self.assets = Assets(self.tree, seed)
        self.classes = game.compile_classes(cache_dir)
        self.log_files = {}
        self.manifest = []
        self.versions = {}

    def url(self, rel):
        return f"{self.tree.base_url}/{rel}"

    def log_file(self, config_id):
        if config_id not in self.log_files:
            d = self.tree.put_object(config_id, game.log_config(config_id))
            d["id"] = config_id
            self.log_files[config_id] = d
        return dict(self.log_files[config_id])

    def logging(self, config_id):
        return {"client": {"argument": "-Dlog4j.configurationFile=${path}", "file": self.log_file(config_id),
                           "type": "log4j2-xml"}}

    def asset_index(self, index_id):
        big = self.budget.realistic and index_id == "27"
        return self.assets.index(index_id, self.budget.asset_count if big else 24,
                                 self.budget.assets if big else None)

    def finish(self, doc, shape, client_size=0):
        """Adds the asset index and the client jar (with the game's expectations) to a document."""
        vid = doc["id"]
        index_id = doc.get("assetIndex", {}).get("id") or doc.get("assets")
        index_info = None
        if index_id:
            doc["assetIndex"], index_info = self.asset_index(index_id)
        markers, natives = [], []
        for lib, classifier, is_natives in resolve([doc]):
            _, artifact, _, _, _ = maven.parse(lib["name"])
            if is_natives:
                if "linux" in classifier and classifier in lib.get("downloads", {}).get("classifiers", {}):
                    natives += so_names(artifact)
            elif "artifact" in lib.get("downloads", {}) or "url" in lib:
                markers.append(maven.marker_class(lib["name"]))
        expect = {"version": vid, "markers": ",".join(markers), "natives": ",".join(natives),
                  "natives.forbidden": ",".join(FORBIDDEN),
                  "logconfig": "yes" if "client" in doc.get("logging", {}) else "no",
                  "assets": index_info["kind"] if index_info else "none"}
        if index_info:
            expect.update({"assets.index": index_id, "assets.sample": index_info["sample_object"],
                           "assets.path": index_info["sample_path"]})
        client = self.tree.put_object("client.jar", game.client_jar(self.classes, self.seed, vid, expect,
                                                                    client_size))
        doc.setdefault("downloads", {})["client"] = client
        return {"shape": shape, "type": doc.get("type"), "main_class": doc.get("mainClass"),
                "client": client, "asset_index": index_info, "java": doc.get("javaVersion"),
                "log_config": doc.get("logging", {}).get("client", {}).get("file", {}).get("id"),
                "natives": natives, "markers": markers}

    def publish(self, doc, info, entry):
        """Writes a version document and lists it in the manifest."""
        d = self.tree.put_package(f"{doc['id']}.json", dumps(doc))
        rel = d["url"][len(self.tree.base_url) + 1:]
        self.manifest.append(dict(entry, id=doc["id"], sha1=d["sha1"], url=d["url"]))
        info.update({"url": d["url"], "sha1": d["sha1"], "size": d["size"], "file": "www/" + rel,
                     "in_manifest": True})
        self.versions[doc["id"]] = info


def _generated(ctx):
    b = ctx.budget
    for vid, shape, vtype, time, java in GENERATED:
        client_size = 0
        if shape == "modern":
            big = b.realistic and vid == LATEST_RELEASE
            fillers = b.fillers if big else 3
            sizes = spread(ctx.seed, "libsizes", fillers, b.libraries, 4096) if big else None
            doc = shapes.modern(ctx, vid, vtype, java, fillers, sizes, url_lib=vid == "27.0")
            client_size = b.client if big else 0
        elif shape == "pre-1.19":
            doc = shapes.pre119(ctx, vid)
        elif shape == "legacy-virtual":
            doc = shapes.legacy_virtual(ctx, vid)
        else:
            doc = shapes.legacy_old(ctx, vid, vtype, java=vid != "a1.2.9")
        doc["time"] = doc["releaseTime"] = time
        info = ctx.finish(doc, shape, client_size)
        info["imported"] = False
        ctx.publish(doc, info, {"type": vtype, "time": time, "releaseTime": time,
                                "complianceLevel": doc["complianceLevel"]})


def _imported(ctx, samples):
    """Real documents with every URL, size and digest pointed at generated files."""
    versions_dir = os.path.join(samples, "mojang", "versions")
    with open(os.path.join(samples, "mojang", "version_manifest_v2.json")) as f:
        real = {v["id"]: v for v in json.load(f)["versions"]}
    for name in sorted(os.listdir(versions_dir)):
        if not name.endswith(".json"):
            continue
        with open(os.path.join(versions_dir, name)) as f:
            doc = json.load(f)
        doc = import_document(ctx, doc)
        info = ctx.finish(doc, "imported")
        info["imported"] = True
        r = real.get(doc["id"], {})
        entry = {k: r[k] for k in ("type", "time", "releaseTime", "complianceLevel") if k in r}
        entry.setdefault("type", doc.get("type", "release"))
        entry.setdefault("time", doc.get("time"))
        entry.setdefault("releaseTime", doc.get("releaseTime"))
        ctx.publish(doc, info, entry)


def import_document(ctx, doc):
    doc = copy.deepcopy(doc)
    for lib in doc.get("libraries", []):
        downloads = lib.get("downloads", {})
        if "artifact" in downloads:
            downloads["artifact"] = ctx.libs.put(lib["name"])
        for classifier in list(downloads.get("classifiers", {})):
            downloads["classifiers"][classifier] = ctx.libs.put(lib["name"], classifier)
        if "url" in lib:
            ctx.libs.put(lib["name"], root="repo")
            lib["url"] = ctx.url("repo") + "/"
    for key, d in list(doc.get("downloads", {}).items()):
        if key != "client":
            base = posixpath.basename(d["url"]) or key
            doc["downloads"][key] = ctx.tree.put_object(base, blob(ctx.seed, f"download/{doc['id']}/{key}", 1500))
    client = doc.get("logging", {}).get("client")
    if client:
        client["file"] = ctx.log_file(client["file"]["id"])
    doc.get("downloads", {}).pop("client", None)
    return doc


def _runtimes(ctx):
    b = ctx.budget
    small, small_files = runtime.manifest(ctx.tree, ctx.seed, "small")
    manifests = {c: small for c in runtime.COMPONENTS}
    files = {c: small_files for c in runtime.COMPONENTS}
    if b.realistic:
        manifests["java-runtime-delta"], files["java-runtime-delta"] = runtime.manifest(
            ctx.tree, ctx.seed, "delta", b.runtime_files, b.runtime)
    runtime.index(ctx.tree, manifests)
    return {c: {"version": runtime.COMPONENTS[c][0], "files": files[c], "manifest": manifests[c]["url"]}
            for c in runtime.COMPONENTS}


def _extras(ctx):
    """The child version, the authlib replacement and the LWJGL versions of the LWJGL fix."""
    loader_extra = game.child_classes(ctx.classes)
    ctx.libs.put(CHILD_LOADER, root="repo", extra=loader_extra)
    child = shapes.child(ctx, CHILD, LATEST_RELEASE, CHILD_LOADER)
    rel = f"local/versions/{CHILD}/{CHILD}.json"
    path = os.path.join(ctx.out, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(dumps(child))
    name, size = AUTHLIB_FIXED
    fixed = ctx.libs.put(name, size=size)
    artifacts = sorted({maven.parse(n)[1] for n in ctx.libs.names if maven.parse(n)[0] == "org.lwjgl"})
    for artifact in artifacts:
        lib = f"org.lwjgl:{artifact}:{LWJGL_FIX}"
        ctx.libs.put(lib, root="central/maven2")
        ctx.libs.put(lib, "natives-linux", root="central/maven2")
    return {
        "child": {"id": CHILD, "inherits_from": LATEST_RELEASE, "file": rel, "main_class": child["mainClass"],
                  "loader": CHILD_LOADER},
        "authlib": {"version": AUTHLIB_VERSION, "gav": "com.mojang:authlib:2.1.28",
                    "also_in": [v for v, i in ctx.versions.items() if i["imported"] and _has_authlib(ctx, v)],
                    "replacement": {"file": "www/libraries/" + fixed["path"], "library_path": fixed["path"],
                                    "size": fixed["size"], "sha1": fixed["sha1"]}},
        "lwjgl_fix": {"version": LWJGL_FIX, "artifacts": artifacts},
    }


def _has_authlib(ctx, vid):
    with open(os.path.join(ctx.out, ctx.versions[vid]["file"])) as f:
        return any(lib["name"] == "com.mojang:authlib:2.1.28" for lib in json.load(f).get("libraries", []))


def generate(out, base_url, seed=1, profile="small", total=None, cache_dir=None, samples=SAMPLES_DIR):
    """Writes the world for `base_url` into `out` and returns its description (also out/world.json)."""
    if profile not in ("small", "realistic"):
        raise ValueError(f"unknown profile {profile!r}")
    os.makedirs(out, exist_ok=True)
    ctx = Context(out, base_url, seed, profile, total, cache_dir)
    _generated(ctx)
    _imported(ctx, samples)
    extras = _extras(ctx)
    fabric_family = fabric.build(ctx)
    runtimes = _runtimes(ctx)
    forge_family = forge.generate(ctx, cache_dir)
    ctx.manifest.sort(key=lambda v: (v["releaseTime"], v["id"]), reverse=True)
    manifest = {"latest": {"release": LATEST_RELEASE, "snapshot": LATEST_SNAPSHOT}, "versions": ctx.manifest}
    ctx.tree.put("mc/game/version_manifest_v2.json", dumps(manifest))
    info = {
        "base_url": ctx.tree.base_url, "seed": seed, "profile": profile, "total": total,
        "env": endpoint_env(ctx.tree.base_url),
        "latest": manifest["latest"],
        "manifest": "www/mc/game/version_manifest_v2.json",
        "runtime_index": "www/" + runtime.INDEX_PATH,
        "versions": ctx.versions,
        "legacy": [v for v, i in ctx.versions.items() if "minecraftArguments" in _doc(ctx, v)],
        "runtime": {"components": runtimes, "empty_component": runtime.EMPTY_COMPONENT},
        "files": len(ctx.tree.files), "bytes": sum(s for s, _ in ctx.tree.files.values()),
    }
    info.update(extras)
    info["fabric_family"] = fabric_family
    info.update(forge_family)
    with open(os.path.join(out, "world.json"), "wb") as f:
        f.write(dumps(info))
    return info


def _doc(ctx, vid):
    with open(os.path.join(ctx.out, ctx.versions[vid]["file"])) as f:
        return json.load(f)
