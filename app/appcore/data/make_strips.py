#!/usr/bin/env python3
"""The application core's toolbar and menu pictures, drawn from the Tango icons.

  make_strips.py <output header> [<Tango folder>]

Writes the icon groups 1-4 (pictures of 16, 32 and 48 pixels, 16 colours with a mask: the
picture, a folder, an album and a movie) and the bitmap strips 1000 (15 pictures), 1004 (12), 2000 (47), 2002 (29) and 2004 (20) as
packed DIBs: 16 x 16 pictures side by side, 4 bits per pixel with the 16 VGA colours, light
grey (0xC0C0C0, the image lists' mask colour) where the icon is transparent. Each picture is
the Tango icon (Debian's tango-icon-theme, public domain) a person knows for its command,
quantised to those colours; where Tango has none (zoom, flips, cell selection, the display
filters) the picture is drawn here from Tango icons or plain shapes.
"""
import os
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageOps

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '../../../cmake'))
import tango_icons  # noqa: E402

SIDE = 16
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
MASK = 7  # light grey: transparent in the image lists
TANGO = '/usr/share/icons/Tango'


def icon(name):
    """The 16-pixel Tango icon `name` (RGBA), from whichever category folder holds it."""
    base = os.path.join(TANGO, '16x16')
    for folder in sorted(os.listdir(base)):
        path = os.path.join(base, folder, name + '.png')
        if os.path.exists(path):
            return Image.open(path).convert('RGBA')
    raise SystemExit(f'no Tango icon {name!r} in {base} (Debian package tango-icon-theme)')


def blank():
    return Image.new('RGBA', (SIDE, SIDE), (0, 0, 0, 0))


def overlay(name, mark):
    """An icon with a small mark in its lower right corner: '+', '-' or a second icon."""
    picture = icon(name)
    draw = ImageDraw.Draw(picture)
    if mark in ('+', '-'):
        draw.rectangle((8, 8, 15, 15), fill=(255, 255, 255, 255), outline=(0, 0, 0, 255))
        draw.line((10, 11.5, 13, 11.5), fill=(0, 0, 0, 255), width=2)
        if mark == '+':
            draw.line((11.5, 10, 11.5, 13), fill=(0, 0, 0, 255), width=2)
    else:
        small = icon(mark).resize((9, 9), Image.LANCZOS)
        picture.alpha_composite(small, (7, 7))
    return picture


def flipped(name, how):
    return icon(name).transpose(how)


def grid(mark):
    """A 3 x 3 grid of cells with one cell, row or column marked."""
    picture = blank()
    draw = ImageDraw.Draw(picture)
    draw.rectangle((1, 1, 14, 14), fill=(255, 255, 255, 255))
    cells = {'cell': [(1, 1)], 'row': [(0, 1), (1, 1), (2, 1)], 'column': [(1, 0), (1, 1), (1, 2)]}
    for cx, cy in cells[mark]:
        draw.rectangle((1 + 4 * cx + cx, 1 + 4 * cy + cy, 5 + 4 * cx + cx, 5 + 4 * cy + cy),
                       fill=(0, 0, 255, 255))
    for k in (1, 6, 10, 14):
        draw.line((1, k, 14, k), fill=(0, 0, 0, 255))
        draw.line((k, 1, k, 14), fill=(0, 0, 0, 255))
    return picture


def mirror(horizontal):
    """Two triangles facing each other across a dashed axis."""
    picture = blank()
    draw = ImageDraw.Draw(picture)
    shapes = [[(7, 2), (7, 13), (1, 13)], [(9, 2), (9, 13), (15, 13)]]
    for i, shape in enumerate(shapes):
        points = shape if horizontal else [(y, x) for x, y in shape]
        draw.polygon(points, fill=(0, 0, 128, 255) if i == 0 else (255, 255, 255, 255),
                     outline=(0, 0, 0, 255))
    for k in range(0, 16, 3):
        draw.point((8, k) if horizontal else (k, 8), fill=(128, 0, 0, 255))
    return picture


def windows(arrangement):
    """Two small windows, overlapping, one above the other or side by side."""
    picture = blank()
    draw = ImageDraw.Draw(picture)
    boxes = {'cascade': [(1, 1, 10, 9), (5, 6, 14, 14)],
             'stacked': [(1, 1, 14, 7), (1, 8, 14, 14)],
             'side': [(1, 1, 7, 14), (8, 1, 14, 14)]}[arrangement]
    for left, top, right, bottom in boxes:
        draw.rectangle((left, top, right, bottom), fill=(255, 255, 255, 255),
                       outline=(0, 0, 0, 255))
        draw.rectangle((left + 1, top + 1, right - 1, top + 2), fill=(0, 0, 128, 255))
    return picture


