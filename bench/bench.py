"""The rendering benchmark: generates mixed command files of 1k, 100k and 1M
primitives, runs build/vel on each headless to the PNG with VEL_PROFILE=1,
reports primitives per second and the shares of parsing (everything that is
not drawing or encoding: reading lines, scanning numbers, the interpreter and
the request decoder), rendering and PNG encoding, with the peak memory, and
draws the same files with Pillow (pillow_draw.py) for comparison.

Run it through bench/run.sh, which builds first. Options:
  --sizes 1000,100000    which files (default 1000,100000,1000000)
  --repeat N             runs of vel per file, the fastest counts (default 3)
  --no-pillow            skip the comparison
"""
import argparse
import os
import re
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PROFILE = re.compile(r"vel profile: total ([\d.]+) s, render ([\d.]+) s \((\d+) primitives\), png ([\d.]+) s")




def run_with_rusage(argv, env=None, err_path=os.devnull):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        r, w = os.pipe()
        os.close(w)  # standard input at end at once
        os.dup2(r, 0)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        os.dup2(os.open(err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC), 2)
        os.execve(argv[0], argv, env or os.environ)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    if status != 0:
        sys.exit(f"{argv[0]} failed: status {status}")
    return wall, usage.ru_maxrss / 1024


def fmt_count(n):
    return f"{n // 1000000}M" if n >= 1000000 else f"{n // 1000}k"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="1000,100000,1000000")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--no-pillow", action="store_true")
    ap.add_argument("--vel", default=os.path.join(ROOT, "build", "vel"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench"))
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    sizes = [int(s) for s in a.sizes.split(",")]

    rows = []
    for n in sizes:
        name = f"mixed-{fmt_count(n)}"
        script = os.path.join(a.work, name + ".vel")
        if not os.path.exists(script):
            subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), str(n), script], check=True)
        mb = os.path.getsize(script) / 1e6
        best = None
        for _ in range(a.repeat):
            err = os.path.join(a.work, name + ".err")
            env = {k: v for k, v in os.environ.items() if not k.startswith("VEL_")}
            env.update(VEL_PROFILE="1", VEL_DISPLAY="none", VEL_OUTPUT=os.path.join(a.work, name + ".vel.png"))
            wall, rss = run_with_rusage([a.vel, script], env, err)
            with open(err) as f:
                m = PROFILE.search(f.read())
            if not m:
                sys.exit(f"no profile line from vel in {err}")
            total, render, prims, png = float(m.group(1)), float(m.group(2)), int(m.group(3)), float(m.group(4))
            if best is None or wall < best["wall"]:
                best = dict(wall=wall, rss=rss, total=total, render=render, png=png, prims=prims)
        pillow = pillow_rss = None
        if not a.no_pillow:
            pillow, pillow_rss = run_with_rusage(
                ["/usr/bin/python3", os.path.join(HERE, "pillow_draw.py"), script, os.path.join(a.work, name + ".pil.png")])
        rows.append((name, n, mb, best, pillow, pillow_rss))

    print(f"{'file':<12}{'MB':>7}{'vel s':>9}{'prims/s':>12}{'parse':>8}{'render':>8}{'png':>7}"
          f"{'RSS MiB':>9}{'Pillow s':>10}{'speed-up':>10}")
    for name, n, mb, b, pillow, pillow_rss in rows:
        parse = max(0.0, b["total"] - b["render"] - b["png"])
        share = lambda v: f"{100 * v / b['total']:.0f}%"
        ratio = f"{pillow / b['wall']:.1f}x" if pillow else "-"
        print(f"{name:<12}{mb:>7.1f}{b['wall']:>9.3f}{n / b['wall']:>12,.0f}{share(parse):>8}{share(b['render']):>8}"
              f"{share(b['png']):>7}{b['rss']:>9.1f}{(f'{pillow:.3f}' if pillow else '-'):>10}{ratio:>10}")
    print("parse = reading, scanning and interpreting the lines and decoding the requests (all but render and png);")
    print("vel s and Pillow s are wall times of whole runs, start-up and the PNG included; RSS is the peak.")


if __name__ == "__main__":
    main()
