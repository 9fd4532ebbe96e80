#!/usr/bin/env python3
"""Generates the emoji table (EmojiData.h, EmojiData.cpp) from Unicode's emoji data.

Inputs: the emoji files of Debian's unicode-data package (emoji-data.txt,
emoji-sequences.txt, emoji-zwj-sequences.txt), the English territory names of
unicode-cldr-core (for the order of the flags) and emoji_order.txt beside this script,
the hand-kept display order.

The table holds the emoji of Unicode 9.0 with the sequences of Emoji 4.0. The Unicode
files carry the emoji version of every line, so older data is selected by version; the
few choices that no version number expresses are kept in the lists below. Every count
and every fixed position of the table is checked before anything is written.

Usage: generate_emoji_table.py [--unicode DIR] [--cldr DIR] [--out DIR] [--check]
With --check nothing is written; the exit status says whether the files in --out are
what this script would write.
"""

import argparse
import html
import os
import re
import sys
import unicodedata

HERE = os.path.dirname(os.path.abspath(__file__))

MAX_EMOJI_VERSION = 4.0
COLUMNS = 40

FE0F = 0xFE0F
ZWJ = 0x200D
KEYCAP = 0x20E3
FEMALE, MALE, MEDICAL = 0x2640, 0x2642, 0x2695
SKIN_TONES = [0x1F3FB, 0x1F3FC, 0x1F3FD, 0x1F3FE, 0x1F3FF]
REGIONAL_INDICATORS = range(0x1F1E6, 0x1F200)
KEYCAP_BASES = [0x30 + d for d in range(10)] + [0x23, 0x2A]

# Code points that take U+FE0F after them inside a ZWJ sequence (wherever they stand),
# and base code points that take it when they begin a ZWJ sequence.
FE0F_AFTER = {FEMALE, MALE, MEDICAL, 0x2696, 0x2708, 0x2764}
FE0F_AFTER_FIRST = {0x1F575, 0x1F3CB, 0x1F3CC, 0x26F9, 0x1F3F3}

# --- Hand-kept choices -----------------------------------------------------------------
# Flags that share their picture with another flag, and the United Nations flag.
EXCLUDED_FLAGS = {'AC', 'BV', 'CP', 'DG', 'EA', 'HM', 'MF', 'SJ', 'TA', 'UM', 'UN'}
# The eject symbol is left out.
EXCLUDED_SINGLES = {0x23CF}
# Bases whose skin tones the table does not offer: person in bed, golfer.
NO_SKIN_TONES = {(0x1F6CC,), (0x1F3CC,)}
# Territory names as they stood when the flag order was fixed.
FLAG_NAMES = {'SZ': 'Swaziland'}
# The crossed flags stand right after this flag.
CROSSED_FLAGS = 0x1F38C
CROSSED_FLAGS_AFTER = 'JP'

EMOTICONS = [  # text, code point of the entry it stands for, expected entry index
    (':-D', 0x1F603, 1), ('xD', 0x1F606, 4), (':-)', 0x1F60A, 9), ('O:)', 0x1F607, 10),
    (';-)', 0x1F609, 13), ('3-)', 0x1F60C, 14), ('8-)', 0x1F60D, 15), (':-*', 0x1F61A, 19),
    (':-p', 0x1F60B, 20), (';-P', 0x1F61C, 21), ('B-)', 0x1F60E, 27), (':]', 0x1F60F, 30),
    (':-(', 0x1F61E, 32), ('3(', 0x1F614, 33), (':((', 0x1F629, 41), ('>(', 0x1F620, 43),
    ('>((', 0x1F621, 44), (':|', 0x1F610, 46), ('8o', 0x1F632, 52), ('8|', 0x1F633, 54),
    (':o', 0x1F628, 56), (';o', 0x1F630, 57), (":'(", 0x1F622, 58), (':_(', 0x1F62D, 61),
    (':X', 0x1F637, 72), ('}:)', 0x1F608, 75), ('<3', 0x2764, 1643),
]

EXPECTED = {
    'records': 2168, 'pool': 7584, 'display': 1433, 'singles': 1072, 'keycaps': 12,
    'flags': 247, 'zwj': 102, 'bases': 147, 'flagA': 131, 'max_length': 11,
    'category_sizes': [291, 159, 86, 80, 119, 173, 525],
    'category_records': [(0, 895), (896, 1054), (1055, 1140), (1141, 1345), (1346, 1464),
                         (1465, 1642), (1643, 2167)],
}


