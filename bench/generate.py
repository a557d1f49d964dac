"""Writes a mixed command file of N primitives for the benchmark.

The mix: 40% polylines of 2 to 20 points, 20% filled polygons of 3
to 12 points, 15% circles, 15% bars, 10% short texts (command words), an
attribute change before a quarter of them, a few hundred pixels of ink each
on the default 1024x768 raster (32 x units and about 43 y units per pixel).
Line widths are 1 and 3 pixels (lwi 32 and 96). N = 0 gives the empty
picture: open, update.
Usage: generate.py N OUTPUT
"""
import random
import sys

ATTRIBUTES = [
    lambda r: f"lco {r.randrange(16)}",
    lambda r: f"lty {r.randint(1, 6)}",
    lambda r: f"lwi {r.choice((32, 96))}",
    lambda r: f"fco {r.randrange(16)}",
    lambda r: f"fin {r.randint(0, 3)}",
    lambda r: f"fst {r.randint(1, 8)}",
    lambda r: f"tco {r.randrange(16)}",
    lambda r: f"mco {r.randrange(16)}",
]

# The texts are words of the command language: commands as the doc writes
# them and as they may be spelt out. Ten of them, 3.5 letters on average.
WORDS = ["ope", "cle", "bar", "line", "fill", "text", "load", "upd", "save", "arc"]


def centre(r):
    return r.randrange(1000, 31700), r.randrange(1000, 31700)


def around(r, cx, cy, spread):
    x = min(32767, max(0, cx + r.randrange(-spread, spread + 1)))
    y = min(32767, max(0, cy + r.randrange(-spread, spread + 1)))
    return f"{x},{y}"


def primitive(r):
    k = r.random()
    cx, cy = centre(r)
    if k < 0.40:
        n = r.randint(2, 20)
        return "lin " + " ".join(around(r, cx, cy, 500) for _ in range(n))
    if k < 0.60:
        n = r.randint(3, 12)
        return "fil " + " ".join(around(r, cx, cy, 400) for _ in range(n))
    if k < 0.75:
        return f"cir {cx},{cy} {r.randrange(120, 320)}"
    if k < 0.90:
        return f"bar {cx},{cy} {min(32767, cx + r.randrange(200, 600))},{min(32767, cy + r.randrange(200, 800))}"
    return f"tex {cx},{cy} /{r.choice(WORDS)}"


def main():
    n, out = int(sys.argv[1]), sys.argv[2]
    r = random.Random(1983 + n)
    with open(out, "w") as f:
        f.write("ope 1\n")
        for _ in range(n):
            if r.random() < 0.25:
                f.write(r.choice(ATTRIBUTES)(r) + "\n")
            f.write(primitive(r) + "\n")
        f.write("upd\n")


if __name__ == "__main__":
    main()
