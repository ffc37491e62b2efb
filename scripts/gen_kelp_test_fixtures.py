#!/usr/bin/python3
"""Writes the oracle tables the kelplib tests compare against, from sources
independent of the framework's own tables:
  codepages_iconv.txt  glibc iconv: every code of each page -> Unicode
  daynumbers.txt       Python datetime: dates, day numbers and weekdays
  printf_glibc.txt     glibc snprintf: results of the standard printf subset
Run by hand (the outputs are committed):
  /usr/bin/python3 scripts/gen_kelp_test_fixtures.py tests/doreriv/code/data
"""
import ctypes
import datetime
import random
import subprocess
import sys

PAGES = [(1, 'CP1252'), (2, 'ISO-8859-2'), (3, 'ISO-8859-3'), (4, 'ISO-8859-4'), (5, 'ISO-8859-5'),
         (6, 'ISO-8859-6'), (7, 'ISO-8859-7'), (9, 'ISO-8859-9'), (15, 'ISO-8859-15')]


def iconv_lines(charset, codes):
    """Converts each code (bytes) on a line of its own; unmapped codes give
    an empty line (iconv -c drops them)."""
    data = b''.join(c + b'\n' for c in codes)
    out = subprocess.run(['iconv', '-c', '-f', charset, '-t', 'UTF-8'], input=data,
                         stdout=subprocess.PIPE, check=False).stdout.decode('utf-8')
    lines = out.split('\n')[:-1]
    assert len(lines) == len(codes), charset
    return lines


def write_codepages(path):
    rows = []
    for page, charset in PAGES:
        codes = [bytes([c]) for c in range(0x80, 0x100)]
        for code, text in zip(range(0x80, 0x100), iconv_lines(charset, codes)):
            rows.append('%d %04X %s' % (page, code, '%04X' % ord(text) if len(text) == 1 else '-'))
    ks = [(lead, trail) for lead in list(range(0xA1, 0xAD)) + list(range(0xB0, 0xC9))
          for trail in range(0xA1, 0xFF)]
    for (lead, trail), text in zip(ks, iconv_lines('EUC-KR', [bytes(p) for p in ks])):
        rows.append('101 %04X %s' % (lead << 8 | trail, '%04X' % ord(text) if len(text) == 1 else '-'))
    with open(path, 'w') as f:
        f.write('# page code unicode ("-": glibc iconv has no mapping)\n')
        f.write('\n'.join(rows) + '\n')


def write_daynumbers(path):
    rng = random.Random(2024)
    dates = [datetime.date(1, 3, 1), datetime.date(1600, 2, 29), datetime.date(1900, 2, 28),
             datetime.date(1900, 3, 1), datetime.date(2000, 2, 29), datetime.date(2000, 3, 1),
             datetime.date(2100, 2, 28), datetime.date(2100, 3, 1), datetime.date(9999, 12, 31)]
    first = datetime.date(1583, 1, 1).toordinal()
    last = datetime.date(2600, 12, 31).toordinal()
    dates += [datetime.date.fromordinal(rng.randint(first, last)) for _ in range(400)]
    with open(path, 'w') as f:
        f.write('# year month day daynumber weekday(0=Sunday)\n')
        for d in dates:
            number = d.toordinal() - 59  # 1 March of year 1 is day 1
            f.write('%d %d %d %d %d\n' % (d.year, d.month, d.day, number, d.isoweekday() % 7))


def write_printf(path):
    libc = ctypes.CDLL('libc.so.6')
    buf = ctypes.create_string_buffer(512)

    def fmt(f, value, kind):
        arg = {'i': ctypes.c_int, 'u': ctypes.c_uint, 'f': ctypes.c_double,
               's': ctypes.c_char_p, 'c': ctypes.c_int}[kind](value)
        libc.snprintf(buf, 512, f.encode(), arg)
        return buf.value.decode('latin-1')

    cases = []
    ints = [0, 1, 7, -1, 42, -42, 123456, -2147483648, 2147483647, 1000000]
    for flags in ['', '-', '+', ' ', '0', '+0', ' -']:
        for width in ['', '1', '5', '12']:
            for precision in ['', '.1', '.3', '.10']:
                if '0' in flags and (precision or '-' in flags):
                    continue  # glibc ignores "0" there; the framework does not
                for conv in 'diuoxX':
                    for v in ints:
                        if precision and v == 0:
                            continue
                        if conv in 'uoxX' and ('+' in flags or ' ' in flags):
                            continue
                        f = '%' + flags + width + precision + conv
                        kind = 'i' if conv in 'di' else 'u'
                        value = v if kind == 'i' else v & 0xFFFFFFFF
                        cases.append((f, kind, str(value), fmt(f, value, kind)))
    for f in ['%s', '%5s', '%-5s', '%.1s', '%8.2s', '%-8.2s', '%.0s', '%2s']:
        for text in ['', 'abc', 'kelplib']:
            cases.append((f, 's', text, fmt(f, text.encode(), 's')))
    cases.append(('%c', 'c', '65', fmt('%c', 65, 'c')))  # the framework ignores a width on %c
    # No exact ties: glibc rounds those half to even, the framework half up.
    reals = [0.0, 1.0, -1.0, 3.26, -2.71, 0.1, 123.456, 99.996, 1e9 + 0.3, 0.000123, 42.0, -0.4]
    for flags in ['', '+', ' ', '-', '0']:
        for width in ['', '8', '15']:
            for precision in ['', '.0', '.1', '.2', '.3', '.6', '.9']:
                for v in reals:
                    f = '%' + flags + width + precision + 'f'
                    cases.append((f, 'f', repr(v), fmt(f, v, 'f')))
    cases.append(('100%%', 'i', '0', '100%'))
    with open(path, 'w') as f:
        f.write('# format<TAB>kind<TAB>value<TAB>glibc result\n')
        for c in cases:
            assert '\t' not in ''.join(c)
            f.write('\t'.join(c) + '\n')


def main(folder):
    write_codepages(folder + '/codepages_iconv.txt')
    write_daynumbers(folder + '/daynumbers.txt')
    write_printf(folder + '/printf_glibc.txt')


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'tests/doreriv/code/data')
