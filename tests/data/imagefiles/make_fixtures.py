#!/usr/bin/env python3
"""Makes the image file fixtures of this folder: files written by ImageMagick, netpbm,
cjpeg and exiftool, and files built byte by byte from the formats' documents. Run it from
anywhere; it rewrites the files beside itself."""
import os
import struct
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 13, 7  # odd sizes: rows need padding in every depth


def out(name):
    return os.path.join(HERE, name)


def run(*args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def ppm_pattern():
    """A 13 x 7 picture with 8 colours (a palette fits every depth from 4 bits up)."""
    colours = [(0, 0, 0), (255, 255, 255), (200, 30, 40), (20, 180, 60), (30, 40, 210),
               (250, 220, 0), (0, 200, 220), (128, 128, 128)]
    px = bytearray()
    for y in range(H):
        for x in range(W):
            px += bytes(colours[(x // 2 + y * 3) % 8])
    return b"P6\n%d %d\n255\n" % (W, H) + bytes(px)


def le(fmt, *v):
    return struct.pack("<" + fmt, *v)


def bmp(info, table, data, offset=None):
    """A file header in front of an info header, colour table and pixel data."""
    offset = 14 + len(info) + len(table) if offset is None else offset
    size = offset + len(data)
    return b"BM" + le("IHHI", size, 0, 0, offset) + info + table + data


def info40(w, h, bits, comp=0, used=0, size=40, extra=b""):
    body = le("IiiHHIIiiII", size, w, h, 1, bits, comp, 0, 2835, 2835, used, 0) + extra
    return body + b"\0" * (size - len(body))


def rows(w, h, bits, value):
    stride = (w * bits + 31) // 32 * 4
    out_ = bytearray()
    for y in range(h):
        row = bytearray(stride)
        for x in range(w):
            v = value(x, y)
            if bits == 16:
                row[2 * x:2 * x + 2] = le("H", v)
            elif bits == 32:
                row[4 * x:4 * x + 4] = le("I", v)
            elif bits == 8:
                row[x] = v
        out_ += row
    return bytes(out_)


def grey_table(n):
    return b"".join(bytes((i * 255 // (n - 1),) * 3 + (0,)) for i in range(n))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "src.ppm")
        with open(src, "wb") as f:
            f.write(ppm_pattern())
        # ImageMagick
        run("convert", src, "-alpha", "off", "BMP3:" + out("im_bmp3_24.bmp"))
        run("convert", src, "-type", "Palette", "BMP3:" + out("im_bmp3_pal.bmp"))
        run("convert", src, "-type", "Palette", "-compress", "RLE", "BMP3:" + out("im_rle8.bmp"))
        run("convert", src, "-monochrome", "BMP3:" + out("im_bmp3_1.bmp"))
        run("convert", src, "-alpha", "off", "BMP2:" + out("im_bmp2.bmp"))
        run("convert", src, "-alpha", "off", "BMP:" + out("im_v5.bmp"))
        run("convert", src, "-define", "png:exclude-chunks=date,time", out("im.png"))
        run("convert", src, src, "-compress", "LZW", out("im_2pages.tif"))
        run("convert", src, out("im.psd"))
        run("convert", src, "-resize", "16x16!", out("im.ico"))
        # Photo CD: only the head is kept (the signature sits at 2048)
        pcd = os.path.join(tmp, "im.pcd")
        run("convert", src, "-resize", "192x128!", pcd)
        with open(pcd, "rb") as f, open(out("im_head.pcd"), "wb") as g:
            g.write(f.read(3072))
        # netpbm
        run("sh", "-c", "ppmtobmp -os2 %s > %s" % (src, out("pbm_os2.bmp")))
        run("sh", "-c", "ppmtobmp -bpp 4 %s > %s" % (src, out("pbm_4.bmp")))
        for kind, conv in (("1", "ppmtopgm | pgmtopbm -threshold"), ("2", "ppmtopgm"), ("3", "cat")):
            run("sh", "-c", "cat %s | %s | pnmtopnm -plain > %s" % (src, conv, out("p%s.pnm" % kind)))
            raw = str(int(kind) + 3)
            run("sh", "-c", "cat %s | %s > %s" % (src, conv, out("p%s.pnm" % raw)))
        # JPEG with an Exif date
        run("sh", "-c", "cjpeg -quality 90 %s > %s" % (src, out("jfif.jpg")))
        run("sh", "-c", "cp %s %s" % (out("jfif.jpg"), out("exif.jpg")))
        # The JFIF segment goes, so that the Exif segment comes first.
    run("exiftool", "-q", "-overwrite_original", "-JFIF:all=",
        "-DateTimeOriginal=2003:04:05 06:07:08",
            out("exif.jpg"))

    files = {}
    # 64-byte OS/2 2.x header, 8 bits, 4 grey entries used
    files["os2v2_64.bmp"] = bmp(info40(5, 3, 8, used=4, size=64), grey_table(4),
                                rows(5, 3, 8, lambda x, y: (x + y) % 4))
    # Top-down 8-bit
    files["topdown_8.bmp"] = bmp(info40(5, -3, 8, used=4), grey_table(4),
                                 rows(5, 3, 8, lambda x, y: (x * 3 + y) % 4))
    # 16 bits 5-5-5 without masks, and 5-6-5 masks after a 40-byte header
    v555 = lambda x, y: ((x * 6) << 10) | ((y * 9) << 5) | (31 - x)
    files["rgb555.bmp"] = bmp(info40(5, 3, 16), b"", rows(5, 3, 16, v555))
    v565 = lambda x, y: ((x * 6) << 11) | ((y * 20) << 5) | (31 - x)
    files["rgb565.bmp"] = bmp(info40(5, 3, 16, comp=3), le("III", 0xF800, 0x07E0, 0x001F),
                              rows(5, 3, 16, v565))
    # 5-6-5 inside a 108-byte (V4) header, and 32 bits with default masks
    files["v4_565.bmp"] = bmp(info40(5, 3, 16, comp=3, size=108,
                                     extra=le("IIII", 0xF800, 0x07E0, 0x001F, 0)),
                              b"", rows(5, 3, 16, v565))
    files["rgb32.bmp"] = bmp(info40(5, 3, 32), b"",
                             rows(5, 3, 32, lambda x, y: (x * 50) << 16 | (y * 80) << 8 | 99))
    # Masks of 8 + 8 + 9 bits in a 32-bit file: refused
    files["mask25.bmp"] = bmp(info40(2, 2, 32, comp=3), le("III", 0xFF0000, 0xFF00, 0x1FF),
                              rows(2, 2, 32, lambda x, y: 0))
    # Headerless DIB stream: 40-byte header, full 4-entry... 2^8 table, pixels
    files["headerless_8.dib"] = (info40(4, 2, 8) + grey_table(256) +
                                 rows(4, 2, 8, lambda x, y: x * 60 + y))
    # RLE8 (6 x 5, 4 grey entries): an early end of line, a delta that skips a row, an
    # absolute run, a row closed before its first pixel, a run past the row's end, the end
    rle8 = bytes([3, 1, 1, 2, 0, 0,          # row 0: 1 1 1 2, the rest takes 2
                  0, 2, 2, 1,                # delta from row 1: x 2 in row 2 (row 1 stays 0)
                  0, 3, 3, 1, 2, 0,          # absolute run 3 1 2 and its padding, x = 5
                  0, 0,                      # end of line: pixel 5 takes 2
                  0, 0,                      # row 3 closed before its first pixel: zeros
                  250, 3,                    # row 4: a run that passes the row's end
                  0, 1])
    files["rle8_hand.bmp"] = bmp(info40(6, 5, 8, comp=1, used=4), grey_table(4), rle8)
    # RLE4: runs of nibble pairs, an absolute run of 5 (one padding byte), a delta that
    # leaves the picture (ends it)
    rle4 = bytes([4, 0x12, 0, 0,             # row 0: 1 2 1 2 then filled with 2
                  0, 5, 0x30, 0x12, 0x30, 0, 0, 0,  # row 1: 3 0 1 2 3, pad, end of line
                  0, 2, 9, 0])               # delta past the right edge: the end
    files["rle4_hand.bmp"] = bmp(info40(6, 3, 4, comp=2, used=4), grey_table(4), rle4)
    # 1 x 1 OS/2 1.x file of 30 bytes (24 bits)
    files["os2_1x1.bmp"] = b"BM" + le("IHHI", 30, 0, 0, 26) + le("IHHHH", 12, 1, 1, 1, 24) + \
        bytes([10, 20, 30, 0])
    # Signatures of other formats
    files["gif87.gif"] = b"GIF87a" + b"\0" * 20
    files["gif89.gif"] = b"GIF89a" + b"\0" * 20
    files["gif88.gif"] = b"GIF88a" + b"\0" * 20
    files["jpeg_dqt.jpg"] = b"\xFF\xD8\xFF\xDB\x00\x43" + b"\0" * 20
    files["jfxx.jpg"] = b"\xFF\xD8\xFF\xE0\x00\x10JFXX\x00\x13" + b"\0" * 20
    files["pal.pal"] = b"RIFF" + le("I", 16) + b"PAL data" + le("I", 4) + b"\0" * 4
    files["avi.avi"] = b"RIFF" + le("I", 16) + b"AVI LIST" + b"\0" * 8
    files["riff9.bin"] = b"RIFF\0\0\0\0P"
    files["mpeg.mpg"] = b"\x00\x00\x01\xBA" + b"\0" * 12
    files["mov.mov"] = struct.pack(">I", 16) + b"moov" + b"\0" * 8
    files["ne.icl"] = b"MZ" + b"\0" * 58 + le("H", 0x40) + b"\0\0" + b"NE" + b"\0" * 14
    files["mz_short.exe"] = b"MZ" + b"\0" * 10
    files["ioca.img"] = bytes([0x70, 2, 0, 0, 0x91, 1, 0xFF, 0x94, 9]) + b"\0" * 12
    files["element.elm"] = b"IMGELMW*" + b"\0" * 8
    files["rawpal.pal"] = bytes([0x83, 0x09]) + b"\0" * 10
    files["one_byte.bin"] = b"B"
    for name, data in files.items():
        with open(out(name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
