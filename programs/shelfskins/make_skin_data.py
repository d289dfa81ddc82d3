#!/usr/bin/env python3
"""The resources of one design set of the album shelf, as a C++ source of resource tables.

  make_skin_data.py <set> <out .cpp> <work folder> <design album writer>

Every picture id of the panel (GIF, drawn with ImageMagick), the layout strings, the album
"OVERVIEWDESIGN" (written by the suite's own album writer), "SAMPLEIMAGE" (JPEG) and
"SPLASHIMAGE" (GIF). Each button face is a raised button of a colour of its own carrying its
Japanese label in the suite's font (IPA Gothic), over a shelf-wood background; the balloon
captions say what the buttons do.
"""
import os
import subprocess
import sys

from PIL import Image, ImageDraw, ImageFont

FONT = '/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf'  # fonts-ipafont-gothic
# What each button says on its face, and what its balloon title says.
LABELS = {1: 'アルバムを開く', 2: 'アルバムを開く', 3: '画像ファイルを追加', 4: 'デジカメから追加',
          5: 'スライドショー', 6: 'スクリーンセーバー', 7: 'サムネイル形式', 8: 'アルバム形式',
          41: '環境設定', 42: '終了'}
CAPTIONS = {1: '選んだアルバムを開きます', 3: '画像をアルバムに追加します',
            4: 'デジカメの画像を追加します', 5: 'スライドショーを見ます',
            6: 'スクリーンセーバーを作ります', 7: 'サムネイル形式で開きます',
            8: 'アルバム形式で開きます', 16: 'アルバムダナ', 41: '環境を設定します',
            42: 'すべて閉じて終了します'}

# Buttons of the panel: id -> (x, y, width, height) in the large set's 800 x 370 design.
BUTTONS = {
    1: (160, 40, 432, 48),
    3: (60, 130, 200, 60),
    4: (300, 130, 200, 60),
    5: (60, 220, 200, 60),
    6: (300, 220, 200, 60),
    7: (560, 130, 180, 60),
    8: (560, 220, 180, 60),
    41: (684, 20, 96, 28),
    42: (684, 310, 96, 40),
}
TITLE_SIZE = {0x1000: (240, 60), 0x1010: (240, 60), 0x1020: (160, 50)}
CAPTION_SIZE = {0x1000: (160, 24), 0x1010: (160, 24), 0x1020: (110, 20)}
TITLE_POINT = {1: (492, -24), 2: (492, -24), 3: (200, 90), 4: (440, 90), 5: (200, 180), 6: (440, 180),
               7: (540, 80), 8: (540, 170), 16: (20, 300), 41: (520, 20), 42: (520, 300)}
CAPTION_POINT = {0x1000: (38, 26), 0x1010: (40, 18), 0x1020: (25, 15)}

SETS = {
    # name: (design width, height, scale, y shift, palette seed)
    'shelfskinlarge': (800, 370, 1.0, 0, 0),
    'shelfskinsmall': (512, 237, 0.64, 0, 0),
    'shelfskinalt': (800, 395, 1.0, 25, 97),
}


def title_of(button):
    return (button & 0xF0) + 0x1000


def colour(ident, seed):
    """A colour of its own for each picture id (GIF keeps it exactly)."""
    h = (ident * 2654435761 + seed * 40503) & 0xFFFFFFFF
    return '#%02x%02x%02x' % (64 + (h >> 24) % 180, 64 + (h >> 16) % 180, 64 + (h >> 8) % 180)


