"""The rendering benchmark: generates mixed command files of 0 (the empty
picture: open, update), 1k, 100k and 1M primitives, runs build/vel on each
headless to the PNG with VEL_PROFILE=1, and draws the same drawing with three
peers: Pillow (pillow_draw.py), plotutils' plot (on the metafile that
plot_meta.py makes) and a small C program drawing with cairo (cairo_draw.c,
built by run.sh). The runs of one file are interleaved (vel, Pillow, plot,
cairo, vel, ...), so a machine that is busier at one moment slows all alike,
and each figure is the median of its runs.

Every program runs on the same processors: the set of --cpus (the
many-core table) and then one of them alone (the one-core table), each by
the affinity this process hands its children.

It reports the wall times and the processor times (user and system, of the
program and its threads) and the ratios, vel's spread from its quickest run to
its slowest, vel's shares of parsing (everything that is not drawing or
encoding: reading lines, scanning numbers, the interpreter and the request
decoder), rendering and PNG encoding, the cost of a primitive beyond the empty
picture, and the peak memory of each program.

Run it through bench/run.sh, which builds first. Options:
  --sizes 0,1000,100000    which files (default 0,1000,100000,1000000)
  --repeat N               runs of each program per file (default 5)
  --cpus 0-5               the many-core set (default: every processor this
                           process may use); --one-cpu N: the one-core table's
                           (default: the set's first); --one-cpu none: no
                           one-core table
  --no-peers               vel alone
At the end, with a one-core table, build/vel_span_floor (bench/limits)
times the blitter drawing the mix's lines and polygons against memset of
their runs, on that processor.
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
    """Runs argv with standard input at its end; returns its wall time and
    its processor time (user and system, its threads' included).

    Started with posix_spawn, which the C library makes with vfork: a fork of
    this Python process would first copy its page tables, a millisecond or two
    that every program timed here would be charged with. It runs on the
    processors this process is given (os.sched_setaffinity), as children do.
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
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    os.close(r)
    if status != 0:
        sys.exit(f"{argv[0]} failed: status {status}")
    return wall, usage.ru_utime + usage.ru_stime


def peak_rss(argv, report, env=None, out_path=os.devnull):
    """The peak resident memory of argv in MiB, as /usr/bin/time sees it, or None.

    Not from this process's wait4: a child made by vfork or fork from Python
    is charged at its exec with the peak of the memory it shared with Python,
    about 10 MiB that the program never used. /usr/bin/time is small, so its
    child starts small.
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


def parse_cpus(text):
    """'0-5' or '0,2,4-6' as a set of processor numbers."""
    cpus = set()
    for part in text.split(","):
        lo, _, hi = part.partition("-")
        cpus.update(range(int(lo), int(hi or lo) + 1))
    return cpus


def fmt_cpus(cpus):
    cpus = sorted(cpus)
    return f"{cpus[0]}-{cpus[-1]}" if cpus == list(range(cpus[0], cpus[-1] + 1)) and len(cpus) > 1 else \
        ",".join(map(str, cpus))


PEERS = [("pillow", "Pillow"), ("plot", "plot"), ("cairo", "cairo")]


def measure(a, files, cpus):
    """Every file on the processors cpus: the medians of each program's runs."""
    os.sched_setaffinity(0, cpus)
    rss_report = os.path.join(a.work, "peak-rss.txt")
    rows = []
    for name, n, script, peers in files:
        err = os.path.join(a.work, name + ".err")
        env = {k: v for k, v in os.environ.items() if not k.startswith("VEL_")}
        env.update(VEL_PROFILE="1", VEL_DISPLAY="none", VEL_OUTPUT=os.path.join(a.work, name + ".vel.png"))
        runs = {"vel": []} | {k: [] for k in peers}
        for _ in range(a.repeat):
            wall, cpu = run_timed([a.vel, script], env, err_path=err)
            with open(err) as f:
                m = PROFILE.search(f.read())
            if not m:
                sys.exit(f"no profile line from vel in {err}")
            runs["vel"].append(dict(wall=wall, cpu=cpu, total=float(m.group(1)), render=float(m.group(2)),
                                    png=float(m.group(4)), other=float(m.group(5))))
            for k, (argv, out) in peers.items():
                wall, cpu = run_timed(argv, out_path=out)
                runs[k].append(dict(wall=wall, cpu=cpu))
        median = {k: {f: statistics.median(r[f] for r in v) for f in v[0]} for k, v in runs.items()}
        walls = [r["wall"] for r in runs["vel"]]
        median["vel"]["spread"] = (max(walls) - min(walls)) / min(walls)
        median["vel"]["rss"] = peak_rss([a.vel, script], rss_report, env)
        for k, (argv, out) in peers.items():
            median[k]["rss"] = peak_rss(argv, rss_report, out_path=out)
        rows.append((name, n, os.path.getsize(script) / 1e6, median))
    return rows


def report(rows, title):
    empty = next((m["vel"]["wall"] for _, n, _, m in rows if n == 0), None)
    print(title)
    head = f"{'file':<11}{'MB':>5}{'vel s':>8}{'cpu s':>7}{'spread':>7}"
    for _, label in PEERS:
        head += f"{label + ' s':>9}{'cpu s':>7}"
    head += "".join(f"{'/' + label:>8}" for _, label in PEERS) + f"{'/best':>7}"
    head += f"{'parse':>6}{'render':>7}{'png':>5}{'ns/prim':>8}{'vel MiB':>8}"
    head += "".join(f"{label[:5] + ' MiB':>10}" for _, label in PEERS)
    print(head)
    for name, n, mb, m in rows:
        v = m["vel"]
        share = lambda x: f"{100 * x / v['total']:.0f}%" if v["total"] > 0 else "-"
        line = f"{name:<11}{mb:>5.1f}{v['wall']:>8.3f}{v['cpu']:>7.3f}{100 * v['spread']:>6.0f}%"
        for k, _ in PEERS:
            line += f"{m[k]['wall']:>9.3f}{m[k]['cpu']:>7.3f}" if k in m else f"{'-':>9}{'-':>7}"
        line += "".join(f"{m[k]['wall'] / v['wall']:>7.1f}x" if k in m else f"{'-':>8}" for k, _ in PEERS)
        best = min((m[k]["wall"] for k, _ in PEERS if k in m), default=None)
        line += f"{best / v['wall']:>6.1f}x" if best else f"{'-':>7}"
        per = f"{1e9 * (v['wall'] - empty) / n:.0f}" if n and empty is not None else "-"
        line += f"{share(max(0.0, v['other'])):>6}{share(v['render']):>7}{share(v['png']):>5}{per:>8}"
        mib = lambda k: f"{m[k]['rss']:.1f}" if k in m and m[k]["rss"] is not None else "-"
        line += f"{mib('vel'):>8}" + "".join(f"{mib(k):>10}" for k, _ in PEERS)
        print(line)
    print()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--sizes", default="0,1000,100000,1000000")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--cpus", default=None)
    ap.add_argument("--one-cpu", default=None)
    ap.add_argument("--no-peers", action="store_true")
    ap.add_argument("--vel", default=os.path.join(ROOT, "build", "vel"))
    ap.add_argument("--cairo", default=os.path.join(ROOT, "build", "bench", "cairo_draw"))
    ap.add_argument("--floor", default=os.path.join(ROOT, "build", "vel_span_floor"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench"))
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    sizes = [int(s) for s in a.sizes.split(",")]
    plot = shutil.which("plot")
    cairo = a.cairo if os.access(a.cairo, os.X_OK) else None
    # run.sh runs this with Debian's python3, where python3-pil lives.
    python = sys.executable
    try:
        import PIL  # noqa: F401  (only to know whether the Pillow peer can run)
        pillow = True
    except ImportError:
        pillow = False
    many = parse_cpus(a.cpus) if a.cpus else os.sched_getaffinity(0)
    one = None if a.one_cpu == "none" else {int(a.one_cpu)} if a.one_cpu else {min(many)}

    files = []
    for n in sizes:
        name = f"mixed-{fmt_count(n)}"
        script = os.path.join(a.work, name + ".vel")
        if not os.path.exists(script):
            subprocess.run([sys.executable, os.path.join(HERE, "generate.py"), str(n), script], check=True)
        peers = {}
        if not a.no_peers:
            if pillow:
                peers["pillow"] = ([python, os.path.join(HERE, "pillow_draw.py"), script,
                                    os.path.join(a.work, name + ".pil.png")], os.devnull)
            if plot:
                meta = os.path.join(a.work, name + ".meta")
                if not os.path.exists(meta):
                    subprocess.run([sys.executable, os.path.join(HERE, "plot_meta.py"), script, meta], check=True)
                peers["plot"] = ([plot, "-T", "png", "--bitmap-size", "1024x768", meta],
                                 os.path.join(a.work, name + ".plot.png"))
            if cairo:
                peers["cairo"] = ([cairo, script, os.path.join(a.work, name + ".cairo.png")], os.devnull)
        files.append((name, n, script, peers))

    load = os.getloadavg()
    print(f"medians of {a.repeat} interleaved runs; wall times of whole runs, start-up and the PNG included; "
          f"load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} at the start")
    print()
    report(measure(a, files, many), f"on {len(many)} processors ({fmt_cpus(many)})")
    if one is not None:
        report(measure(a, files, one), f"on one processor ({fmt_cpus(one)})")
    print("cpu s: user and system time of the program and its threads. spread: vel's slowest run against its")
    print("quickest. /Pillow, /plot, /cairo: how many times faster vel is; /best: than the fastest of them.")
    print("Shares of vel's total: parse = reading, scanning and interpreting the lines and decoding the requests")
    print("(the interpreter thread's time besides drawing and the PNG), render = drawing (on the render threads,")
    print("overlapping parse), png = writing the picture. ns/prim: vel's wall time beyond the empty picture's,")
    print("per primitive. MiB: peak resident memory.")
    if one is not None and os.access(a.floor, os.X_OK):
        os.sched_setaffinity(0, one)
        print()
        print(f"the floor under lines and polygons, on one processor ({fmt_cpus(one)}): the blitter against memset of "
              "the same runs")
        sys.stdout.flush()
        subprocess.run([a.floor], check=True)


if __name__ == "__main__":
    main()
