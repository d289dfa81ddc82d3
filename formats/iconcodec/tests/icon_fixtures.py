# Independent makers and readers of icon files for the iconcodec tests, answering one query
# per call (see python_oracle.h):
#   b"MAKE bits kind width height hx hy seed": icotool -c makes a one-image ICO (kind 1) or CUR
#       (kind 2) at that bit depth from a picture with binary transparency; the answer is the
#       file's length (u32), the file and Pillow's RGBA decode of it.
#   b"LIST" + file: icotool -l's lines without the file name.
#   b"RGBA" + file: Pillow's RGBA decode of a one-image ICO or CUR file.
#   b"DLL x86_64" or b"DLL i686": a resource-only DLL linked by mingw-w64's ld from windres
#       output: icon groups 1, 2 and "MAINICON", cursor group 1, bitmaps 1 (16 high) and 2
#       (24 high), animated cursor 1 (type 21): b"DLL x86_64 " + the ANI file's bytes.
#   b"WLIST" + file: wrestool -l's lines without the file name.
#   b"WRAW type name" + b"\0" + file: wrestool -x --raw of that resource.
#   b"OBJDUMP" + file: b"ok" when x86_64-w64-mingw32-objdump -p reads the file.
#   b"BMP n": Pillow's RGB rows (top first) of fixture bitmap n.
import io, os, random, subprocess, tempfile
from PIL import Image, IcoImagePlugin


def picture(bits, w, h, seed):
    rnd = random.Random(seed)
    colours = {1: 2, 4: 16, 8: 200}.get(bits, 4000)
    pal = [(0, 0, 0)] + [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256))
                         for _ in range(colours - 1)]
    im = Image.new("RGBA", (w, h))
    for y in range(h):
        for x in range(w):
            r, g, b = pal[rnd.randrange(len(pal))]
            a = 0 if rnd.random() < 0.25 else 255
            im.putpixel((x, y), (r, g, b, a))
    return im


def decode(data):
    # Pillow's cursor reader leaves the AND mask out: a cursor is decoded as the icon of the
    # same images (kind 1, the entries' planes and bit counts from the image headers).
    data = bytearray(data)
    if data[2] == 2:
        data[2] = 1
        for i in range(int.from_bytes(data[4:6], "little")):
            e = 6 + 16 * i
            at = int.from_bytes(data[e + 12:e + 16], "little")
            data[e + 4:e + 8] = data[at + 12:at + 16]
    return IcoImagePlugin.IcoImageFile(io.BytesIO(bytes(data))).convert("RGBA").tobytes()


def answer(q):
    if q.startswith(b"MAKE"):
        bits, kind, w, h, hx, hy, seed = map(int, q[5:].split())
        with tempfile.TemporaryDirectory() as d:
            png, out = os.path.join(d, "in.png"), os.path.join(d, "out.ico")
            picture(bits, w, h, seed).save(png)
            cmd = ["icotool", "-c", "-b", str(bits), "-o", out]
            if kind == 2:
                cmd += ["--cursor", "-X", str(hx), "-Y", str(hy)]
            subprocess.run(cmd + [png], check=True, capture_output=True)
            data = open(out, "rb").read()
        return len(data).to_bytes(4, "little") + data + decode(data)
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "f.ico")
        open(path, "wb").write(q[4:])
        if q.startswith(b"LIST"):
            out = subprocess.run(["icotool", "-l", path], check=True, capture_output=True).stdout
            return out.replace(path.encode() + b" ", b"").replace(path.encode(), b"")
        return decode(q[4:])


def bmp(n):
    w, h = (16, 16) if n == 1 else (40, 24)
    im = Image.new("RGB", (w, h))
    for y in range(h):
        for x in range(w):
            im.putpixel((x, y), ((x * 13 + n) % 256, (y * 29) % 256, (x * y) % 256))
    return im


def dll(arch, ani):
    with tempfile.TemporaryDirectory() as d:
        def put(name, data):
            open(os.path.join(d, name), "wb").write(data)
        for n in (1, 2):
            bmp(n).save(os.path.join(d, "b%d.bmp" % n))
        for bits, kind, w, h, name in ((4, 1, 16, 16, "i1"), (8, 1, 32, 32, "i2"),
                                       (24, 1, 24, 24, "i3"), (1, 2, 32, 32, "c1")):
            png, out = os.path.join(d, name + ".png"), os.path.join(d, name)
            picture(bits, w, h, len(name) + bits).save(png)
            cmd = ["icotool", "-c", "-b", str(bits), "-o", out]
            if kind == 2:
                cmd += ["--cursor", "-X", "5", "-Y", "9"]
            subprocess.run(cmd + [png], check=True, capture_output=True)
        put("a.ani", ani)
        put("r.rc", b"""1 ICON "i1"\n2 ICON "i2"\nMAINICON ICON "i3"\n1 CURSOR "c1"\n"""
                    b"""1 BITMAP "b1.bmp"\n2 BITMAP "b2.bmp"\n1 ANICURSOR "a.ani"\n""")
        run = lambda *c: subprocess.run(c, check=True, capture_output=True, cwd=d)
        run(arch + "-w64-mingw32-windres", "-O", "coff", "-o", "r.o", "r.rc")
        run(arch + "-w64-mingw32-ld", "--dll", "-o", "x.dll", "r.o")
        return open(os.path.join(d, "x.dll"), "rb").read()


def tools(q):
    if q.startswith(b"DLL"):
        arch, ani = q[4:].split(b" ", 1)
        return dll(arch.decode(), ani)
    if q.startswith(b"BMP"):
        im = bmp(int(q[4:]))
        return im.tobytes()
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "f.dll")
        if q.startswith(b"WRAW"):
            head, data = q.split(b"\0", 1)
            open(path, "wb").write(data)
            t, n = head[5:].decode().split()
            return subprocess.run(["wrestool", "-x", "--raw", "--type=" + t, "--name=" + n, path],
                                  check=True, capture_output=True).stdout
        open(path, "wb").write(q[7:] if q.startswith(b"OBJDUMP") else q[5:])
        if q.startswith(b"OBJDUMP"):
            subprocess.run(["x86_64-w64-mingw32-objdump", "-p", path], check=True,
                           capture_output=True)
            return b"ok"
        out = subprocess.run(["wrestool", "-l", path], check=True, capture_output=True).stdout
        return out.replace(path.encode(), b"")


icon_answer = answer


def answer(q):
    if q[:3] in (b"DLL", b"BMP", b"WRA", b"WLI", b"OBJ"):
        return tools(q)
    return icon_answer(q)
