# Independent makers and readers of icon files for the iconcodec tests, answering one query
# per call (see python_oracle.h):
#   b"MAKE bits kind width height hx hy seed": icotool -c makes a one-image ICO (kind 1) or CUR
#       (kind 2) at that bit depth from a picture with binary transparency; the answer is the
#       file's length (u32), the file and Pillow's RGBA decode of it.
#   b"LIST" + file: icotool -l's lines without the file name.
#   b"RGBA" + file: Pillow's RGBA decode of a one-image ICO or CUR file.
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
