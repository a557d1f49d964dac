#!/usr/bin/env python3
"""Makes a request_fuzz input from a request trace (VEL_TRACE) and, when
given, the input script that answered it:

    VEL_TRACE=t.txt VEL_INPUT=in.txt vel commands.vel
    fuzz/request_seed.py t.txt [in.txt] > fuzz/corpus/request/NAME

Each traced request becomes one block with the binding's array sizes."""
import re
import struct
import sys

WIDTH, HEIGHT = 64, 48
TERMINAL = (24, 80, 1, 1)  # rows, columns, cursor row, cursor column
INTOUT, PTSOUT = 132, 20


def words(text):
    return [int(w) for w in text.split(',')] if text else []


def block(line):
    m = re.match(r'op=\S+ contrl=(\S*) intin=(\S*) ptsin=(\S*) ->', line)
    contrl, intin, ptsin = (words(g) for g in m.groups())
    out = struct.pack('<BHHBB', len(contrl), len(intin), len(ptsin), INTOUT, PTSOUT)
    return out + struct.pack('<%dh' % (len(contrl) + len(intin) + len(ptsin)), *(contrl + intin + ptsin))


def main():
    trace = open(sys.argv[1]).read().splitlines()
    script = open(sys.argv[2], 'rb').read() if len(sys.argv) > 2 else b''
    out = struct.pack('<BB4BH', WIDTH - 8, HEIGHT - 8, *TERMINAL, len(script)) + script
    out += b''.join(block(line) for line in trace if line)
    sys.stdout.buffer.write(out)


main()
