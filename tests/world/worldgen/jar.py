"""Deterministic ZIP/JAR archives and the tiny marker classes that library jars carry."""
import io
import struct
import zipfile

FIXED_TIME = (2000, 1, 1, 0, 0, 0)


def make_jar(entries, stored=()):
    """entries: list of (name, bytes); a name ending in "/" is a directory entry."""
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=FIXED_TIME)
            info.create_system = 3
            if name.endswith("/"):
                info.external_attr = (0o40755 << 16) | 0x10
                info.compress_type = zipfile.ZIP_STORED
            else:
                info.external_attr = 0o644 << 16
                info.compress_type = zipfile.ZIP_STORED if name in stored else zipfile.ZIP_DEFLATED
            z.writestr(info, data)
    return buf.getvalue()


def padded_jar(entries, pad_name, pad_bytes, size):
    """A jar of exactly `size` bytes (when reachable): a stored entry takes up the difference."""
    base = make_jar(entries + [(pad_name, b"")], stored={pad_name})
    n = max(size - len(base), 0)
    return make_jar(entries + [(pad_name, pad_bytes(n))], stored={pad_name})


def manifest(main_class=None):
    text = "Manifest-Version: 1.0\r\nCreated-By: quillstone test world\r\n"
    if main_class:
        text += f"Main-Class: {main_class}\r\n"
    return (text + "\r\n").encode()


def marker_class(internal_name):
    """Class file bytes of an empty public class (Java 8 format): loads, has no methods."""
    def utf8(s):
        b = s.encode()
        return b"\x01" + struct.pack(">H", len(b)) + b
    pool = utf8(internal_name) + b"\x07\x00\x01" + utf8("java/lang/Object") + b"\x07\x00\x03"
    return (b"\xca\xfe\xba\xbe" + struct.pack(">HHH", 0, 52, 5) + pool
            + struct.pack(">HHHHHHH", 0x0021, 2, 4, 0, 0, 0, 0))
