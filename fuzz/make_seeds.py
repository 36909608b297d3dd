#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets (fuzz/corpus/<target>/); run it after changing it."""
import pathlib
import struct
from fractions import Fraction

HERE = pathlib.Path(__file__).resolve().parent


def extended(value, negative=False):
    """The 10 bytes of the x87 extended value nearest to a positive Fraction (normal range)."""
    if value == 0:
        return struct.pack("<QH", 0, 0x8000 if negative else 0)
    e = value.numerator.bit_length() - value.denominator.bit_length()
    if Fraction(2) ** e > value:
        e -= 1
    scaled = value / Fraction(2) ** (e - 63)
    m = round(scaled)  # ties to even, as Fraction rounding does
    if m == 1 << 64:
        m, e = 1 << 63, e + 1
    return struct.pack("<QH", m, (e + 16383) | (0x8000 if negative else 0))


def write(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


values = {
    "zero": Fraction(0),
    "one": Fraction(1),
    "megabytes": Fraction(511484375, 1000000),
    "mebibyte_reciprocal": Fraction(1, 1048576),
    "ten_thousandth": Fraction(1, 10000),
    "below_fixed": Fraction(9999999999999995, 10**20),
    "rounds_to_1e15": Fraction(1999999999999999, 2),
    "ten_to_15": Fraction(10**15),
    "ten_to_40": Fraction(10**40),
    "ten_to_minus_20": Fraction(1, 10**20),
    "two_to_minus_681": Fraction(1, 2**681),
    "third": Fraction(1, 3),
    "share_80": Fraction(123722350400, 1529017890),
    "share_36": Fraction(59570530900, 1640016326),
    # 18 digits from a tie at the integer rounding, then the division by 10 decides digit 16.
    "tie_then_tenth": Fraction(2000000000000009989, 2),
    "tie_in_18_digits": Fraction(200000000000000997, 2),
    "just_below_carry": Fraction(99999999999999949999, 10**20),
}
for name, value in values.items():
    write("ExtendedToTextFuzzer", name, b"\x00" + extended(value))
write("ExtendedToTextFuzzer", "comma", b"\x00" + extended(Fraction(511484375, 1000000)) + b",")
write("ExtendedToTextFuzzer", "negative", b"\x00" + extended(Fraction(5, 2), negative=True))
write("ExtendedToTextFuzzer", "largest", b"\x00" + struct.pack("<QH", 2**64 - 1, 0x7FFE))
write("ExtendedToTextFuzzer", "smallest_subnormal", b"\x00" + struct.pack("<QH", 1, 0))
write("ExtendedToTextFuzzer", "infinity", b"\x00" + struct.pack("<QH", 1 << 63, 0x7FFF))

figures = [
    (536330240, 123456789), (2147483648, 0), (4294967295, 1), (3, 2), (105, 104),
    (1529017890, 1237223504), (1640016326, 595705309), (100, 150), (0, 0), (0, 5),
    (25769803776, 8589934592), (2**64 - 1, 1), (1, 2**64 - 1),
]
for total, available in figures:
    write("ExtendedToTextFuzzer", f"status_{total}_{available}",
          b"\x01" + struct.pack("<QQ", total, available))

# Near a boundary: prefix, decimal exponent, steps of one unit, kind of tail.
for i, (exponent, steps, kind) in enumerate([(0, 0, 0), (-20, 1, 0), (-300, -1, 1), (40, 2, 3),
                                             (4900, 0, 0), (-4960, 0, 0), (-220, 0, 128), (40, 1, 6)]):
    write("ExtendedToTextFuzzer", f"boundary_{i}",
          b"\x02" + struct.pack("<QhbB", 123456789012345 + i, exponent, steps, kind))

# The differential target: the status figures, values, operands and tie seeds.
for total, available in figures:
    write("ExtendedDifferentialFuzzer", f"status_{total}_{available}",
          b"\x00" + struct.pack("<QQ", total, available))
for name in ("third", "ten_to_40", "two_to_minus_681", "tie_then_tenth", "share_36"):
    write("ExtendedDifferentialFuzzer", f"value_{name}", b"\x01" + extended(values[name]))
write("ExtendedDifferentialFuzzer", "smallest_subnormal", b"\x01" + struct.pack("<QH", 1, 0))
write("ExtendedDifferentialFuzzer", "operands",
      b"\x02" + struct.pack("<QHQH", 0xB9F974EA576A6253, 135, 100 << 57, 200))
for i, total in enumerate([3, 1640016327, 2**62 + 1]):
    write("ExtendedDifferentialFuzzer", f"share_near_tie_{i}",
          b"\x03" + struct.pack("<QQ", total * 2, 0x123456789ABCDEF0 + i))
for choice in (0, 2, 26, 27, 29, 55):
    write("ExtendedDifferentialFuzzer", f"tie_{choice}", b"\x04" + struct.pack("<BQ", choice, 0xC0FFEE))

texts = [
    "0", "100", " 12", "12 ", "+5", "-0", "0012", "$10", "0x10", "0X10", "x10", "X10",
    "$000000010", "$", "0x", "-$10", "+0x10", "1E3", "1.5", "2147483647", "-2147483648",
    "2147483648", "-2147483649", "$FFFFFFFF", "$80000000", "$100000000", "", " ", "  ", "\t12",
    "釋放", "０１２", "%s%n",
]
for i, text in enumerate(texts):
    write("TextToIntegerFuzzer", f"text_{i:02d}", text.encode())