class GeneratorError(Exception):
    pass


def check(condition, message):
    if not condition:
        raise GeneratorError(message)


def hexs(seq):
    return ' '.join('%04X' % c for c in seq)


def strip(seq):
    return tuple(c for c in seq if c != FE0F)


# --- Reading the Unicode files ---------------------------------------------------------

def data_lines(path):
    with open(path, encoding='utf-8') as f:
        for line in f:
            body, _, comment = line.partition('#')
            if body.strip():
                yield [field.strip() for field in body.split(';')], comment


def emoji_version(comment, path):
    m = re.match(r'\s*E(\d+\.\d+)', comment)
    check(m, 'no emoji version in a line of %s' % path)
    return float(m.group(1))


def read_property(path, prop):
    """Code points with the property, each with its emoji version."""
    out = {}
    for fields, comment in data_lines(path):
        if fields[1] != prop:
            continue
        first, _, last = fields[0].partition('..')
        for c in range(int(first, 16), int(last or first, 16) + 1):
            out[c] = emoji_version(comment, path)
    return out


def read_sequences(path):
    """(code points, type, version) of every sequence line."""
    out = []
    for fields, comment in data_lines(path):
        if '..' in fields[0]:
            continue
        out.append((tuple(int(x, 16) for x in fields[0].split()), fields[1],
                    emoji_version(comment, path)))
    return out


def read_territory_names(cldr_dir):
    path = os.path.join(cldr_dir, 'common', 'main', 'en.xml')
    names = {}
    with open(path, encoding='utf-8') as f:
        for line in f:
            m = re.search(r'<territory type="([A-Z]{2})">([^<]*)</territory>', line)
            if m:
                names[m.group(1)] = html.unescape(m.group(2))
    check(names, 'no territory names in %s' % path)
    names.update(FLAG_NAMES)
    return names


class Universe:
    """Everything the Unicode files offer up to the table's emoji version."""

    def __init__(self, unicode_dir):
        emoji_dir = os.path.join(unicode_dir, 'emoji')
        path = os.path.join(emoji_dir, 'emoji-data.txt')
        emoji = read_property(path, 'Emoji')
        self.singles = {c for c, v in emoji.items() if v <= MAX_EMOJI_VERSION}
        self.keycaps, self.flags, self.modified, self.zwj = set(), set(), set(), {}
        for name in ('emoji-sequences.txt', 'emoji-zwj-sequences.txt'):
            for seq, kind, version in read_sequences(os.path.join(emoji_dir, name)):
                if version > MAX_EMOJI_VERSION:
                    continue
                if kind == 'Emoji_Keycap_Sequence':
                    self.keycaps.add(strip(seq))
                elif kind == 'RGI_Emoji_Flag_Sequence':
                    self.flags.add(seq)
                elif kind == 'RGI_Emoji_Modifier_Sequence':
                    self.modified.add((seq[0],))
                elif kind == 'RGI_Emoji_ZWJ_Sequence':
                    plain = strip(seq)
                    if len(plain) > 1 and plain[1] in SKIN_TONES:
                        self.modified.add((plain[0],) + plain[2:])
                    else:
                        self.zwj[plain] = seq
        check(self.singles and self.flags and self.zwj, 'the Unicode emoji files look empty')


# --- The display order -----------------------------------------------------------------

