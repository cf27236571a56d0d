#!/usr/bin/env python3
"""Prints src/analysis/logarithm_table.h: for each of the 128 reduction
points c of the natural logarithm, c, 1/c rounded to double, and ln(c) as a
pair of doubles (high part, low part); and ln 2 in two parts. Needs mpmath;
run it only to check or remake the table."""
from mpmath import log, mp, mpf

from table_helpers import from_bits, print_footer, print_header, split

OFFSET = 0x3FE6000000000000  # 0.6875: the reduced argument lies in [0.6875, 1.375)
STEP_BITS = 7
SHIFT = 52 - STEP_BITS


print_header("logarithm_table.py", [
    "Row i: {c, 1/c, ln(c) high, ln(c) low}",
    "for the midpoint c of the i-th of 128 steps of the reduced argument.",
])
print(f"inline constexpr std::uint64_t LogarithmOffset = {OFFSET:#x};")
print(f"inline constexpr int LogarithmStepShift = {SHIFT};")
print("inline constexpr double LogarithmTable[][4] = {")
for i in range(1 << STEP_BITS):
    c = from_bits(OFFSET + (i << SHIFT) + (1 << (SHIFT - 1)))
    inverse = float(1 / mpf(c))
    hi, lo = split(log(mpf(c)))
    print(f"    {{{c.hex()}, {inverse.hex()}, {hi.hex()}, {lo.hex()}}},")
print("};")
ln2 = log(mpf(2))
hi = float(mp.floor(ln2 * 2**42) / 2**42)  # 42 bits: k * high is exact for every exponent k
print(f"inline constexpr double Ln2High = {hi.hex()};")
print(f"inline constexpr double Ln2Low = {float(ln2 - mpf(hi)).hex()};")
print_footer()
