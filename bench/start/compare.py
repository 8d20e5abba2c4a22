#!/usr/bin/env python3
"""Compares two quillstone builds side by side, in alternating rounds, against one local test world:

  cold     `start --dry` of the world's latest release (about 4 000 assets) into an empty main
           folder and cache: wall time, CPU time; also `curl --parallel --parallel-max 40` fetching
           the same asset URLs in the same rounds
  rss      peak RSS of a cold `start --dry` of a version with 32 000 small assets
  warm     CPU time (user + system) of `start --dry --fetch-exclude-all` of the installed release,
           the two builds run alternately; beside it what no warm start goes below on this
           machine: `--version` (the process and its shared libraries) and, with --stat-floor,
           one fstatat of each installed object with nothing else

Every start uses `--jvm-policy mojang`, so the world's runtime is installed and no Java found on
the machine is probed. With `--server nginx` the world's files are served by nginx (Debian package
`nginx`) on the world's own port instead of the world's Python server, whose own speed would hide
a difference between the builds; `--nginx-log FILE` keeps nginx's access log (per request: when it
ended, its duration, connection number, status, size and path). Each figure is the median over its
runs, and the cold ratios are also given paired by round; times come from wait4 and peak RSS from
GNU time (/usr/bin/time, Debian package `time`), so they are whole-process figures.

    bench/start/compare.py --old OLD/quillstone --new NEW/quillstone [--rounds 8] [--rss-rounds 2]
                           [--warm-runs 20] [--stat-floor BUILD/bench/stat_floor/bench_stat_floor]
                           [--server world|nginx] [--nginx-log FILE]

Build both Release (cmake -DCMAKE_BUILD_TYPE=Release); nothing here runs in the test suite.
"""
import argparse
import hashlib
import json
import os
import pwd
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
WORLD = os.path.join(REPO, "tests", "world", "world.py")
BIG_ID = "bench-32k"
BIG_COUNT = 32000


def run(argv, env):
    """Runs to the end; (wall s, cpu s, peak RSS KiB, exit code). Standard output is shown on a
    failure, as the program reports some failures there."""
    out = tempfile.TemporaryFile()
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv, env=env, stdout=out, stderr=subprocess.PIPE)
    err = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - t0
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.stderr.write(f"{' '.join(argv)} exited {proc.returncode}\n{shown(out)}{err.decode(errors='replace')}\n")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, proc.returncode


def shown(file):
    file.seek(0)
    return file.read()[-2000:].decode(errors="replace")


def peak_rss(program, folder, env, version):
    """Peak RSS in KiB of a cold `start --dry`, and its exit code. Taken by GNU time from its own
    child: a process started from this one inherits this script's peak, which is larger."""
    report = os.path.join(folder, "peak-rss")
    proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report, program, "--main-dir",
                           os.path.join(folder, "main"), "start", "--dry", "--jvm-policy", "mojang", version],
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if proc.returncode != 0:
        sys.stderr.write(f"{program} start {version} exited {proc.returncode}\n{proc.stderr.decode(errors='replace')}\n")
        return 0, proc.returncode
    with open(report) as f:
        return int(f.read().split()[-1]), 0


def world_up(folder):
    out = subprocess.run([sys.executable, WORLD, "up", "--dir", folder, "--profile", "realistic"],
                         check=True, capture_output=True, text=True).stdout
    env = {}
    for line in out.splitlines():
        if line.startswith("export "):
            key, _, value = line[7:].partition("=")
            env[key] = value.strip("'")
    return env


# The workers run as this user (nginx's default for a master started as root, nobody, could not
# read the private scratch folder).
NGINX_CONF = """user {user};
worker_processes 4;
pid {work}/nginx.pid;
error_log {work}/error.log;
events {{ worker_connections 1024; }}
http {{
  log_format timed '$msec $request_time $connection $status $body_bytes_sent $request_uri';
  access_log {access};
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000;
  types {{ }}
  default_type application/octet-stream;
  client_body_temp_path {work}/tmp;
  proxy_temp_path {work}/tmp;
  fastcgi_temp_path {work}/tmp;
  uwsgi_temp_path {work}/tmp;
  scgi_temp_path {work}/tmp;
  server {{
    listen {host}:{port};
    root {www};
    index index.json;
  }}
}}
"""


