#!/usr/bin/python3
"""How well the SVG import brings drawings in: the overlap of each import with its drawing.

Every SVG is given a size of 12 in on its long side (in a temporary copy:
the root's width and height are rewritten, its viewBox kept or made from
them), imported with `orvane-cli import`, and drawn back with `orvane-cli
render`. The drawing (rsvg-convert, strokes off unless --keep-strokes; the
import then reads it with its strokes off too) and the import (an even-odd
fill of its closed contours; open ones are what the cuts skip) are both
rasterised to 512 px on the long side, and the overlap of the two pixel
masks (intersection over union of the pixels painted: on a white page, at
least 1/8 darker than white, so that paint of partial opacity counts and
paint of the page's colour does not) is the file's figure.

Folders are measured as given; --sets measures the filled icons of public
icon sets, fetched with `npm pack` into a cache outside the repository;
--make-inkscape writes a handful of documents with Inkscape (text turned
into paths, hidden layers, symbols, clip paths) to measure.

Needs: rsvg-convert (Debian librsvg2-bin), Pillow (python3-pil) for Debian's
/usr/bin/python3, npm for --sets, inkscape for --make-inkscape, and a
release build of orvane-cli. See tools/README.md.
"""

import argparse
import concurrent.futures
import csv
import json
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
from pathlib import Path

try:
    from PIL import Image, ImageChops
except ImportError:  # pragma: no cover
    sys.exit("svg_overlap: needs Pillow: apt-get install python3-pil, and run with /usr/bin/python3")

REPO = Path(__file__).resolve().parents[1]
DEFAULT_CLI = REPO / "build/release/src/cli/orvane-cli"
DEFAULT_CONFIG = REPO / "examples/config"
DEFAULT_CACHE = Path(os.environ.get("XDG_CACHE_HOME", Path.home() / ".cache")) / "orvane-svg-sets"

LONG_SIDE_IN = 12.0
PX_PER_IN = 96.0
WORLD_PER_IN = 1000.0
STEP_TIMEOUT = 120  # seconds for one program run
NEAR_ENDS = 1.5  # world units between the ends of a sub-path that is closed but for rounding
PAINTED_ALPHA = 32  # a pixel this opaque is painted; both rasters are smoothed alike

# npm package -> (folder inside the package, which of its SVGs are filled icons)
ICON_SETS = {
    "bootstrap-icons": ("package/icons/", lambda name: True),
    "@mdi/svg": ("package/svg/", lambda name: True),
    "simple-icons": ("package/icons/", lambda name: True),
    "@tabler/icons": ("package/icons/filled/", lambda name: True),
    # Ionicons comes in three styles; "-outline" is the stroked one.
    "ionicons": ("package/dist/svg/", lambda name: not name.endswith("-outline.svg")),
    "@primer/octicons": ("package/build/svg/", lambda name: True),
}

NO_STROKES_CSS = "* { stroke: none !important; }\n"
# The same for the copy the import reads: every stroke, as an attribute or a
# declaration (in `style` or a sheet), says none.
STROKE_ATTR_RE = re.compile(r"""(?<![\w:.-])stroke(\s*=\s*)("[^"]*"|'[^']*')""")
STROKE_DECL_RE = re.compile(r"""(?<![\w-])stroke(\s*:\s*)[^;}"'<>]*""", re.IGNORECASE)


def without_strokes(text):
    text = STROKE_ATTR_RE.sub(lambda m: f'stroke{m.group(1)}"none"', text)
    return STROKE_DECL_RE.sub(lambda m: f"stroke{m.group(1)}none", text)

# What a drawing uses that the import may read wrongly; listed beside the
# worst files to point at the cause.
FEATURES = [
    ("fill-none", re.compile(r"""fill\s*(?:=\s*["']|:)\s*none""")),
    ("evenodd", re.compile(r"evenodd")),
    ("nonzero", re.compile(r"nonzero")),
    ("clip", re.compile(r"clip-path")),
    ("mask", re.compile(r"<mask\b")),
    ("use", re.compile(r"<use\b")),
    ("symbol", re.compile(r"<symbol\b")),
    ("hidden", re.compile(r"""display\s*(?:=\s*["']|:)\s*none|visibility\s*(?:=\s*["']|:)\s*hidden""")),
    ("opacity0", re.compile(r"""(?<![\w-])opacity\s*(?:=\s*["']|:)\s*0*\.?0*(?=["';\s])""")),
    ("text", re.compile(r"<text\b")),
    ("style", re.compile(r"<style\b")),
    ("stroke", re.compile(r"""stroke\s*(?:=\s*["']|:)\s*(?!none)[#\w]""")),
    # Numbers run together the way minifiers write them: translate(10-5).
    ("tf-compact", re.compile(r"""transform\s*=\s*["'][^"']*(?:\d-|\.\d+\.)""")),
]


