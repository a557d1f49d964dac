"""The benchmark's comparison: the same command file drawn with Pillow.

What a user would write instead of vel: read the file line by line, keep the
colours and line width, and draw each primitive with ImageDraw on a 16-colour
palette image of the same size, then save it as a PNG. Patterns, line types
and writing modes are not imitated (Pillow has none); every primitive is
drawn solid, so Pillow does no more work than vel does.
Usage: pillow_draw.py COMMAND-FILE OUTPUT.png [WIDTH HEIGHT]
"""
import sys

from PIL import Image, ImageDraw

PALETTE = [255, 255, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 255, 255, 255, 255, 0, 255, 0, 255,
           191, 191, 191, 128, 128, 128, 128, 0, 0, 0, 128, 0, 0, 0, 128, 0, 128, 128, 128, 128, 0, 128, 0, 128]


def main():
    path, out = sys.argv[1], sys.argv[2]
    w, h = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (1024, 768)
    image = Image.new("P", (w, h), 0)
    image.putpalette(PALETTE)
    draw = ImageDraw.Draw(image)

    def pt(s):
        x, y = s.split(",")
        return (int(x) * w >> 15, h - 1 - (int(y) * h >> 15))

    line_colour, fill_colour, text_colour, width, hollow = 1, 1, 1, 1, True
    with open(path) as f:
        for line in f:
            word, _, rest = line.rstrip("\n").partition(" ")
            if word == "lin":
                draw.line([pt(p) for p in rest.split()], fill=line_colour, width=width)
            elif word == "fil":
                points = [pt(p) for p in rest.split()]
                if hollow:
                    draw.polygon(points, fill=0, outline=fill_colour)
                else:
                    draw.polygon(points, fill=fill_colour)
            elif word == "cir":
                c, r = rest.split()
                x, y = pt(c)
                rp = int(r) * w >> 15
                box = [x - rp, y - rp, x + rp, y + rp]
                if hollow:
                    draw.ellipse(box, fill=0, outline=fill_colour)
                else:
                    draw.ellipse(box, fill=fill_colour)
            elif word == "bar":
                a, b = (pt(p) for p in rest.split())
                box = [min(a[0], b[0]), min(a[1], b[1]), max(a[0], b[0]), max(a[1], b[1])]
                if hollow:
                    draw.rectangle(box, fill=0, outline=fill_colour)
                else:
                    draw.rectangle(box, fill=fill_colour)
            elif word == "tex":
                at, _, text = rest.partition(" /")
                x, y = pt(at)
                draw.text((x, y - 7), text, fill=text_colour)
            elif word == "lco":
                line_colour = int(rest) if 0 <= int(rest) < 16 else 1
            elif word == "fco":
                fill_colour = int(rest) if 0 <= int(rest) < 16 else 1
            elif word == "tco":
                text_colour = int(rest) if 0 <= int(rest) < 16 else 1
            elif word == "lwi":
                px = max(1, (int(rest) * w + 16384) >> 15)
                width = px if px % 2 else px - 1
            elif word == "fin":
                hollow = int(rest) == 0
    image.save(out, compress_level=1)


if __name__ == "__main__":
    main()
