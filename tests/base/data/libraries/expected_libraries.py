#!/usr/bin/env python3
"""Writes the expected library lists of the sample versions on Linux x86-64.

Worked out from the library rules alone, without the launcher's code: for each hierarchy
(child first) every library whose rules allow it and whose natives map has a "linux" entry,
one per group:artifact:classifier@extension (the first met wins), with the file and download
it resolves to. One line per library, tab-separated:

    class|natives  coordinate  file-relative-to-libraries  url|-  size|-  sha1|-

Run from this directory: python3 expected_libraries.py
"""
import json
import os
import re

DATA = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
OUT = os.path.dirname(os.path.abspath(__file__))
# Where each version document lies; the vendor's own under versions/.
DOCUMENTS = {"1.20.1-forge-47.4.9": os.path.join(DATA, "forge", "version-1.20.1-47.4.9.json")}

# The hierarchies resolved: the root first, then what it inherits from.
HIERARCHIES = {
    "1.5.2": ["1.5.2"],
    "1.7.10": ["1.7.10"],
    "1.12.2": ["1.12.2"],
    "1.16.5": ["1.16.5"],
    "1.20.1": ["1.20.1"],
    "1.21.4": ["1.21.4"],
    "1.21.11": ["1.21.11"],
    "b1.7.3": ["b1.7.3"],
    "rd-132211": ["rd-132211"],
    "1.20.1-forge-47.4.9": ["1.20.1-forge-47.4.9", "1.20.1"],
}

OS_NAME, OS_ARCH, OS_VERSION = "linux", "x86_64", os.uname().release
FEATURES = set()


def rule_applies(rule):
    osr = rule.get("os") or {}
    if osr.get("name") is not None and osr["name"] != OS_NAME:
        return False
    if osr.get("arch") is not None and osr["arch"] != OS_ARCH:
        return False
    if osr.get("version") is not None and not re.search(osr["version"], OS_VERSION):
        return False
    for name, wanted in (rule.get("features") or {}).items():
        if (name in FEATURES) != wanted:
            return False
    return True


def allowed(rules):
    result = False
    for rule in rules:
        if rule_applies(rule):
            result = rule["action"] == "allow"
    return result


def split_coordinate(name):
    ext = "jar"
    if "@" in name:
        name, ext = name.split("@")
    parts = name.split(":")
    classifier = parts[3] if len(parts) == 4 else None
    return parts[0], parts[1], parts[2], classifier, ext


def coordinate(group, artifact, version, classifier, ext):
    text = ":".join([group, artifact, version] + ([classifier] if classifier else []))
    return text + ("" if ext == "jar" else "@" + ext)


def maven_path(group, artifact, version, classifier, ext):
    name = artifact + "-" + version + ("-" + classifier if classifier else "") + "." + ext
    return "/".join([p for p in group.split(".") if p] + [artifact, version, name])


def resolve(chain):
    seen, lines = set(), []
    for vid in chain:
        with open(DOCUMENTS.get(vid, os.path.join(DATA, "versions", vid + ".json"))) as f:
            doc = json.load(f)
        for lib in doc.get("libraries", []):
            group, artifact, version, classifier, ext = split_coordinate(lib["name"])
            natives = lib.get("natives")
            if natives is not None:
                if "linux" not in natives:
                    continue
                classifier = natives["linux"].replace("${arch}", "64", 1)
            if "rules" in lib and not allowed(lib["rules"]):
                continue
            key = (group, artifact, classifier, ext)
            if key in seen:
                continue
            seen.add(key)
            downloads = lib.get("downloads") or {}
            chosen = (downloads.get("classifiers") or {}).get(classifier) if natives is not None \
                else downloads.get("artifact")
            path, url, size, sha1 = None, None, None, None
            if chosen is not None:
                path = chosen.get("path")
                if chosen.get("url"):
                    url, size, sha1 = chosen["url"], chosen.get("size"), chosen.get("sha1")
            elif lib.get("url"):
                base = lib["url"] if lib["url"].endswith("/") else lib["url"] + "/"
                url = base + maven_path(group, artifact, version, classifier, ext)
            file = path if path is not None else maven_path(group, artifact, version, classifier, ext)
            lines.append("\t".join([
                "natives" if natives is not None else "class",
                coordinate(group, artifact, version, classifier, ext),
                file,
                url or "-",
                "-" if size is None else str(size),
                "-" if sha1 is None else sha1.lower(),
            ]))
    return lines


def main():
    for root, chain in HIERARCHIES.items():
        with open(os.path.join(OUT, root + ".tsv"), "w") as f:
            for line in resolve(chain):
                f.write(line + "\n")


if __name__ == "__main__":
    main()
