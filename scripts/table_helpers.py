"""What the table generators share: doubles from their bits, and a value
split into a double and the double nearest the rest."""
import struct

from mpmath import mp, mpf

mp.prec = 200


def from_bits(bits):
    return struct.unpack("<d", struct.pack("<Q", bits))[0]


def bits_of(value):
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def split(value):
    high = float(value)
    return high, float(value - mpf(high))
