"""Maven coordinates as version documents write them: group:artifact:version[:classifier][@ext]."""
import re


def parse(name):
    ext = "jar"
    if "@" in name:
        name, ext = name.split("@", 1)
    parts = name.split(":")
    group, artifact, version = parts[0], parts[1], parts[2]
    classifier = parts[3] if len(parts) > 3 else None
    return group, artifact, version, classifier, ext


def path(name, classifier=None):
    group, artifact, version, c, ext = parse(name)
    c = classifier or c
    file = f"{artifact}-{version}" + (f"-{c}" if c else "") + f".{ext}"
    return f"{group.replace('.', '/')}/{artifact}/{version}/{file}"


def marker_class(name, classifier=None):
    """Java name of the marker class a library jar carries; independent of the version so a child's
    newer copy of a library still satisfies its parent's expectations."""
    group, artifact, _, c, _ = parse(name)
    c = classifier or c
    parts = [group, artifact] + ([c] if c else [])
    ident = [re.sub(r"[^A-Za-z0-9]", "_", p) for p in parts]
    ident = ["_" + p if p[0].isdigit() else p for p in ident]
    return "qlsmarker." + ".".join(ident) + ".Marker"
