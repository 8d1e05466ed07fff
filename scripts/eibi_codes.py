#!/usr/bin/python3
"""Writes tools/eibi_code_table.cc, the code list built into swdb import-eibi.

usage: scripts/eibi_codes.py [CODES.TXT] [OUTPUT.CC]
       (defaults, beside the repository: ../shared/data/eibi-codes.txt and
       tools/eibi_code_table.cc)

CODES.TXT is the publisher's read-me of its schedule lists (ISO-8859-1).
Its section D lists the codes in four parts, each opened by a heading
line "I)", "II)", "III)" or "IV)"; a line that begins in column 0 with
a letter and ")" ("E) ...") closes them. A line that begins within its
first 8 columns (fewer than 8 leading blanks or tabs) holds an entry; a
line indented further continues the entry above.

  I)   languages:   CODE, a tab or two blanks, the description
  II)  countries:   the same (the ITU codes)
  III) target areas: CODE, blanks, "-", blanks, the description; a CODE
                    that ends in ".." ("N..") is a prefix, whose
                    description begins with the word it stands for
                    ("North ..")
  IV)  sites:       "ITU: " (one to three capitals) opens a country, any
                    other entry line closes it; its text and that of the
                    lines below it hold entries, separated at the word
                    "except" and before a number code ("603-Guangdong
                    684-Dongfang"); a broadcaster's name up to a ":"
                    (without "(", and not followed by a digit) is left
                    out; an entry "CODE-Name" or "CODE - Name" (CODE one
                    to three letters, or numbers joined by ",") names one
                    site per code; the first entry of the country line,
                    when it has no code, is the country's main site.

A name is its description up to the first "(", "[", ":", "/", tab or two
blanks (a site's also up to its first digit, "," or " - "), without the
blanks, "." and "-" it then ends in; an entry without a name, and a code
met a second time, is left out. tools/eibi_codes.cc reads a read-me at
run time (swdb import-eibi --codes) by the same rules, and its test
compares the two on the edition kept beside the repository.
"""

import os
import re
import sys

SECTIONS = {"I": "languages", "II": "countries", "III": "areas", "IV": "sites"}
BLANKS = " \t"
HEADING = re.compile(r"^[ \t]*([IVXL]+)\)")
CLOSING = re.compile(r"^[A-Za-z]\)")
ENTRY = re.compile(r"^([^ \t]+)(?:\t| {2})[ \t]*([^ \t].*)$")
AREA = re.compile(r"^([^ \t]+)[ \t]+-[ \t]+([^ \t].*)$")
COUNTRY = re.compile(r"^([A-Z]{1,3}):(?:[ \t]+(.*))?$")
SITE = re.compile(r"^([A-Za-z]{1,3}|[0-9]+(?:,[0-9]+)*) ?- ?([^ \t].*)$")
BROADCASTER = re.compile(r"^[^:(]*:[ \t]*(?=[^0-9 \t]|$)")
EXCEPT = re.compile(r"[ \t]*\bexcept\b:?", re.ASCII)
NUMBER_CODE = re.compile(r"[ \t]+(?=[0-9]+(?:,[0-9]+)*-[A-Za-z])")
DIGIT = re.compile(r"[0-9]")


def indentation(line):
    return len(line) - len(line.lstrip(BLANKS))


def name_of(text, stops):
    end = len(text)
    for stop in stops:
        found = text.find(stop)
        if found != -1:
            end = min(end, found)
    return text[:end].strip(BLANKS).rstrip(BLANKS + ".-")


def text_name(text):
    return name_of(text, ["(", "[", ":", "/", "\t", "  "])


def site_name(text):
    digit = DIGIT.search(text)
    if digit:
        text = text[: digit.start()]
    return name_of(text, ["(", "[", ":", "/", "\t", "  ", ",", " - "])


def site_pieces(text):
    pieces = []
    for part in EXCEPT.split(text):
        pieces.extend(NUMBER_CODE.split(part))
    return [piece.strip(BLANKS) for piece in pieces]