# ---------------------------------------------------------------- root size

ROOT_RE = re.compile(r"<(?:[A-Za-z_][\w.-]*:)?svg(?=[\s/>])")
ATTR_RE = re.compile(r"""([^\s=/>]+)\s*=\s*("[^"]*"|'[^']*')""")
LENGTH_RE = re.compile(
    r"^\s*([+-]?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?)\s*(px|in|cm|mm|pt|pc|em|ex|%)?\s*$")
UNIT_PX = {None: 1.0, "px": 1.0, "in": 96.0, "cm": 96 / 2.54, "mm": 96 / 25.4, "pt": 96 / 72,
           "pc": 16.0, "em": 16.0, "ex": 8.0}


def find_root_tag(text):
    """(start, end) of the root <svg ...> start tag, outside comments."""
    pos = 0
    while True:
        m = ROOT_RE.search(text, pos)
        if not m:
            return None
        comment = text.rfind("<!--", 0, m.start())
        if comment != -1 and text.find("-->", comment) > m.start():
            pos = m.end()
            continue
        i, quote = m.end(), None
        while i < len(text):
            c = text[i]
            if quote:
                if c == quote:
                    quote = None
            elif c in "\"'":
                quote = c
            elif c == ">":
                return m.start(), i + 1
            i += 1
        return None


def length_px(value):
    """A width or height in px; None for a percentage or what cannot be read."""
    if value is None:
        return None
    m = LENGTH_RE.match(value)
    if not m or m.group(2) == "%":
        return None
    v = float(m.group(1)) * UNIT_PX[m.group(2)]
    return v if v > 0 and math.isfinite(v) else None


def view_box(value):
    if value is None:
        return None
    try:
        nums = [float(x) for x in re.split(r"[\s,]+", value.strip())]
    except ValueError:
        return None
    if len(nums) != 4 or nums[2] <= 0 or nums[3] <= 0:
        return None
    return nums


def resize_root(text):
    """The text with its root sized 12 in on the long side, and the page's
    width and height in inches; raises ValueError when it has no size."""
    found = find_root_tag(text)
    if not found:
        raise ValueError("no <svg> root")
    start, end = found
    tag = text[start:end]
    attrs = {m.group(1): m.group(2)[1:-1] for m in ATTR_RE.finditer(tag)}
    w, h = length_px(attrs.get("width")), length_px(attrs.get("height"))
    vb = view_box(attrs.get("viewBox"))
    if w is None or h is None:
        if vb is None:
            raise ValueError("no size: no viewBox and no width and height")
        if w is not None:
            h = w * vb[3] / vb[2]
        elif h is not None:
            w = h * vb[2] / vb[3]
        else:
            w, h = vb[2], vb[3]
    new_vb = attrs.get("viewBox") if vb is not None else f"0 0 {w:.6g} {h:.6g}"
    long_side = max(w, h)
    win, hin = LONG_SIDE_IN * w / long_side, LONG_SIDE_IN * h / long_side
    kept = ATTR_RE.sub(lambda m: "" if m.group(1) in ("width", "height", "viewBox") else m.group(0), tag)
    name_end = ROOT_RE.match(kept).end()
    sized = (kept[:name_end] + f' width="{win:.6f}in" height="{hin:.6f}in" viewBox="{new_vb}"'
             + kept[name_end:])
    return text[:start] + sized + text[end:], win, hin


# ------------------------------------------------------------- the render

PATH_RE = re.compile(r"<path\s([^>]*?)/?>")
TOKEN_RE = re.compile(r"[MLC]|[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?")


def cubic_extrema(p0, p1, p2, p3):
    """Parameters in (0, 1) where a cubic's coordinate turns."""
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
            r = math.sqrt(disc)
            ts += [(-b + r) / (2 * a), (-b - r) / (2 * a)]
    return [t for t in ts if 0 < t < 1]


def cubic_at(p0, p1, p2, p3, t):
    u = 1 - t
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3


def ends_gap(d):
    """How far apart a path's ends are."""
    nums = [t for t in TOKEN_RE.findall(d) if t not in "MLC"]
    if len(nums) < 4:
        return 0.0
    return math.hypot(float(nums[-2]) - float(nums[0]), float(nums[-1]) - float(nums[1]))


