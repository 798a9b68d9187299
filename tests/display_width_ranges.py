"""Prints the ranges of code points the C library's wcwidth() gives no column and two columns,
in a UTF-8 locale, as the tables of src/main/display_width.cpp. The DisplayWidth tests hold the
tables to wcwidth for every code point, so that a run of this after a change of the C library
shows what to update.

Usage: python3 tests/display_width_ranges.py
"""
import ctypes
import locale

locale.setlocale(locale.LC_CTYPE, "C.UTF-8")
libc = ctypes.CDLL(None)
libc.wcwidth.argtypes = [ctypes.c_wchar]


def ranges(width):
    found, start = [], None
    for code in range(0x110000):
        matches = not (0xD800 <= code <= 0xDFFF) and libc.wcwidth(chr(code)) == width
        if matches and start is None:
            start = code
        elif not matches and start is not None:
            found.append((start, code - 1))
            start = None
    return found


for name, width in (("zeroWidth", 0), ("doubleWidth", 2)):
    print(f"constexpr CodeRange {name}[] = {{")
    pairs = [f"{{0x{a:04X}, 0x{b:04X}}}," for a, b in ranges(width)]
    line = "   "
    for pair in pairs:
        if len(line) + 1 + len(pair) > 100:
            print(line)
            line = "   "
        line += " " + pair
    print(line)
    print("};")