def parse(text):
    tables = {"languages": {}, "countries": {}, "areas": {}, "prefixes": {}, "sites": {}}
    section = None
    country = None

    def add(table, key, name):
        if name and key not in tables[table]:
            tables[table][key] = name

    for line in text.split("\n"):
        if line.endswith("\r"):
            line = line[:-1]
        heading = HEADING.match(line)
        if heading:
            section = SECTIONS.get(heading.group(1))
            country = None
            continue
        if CLOSING.match(line):
            section = None
            continue
        body = line.strip(BLANKS)
        if section is None or not body:
            continue
        opens = indentation(line) < 8
        if section in ("languages", "countries"):
            entry = ENTRY.match(body)
            if opens and entry:
                add(section, entry.group(1), text_name(entry.group(2)))
        elif section == "areas":
            entry = AREA.match(body)
            if opens and entry:
                code, description = entry.group(1), entry.group(2)
                if code.endswith("..") and len(code) > 2:
                    add("prefixes", code[:-2], re.split(r"[ \t]", description)[0])
                else:
                    add("areas", code, text_name(description))
        else:
            first = False
            if opens:
                entry = COUNTRY.match(body)
                country = entry.group(1) if entry else None
                body = (entry.group(2) or "") if entry else ""
                first = True
            if country is None:
                continue
            for piece in site_pieces(body):
                piece = BROADCASTER.sub("", piece, count=1)
                coded = SITE.match(piece)
                if coded:
                    for code in coded.group(1).split(","):
                        add("sites", (country, code), site_name(coded.group(2)))
                elif first and piece:
                    add("sites", (country, ""), site_name(piece))
                first = False
    return tables


def quoted(text):
    out = '"'
    for i, char in enumerate(text):
        byte = ord(char)
        if char in '"\\':
            out += "\\" + char
        elif 0x20 <= byte < 0x7F:
            out += char
        else:
            out += "\\x%02X" % byte
            # A hex escape takes every hex digit after it: a new literal
            # begins before one.
            if i + 1 < len(text) and text[i + 1] in "0123456789abcdefABCDEF":
                out += '""'
    return out + '"'


def write(tables, source, out):
    out.write(
        "// Generated by scripts/eibi_codes.py from the publisher's read-me of its\n"
        "// schedule lists (%s); do not edit. The texts are ISO-8859-1, as\n"
        "// in the read-me.\n"
        '#include "tools/eibi_code_table.h"\n\n'
        "// clang-format off\n"
        "namespace tools {\n"
        "namespace {\n\n" % source
    )
    for name, array in (
        ("languages", "kLanguages"),
        ("countries", "kCountries"),
        ("areas", "kAreas"),
        ("prefixes", "kPrefixes"),
    ):
        out.write("const EibiCodeEntry %s[] = {\n" % array)
        for code, text in tables[name].items():
            out.write("    {%s, %s},\n" % (quoted(code), quoted(text)))
        out.write("};\n\n")
    out.write("const EibiSiteEntry kSites[] = {\n")
    for (country, code), text in tables["sites"].items():
        out.write("    {%s, %s, %s},\n" % (quoted(country), quoted(code), quoted(text)))
    out.write(
        "};\n\n"
        "}  // namespace\n\n"
        "const EibiCodeTable& BuiltInEibiCodeTable() {\n"
        "  static const EibiCodeTable table{kLanguages, kCountries, kAreas, kPrefixes, kSites};\n"
        "  return table;\n"
        "}\n\n"
        "}  // namespace tools\n"
        "// clang-format on\n"
    )


def main():
    repository = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    default_source = os.path.join(repository, "..", "shared", "data", "eibi-codes.txt")
    source = sys.argv[1] if len(sys.argv) > 1 else default_source
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(repository, "tools", "eibi_code_table.cc")
    with open(source, encoding="latin-1", newline="") as f:
        tables = parse(f.read())
    with open(output, "w", encoding="ascii", newline="\n") as out:
        write(tables, os.path.basename(source), out)
    sizes = ", ".join("%d %s" % (len(tables[k]), k) for k in tables)
    print("%s: %s" % (output, sizes))


if __name__ == "__main__":
    main()
