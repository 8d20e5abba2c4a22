"""How the launcher resolves a hierarchy's libraries on Linux x86-64, for the game's expectations."""
import platform
import re

from . import maven


def allowed(rules, features=()):
    if not rules:
        return False
    result = False
    for rule in rules:
        os_ = rule.get("os", {})
        if "name" in os_ and os_["name"] != "linux":
            continue
        if "arch" in os_ and os_["arch"] != "x86_64":
            continue
        if "version" in os_ and not re.search(os_["version"], platform.release()):
            continue
        if any((f in features) != want for f, want in rule.get("features", {}).items()):
            continue
        result = rule["action"] == "allow"
    return result


def resolve(docs):
    """docs: the hierarchy, child first. Yields (library, classifier or None, is_natives)."""
    seen = set()
    for doc in docs:
        for lib in doc.get("libraries", []):
            group, artifact, _, classifier, ext = maven.parse(lib["name"])
            natives = "natives" in lib
            if natives:
                value = lib["natives"].get("linux")
                if value is None:
                    continue
                classifier = value.replace("${arch}", "64", 1)
            if "rules" in lib and not allowed(lib["rules"]):
                continue
            key = (group, artifact, classifier, ext)
            if key in seen:
                continue
            seen.add(key)
            yield lib, classifier, natives