def letters(text):
    picture = blank()
    draw = ImageDraw.Draw(picture)
    draw.text((1, 2), text, fill=(0, 0, 0, 255))
    arrow = icon('go-down').resize((8, 12), Image.LANCZOS)
    picture.alpha_composite(arrow, (8, 3))
    return picture


# ---- the display filters' pictures: a small landscape through each filter ----
def landscape():
    picture = Image.new('RGB', (SIDE, SIDE))
    draw = ImageDraw.Draw(picture)
    draw.rectangle((0, 0, 15, 9), fill=(90, 160, 230))
    draw.ellipse((10, 1, 14, 5), fill=(255, 220, 60))
    draw.polygon([(0, 12), (5, 5), (10, 12)], fill=(60, 130, 60))
    draw.polygon([(6, 12), (11, 7), (15, 11), (15, 12)], fill=(40, 100, 40))
    draw.rectangle((0, 12, 15, 15), fill=(160, 110, 60))
    return picture


def tinted(picture, dark, light):
    grey = ImageOps.grayscale(picture)
    return ImageOps.colorize(grey, dark, light).convert('RGBA')


def filter_picture(kind):
    scene = landscape()
    tones = {'mono': ((0, 0, 0), (255, 255, 255)), 'cold': ((0, 0, 60), (200, 230, 255)),
             'warm': ((60, 20, 0), (255, 235, 200)), 'sepia': ((50, 25, 0), (240, 210, 150)),
             'red': ((60, 0, 0), (255, 120, 120)), 'green': ((0, 60, 0), (120, 255, 120)),
             'blue': ((0, 0, 80), (120, 120, 255)), 'cyan': ((0, 60, 60), (120, 255, 255)),
             'magenta': ((60, 0, 60), (255, 120, 255)), 'yellow': ((60, 60, 0), (255, 255, 120))}
    if kind == 'none':
        return scene.convert('RGBA')
    if kind in tones:
        return tinted(scene, *tones[kind])
    if kind.startswith('art'):
        posterised = ImageOps.posterize(scene, 1)
        palette = {'art-punk': ((255, 0, 255), (0, 255, 0)), 'art-metal': ((40, 40, 60),
                                                                           (220, 220, 255)),
                   'art-earth': ((90, 50, 10), (220, 180, 90))}[kind]
        return tinted(posterised, *palette)
    if kind.startswith('emboss'):
        relief = ImageOps.grayscale(scene).filter(ImageFilter.EMBOSS)
        colour = {'emboss': ((0, 0, 0), (255, 255, 255)), 'emboss-gold': ((90, 60, 0),
                                                                          (255, 230, 80)),
                  'emboss-silver': ((70, 70, 80), (240, 240, 250)),
                  'emboss-copper': ((80, 30, 10), (240, 150, 90))}[kind]
        return ImageOps.colorize(relief, *colour).convert('RGBA')
    if kind.startswith('canvas'):
        weave = Image.new('L', (SIDE, SIDE))
        step = 2 if kind == 'canvas-smooth' else 3
        weave.putdata([200 if (x // step + y // step) % 2 else 120
                       for y in range(SIDE) for x in range(SIDE)])
        return ImageChops.multiply(scene, Image.merge('RGB', (weave,) * 3)).convert('RGBA')
    raise ValueError(kind)


# ---- the strips: one entry per picture, in strip order ----
STANDARD = ['edit-cut', 'edit-copy', 'edit-paste', 'edit-undo', 'edit-redo', 'edit-delete',
            'document-new', 'document-open', 'document-save', 'document-print-preview',
            'document-properties', 'help-browser', 'edit-find', 'edit-find-replace',
            'document-print']

# Strip 2000: the album frames' and the overview's commands (menu pictures and toolbars).
COMMANDS = [
    'window-new',                     # 0 new window
    'document-open',                  # 1 open an album
    'document-save',                  # 2 save
    'system-log-out',                 # 3 save all and end
    'edit-clear',                     # 4 empty the album
    'edit-find',                      # 5 find
    lambda: overlay('edit-find', 'go-previous'),  # 6 find backwards
    lambda: overlay('edit-find', 'go-next'),      # 7 find forwards
    'edit-delete',                    # 8 delete
    lambda: windows('cascade'),       # 9 cascade
    lambda: windows('stacked'),       # 10 one above the other
    lambda: windows('side'),          # 11 side by side
    'go-next',                        # 12 next window
    'go-previous',                    # 13 previous window
    'system-file-manager',            # 14 explorer
    lambda: overlay('image-x-generic', 'view-refresh'),  # 15 renew the thumbnails
    'edit-select-all',                # 16 select all
    'camera-photo',                   # 17 thumbnails from a digital camera's files
    'process-stop',                   # 18 close the album
    lambda: overlay('process-stop', 'process-stop'),  # 19 close all
    lambda: overlay('image-x-generic', '+'),  # 20 add thumbnails
    'x-office-presentation',          # 21 slide show
    'x-office-address-book',          # 22 album shelf
    'image-x-generic',                # 23 thumbnail viewer
    'go-previous',                    # 24 previous page
    'go-next',                        # 25 next page
    'media-seek-backward',            # 26 three pages back
    'media-seek-forward',             # 27 three pages on
    'go-first',                       # 28 first page
    'go-last',                        # 29 last page
    'system-search',                  # 30 find files
    'dialog-information',             # 31 version
    'camera',                         # 32 input from a scanner or camera
    'image-x-generic',                # 33
    'view-refresh',                   # 34 refresh
    'preferences-desktop-wallpaper',  # 35 desktop wallpaper
    'emblem-photos',                  # 36 image viewer
    'system-lock-screen',             # 37 demonstration lock
    'preferences-system',             # 38 settings
    'video-display',                  # 39 slide image viewer
    lambda: grid('cell'),             # 40 select by cell
    lambda: grid('row'),              # 41 select by row
    lambda: grid('column'),           # 42 select by column
    lambda: overlay('document-save', 'process-stop'),  # 43 save and close
    'folder',                         # 44 the picture explorer
    'image-x-generic',                # 45
    lambda: overlay('mail-attachment', 'go-down'),  # 46 extract the watermark
]

# Strip 2002: the viewers' commands.
VIEWER = [
    'input-mouse',                    # 0 scroll by dragging
    lambda: overlay('edit-find', '+'),  # 1 zoom in where clicked
    lambda: overlay('edit-find', '-'),  # 2 zoom out where clicked
    'edit-select-all',                # 3 select a region
    'go-previous',                    # 4 left / previous picture
    'go-next',                        # 5 right / next picture
    'go-up',                          # 6 a screen up / jump back
    'go-down',                        # 7 a screen down / jump on
    'go-top',                         # 8 the start / first picture
    'go-bottom',                      # 9 the end / last picture
    'edit-find',                      # 10 zoom by clicking
    'preferences-system',             # 11 viewer settings
    'document-save-as',               # 12 save as
    lambda: windows('cascade'),       # 13 cascade
    lambda: windows('stacked'),       # 14 one above the other
    lambda: windows('side'),          # 15 side by side
    lambda: overlay('process-stop', 'process-stop'),  # 16 close all
    lambda: flipped('view-refresh', Image.FLIP_LEFT_RIGHT),  # 17 turn left
    'view-refresh',                   # 18 turn right
    lambda: mirror(True),             # 19 mirror left to right
    lambda: mirror(False),            # 20 mirror top to bottom
    lambda: overlay('mail-attachment', '+'),  # 21 embed a watermark
    lambda: overlay('mail-attachment', 'go-down'),  # 22 extract the watermark
    'document-open',                  # 23 open
    'edit-cut',                       # 24 crop
    'view-fullscreen',                # 25 picture size
    'process-stop',                   # 26 close
    'window-new',                     # 27 new window
    'dialog-information',             # 28 version
]

# Strip 1004: the overview's sort and view pictures.
OVERVIEW = [
    'image-x-generic', 'image-x-generic', 'image-x-generic', 'image-x-generic',
    lambda: letters('A'),             # 4 sort by name
    'drive-harddisk',                 # 5 sort by size
    'x-office-calendar',              # 6 sort by date
    'package-x-generic',              # 7 sort by type
    'image-x-generic', 'image-x-generic', 'image-x-generic', 'image-x-generic',
]

FILTERS = ['none', 'mono', 'cold', 'warm', 'sepia', 'red', 'green', 'blue', 'cyan', 'magenta',
           'yellow', 'art-punk', 'art-metal', 'art-earth', 'emboss', 'emboss-gold',
           'emboss-silver', 'emboss-copper', 'canvas-smooth', 'canvas-rough']

STRIPS = {1000: STANDARD, 1004: OVERVIEW, 2000: COMMANDS, 2002: VIEWER,
          2004: [lambda k=k: filter_picture(k) for k in FILTERS]}
COUNTS = {1000: 15, 1004: 12, 2000: 47, 2002: 29, 2004: 20}


def picture_of(entry):
    picture = entry() if callable(entry) else icon(entry)
    if picture.size != (SIDE, SIDE):
        picture = picture.resize((SIDE, SIDE), Image.LANCZOS)
    return picture


def nearest(rgb):
    """The nearest VGA colour other than the mask colour."""
    best, index = None, 0
    for i, c in enumerate(VGA):
        if i == MASK:
            continue
        d = (2 * (rgb[0] - c[0]) ** 2 + 4 * (rgb[1] - c[1]) ** 2 + 3 * (rgb[2] - c[2]) ** 2)
        if best is None or d < best:
            best, index = d, i
    return index


def dithered(picture):
    """Colour indexes of an opaque picture (a photograph), Floyd-Steinberg dithered over the VGA
    colours other than the mask colour."""
    palette = Image.new('P', (1, 1))
    colours = [c if i != MASK else VGA[8] for i, c in enumerate(VGA)]
    palette.putpalette([v for c in colours for v in c] + [0] * (768 - 48))
    indexes = picture.convert('RGB').quantize(palette=palette, dither=Image.Dither.FLOYDSTEINBERG)
    # (index 7 stands in for grey, and the palette's unused entries are black)
    pick = lambda i: VGA.index(VGA[8]) if i == MASK else i if i < len(VGA) else 0
    return [[pick(indexes.getpixel((x, y))) for x in range(SIDE)] for y in range(SIDE)]


def quantised(picture):
    """Colour indexes, rows from the top; transparent pixels get the mask colour."""
    rows = []
    for y in range(SIDE):
        row = []
        for x in range(SIDE):
            r, g, b, a = picture.getpixel((x, y))
            if a < 128:
                row.append(MASK)
            else:  # over white where half transparent, as the pictures appear on a light bar
                k = a / 255
                row.append(nearest((r * k + 255 * (1 - k), g * k + 255 * (1 - k),
                                    b * k + 255 * (1 - k))))
        rows.append(row)
    return rows


def dib(pictures):
    width = SIDE * len(pictures)
    stride = (width * 4 + 31) // 32 * 4
    header = bytearray(40)
    header[0:4] = (40).to_bytes(4, 'little')
    header[4:8] = width.to_bytes(4, 'little')
    header[8:12] = SIDE.to_bytes(4, 'little')
    header[12:14] = (1).to_bytes(2, 'little')
    header[14:16] = (4).to_bytes(2, 'little')
    header[20:24] = (stride * SIDE).to_bytes(4, 'little')
    colours = b''.join(bytes((b, g, r, 0)) for r, g, b in VGA)
    bits = bytearray()
    for y in range(SIDE - 1, -1, -1):  # bottom-up
        line = bytearray(stride)
        for x in range(width):
            index = pictures[x // SIDE][y][x % SIDE]
            line[x // 2] |= index if x % 2 else index << 4
        bits += line
    return bytes(header) + colours + bytes(bits)


# The icon groups' pictures: Tango's (folder, name).
ICON_GROUPS = {1: ('mimetypes', 'image-x-generic'), 2: ('places', 'folder'),
               3: ('mimetypes', 'x-office-address-book'), 4: ('mimetypes', 'video-x-generic')}


def main():
    global TANGO
    out = sys.argv[1]
    if len(sys.argv) > 2:
        TANGO = sys.argv[2]
    lines = ['// Made by app/appcore/data/make_strips.py from the Tango icons: do not edit.',
             '#pragma once', '']
    tango_icons.TANGO = TANGO
    for group, (folder, name) in ICON_GROUPS.items():
        for side in (16, 32, 48):
            data = tango_icons.icon_image(tango_icons.tango(side, folder, name))
            lines.append(tango_icons.c_array(f'kIcon{group}_{side}', data))
    for number, entries in STRIPS.items():
        assert len(entries) == COUNTS[number], number
        convert = dithered if number == 2004 else quantised
        data = dib([convert(picture_of(e)) for e in entries])
        lines.append(f'constexpr unsigned char kStrip{number}[{len(data)}] = {{')
        for i in range(0, len(data), 24):
            lines.append('    ' + ', '.join(str(b) for b in data[i:i + 24]) + ',')
        lines.append('};')
    text = '\n'.join(lines) + '\n'
    if not os.path.exists(out) or open(out).read() != text:
        with open(out, 'w') as f:
            f.write(text)


if __name__ == '__main__':
    main()
