#!/usr/bin/env python3
"""Makes the effect library's two fixed pictures, deterministically (numpy only):

  eft_mask1.bmp    the art frame's brush-stroke mask: an 8-bit grey BMP of 335 x 237
                   (stride 336, 2834 pixels per metre, table (i, i, i, 0)), 0 outside the
                   stroke, 255 inside, edge greys 16, 52, 73, 145, 204, 227; the stroke lies
                   within screen rows 13-215 and columns 20-314 (row 40 spans 32-300, row 180
                   20-294) and covers 59 % of the picture. The file header states 80712 bytes:
                   header, table and rows (80710) and two bytes of padding.
  canvas_tile.bin  the canvas grain: 128 x 128 signed bytes, row by row, -75 ... 75, mean
                   about -0.07, standard deviation about 28.8, with fixed first entries of
                   rows 0 and 1 and column 0.

Run from this folder: python3 make_assets.py
"""
import struct

import numpy as np

W, H = 335, 237
GREYS = [16, 52, 73, 145, 204, 227]


def stroke_edges(rng):
    rows = np.arange(13, 216)
    t = (rows - 13) / 202.0
    left = 27 + 5 * np.sin(2 * np.pi * (1.3 * t + 0.2)) + rng.normal(0, 1.2, rows.size)
    right = 304 + 6 * np.sin(2 * np.pi * (0.9 * t + 0.6)) + rng.normal(0, 1.2, rows.size)
    # The bristles fray at the top and the bottom of the stroke.
    top = np.clip((40 - rows) / 27.0, 0, 1)
    bottom = np.clip((rows - 190) / 25.0, 0, 1)
    left += 90 * top ** 1.5 + 70 * bottom ** 1.5 + rng.integers(0, 18, rows.size) * (top + bottom)
    right -= 60 * top ** 1.5 + 95 * bottom ** 1.5 + rng.integers(0, 18, rows.size) * (top + bottom)
    left = np.clip(np.round(left), 21, 200).astype(int)
    right = np.clip(np.round(right), 130, 313).astype(int)
    edges = dict(zip(rows.tolist(), zip(left.tolist(), right.tolist())))
    edges[40] = (32, 300)
    edges[180] = (20, 294)
    edges[100] = (edges[100][0], 314)
    return edges


def make_mask():
    rng = np.random.default_rng(1028)
    edges = stroke_edges(rng)
    img = np.zeros((H, W), np.uint8)  # screen rows, top first
    for y, (l, r) in edges.items():
        img[y, l:r + 1] = 255
    # Dry-brush streaks: short gaps inside the stroke until it covers 59 % of the picture.
    target = round(0.59 * W * H)
    while np.count_nonzero(img) > target:
        y = int(rng.integers(14, 215))
        if y in (40, 180, 100):
            continue
        l, r = edges[y]
        x = int(rng.integers(l + 8, r - 8))
        n = int(rng.integers(3, 25))
        img[y, x:min(x + n, r - 4)] = 0
    # Soft edges: some stroke ends take an edge grey.
    for y, (l, r) in edges.items():
        if rng.random() < 0.6:
            img[y, l] = GREYS[int(rng.integers(0, 6))]
        if rng.random() < 0.6:
            img[y, r] = GREYS[int(rng.integers(0, 6))]
    for i, g in enumerate(GREYS):  # every grey appears at least once
        img[60 + i, edges[60 + i][0]] = g
    return img


def write_bmp(path, img):
    stride = (W + 3) & ~3
    rows = bytearray()
    for y in range(H - 1, -1, -1):  # bottom-up
        rows += img[y].tobytes() + bytes(stride - W)
    table = b''.join(bytes((i, i, i, 0)) for i in range(256))
    info = struct.pack('<IiiHHIIiiII', 40, W, H, 1, 8, 0, len(rows), 2834, 2834, 0, 0)
    data = info + table + rows
    head = b'BM' + struct.pack('<IHHI', 80712, 0, 0, 14 + 40 + 1024)
    body = head + data
    assert len(body) == 80710
    with open(path, 'wb') as f:
        f.write(body + bytes(2))


def make_tile():
    rng = np.random.default_rng(25)
    z = rng.normal(0, 1, (128, 128))
    z = 0.7 * z + 0.3 * np.roll(z, 1, axis=1)  # a little horizontal thread
    z /= z.std()
    pinned = {}
    for c, v in enumerate([0, 5, -3, -13, 13, 10, -11, 6]):
        pinned[(0, c)] = v
    for c, v in enumerate([-10, -5, -24, -47, -9, -7, -39, -3]):
        pinned[(1, c)] = v
    for r, v in enumerate([0, -10, -4, -28, 22, 33, -16, -15]):
        pinned[(r, 0)] = v
    scale = 28.8
    for _ in range(50):
        t = np.clip(np.round(z * scale), -75, 75).astype(int)
        scale *= 28.8 / t.std()
    t = np.clip(np.round(z * scale), -75, 75).astype(int)
    for (r, c), v in pinned.items():
        t[r, c] = v
    t[64, 64], t[100, 30] = 75, -75
    fixed = set(pinned) | {(64, 64), (100, 30)}
    want = round(-0.07 * t.size)
    while t.sum() != want:
        r, c = (int(v) for v in rng.integers(0, 128, 2))
        if (r, c) in fixed:
            continue
        step = 1 if t.sum() < want else -1
        if -75 < t[r, c] + step < 75:
            t[r, c] += step
    return t.astype(np.int8)


if __name__ == '__main__':
    mask = make_mask()
    write_bmp('eft_mask1.bmp', mask)
    tile = make_tile()
    tile.tofile('canvas_tile.bin')
    nz = np.nonzero(mask)
    print('mask rows %d-%d, columns %d-%d, coverage %.4f, values %s' %
          (nz[0].min(), nz[0].max(), nz[1].min(), nz[1].max(),
           np.count_nonzero(mask) / mask.size, sorted(set(mask.ravel().tolist()))))
    print('tile min %d max %d mean %.4f std %.3f' %
          (tile.min(), tile.max(), tile.mean(), tile.std()))