def design_paths(render_text):
    """The design's records in the render: (d, open) for each."""
    out = []
    for m in PATH_RE.finditer(render_text):
        attrs = {a.group(1): a.group(2)[1:-1] for a in ATTR_RE.finditer(m.group(1))}
        if attrs.get("data-type") != "0":
            continue
        out.append((attrs.get("d", ""), attrs.get("data-open") == "1"))
    return out


def curve_bounds(paths):
    """The box of the curves (not their control points), as the extents have it."""
    xs, ys = [], []
    for d, _ in paths:
        tokens = TOKEN_RE.findall(d)
        i, cmd, cur = 0, None, None
        while i < len(tokens):
            if tokens[i] in "MLC":
                cmd = tokens[i]
                i += 1
                continue
            if cmd == "C":
                x1, y1, x2, y2, x, y = map(float, tokens[i:i + 6])
                i += 6
                for p0, p1, p2, p3, acc in ((cur[0], x1, x2, x, xs), (cur[1], y1, y2, y, ys)):
                    for t in cubic_extrema(p0, p1, p2, p3):
                        acc.append(cubic_at(p0, p1, p2, p3, t))
            else:
                x, y = float(tokens[i]), float(tokens[i + 1])
                i += 2
            xs.append(x)
            ys.append(y)
            cur = (x, y)
    if not xs:
        return None
    return min(xs), min(ys), max(xs), max(ys)


# -------------------------------------------------------------- rasters

def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=STEP_TIMEOUT, **kw)


def rasterise(svg, png, size, css=None, scale=1):
    cmd = ["rsvg-convert", "-w", str(size[0] * scale), "-h", str(size[1] * scale), "-f", "png", "-o", str(png)]
    if css:
        cmd += ["-s", str(css)]
    r = run(cmd + [str(svg)])
    if r.returncode != 0:
        raise RuntimeError("rsvg-convert: " + (r.stderr.strip().splitlines() or ["failed"])[0])


def mask(png, scale=1):
    """The pixels painted, as a viewer shows them on a white page: paint of
    the page's colour (white letters on a black disc) is the page showing."""
    im = Image.open(png)
    im.load()
    page = Image.new("RGBA", im.size, (255, 255, 255, 255))
    shown = Image.alpha_composite(page, im.convert("RGBA")).convert("RGB")
    # How far the darkest channel lies from white.
    r, g, b = shown.split()
    darkness = ImageChops.invert(ImageChops.darker(ImageChops.darker(r, g), b))
    if scale > 1:
        # Each pixel's true coverage, near enough: the rasteriser's own
        # sampling of edges (coarser along curves it flattens itself, and
        # along rows any slanted edge crosses) no longer decides the pixels
        # at the threshold.
        darkness = darkness.reduce(scale)
    return darkness.point([0] * PAINTED_ALPHA + [255] * (256 - PAINTED_ALPHA), mode="1")


def count(m):
    return m.histogram()[255]


def overlap(a, b):
    inter = count(ImageChops.logical_and(a, b))
    union = count(ImageChops.logical_or(a, b))
    return 1.0 if union == 0 else inter / union


def import_svg(paths, size_in, offset, out, with_open):
    """The import as an even-odd fill, in the frame of the sized drawing."""
    ww, hw = size_in[0] * WORLD_PER_IN, size_in[1] * WORLD_PER_IN
    d = " ".join(p for p, is_open in paths if with_open or not is_open)
    out.write_text(
        '<svg xmlns="http://www.w3.org/2000/svg" width="%.6fin" height="%.6fin" viewBox="0 0 %.3f %.3f" '
        'preserveAspectRatio="none">\n<path fill="#000" fill-rule="evenodd" stroke="none" '
        'transform="matrix(1 0 0 -1 %.3f %.3f)" d="%s"/>\n</svg>\n'
        % (size_in[0], size_in[1], ww, hw, offset[0], hw - offset[1], d))


# ------------------------------------------------------------ one file

