#!/usr/bin/env python3
"""Writes src/base/UnicodeTables.cpp: the character property tables behind TCodePoint.

The engine answers property questions with the data of Unicode 5.1 for the Basic
Multilingual Plane. The tables are built from the Unicode data files Debian ships
(package unicode-data): every code point and every mapping target whose DerivedAge is
later than 5.1 is left out, and the properties that changed since 5.1, listed in
tools/unicode_changes.txt, get their 5.1 values back.

Layout: a page table of 256 offsets (one per 256 code points) into a table of record
numbers; pages with the same contents share their bytes and pages may overlap. Records
0 to 29 are the plain records (record i: the i-th category, class L, no mapping, no
mirror), record 30 is the unassigned record (Cn, class ON); further records follow in
the order of their first code point.

Usage: gen_unicode.py [UNICODE_DIR [OUTPUT]]
"""
import os
import sys

CATEGORIES = ['Lu', 'Ll', 'Lt', 'Lm', 'Lo', 'Mn', 'Mc', 'Me', 'Nd', 'Nl', 'No', 'Pc', 'Pd', 'Ps', 'Pe',
              'Pi', 'Pf', 'Po', 'Sm', 'Sc', 'Sk', 'So', 'Zs', 'Zl', 'Zp', 'Cc', 'Cf', 'Cs', 'Co', 'Cn']
CLASSES = ['L', 'LRE', 'LRO', 'R', 'AL', 'RLE', 'RLO', 'PDF', 'EN', 'ES', 'ET', 'AN', 'CS', 'NSM', 'BN',
           'B', 'S', 'WS', 'ON']
HAS_LOWER = 1 << 30
TITLECASE_LETTERS = (0x01C5, 0x01C8, 0x01CB, 0x01F2)
MAX_AGE = (5, 1)


def ranges(path):
    """Yields (first, last, fields) for each data line of a UCD file."""
    for line in open(path, encoding='utf-8'):
        line = line.split('#')[0].strip()
        if not line:
            continue
        fields = [f.strip() for f in line.split(';')]
        first, _, last = fields[0].partition('..')
        yield int(first, 16), int(last or first, 16), fields[1:]


def load(unicode_dir, changes_path):
    age = {}
    for first, last, (value,) in ranges(os.path.join(unicode_dir, 'DerivedAge.txt')):
        for c in range(first, min(last, 0xFFFF) + 1):
            age[c] = tuple(int(x) for x in value.split('.'))

    def kept(c):
        return c in age and age[c] <= MAX_AGE

    props = {}  # code point -> [category, class, lower, upper, mirror]
    first = None
    for line in open(os.path.join(unicode_dir, 'UnicodeData.txt'), encoding='utf-8'):
        f = line.rstrip('\n').split(';')
        c = int(f[0], 16)
        if c > 0xFFFF:
            break
        if f[1].endswith(', First>'):
            first = c
            continue
        lo = first if f[1].endswith(', Last>') else c
        for cp in range(lo, c + 1):
            if not kept(cp):
                continue
            lower = int(f[13], 16) if f[13] else None
            upper = int(f[12], 16) if f[12] else None
            props[cp] = [f[2], f[4], lower if lower is not None and kept(lower) else None,
                         upper if upper is not None and kept(upper) else None, None]
    for a, b, (value,) in ranges(os.path.join(unicode_dir, 'BidiMirroring.txt')):
        m = int(value, 16)
        for c in range(a, b + 1):
            if c in props and kept(m):
                props[c][4] = m
    for a, b, values in changes(changes_path):
        for c in range(a, b + 1):
            if c not in props:
                sys.exit(f'unicode_changes.txt: U+{c:04X} is not a Unicode 5.1 character')
            for key, value in values:
                if key == 'gc':
                    props[c][0] = value
                elif key == 'bc':
                    props[c][1] = value
                elif key == 'bmg' and value == 'none':
                    props[c][4] = None
                else:
                    sys.exit(f'unicode_changes.txt: bad item {key}={value}')
    return props


def changes(path):
    for line in open(path, encoding='utf-8'):
        line = line.split('#')[0].split()
        if not line:
            continue
        first, _, last = line[0].partition('..')
        yield int(first, 16), int(last or first, 16), [item.split('=', 1) for item in line[1:]]


def build(props):
    records = [(1 << i, 0, 1, 0) for i in range(30)] + [(1 << 29, 0, 1 << 18, 0)]
    index = {r: i for i, r in enumerate(records)}
    numbers = []
    for c in range(0x10000):
        p = props.get(c)
        if p is None:
            numbers.append(30)
            continue
        category, bidi, lower, upper, mirror = p
        category_bit = 1 << CATEGORIES.index(category)
        bidi_bit = 1 << CLASSES.index(bidi)
        mirror_delta = mirror - c if mirror is not None else 0
        if c in TITLECASE_LETTERS:
            assert (category, bidi, lower, upper, mirror) == ('Lt', 'L', c + 1, c - 1, None), hex(c)
            numbers.append(2)
            continue
        assert lower is None or upper is None, f'U+{c:04X} has both case mappings'
        if lower is not None:
            record = (category_bit | HAS_LOWER, lower - c, bidi_bit, mirror_delta)
        else:
            record = (category_bit, c - upper if upper is not None else 0, bidi_bit, mirror_delta)
        if record not in index:
            index[record] = len(records)
            records.append(record)
        numbers.append(index[record])
    assert len(records) <= 256, len(records)
    return records, numbers


def pack(numbers):
    """Shares identical pages and lets each new page overlap the end of the table."""
    table = bytearray()
    offsets = []
    for page in range(256):
        data = bytes(numbers[page * 256:(page + 1) * 256])
        at = table.find(data)
        if at < 0:
            overlap = next((n for n in range(255, 0, -1) if table.endswith(data[:n])), 0)
            at = len(table) - overlap
            table += data[overlap:]
        offsets.append(at)
    assert len(table) <= 0xFFFF + 1
    return offsets, table


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    unicode_dir = sys.argv[1] if len(sys.argv) > 1 else '/usr/share/unicode'
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, '..', 'src', 'base', 'UnicodeTables.cpp')
    records, numbers = build(load(unicode_dir, os.path.join(here, 'unicode_changes.txt')))
    offsets, table = pack(numbers)

    out = ['// Generated by tools/gen_unicode.py from the Unicode data files; do not edit.',
           '// Unicode 5.1 properties of U+0000 to U+FFFF (see base/CodePoint.h).',
           '#include "base/CodePoint.h"', '', 'namespace OrvalisCore::UnicodeTables {', '',
           f'static_assert(kRecordCount == {len(records)});', '',
           'const TCodePointRecord kRecords[kRecordCount] = {']
    for r in records:
        out.append(f'    {{0x{r[0]:08X}, {r[1]}, 0x{r[2]:05X}, {r[3]}}},')
    out += ['};', '', 'const uint16_t kPageOffsets[256] = {']
    for i in range(0, 256, 8):
        out.append('    ' + ', '.join(f'{o}' for o in offsets[i:i + 8]) + ',')
    out += ['};', '', f'const uint8_t kRecordNumbers[{len(table)}] = {{']
    for i in range(0, len(table), 24):
        out.append('    ' + ', '.join(f'{b}' for b in table[i:i + 24]) + ',')
    out += ['};', '', '}  // namespace OrvalisCore::UnicodeTables', '']
    with open(output, 'w', encoding='utf-8') as f:
        f.write('\n'.join(out))
    print(f'{len(records)} records, {len(table)} bytes of record numbers', file=sys.stderr)


if __name__ == '__main__':
    main()