def layout(name):
    width, height, scale, shift, seed = SETS[name]

    def s(v):
        return int(round(v * scale))

    rects, points, pictures = {}, {}, {}

    def face(ident, x, y, w, h):
        pictures[ident] = ('face', w, h)
        points[ident] = (x, y)

    rects[16] = (0, 0, width, height)
    pictures[16] = ('back', width, height)
    for b, (x, y, w, h) in BUTTONS.items():
        x, y, w, h = s(x), s(y + shift), s(w), s(h)
        rects[b] = (x, y, x + w, y + h)
        face(b, x, y, w, h)
        face(b + 0x100, x, y, w, h)
        if b in (5, 6, 7, 8):
            rects[b + 0x400] = (x, y, x + w, y + h)
            face(b + 0x400, x, y, w, h)
            face(b + 0x500, x, y, w, h)
        if b == 1:
            rects[2] = rects[1]
            face(2, x, y, w, h)
            face(0x102, x, y, w, h)
        if b in (41, 42):
            rects[0x4000 + b] = rects[b]  # hit areas of their own
    for t, (w, h) in TITLE_SIZE.items():
        pictures[t] = ('title', s(w), s(h))
        pictures[t + 0x200] = ('mask', s(w), s(h))
    for ident, (x, y) in TITLE_POINT.items():
        points[ident + 0x1000] = (s(x), s(y + shift))
        t = title_of(ident)
        cw, ch = CAPTION_SIZE[t]
        pictures[ident + 0x800] = ('face', s(cw), s(ch))
        points[ident + 0x800] = (s(CAPTION_POINT[t][0]), s(CAPTION_POINT[t][1]))
    return rects, points, pictures, seed


def strings(rects, points):
    table = {}
    for ident, (x, y) in points.items():
        table[ident] = '%d,%d' % (x, y)
    for ident, r in rects.items():
        if ident >= 0x4000:
            table[ident] = '%d,%d,%d,%d' % r
        else:
            table[ident] = '%d, %d, %d, %d' % r if ident in (7, 8) else '%d,%d,%d,%d' % r
    return table


def rgb(text):
    return tuple(int(text[i:i + 2], 16) for i in (1, 3, 5))


def shade(c, k):
    """The colour c lighter (k > 0) or darker (k < 0) by the fraction k."""
    return tuple(int(v + (255 - v) * k) if k > 0 else int(v * (1 + k)) for v in c)


def fitted_font(text, w, h):
    """The largest IPA Gothic size at which the text fits w x h with a margin."""
    size = max(8, int(h * 0.5))
    while size > 7:
        font = ImageFont.truetype(FONT, size)
        left, top, right, bottom = font.getbbox(text)
        if right - left <= w - 10 and bottom - top <= h - 6:
            return font
        size -= 1
    return ImageFont.truetype(FONT, 7)


def centred_text(draw, text, w, h, fill):
    font = fitted_font(text, w, h)
    left, top, right, bottom = font.getbbox(text)
    draw.text(((w - (right - left)) / 2 - left, (h - (bottom - top)) / 2 - top), text,
              font=font, fill=fill)


def face_picture(ident, w, h, fill):
    """A raised button of its own colour with its label; off faces have a greyed label."""
    button = ident & 0xFF
    base = rgb(fill)
    picture = Image.new('RGB', (w, h), base)
    draw = ImageDraw.Draw(picture)
    for k in range(2):  # the bevel: light above and left, dark below and right
        draw.line((k, k, w - 1 - k, k), fill=shade(base, 0.45))
        draw.line((k, k, k, h - 1 - k), fill=shade(base, 0.45))
        draw.line((k, h - 1 - k, w - 1 - k, h - 1 - k), fill=shade(base, -0.45))
        draw.line((w - 1 - k, k, w - 1 - k, h - 1 - k), fill=shade(base, -0.45))
    draw.rectangle((0, 0, w - 1, h - 1), outline=(0, 0, 0))
    if ident >= 0x800:  # a balloon caption
        picture = Image.new('RGB', (w, h), (255, 250, 220))
        centred_text(ImageDraw.Draw(picture), CAPTIONS.get(button, ''), w, h, (40, 30, 20))
        return picture
    light = 0.299 * base[0] + 0.587 * base[1] + 0.114 * base[2] < 140
    ink = (255, 255, 255) if light else (0, 0, 0)
    if ident & 0x400:
        ink = shade(base, 0.35) if light else shade(base, -0.35)
    centred_text(draw, LABELS.get(button, ''), w, h, ink)
    return picture