def measure(job):
    """The figure of one file: a dict for the results table."""
    label, path, opts = job
    res = {"set": label, "file": str(path), "iou": "", "iou_open_closed": "", "drawn_px": "",
           "import_px": "", "open": 0, "open_meeting": 0, "closed": 0, "duplicates": 0, "status": "ok", "cause": "",
           "features": "", "notes": ""}
    keep = opts["keep"]
    work = Path(keep) / label.replace("/", "_") / Path(path).stem if keep else Path(
        tempfile.mkdtemp(prefix="svg_overlap_"))
    work.mkdir(parents=True, exist_ok=True)
    try:
        text = Path(path).read_bytes().decode("utf-8", errors="replace")
        res["features"] = " ".join(name for name, rx in FEATURES if rx.search(text))
        try:
            sized, win, hin = resize_root(text)
        except ValueError as e:
            res["status"], res["notes"] = "unsized", str(e)
            return res
        svg = work / "drawing.svg"
        svg.write_text(sized, encoding="utf-8")
        # The import reads the drawing as it is rasterised: with its strokes off
        # (filled artwork), none of them comes in as a centre line.
        to_import = svg
        if opts["css"]:
            to_import = work / "drawing-filled.svg"
            to_import.write_text(without_strokes(sized), encoding="utf-8")
        long_px = opts["pixels"]
        ss = opts["supersample"]
        size = (max(1, round(long_px * win / LONG_SIDE_IN)), max(1, round(long_px * hin / LONG_SIDE_IN)))
        try:
            rasterise(svg, work / "drawing.png", size, opts["css"], ss)
        except (RuntimeError, subprocess.TimeoutExpired) as e:
            res["status"], res["notes"] = "no-drawing", str(e)
            return res
        drawn = mask(work / "drawing.png", ss)
        res["drawn_px"] = count(drawn)

        cli = [opts["cli"], "--config", opts["config"]]
        plt = work / "import.plt"
        r = run(cli + ["import", str(to_import), "-o", str(plt)] + opts["import_options"])
        notes = [ln.removeprefix("orvane: ") for ln in r.stderr.splitlines() if ln.strip()]
        paths = []
        if r.returncode == 0:
            info = run(cli + ["info", "--json", str(plt)])
            rendered = work / "render.svg"
            rr = run(cli + ["render", str(plt), "-o", str(rendered)])
            if info.returncode != 0 or rr.returncode != 0:
                res["status"] = "render-failed"
                notes += (info.stderr + rr.stderr).strip().splitlines()[:2]
            else:
                paths = design_paths(rendered.read_text(encoding="utf-8"))
                ext = json.loads(info.stdout).get("extents_in")
                box = curve_bounds(paths)
                if box and ext:
                    # The render shows the job on the router: shift back to the design's own frame.
                    offset = (ext[0] * WORLD_PER_IN - box[0], ext[1] * WORLD_PER_IN - box[1])
                    if abs((box[2] - box[0]) - (ext[2] - ext[0]) * WORLD_PER_IN) > 3 or \
                            abs((box[3] - box[1]) - (ext[3] - ext[1]) * WORLD_PER_IN) > 3:
                        notes.append("render and extents disagree in size")
                else:
                    offset = (0.0, 0.0)
        else:
            res["status"] = "import-failed"
        res["notes"] = " | ".join(notes)
        res["open"] = sum(1 for _, o in paths if o)
        # Open only because their ends round to neighbouring world units.
        res["open_meeting"] = sum(1 for d, o in paths if o and ends_gap(d) <= NEAR_ENDS)
        res["closed"] = len(paths) - res["open"]
        closed = [d for d, o in paths if not o]
        res["duplicates"] = len(closed) - len(set(closed))

        blank = Image.new("1", size, 0)
        if res["closed"]:
            import_svg(paths, (win, hin), offset, work / "import.svg", with_open=False)
            rasterise(work / "import.svg", work / "import.png", size, scale=ss)
            imported = mask(work / "import.png", ss)
        else:
            imported = blank
        res["import_px"] = count(imported)
        # Nothing painted and nothing imported (line art, its strokes off, the
        # import refuses as empty): not a figure.
        if res["drawn_px"] == 0 and res["import_px"] == 0 and res["status"] in ("ok", "import-failed"):
            res["status"] = "empty"
        res["iou"] = round(overlap(drawn, imported), 5)
        if res["open"]:
            # What the file would give with its open sub-paths closed by the fill.
            import_svg(paths, (win, hin), offset, work / "import_all.svg", with_open=True)
            rasterise(work / "import_all.svg", work / "import_all.png", size, scale=ss)
            res["iou_open_closed"] = round(overlap(drawn, mask(work / "import_all.png", ss)), 5)
        res["cause"] = likely_cause(res)
        return res
    except Exception as e:  # a broken file must not stop the run
        res["status"], res["notes"] = "error", f"{type(e).__name__}: {e}"
        return res
    finally:
        if not keep:
            shutil.rmtree(work, ignore_errors=True)


