"""Checks velmora-cli's JSON and CSV output against its text output for the same data.

usage: structured_check.py get|walk|page|dump TEXT JSON CSV
The JSON is read with the json module and the CSV with the csv module; every value must be the one
the text shows. Prints the first difference and exits 1, or exits 0.
"""

import csv
import json
import sys


def fail(message):
    print(message)
    sys.exit(1)


def value_bytes(value):
    """The router's bytes of a JSON value: a number, a UTF-8 string or {"hex": ...}."""
    if isinstance(value, bool):
        fail(f"a boolean where a value was expected: {value!r}")
    if isinstance(value, int):
        return str(value).encode()
    if isinstance(value, str):
        return value.encode("utf-8")
    if isinstance(value, dict) and list(value) == ["hex"]:
        return bytes.fromhex(value["hex"])
    fail(f"not a value: {value!r}")


def row_text(cells):
    return b",".join(b'"' + c.replace(b'"', b'""') + b'"' for c in cells)


def shows(text, value):
    """Whether the text shows the router's bytes: as they stand, or in hexadecimal (a hardware
    address, or octets with a control character)."""
    return text == value or text == value.hex().encode()


def text_cells(row):
    """The cells of a row text: "a","b""c" gives a and b"c."""
    return next(csv.reader([row.decode("latin-1")], strict=True)) if row else []


def read_csv(path, header):
    with open(path, newline="", encoding="latin-1") as f:
        raw = f.read()
    if raw and not raw.endswith("\r\n"):
        fail("CSV records must end in CR LF")
    rows = list(csv.reader(raw.splitlines(keepends=True), strict=True))
    if not rows or rows[0] != header:
        fail(f"CSV header {rows[:1]!r}, expected {header!r}")
    return [[field.encode("latin-1") for field in row] for row in rows[1:]]


def text_lines(path):
    with open(path, "rb") as f:
        data = f.read()
    if data and not data.endswith(b"\n"):
        fail("text output does not end with a line end")
    return data.split(b"\n")[:-1]


def csv_rows_as_cells(rows):
    grouped = {}
    for row_number, column, value in rows:
        cells = grouped.setdefault(int(row_number), [])
        if int(column) != len(cells) + 1:
            fail(f"CSV column {column} out of order in row {row_number}")
        cells.append(value)
    if sorted(grouped) != list(range(1, len(grouped) + 1)):
        fail("CSV rows are not numbered 1..n")
    return [grouped[n] for n in sorted(grouped)]


def check_rows(text_rows, json_rows, csv_rows):
    json_cells = [[value_bytes(c) for c in row] for row in json_rows]
    shown = [[c.encode("latin-1") for c in text_cells(row)] for row in text_rows]
    if len(json_cells) != len(shown) or any(
        len(a) != len(b) or not all(shows(t, v) for t, v in zip(b, a)) for a, b in zip(json_cells, shown)
    ):
        fail(f"JSON rows {json_cells!r} differ from the text rows {text_rows!r}")
    if [row_text(cells) for cells in csv_rows_as_cells(csv_rows)] != text_rows:
        fail("CSV rows differ from the text rows")


def check_get(text, doc, csv_rows):
    if len(text) != 1 and not (len(text) > 1):
        fail("get printed no line")
    value = b"\n".join(text)
    if not shows(value, value_bytes(doc["value"])):
        fail(f"JSON value {doc['value']!r} differs from the text {value!r}")
    if len(csv_rows) != 1 or csv_rows[0][0] != doc["oid"].encode() or csv_rows[0][1] != value:
        fail(f"CSV {csv_rows!r} differs from the text {value!r}")


def check_page(text, doc, csv_rows):
    fields = list(doc["fields"].items())
    labels = text[: len(fields)]
    if len(labels) != len(fields):
        fail("fewer label lines than fields")
    for (key, value), line in zip(fields, labels):
        shown = value_bytes(value)
        if not (line == shown or line.endswith(b" " + shown)):
            fail(f"field {key!r}={shown!r} differs from the line {line!r}")
        caption = line[: len(line) - len(shown)].strip().rstrip(b":").strip()
        if caption and key.encode() != caption and b" " in key.encode():
            fail(f"field {key!r} is not the caption {caption!r}")
    # The panes of the text: "[name]" and its lines.
    panes = {}
    current = None
    for line in text[len(fields):]:
        if line.startswith(b"[") and line.endswith(b"]") and line[1:-1].decode() in doc["panes"]:
            current = panes.setdefault(line[1:-1].decode(), [])
        elif current is None:
            fail(f"a line outside every pane: {line!r}")
        else:
            current.append(line)
    if sorted(panes) != sorted(doc["panes"]):
        fail(f"panes {sorted(doc['panes'])} differ from the text's {sorted(panes)}")
    csv_panes = {}
    csv_fields = []
    for section, record, field, value in csv_rows:
        if section == b"fields":
            csv_fields.append((field.decode("latin-1"), value))
        else:
            csv_panes.setdefault(section.decode(), []).append((int(record), field, value))
    if csv_fields != [(k, value_bytes(v)) for k, v in fields]:
        fail("CSV fields differ from the JSON fields")
    for name, items in doc["panes"].items():
        lines = panes[name]
        flat = []
        if all(isinstance(item, dict) for item in items) and items:
            joined = b"\n".join(lines)
            at = 0
            for number, record in enumerate(items, 1):
                for key, value in record.items():
                    shown = value_bytes(value)
                    found = joined.find(shown, at)
                    if found < 0:
                        fail(f"pane {name} record {number}: {key}={shown!r} not in the text")
                    at = found + len(shown)
                    flat.append((number, key.encode("latin-1"), shown))
        else:
            shown = [value_bytes(item) for item in items]
            if shown != lines:
                fail(f"pane {name}: JSON lines {shown!r} differ from the text {lines!r}")
            flat = [(n, b"line", line) for n, line in enumerate(shown, 1)]
        if csv_panes.get(name, []) != flat:
            fail(f"pane {name}: CSV {csv_panes.get(name)!r} differs from the JSON {flat!r}")


def main():
    kind, text_path, json_path, csv_path = sys.argv[1:5]
    text = text_lines(text_path)
    with open(json_path, "rb") as f:
        raw = f.read()
    if raw.count(b"\n") != 1 or not raw.endswith(b"\n"):
        fail("JSON output is not one line")
    doc = json.loads(raw)
    if doc.get("command") != kind:
        fail(f"command {doc.get('command')!r}, expected {kind!r}")
    if kind == "get":
        check_get(text, doc, read_csv(csv_path, ["oid", "value"]))
    elif kind == "walk":
        check_rows(text, doc["rows"], read_csv(csv_path, ["row", "column", "value"]))
    elif kind == "dump":
        if value_bytes(doc["heading"]) != text[0] or text[1] != b" ":
            fail("dump heading differs")
        check_rows(text[2:], doc["rows"], read_csv(csv_path, ["row", "column", "value"]))
    elif kind == "page":
        check_page(text, doc, read_csv(csv_path, ["section", "record", "field", "value"]))
    else:
        fail(f"unknown kind {kind}")


if __name__ == "__main__":
    main()
