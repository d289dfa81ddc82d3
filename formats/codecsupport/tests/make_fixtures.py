#!/usr/bin/env python3
"""Writes the codec adapters' test files into the folder given as argument.

Pictures come from Pillow, ImageMagick, libjpeg-turbo's cjpeg, libtiff's tools and exiftool;
every file NAME has a reference NAME.rgba beside it: "W H\n" and the expected pixels as
red, green, blue, alpha bytes, top row first, as an independent decoder sees them (Pillow,
or djpeg -ppm for JPEG files).
"""
import os
import subprocess
import sys

from PIL import Image, ImageChops

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def path(name):
    return os.path.join(out, name)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def reference(name, image):
    rgba = image.convert('RGBA')
    with open(path(name + '.rgba'), 'wb') as f:
        f.write(b'%d %d\n' % rgba.size)
        f.write(rgba.tobytes())


def picture(w, h):
    """A deterministic colour picture with edges and gradients."""
    im = Image.new('RGB', (w, h))
    im.putdata([((x * 255) // (w - 1), (y * 255) // (h - 1), ((x ^ y) * 7) & 255)
                for y in range(h) for x in range(w)])
    return im


base = picture(61, 47)
base.save(path('base.ppm'))

# ---- JPEG: the reference is djpeg -ppm of the same file -------------------------------------
def djpeg_reference(name):
    run('sh', '-c', f'djpeg -ppm "{path(name)}" > "{path(name)}.pnm"')
    reference(name, Image.open(path(name) + '.pnm'))
    os.remove(path(name) + '.pnm')


for name, opts in [('colour.jpg', []), ('grey.jpg', ['-grayscale']),
                   ('progressive.jpg', ['-progressive']), ('q30.jpg', ['-quality', '30']),
                   ('s444.jpg', ['-sample', '1x1']), ('restart.jpg', ['-restart', '2'])]:
    run('sh', '-c', f'cjpeg {" ".join(opts)} "{path("base.ppm")}" > "{path(name)}"')
    djpeg_reference(name)
run('convert', path('base.ppm'), '-colorspace', 'CMYK', '-quality', '90', path('cmyk.jpg'))
djpeg_reference('cmyk.jpg')
run('convert', path('base.ppm'), '-density', '300x150', '-units', 'PixelsPerInch',
    path('dpi.jpg'))
run('convert', path('base.ppm'), '-density', '40', '-units', 'PixelsPerCentimeter',
    path('dpcm.jpg'))
# Exif dates written by exiftool.
for name, tags in [('exif_original.jpg', ['-DateTimeOriginal=2019:03:04 05:06:07',
                                          '-ModifyDate=2001:01:01 01:01:01']),
                   ('exif_modify.jpg', ['-ModifyDate=2020:02:29 23:59:58']),
                   ('exif_none.jpg', ['-Artist=nobody']),
                   ('exif_bad.jpg', ['-DateTimeOriginal=2019:02:30 10:00:00']),
                   # Exif as the first segment (no JFIF), as cameras write it.
                   ('exif_first.jpg', ['-JFIF:all=', '-DateTimeOriginal=2021:11:12 13:14:15'])]:
    with open(path('colour.jpg'), 'rb') as src, open(path(name), 'wb') as dst:
        dst.write(src.read())
    run('exiftool', '-q', '-overwrite_original', *tags, path(name))

# ---- PNG: the reference is Pillow's decode ------------------------------------------------------
def png(name, image, **kw):
    image.save(path(name), **kw)
    reference(name, Image.open(path(name)))


png('rgb.png', base)
png('rgb_interlaced.png', base, interlace=1)
pal = base.quantize(16)
png('pal4.png', pal, bits=4)
pal_t = base.quantize(200)
pal_t.info['transparency'] = bytes([(i * 37) & 255 for i in range(200)])
png('pal8_trns.png', pal_t, transparency=pal_t.info['transparency'])
png('grey8.png', base.convert('L'))
png('grey1.png', base.convert('1'))
png('grey_key.png', base.convert('L'), transparency=0x80)
la = base.convert('L')
la.putalpha(Image.linear_gradient('L').resize(base.size))
png('grey_alpha.png', la)
rgba = base.copy()
rgba.putalpha(Image.linear_gradient('L').rotate(90).resize(base.size))
png('rgba.png', rgba)
png('rgb_key.png', base, transparency=(255, 0, 0))
run('convert', path('base.ppm'), '-depth', '16', 'PNG48:' + path('rgb16.png'))
reference('rgb16.png', base)  # the high bytes of each 16-bit sample
run('convert', path('base.ppm'), '-colorspace', 'Gray', '-depth', '2', 'PNG:' + path('grey2.png'))
reference('grey2.png', Image.open(path('grey2.png')))

# ---- TIFF: Pillow and libtiff's tools -----------------------------------------------------------
def tiff(name, image, **kw):
    image.save(path(name), **kw)
    reference(name, Image.open(path(name)))


tiff('rgb_lzw.tif', base, compression='tiff_lzw')
tiff('rgba.tif', rgba, compression='tiff_adobe_deflate')
tiff('pal8.tif', base.quantize(100), compression='packbits')
tiff('grey8.tif', base.convert('L'))
tiff('bilevel.tif', base.convert('1'), compression='group4')
run('tiffcp', '-t', '-w', '16', '-l', '16', path('rgb_lzw.tif'), path('tiled.tif'))
reference('tiled.tif', base)
run('tiffcp', '-t', '-w', '16', '-l', '16', path('rgba.tif'), path('rgba_tiled.tif'))
reference('rgba_tiled.tif', Image.open(path('rgba.tif')))
run('tiffcp', path('rgb_lzw.tif'), path('grey8.tif'), path('pal8.tif'), path('three.tif'))
# Kinds for libtiff's RGBA reader: 16-bit samples, stored bottom-up.
run('convert', path('base.ppm'), '-depth', '16', '-compress', 'zip', path('rgb16.tif'))
reference('rgb16.tif', base)
run('convert', path('base.ppm'), '-orient', 'BottomLeft', '-compress', 'lzw', path('bottom.tif'))
reference('bottom.tif', base)
# Wide enough that the RGBA reader takes it in several bands.
size = (12000, 100)
red = Image.linear_gradient('L').rotate(90).resize(size)
green = Image.linear_gradient('L').resize(size)
wide = Image.merge('RGB', (red, green, ImageChops.add_modulo(red, green)))
wide.save(path('wide.ppm'))
run('convert', path('wide.ppm'), '-depth', '16', '-orient', 'BottomLeft', '-compress', 'zip',
    path('wide_bottom.tif'))
reference('wide_bottom.tif', wide)
base.save(path('base.png'))
run('convert', path('base.png'), path('base.png'), '-compress', 'lzw', path('two.tif'))
