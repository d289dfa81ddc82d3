# GIF fixtures and independent decoders for the GIF codec's tests, answered one case at a
# time through suitetest::PythonTable (answer(data) -> bytes).
#
#   b"gifsicle"      three frames merged by gifsicle: interlace, local tables, transparency,
#                    positions, delays, a comment and a loop count
#   b"imagemagick"   one 8-bit noise frame written by ImageMagick's convert
#   b"pillow:<n>:<i>" one frame of n colours written by Pillow, interlaced when i is 1
#   b"comment:<n>"    one frame written by Pillow with a comment of n bytes a, b, ... z, a, ...
# Each answers u32 length + the GIF, u32 frame count, then per frame u16 width, u16 height and
# the frame's own pixels as red, green, blue (the source pictures, before any encoder; gifsicle
# may give the transparent pixels of a frame another colour).
#
#   b"DECODE" + gif   Pillow's red, green, blue of the first frame
#   b"GIF2RGB" + gif  giflib's gif2rgb of the picture
#   b"INFO" + gif     gifsicle --info --color-info of the file
import io
import os
import random
import subprocess
import tempfile

from PIL import Image


def frame(w, h, colours, seed):
    rnd = random.Random(seed)
    im = Image.new("P", (w, h))
    im.putpalette([rnd.randrange(256) for _ in range(3 * colours)])
    im.putdata([rnd.randrange(colours) for _ in range(w * h)])
    return im


def pack(gif, frames):
    out = len(gif).to_bytes(4, "little") + gif + len(frames).to_bytes(4, "little")
    for im in frames:
        out += im.width.to_bytes(2, "little") + im.height.to_bytes(2, "little")
        out += im.convert("RGB").tobytes()
    return out


def run(args, data=None):
    return subprocess.run(args, input=data, capture_output=True, check=True).stdout


def answer(data):
    if data.startswith(b"DECODE"):
        return Image.open(io.BytesIO(data[6:])).convert("RGB").tobytes()
    with tempfile.TemporaryDirectory() as d:
        if data.startswith(b"GIF2RGB"):
            src, dst = os.path.join(d, "in.gif"), os.path.join(d, "out.rgb")
            open(src, "wb").write(data[7:])
            run(["gif2rgb", "-1", "-o", dst, src])
            return open(dst, "rb").read()
        if data.startswith(b"INFO"):
            return run(["gifsicle", "--info", "--color-info", "-"], data[4:])
        if data == b"gifsicle":
            frames = [frame(10, 8, 16, 1), frame(6, 5, 4, 2), frame(10, 8, 256, 3)]
            names = []
            for i, im in enumerate(frames):
                names.append(os.path.join(d, f"f{i}.gif"))
                im.save(names[-1], "GIF", optimize=False)
            gif = run(["gifsicle", "--no-warnings", "--loopcount=3", "--delay", "20",
                       "--comment", "first frame", names[0], "--interlace", "--transparent",
                       "1", "--position", "4,2", names[1], "--no-interlace", "--no-transparent",
                       "--position", "0,0", "--delay", "35", names[2]])
            return pack(gif, frames)
        if data == b"imagemagick":
            im = frame(40, 30, 256, 4)
            src, dst = os.path.join(d, "in.ppm"), os.path.join(d, "out.gif")
            im.convert("RGB").save(src)
            run(["convert", src, dst])
            return pack(open(dst, "rb").read(), [im])
        if data.startswith(b"pillow:"):
            _, n, inter = data.split(b":")
            im = frame(37, 29, int(n), int(n))
            buf = io.BytesIO()
            im.save(buf, "GIF", interlace=inter == b"1", optimize=False)
            return pack(buf.getvalue(), [im])
        if data.startswith(b"comment:"):
            n = int(data.split(b":")[1])
            text = bytes(97 + i % 26 for i in range(n))
            im = frame(5, 4, 4, 5)
            buf = io.BytesIO()
            im.save(buf, "GIF", comment=text, optimize=False)
            if Image.open(io.BytesIO(buf.getvalue())).info.get("comment") != text:
                raise ValueError("Pillow does not read its comment back")
            return pack(buf.getvalue(), [im])
    raise ValueError(data)