def nginx_up(world_dir, base_url, log):
    """Stops the world's own server and serves its www/ with nginx on the same address, which the
    world's documents name. Returns the nginx process."""
    subprocess.run([sys.executable, WORLD, "down", "--dir", world_dir], check=True, capture_output=True)
    host, port = base_url.split("://", 1)[1].rsplit(":", 1)
    work = os.path.join(world_dir, "nginx")
    os.makedirs(os.path.join(work, "tmp"), exist_ok=True)
    access = f"{os.path.abspath(log)} timed buffer=256k flush=1s" if log else "off"
    conf = os.path.join(work, "nginx.conf")
    with open(conf, "w") as f:
        f.write(NGINX_CONF.format(user=pwd.getpwuid(os.getuid()).pw_name, work=work, access=access, host=host,
                                  port=port, www=os.path.join(world_dir, "www")))
    proc = subprocess.Popen(["nginx", "-c", conf, "-p", work, "-g", "daemon off;"], stdin=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        try:
            socket.create_connection((host, int(port)), timeout=1).close()
            return proc
        except OSError:
            if proc.poll() is not None:
                raise RuntimeError(f"nginx ended at start: {proc.stderr.read().decode(errors='replace')}")
            time.sleep(0.02)
    proc.terminate()
    raise RuntimeError(f"nginx did not listen on {host}:{port} within 10 s")


def add_big_version(world_dir, base_url, release):
    """A copy of the release whose asset index lists BIG_COUNT small objects."""
    www = os.path.join(world_dir, "www")
    manifest_file = os.path.join(www, "mc", "game", "version_manifest_v2.json")
    manifest = json.load(open(manifest_file))
    listed = next(v for v in manifest["versions"] if v["id"] == release)
    version = json.load(open(os.path.join(www, listed["url"].split("/", 3)[3])))
    objects = {}
    for i in range(BIG_COUNT):
        data = b"small asset %d\n" % i
        digest = hashlib.sha1(data).hexdigest()
        folder = os.path.join(www, "resources", digest[:2])
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, digest), "wb") as f:
            f.write(data)
        objects[f"bench/{i}.txt"] = {"hash": digest, "size": len(data)}
    index = json.dumps({"objects": objects}).encode()
    index_sha1 = hashlib.sha1(index).hexdigest()
    index_path = f"v1/packages/{index_sha1}/{BIG_ID}.json"
    os.makedirs(os.path.dirname(os.path.join(www, index_path)), exist_ok=True)
    with open(os.path.join(www, index_path), "wb") as f:
        f.write(index)
    version["id"] = BIG_ID
    version["assets"] = BIG_ID
    version["assetIndex"] = {"id": BIG_ID, "sha1": index_sha1, "size": len(index),
                             "totalSize": sum(o["size"] for o in objects.values()),
                             "url": f"{base_url}/{index_path}"}
    text = json.dumps(version).encode()
    sha1 = hashlib.sha1(text).hexdigest()
    path = f"v1/packages/{sha1}/{BIG_ID}.json"
    os.makedirs(os.path.dirname(os.path.join(www, path)), exist_ok=True)
    with open(os.path.join(www, path), "wb") as f:
        f.write(text)
    manifest["versions"].insert(0, {**listed, "id": BIG_ID, "sha1": sha1, "url": f"{base_url}/{path}"})
    with open(manifest_file, "w") as f:
        json.dump(manifest, f)


def local(www, url):
    return json.load(open(os.path.join(www, url.split("/", 3)[3])))


