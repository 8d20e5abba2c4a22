"""Deterministic bytes and choices: everything derives from the world seed and a key."""
import random


def rng(seed, key):
    """A generator private to one key, so adding a file never changes another file's bytes."""
    return random.Random(f"{seed}/{key}")


def blob(seed, key, size):
    return rng(seed, key).randbytes(size)


def spread(seed, key, count, total, low):
    """`count` sizes of at least `low` bytes that add up to about `total`, unevenly like real files."""
    r = rng(seed, key)
    weights = [r.lognormvariate(0.0, 1.2) for _ in range(count)]
    scale = max(total - low * count, 0) / (sum(weights) or 1.0)
    return [low + int(w * scale) for w in weights]