def likely_cause(r):
    """A guess at why a file falls short, from what it uses; blank when it does not."""
    if r["status"] == "import-failed":
        return "refused"
    if r["iou"] >= 0.98:
        return ""
    features = r["features"].split()
    if r["iou_open_closed"] != "" and r["iou_open_closed"] >= max(0.98, r["iou"] + 0.01):
        return "open sub-paths, ends meet" if r["open_meeting"] == r["open"] else "open sub-paths"
    for feature, cause in (("fill-none", "fill=none element"), ("hidden", "hidden element"),
                           ("opacity0", "hidden element"), ("clip", "clip path"), ("mask", "mask"),
                           ("symbol", "symbol"), ("text", "text")):
        if feature in features:
            return cause
    if r["duplicates"]:
        return "duplicate contours"
    if r["open"]:
        return "open sub-paths and more"
    return "overlap or fill rule"


# ------------------------------------------------------------ inputs

def set_slug(name):
    return name.lstrip("@").replace("/", "-")


def fetch_set(name, cache, refresh=False):
    """The folder of the set's filled icons, fetched and unpacked once."""
    prefix, wanted = ICON_SETS[name]
    folder = cache / set_slug(name)
    done = folder / ".complete"
    if done.exists() and not refresh:
        return folder, done.read_text().strip()
    if shutil.which("npm") is None:
        sys.exit("svg_overlap: --sets needs npm (apt-get install npm)")
    cache.mkdir(parents=True, exist_ok=True)
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    with tempfile.TemporaryDirectory(dir=cache) as tmp:
        r = run(["npm", "pack", name, "--json", "--pack-destination", tmp], cwd=tmp)
        if r.returncode != 0:
            sys.exit(f"svg_overlap: npm pack {name} failed: {r.stderr.strip()}")
        info = json.loads(r.stdout)[0]
        with tarfile.open(Path(tmp) / info["filename"]) as tar:
            for member in tar.getmembers():
                base = member.name[len(prefix):]
                if (not member.isfile() or not member.name.startswith(prefix) or "/" in base
                        or not base.endswith(".svg") or not wanted(base)):
                    continue
                (folder / base).write_bytes(tar.extractfile(member).read())
    version = f"{name}@{info['version']}"
    done.write_text(version + "\n")
    return folder, version


def svgs_in(folder):
    return sorted(p for p in Path(folder).rglob("*.svg") if p.is_file())


def sample(files, n, seed):
    if n and len(files) > n:
        return sorted(random.Random(seed).sample(files, n))
    return files


# ------------------------------------------------------------ Inkscape

INKSCAPE_HEAD = """<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"
 xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"
 xmlns:sodipodi="http://sodipodi.sourceforge.net/DTD/sodipodi-0.dtd"
 width="{w}mm" height="{h}mm" viewBox="0 0 {w} {h}">
<sodipodi:namedview id="namedview1" inkscape:document-units="mm"/>
"""

