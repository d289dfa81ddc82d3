"""Finds each picture's thumbnail in a screenshot of the gallery.

gallery_cells.py SCREENSHOT WIDTH HEIGHT RRGGBB... prints one line per colour and exits 1 when
a colour is not shown exactly once as a block of WIDTH x HEIGHT (+-1) crossed by a dark
diagonal from its top left to its bottom right.
"""
import sys

import walk_checks

walk_checks.load_picture_modules()
np = walk_checks.np
shot = walk_checks.load(sys.argv[1])
want_w, want_h = int(sys.argv[2]), int(sys.argv[3])
failed = False
for hex_colour in sys.argv[4:]:
    colour = walk_checks.colour_of(hex_colour)
    near = walk_checks.near_colour(shot, hex_colour, 24)  # JPEG's flat areas ring a little
    # The thin diagonal splits the block in two: closed over before the blocks are counted.
    labels, count = walk_checks.closed_labels(near)
    sizes = walk_checks.ndimage.sum(labels > 0, labels, range(1, count + 1))
    blocks = [i + 1 for i, s in enumerate(sizes) if s >= want_w * want_h // 3]
    if len(blocks) != 1:
        print(f"{hex_colour}: {len(blocks)} blocks")
        failed = True
        continue
    ys, xs = np.nonzero(labels == blocks[0])
    x0, y0, w, h = xs.min(), ys.min(), xs.max() - xs.min() + 1, ys.max() - ys.min() + 1
    # The diagonal: along it each spot has a pixel darker than the colour by a third.
    brightness = colour.sum()
    diagonal = all(
        shot[int(y0 + t * (h - 1)) - 1:int(y0 + t * (h - 1)) + 2,
             int(x0 + t * (w - 1)) - 1:int(x0 + t * (w - 1)) + 2].astype(int).sum(axis=2).min()
        < brightness * 2 / 3 for t in np.linspace(0.15, 0.85, 8))
    ok = abs(w - want_w) <= 1 and abs(h - want_h) <= 1 and diagonal
    print(f"{hex_colour}: {w}x{h} at {x0},{y0} diagonal {diagonal}")
    failed |= not ok
sys.exit(1 if failed else 0)
