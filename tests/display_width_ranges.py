"""Prints the ranges of code points the C library's wcwidth() gives no column and two columns,
in a UTF-8 locale, as the table of src/main/display_width.cpp. The DisplayWidth tests hold the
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


rows = sorted((a, b, width) for width in (0, 2) for a, b in ranges(width))
print("constexpr CodeRange widthRanges[] = {")
line = "   "
for a, b, width in rows:
    row = f"{{0x{a:04X}, 0x{b:04X}, {width}}},"
    if len(line) + 1 + len(row) > 100:
        print(line)
        line = "   "
    line += " " + row
print(line)
print("};")
