#!/usr/bin/env python3
"""Writes the golden tables of the built-in function tests.

Run once from this folder (python3 gen_golden.py); the .inc files it writes
are checked in, so the test run needs no Python.  Only the standard library
answers here: datetime for the calendar, decimal for rounding on decimal
text, codecs for code pages 850 and 1252, html.entities for entity names.
Everything is seeded, so a rerun writes the same files.

Day numbers: 1 January of year 1 is day 367 (year 0 exists and is a leap
year), so a day number is the proleptic Gregorian ordinal + 366.
"""

import datetime
import decimal
import html.entities
import math
import random

rng = random.Random(20261213)
MS_PER_DAY = 86_400_000


def day_number(d):
    return d.toordinal() + 366


def c_string(s):
    """A u"" literal for text of units below 0x10000."""
    out = []
    for ch in s:
        o = ord(ch)
        if ch in '"\\':
            out.append('\\' + ch)
        elif 32 <= o < 127:
            out.append(ch)
        else:
            out.append('\\x%X""' % o if o < 0x100 else '\\u%04X' % o)
    return 'u"' + ''.join(out) + '"'


# ---- dates -------------------------------------------------------------

def date_rows():
    dates = set()
    for start, count in [((1, 1, 1), 400), ((99, 12, 20), 30), ((399, 12, 20), 30), ((1582, 10, 1), 30),
                         ((1899, 12, 1), 400), ((1999, 12, 1), 400), ((2020, 12, 20), 20),
                         ((9999, 6, 1), 214)]:
        d = datetime.date(*start)
        for i in range(count):
            dates.add(d + datetime.timedelta(days=i))
    lo, hi = datetime.date(1, 1, 1).toordinal(), datetime.date(9999, 12, 31).toordinal()
    while len(dates) < 4000:
        dates.add(datetime.date.fromordinal(rng.randint(lo, hi)))
    rows = []
    for d in sorted(dates):
        iso = d.isocalendar()
        rows.append([str(d.year), str(d.month), str(d.day), str(day_number(d)), str(iso[1]), str(iso[2])])
    return rows


def date_text(d, setting):
    yy = '%02d' % (d.year % 100)
    return ['%02d.%02d.%04d' % (d.day, d.month, d.year), '%d.%02d.%s' % (d.day, d.month, yy),
            '%d/%d/%s' % (d.month, d.day, yy), '%04d-%02d-%02d' % (d.year, d.month, d.day)][setting]


def time_text(h, mi, s, ms, setting, kind):
    if setting == 2:
        h12 = h % 12 or 12
        parts = ['%d' % h12, '%02d' % mi, '%02d' % s]
        text = ':'.join(parts[:min(kind, 3)]) + ('.%03d' % ms if kind == 4 else '')
        return text + (' am' if h < 12 else ' pm')
    hour = '%02d' % h if setting == 0 else '%d' % h
    parts = [hour, '%02d' % mi, '%02d' % s]
    text = ':'.join(parts[:min(kind, 3)])
    if kind == 4:
        text += ('.' if setting == 0 else ',') + '%03d' % ms
    return text


def stamp_text_rows():
    """DateTimeStr over the date settings 0-3, time settings 0-2 and
    precisions -1 to 6."""
    rows = []
    for _ in range(2000):
        d = datetime.date.fromordinal(rng.randint(1, datetime.date(9999, 12, 31).toordinal()))
        ms = rng.randrange(MS_PER_DAY)
        h, rest = divmod(ms, 3_600_000)
        mi, rest = divmod(rest, 60_000)
        s, z = divmod(rest, 1000)
        ds, ts, p = rng.randint(0, 3), rng.randint(0, 2), rng.randint(-1, 6)
        kind = 3 if p == 0 else 2 if p <= 1 else min(p, 4)
        sep = '_' if ds == 0 and ts == 0 else ' '
        text = date_text(d, ds) + sep + time_text(h, mi, s, z, ts, kind)
        rows.append([str(day_number(d)), str(ms), str(ds), str(ts), str(p), c_string(text),
                     c_string(time_text(h, mi, s, z, ts, kind))])
    return rows


