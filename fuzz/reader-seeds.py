#!/usr/bin/env python3
"""Writes the reply target's seeds that reach the client's bounds (fuzz/seeds/reader/bound-*).

Each seed is the target's four header bytes and a controller stream; see reader.cpp. The setup
documents go in Base64, as the controller sends them. Run from anywhere; it rewrites the files.
"""
import base64
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "seeds", "reader")
HEADER = bytes([0x3F, 0x07, 0x00, 0x00])


def setup(key, document):
    if isinstance(document, str):
        document = document.encode("utf-8")
    return b"CHANNEL-SETUP " + key + b" " + base64.b64encode(document) + b"\n"


def values(key, numbers):
    return b"".join(b"CHANNEL " + key + b" " + str(n).encode() + b"\n" for n in numbers)


def write(name, stream, header=HEADER):
    with open(os.path.join(here, "bound-" + name), "wb") as out:
        out.write(header + stream)


def nested(depth):
    return "<channel>" + "<a>" * (depth - 1) + "</a>" * (depth - 1) + "</channel>"


def main():
    # The setup document check, at each bound and one past it.
    write("depth", setup(b"d32", nested(32)) + setup(b"d33", nested(33)))
    write("elements", setup(b"e1024", "<channel>" + "<label/>" * 1023 + "</channel>")
          + setup(b"e1025", "<channel>" + "<label/>" * 1024 + "</channel>"))
    attrs = lambda n: " ".join('a%d="%d"' % (i, i) for i in range(n))
    write("attributes", setup(b"a128", "<channel %s/>" % attrs(128))
          + setup(b"a129", "<channel %s/>" % attrs(129)))
    many = "".join("<label %s/>" % attrs(100) for _ in range(31))
    write("all-attributes", setup(b"t3100", "<channel>" + many + "</channel>")
          + setup(b"t3000", "<channel>" + "".join("<label %s/>" % attrs(100) for _ in range(30))
                  + "</channel>"))
    write("declarations", setup(
        b"attlist",
        '<!DOCTYPE channel [<!ATTLIST channel displayName CDATA "Declared">]><channel/>')
        + setup(b"entity", '<!DOCTYPE channel [<!ENTITY e "x">]><channel displayName="&e;"/>')
        + setup(b"doctype", '<!DOCTYPE channel SYSTEM "c.dtd"><channel/>')
        + setup(b"doctype-comment",
                '<!DOCTYPE channel [<!-- ]> --><!ATTLIST channel unit CDATA "V">]><channel/>'))
    write("comments", setup(
        b"comment", '<!-- <channel displayName="no"> --><channel displayName="Commented">'
        '<!-- a -- b --><![CDATA[<label value="1" text="not a label"/>]]></channel>')
        + setup(b"cdata-open", "<channel><![CDATA[never closed</channel>")
        + setup(b"comment-open", "<channel><!-- never closed</channel>"))
    write("encodings", setup(b"utf8", '<?xml version="1.0" encoding="UTF-8"?><channel/>')
          + setup(b"latin1", "<?xml version='1.0' encoding='latin1'?><channel displayName=\"\xe9\"/>")
          + setup(b"utf16", '<?xml version="1.0" encoding="UTF-16"?><channel/>')
          + setup(b"ebcdic", '<?xml version="1.0" encoding = "IBM037"?><channel/>')
          + setup(b"twice", '<?xml version="1.0" encoding="UTF-8" encoding="UTF-7"?><channel/>'))
    # Keys at the key bound and past it, and keys with byte-order marks, on every path.
    long_key = b"k" * 1024
    write("keys", setup(long_key, "<channel/>") + values(long_key, [1, 2])
          + setup(long_key + b"k", "<channel/>") + values(long_key + b"k", [3])
          + setup(b"%EF%BB%BFbom", "<channel/>") + values(b"%EF%BB%BFbom", [4, 5])
          + setup(b"\xef\xbb\xbfraw", "<channel/>") + values(b"\xef\xbb\xbfraw", [6])
          + values(b"bom", [7]))
    write("list-keys", b"LIST-CHANNELS " + long_key + b":long;" + long_key + b"k:past;"
          + b"%EF%BB%BFbom:bom;plain:Plain;" + b"n:" + b"N" * 1025 + b"\n",
          header=bytes([0x3F, 0x07, 0x05, 0x00]))
    entries = b";".join(b"%x:" % i for i in range(100001))
    write("list-many", b"LIST-CHANNELS " + entries + b"\n")
    # Scales that range themselves, with and without the minimum span.
    auto = ('<channel displayName="Auto" autorange="1" autorangeMin="1" autorangeMax="1" '
            'minAutorangeSpan="%s" decimals="2"/>')
    write("autorange", setup(b"span", auto % "5") + values(b"span", [10, 10, 10, 12, 15, 15.0001])
          + setup(b"nospan", auto % "0") + values(b"nospan", [3, 3, 3])
          + setup(b"tiny", auto % "1e-300") + values(b"tiny", [1e-300, 2e-300, -1e-300])
          + setup(b"huge", auto % "1e308") + values(b"huge", [-1e308, 1e308, -1.7e308]))
    # Value texts that need a full layout (marks, right to left) or a cut (many long labels).
    labels = "".join('<label value="%d" text="%s"/>' % (i, ("\u05d0\u0301" * 150) if i % 2 else
                                                          ("bit%d " % i) * 40) for i in range(32))
    write("value-texts", setup(b"bits", '<channel displayName="Bits" unitType="28">'
                               + labels + "</channel>")
          + values(b"bits", [4294967295, 2863311530, 1, 0])
          + setup(b"enum", '<channel displayName="Mode" unitType="29">' + labels + "</channel>")
          + values(b"enum", [1, 2, 31, 99])
          + setup(b"wide", '<channel displayName="Wide" decimals="12" unit="' + "\u0928\u093f" * 200
                  + '"/>') + values(b"wide", [-1.2345678901234567e300, 1e-300]))
    # Every quantity, with its default unit, a named one and one it does not know.
    symbols = ["s", "km/h", "PS", "Nm", "kPa", "V", "Hz", "\u00b0C", "%", "RPM", "m", "J", "N",
               "\u03bb", "bogus", "", "mph", "bar", "kW", "\u00b0F", "K", "rad/s"]
    stream = b""
    for quantity in range(-2, 50):
        key = b"q%d" % quantity
        stream += setup(key, '<channel displayName="Q%d" unitType="%d" unit="%s" decimals="%d"/>'
                        % (quantity, quantity, symbols[quantity % len(symbols)], quantity % 5))
        stream += values(key, [quantity * 1.5, -quantity, 1e6 * quantity])
    write("units", stream)
    # Titles past the bounds on format characters, grapheme length and characters.
    write("titles",
          setup(b"format", '<channel displayName="' + "\u2067a\u2069" * 70 + '"/>')
          + setup(b"marks", '<channel displayName="e' + "\u0301" * 40 + ' and more"/>')
          + setup(b"zwj", '<channel displayName="' + "\U0001F468\u200D" * 40 + '"/>')
          + setup(b"long", '<channel displayName="' + "Title " * 800 + '"/>')
          + values(b"format", [1]) + values(b"marks", [2]) + values(b"long", [3]))


if __name__ == "__main__":
    main()
