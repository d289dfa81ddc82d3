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


def group_directory(entries):
    """An RT_GROUP_ICON directory of (picture bytes, side, RT_ICON id) entries."""
    d = struct.pack('<HHH', 0, 1, len(entries))
    for data, side, number in entries:
        d += struct.pack('<BBBBHHIH', side % 256, side % 256, 16, 0, 1, 4, len(data), number)
    return d


def main(argv):
    """tango_icons.py <header> <name> <first RT_ICON id> <folder/icon> <side>...

    Writes k<name><side> (one RT_ICON picture per side, ids from the first one up) and
    k<name>Group (their directory) into the header."""
    out, name, first, icon = argv[1], argv[2], int(argv[3]), argv[4]
    folder, base = icon.split('/')
    entries = [(icon_image(tango(int(side), folder, base)), int(side), first + i)
               for i, side in enumerate(argv[5:])]
    parts = [f'// Made by cmake/tango_icons.py from the Tango icon {icon}: do not edit.',
             '#pragma once']
    parts += [c_array(f'k{name}{side}', data) for data, side, _ in entries]
    parts.append(c_array(f'k{name}Group', group_directory(entries)))
    text = '\n\n'.join(parts) + '\n'
    if not os.path.exists(out) or open(out).read() != text:
        with open(out, 'w') as f:
            f.write(text)


if __name__ == '__main__':
    import sys
    main(sys.argv)
