"""cycleperiod.Stream against the batch functions, its image and pickling."""

import math
import os
import pickle
import struct
import zlib

import numpy as np
import pandas as pd
import pytest

import cycleperiod
from cycleperiod import Stream

SAMPLE = os.environ["CYCLEPERIOD_SAMPLE"]


@pytest.fixture(scope="module")
def sample():
    frame = pd.read_csv(SAMPLE)
    return frame["high"].to_numpy()[:1500], frame["low"].to_numpy()[:1500]


def bits(values):
    return np.asarray(values, dtype=np.float64).astype(np.float32).view(np.uint32)


def row_bits(row):
    return bits(list(row.values())).tolist()


def assert_rows_equal(rows, high, low):
    """Each row (a push's or a revision's dict) is the batch call's bar."""
    batch = cycleperiod.cycle_periods(np.asarray(high), np.asarray(low))
    assert len(rows) == len(high)
    for name in cycleperiod.OUTPUTS:
        ours = [row[name] for row in rows]
        np.testing.assert_array_equal(bits(ours), bits(batch[name].to_numpy()), err_msg=name)


def test_pushes_and_revisions_give_the_batch_values(sample):
    high, low = (list(x) for x in sample)
    stream, rows = Stream(), []
    for l in range(len(high)):
        rows.append(stream.push(high[l] + 1.0, low[l]))
        if l % 3 == 0:
            rows[-1] = stream.revise(high[l], low[l] - 2.0)
            low[l] -= 2.0
        else:
            rows[-1] = stream.revise(high[l], low[l])
    assert len(stream) == len(high)
    assert_rows_equal(rows, high, low)


def test_warm_up_bars_are_nan_and_keys_are_the_outputs():
    stream = Stream()
    rows = [stream.push(10.0 + l, 8.0 + l) for l in range(8)]
    for row in rows:
        assert list(row) == list(cycleperiod.OUTPUTS)
    assert all(math.isnan(v) for row in rows[: cycleperiod.WARM_UP_BARS] for v in row.values())
    assert rows[7]["quadrature"] == np.float32(-2.366)
    assert rows[7]["in_phase"] == 0.0


def test_from_history_keeps_the_state(sample):
    high, low = sample
    stream = Stream.from_history(high[:-1], low[:-1])
    assert len(stream) == len(high) - 1
    last = stream.push(high[-1], low[-1])
    batch = cycleperiod.cycle_periods(high, low)
    for name in cycleperiod.OUTPUTS:
        assert bits([last[name]]) == bits([batch[name].iloc[-1]]), name
    with pytest.raises(ValueError):
        Stream.from_history([1.0, 2.0], [1.0])


def test_pickling_continues_bit_for_bit(sample):
    high, low = sample
    stream = Stream.from_history(high[:700], low[:700])
    copy = pickle.loads(pickle.dumps(stream))
    assert len(copy) == 700
    for l in range(700, 800):
        assert row_bits(stream.push(high[l], low[l])) == row_bits(copy.push(high[l], low[l]))
        assert row_bits(stream.revise(low[l], high[l])) == row_bits(copy.revise(low[l], high[l]))
    assert stream.save() == copy.save()


def test_the_image_is_little_endian_with_a_zlib_checksum():
    stream = Stream.from_history([10.0 + l for l in range(300)], [8.0 + l for l in range(300)])
    image = stream.save()
    assert image[:4] == b"CPST"
    assert struct.unpack_from("<IQ", image, 4) == (1, 300)
    assert struct.unpack("<I", image[-4:])[0] == zlib.crc32(image[:-4])
    assert len(Stream.load(image)) == 300


@pytest.mark.parametrize("edit, message", [
    (lambda image: image[:-1], "truncated"),
    (lambda image: image + b"\0", "after"),
    (lambda image: image[:100] + bytes([image[100] ^ 1]) + image[101:], "corrupt"),
    (lambda image: b"PK\3\4" + image[4:], "not a stream image"),
    (lambda image: image[:4] + struct.pack("<I", 2) + image[8:], "version"),
])
def test_refused_images_raise(edit, message):
    image = Stream.from_history([10.0] * 20, [9.0] * 20).save()
    with pytest.raises(ValueError, match=message):
        Stream.load(edit(image))


def test_revising_before_any_bar_raises():
    with pytest.raises(ValueError, match="no bar"):
        Stream().revise(1.0, 0.0)


def test_the_library_is_found_by_its_variable():
    Stream()
    assert cycleperiod.stream.library_path == os.environ["CYCLEPERIOD_STREAM_LIBRARY"]
