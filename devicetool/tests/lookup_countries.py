#!/usr/bin/env python3
"""Checks the device tool's `lookup` against libphonenumber's own parse of the same numbers.

usage: lookup_countries.py TOOL DEVICE

For each number of the table, as the phone receives it at a home (the phone's own number), the
country that `lookup` places it in must be the one libphonenumber gives, by calling code and by
name; a North American number must be placed by the area code libphonenumber reads, and the
number's text must be the North American form exactly when it is a number of that plan written
with "+1" or without a prefix (any other text stays as it came). Every number of the table must
be a valid number for libphonenumber, so that the table itself is checked too. Exits 1 and
names each disagreement, 0 when all agree.
"""

import os
import re
import subprocess
import sys
import unicodedata

import phonenumbers
from phonenumbers import geocoder
from phonenumbers.phonenumber import CountryCodeSource

US = "+1 425 555 0100"
CANADA = "+1 416 555 0100"
BAHAMAS = "+1 242 322 1234"
UK = "+44 20 7946 0000"
GERMANY = "+49 30 1234567"
AUSTRALIA = "+61 2 9374 4000"
JAPAN = "+81 3 3224 9999"
RUSSIA = "+7 495 123 45 67"

# (home, number as it arrives). Numbers of many countries, with 7 to 12 digits after the
# country code, written with "+", with the home's exit prefix and as national numbers.
CASES = [
    # Ten digits after "+": each begins with a North American area code.
    (US, "+64 9 309 1234"),  # New Zealand, not the Turks and Caicos Islands (649)
    (US, "+65 6123 4567"),  # Singapore, not Florida (656)
    (US, "+47 22 12 34 56"),  # Norway, not North Carolina (472)
    (US, "+43 1 234 5678"),  # Austria, not Manitoba (431)
    (US, "+45 32 12 34 56"),  # Denmark
    (US, "+46 8 123 456 78"),  # Sweden
    (US, "+31 20 123 4567"),  # the Netherlands
    (US, "+41 44 668 18 00"),  # Switzerland
    (US, "+32 2 212 34 56"),  # Belgium
    (US, "+36 1 234 5678"),  # Hungary
    (US, "+30 21 0123 4567"),  # Greece
    (US, "+27 21 123 4567"),  # South Africa
    (US, "+20 2 2345 6789"),  # Egypt
    (US, "+52 55 1234 5678"),  # Mexico
    (US, "+57 601 234 5678"),  # Colombia
    (US, "+60 3 2345 6789"),  # Malaysia
    (US, "+66 2 123 4567"),  # Thailand
    (US, "+84 24 3123 4567"),  # Vietnam
    (US, "+90 212 345 67 89"),  # Turkey
    (US, "+98 21 2345 6789"),  # Iran
    # Other lengths after the country code: 7 to 12 digits.
    (US, "+354 551 2345"),  # Iceland, 7
    (US, "+372 612 3456"),  # Estonia, 7
    (US, "+297 521 2345"),  # Aruba, 7
    (US, "+673 234 5678"),  # Brunei, 7
    (US, "+501 222 1234"),  # Belize, 7
    (US, "+352 27 12 34 56"),  # Luxembourg, 8
    (US, "+971 2 234 5678"),  # United Arab Emirates, 8
    (US, "+852 2123 4567"),  # Hong Kong, 8
    (US, "+353 1 234 5678"),  # Ireland, 8
    (US, "+370 5 212 3456"),  # Lithuania, 8
    (US, "+385 1 234 5678"),  # Croatia, 8
    (US, "+506 2212 3456"),  # Costa Rica, 8
    (US, "+33 1 42 68 53 00"),  # France, 9
    (US, "+34 912 34 56 78"),  # Spain, 9
    (US, "+351 21 234 5678"),  # Portugal, 9
    (US, "+48 22 123 45 67"),  # Poland, 9
    (US, "+420 212 345 678"),  # the Czech Republic, 9
    (US, "+61 2 9374 4000"),  # Australia, 9
    (US, "+64 21 234 5678"),  # New Zealand, 9
    (US, "+972 2 123 4567"),  # Israel, 8
    (US, "+966 11 234 5678"),  # Saudi Arabia, 9
    (US, "+254 20 212 3456"),  # Kenya, 9
    (US, "+56 2 2123 4567"),  # Chile, 9
    (US, "+51 1 234 5678"),  # Peru, 8
    (US, "+44 20 7946 0123"),  # the United Kingdom, 10
    (US, "+39 06 1234 5678"),  # Italy, 10
    (US, "+81 3 1234 5678"),  # Japan, 10
    (US, "+82 2 312 3456"),  # South Korea, 9
    (US, "+91 22 2345 6789"),  # India, 10
    (US, "+92 21 2345 6789"),  # Pakistan, 10
    (US, "+63 2 8123 4567"),  # the Philippines, 9
    (US, "+7 495 123 45 67"),  # Russia, 10
    (US, "+380 44 123 4567"),  # Ukraine, 9
    (US, "+54 11 2345 6789"),  # Argentina, 10
    (US, "+234 802 123 4567"),  # Nigeria, 10
    (US, "+49 30 123456789"),  # Germany, 11
    (US, "+49 1512 3456789"),  # Germany, a mobile of 11
    (US, "+86 139 1234 5678"),  # China, 11
    (US, "+55 11 96123 4567"),  # Brazil, 11
    (US, "+62 812 3456 7890"),  # Indonesia, 11
    (US, "+62 8123 4567 8901"),  # Indonesia, 12
    (US, "+43 660 123456789"),  # Austria, 12
    # Dialled with the home's exit prefix.
    (US, "011 64 9 309 1234"),
    (US, "011 44 20 7946 0123"),
    (US, "011 49 30 123456789"),
    (US, "011 86 139 1234 5678"),
    (UK, "00 65 6123 4567"),
    (UK, "00 354 551 2345"),
    (UK, "00 1 212 555 0123"),
    (UK, "00 64 9 309 1234"),
    (GERMANY, "0043 1 234 5678"),
    (GERMANY, "0091 22 2345 6789"),
    (AUSTRALIA, "0011 64 9 309 1234"),
    (AUSTRALIA, "0011 1 617 253 1000"),
    (JAPAN, "010 82 2 312 3456"),
    (RUSSIA, "810 44 20 7946 0123"),
    (RUSSIA, "8 10 49 30 123456789"),
    # Written with "+" at homes abroad.
    (UK, "+1 212 555 0123"),
    (UK, "+64 9 309 1234"),
    (GERMANY, "+47 22 12 34 56"),
    (JAPAN, "+1 (416) 555-0123"),
    # National numbers at home.
    (UK, "020 7946 0123"),
    (UK, "2079460123"),
    (GERMANY, "030 1234567"),
    (GERMANY, "030 123456789"),
    (AUSTRALIA, "(02) 9374 4000"),
    (JAPAN, "03-1234-5678"),
    # North American numbers written every way.
    (US, "+1 (617) 253-1000"),
    (US, "+1 617 253 1000"),
    (US, "+16172531000"),
    (US, "1 (617) 253-1000"),
    (US, "1-617-253-1000"),
    (US, "16172531000"),
    (US, "(617) 253-1000"),
    (US, "617-253-1000"),
    (US, "617.253.1000"),
    (US, "617 253 1000"),
    (US, "6172531000"),
    (US, "+1 212 555 0123"),
    (US, "(201) 555-0123"),
    (US, "+1 (416) 555-0123"),
    (US, "604 555 0123"),
    (US, "1 (905) 555-0123"),
    (US, "+1 907 555 0123"),
    (US, "808-555-0123"),
    (CANADA, "(514) 555-0123"),
    (CANADA, "+1 780 555 0123"),
    (CANADA, "+1 (709) 555-0123"),
    # North American countries other than the United States and Canada.
    (US, "+1 242 322 1234"),  # the Bahamas
    (US, "+1 649 946 1234"),  # the Turks and Caicos Islands
    (US, "1 (876) 923 4567"),  # Jamaica
    (US, "+1 809 221 2345"),  # the Dominican Republic
    (US, "787 723 4567"),  # Puerto Rico
    (US, "+1 868 221 2345"),  # Trinidad and Tobago
    (US, "+1 441 292 1234"),  # Bermuda
    (BAHAMAS, "(212) 555-0123"),
    (BAHAMAS, "+1 876 923 4567"),
]