# Sources for Inkscape; it turns the text into paths and writes them as its own documents.
INKSCAPE_DOCS = {
    "text_sans_bold": (300, 80, """
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Lettering">
 <text x="10" y="60" style="font-family:'DejaVu Sans';font-weight:bold;font-size:50px;fill:#000000">Orvane Signs</text>
</g>"""),
    "text_serif_italic": (300, 80, """
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Lettering">
 <text x="10" y="55" style="font-family:'DejaVu Serif';font-style:italic;font-size:44px;fill:#1a1a1a;stroke:#ff0000;stroke-width:1.5">Quality &amp; Care</text>
</g>"""),
    "hidden_layer": (220, 100, """
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Guides" style="display:none">
 <rect x="0" y="0" width="220" height="100" style="fill:#00ff00"/>
</g>
<g inkscape:groupmode="layer" id="layer2" inkscape:label="Sign">
 <text x="15" y="65" style="font-family:'DejaVu Sans';font-size:52px;fill:#000000">OPEN 24</text>
 <circle cx="200" cy="20" r="12" style="fill:#000000;visibility:hidden"/>
 <rect x="5" y="80" width="210" height="6" style="fill:#000000;opacity:0"/>
</g>"""),
    "symbols": (240, 90, """
<defs>
 <symbol id="star" viewBox="0 0 100 100" preserveAspectRatio="xMidYMid meet">
  <path d="M50 5 61 38H96L68 59 79 93 50 72 21 93 32 59 4 38H39Z" style="fill:#000000"/>
 </symbol>
 <symbol id="badge" viewBox="0 0 60 30">
  <rect x="2" y="2" width="56" height="26" rx="8" style="fill:#000000"/>
  <circle cx="15" cy="15" r="7" style="fill:#ffffff"/>
 </symbol>
</defs>
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Layer 1">
 <use xlink:href="#star" x="10" y="10" width="70" height="70"/>
 <use xlink:href="#star" x="85" y="20" width="50" height="50" transform="rotate(15 110 45)"/>
 <use xlink:href="#badge" x="145" y="25" width="90" height="45"/>
</g>"""),
    "clip_paths": (200, 120, """
<defs>
 <clipPath id="clipCircle" clipPathUnits="userSpaceOnUse"><circle cx="60" cy="60" r="50"/></clipPath>
 <clipPath id="clipBand" clipPathUnits="userSpaceOnUse"><rect x="110" y="30" width="85" height="40"/></clipPath>
</defs>
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Layer 1">
 <g clip-path="url(#clipCircle)">
  <rect x="0" y="0" width="120" height="120" style="fill:#000000"/>
  <text x="20" y="75" style="font-family:'DejaVu Sans';font-weight:bold;font-size:40px;fill:#ffffff">AB</text>
 </g>
 <text x="105" y="85" clip-path="url(#clipBand)" style="font-family:'DejaVu Sans';font-weight:bold;font-size:70px;fill:#000000">CUT</text>
</g>"""),
    "overlapping_pieces": (200, 120, """
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Logo">
 <circle cx="60" cy="60" r="45" style="fill:#000000"/>
 <rect x="60" y="35" width="120" height="50" rx="10" style="fill:#000000"/>
 <path d="M20 100 C60 70 120 130 180 100 L180 115 C120 145 60 85 20 115 Z" style="fill:#000000;fill-rule:nonzero"/>
 <text x="70" y="72" style="font-family:'DejaVu Sans';font-style:oblique;font-size:30px;fill:#000000;letter-spacing:-4px">script</text>
</g>"""),
    "fill_rules": (200, 100, """
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Layer 1">
 <path d="M10 10H90V90H10Z M30 30H70V70H30Z" style="fill:#000000;fill-rule:nonzero"/>
 <path d="M110 10H190V90H110Z M130 30V70H170V30Z" style="fill:#000000;fill-rule:nonzero"/>
 <path d="M10 95H190V99H10Z M20 96H180V98H20Z" style="fill:#000000;fill-rule:evenodd"/>
</g>"""),
    "transformed_layers": (250, 120, """
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Back" transform="translate(12,-4)">
 <g transform="matrix(0.96592583,-0.25881905,0.25881905,0.96592583,-10,30)">
  <text x="10" y="70" style="font-family:'DejaVu Sans Condensed';font-weight:bold;font-size:60px;fill:#000000">SALE</text>
 </g>
</g>
<g inkscape:groupmode="layer" id="layer2" inkscape:label="Front">
 <path sodipodi:type="star" sodipodi:sides="5" sodipodi:cx="210" sodipodi:cy="60" sodipodi:r1="35" sodipodi:r2="15"
  d="M210 25 219 48 243 49 224 64 231 88 210 74 189 88 196 64 177 49 201 48Z" style="fill:#000000"/>
 <ellipse cx="210" cy="100" rx="30" ry="10" transform="skewX(-10)" style="fill:#000000"/>
</g>"""),
    "open_shapes": (300, 100, """
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Layer 1">
 <path d="M10 10H90V90H10" style="fill:#000000"/>
 <path d="M110 50A40 40 0 1 1 110 50.0001" style="fill:#000000"/>
 <path d="M250 20l20 60h-40" style="fill:#000000"/>
</g>"""),
    "helper_rects": (120, 120, """
<g inkscape:groupmode="layer" id="layer1" inkscape:label="Layer 1">
 <rect x="0" y="0" width="120" height="120" style="fill:none"/>
 <rect x="5" y="5" width="110" height="110" style="fill:none;stroke:#0000ff;stroke-width:0.5"/>
 <text x="20" y="80" style="font-family:'DejaVu Serif';font-weight:bold;font-size:60px;fill:#000000">Rx</text>
</g>"""),
}


def make_inkscape(folder):
    if shutil.which("inkscape") is None:
        sys.exit("svg_overlap: --make-inkscape needs inkscape (apt-get install inkscape)")
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name, (w, h, body) in INKSCAPE_DOCS.items():
            src = Path(tmp) / f"{name}.svg"
            src.write_text(INKSCAPE_HEAD.format(w=w, h=h) + body + "\n</svg>\n", encoding="utf-8")
            out = folder / f"{name}.svg"
            r = run(["inkscape", "--export-type=svg", "--export-text-to-path", f"--export-filename={out}", str(src)],
                    env=dict(os.environ, HOME=tmp))
            if r.returncode != 0 or not out.exists():
                sys.exit(f"svg_overlap: inkscape failed on {name}: {r.stderr.strip()}")
    print(f"{len(INKSCAPE_DOCS)} Inkscape documents written to {folder}")