def parse_order(path):
    """Categories of display units (code point tuples without U+FE0F)."""
    categories = []
    with open(path, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith('#'):
                continue
            m = re.match(r'\[(\d+)\]', line)
            if m:
                check(int(m.group(1)) == len(categories), '%s:%d: categories out of order'
                      % (path, number))
                categories.append([])
                continue
            check(categories, '%s:%d: emoji before the first category' % (path, number))
            for token in line.split():
                if token == '@flags':
                    categories[-1].append('@flags')
                else:
                    categories[-1].append(strip(tuple(ord(ch) for ch in token)))
    return categories


def flag_code(seq):
    return ''.join(chr(c - REGIONAL_INDICATORS[0] + ord('A')) for c in seq)


def sort_key(name):
    folded = unicodedata.normalize('NFKD', name)
    return ''.join(ch for ch in folded if not unicodedata.combining(ch)).casefold()


def country_flags(universe, names):
    flags = [f for f in universe.flags if flag_code(f) not in EXCLUDED_FLAGS]
    for f in flags:
        check(flag_code(f) in names, 'no English name for the flag %s' % flag_code(f))
    return sorted(flags, key=lambda f: (sort_key(names[flag_code(f)]), flag_code(f)))


# --- Checks of the selection -----------------------------------------------------------

def is_gendered(unit):
    return len(unit) == 3 and unit[1] == ZWJ and unit[2] in (FEMALE, MALE)


def check_selection(units, universe):
    singles = [u[0] for u in units if len(u) == 1]
    keycaps = [u for u in units if len(u) == 2 and u[1] == KEYCAP]
    flags = [u for u in units if len(u) == 2 and u[0] in REGIONAL_INDICATORS]
    zwj = [u for u in units if ZWJ in u]
    check(len(units) == len(set(units)), 'an emoji is listed twice')
    check(len(singles) + len(keycaps) + len(flags) + len(zwj) == len(units),
          'an entry is neither a code point, a keycap, a flag nor a ZWJ sequence')
    for u in zwj:
        check(u in universe.zwj, 'not a ZWJ sequence of the emoji data: %s' % hexs(u))
    for u in keycaps:
        check(u in universe.keycaps, 'not a keycap: %s' % hexs(u))
    check(set(keycaps) == universe.keycaps, 'the keycaps are incomplete')

    # Roles of Unicode 9.0 come in both gendered forms and not alone; older roles keep
    # their single code point and one gendered form.
    roles = {}
    for u in zwj:
        if is_gendered(u):
            roles.setdefault(u[0], []).append(u[2])
    newer = {r for r in roles if r >= 0x1F900}
    for r, forms in roles.items():
        if r in newer:
            check(sorted(forms) == [FEMALE, MALE], 'role %04X needs both forms' % r)
        else:
            check(len(forms) == 1, 'role %04X needs exactly one gendered form' % r)
            check(r in singles, 'role %04X needs its single code point' % r)
    check(set(roles) == {u[0] for u in universe.zwj if is_gendered(u)},
          'every gendered role of the emoji data needs its forms')
    # A couple or kiss of a woman and a man and the family of man, woman and boy exist
    # only as their single code points.
    man, woman, boy = 0x1F468, 0x1F469, 0x1F466
    single_only = {(woman, ZWJ, 0x2764, ZWJ, man), (woman, ZWJ, 0x2764, ZWJ, 0x1F48B, ZWJ, man),
                   (man, ZWJ, woman, ZWJ, boy)}
    others = {u for u in universe.zwj if not is_gendered(u)}
    listed_others = {u for u in zwj if not is_gendered(u)}
    check(listed_others == others - single_only, 'ZWJ sequences differ from the emoji data: '
          'missing %s, extra %s' % ([hexs(u) for u in others - single_only - listed_others],
                                    [hexs(u) for u in listed_others - others]))
    components = set(SKIN_TONES) | set(REGIONAL_INDICATORS) | set(KEYCAP_BASES) | \
        {FEMALE, MALE, MEDICAL}
    wanted = universe.singles - components - newer - EXCLUDED_SINGLES
    listed = set(singles)
    check(listed == wanted, 'single code points differ from the emoji data: missing %s, '
          'extra %s' % (hexs(sorted(wanted - listed)), hexs(sorted(listed - wanted))))
    for r in newer:
        check(r not in singles, 'role %04X must not stand alone' % r)
    return len(singles), len(keycaps), len(zwj)


# --- Building the records --------------------------------------------------------------

def stored_text(unit):
    """The text an entry stores: where U+FE0F goes is fixed per code point."""
    if len(unit) == 1:
        return list(unit)
    if len(unit) == 2 and unit[1] == KEYCAP:
        return [unit[0], FE0F, KEYCAP]
    if ZWJ not in unit:
        return list(unit)
    text = []
    for i, c in enumerate(unit):
        text.append(c)
        if c in FE0F_AFTER or (i == 0 and c in FE0F_AFTER_FIRST):
            text.append(FE0F)
    return text


def with_skin_tone(text, tone):
    return text[:1] + [tone] + text[1:]


def utf16(codepoints):
    units = []
    for c in codepoints:
        if c >= 0x10000:
            c -= 0x10000
            units += [0xD800 + (c >> 10), 0xDC00 + (c & 0x3FF)]
        else:
            units.append(c)
    return units


def has_flag_a(unit, ages):
    # Symbols that ordinary text fonts drew long before colour emoji: those of Unicode 1.1
    # from U+2000 on, and everything from the dingbats (U+2700) up to the pictographs
    # (U+1F300).
    if len(unit) != 1:
        return False
    c = unit[0]
    return (0x2000 <= c < 0x2700 and ages[c] <= 1.1) or 0x2700 <= c < 0x1F300


def read_ages(unicode_dir):
    ages = {}
    for fields, _ in data_lines(os.path.join(unicode_dir, 'DerivedAge.txt')):
        first, _, last = fields[0].partition('..')
        for c in range(int(first, 16), int(last or first, 16) + 1):
            ages[c] = float(fields[1])
    return ages


def build(unicode_dir, cldr_dir, order_path):
    universe = Universe(unicode_dir)
    names = read_territory_names(cldr_dir)
    ages = read_ages(unicode_dir)
    categories = parse_order(order_path)
    check(len(categories) == 7, 'the display order needs seven categories')

    flags = country_flags(universe, names)
    japan = [f for f in flags if flag_code(f) == CROSSED_FLAGS_AFTER][0]
    expanded = []
    for cat in categories:
        units = []
        for u in cat:
            if u == '@flags':
                for f in flags:
                    units.append(f)
                    if f == japan:
                        units.append((CROSSED_FLAGS,))
            else:
                check(u != (CROSSED_FLAGS,), 'the crossed flags are placed with the flags')
                units.append(u)
        expanded.append(units)
    units = [u for cat in expanded for u in cat]
    singles, keycaps, zwj = check_selection(units, universe)

    bases = [u for u in units if u in universe.modified and u not in NO_SKIN_TONES]
    for u in NO_SKIN_TONES:
        check(u in units and u in universe.modified, 'stale skin-tone exception %s' % hexs(u))

    records, pool, display, category_sizes, category_records = [], [], [], [], []
    for cat in expanded:
        first_record = len(records)
        for u in cat:
            display.append(len(records))
            text = stored_text(u)
            base_index = len(records)
            records.append({'unit': u, 'text': text, 'parent': 0,
                            'flagA': has_flag_a(u, ages), 'hasVariants': u in bases})
            if u in bases:
                for tone in SKIN_TONES:
                    records.append({'unit': None, 'text': with_skin_tone(text, tone),
                                    'parent': base_index + 1, 'flagA': False,
                                    'hasVariants': False})
        category_sizes.append(len(cat))
        category_records.append((first_record, len(records) - 1))
    for i, r in enumerate(records):
        r['utf16'] = utf16(r['text'])
        r['column'], r['row'] = i % COLUMNS, i // COLUMNS
        pool += r['utf16']

    counts = {
        'records': len(records), 'pool': len(pool), 'display': len(display),
        'singles': singles, 'keycaps': keycaps, 'flags': len(flags), 'zwj': zwj,
        'bases': len(bases), 'flagA': sum(r['flagA'] for r in records),
        'max_length': max(len(r['utf16']) for r in records),
        'category_sizes': category_sizes, 'category_records': category_records,
    }
    for key, value in EXPECTED.items():
        check(counts[key] == value, '%s: %r, expected %r' % (key, counts[key], value))
    check_fixed_entries(records, display, flags, names)
    stripped = [strip(r['text']) for r in records]
    check(len(set(stripped)) == len(stripped), 'two entries differ only in U+FE0F')
    check(len({tuple(r['text']) for r in records}) == len(records), 'duplicate texts')
    check(display == [i for i, r in enumerate(records) if not r['parent']],
          'the display order must list exactly the entries without a parent')
    check(records[-1]['row'] < 64 and max(r['parent'] for r in records) < 4096 and
          counts['max_length'] < 64, 'a field does not fit its bits')
    return records, pool, display, category_sizes, category_records, stripped


def check_fixed_entries(records, display, flags, names):
    def text(i):
        return records[i]['text']

    fixed = {
        0: [0x1F600], 8: [0x263A], 96: [0x1F450], 101: [0x1F450, 0x1F3FF],
        408: [0x1F575, FE0F, ZWJ, FEMALE, FE0F],
        409: [0x1F575, 0x1F3FB, FE0F, ZWJ, FEMALE, FE0F], 1643: [0x2764],
        1782: [0x30, FE0F, KEYCAP], 1791: [0x39, FE0F, KEYCAP], 1794: [0x23, FE0F, KEYCAP],
        1795: [0x2A, FE0F, KEYCAP], 1915: [0x1F3F3], 1916: [0x1F3F4], 1917: [0x1F3C1],
        1918: [0x1F6A9], 1919: [0x1F3F3, FE0F, ZWJ, 0x1F308], 1920: [0x1F1E6, 0x1F1EB],
        2032: [CROSSED_FLAGS], 2167: [0x1F1FF, 0x1F1FC],
    }
    for index, expected in fixed.items():
        check(text(index) == expected, 'entry %d is %s, expected %s'
              % (index, hexs(text(index)), hexs(expected)))
    starts = [0x1F600, 0x1F603, 0x1F604, 0x1F601, 0x1F606, 0x1F605, 0x1F602, 0x1F923,
              0x263A, 0x1F60A]
    check([text(i)[0] for i in range(10)] == starts, 'the first faces are out of order')
    firsts = [[0x1F600], [0x1F436], [0x1F34F], [0x26BD], [0x1F697], [0x231A], [0x2764]]
    lasts = [[0x2602], [0x2614], [0x1F37D], [0x1F3B0], [0x1F301], [0x1F513],
             [0x1F1FF, 0x1F1FC]]
    pos = 0
    for size, first, last in zip(EXPECTED['category_sizes'], firsts, lasts):
        check(text(display[pos]) == first and text(display[pos + size - 1]) == last,
              'category at display position %d begins or ends wrongly' % pos)
        pos += size
    for i in range(96, 102):
        check(records[i]['parent'] == (0 if i == 96 else 97), 'entry %d has a wrong parent' % i)
    check(records[96]['hasVariants'] and records[96]['column'] == 16 and
          records[96]['row'] == 2, 'entry 96 is misplaced')
    check(records[8]['flagA'] and records[1643]['flagA'], 'flagA is missing on 8 or 1643')
    for c in [0x263A, 0x2639, 0x261D, 0x2764, 0x24C2, 0x1F170, 0x1F004] + \
            list(range(0x2648, 0x2654)):
        check(any(r['text'] == [c] and r['flagA'] for r in records), 'flagA on %04X' % c)
    for text_, cp, index in EMOTICONS:
        check(text(index) == [cp], 'emoticon %s must map to entry %d' % (text_, index))
    check(flag_code(flags[0]) == 'AF' and flag_code(flags[1]) == 'AX' and
          flag_code(flags[-1]) == 'ZW', 'the flags are sorted wrongly')


# --- The matcher: a trie over the texts without U+FE0F -----------------------------------

def build_trie(stripped):
    nodes = [{'children': {}, 'entry': 0}]
    for index, seq in enumerate(stripped):
        node = 0
        for c in seq:
            child = nodes[node]['children'].get(c)
            if child is None:
                child = len(nodes)
                nodes.append({'children': {}, 'entry': 0})
                nodes[node]['children'][c] = child
            node = child
        check(nodes[node]['entry'] == 0, 'two entries end at the same trie node')
        nodes[node]['entry'] = index + 1
    # Lay the edges out node by node, each node's edges sorted for a binary search.
    flat_nodes, edges = [], []
    for n in nodes:
        items = sorted(n['children'].items())
        flat_nodes.append((len(edges), len(items), n['entry']))
        edges += items
    check(len(nodes) < 65536 and len(edges) < 65536, 'the trie outgrew 16-bit indexes')
    return flat_nodes, edges


# --- Writing ---------------------------------------------------------------------------

HEADER_NOTE = '// Generated by generate_emoji_table.py from the Unicode emoji data and\n' \
              '// emoji_order.txt. Do not edit; run the script again instead.\n'


def wrap(items, per_line, indent='    '):
    lines = []
    for i in range(0, len(items), per_line):
        lines.append(indent + ', '.join(items[i:i + per_line]) + ',')
    return '\n'.join(lines)


def render(records, pool, display, sizes, ranges, stripped):
    nodes, edges = build_trie(stripped)
    starts = [sum(sizes[:i]) for i in range(len(sizes))]
    h = [HEADER_NOTE, '#pragma once\n\n#include "Emoji.h"\n\n#include <cstdint>\n\n',
         'namespace Emoji {\nnamespace Data {\n\n',
         'constexpr int kRecordCount = %d;\n' % len(records),
         'constexpr int kTextPoolSize = %d;\n' % len(pool),
         'constexpr int kDisplayCount = %d;\n' % len(display),
         'constexpr int kCategoryCount = %d;\n' % len(sizes),
         'constexpr int kCategoryStart[kCategoryCount] = {%s};\n' % ', '.join(map(str, starts)),
         'constexpr int kCategorySize[kCategoryCount] = {%s};\n' % ', '.join(map(str, sizes)),
         'constexpr int kTrieNodeCount = %d;\n' % len(nodes),
         'constexpr int kTrieEdgeCount = %d;\n' % len(edges),
         'constexpr int kEmoticonCount = %d;\n\n' % len(EMOTICONS),
         '// One trie node: its edges are edges[firstEdge, firstEdge + edgeCount), sorted by\n'
         '// code point; entry is the index + 1 of the entry that ends here, or 0.\n'
         'struct TrieNode {\n    std::uint16_t firstEdge;\n    std::uint16_t edgeCount;\n'
         '    std::uint16_t entry;\n};\n\n'
         'struct TrieEdge {\n    char32_t codePoint;\n    std::uint16_t node;\n};\n\n'
         'struct Emoticon {\n    const char16_t* text;\n    int length;\n'
         '    int entry;  // index + 1\n};\n\n'
         'extern const Record kRecords[kRecordCount];\n'
         'extern const char16_t kTextPool[kTextPoolSize];\n'
         'extern const std::uint16_t kDisplayOrder[kDisplayCount];\n'
         'extern const TrieNode kTrieNodes[kTrieNodeCount];\n'
         'extern const TrieEdge kTrieEdges[kTrieEdgeCount];\n'
         '// Longest first, so that the first match is the longest.\n'
         'extern const Emoticon kEmoticons[kEmoticonCount];\n\n'
         '}  // namespace Data\n}  // namespace Emoji\n']
    rec = ['{%d, %d, %d, %d, %d, %d}' % (r['parent'], len(r['utf16']), r['column'], r['row'],
                                         int(r['flagA']), int(r['hasVariants']))
           for r in records]
    emoticons = sorted(EMOTICONS, key=lambda e: -len(e[0]))
    c = [HEADER_NOTE, '#include "EmojiData.h"\n\nnamespace Emoji {\nnamespace Data {\n\n',
         '// parent + 1, text length, column, row, flagA, hasVariants\n',
         'const Record kRecords[kRecordCount] = {\n', wrap(rec, 4), '\n};\n\n',
         'const char16_t kTextPool[kTextPoolSize] = {\n',
         wrap(['0x%04X' % u for u in pool], 10), '\n};\n\n',
         'const std::uint16_t kDisplayOrder[kDisplayCount] = {\n',
         wrap([str(i) for i in display], 14), '\n};\n\n',
         'const TrieNode kTrieNodes[kTrieNodeCount] = {\n',
         wrap(['{%d, %d, %d}' % n for n in nodes], 6), '\n};\n\n',
         'const TrieEdge kTrieEdges[kTrieEdgeCount] = {\n',
         wrap(['{0x%X, %d}' % e for e in edges], 6), '\n};\n\n',
         'const Emoticon kEmoticons[kEmoticonCount] = {\n',
         wrap(['{u"%s", %d, %d}' % (t.replace('\\', '\\\\').replace('"', '\\"'), len(t),
                                    i + 1) for t, _, i in emoticons], 3),
         '\n};\n\n}  // namespace Data\n}  // namespace Emoji\n']
    return {'EmojiData.h': ''.join(h), 'EmojiData.cpp': ''.join(c)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--unicode', default='/usr/share/unicode')
    parser.add_argument('--cldr', default='/usr/share/unicode/cldr')
    parser.add_argument('--order', default=os.path.join(HERE, 'emoji_order.txt'))
    parser.add_argument('--out', default=HERE)
    parser.add_argument('--check', action='store_true')
    args = parser.parse_args()
    try:
        files = render(*build(args.unicode, args.cldr, args.order))
    except (GeneratorError, OSError) as e:
        print('generate_emoji_table: %s' % e, file=sys.stderr)
        return 2
    stale = []
    for name, content in files.items():
        path = os.path.join(args.out, name)
        if args.check:
            try:
                with open(path, encoding='utf-8') as f:
                    if f.read() != content:
                        stale.append(name)
            except OSError:
                stale.append(name)
        else:
            with open(path, 'w', encoding='utf-8') as f:
                f.write(content)
    if stale:
        print('generate_emoji_table: out of date: %s' % ', '.join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
