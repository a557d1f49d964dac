"""The benchmark's second peer: the same command file as a GNU metafile in
its portable (text) encoding, for plotutils' `plot -T png` to draw.

The conversion is done once, ahead, like the command file itself: `plot` is
timed reading the metafile, drawing and writing the PNG, as vel is timed
reading its command file. Coordinates are turned into pixel centres (the
space is 2048 x 1536 on the 1024 x 768 bitmap, so pixel x is 2x + 1), so
that `plot` maps nothing non-uniformly and circles stay round, as vel draws
them. What is kept: colours (the 16 default colours), line widths of 1 and
3 pixels (a 1-pixel line as plot's zero-width line, its Bresenham line),
line types as plot's nearest dash pattern, solid fills, hollow interiors as
a white fill with an outline in the fill colour, and text at about the
bitmap font's size. Fill patterns and hatches are drawn solid; text is
drawn in a stroked font.
Usage: plot_meta.py COMMAND-FILE OUTPUT.meta [WIDTH HEIGHT]
"""
import sys

# ORDER: vel's default palette, by index, 0..255 per component.
PALETTE = [(255, 255, 255), (0, 0, 0), (255, 0, 0), (0, 255, 0), (0, 0, 255), (0, 255, 255), (255, 255, 0),
           (255, 0, 255), (191, 191, 191), (128, 128, 128), (128, 0, 0), (0, 128, 0), (0, 0, 128),
           (0, 128, 128), (128, 128, 0), (128, 0, 128)]

# ORDER: vel's line types 1..6 (solid, long dash, dot, dash-dot, dash,
# dash-dot-dot) as plot's nearest line modes.
LINE_MODES = ["solid", "longdashed", "dotted", "dotdashed", "shortdashed", "dotdotdashed"]


def colour(index):
    r, g, b = PALETTE[index]
    return f"{r * 257} {g * 257} {b * 257}"


def main():
    path, out = sys.argv[1], sys.argv[2]
    w, h = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (1024, 768)

    def pt(s):
        x, y = s.split(",")
        return f"{2 * (int(x) * w >> 15) + 1} {2 * (int(y) * h >> 15) + 1}"

    line_colour, fill_colour, text_colour, width, line_type, interior = 1, 1, 1, 1, 1, 0
    state = {}  # what was last sent, so each attribute goes out only when it changes
    lines = ["#PLOT 2", "o", f"s 0 0 {2 * w} {2 * h}", "FHersheySans", "S 20"]

    def put(op, value):
        if state.get(op) != value:
            state[op] = value
            lines.append(f"{op}{value}" if op == "f" else f"{op} {value}")

    def for_line():
        put("-", colour(line_colour))
        put("h", 1)
        put("L", 0)
        put("f", LINE_MODES[line_type - 1])
        put("W", 0 if width == 1 else 2 * width)

    def for_area():
        if interior == 0:  # the background inside, the outline in the fill colour
            put("-", colour(fill_colour))
            put("h", 1)
            put("D", colour(0))
            put("f", "solid")
            put("W", 0)
        else:
            put("h", 0)
            put("D", colour(fill_colour))
        put("L", 1)

    with open(path) as f:
        for line in f:
            word, _, rest = line.rstrip("\n").partition(" ")
            if word == "lin":
                points = rest.split()
                for_line()
                lines.append("m " + pt(points[0]))
                lines.extend("n " + pt(p) for p in points[1:])
                lines.append("E")
            elif word == "fil":
                points = rest.split()
                for_area()
                lines.append("m " + pt(points[0]))
                lines.extend("n " + pt(p) for p in points[1:])
                lines.extend(["k", "E"])
            elif word == "cir":
                c, r = rest.split()
                for_area()
                lines.append(f"c {pt(c)} {2 * ((int(r) * w + 16384) >> 15)}")
            elif word == "bar":
                a, b = rest.split()
                for_area()
                lines.append(f"B {pt(a)} {pt(b)}")
            elif word == "tex":
                at, _, text = rest.partition(" /")
                put("-", colour(text_colour))
                put("h", 1)
                put("L", 0)
                lines.append("m " + pt(at))
                lines.append("Tlx" + text)
            elif word == "lco":
                line_colour = int(rest) if 0 <= int(rest) < 16 else 1
            elif word == "fco":
                fill_colour = int(rest) if 0 <= int(rest) < 16 else 1
            elif word == "tco":
                text_colour = int(rest) if 0 <= int(rest) < 16 else 1
            elif word == "lty":
                line_type = int(rest) if 1 <= int(rest) <= 6 else 1
            elif word == "lwi":
                px = max(1, (int(rest) * w + 16384) >> 15)
                width = px if px % 2 else px - 1
            elif word == "fin":
                interior = int(rest) if 0 <= int(rest) <= 3 else 0
    lines.append("x")
    with open(out, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