def back_picture(w, h):
    """The shelf: warm wood grain in bands with a lighter board at the bottom."""
    picture = Image.new('RGB', (w, h))
    draw = ImageDraw.Draw(picture)
    for y in range(h):
        grain = (y * 7919) % 11 - 5
        v = 0.55 + 0.25 * y / h
        draw.line((0, y, w - 1, y), fill=(int(190 * v) + grain, int(140 * v) + grain,
                                           int(90 * v) + grain))
    for y in range(0, h, max(8, h // 6)):
        draw.line((0, y, w - 1, y), fill=(110, 70, 40))
    draw.rectangle((6, 6, w - 7, h - 7), outline=(90, 55, 30), width=3)
    return picture


def draw(kind, w, h, fill, path, ident=0):
    if kind in ('face', 'back'):
        png = path + '.png'
        (face_picture(ident, w, h, fill) if kind == 'face' else back_picture(w, h)).save(png)
        subprocess.run(['convert', png, '+dither', '-colors', '256', 'GIF:' + path], check=True)
        os.remove(png)
        return
    args = ['convert', '-size', '%dx%d' % (w, h), 'xc:' + fill]
    if kind == 'title':
        args = ['convert', '-size', '%dx%d' % (w, h), 'xc:#fffadc']
    elif kind == 'mask':
        args = ['convert', '-size', '%dx%d' % (w, h), 'xc:black', '-fill', 'white', '-draw',
                'roundrectangle 0,0 %d,%d 12,12' % (w - 1, h - 1)]
    args += ['+dither', '-colors', '256', 'GIF:' + path]
    subprocess.run(args, check=True)


def c_bytes(data):
    lines = []
    for i in range(0, len(data), 24):
        lines.append('    ' + ','.join(str(b) for b in data[i:i + 24]) + ',')
    return '\n'.join(lines)


def c_text(text):
    return '"' + text.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main():
    name, out, work, writer = sys.argv[1:5]
    os.makedirs(work, exist_ok=True)
    rects, points, pictures, seed = layout(name)
    resources = []
    for ident in sorted(pictures):
        kind, w, h = pictures[ident]
        path = os.path.join(work, '%s_%04x.gif' % (name, ident))
        draw(kind, w, h, colour(ident, seed), path, ident)
        resources.append(('MAKEINTRESOURCE(%d)' % ident, path))
    width, height = rects[16][2], rects[16][3]
    sample = os.path.join(work, name + '_sample.jpg')
    splash = os.path.join(work, name + '_splash.gif')
    gifs = [os.path.join(work, '%s_%04x.gif' % (name, i)) for i in (16, 1, 3)]
    subprocess.run(['convert', gifs[0], '-resize', '200x150!', '-quality', '90', sample],
                   check=True)
    subprocess.run(['convert', '-size', '320x200', 'xc:' + colour(0x7777, seed), '-fill',
                    colour(0x7778, seed), '-draw', 'rectangle 40,40 280,160', 'GIF:' + splash],
                   check=True)
    design = os.path.join(work, name + '_design.alf')
    back = '#%02x%02x%02x' % (200, 220 - seed // 2, 240)
    subprocess.run([writer, design, back], check=True)
    resources += [('"OVERVIEWDESIGN"', design), ('"SAMPLEIMAGE"', sample),
                  ('"SPLASHIMAGE"', splash)]
    table = strings(rects, points)
    with open(out + '.tmp', 'w', encoding='utf-8') as f:
        f.write('// Made by make_skin_data.py for %s: do not edit.\n' % name)
        f.write('#include <windows.h>\n\n')
        for i, (_, path) in enumerate(resources):
            with open(path, 'rb') as data:
                f.write('static const unsigned char kData%d[] = {\n%s\n};\n'
                        % (i, c_bytes(data.read())))
        f.write('\nstatic const PF_RESOURCE_ENTRY kResources[] = {\n')
        for i, (ident, _) in enumerate(resources):
            f.write('    {RT_RCDATA, %s, kData%d, sizeof kData%d},\n' % (ident, i, i))
        f.write('};\nPF_RESOURCE_TABLE(kResources);\n\n')
        f.write('static const PF_STRING_ENTRY kStrings[] = {\n')
        for ident in sorted(table):
            f.write('    {%d, %s},\n' % (ident, c_text(table[ident])))
        f.write('};\nPF_STRING_TABLE(kStrings);\n')
    os.replace(out + '.tmp', out)
    print('%s: %d x %d' % (name, width, height))


if __name__ == '__main__':
    main()
