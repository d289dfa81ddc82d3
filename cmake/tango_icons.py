"""Icon resources drawn from the Tango icons (Debian's tango-icon-theme, public domain), shared
by the data scripts that write them into generated headers: 16-colour RT_ICON pictures with a
transparency mask, and C arrays of their bytes."""
import os
import struct

from PIL import Image

TANGO = '/usr/share/icons/Tango'
VGA = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
       (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
       (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]


def tango(side, folder, name):
    """Tango's `folder`/`name` at `side` pixels (RGBA); 48 is scaled from the 32-pixel one."""
    own = side if side in (16, 22, 24, 32) else 32
    path = os.path.join(TANGO, f'{own}x{own}', folder, name + '.png')
    if not os.path.exists(path):
        raise SystemExit(f'no Tango icon {path} (Debian package tango-icon-theme)')
    picture = Image.open(path).convert('RGBA')
    return picture if own == side else picture.resize((side, side), Image.LANCZOS)


def nearest(r, g, b):
    return min(range(16), key=lambda i: (VGA[i][0] - r) ** 2 + (VGA[i][1] - g) ** 2 +
               (VGA[i][2] - b) ** 2)


def icon_image(img):
    """One RT_ICON picture of a square RGBA image: header (height doubled), the VGA table,
    4-bit colour rows and mask rows, bottom up; pixels under half opacity are transparent."""
    side = img.width
    xor_stride = (side * 4 + 31) // 32 * 4
    and_stride = (side + 31) // 32 * 4
    header = struct.pack('<IiiHHIIiiII', 40, side, 2 * side, 1, 4, 0, 0, 0, 0, 0, 0)
    table = b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in VGA)
    colour, mask = bytearray(), bytearray()
    for y in range(side - 1, -1, -1):
        row, bits = bytearray(xor_stride), bytearray(and_stride)
        for x in range(side):
            r, g, b, a = img.getpixel((x, y))
            if a < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
                v = 0
            else:
                v = nearest(r, g, b)
            row[x // 2] |= v if x % 2 else v << 4
        colour += row
        mask += bits
    return header + table + bytes(colour) + bytes(mask)


def c_array(name, data):
    lines = [f'constexpr unsigned char {name}[] = {{']
    for i in range(0, len(data), 16):
        lines.append('    ' + ', '.join(f'0x{v:02X}' for v in data[i:i + 16]) + ',')
    lines.append('};')
    return '\n'.join(lines)
