#!/usr/bin/env python3
"""Prints src/analysis/arctangent_table.h: atan(c) as a pair of doubles
(high part, low part) for the reduction points c of the arctangent, the
midpoints of 32 equal steps in each binary octave from 1/8 to 64. Needs
mpmath; run it only to check or remake the table."""
from mpmath import atan, mpf, pi

from table_helpers import bits_of, from_bits, print_footer, print_header, split

STEP_BITS = 5                     # 32 steps per octave
SHIFT = 52 - STEP_BITS            # bits of a double below the step
FIRST = bits_of(0.125) >> SHIFT
LAST = bits_of(64.0) >> SHIFT


print_header("arctangent_table.py", [
    "Row i: {atan(c) high, atan(c) low}",
    "for the point c whose bits are ((i + ArctangentFirstStep) << 47) + (1 << 46),",
    "the midpoint of a step of 1/32 octave, from 1/8 up to 64.",
])
print(f"inline constexpr int ArctangentStepShift = {SHIFT};")
print(f"inline constexpr std::int64_t ArctangentFirstStep = {FIRST};")
print(f"inline constexpr double ArctangentTable[][2] = {{")
for step in range(FIRST, LAST):
    c = from_bits((step << SHIFT) + (1 << (SHIFT - 1)))
    hi, lo = split(atan(mpf(c)))
    print(f"    {{{hi.hex()}, {lo.hex()}}},")
print("};")
hi, lo = split(pi / 2)
print(f"inline constexpr double HalfPiHigh = {hi.hex()};")
print(f"inline constexpr double HalfPiLow = {lo.hex()};")
print_footer()