# Where the table names a country otherwise than libphonenumber's English names.
NAMES = {
    "turkey": "turkiye",
    "czech republic": "czechia",
    "brunei": "brunei darussalam",
}


def normal(name):
    text = unicodedata.normalize("NFKD", name or "").encode("ascii", "ignore").decode().lower().strip()
    text = re.sub(r"^the ", "", text)
    return NAMES.get(text, text)


def lookup(tool, device, home, number):
    env = dict(os.environ, DORVANE_DEVICE=device)
    run = subprocess.run([tool, "lookup", number, "--home", home], env=env, capture_output=True, text=True)
    facts = {}
    for line in run.stdout.splitlines():
        key, _, value = line.partition(":")
        facts.setdefault(key.strip(), value.strip())
    shown = re.search(r"\(shown as (.*)\)$", facts.get("number", ""))
    facts["shown"] = shown.group(1) if shown else None
    return run.returncode, facts, run.stdout + run.stderr


def expected_form(national):
    return "+1 (%s) %s-%s" % (national[:3], national[3:6], national[6:])


def check(tool, device, home, number):
    """The disagreements of one number, as texts."""
    region = phonenumbers.region_code_for_number(phonenumbers.parse(home))
    parsed = phonenumbers.parse(number, region, keep_raw_input=True)
    if not phonenumbers.is_valid_number(parsed):
        return ["not a valid number for libphonenumber"]
    code = parsed.country_code
    national = phonenumbers.national_significant_number(parsed)
    country = geocoder.country_name_for_number(parsed, "en")
    status, facts, output = lookup(tool, device, home, number)
    problems = []
    if status != 0:
        return ["lookup answered %d:\n%s" % (status, output)]
    match = facts.get("match", "")
    if code == 1:
        areas = ("area code %s" % national[:3], "country code 1%s" % national[:3])
        if match not in areas:
            problems.append("matched %r, libphonenumber reads area code %s" % (match, national[:3]))
    elif match != "country code %d" % code:
        problems.append("matched %r, libphonenumber reads country code %d" % (match, code))
    if normal(facts.get("country")) != normal(country):
        problems.append("placed in %r, libphonenumber says %r" % (facts.get("country"), country))
    nanp_form = code == 1 and parsed.country_code_source != CountryCodeSource.FROM_NUMBER_WITH_IDD
    want = expected_form(national) if nanp_form else number
    if facts["shown"] != want:
        problems.append("shown as %r, not %r" % (facts["shown"], want))
    return problems


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    tool, device = sys.argv[1], sys.argv[2]
    failed = 0
    for home, number in CASES:
        problems = check(tool, device, home, number)
        for problem in problems:
            print("%s (home %s): %s" % (number, home, problem))
        failed += 1 if problems else 0
    print("%d numbers, %d agree with libphonenumber %s" % (len(CASES), len(CASES) - failed, phonenumbers.__version__))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