def release_urls(world_dir, env, release):
    """The release's asset object URLs, and every URL its cold install fetches."""
    www = os.path.join(world_dir, "www")
    manifest = json.load(open(os.path.join(www, "mc", "game", "version_manifest_v2.json")))
    listed = next(v for v in manifest["versions"] if v["id"] == release)
    version = local(www, listed["url"])
    index = local(www, version["assetIndex"]["url"])
    hashes = sorted({o["hash"] for o in index["objects"].values()})
    assets = [f"{env['QLS_RESOURCES_URL']}/{h[:2]}/{h}" for h in hashes]
    every = assets + [version["downloads"]["client"]["url"], version["assetIndex"]["url"]]
    every += [f["file"]["url"] for f in version.get("logging", {}).values()]
    for library in version["libraries"]:
        downloads = library.get("downloads", {})
        every += [d["url"] for d in [downloads.get("artifact")] + list(downloads.get("classifiers", {}).values())
                  if d and d.get("url")]
    java = version.get("javaVersion")
    products = os.path.join(www, "v1", "products", "java-runtime")
    for folder in (os.listdir(products) if java and os.path.isdir(products) else []):
        listing = json.load(open(os.path.join(products, folder, "all.json")))
        for runtime in listing.get("linux", {}).get(java["component"], [])[:1]:
            files = local(www, runtime["manifest"]["url"])["files"]
            every += [f["downloads"]["raw"]["url"] for f in files.values() if f.get("type") == "file"]
    return assets, sorted(set(every))


