"""Finds each picture's thumbnail in a screenshot of the gallery.

gallery_cells.py SCREENSHOT WIDTH HEIGHT RRGGBB... prints one line per colour and exits 1 when
a colour is not shown exactly once as a block of WIDTH x HEIGHT (+-1) crossed by a dark
diagonal from its top left to its bottom right.
"""
import sys

import numpy as np
from PIL import Image
from scipy import ndimage

shot = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
want_w, want_h = int(sys.argv[2]), int(sys.argv[3])
failed = False
for hex_colour in sys.argv[4:]:
    colour = np.array([int(hex_colour[i:i + 2], 16) for i in (0, 2, 4)])
    near = np.abs(shot - colour).max(axis=2) <= 24  # JPEG's flat areas ring a little
    # The thin diagonal splits the block in two: closed over before the blocks are counted.
    labels, count = ndimage.label(ndimage.binary_closing(near, np.ones((5, 5))))
    sizes = ndimage.sum(labels > 0, labels, range(1, count + 1))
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
             int(x0 + t * (w - 1)) - 1:int(x0 + t * (w - 1)) + 2].sum(axis=2).min()
        < brightness * 2 / 3 for t in np.linspace(0.15, 0.85, 8))
    ok = abs(w - want_w) <= 1 and abs(h - want_h) <= 1 and diagonal
    print(f"{hex_colour}: {w}x{h} at {x0},{y0} diagonal {diagonal}")
    failed |= not ok
sys.exit(1 if failed else 0)
