"""Checks of the gallery-to-shelf walk, run by walk_x11_test.

walk_checks.py spot SHOT RRGGBB MINSIZE MAXSIDE
    The largest block of the colour (+-24 per channel) in the screenshot, at least MINSIZE
    pixels, no side longer than MAXSIDE: prints "X Y W H" with X, Y its point deepest inside the block (a safe place to
    click) and W x H its bounding box; exits 1 when there is none.
walk_checks.py viewer SHOT JPEG RRGGBB
    The picture of the JPEG file shown at 100 % in the screenshot of a viewer: the block of its
    colour is as large as the picture, and the screenshot's pixels over the picture's centre
    equal djpeg's decode of the file, each channel within 3.
walk_checks.py album ALBUM PATH...
    Reads the album file as its format is laid down (header magic, item count, the item
    records with their variable parts) and compares the items' file paths with PATH... in
    order (paths as the suite writes them, drive letter and backslashes, in UTF-8 here).
walk_checks.py button SHOT ID
    The shelf panel's button ID in the screenshot: its face is a colour of its own in each
    design set (the sets' maker gives it) under its bevel and label; prints "X Y", a point deep
    inside the face. Button 2 is button 1's other face (in its place while no album is chosen).
walk_checks.py selected SHOT LEFT TOP RIGHT BOTTOM NTH
    The rows of a tree view painted as selected in the rectangle of the screenshot: a label's
    block in the selection's colour (C0C0C0 without the focus, 000080 with it), a row high,
    with the label's text (black or white) inside it; the folder icons' blocks (F0C850) show
    where the rows and their levels lie. Prints the selected rows and the folder icon beside
    each; exits 1 unless exactly one row is selected and it is the row of the NTH folder icon
    (from 1, top down) of the deepest level that shows folder icons.
walk_checks.py idle SHOT [GAP]
    A frame's status bar in the screenshot of its window (the bottom 24 rows inside its border,
    the left half)
    shows the short idle text ("ﾚﾃﾞｨ", about 22 pixels of black text) and no running job's
    ("ｻﾑﾈｲﾙ..." and the like, five times as wide): exits 1 while its text spans more than 40
    pixels or there is none. With GAP, the text ends at the first GAP columns without black
    from its start: a narrow frame's next pane (the album frame's item count) lies in the left
    half too.
walk_checks.py whole WIDTH HEIGHT COLOUR[,COLOUR...] SHOT...
    The first SHOT that shows a picture of one of the colours whole at WIDTH x HEIGHT (within
    4 pixels a side): prints its path, a point deep inside the block and the block's size;
    exits 1 when none does.
walk_checks.py counts SHOT TOP BOTTOM TOLERANCE RRGGBB...
    For each colour, the number of the screenshot's pixels in the rows from TOP to before
    BOTTOM (those of the screenshot among them) whose every channel lies within TOLERANCE of the
    colour's, one a line.
walk_checks.py tree ROOT
    Prints every file and folder under ROOT with its kind, size and modification time, one a
    line, for a later `changes`.
walk_checks.py changes BEFORE AFTER ALLOWED...
    The entries that appear, vanish or change between two `tree` listings, except those under
    one of the ALLOWED folders; exits 1 when there is one.
walk_checks.py serve
    Answers checks one after another without a start (and the modules' loading) for each: reads
    lines of the words of a check as a shell takes them (single quotes; "> FILE" sends its output
    to FILE), answers each with a line "STATUS LENGTH" and the LENGTH bytes that the check wrote
    (its output and errors). Words that begin with a script of this folder (gallery_cells.py
    ARGS) run that script as its own start would. Ends at the end of its input.

A SHOT is a PNG or PPM file, or an XWD dump as xwd writes it (read here directly: no conversion).
"""
import contextlib
import io
import os
import shlex
import struct
import subprocess
import sys

# The picture checks' modules (numpy, Pillow, scipy) take most of a start: they are loaded by
# the checks that read screenshots only (load_picture_modules), not by those of files.
np = Image = ndimage = None


def load_picture_modules():
    global np, Image, ndimage
    import numpy as np
    from PIL import Image
    from scipy import ndimage


def load(path):
    """The screenshot's pixels, 8 bits a channel (rows x columns x RGB)."""
    with open(path, "rb") as f:
        data = f.read()
    shot = load_xwd(data)
    if shot is not None:
        return shot
    return np.asarray(Image.open(io.BytesIO(data)).convert("RGB"))