def interval_rows():
    """IntervalBound: base and timestamp as (day number, ms), the interval,
    the bound and the expected (y, m, d, ms) or an out-of-range mark."""
    rows = []
    first, last = datetime.datetime(1, 1, 1), datetime.datetime(9999, 12, 31, 23, 59, 59, 999000)
    steps = [1000, 60_000, 900_000, 3_600_000, MS_PER_DAY, 7 * MS_PER_DAY, 30 * MS_PER_DAY]
    for i in range(2000):
        if i % 10 == 0:
            base = datetime.datetime(rng.choice([1, 2, 9999]), rng.randint(1, 12), rng.randint(1, 28))
        else:
            base = datetime.datetime(rng.randint(1900, 2100), rng.randint(1, 12), rng.randint(1, 28))
        base += datetime.timedelta(milliseconds=rng.randrange(MS_PER_DAY))
        delta = rng.randint(-400 * MS_PER_DAY, 400 * MS_PER_DAY)
        try:
            t = base + datetime.timedelta(milliseconds=delta)
        except OverflowError:
            continue
        step = rng.choice(steps) if rng.random() < 0.7 else rng.randint(1, 10**10)
        if rng.random() < 0.2:
            step = -step
        bound = rng.randint(0, 3)
        d = (t - base) // datetime.timedelta(milliseconds=1)
        n = abs(d) // abs(step) * (1 if (d >= 0) == (step > 0) else -1)  # truncated toward zero
        shift = {1: n * step + int(step / 2), 2: (n + 1) * step}.get(bound, n * step)
        try:
            r = base + datetime.timedelta(milliseconds=shift)
            ok = first <= r <= last
        except OverflowError:
            ok = False
        def stamp(x):
            return [str(day_number(x.date())),
                    str((x - datetime.datetime(x.year, x.month, x.day)) // datetime.timedelta(milliseconds=1))]
        expected = [str(r.year), str(r.month), str(r.day), stamp(r)[1]] if ok else ['0', '0', '0', '-1']
        rows.append(stamp(t) + [str(step), str(bound)] + stamp(base) + expected)
    return rows


def make_date_rows():
    rows = []
    for _ in range(2000):
        y = rng.choice([rng.randint(-2, 10001), rng.randint(1, 9999), rng.choice([1, 4, 100, 400, 1900, 2000, 9999])])
        m = rng.choice([rng.randint(-1, 14), rng.randint(1, 12)])
        d = rng.choice([rng.randint(-1, 32), rng.randint(28, 31)])
        try:
            days = day_number(datetime.date(y, m, d))
        except ValueError:
            days = -1
        rows.append([str(y), str(m), str(d), str(days)])
    return rows


# ---- numbers -----------------------------------------------------------

def hexfloat(x):
    return x.hex() if x != 0 else ('-0x0p+0' if math.copysign(1, x) < 0 else '0x0p+0')


def decimal_text(digits, point):
    """A decimal text of the given significant digits and decimals."""
    s = ''.join(rng.choice('0123456789') for _ in range(digits)).lstrip('0') or '0'
    if point > 0:
        s = s.rjust(point + 1, '0')
        s = s[:-point] + '.' + s[-point:]
    return ('-' if rng.random() < 0.3 else '') + s


def round_part(x, n):
    """Round(x, n) as the rule reads: n <= 0 halves to even to a whole
    number; n > 0 on the 15-significant-digit text, half away from zero,
    the result read back from the text; whole numbers are their own text."""
    if n <= 0:
        return None
    if x == math.trunc(x):
        return x
    text = decimal.Context(prec=15, rounding=decimal.ROUND_HALF_EVEN).plus(decimal.Decimal(x))
    decimals = -text.normalize().as_tuple().exponent
    if decimals <= n:
        return float(text)
    return float(text.quantize(decimal.Decimal(1).scaleb(-n), rounding=decimal.ROUND_HALF_UP,
                               context=decimal.Context(prec=400)))


def round_rows():
    rows = []
    fixed = [(2.345, 2), (-2.345, 2), (1.005, 2), (2.5, 0), (3.5, 0), (-2.5, 0), (0.1 + 0.2, 2), (0.125, 2),
             (1e-20, 2), (0.000123456789012345678, 18), (1234567.891, -3), (9.995, 2), (-0.0005, 3), (0.5, 1),
             (123456789012.345, 2), (1.23456789012345e-10, 12), (99.5, 0), (0.49999999999999994, 0)]
    cases = list(fixed)
    while len(cases) < 3000:
        digits, point = rng.randint(1, 17), rng.randint(0, 16)
        text = decimal_text(digits, point)
        if rng.random() < 0.4 and point > 0:
            text += '5'  # a tie in the text
        x = float(text)
        n = rng.choice([rng.randint(-3, 12), point, point - 1, 15, 20, 400])
        cases.append((x, n))
    for x, n in cases:
        if n <= 0:
            r = round(x)
            if abs(r) >= 2**63:
                continue
            rows.append([hexfloat(x), str(n), 'true', str(r) + 'LL', '0.0'])
        else:
            rows.append([hexfloat(x), str(n), 'false', '0', hexfloat(round_part(x, n))])
    return rows


def str_rows():
    """Str(x, width, precision, separator, fill, decimal char): fixed notation
    of the exact binary value (halves of it to even), the decimal character
    when there are decimals, the separator between groups of three, padded on
    the left to at most 80."""
    rows = []
    for i in range(2000):
        x = float(decimal_text(rng.randint(1, 16), rng.randint(0, 12)))
        if i % 7 == 0:
            x = rng.choice([rng.randint(-10**15, 10**15), rng.randint(-2**63, 2**63 - 1)])
        width = rng.choice([0, 1, 5, 10, 20, 40, 79, 80, 81, 200, -5])
        prec = rng.choice([0, 1, 2, 3, 5, 8, 11, 12, 30, -2])
        sep = rng.choice(['', '.', ',', "'", ' '])
        fill = rng.choice([' ', '*', '0', '#'])
        dec = rng.choice([',', '.'])
        d = max(0, min(prec, 11))
        # An integer digit for digit; a real by its exact binary value.
        text = (str(x) + ('.' + '0' * d if d else '')) if isinstance(x, int) else '%.*f' % (d, x)
        sign = '-' if text.startswith('-') else ''
        body = text[len(sign):]
        whole, _, frac = body.partition('.')
        if sep:
            groups = []
            while len(whole) > 3:
                groups.insert(0, whole[-3:])
                whole = whole[:-3]
            whole = sep.join([whole] + groups)
        text = sign + whole + (dec + frac if d > 0 else '')
        text = text.rjust(min(width, 80), fill)
        is_int = isinstance(x, int)
        value = ('-9223372036854775807LL - 1' if x == -2**63 else '%dLL' % x) if is_int else hexfloat(x)
        rows.append(['true' if is_int else 'false', value if is_int else '0', '0.0' if is_int else value, str(width),
                     str(prec), c_string(sep), c_string(fill), c_string(dec), c_string(text)])
    return rows


def realval_rows():
    rows = []
    for _ in range(2000):
        kind = rng.random()
        if kind < 0.5:
            text = decimal_text(rng.randint(1, 17), rng.randint(0, 10))
            value = float(text)
        elif kind < 0.7:
            d = datetime.date.fromordinal(rng.randint(1, datetime.date(9999, 12, 31).toordinal()))
            text = '%02d.%02d.%04d' % (d.day, d.month, d.year)
            value = float(day_number(d))
        elif kind < 0.85:
            h, mi, s = rng.randrange(24), rng.randrange(60), rng.randrange(60)
            text = '%02d:%02d:%02d' % (h, mi, s)
            value = (h * 3600 + mi * 60 + s) / 60  # minutes with their fraction
        else:
            text = rng.choice(['abc', '1.2.3.4', '12a', '', '--1', '1e5x', '31.02.2001', '25:99'])
            value = None
        rows.append([c_string(text), 'false' if value is None else 'true', hexfloat(value or 0.0)])
    return rows


def unary_real_rows():
    """Int, Frac, Ceil, Floor against math.trunc/floor/ceil on random reals."""
    rows = []
    for _ in range(1500):
        x = float(decimal_text(rng.randint(1, 19), rng.randint(0, 8)))
        t = math.trunc(x)
        int_ok = -2**63 <= t < 2**63
        rows.append([hexfloat(x), 'true' if int_ok else 'false', (str(t) if int_ok else '0') + 'LL',
                     hexfloat(x - t), hexfloat(float(math.ceil(x))), hexfloat(float(math.floor(x)))])
    return rows


def bit_rows():
    rows = []
    mask = 2**64 - 1

    def signed(v):
        v &= mask
        return v - 2**64 if v >= 2**63 else v

    def lit(v):
        return '-9223372036854775807LL - 1' if v == -2**63 else '%dLL' % v

    for _ in range(1500):
        a = signed(rng.getrandbits(64) >> rng.randint(0, 63))
        b = signed(rng.getrandbits(64) >> rng.randint(0, 63))
        n = rng.choice([rng.randint(-300, 300), rng.randint(0, 70)])
        count = n & 0xFF
        shl = signed(a << count) if count < 64 else 0
        shr = signed((a & mask) >> count) if count < 64 else 0
        test = ((a & 0xFFFFFFFF) >> (n & 31)) & 1
        rows.append([lit(a), lit(b), str(n), lit(signed(a & b)), lit(signed(a & ~b)), lit(signed(a | b)),
                     lit(signed(a ^ b)), lit(signed(~a)), lit(shl), lit(shr), str(test)])
    return rows


# ---- text --------------------------------------------------------------

def code_page_rows():
    """For each byte: the character it is in code page 850, that character's
    byte in Windows-1252 (-1 when it has none); and the reverse."""
    rows = []
    for b in range(256):
        ch = bytes([b]).decode('cp850')
        try:
            ansi = ch.encode('cp1252')[0]
        except UnicodeEncodeError:
            ansi = -1
        try:
            back = bytes([b]).decode('cp1252').encode('cp850')[0]
        except (UnicodeDecodeError, UnicodeEncodeError):
            back = -1
        rows.append([str(b), str(ansi), str(back)])
    return rows


def entity_rows():
    rows = []
    for c in range(256):
        name = html.entities.codepoint2name.get(c)
        if name is not None:
            form = '&%s;' % name
        elif c >= 128:
            form = '&#%d;' % c
        else:
            form = chr(c)
        rows.append([str(c), c_string(form), 'true' if name else 'false'])
    return rows


def emit(file_name, sections):
    """sections: (C++ row type, array name, comment, rows)."""
    with open(file_name, 'w', encoding='ascii', newline='\n') as f:
        f.write('// Generated by gen_golden.py; do not edit.\n')
        for row_type, name, comment, rows in sections:
            f.write('\n// %s\nconst %s %s[] = {\n' % (comment, row_type, name))
            for r in rows:
                f.write('    {' + ', '.join(r) + '},\n')
            f.write('};\n')


POOL = 'ab^ .x\u00e4\u00c4\u00df\u20ac\u0107\u00ff\u0178\u00e9\u00c9\u00f7\u00d7'
GERMAN_DIGITS = ['null', 'eins', 'zwei', 'drei', 'vier', 'f\u00fcnf', 'sechs', 'sieben', 'acht', 'neun']


def short_text(longest=10):
    return ''.join(rng.choice(POOL) for _ in range(rng.randint(0, longest)))


def upper(text):
    """a-z and the Latin-1 letters 224-254 but the division sign up, with
    Python's case tables; \u00ff to its capital \u0178; nothing else."""
    return ''.join(c.upper() if ('a' <= c <= 'z' or (224 <= ord(c) <= 254 and c != '\u00f7')) else
                   '\u0178' if c == '\u00ff' else c for c in text)


def lower(text):
    return ''.join(c.lower() if ('A' <= c <= 'Z' or (192 <= ord(c) <= 222 and c != '\u00d7')) else
                   '\u00ff' if c == '\u0178' else c for c in text)


def overlapping(part, text):
    a = part.encode('cp1252', errors='replace')
    t = text.encode('cp1252', errors='replace')
    if not a:
        return 0
    count, at = 0, t.find(a)
    while at >= 0:
        count += 1
        at = t.find(a, at + 1)
    return count


def string_op_rows():
    """op, text a, text b, text c, number, expected text, expected number."""
    rows = []
    for _ in range(4000):
        op = rng.randrange(18)
        a, b, c = short_text(), short_text(3), short_text(3)
        n = rng.choice([rng.randint(-3, 14), rng.randint(-2**63, 2**63 - 1), 0])
        text, number = '', 0
        if op == 0:
            b = rng.choice([b, a[rng.randrange(len(a) + 1):][:2]])
            number = a.find(b) + 1 if b else 0
        elif op == 1:
            b = rng.choice([b, a[rng.randrange(len(a) + 1):][:2], 'aa', '?'])
            number = overlapping(b, a)
        elif op == 2:
            b = rng.choice([b, a[rng.randrange(len(a) + 1):][:3]])
            text = a[len(b):] if b and b in a else a
        elif op in (3, 4):
            a = rng.choice(' .a') * rng.randint(0, 3) + a + rng.choice(' .a') * rng.randint(0, 3)
            ch = b[0] if b else ' '
            text = a.lstrip(ch) if op == 3 else a.rstrip(ch)
        elif op == 5:
            text = a[:max(n, 0)]
        elif op == 6:
            text = a[len(a) - min(n, len(a)):] if n > 0 else ''
        elif op == 7:
            n = rng.randint(-3, 25)
            if not b:
                text = a
            else:
                m = max(n, 0)
                text = a[:m] if m <= len(a) else a + (b * m)[:m - len(a)]
        elif op == 8:
            n = rng.randint(-3, 6)
            text = a * n if n > 0 else ''
        elif op == 9:
            b = rng.choice([b, a[rng.randrange(len(a) + 1):][:2]])
            text = a.replace(b, c) if b else a
        elif op == 10:
            text = upper(a)
        elif op == 11:
            text = lower(a)
        elif op == 12:
            d = rng.choice([rng.randint(-2, 12), 0, 1])
            n, number = rng.choice([rng.randint(-2**63, 2**63 - 1), rng.randint(-300, 70000)]), d
            h = '%X' % (n & 0xFFFFFFFF)
            text = h.rjust(d, '0') if d > len(h) else h
        elif op == 13:
            n = rng.choice([rng.randint(-2**63, 2**63 - 1), rng.randint(-10**6, 10**6)])
            clamped = max(-2147483647, min(2147483647, n))
            text = '*'.join(GERMAN_DIGITS[int(ch)] for ch in str(abs(clamped)))
        elif op == 14:
            a = ' ' * rng.randint(0, 2) + a + ' ' * rng.randint(0, 2)
            t = a.strip(' ')
            text = t + '\r\n' if t else ''
        elif op == 15:
            first, caret, rest = a.partition('^')
            text = rest + '^' + first if caret else a
        elif op == 16:
            number = len(a)
        else:
            number = ord(a[0]) if a else 0
        rows.append([str(op), c_string(a), c_string(b), c_string(c),
                     '-9223372036854775807LL - 1' if n == -2**63 else '%dLL' % n, c_string(text), str(number)])
    return rows


def entity_name_rows():
    """The HTML 4 names of the characters below 256, for decoding."""
    return [[c_string(name), str(cp)] for name, cp in sorted(html.entities.name2codepoint.items()) if cp < 256]


def main():
    emit('golden_dates.inc', [
        ('GoldenDate', 'kGoldenDates', 'year, month, day, day number, ISO week, ISO weekday (1 Monday .. 7 Sunday)',
         date_rows()),
        ('GoldenStampText', 'kGoldenStampTexts',
         'day number, ms, date setting, time setting, precision, DateTimeStr, TimeStr', stamp_text_rows()),
        ('GoldenInterval', 'kGoldenIntervals', 'stamp (days, ms), interval, bound, offset (days, ms), '
         'result year, month, day, ms (ms -1: out of range)', interval_rows()),
        ('GoldenMakeDate', 'kGoldenMakeDates', 'year, month, day, day number (-1: no date)', make_date_rows()),
    ])
    emit('golden_numbers.inc', [
        ('GoldenRound', 'kGoldenRound', 'x, precision, integer result?, integer, real', round_rows()),
        ('GoldenTrunc', 'kGoldenTrunc', 'x, Int in range?, Int, Frac, Ceil, Floor', unary_real_rows()),
        ('GoldenBits', 'kGoldenBits', 'a, b, n, and, and not, or, xor, not a, a shl n, a shr n, TestBit(a, n)',
         bit_rows()),
    ])
    emit('golden_text.inc', [
        ('GoldenStr', 'kGoldenStr', 'integer?, integer, real, width, precision, separator, fill, decimal char, text',
         str_rows()),
        ('GoldenRealVal', 'kGoldenRealVal', 'text, valid?, value', realval_rows()),
        ('GoldenCodePage', 'kGoldenCodePages', 'byte, its code page 850 character in Windows-1252 (-1 none), '
         'its Windows-1252 character in code page 850 (-1 none)', code_page_rows()),
        ('GoldenEntity', 'kGoldenEntities', 'character, HTML 4 form, named?', entity_rows()),
        ('GoldenEntityName', 'kGoldenEntityNames', 'HTML 4 entity name, its character', entity_name_rows()),
        ('GoldenStringOp', 'kGoldenStringOps', 'op, a, b, c, n, text, number', string_op_rows()),
    ])


if __name__ == '__main__':
    main()
