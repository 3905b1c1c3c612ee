#!/usr/bin/env python3
"""Compares our merge result with the benchmark oracle's expected file.

    check_trimmed.py EXPECTED RESULT

The benchmark's presets carry some values that end in a space ("Key=P34 "). A preset is an INI
file whose lines the engine trims, so a package cannot carry such a trailing space and the key is
written without it. This check decodes both files by their byte-order mark and accepts a result
that equals the oracle byte for byte, or that differs only in lines where the oracle's line, with
its trailing blanks removed, is our line. It prints "exact", "exact-but-trailing-blanks N" or the
first difference, and exits non-zero on any other difference.
"""
import codecs
import sys


def decode(data):
    for bom, enc in ((codecs.BOM_UTF8, 'utf-8'), (b'\xff\xfe\x00\x00', 'utf-32-le'), (b'\x00\x00\xfe\xff', 'utf-32-be'),
                     (codecs.BOM_UTF16_LE, 'utf-16-le'), (codecs.BOM_UTF16_BE, 'utf-16-be')):
        if data.startswith(bom):
            return bom, data[len(bom):].decode(enc, 'surrogatepass')
    return b'', data.decode('cp1252', 'replace')


def main():
    expected_bytes, result_bytes = (open(p, 'rb').read() for p in sys.argv[1:3])
    if expected_bytes == result_bytes:
        print('exact')
        return 0
    (bom_e, expected), (bom_r, result) = decode(expected_bytes), decode(result_bytes)
    if bom_e != bom_r:
        print('different encoding')
        return 1
    e_lines, r_lines = expected.split('\r\n'), result.split('\r\n')
    if len(e_lines) != len(r_lines):
        print('different line count: %d expected, %d ours' % (len(e_lines), len(r_lines)))
        return 1
    trimmed = 0
    for n, (e, r) in enumerate(zip(e_lines, r_lines), 1):
        if e == r:
            continue
        if e.rstrip(' \t') == r:
            trimmed += 1
            continue
        print('line %d differs:\n  expected %r\n  ours     %r' % (n, e, r))
        return 1
    print('exact-but-trailing-blanks %d' % trimmed)
    return 0


if __name__ == '__main__':
    sys.exit(main())
