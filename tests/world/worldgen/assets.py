"""Asset indexes and their objects (served at resources/<hh>/<hash>)."""
import hashlib

from .rng import blob, rng, spread
from .tree import dumps

MODERN_DIRS = ["minecraft/sounds/ambient/cave", "minecraft/sounds/block/stone", "minecraft/textures/block",
               "minecraft/textures/entity", "minecraft/lang", "minecraft/sounds/music/game", "realms/textures"]
LEGACY_DIRS = ["sound/step", "sound/random", "music", "newmusic", "newsound/liquid", "sound3/mob"]
EXTENSIONS = ["ogg", "png", "json"]

# The asset every index holds, so the game can look for it in a virtual tree or resources copy.
SAMPLE_PATH = {"modern": "minecraft/lang/qls_sample.json", "legacy": "sound/step/qls_sample.ogg"}


def kind_of(index_id):
    return {"legacy": "virtual", "pre-1.6": "resources"}.get(index_id, "index")


class Assets:
    def __init__(self, tree, seed):
        self.tree = tree
        self.seed = seed
        self.indexes = {}

    def index(self, index_id, count=24, total=None):
        """Writes the index `index_id` once; returns (download entry with id/totalSize, info)."""
        if index_id in self.indexes:
            return self.indexes[index_id]
        kind = kind_of(index_id)
        legacy = kind != "index"
        dirs = LEGACY_DIRS if legacy else MODERN_DIRS
        r = rng(self.seed, "assets/" + index_id)
        sizes = spread(self.seed, "assetsizes/" + index_id, count, total or count * 700, 40)
        objects = {}
        sample_path = SAMPLE_PATH["legacy" if legacy else "modern"]
        for i, size in enumerate(sizes):
            if i == 0:
                path = sample_path
            else:
                path = f"{r.choice(dirs)}/qls{i:04d}.{r.choice(EXTENSIONS)}"
            data = blob(self.seed, f"asset/{index_id}/{path}", size)
            objects[path] = self._put(data)
        # Two paths sharing one object, as real indexes have.
        first = objects[sample_path]
        objects["icons/icon_16x16.png"] = objects["icons/icon_32x32.png"] = self._put(
            blob(self.seed, f"asset/{index_id}/icon", 300))
        doc = {"objects": objects}
        if kind == "virtual":
            doc["virtual"] = True
        if kind == "resources":
            doc["map_to_resources"] = True
        d = self.tree.put_package(f"{index_id}.json", dumps(doc))
        d["id"] = index_id
        d["totalSize"] = sum(o["size"] for o in objects.values())
        h = first["hash"]
        info = {"id": index_id, "kind": kind, "count": len(objects), "sample_path": sample_path,
                "sample_object": f"{h[:2]}/{h}", "shared_paths": ["icons/icon_16x16.png", "icons/icon_32x32.png"]}
        self.indexes[index_id] = (d, info)
        return d, info

    def _put(self, data):
        h = hashlib.sha1(data).hexdigest()
        self.tree.put(f"resources/{h[:2]}/{h}", data)
        return {"hash": h, "size": len(data)}
