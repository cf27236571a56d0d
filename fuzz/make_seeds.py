#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (run from this folder)."""
import math
import os
import struct


def prices(values):
    return b"".join(struct.pack("<f", v) for v in values)


def cycle_seed(count, selector, values, prefix=0, raw=None):
    head = struct.pack("<H", (count + 50) % 2100)
    if raw is None:
        head += bytes([selector + 1]) + b"\0\0\0\0"
    else:
        head += bytes([255]) + struct.pack("<i", raw)
    return head + bytes([prefix]) + prices(values)


sine = []
for l in range(200):
    m = 100 + math.sin(2 * math.pi * l / 20)
    sine += [m + 0.5, m - 0.5]
special = [float("nan"), float("inf"), -float("inf"), 1e-45, -0.0, 3.4e38, -3.4e38, 1.0, 1e-38, 0.0]

seeds = {
    "cycle_period": {
        "sine_period": cycle_seed(200, 1, sine, prefix=57),
        "sine_snr": cycle_seed(150, 4, sine, prefix=30),
        "seven_bars": cycle_seed(7, 2, sine),
        "three_bars": cycle_seed(3, 3, sine),
        "no_bars": cycle_seed(0, 1, sine),
        "negative_count": cycle_seed(-7, 1, sine),
        "special_values_phase": cycle_seed(120, 7, special * 3, prefix=90),
        "special_values_delta": cycle_seed(64, 6, special, prefix=13),
        "flat_ratio": cycle_seed(40, 8, [10.5, 9.5], prefix=9),
        "smallest_selector": cycle_seed(30, 0, sine, raw=-2**31),
        "large_selector": cycle_seed(30, 0, sine, raw=1000),
        "swapped_snr": cycle_seed(80, 4, [s for pair in zip(sine[1::2], sine[::2]) for s in pair]),
    },
    "csv_reader": {
        "sample": open("../data/goog-2004-2008.csv", "rb").read()[:2000],
        "semicolon_crlf": b"\x01time;HIGH;low\r\n1;3.5;2\r\n2;4;3\r\n",
        "quoted": b'"date","high","low"\n"Jan 2, ""24",3,2\n',
        "open_quote": b'date,high,low\n"1,2,1\n',
        "bad_number": b"date,high,low\n1,x,1\n",
        "ragged": b"date,high,low\n1,2\n",
        "empty": b"",
        "bom_tab": b"\xef\xbb\xbfhigh\tlow\n1e3\t-inf\n",
        "decimal_comma": b"\x00Date;High;Low\n2024-01-02;63,5625;62\n2024-01-03;64;62,75\n",
        "utf16": "\ufeffdate,high,low\r\n2024-01-02,3,2\r\n".encode("utf-16-le"),
        "date_and_time": b"\x00Date,Time,High,Low\n2024-01-02,09:31,3,2\n2024-01-02,09:32,4,3\n",
        "missing_skipped": b"\x08date,high,low\nd1,2,1\nd2,,1\nd3,nan,inf\n" + b"d,3,2\n" * 20,
        "newest_first": b"\x10date,high,low\n2024-01-03,3,2\n2024-01-02,5,4\n20240101,4,3\n",
        "out_of_order": b"\x00date,high,low\n2024-01-02,3,2\n2024-01-04,5,4\n2024-01-03,4,3\n",
        "quote_junk": b'\x00date,high,low\n1,"12"junk,1\n',
        "cr_only": b"\x00date,high,low\r\r1,2,1\r\r2,3,1\r",
        "huge_flat": b"\x00high,low\n" + b"3e15,3e15\n" * 30 + b"3.4e38,-3.4e38\n",
        "latin1_times": b"\x00Datum,high,low\n" + b"f\xe9vr.\x01,3,2\n" * 12,
        "stamp_forms": b"\x00Date,High,Low\n30.06.2023 14:00:00.000,3,2\nJul 1, 2023,3,2\n"
                       b"2023.07.02 09:30 GMT+0200,3,2\n1688342400000,3,2\n20230704 093000,3,2\n"
                       b"2016-12-31 23:59:60,3,2\n",
        "day_or_month": b"\x00Date,High,Low\n06/07/2023,3,2\n07/07/2023 4:00 PM,3,2\n13/07/2023,3,2\n",
        "date_order_format": b"\xc0Date,High,Low\n06.07.2023 14:00,3,2\n01/02/2023,3,2\n",
        "extreme_prices": b"\x08date,high,low\nd1,1e39,1\nd2,3,1e-50\nd3,-1e-46,2\n" + b"d,3,2\n" * 10,
        "revision_spellings": b"\x00time,high,low\n2024-01-01 00:19,3,2\n2024-01-01 00:19:00,4,2\n"
        + b"2024-01-01T00:19,5,2\n2024-01-01T00:19:00Z,6,2\n" + b"2024-01-01 00:20,3,2\n" * 9,
    },
}

for target, files in seeds.items():
    folder = os.path.join("corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)
