#!/usr/bin/env python3
"""Generates the local test world into a folder.

    generate.py OUT --base-url http://127.0.0.1:PORT [--seed N] [--profile small|realistic]
                [--total-mb MB] [--cache DIR]

OUT/www is the tree to serve, OUT/local holds documents no server lists (the inheriting version),
OUT/world.json describes everything. Same seed, profile, size and base URL give the same bytes.
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from worldgen.build import MB, generate  # noqa: E402


def main():
    p = argparse.ArgumentParser(description="Generate the quillstone test world.")
    p.add_argument("out")
    p.add_argument("--base-url", required=True)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--profile", choices=["small", "realistic"], default="small")
    p.add_argument("--total-mb", type=int, default=None, help="realistic profile: total size in MiB")
    p.add_argument("--cache", default=None, help="folder for compiled game classes")
    a = p.parse_args()
    info = generate(a.out, a.base_url, a.seed, a.profile, a.total_mb * MB if a.total_mb else None, a.cache)
    json.dump({"latest": info["latest"], "files": info["files"], "bytes": info["bytes"]}, sys.stdout)
    print()


if __name__ == "__main__":
    main()
