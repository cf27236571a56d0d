#!/usr/bin/env python3
"""Writes the seed corpora of the stream's fuzz targets (run from this folder)."""
import math
import os
import struct
import zlib

PUSH, BLOCK, BLOCK_WITHOUT_VALUES, REVISE, ROUND_TRIP = 0, 4, 12, 5, 7
TRUSTED = 16  # with a block: whether each bar is trusted too


def near(price):
    """The price code of a value near 100 (steps of 1/16)."""
    return bytes([max(0, min(199, round((price - 100) * 16) + 100))])


def raw(value):
    return bytes([255]) + struct.pack("<f", value)


def steps(bars, revise_every=0, trip_every=0):
    out = b""
    for l, (high, low) in enumerate(bars):
        out += bytes([PUSH]) + high + low
        if revise_every and l % revise_every == revise_every - 1:
            out += bytes([REVISE]) + near(103) + near(97) + bytes([REVISE]) + high + low
        if trip_every and l % trip_every == trip_every - 1:
            out += bytes([ROUND_TRIP])
    return out


def size_code(count):
    """The byte of a block of `count` bars: below 40 as it is, else a multiple of 37."""
    return count if count < 40 else 200 + count // 37


def blocks(bars, sizes):
    """The bars in blocks of the sizes in turn (long ones rounded down to a
    multiple of 37), every third without values, every second with whether
    each bar is trusted, each followed by a revision there and back and,
    every fourth, a round trip."""
    out, l, turn = b"", 0, 0
    while l < len(bars):
        size = sizes[turn % len(sizes)]
        size = min(size if size < 40 else size // 37 * 37, len(bars) - l)
        op = (BLOCK_WITHOUT_VALUES if turn % 3 == 2 else BLOCK) | (TRUSTED if turn % 2 == 1 else 0)
        out += bytes([op, size_code(size)]) + b"".join(h + lo for h, lo in bars[l:l + size])
        l += size
        high, low = bars[l - 1]
        out += bytes([REVISE]) + near(104) + near(96) + bytes([REVISE]) + high + low
        if turn % 4 == 3:
            out += bytes([ROUND_TRIP])
        turn += 1
    return out


def sine(count, period):
    bars = []
    for l in range(count):
        m = 100 + 3 * math.sin(2 * math.pi * l / period)
        bars.append((near(m + 0.5), near(m - 0.5)))
    return bars


special = [float("nan"), float("inf"), -float("inf"), 1e-45, -0.0, 3.4e38, -3.4e38, 1e-38]
fast = [(bytes([200 + l % 6]), near(98)) for l in range(160)]
odd = [(raw(v), near(99)) for v in special] + sine(120, 20)
# A NaN in mid-series, then every bar revised: the search's checkpoint
# decides which bars take the slow search.
nan_mid = sine(100, 20) + [(bytes([206]), near(99))] + sine(80, 20)

differential = {
    "sine20_revised": bytes([0]) + steps(sine(300, 20), revise_every=3, trip_every=50),
    "sine48_round_trips": bytes([0]) + steps(sine(260, 48), trip_every=7),
    "fast_cycle_ties": bytes([0]) + steps(fast, revise_every=5, trip_every=40),
    "special_prices": bytes([0]) + steps(odd, revise_every=4, trip_every=30),
    "nan_then_revisions": bytes([0]) + steps(nan_mid, revise_every=1),
    "short_repeated": bytes([40]) + steps(sine(9, 20), revise_every=2),
    "blocks_mixed": bytes([0]) + blocks(sine(200, 20) + fast + nan_mid + sine(500, 48),
                                       [1, 7, 39, 185, 6, 518, 2, 74]),
    "trusted_blocks": bytes([0]) + blocks(sine(700, 20), [111, 5, 74, 1, 222]),
    # A first byte with its top bit set: a stream without the trust rule.
    "without_trust": bytes([128]) + blocks(sine(300, 20), [111, 5, 74]) + steps(sine(60, 20), 3, 20),
    "codes": bytes([3]) + bytes(range(200, 213)) * 4 + steps(sine(60, 12), trip_every=11),
}

fixture = open("../tests/stream/fixed-history.image", "rb").read()
version_1 = open("../tests/stream/fixed-history-v1.image", "rb").read()
other_version = fixture[:4] + struct.pack("<I", 3) + fixture[8:-4]
other_version += struct.pack("<I", zlib.crc32(other_version))
image = {
    "fixed_history": bytes([0]) + fixture,
    "fixed_history_resealed": bytes([1]) + fixture[:-4] + b"\0\0\0\0",
    "truncated": bytes([0]) + fixture[:500],
    "trailing": bytes([0]) + fixture + b"\0",
    "other_version": bytes([0]) + other_version,
    "long_count": bytes([1]) + fixture[:8] + struct.pack("<Q", 2**63 - 5) + fixture[16:],
    "bad_phase_change": bytes([1]) + fixture[:32 + 26 * 8] + struct.pack("<d", 61.0) + fixture[32 + 27 * 8:],
    "not_an_image": bytes([0]) + b"PK\3\4" + bytes(40),
    "version_1": bytes([0]) + version_1,
    "version_1_bad_phase_change": bytes([1]) + version_1[:32 + 26 * 8] + struct.pack("<d", 61.0)
    + version_1[32 + 27 * 8:],
    "trust_period_51": bytes([1]) + fixture[:844] + struct.pack("<f", 51.0) + fixture[848:],
    # A stream without the trust rule: zeros but for the flag 4.
    "without_trust": bytes([1]) + fixture[:832] + bytes(8) + struct.pack("<I", 4) + bytes(512) + bytes(4),
}

for folder, seeds in (("stream_differential", differential), ("stream_image", image)):
    os.makedirs(os.path.join("corpus", folder), exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join("corpus", folder, name), "wb") as f:
            f.write(data)