# ------------------------------------------------------------ report

def quantile(sorted_values, q):
    """Nearest-rank quantile."""
    if not sorted_values:
        return float("nan")
    k = max(0, min(len(sorted_values) - 1, math.ceil(q * len(sorted_values)) - 1))
    return sorted_values[k]


def summary_row(label, rows):
    figures = sorted(r["iou"] for r in rows)
    n = len(figures)
    share = lambda t: 100.0 * sum(1 for v in figures if v >= t) / n if n else float("nan")
    deciles = " ".join(f"{quantile(figures, q / 10):.3f}" for q in range(1, 10))
    return (f"{label:<22} {n:>6} {share(0.98):>7.2f}% {share(0.95):>7.2f}% {share(0.90):>7.2f}%  "
            f"{deciles}  {figures[0] if n else float('nan'):.3f}")


def report(results, worst, out=sys.stdout):
    measured = [r for r in results if r["status"] in ("ok", "import-failed", "render-failed")]
    others = [r for r in results if r not in measured]
    labels = list(dict.fromkeys(r["set"] for r in results))
    print(f"{'set':<22} {'files':>6} {'>=0.98':>8} {'>=0.95':>8} {'>=0.90':>8}  "
          f"{'deciles 10% .. 90%':<53} {'min':>5}", file=out)
    for label in labels:
        print(summary_row(label, [r for r in measured if r["set"] == label]), file=out)
    if len(labels) > 1:
        print(summary_row("all", measured), file=out)
    failed = [r for r in measured if r["status"] != "ok"]
    if failed:
        print(f"\n{len(failed)} files the import refused (counted with overlap 0).", file=out)
    if others:
        kinds = {}
        for r in others:
            kinds[r["status"]] = kinds.get(r["status"], 0) + 1
        print("\nnot counted: " + ", ".join(f"{n} {k}" for k, n in sorted(kinds.items()))
              + " (empty: nothing painted with strokes off, nothing imported)", file=out)
    short = [r for r in measured if r["iou"] < 0.98]
    if short:
        print("\nbelow 0.98, by likely cause (a guess from what the files use):", file=out)
        causes = list(dict.fromkeys(sorted((r["cause"] for r in short), key=lambda c: c)))
        for label in labels + (["all"] if len(labels) > 1 else []):
            mine = [r for r in short if label in ("all", r["set"])]
            if mine:
                print(f"  {label:<20} " + ", ".join(f"{c} {sum(1 for r in mine if r['cause'] == c)}"
                                                    for c in causes if any(r["cause"] == c for r in mine)),
                      file=out)
    print(f"\nthe {min(worst, len(measured))} worst (closed: the overlap with open sub-paths closed;"
          " open/kept/dup: contours):", file=out)
    print(f"{'overlap':>8} {'closed':>7} {'open':>4}/{'kept':>4}/{'dup':<3} file  likely cause  [features] notes",
          file=out)
    for r in sorted(measured, key=lambda r: (r["iou"], r["set"], r["file"]))[:worst]:
        closed = f"{r['iou_open_closed']:.3f}" if r["iou_open_closed"] != "" else "-"
        notes = (" " + r["notes"][:120]) if r["notes"] else ""
        print(f"{r['iou']:>8.3f} {closed:>7} {r['open']:>4}/{r['closed']:>4}/{r['duplicates']:<3} "
              f"{r['set']}/{Path(r['file']).name}  {r['cause']}  [{r['features']}]{notes}", file=out)


def compare(results, old_csv, out=sys.stdout):
    old = {}
    with open(old_csv, newline="", encoding="utf-8") as f:
        for r in csv.DictReader(f):
            if r["iou"] != "":
                old[(r["set"], Path(r["file"]).name)] = float(r["iou"])
    worse, better, same = [], 0, 0
    for r in results:
        key = (r["set"], Path(r["file"]).name)
        if key not in old or r["iou"] == "":
            continue
        delta = r["iou"] - old[key]
        if delta < -0.001:
            worse.append((delta, r, old[key]))
        elif delta > 0.001:
            better += 1
        else:
            same += 1
    print(f"\nagainst {old_csv}: {better} better, {same} the same, {len(worse)} worse", file=out)
    for delta, r, before in sorted(worse, key=lambda x: x[0])[:20]:
        print(f"  {before:.3f} -> {r['iou']:.3f}  {r['set']}/{Path(r['file']).name}", file=out)


