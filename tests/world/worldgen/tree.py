"""The served tree: every file goes through here so its URL, size and SHA-1 are known once."""
import hashlib
import os


class Tree:
    def __init__(self, www, base_url):
        self.www = www
        self.base_url = base_url.rstrip("/")
        self.files = {}  # relative path -> (size, sha1)

    def put(self, rel, data, mode=0o644):
        path = os.path.join(self.www, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, mode)
        digest = hashlib.sha1(data).hexdigest()
        self.files[rel] = (len(data), digest)
        return self.download(rel)

    def download(self, rel):
        size, sha1 = self.files[rel]
        return {"sha1": sha1, "size": size, "url": f"{self.base_url}/{rel}"}

    def put_object(self, name, data, mode=0o644):
        """Content-addressed like the vendor's data host: v1/objects/<sha1>/<name>."""
        return self.put(f"v1/objects/{hashlib.sha1(data).hexdigest()}/{name}", data, mode)

    def put_package(self, name, data):
        """Content-addressed like the vendor's metadata host: v1/packages/<sha1>/<name>."""
        return self.put(f"v1/packages/{hashlib.sha1(data).hexdigest()}/{name}", data)


def dumps(doc):
    """JSON the way the vendor samples are written: sorted keys, 4-space indent."""
    import json
    return (json.dumps(doc, indent=4, sort_keys=True) + "\n").encode()
