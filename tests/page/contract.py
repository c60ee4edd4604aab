"""The page's contract, contract/rate_page.h, as Python values for the tests.

contract.load() gives {"kUsdMarker": "<b> USD </b>", ..., "kDecimals": 4,
"kPagePort": 7820}: every `inline constexpr` constant of the header, strings and
characters as str, integers as int.
"""

import os
import re

HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "contract",
                      "rate_page.h")

_CONSTANT = re.compile(
    r"^inline constexpr [\w:]+ (k\w+) = (?:\"((?:[^\"\\]|\\.)*)\"|'(.)'|([\d']+));$", re.M)


def load(header=HEADER):
    with open(header, encoding="utf-8") as f:
        text = f.read()
    values = {}
    for name, string, char, number in _CONSTANT.findall(text):
        values[name] = (string.encode().decode("unicode_escape") if string or not (char or number)
                        else char or int(number.replace("'", "")))
    return values
