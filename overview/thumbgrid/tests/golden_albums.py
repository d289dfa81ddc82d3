#!/usr/bin/env python3
"""Independent album files for the album reader's tests, packed with struct from the album
layout tables, and a parser of album files for checking what the writer writes.

  golden_albums.py make OUTDIR   writes <name>.alb and <name>.txt (the expected field dump)
  golden_albums.py parse FILE    prints the field dump of an album file (same format)
"""
import struct
import sys
import os

MAGIC = b"ALBHDR"


def header(**f):
    h = bytearray(300)
    h[0:6] = MAGIC
    struct.pack_into("<H", h, 6, f.get("version", 1))
    struct.pack_into("<IIIIIIIIII", h, 8, f.get("p1type", 1), f.get("p2type", 1),
                     f.get("p1off", 0), f.get("p1size", 0), f.get("p2off", 0),
                     f.get("p2size", 0), f.get("base", 0), 0, f.get("itemtype", 3),
                     f.get("style", 0))
    struct.pack_into("<I", h, 48, f.get("viewflags", 0))
    struct.pack_into("<II", h, 52, len(f.get("user", b"")), 0xDEADBEEF)  # slots: garbage
    struct.pack_into("<II", h, 60, len(f.get("memo", b"")), 0x12345678)
    struct.pack_into("<II", h, 68, len(f.get("back", b"")), 0x55555555)
    struct.pack_into("<4i", h, 76, *f.get("margins", (4, 4, 4, 4)))
    struct.pack_into("<II", h, 92, f.get("count", 0), 0xAAAAAAAA)
    frame = f.get("frame", b"")
    struct.pack_into("<Ii", h, 100, 0 if frame is None else len(frame),
                     -1 if frame is None else 0x0BADF00D)
    struct.pack_into("<I", h, 108, f.get("layout", 0))
    struct.pack_into("<2i2i4i2i2i2i", h, 112, *f.get("thumb", (96, 96)), *f.get("framesize", (120, 120)),
                     *f.get("imagerect", (12, 12, 108, 108)), *f.get("gap", (2, 2)),
                     *f.get("origin", (0, 0)), *f.get("perline", (5, 3)))
    struct.pack_into("<iII", h, 168, 7, len(f.get("colortable", b"")) // 4, 0)
    struct.pack_into("<6I", h, 180, *f.get("colors", (0xFFFFFF, 0xC0C0C0, 0x808080, 0, 0xFF, 2)))
    struct.pack_into("<i", h, 220, f.get("design", 0))
    struct.pack_into("<H", h, 224, 26)
    h[226:252] = bytes(f.get("drives", [0, 0, 3] + [0] * 23))
    folder = f.get("folder", b"")
    struct.pack_into("<HHI", h, 252, f.get("options", 0), len(folder), 0)
    struct.pack_into("<III", h, 260, f.get("filter", 0), f.get("first", 0), f.get("firstex", 0))
    h[272:276] = bytes(f.get("transparent", (0, 0, 0, 0)))
    return h


def text(s):
    return s.encode("ascii") + b"\0" if s else b""


def record192(it, size=192):
    r = bytearray(192)
    user, title, path = it.get("user", b""), text(it.get("title")), text(it.get("path"))
    kw = [text(k) for k in it.get("keywords", [])] + [b""] * (5 - len(it.get("keywords", [])))
    ph, pl, me = text(it.get("photographer")), text(it.get("place")), text(it.get("memo"))
    name_off = path.rfind(b"\\") + 1 if path else 0
    struct.pack_into("<IIIIIIIIIHHHhII2i", r, 0, size, len(user), 1, len(title), 2, len(path), 3,
                     name_off, 4, it.get("type", 3), it.get("readtype", 0), it.get("index", 0),
                     it.get("bits", 24), it.get("off", 0), it.get("stored", 0),
                     *it.get("dims", (640, 480)))
    struct.pack_into("<3H5H", r, 60, len(ph), len(pl), len(me), *[len(k) for k in kw])
    struct.pack_into("<H6B", r, 108, 2001, 2, 3, 4, 5, 6, 7)
    r[116:168] = bytes(range(52))
    ext = it.get("ext", b"")
    link = text(it.get("link"))
    struct.pack_into("<IIIIIhh", r, 168, it.get("extlen", len(ext)), 5, len(link), 6,
                     it.get("filter", 0), it.get("rot", 90), it.get("flip", 1))
    parts = user + title + path + ph + pl + me + b"".join(kw) + ext + link
    return bytes(r), parts


def record(it):
    size = it.get("size", 192)
    full, parts = record192(it, size)
    if size >= 192:
        return full + bytes(size - 192) + parts
    user, title = it.get("user", b""), text(it.get("title"))
    if size in (44, 52):
        folder, name = text(it["folder"]), text(it["name"])
        f = struct.pack("<II", len(user), 9)
        if size == 52:
            f += struct.pack("<II", len(title), 9)
        f += struct.pack("<IIIIIIII", len(folder), 9, len(name), 9, it.get("type", 3) | 0x70000,
                         it.get("index", 0) | 0x80000, it.get("off", 0), it.get("stored", 0))
        return struct.pack("<I", size) + f + user + (title if size == 52 else b"") + folder + name
    if size in (60, 112, 168):
        body = bytearray(full[4:36]) + struct.pack("<II", it.get("type", 3), it.get("index", 0))
        body += full[44:52] + bytes(8)
        if size == 168:
            body += full[60:168]
        else:
            body += bytes(size - 4 - len(body))
        return struct.pack("<I", size) + bytes(body) + (user + title + text(it.get("path")))
    return full[:size] + parts  # 176, 184, 188


def exrecord(ex):
    total = ex.get("total", 56)
    mask = ex.get("mask", b"")
    body = struct.pack("<I3iiiI", ex.get("count", 0), *ex.get("params", (0, 0, 0)),
                       ex.get("back", -1), ex.get("value", 0), 56)
    body += struct.pack("<Ihhhhhh II", 24, 8, 8, 0, 0, 8, 8, len(mask), 0)
    if total < 56:
        return struct.pack("<I", total) + body[:total - 4]
    return struct.pack("<I", 56 + len(mask)) + body + mask


def mask_dib():
    # 8 x 8, 1 bit per pixel: header, two colours, 8 rows of 4 bytes.
    head = struct.pack("<IiiHHIIiiII", 40, 8, 8, 1, 1, 0, 32, 0, 0, 2, 0)
    return head + struct.pack("<II", 0, 0xFFFFFF) + bytes([0xF0, 0, 0, 0]) * 8


def bmp(w, h, rgb):
    row = (w * 3 + 3) & ~3
    data = b"".join(bytes(rgb) * w + bytes(row - w * 3) for _ in range(h))
    return struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54) + \
        struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 0, 0, 0, 0) + data


