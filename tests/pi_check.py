"""Computes pi's leading decimal digits with Machin's formula in integer
arithmetic, pi = 16 arctan(1/5) - 4 arctan(1/239), and checks the digit pad
against them: the table in the program's source and the fixture the unit
tests compare the compiled table with.
    python3 tests/pi_check.py src/cipher/digit_pad.cpp tests/fixtures/pi_digits.txt
    python3 tests/pi_check.py --print 2400   (the digits alone)"""
import re
import sys

GUARD = 10  # digits beyond those kept, so that the truncations cannot reach them


def arctan_inverse(x, unity):
    """arctan(1/x) * unity, the series summed term by term until it vanishes."""
    total = term = unity // x
    x_squared = x * x
    n = 1
    while term:
        term //= x_squared
        n += 2
        total += -(term // n) if n % 4 == 3 else term // n
    return total


def pi_digits(count):
    unity = 10 ** (count - 1 + GUARD)
    pi = 16 * arctan_inverse(5, unity) - 4 * arctan_inverse(239, unity)
    return str(pi // 10**GUARD)[:count]


def table_in(source):
    """The digits of the string literal the pad's source holds, in order."""
    with open(source) as f:
        return "".join(re.findall(r'"([0-9]+)"', f.read()))


def main():
    if sys.argv[1:2] == ["--print"]:
        print(pi_digits(int(sys.argv[2])))
        return 0
    source, fixture = sys.argv[1:3]
    with open(fixture) as f:
        fixture_digits = f.read()
    failed = 0
    for what, digits in (("the table in " + source, table_in(source)), (fixture, fixture_digits)):
        expected = pi_digits(2400)
        if digits == expected:
            print(what + ": the 2400 leading digits of pi")
            continue
        failed += 1
        first = next((i for i, (a, b) in enumerate(zip(digits, expected)) if a != b), None)
        if first is None:
            print("%s: %d digits, not 2400" % (what, len(digits)))
        else:
            print("%s: digit %d is %s, pi's is %s" % (what, first, digits[first], expected[first]))
    print("%d passed, %d failed" % (2 - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
