#!/usr/bin/python3
"""The pictures of the user guide's "How drawings are read".

docs/images/logo-drawing.svg is drawn twice, 480 px wide:
  docs/images/logo-before.png  the drawing as any SVG viewer shows it (rsvg-convert);
  docs/images/logo-after.png   what the program reads from it: `orvane-cli import`,
                               then `orvane-cli render`, the closed contours filled
                               even-odd (what male, female and cleanout cut), the
                               open ones as red lines (what only an engraving follows),
                               in the drawing's own frame, then rsvg-convert.
The notes of the import are printed. Run it again after a change to the import:

    tools/make_doc_images.py [--cli build/release/src/cli/orvane-cli] [--config examples/config]

Needs rsvg-convert (Debian librsvg2-bin) and a release build.
"""

import argparse
import json
import re
import subprocess
import sys
import tempfile
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
IMAGES = REPO / "docs/images"
DRAWING = IMAGES / "logo-drawing.svg"
WIDTH_PX = 480
WORLD_PER_IN = 1000.0
CUT_COLOUR = "#23313f"
OPEN_COLOUR = "#d62828"
OPEN_WIDTH_PX = 2.5

TOKEN_RE = re.compile(r"[MLC]|-?\d+(?:\.\d+)?")
PATH_RE = re.compile(r"<path\b([^>]*)/>")
ATTR_RE = re.compile(r'([\w-]+)="([^"]*)"')


def run(cmd):
    r = subprocess.run([str(c) for c in cmd], capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("make_doc_images: %s failed:\n%s" % (Path(str(cmd[0])).name, r.stderr.strip()))
    return r


def page_inches(svg_text):
    """The drawing's width and height: the picture is made for sizes in inches."""
    root = re.search(r"<svg\b[^>]*>", svg_text).group(0)
    size = []
    for name in ("width", "height"):
        m = re.search(r'\b%s="([\d.]+)in"' % name, root)
        if not m:
            sys.exit("make_doc_images: the drawing needs its %s in inches" % name)
        size.append(float(m.group(1)))
    return size


def design_paths(render_text):
    """The shapes of a render: (d, open) for each path of type 0."""
    out = []
    for m in PATH_RE.finditer(render_text):
        attrs = dict(ATTR_RE.findall(m.group(1)))
        if attrs.get("data-type") == "0":
            out.append((attrs.get("d", ""), attrs.get("data-open") == "1"))
    return out


def cubic_extent(p0, p1, p2, p3):
    """The values a cubic takes at its ends and turning points, on one axis."""
    a = -p0 + 3 * p1 - 3 * p2 + p3
    b = 2 * (p0 - 2 * p1 + p2)
    c = p1 - p0
    ts = []
    if abs(a) < 1e-12:
        if abs(b) > 1e-12:
            ts.append(-c / b)
    else:
        disc = b * b - 4 * a * c
        if disc >= 0:
            ts += [(-b + s * disc ** 0.5) / (2 * a) for s in (1, -1)]
    values = [p0, p3]
    for t in ts:
        if 0 < t < 1:
            u = 1 - t
            values.append(u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3)
    return values


def lower_left(paths):
    """The lower left corner of the curves' box (the design extents hold curves, not control points)."""
    xs, ys = [], []
    for d, _ in paths:
        tokens = TOKEN_RE.findall(d)
        i, cmd, at = 0, None, None
        while i < len(tokens):
            if tokens[i] in "MLC":
                cmd = tokens[i]
                i += 1
                continue
            if cmd == "C":
                x1, y1, x2, y2, x, y = map(float, tokens[i:i + 6])
                i += 6
                xs += cubic_extent(at[0], x1, x2, x)
                ys += cubic_extent(at[1], y1, y2, y)
            else:
                x, y = float(tokens[i]), float(tokens[i + 1])
                i += 2
                xs.append(x)
                ys.append(y)
            at = (x, y)
    return min(xs), min(ys)


def after_svg(paths, extents, page):
    """The import in the drawing's frame: the render shows the job on the router, so shift it back."""
    x0, y0 = lower_left(paths)
    dx, dy = extents[0] * WORLD_PER_IN - x0, extents[1] * WORLD_PER_IN - y0
    w, h = page[0] * WORLD_PER_IN, page[1] * WORLD_PER_IN
    open_width = OPEN_WIDTH_PX * w / WIDTH_PX
    closed = " ".join(d for d, is_open in paths if not is_open)
    lines = "".join('<path d="%s"/>\n' % d for d, is_open in paths if is_open)
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="%gin" height="%gin" viewBox="0 0 %g %g">\n'
        '<g transform="matrix(1 0 0 -1 %.1f %.1f)">\n'
        '<path fill="%s" fill-rule="evenodd" stroke="none" d="%s"/>\n'
        '<g fill="none" stroke="%s" stroke-width="%.1f" stroke-linecap="round" stroke-linejoin="round">\n%s</g>\n'
        "</g>\n</svg>\n" % (page[0], page[1], w, h, dx, h - dy, CUT_COLOUR, closed, OPEN_COLOUR, open_width, lines))


def main():
    ap = argparse.ArgumentParser(description="Draws the user guide's logo before and after the import.")
    ap.add_argument("--cli", default=REPO / "build/release/src/cli/orvane-cli", help="orvane-cli to run")
    ap.add_argument("--config", default=REPO / "examples/config", help="configuration directory")
    args = ap.parse_args()
    cli = [args.cli, "--config", args.config]
    page = page_inches(DRAWING.read_text(encoding="utf-8"))

    run(["rsvg-convert", "-w", WIDTH_PX, "-b", "white", "-o", IMAGES / "logo-before.png", DRAWING])
    with tempfile.TemporaryDirectory(prefix="orvane_doc_") as tmp:
        plt, render, after = Path(tmp) / "logo.plt", Path(tmp) / "render.svg", Path(tmp) / "after.svg"
        r = run(cli + ["import", DRAWING, "-o", plt])
        print(r.stdout.strip())
        if r.stderr.strip():
            print(r.stderr.strip())
        extents = json.loads(run(cli + ["info", "--json", plt]).stdout)["extents_in"]
        run(cli + ["render", plt, "-o", render])
        after.write_text(after_svg(design_paths(render.read_text(encoding="utf-8")), extents, page), encoding="utf-8")
        run(["rsvg-convert", "-w", WIDTH_PX, "-b", "white", "-o", IMAGES / "logo-after.png", after])
    for name in ("logo-before.png", "logo-after.png"):
        print("%s: %d bytes" % (IMAGES / name, (IMAGES / name).stat().st_size))


if __name__ == "__main__":
    main()