def gif_2x2():
    # 2 x 2, four colours, colour 3 transparent; LZW with a clear code before every pixel so
    # every code stays 3 bits wide.
    pal = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9])
    g = b"GIF89a" + struct.pack("<HHBBB", 2, 2, 0x81, 0, 0) + pal
    g += b"\x21\xF9\x04\x01\x00\x00\x03\x00"
    g += b"\x2C" + struct.pack("<HHHHB", 0, 0, 2, 2, 0)
    codes = [4, 0, 4, 1, 4, 2, 4, 3, 5]
    bits, n = 0, 0
    for i, c in enumerate(codes):
        bits |= c << (3 * i)
        n += 3
    data = bits.to_bytes((n + 7) // 8, "little")
    return g + b"\x02" + bytes([len(data)]) + data + b"\x00\x3B"


def album(items=(), exs=None, pictures=(b"", b""), stored=(), **f):
    blocks = f.get("user", b"") + f.get("memo", b"") + f.get("back", b"") + \
        (f.get("frame") or b"") + f.get("colortable", b"") + f.get("folder", b"")
    p1off = 300 + len(blocks)
    p2off = p1off + len(pictures[0])
    first = p2off + len(pictures[1])
    recs = b"".join(record(it) for it in items)
    firstex = first + len(recs) if exs is not None else 0
    exb = b"".join(exrecord(e) for e in (exs or []))
    base = first + len(recs) + len(exb)
    h = header(p1off=p1off if pictures[0] else 0, p1size=len(pictures[0]),
               p2off=p2off if pictures[1] else 0, p2size=len(pictures[1]), base=base,
               first=first, firstex=firstex, count=f.pop("count", len(items)), **f)
    return bytes(h) + blocks + pictures[0] + pictures[1] + recs + exb + b"".join(stored)


# ---- the field dump (the same lines the C++ reader's dump prints) ----

def cstr(b):
    return b.split(b"\0")[0].decode("latin-1")


def parse(data):
    out = []
    u16 = lambda o: struct.unpack_from("<H", data, o)[0]
    u32 = lambda o: struct.unpack_from("<I", data, o)[0]
    i32 = lambda o: struct.unpack_from("<i", data, o)[0]
    version = u16(6) or 1
    count = u32(92)
    lens = [u32(52), u32(60), u32(68), u32(100), u32(172) * 4, u16(254)]
    pos = 300
    blocks = []
    for n in lens:
        blocks.append(data[pos:pos + n])
        pos += n
    frame = "BUILTIN" if i32(104) == -1 else cstr(blocks[3])
    out.append("header version=%d count=%d itemtype=%d p1=%d,%d p2=%d,%d base=%d first=%d "
               "firstex=%d perline=%d,%d frame=%d,%d gap=%d,%d options=%d" % (
                   version, count, u32(40), u32(16), u32(20), u32(24), u32(28), u32(32),
                   u32(264), u32(268), i32(160), i32(164), i32(120), i32(124), i32(144),
                   i32(148), u16(252)))
    out.append("blocks user=%s memo=%s back=%s frame=%s folder=%s" % (
        blocks[0].hex(), blocks[1].hex(), cstr(blocks[2]), frame, cstr(blocks[5])))
    pos = u32(264)
    stored = []
    for k in range(count):
        size = u32(pos)
        if size != 192:
            raise ValueError("the parser reads what the writer writes: 192-byte records")
        r = data[pos:pos + 192]
        pos += 192
        ul, tl, pl, no = u32(pos - 188), u32(pos - 180), u32(pos - 172), u32(pos - 164)
        lens = [ul, tl, pl] + list(struct.unpack_from("<3H5H", r, 60))
        parts = []
        for n in lens:
            parts.append(data[pos:pos + n])
            pos += n
        el = struct.unpack_from("<I", r, 168)[0]
        ext = "none"
        if el:
            kind, hx, hy, dl = struct.unpack_from("<IHHI", data, pos)
            ext = "%d,%d,%d,%d,%s" % (kind, hx, hy, dl, data[pos + 16:pos + 16 + dl].hex())
            pos += 16 + dl
        ll = struct.unpack_from("<I", r, 176)[0]
        link = cstr(data[pos:pos + ll])
        pos += ll
        typ, rt, idx, bits, off, st = struct.unpack_from("<HHHhII", r, 36)
        stored.append((off, st))
        out.append("item %d path=%s len=%d name=%d title=%s user=%s type=%d,%d,%d stored=%d,%d "
                   "kw=%s ext=%s link=%s filter=%d rot=%d,%d" % (
                       k, cstr(parts[2]), pl, no, cstr(parts[1]), parts[0].hex(), typ, rt, idx,
                       off, st, "|".join(cstr(p) for p in parts[6:]), ext, link,
                       struct.unpack_from("<i", r, 184)[0], *struct.unpack_from("<hh", r, 188)))
    try:
        from PIL import Image
        import io
        for name, off, size in (("picture1", u32(16), u32(20)), ("picture2", u32(24), u32(28))):
            if size:
                out.append("%s %dx%d" % ((name,) + Image.open(io.BytesIO(data[off:off + size])).size))
        for k, (off, size) in enumerate(stored):
            if size:
                at = u32(32) + off
                out.append("image %d %dx%d" % ((k,) + Image.open(io.BytesIO(data[at:at + size])).size))
    except ImportError:
        pass
    if u32(268):
        pos = u32(268)
        for k in range(count):
            total = u32(pos)
            cnt, a, b, c, back, value = struct.unpack_from("<I3iiI", data, pos + 4)
            mask = u32(pos + 48)
            out.append("ex %d params=%d:%d,%d,%d back=%d value=%d mask=%d" % (
                k, cnt, a, b, c, back, value, mask))
            pos += total
    return "\n".join(out) + "\n"


def cases():
    jpeg = b"\xFF\xD8" + bytes(98)  # stored images are only placed, never decoded here
    yield "v0_empty", album(version=0), \
        "header version=1 count=0\n"
    items = [dict(size=s, path="C:\\P\\I%d.JPG" % s, title="T%d" % s, user=b"\x01\x02",
                  stored=10, off=10 * i) for i, s in enumerate((60, 112, 168, 176, 184, 188,
                                                                192, 196))]
    expect = "".join("item %d path=C:\\P\\I%d.JPG len=%d name=5 title=T%d\n" % (
        i, s, len("C:\\P\\I%d.JPG" % s) + 1, s) for i, s in enumerate((60, 112, 168, 176, 184,
                                                                       188, 192, 196)))
    old = [dict(size=44, folder="C:\\A\\", name="B.BMP", user=b"\x07", type=1, index=2),
           dict(size=52, folder="C:\\A\\", name="C.JPG", title="Old", type=3)]
    expect_old = ("item 0 path=C:\\A\\B.BMP len=11 name=5 title= type=1,0,2\n"
                  "item 1 path=C:\\A\\C.JPG len=11 name=5 title=Old type=3,0,0\n")
    yield "old_records", album(old + items, exs=None), expect_old + "".join(
        line.replace("item %d" % i, "item %d" % (i + 2)) + "\n"
        for i, line in enumerate(expect.splitlines()))
    exts = [dict(path="C:\\I\\A.ICO", type=40, ext=struct.pack("<IHHII", 40, 3, 4, 4, 0) + b"abcd",
                 extlen=16),
            dict(path="C:\\I\\B.ICO", type=40,
                 ext=struct.pack("<IHHII", 41, 5, 6, 3, 0) + bytes(4) + b"xyz", extlen=20),
            dict(path="C:\\I\\C.ICO", type=42, ext=bytes(range(40)), extlen=40)]
    yield "extensions", album(exts, exs=[dict(total=24, count=1, params=(5, 0, 0)),
                                         dict(total=40, count=7, params=(1, 2, 3), back=0x102030),
                                         dict(count=2, params=(8, 9, 0), back=-1, value=3,
                                              mask=mask_dib())]), \
        ("item 0 path=C:\\I\\A.ICO ext=40,3,4,4,61626364\n"
         "item 1 path=C:\\I\\B.ICO ext=41,5,6,3,78797a\n"
         "item 2 path=C:\\I\\C.ICO ext=42,0,0,40,%s\n"
         "ex 0 params=1:5,0,0 back=-1 value=0 mask=0\n"
         "ex 1 params=3:1,2,3 back=1056816 value=0 mask=0\n"
         "ex 2 params=2:8,9,0 back=-1 value=3 mask=%d\n") % (bytes(range(40)).hex(),
                                                            len(mask_dib()))
    yield "pictures", album([dict(path="C:\\X\\Y.JPG", stored=100)], exs=[{}],
                            pictures=(gif_2x2(), bmp(3, 2, (10, 20, 30))), p1type=5,
                            transparent=(1, 3, 0, 0), colors=(0xFFFFFF, 0xC0C0C0, 0x00FF00, 0, 0, 1),
                            back=b"BACK.GIF\0", frame=None, memo=b"memo", user=b"\x09\x08",
                            stored=[jpeg]), \
        "picture1 2x2\npicture2 3x2\nblocks user=0908 memo=6d656d6f back=BACK.GIF frame=BUILTIN\n"
    cd = [0] * 26
    cd[3] = 5  # D: was the writer's CD-ROM drive
    yield "cdrom", album([dict(path="D:\\PHOTO\\A.JPG"), dict(path="C:\\OTHER\\B.JPG")], drives=cd), \
        "item 0 path=D:\\PHOTO\\A.JPG\nitem 1 path=C:\\OTHER\\B.JPG\n"
    yield "folderpaths", album([dict(path="C:\\A\\C\\PIC.JPG")], options=1,
                               folder=b"C:\\A\\B\\\0"), \
        "item 0 path=C:\\A\\C\\PIC.JPG\nblocks folder=C:\\A\\B\\\n"
    yield "unknown_size", album([dict(path="C:\\G\\1.JPG"), dict(size=100, path="C:\\G\\2.JPG"),
                                 dict(path="C:\\G\\3.JPG")]), \
        "item 0 path=C:\\G\\1.JPG\nunreadable 1\n"


def main():
    if sys.argv[1] == "make":
        out = sys.argv[2]
        os.makedirs(out, exist_ok=True)
        for name, data, expect in cases():
            with open(os.path.join(out, name + ".alb"), "wb") as f:
                f.write(data)
            with open(os.path.join(out, name + ".txt"), "w") as f:
                f.write(expect)
    else:
        with open(sys.argv[2], "rb") as f:
            sys.stdout.write(parse(f.read()))


if __name__ == "__main__":
    main()
