#!/usr/bin/env python3
"""Prints run.sh's figures as one markdown table: table.py RESULTS SERVER_CPUS CLIENT_CPUS"""
import json
import os
import re
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SERVERS = [("lws", "libwebsockets 4.1.6 (C)", ["lws_server.c"]),
           ("beast", "Boost.Beast 1.74 (C++)", ["beast_server.cpp"])]
# What every program here has anyway: the C and C++ runtimes.
BASE = re.compile(r"^(linux-vdso|ld-linux|libc\.|libm\.|libstdc\+\+|libgcc_s)")


def kib(size):
    return f"{size / 1024:.0f}"


def stripped_size(path):
    copy = path + ".stripped"
    subprocess.run(["strip", "-o", copy, path], check=True)
    return os.path.getsize(copy)


def libraries(path):
    """The shared libraries ldd lists beyond the runtimes: (name, size)."""
    found = []
    for line in subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] == "=>" and not BASE.match(parts[0]):
            found.append((parts[0], os.path.getsize(os.path.realpath(parts[2]))))
    return found


def mapped(maps):
    """The shared objects mapped in the running server beyond the runtimes."""
    names = set()
    with open(maps) as lines:
        for line in lines:
            path = line.split()[-1]
            if ".so" in path and not BASE.match(os.path.basename(path)):
                names.add(os.path.basename(path))
    return sorted(names)


def code_lines(files):
    """Lines that are neither blank nor only comment."""
    count = 0
    for name in files:
        in_block = False
        with open(os.path.join(HERE, name)) as lines:
            for line in lines:
                text = line.strip()
                if in_block:
                    in_block = "*/" not in text
                    continue
                if not text or text.startswith("//"):
                    continue
                if text.startswith("/*"):
                    in_block = "*/" not in text
                    continue
                count += 1
    return count


def main():
    results, server_cpus, client_cpus = sys.argv[1:4]
    rows = {}
    for key, _, sources in SERVERS:
        with open(os.path.join(results, key + ".jsonl")) as lines:
            runs = [json.loads(line) for line in lines if line.strip()]
        med = lambda get: statistics.median(get(run) for run in runs)
        program = os.path.join(HERE, "build", key + "_server")
        libs = libraries(program)
        size = stripped_size(program)
        with open(os.path.join(results, key + ".compile")) as f:
            compile_s = f.read().strip()
        first = runs[0]
        rows[key] = {
            "delta": f"{med(lambda r: r['delta']['median_us']):.0f} / {med(lambda r: r['delta']['p90_us']):.0f}",
            "key": f"{med(lambda r: r['key']['median_us']):.0f} / {med(lambda r: r['key']['p90_us']):.0f}",
            "events": f"{med(lambda r: r['events_per_s']) / 1000:.0f}k",
            "program": kib(size),
            "libs": ", ".join(f"{name} {kib(n)}" for name, n in libs) or "none",
            "total": kib(size + sum(n for _, n in libs)),
            "mapped": ", ".join(mapped(os.path.join(results, key + ".maps"))) or "none",
            "rss1": f"{med(lambda r: r['memory_1']['rss_kib']):.0f} / {med(lambda r: r['memory_1']['hwm_kib']):.0f}",
            "rss20": f"{med(lambda r: r['memory_20']['rss_kib']):.0f} / {med(lambda r: r['memory_20']['hwm_kib']):.0f}",
            "compile": compile_s,
            "lines": str(code_lines(sources)),
            "refused": f"{first['refused']['plain']}; {first['refused']['origin']}",
            "runs": len(runs),
        }
        delta_bytes, key_bytes = first["delta_bytes"], first["key_bytes"]
    labels = [
        ("delta", f"round trip, one-line frame ({delta_bytes} B): median / p90, µs"),
        ("key", f"round trip, whole picture ({key_bytes} B): median / p90, µs"),
        ("events", "page events, 1000 back to back: messages/s"),
        ("program", "program, stripped, KiB"),
        ("libs", "shared libraries beyond libc/libstdc++ (ldd), KiB"),
        ("total", "program + those libraries, KiB"),
        ("mapped", "shared objects mapped when running, beyond the runtimes"),
        ("rss1", "VmRSS / VmHWM, 1 page, KiB"),
        ("rss20", "VmRSS / VmHWM, 20 pages, KiB"),
        ("compile", "clean compile and link, -O2, s"),
        ("lines", "lines of code (not blank, not comment)"),
        ("refused", "no token; foreign Origin"),
    ]
    print(f"| {rows['lws']['runs']} rounds, server on CPUs {server_cpus}, client on {client_cpus} | "
          + " | ".join(title for _, title, _ in SERVERS) + " |")
    print("| --- | " + " | ".join("---" for _ in SERVERS) + " |")
    for field, label in labels:
        print(f"| {label} | " + " | ".join(rows[key][field] for key, _, _ in SERVERS) + " |")


if __name__ == "__main__":
    main()