def load_xwd(data):
    """An XWD dump's pixels as ImageMagick reads them (a true or direct colour visual, each
    channel's mask scaled to 8 bits); None when the data is no XWD dump. Dumps of other visuals
    are read through ImageMagick."""
    if len(data) < 100:
        return None
    (header_size, version, pixmap_format, _, width, height, _, byte_order, _, _, _, bits_per_pixel,
     bytes_per_line, visual_class, red_mask, green_mask, blue_mask, _, _,
     ncolors) = struct.unpack_from(">20I", data)
    if version != 7 or header_size < 100:
        return None
    # 2 ZPixmap, 4 TrueColor, 5 DirectColor.
    if (pixmap_format != 2 or visual_class not in (4, 5) or bits_per_pixel not in (24, 32) or
            0 in (red_mask, green_mask, blue_mask)):
        ppm = subprocess.run(["convert", "xwd:-", "ppm:-"], input=data, check=True,
                             capture_output=True).stdout
        return np.asarray(Image.open(io.BytesIO(ppm)).convert("RGB"))
    start = header_size + 12 * ncolors
    step = bits_per_pixel // 8
    rows = np.frombuffer(data, np.uint8, bytes_per_line * height, start).reshape(height, -1)
    part = rows[:, :width * step].reshape(height, width, step)
    masks = (red_mask, green_mask, blue_mask)
    if all(m in (0xFF, 0xFF00, 0xFF0000, 0xFF000000) for m in masks):
        # Each channel a byte of its own: taken as it is (the scaling keeps 8 bits unchanged).
        lows = [(m.bit_length() - 1) // 8 for m in masks]
        if max(lows) < step:
            return np.ascontiguousarray(
                part[..., [low if byte_order == 0 else step - 1 - low for low in lows]])
    part = part.astype(np.uint32)
    order = range(step) if byte_order == 0 else range(step - 1, -1, -1)
    pixels = np.zeros((height, width), np.uint32)
    for shift, index in enumerate(order):
        pixels |= part[..., index] << np.uint32(8 * shift)
    shot = np.empty((height, width, 3), np.uint8)
    for channel, mask in enumerate((red_mask, green_mask, blue_mask)):
        low = (mask & -mask).bit_length() - 1
        top = mask >> low
        value = (pixels >> np.uint32(low)) & np.uint32(top)
        # ImageMagick: value * 65535 / top, then 16 bits to 8 (rounded).
        wide = value.astype(np.uint64) * 65535 // top
        shot[..., channel] = ((wide + 128) // 257).astype(np.uint8)
    return shot


def colour_of(hex_colour):
    return np.array([int(hex_colour[i:i + 2], 16) for i in (0, 2, 4)])


def near_colour(shot, hex_colour, tolerance):
    """Where every channel of the 8-bit shot lies within tolerance of the colour's: each channel
    looked up in a table of its 256 levels (no copy of the screen in wider numbers)."""
    levels = np.arange(256)
    near = None
    for channel, value in enumerate(colour_of(hex_colour)):
        table = np.abs(levels - value) <= tolerance
        hit = table[shot[..., channel]]
        near = hit if near is None else near & hit
    return near


def closed_labels(near):
    """ndimage.label of near closed by a 5 x 5 square (ndimage.binary_closing), worked out only
    over the box of near's pixels and 4 around it: the dilation reaches 2 pixels out of it and
    the erosion reads 2 more, everything further is 0 in the result. Numbers and places are
    those of the whole screen's."""
    labels = np.zeros(near.shape, dtype=np.int32)
    ys, xs = np.nonzero(near.any(axis=1))[0], np.nonzero(near.any(axis=0))[0]
    if ys.size == 0:
        return labels, 0
    box = (slice(max(ys[0] - 4, 0), ys[-1] + 5), slice(max(xs[0] - 4, 0), xs[-1] + 5))
    part, count = ndimage.label(ndimage.binary_closing(near[box], np.ones((5, 5))))
    labels[box] = part
    return labels, count


def largest_block(shot, hex_colour):
    near = near_colour(shot, hex_colour, 24)
    # A thin line across a block (the pictures' diagonal) is closed over, so that the block
    # counts as one.
    labels, count = closed_labels(near)
    if count == 0:
        return None
    sizes = ndimage.sum(near, labels, range(1, count + 1))
    best = int(np.argmax(sizes)) + 1
    return (labels == best) & near, int(sizes[best - 1])


def spot(shot_path, hex_colour, min_size, max_side):
    found = find_block(load(shot_path), hex_colour, min_size, max_side)
    if found is None:
        print(f"{hex_colour}: no block of {min_size} pixels within {max_side} x {max_side}")
        return 1
    print(*found)
    return 0


def whole(width, height, colours, shot_paths):
    """The first shot that shows a picture of one of the colours whole, at its own size (each
    side within 4 pixels): its path and the block's point deepest inside it and size."""
    for path in shot_paths:
        shot = load(path)
        for hex_colour in colours:
            found = find_block(shot, hex_colour, width * height // 2, 100000)
            if found is None:
                continue
            x, y, w, h = found
            if abs(w - width) <= 4 and abs(h - height) <= 4:
                print(path, x, y, w, h)
                return 0
    print(f"no shot of {len(shot_paths)} shows a whole {width} x {height} picture")
    return 1


def find_block(shot, hex_colour, min_size, max_side):
    """The largest block of the colour of at least min_size pixels, no side longer than
    max_side: (x, y, width, height), x and y its point deepest inside it; None when there is
    none."""
    near = near_colour(shot, hex_colour, 24)
    labels, count = closed_labels(near)
    block = None
    for index, box in enumerate(ndimage.find_objects(labels)):
        size = int((near[box] & (labels[box] == index + 1)).sum())
        fits = box[0].stop - box[0].start <= max_side and box[1].stop - box[1].start <= max_side
        if fits and size >= min_size and (block is None or size > block[1]):
            block = (labels == index + 1) & near, size
    if block is None:
        return None
    block = block[0]
    depth = ndimage.distance_transform_edt(block)
    y, x = np.unravel_index(int(np.argmax(depth)), depth.shape)
    ys, xs = np.nonzero(block)
    return int(x), int(y), int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1)


def viewer(shot_path, jpeg, hex_colour):
    shot = load(shot_path)
    ppm = subprocess.run(["djpeg", "-ppm", jpeg], check=True, capture_output=True).stdout
    decoded = np.asarray(Image.open(io.BytesIO(ppm)).convert("RGB")).astype(int)
    h, w = decoded.shape[:2]
    found = largest_block(shot, hex_colour)
    if not found:
        print("the picture's colour is not shown")
        return 1
    ys, xs = np.nonzero(found[0])
    x0, y0 = xs.min(), ys.min()
    shown_w, shown_h = xs.max() - x0 + 1, ys.max() - y0 + 1
    # The diagonal's black ends may sit outside the colour's bounding box by a pixel or two.
    if abs(shown_w - w) > 2 or abs(shown_h - h) > 2:
        print(f"shown {shown_w}x{shown_h} at {x0},{y0}, picture {w}x{h}: not at 100 %")
        return 1
    # The exact offset: where the decode matches best around the bounding box's corner.
    cy, cx = h // 2, w // 2
    reference = decoded[cy - 40:cy + 40, cx - 60:cx + 60]
    best = None
    for dy in range(-2, 3):
        for dx in range(-2, 3):
            top, left = y0 + dy + cy - 40, x0 + dx + cx - 60
            if top < 0 or left < 0:
                continue
            part = shot[top:top + 80, left:left + 120].astype(int)
            if part.shape != reference.shape:
                continue
            worst = int(np.abs(part - reference).max())
            if best is None or worst < best[0]:
                best = (worst, dx, dy)
    if best is None:
        print("the picture's centre lies outside the screenshot")
        return 1
    print(f"picture at {x0 + best[1]},{y0 + best[2]}, centre differs by {best[0]} at most")
    return 0 if best[0] <= 3 else 1


def button(shot_path, ident):
    folder = os.path.dirname(os.path.abspath(__file__))
    skins = os.path.join(folder, "..", "..", "..", "shelfskins")
    if skins not in sys.path:
        sys.path.insert(0, skins)
    import make_skin_data
    shot = load(shot_path)
    for name, (_, _, scale, _, seed) in make_skin_data.SETS.items():
        _, _, w, h = make_skin_data.BUTTONS[1 if ident == 2 else ident]
        found = largest_block(shot, make_skin_data.colour(ident, seed)[1:])
        # The face with its caption over part of it: at least half of it in its colour.
        if found and found[1] >= w * h * scale * scale / 2:
            depth = ndimage.distance_transform_edt(found[0])
            y, x = np.unravel_index(int(np.argmax(depth)), depth.shape)
            print(x, y, name)
            return 0
    print(f"button {ident} not found")
    return 1


def album(path, expected):
    data = open(path, "rb").read()
    failed = False
    if data[:6] != b"ALBHDR":
        print(f"magic {data[:6]!r}")
        return 1
    count = struct.unpack_from("<I", data, 92)[0]
    at = struct.unpack_from("<I", data, 264)[0]
    paths = []
    for _ in range(count):
        size, user, _, title, _, path_len = struct.unpack_from("<6I", data, at)
        if size != 192:
            print(f"item record of size {size} at {at}")
            return 1
        photographer, place, memo = struct.unpack_from("<3H", data, at + 60)
        keywords = struct.unpack_from("<5H", data, at + 66)
        ext = struct.unpack_from("<I", data, at + 168)[0]
        link = struct.unpack_from("<I", data, at + 176)[0]
        part = at + 192 + user + title
        raw = data[part:part + path_len]
        paths.append(raw.split(b"\0")[0].decode("cp932"))
        ext_bytes = 0
        if ext:
            ext_bytes = ext + struct.unpack_from("<I", data, at + 192 + user + title + path_len +
                                                 photographer + place + memo + sum(keywords) +
                                                 8)[0]
        at += (192 + user + title + path_len + photographer + place + memo + sum(keywords) +
               ext_bytes + link)
    print(f"{count} items")
    if paths:
        print("first " + paths[0].rsplit("\\", 1)[-1])
    # The gallery's order is its sort's: the paths are compared as sets.
    for got in sorted(paths):
        ok = got.lower() in (w.lower() for w in expected)
        failed |= not ok
        print(f"{'ok' if ok else 'unexpected'} {got}")
    for want in expected:
        if want.lower() not in (p.lower() for p in paths):
            print(f"missing {want}")
            failed = True
    return 1 if failed or count != len(expected) else 0


# A tree view's selection: the label's background in the selection's colour, and the colour
# its text is drawn in there.
SELECTION_COLOURS = (("C0C0C0", "000000"), ("000080", "FFFFFF"))
FOLDER_ICON = "F0C850"


def selected_rows(part):
    """The label blocks painted in a selection colour, as (left, top, width, height): a row high
    (12 to 24 pixels), at least 16 wide, with text of the selection's text colour inside. An
    icon's grey or blue body has no such text and is no row."""
    rows = []
    for back, text in SELECTION_COLOURS:
        near = near_colour(part, back, 8)
        labels, _ = ndimage.label(near)
        for box in ndimage.find_objects(labels):
            h, w = box[0].stop - box[0].start, box[1].stop - box[1].start
            if 12 <= h <= 24 and w >= 16 and near_colour(part[box], text, 24).sum() >= 8:
                rows.append((box[1].start, box[0].start, w, h))
    return sorted(rows, key=lambda r: (r[1], r[0]))


def folder_icons(part):
    """The folder icons' faces as (left, top, width, height), top down."""
    labels, _ = ndimage.label(near_colour(part, FOLDER_ICON, 24))
    icons = []
    for box in ndimage.find_objects(labels):
        h, w = box[0].stop - box[0].start, box[1].stop - box[1].start
        if 6 <= h <= 20 and 8 <= w <= 20:
            icons.append((box[1].start, box[0].start, w, h))
    return sorted(icons, key=lambda i: (i[1], i[0]))


def selected(shot_path, left, top, right, bottom, nth):
    part = load(shot_path)[top:bottom, left:right]
    rows, icons = selected_rows(part), folder_icons(part)
    levels = sorted({icon[0] for icon in icons})
    deepest = [icon for icon in icons if levels and icon[0] == levels[-1]]
    print(f"{len(rows)} selected:", ", ".join(
        f"{x + left},{y + top} {w}x{h}" for x, y, w, h in rows))
    print(f"{len(deepest)} folder icons at the deepest level, x {levels[-1] + left if levels else '-'}")
    if len(deepest) < nth:
        print(f"no folder icon {nth} at that level")
        return 1
    want = deepest[nth - 1]
    failed = len(rows) != 1
    for x, y, w, h in rows:
        # The row's icon: left of the label, its face within the label's height.
        beside = y <= want[1] and want[1] + want[3] <= y + h and want[0] < x
        print(f"row at {x + left},{y + top}: {'the' if beside else 'not the'} row of folder "
              f"icon {nth} ({want[0] + left},{want[1] + top})")
        failed |= not beside
    return 1 if failed else 0


def idle(shot_path, gap=None):
    shot = load(shot_path)
    h, w = shot.shape[:2]
    # Inside the window's border (its outer lines are black too).
    bar = shot[max(h - 24, 0):h - 3, 4:w // 2]
    columns = np.nonzero((bar == 0).all(axis=2).any(axis=0))[0] + 4
    if columns.size == 0:
        print("no status text")
        return 1
    if gap is not None:
        apart = np.nonzero(np.diff(columns) > gap)[0]
        if apart.size:
            columns = columns[:apart[0] + 1]
    span = int(columns[-1] - columns[0] + 1)
    print(f"status text {span} pixels wide from x {int(columns[0])}")
    return 0 if span <= 40 else 1


def counts(shot_path, top, bottom, tolerance, colours):
    shot = load(shot_path)[max(top, 0):max(bottom, 0)]
    for hex_colour in colours:
        print(int(near_colour(shot, hex_colour, tolerance).sum()))
    return 0


def tree(root):
    for folder, dirs, files in os.walk(root):
        for name in sorted(dirs) + sorted(files):
            path = os.path.join(folder, name)
            st = os.lstat(path)
            kind = "d" if os.path.isdir(path) and not os.path.islink(path) else "f"
            size = 0 if kind == "d" else st.st_size
            mtime = 0 if kind == "d" else st.st_mtime_ns
            print(f"{kind}\t{size}\t{mtime}\t{path}")
    return 0


def read_tree(path):
    entries = {}
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        kind, size, mtime, name = line.rstrip("\n").split("\t", 3)
        entries[name] = (kind, size, mtime)
    return entries


def changes(before_path, after_path, allowed):
    before, after = read_tree(before_path), read_tree(after_path)
    allowed = [a.rstrip("/") + "/" for a in allowed]
    failed = False
    for name in sorted(set(before) | set(after)):
        if before.get(name) == after.get(name) or any(
                (name + "/").startswith(a) for a in allowed):
            continue
        what = "new" if name not in before else "gone" if name not in after else "changed"
        print(f"{what}: {name}")
        failed = True
    return 1 if failed else 0


def serve():
    """Checks read from the input, answered on the output, until the input ends."""
    requests, answers = sys.stdin.buffer, sys.stdout.buffer
    while True:
        line = requests.readline()
        if not line:
            return 0
        words = shlex.split(os.fsdecode(line.rstrip(b"\n")))
        target = None
        if len(words) >= 2 and words[-2] == ">":
            words, target = words[:-2], words[-1]
        text = io.StringIO()
        with contextlib.redirect_stdout(text), contextlib.redirect_stderr(text):
            try:
                status = run_script(words) if words[0].endswith(".py") else run(words)
            except SystemExit as e:
                status = e.code if isinstance(e.code, int) else 0 if e.code is None else 1
                if not isinstance(e.code, int) and e.code is not None:
                    print(e.code, file=sys.stderr)
            except Exception:
                import traceback
                traceback.print_exc()
                status = 1
        output = text.getvalue().encode("utf-8", "surrogateescape")
        if target is not None:
            with open(target, "wb") as f:
                f.write(output)
            output = b""
        answers.write(b"%d %d\n" % (status, len(output)) + output)
        answers.flush()


def run_script(words):
    """A script of this folder run as `python3 SCRIPT ARGS` runs it: 0 unless it exits."""
    import runpy
    saved = sys.argv
    sys.argv = [os.path.join(os.path.dirname(os.path.abspath(__file__)), words[0])] + words[1:]
    try:
        runpy.run_path(sys.argv[0], run_name="__main__")
    finally:
        sys.argv = saved
    return 0


def main():
    if sys.argv[1:] == ["serve"]:
        return serve()
    return run(sys.argv[1:])


def run(words):
    command, args = words[0], words[1:]
    if command in ("spot", "whole", "viewer", "button", "selected", "idle", "counts"):
        load_picture_modules()
    if command == "spot":
        return spot(args[0], args[1], int(args[2]), int(args[3]))
    if command == "whole":
        return whole(int(args[0]), int(args[1]), args[2].split(","), args[3:])
    if command == "viewer":
        return viewer(*args)
    if command == "button":
        return button(args[0], int(args[1]))
    if command == "album":
        return album(args[0], args[1:])
    if command == "selected":
        return selected(args[0], *(int(v) for v in args[1:6]))
    if command == "idle":
        return idle(args[0], int(args[1]) if len(args) > 1 else None)
    if command == "counts":
        return counts(args[0], int(args[1]), int(args[2]), int(args[3]), args[4:])
    if command == "tree":
        return tree(args[0])
    if command == "changes":
        return changes(args[0], args[1], args[2:])
    return 2


if __name__ == "__main__":
    sys.exit(main())
