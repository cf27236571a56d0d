"""cycleperiod.Stream against the batch functions, its image and pickling."""

import math
import mmap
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
    assert struct.unpack_from("<IQ", image, 4) == (2, 300)
    assert struct.unpack("<I", image[-4:])[0] == zlib.crc32(image[:-4])
    assert len(Stream.load(image)) == 300


@pytest.mark.parametrize("edit, message", [
    (lambda image: image[:-1], "truncated"),
    (lambda image: image + b"\0", "after"),
    (lambda image: image[:100] + bytes([image[100] ^ 1]) + image[101:], "checksum|corrupt"),
    (lambda image: b"PK\3\4" + image[4:], "not a stream image"),
    (lambda image: image[:4] + struct.pack("<I", 3) + image[8:], "version"),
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


@pytest.mark.parametrize("high, low", [(math.nan, 1.0), (1.0, math.inf), (-math.inf, 1.0), (1e39, 1.0),
                                       (None, 1.0), (1.0, pd.NA)])
def test_a_missing_or_infinite_price_is_refused_and_the_stream_kept(high, low):
    stream = Stream.from_history([10.0 + l for l in range(20)], [8.0 + l for l in range(20)])
    image = stream.save()
    for call in (stream.push, stream.revise):
        with pytest.raises(ValueError, match=r'^(high|low) is \S+: .* missing="keep"'):
            call(high, low)
    assert stream.save() == image and len(stream) == 20
    with pytest.raises(ValueError, match=r"at row 3: .* no bar was taken"):
        stream.push_many([1.0, 2.0, 3.0, high], [0.5, 1.0, 2.0, low])
    assert stream.save() == image
    kept = Stream.load(image, missing="keep")
    assert kept.missing == "keep" and pickle.loads(pickle.dumps(kept)).missing == "keep"
    kept.push(high, low)
    assert len(kept) == 21


@pytest.mark.parametrize("high, low", [("1", "0"), (True, False), (1.0, b"0"), (np.bool_(True), 1.0)])
def test_prices_must_be_numbers(high, low):
    with pytest.raises(TypeError, match="a price must be a number"):
        Stream().push(high, low)


def test_extreme_prices_as_the_batch_call_takes_them():
    # Below single precision a price rounds (to zero here); past it, it is infinite.
    high, low = [10.0 + l % 4 for l in range(30)], [8.0 + l % 3 for l in range(30)]
    low[12] = 1e-50
    stream = Stream()
    rows = [stream.push(h, l) for h, l in zip(high, low)]
    assert_rows_equal(rows, high, [0.0 if l == 1e-50 else l for l in low])
    with pytest.raises(ValueError, match="high is inf"):
        stream.push(1e39, 1.0)


def test_blocks_pushes_and_revisions_mixed_give_the_batch_values(sample):
    high, low = (np.array(x, dtype=np.float64) for x in sample)
    stream, rows, b = Stream(), [], 0
    for size in [3, 6, 1, 390, 1, 599]:  # blocks across the warm-up and beyond
        block = stream.push_many(pd.Series(high[b:b + size], index=np.arange(b, b + size)), low[b:b + size])
        assert list(block.columns) == list(cycleperiod.OUTPUTS) and list(block.index) == list(range(b, b + size))
        rows += block.to_dict("records")
        b += size
        # The block's last bar revised, then a single bar pushed and revised.
        stream.revise(high[b - 1] + 0.5, low[b - 1])
        rows[-1] = stream.revise(high[b - 1], low[b - 1])
        rows.append(stream.push(high[b], low[b] - 1.0))
        rows[-1] = stream.revise(high[b], low[b])
        b += 1
        if size == 390:
            stream = pickle.loads(pickle.dumps(stream))
    rows += stream.push_many(high[b:], low[b:]).to_dict("records")
    assert len(stream) == len(high)
    assert_rows_equal(rows, high, low)
    assert stream.push_many([], []).shape == (0, len(cycleperiod.OUTPUTS))
    assert Stream.from_history(high, low).save() == stream.save()


def test_an_image_past_the_c_interfaces_range_is_refused_without_reading_it(tmp_path):
    image = Stream.from_history([10.0] * 20, [9.0] * 20).save()
    path = tmp_path / "huge"
    with open(path, "wb") as file:
        file.write(image)
        file.truncate(len(image) + 2**32)  # sparse: nothing is written or read
    with open(path, "rb") as file, mmap.mmap(file.fileno(), 0, access=mmap.ACCESS_READ) as mapped:
        with pytest.raises(ValueError, match="bytes after the stream image"):
            Stream.load(mapped)


def test_error_texts_are_the_librarys():
    text = cycleperiod.stream._load().CyclePeriodStreamErrorText
    with pytest.raises(ValueError) as refused:
        Stream().revise(1.0, 0.0)
    assert str(refused.value) == "cycleperiod stream: " + text(-2).decode()
    assert text(0) == b"no error" and text(-99) == b"unknown error"
