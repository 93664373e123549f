#!/usr/bin/python3
"""Per-cell instruction profile from two callgrind runs of the same program (a small and a large walk).

    cgdiff.py SMALL.out LARGE.out CELLS [ROWS] [--inclusive]

Subtracts each function's count in the small run from its count in the large one and divides by the
number of extra cells, so start-up cancels out and what is left is the cost of one more cell.
"""
import re
import subprocess
import sys


def load(path, inclusive):
    out = subprocess.run(
        ["callgrind_annotate", "--auto=no", "--threshold=100",
         "--inclusive=" + ("yes" if inclusive else "no"), path],
        capture_output=True, text=True, check=True).stdout
    counts = {}
    for line in out.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\([^)]*\)\s+(.*)$", line)
        if not m or "PROGRAM TOTALS" in m.group(2):
            continue
        name = m.group(2)
        lib = re.search(r"\[([^\]]*)\]\s*$", name)
        name = re.sub(r"\s*\[[^\]]*\]\s*$", "", name)
        # "file:function": keep the function, and the library for unnamed entries
        func = name.split(":", 1)[1] if ":" in name else name
        if func.startswith("0x") and lib:
            func += " (" + lib.group(1).rsplit("/", 1)[-1] + ")"
        value = int(m.group(1).replace(",", ""))
        # A function shows once per source file it has code from (inlined headers): self costs add up,
        # inclusive costs overlap, so the largest stands for the whole.
        counts[func] = max(counts.get(func, 0), value) if inclusive else counts.get(func, 0) + value
    return counts


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    inclusive = "--inclusive" in sys.argv
    small, large, cells = args[0], args[1], int(args[2])
    rows = int(args[3]) if len(args) > 3 else 15
    a, b = load(small, inclusive), load(large, inclusive)
    diff = sorted(((b.get(k, 0) - a.get(k, 0)) / cells, k) for k in set(a) | set(b))
    diff.reverse()
    for per_cell, name in diff[:rows]:
        if len(name) > 110:
            name = name[:107] + "..."
        print(f"  {per_cell:8.0f}  {name}")


if __name__ == "__main__":
    main()
