"""The rendering benchmark: generates mixed command files of 0 (the empty
picture: open, update), 1k, 100k and 1M primitives, runs build/vel on each
headless to the PNG with VEL_PROFILE=1, and draws the same drawing with two
peers: Pillow (pillow_draw.py) and plotutils' plot (on the metafile that
plot_meta.py makes). The runs of one file are interleaved (vel, Pillow,
plot, vel, ...), so a machine that is busier at one moment slows all three
alike, and each figure is the median of its runs.

It reports the wall times and the ratios, vel's shares of parsing
(everything that is not drawing or encoding: reading lines, scanning
numbers, the interpreter and the request decoder), rendering and PNG
encoding, the cost of a primitive beyond the empty picture, and the peak
memory of each program.

Run it through bench/run.sh, which builds first. Options:
  --sizes 0,1000,100000    which files (default 0,1000,100000,1000000)
  --repeat N               runs of each program per file (default 5)
  --no-peers               vel alone
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
TIME = "/usr/bin/time"
PROFILE = re.compile(r"vel profile: total ([\d.]+) s, render ([\d.]+) s \((\d+) primitives\), png ([\d.]+) s "
                     r"\(\d+ pictures\), other ([\d.-]+) s")


def run_timed(argv, env=None, out_path=os.devnull, err_path=os.devnull):
    """Runs argv with standard input at its end; returns the wall time.

    Started with posix_spawn, which the C library makes with vfork: a fork of
    this Python process would first copy its page tables, a millisecond or two
    that every program timed here would be charged with.
    """
    r, w = os.pipe()
    os.close(w)
    actions = [
        (os.POSIX_SPAWN_DUP2, r, 0),
        (os.POSIX_SPAWN_OPEN, 1, out_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
        (os.POSIX_SPAWN_OPEN, 2, err_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
    ]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, env or os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    wall = time.perf_counter() - start
    os.close(r)
    if status != 0:
        sys.exit(f"{argv[0]} failed: status {status}")
    return wall


def peak_rss(argv, report, env=None, out_path=os.devnull):
    """The peak resident memory of argv in MiB, as /usr/bin/time sees it, or None.

    Not from this process's wait4: the peak of a child forked from Python
    counts the pages it shared with Python before its exec, about 10 MiB that
    the program never used. /usr/bin/time is small, so its child starts small.
    """
    if not os.path.exists(TIME):
        return None
    with open(out_path, "w") as out:
        subprocess.run([TIME, "-f", "%M", "-o", report] + argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                       stderr=subprocess.DEVNULL, check=True)
    with open(report) as f:
        return int(f.read().split()[-1]) / 1024


def fmt_count(n):
    return f"{n // 1000000}M" if n >= 1000000 else f"{n // 1000}k" if n >= 1000 else str(n)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="0,1000,100000,1000000")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--no-peers", action="store_true")
    ap.add_argument("--vel", default=os.path.join(ROOT, "build", "vel"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench"))
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    sizes = [int(s) for s in a.sizes.split(",")]
    plot = shutil.which("plot")
    rss_report = os.path.join(a.work, "peak-rss.txt")
    python = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

    rows = []
    for n in sizes:
        name = f"mixed-{fmt_count(n)}"
        script = os.path.join(a.work, name + ".vel")
        if not os.path.exists(script):
            subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), str(n), script], check=True)
        meta = os.path.join(a.work, name + ".meta")
        if plot and not a.no_peers and not os.path.exists(meta):
            subprocess.run([sys.executable, os.path.join(HERE, "plot_meta.py"), script, meta], check=True)
        err = os.path.join(a.work, name + ".err")
        env = {k: v for k, v in os.environ.items() if not k.startswith("VEL_")}
        env.update(VEL_PROFILE="1", VEL_DISPLAY="none", VEL_OUTPUT=os.path.join(a.work, name + ".vel.png"))
        runs = {"vel": [], "pillow": [], "plot": []}
        pillow_argv = [python, os.path.join(HERE, "pillow_draw.py"), script, os.path.join(a.work, name + ".pil.png")]
        plot_argv = [plot, "-T", "png", "--bitmap-size", "1024x768", meta]
        plot_png = os.path.join(a.work, name + ".plot.png")
        for _ in range(a.repeat):
            wall = run_timed([a.vel, script], env, err_path=err)
            with open(err) as f:
                m = PROFILE.search(f.read())
            if not m:
                sys.exit(f"no profile line from vel in {err}")
            runs["vel"].append(dict(wall=wall, total=float(m.group(1)), render=float(m.group(2)),
                                    png=float(m.group(4)), other=float(m.group(5))))
            if a.no_peers:
                continue
            runs["pillow"].append(dict(wall=run_timed(pillow_argv)))
            if plot:
                runs["plot"].append(dict(wall=run_timed(plot_argv, out_path=plot_png)))
        median = {k: ({f: statistics.median(r[f] for r in v) for f in v[0]} if v else None) for k, v in runs.items()}
        median["vel"]["rss"] = peak_rss([a.vel, script], rss_report, env)
        if median["pillow"]:
            median["pillow"]["rss"] = peak_rss(pillow_argv, rss_report)
        if median["plot"]:
            median["plot"]["rss"] = peak_rss(plot_argv, rss_report, out_path=plot_png)
        rows.append((name, n, os.path.getsize(script) / 1e6, median))

    empty = next((m["vel"]["wall"] for _, n, _, m in rows if n == 0), None)
    print(f"medians of {a.repeat} interleaved runs; wall times of whole runs, start-up and the PNG included")
    print(f"{'file':<12}{'MB':>6}{'vel s':>9}{'Pillow s':>10}{'plot s':>9}{'/Pillow':>9}{'/plot':>8}"
          f"{'parse':>7}{'render':>8}{'png':>6}{'ns/prim':>9}{'vel MiB':>9}{'Pil MiB':>9}{'plot MiB':>9}")
    for name, n, mb, m in rows:
        v = m["vel"]
        parse = max(0.0, v["other"])
        share = lambda x: f"{100 * x / v['total']:.0f}%" if v["total"] > 0 else "-"
        peer = lambda k, f: m[k][f] if m[k] else None
        ratio = lambda k: f"{peer(k, 'wall') / v['wall']:.1f}x" if m[k] else "-"
        secs = lambda k: f"{peer(k, 'wall'):.3f}" if m[k] else "-"
        mib = lambda k: f"{peer(k, 'rss'):.1f}" if m[k] and peer(k, "rss") is not None else "-"
        per = f"{1e9 * (v['wall'] - empty) / n:.0f}" if n and empty is not None else "-"
        print(f"{name:<12}{mb:>6.1f}{v['wall']:>9.3f}{secs('pillow'):>10}{secs('plot'):>9}{ratio('pillow'):>9}"
              f"{ratio('plot'):>8}{share(parse):>7}{share(v['render']):>8}{share(v['png']):>6}{per:>9}"
              f"{mib('vel'):>9}{mib('pillow'):>9}{mib('plot'):>9}")
    print("/Pillow, /plot: how many times faster vel is. Shares of vel's total: parse = reading, scanning and")
    print("interpreting the lines and decoding the requests (the interpreter thread's time besides drawing and the PNG),")
    print("render = drawing (on the render thread, overlapping parse), png = writing the picture. ns/prim: vel's wall")
    print("time beyond the empty picture's, per primitive. MiB: peak resident memory.")


if __name__ == "__main__":
    main()