def curl_config(path, urls):
    with open(path, "w") as f:
        for u in urls:
            f.write(f'url = "{u}"\noutput = "/dev/null"\n')
    return path


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--old", required=True, help="the older build's quillstone")
    ap.add_argument("--new", required=True, help="the newer build's quillstone")
    ap.add_argument("--rounds", type=int, default=8)
    ap.add_argument("--rss-rounds", type=int, default=2, help="rounds that also measure the peak RSS")
    ap.add_argument("--warm-runs", type=int, default=20)
    ap.add_argument("--stat-floor", help="bench_stat_floor (bench/stat_floor), to time one stat per installed object")
    ap.add_argument("--skip", default="", help="comma-separated measures to leave out: cold,rss,warm")
    ap.add_argument("--server", choices=("world", "nginx"), default="world",
                    help="what serves the world's files: its own Python server, or nginx")
    ap.add_argument("--nginx-log", help="with --server nginx, where nginx logs each request")
    a = ap.parse_args()
    skip = set(filter(None, a.skip.split(",")))
    programs = {"old": os.path.abspath(a.old), "new": os.path.abspath(a.new)}

    scratch = tempfile.mkdtemp(prefix="qls-compare-")
    world_dir = os.path.join(scratch, "world")
    world = world_up(world_dir)
    nginx = None
    try:
        release = world["QLS_WORLD_RELEASE"]
        base_env = {**os.environ, **{k: v for k, v in world.items() if not k.startswith("QLS_WORLD_")}}
        if "rss" not in skip:
            add_big_version(world_dir, world["QLS_WORLD_URL"], release)
        if a.server == "nginx":
            nginx = nginx_up(world_dir, world["QLS_WORLD_URL"], a.nginx_log)
        urls, every = release_urls(world_dir, world, release)
        curl_assets = curl_config(os.path.join(scratch, "assets.cfg"), urls)
        curl_every = curl_config(os.path.join(scratch, "every.cfg"), every)

        def fresh(name):
            folder = os.path.join(scratch, name)
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(os.path.join(folder, "cache"))
            return folder, {**base_env, "XDG_CACHE_HOME": os.path.join(folder, "cache")}

        def start(who, folder, env, *args):
            return run([programs[who], "--main-dir", os.path.join(folder, "main"), "start", "--dry", "--jvm-policy",
                        "mojang", *args], env)

        load_before = " ".join(f"{x:.1f}" for x in os.getloadavg())
        figures = {k: [] for k in ("cold_old", "cold_new", "cold_cpu_old", "cold_cpu_new", "curl", "curl_every", "rss_old",
                                   "rss_new", "warm_old", "warm_new", "process_old", "process_new")}
        for r in range(a.rounds):
            order = ("old", "new") if r % 2 == 0 else ("new", "old")
            if "cold" not in skip:
                for key, config in (("curl", curl_assets), ("curl_every", curl_every)):
                    figures[key].append(run(["curl", "--parallel", "--parallel-max", "40", "-s", "-K", config],
                                            base_env)[0])
            for who in order:
                folder, env = fresh(f"main-{who}")
                if "cold" not in skip or ("warm" not in skip and r == 0):
                    wall, cpu, _, code = start(who, folder, env, release)
                    if code != 0:
                        return 1
                    figures[f"cold_{who}"].append(wall)
                    figures[f"cold_cpu_{who}"].append(cpu)
                if "rss" not in skip and r < a.rss_rounds:
                    big, big_env = fresh(f"big-{who}")
                    rss, code = peak_rss(programs[who], big, big_env, BIG_ID)
                    if code != 0:
                        return 1
                    figures[f"rss_{who}"].append(rss)
                    shutil.rmtree(big, ignore_errors=True)
            if "warm" not in skip and r == 0:
                for k in range(a.warm_runs):
                    for who in (order if k % 2 == 0 else order[::-1]):
                        folder, env = os.path.join(scratch, f"main-{who}"), {**base_env, "XDG_CACHE_HOME": os.path.join(
                            scratch, f"main-{who}", "cache")}
                        figures[f"warm_{who}"].append(start(who, folder, env, "--fetch-exclude-all", release)[1])
                        # What no warm start goes below: the process with its shared libraries.
                        figures[f"process_{who}"].append(run([programs[who], "--version"], env)[1])

        med = {k: statistics.median(v) for k, v in figures.items() if v}
        print(f"cores (nproc): {os.cpu_count()}; rounds: {a.rounds}; assets in the release: {len(urls)}")
        print(f"old: {programs['old']}\nnew: {programs['new']}\nserver: {a.server}; load average before: "
              f"{load_before}, after: {' '.join(f'{x:.1f}' for x in os.getloadavg())}")
        if "cold" not in skip:
            for who in ("old", "new"):
                print(f"cold start --dry, {who}: {med[f'cold_{who}']:.3f} s wall, {med[f'cold_cpu_{who}']:.3f} s CPU, "
                      f"{med[f'cold_{who}'] / med['curl']:.2f}x curl")
            print(f"curl --parallel --parallel-max 40, same asset URLs: {med['curl']:.3f} s")
            print(f"curl --parallel --parallel-max 40, every URL of the install ({len(every)}): "
                  f"{med['curl_every']:.3f} s; old {med['cold_old'] / med['curl_every']:.2f}x, "
                  f"new {med['cold_new'] / med['curl_every']:.2f}x")
            print(f"cold new / old: {med['cold_new'] / med['cold_old']:.3f}")
            # Each round runs both builds back to back, so its ratio shares the machine's load.
            for kind, key in (("wall", "cold"), ("CPU", "cold_cpu")):
                paired = sorted(n / o for n, o in zip(figures[f"{key}_new"], figures[f"{key}_old"]))
                print(f"cold new / old {kind}, paired by round: median {statistics.median(paired):.3f}, "
                      f"range {paired[0]:.3f} to {paired[-1]:.3f}")
        if "rss" not in skip:
            for who in ("old", "new"):
                print(f"peak RSS, cold install of {BIG_COUNT} small assets, {who}: {med[f'rss_{who}'] / 1024:.1f} MiB "
                      f"(median of {len(figures[f'rss_{who}'])})")
        if "warm" not in skip:
            for who in ("old", "new"):
                print(f"warm start --dry --fetch-exclude-all CPU, {who}: {med[f'warm_{who}'] * 1000:.1f} ms "
                      f"(median of {a.warm_runs}; `--version` alone {med[f'process_{who}'] * 1000:.1f} ms)")
            if a.stat_floor:
                objects = os.path.join(scratch, "main-new", "main", "assets", "objects")
                floor = subprocess.run([a.stat_floor, objects], check=True, capture_output=True, text=True).stdout
                print(f"one fstatat per installed object, relative to the objects folder: {floor.strip()}")
        return 0
    finally:
        if nginx:
            nginx.terminate()
            nginx.wait()
        subprocess.run([sys.executable, WORLD, "down", "--dir", world_dir], capture_output=True)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