FIELDS = ["set", "file", "iou", "iou_open_closed", "drawn_px", "import_px", "open", "open_meeting", "closed", "duplicates",
          "status", "cause", "features", "notes"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("folders", nargs="*", help="folders of SVGs to measure (searched recursively)")
    ap.add_argument("--sets", nargs="*", metavar="NAME",
                    help="measure these npm icon sets (none named: all of %s)" % ", ".join(ICON_SETS))
    ap.add_argument("--cache", type=Path, default=DEFAULT_CACHE, help="where the sets are kept (%(default)s)")
    ap.add_argument("--refresh", action="store_true", help="fetch the sets again (the newest versions)")
    ap.add_argument("--make-inkscape", metavar="DIR", help="write the Inkscape documents into DIR and measure them")
    ap.add_argument("--cli", default=str(DEFAULT_CLI), help="orvane-cli to test (%(default)s)")
    ap.add_argument("--config", default=str(DEFAULT_CONFIG), help="its configuration folder (%(default)s)")
    ap.add_argument("--workers", type=int, default=6, help="files measured at once (%(default)s)")
    ap.add_argument("--pixels", type=int, default=512, help="raster size of the long side (%(default)s)")
    ap.add_argument("--supersample", type=int, default=1, metavar="N",
                    help="rasterise N times finer and average down to the raster size (%(default)s)")
    ap.add_argument("--keep-strokes", action="store_true", help="draw the drawings' strokes and import them as outlines (for line art)")
    ap.add_argument("--sample", type=int, default=0, metavar="N", help="at most N files per set, drawn at random")
    ap.add_argument("--seed", type=int, default=20, help="seed of the sample (%(default)s)")
    ap.add_argument("--worst", type=int, default=20, help="how many of the worst files to list (%(default)s)")
    ap.add_argument("--csv", metavar="FILE", help="write every file's figures to FILE")
    ap.add_argument("--compare", metavar="OLD.csv", help="list the files that got worse since that run")
    ap.add_argument("--keep", metavar="DIR", help="keep each file's sized drawing, render and rasters in DIR")
    args = ap.parse_args()

    for tool in ("rsvg-convert",):
        if shutil.which(tool) is None:
            sys.exit(f"svg_overlap: needs {tool} (apt-get install librsvg2-bin)")
    if not Path(args.cli).is_file():
        sys.exit(f"svg_overlap: no orvane-cli at {args.cli} (build it first, or give --cli)")

    inputs = []  # (label, files)
    if args.sets is not None:
        for name in args.sets or ICON_SETS:
            if name not in ICON_SETS:
                sys.exit(f"svg_overlap: unknown set {name} (known: {', '.join(ICON_SETS)})")
            folder, version = fetch_set(name, args.cache, args.refresh)
            files = svgs_in(folder)
            picked = sample(files, args.sample, args.seed)
            print(f"{version}: {len(files)} filled icons" + (f", {len(picked)} sampled" if len(picked) < len(files) else ""),
                  file=sys.stderr)
            inputs.append((name, picked))
    if args.make_inkscape:
        make_inkscape(args.make_inkscape)
        args.folders.append(args.make_inkscape)
    for folder in args.folders:
        files = svgs_in(folder)
        inputs.append((Path(folder).name or str(folder), sample(files, args.sample, args.seed)))
    if not inputs:
        ap.error("name folders, --sets or --make-inkscape")

    with tempfile.TemporaryDirectory() as tmp:
        css = None
        if not args.keep_strokes:
            css = Path(tmp) / "no-strokes.css"
            css.write_text(NO_STROKES_CSS)
        opts = {"cli": str(Path(args.cli).resolve()), "config": str(Path(args.config).resolve()),
                "css": str(css) if css else None, "pixels": args.pixels,
                # Strokes drawn are strokes cut: the import outlines them too.
                "import_options": ["--strokes", "outline"] if args.keep_strokes else [],
                "supersample": max(1, args.supersample),
                "keep": str(Path(args.keep).resolve()) if args.keep else None}
        jobs = [(label, str(f), opts) for label, files in inputs for f in files]
        results = []
        with concurrent.futures.ProcessPoolExecutor(max_workers=args.workers) as pool:
            for i, res in enumerate(pool.map(measure, jobs, chunksize=8), 1):
                results.append(res)
                if i % 1000 == 0:
                    print(f"  {i} of {len(jobs)} files", file=sys.stderr)

    if args.csv:
        with open(args.csv, "w", newline="", encoding="utf-8") as f:
            w = csv.DictWriter(f, fieldnames=FIELDS)
            w.writeheader()
            w.writerows(results)
    report(results, args.worst)
    if args.compare:
        compare(results, args.compare)


if __name__ == "__main__":
    main()
