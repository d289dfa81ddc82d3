# An independent reader and writer of the watermark container's byte layouts, for tests:
# the item stream (items of an 8-byte head {u16 0, u16 level, u32 N} and N bytes of record,
# zlib-packed when the level is not 0) and the oldest payload layout (u32 H, a zlib-packed
# item table of H bytes, then each item's stored bytes). zlib is the RFC 1950 oracle.
#
# Items travel as text lines "level type name comment data user", the last four in hex
# ("-" for empty).
import struct
import zlib


def _hex(b):
    return b.hex() if b else "-"


def _unhex(s):
    return b"" if s == "-" else bytes.fromhex(s)


def items_from_lines(text):
    items = []
    for line in text.decode().splitlines():
        level, kind, name, comment, data, user = line.split()
        items.append((int(level), int(kind), _unhex(name), _unhex(comment), _unhex(data),
                      _unhex(user)))
    return items


def lines_from_items(items):
    return "".join(f"{l} {t} {_hex(n)} {_hex(c)} {_hex(d)} {_hex(u)}\n"
                   for l, t, n, c, d, u in items).encode()


def record(kind, name, comment, data, user):
    return (struct.pack("<II", kind, len(data)) + data + struct.pack("<H", len(name)) + name +
            struct.pack("<H", len(comment)) + comment + struct.pack("<I", len(user)) + user)


def write_stream(items):
    if not items:
        return bytes(8)
    out = b""
    for level, kind, name, comment, data, user in items:
        body = record(kind, name, comment, data, user)
        if level:
            body = zlib.compress(body, level)
        out += struct.pack("<HHI", 0, level, len(body)) + body
    return out


def read_stream(stream):
    """Every item of a whole, undamaged stream; raises on anything else."""
    items, at = [], 0
    while at < len(stream):
        _, level, n = struct.unpack_from("<HHI", stream, at)
        at += 8
        body = stream[at:at + n]
        if len(body) != n:
            raise ValueError("record passes the end")
        at += n
        if n == 0:
            continue
        if level:
            body = zlib.decompress(body)
        kind, dlen = struct.unpack_from("<II", body, 0)
        p = 8
        data = body[p:p + dlen]; p += dlen
        (nlen,) = struct.unpack_from("<H", body, p); p += 2
        name = body[p:p + nlen]; p += nlen
        (clen,) = struct.unpack_from("<H", body, p); p += 2
        comment = body[p:p + clen]; p += clen
        (ulen,) = struct.unpack_from("<I", body, p); p += 4
        user = body[p:p + ulen]; p += ulen
        if p != len(body) or len(data) != dlen or len(user) != ulen:
            raise ValueError("fields do not add up")
        items.append((level, kind, name, comment, data, user))
    return items


def write_oldest(items):
    """The oldest layout; an item is stored zlib-packed when its level is not 0."""
    table = struct.pack("<HHI", 0, len(items), 0)
    names, stored = b"", b""
    for level, kind, name, _, data, _ in items:
        packed = zlib.compress(data, level) if level else data
        flags = (kind & 0xFFFF) | (level & 0xF) << 16 | (1 << 24 if level else 0)
        table += struct.pack("<IIII", len(name), flags, len(data), len(packed))
        names += name
        stored += packed
    head = zlib.compress(table + names)
    return struct.pack("<I", len(head)) + head + stored


def answer(data):
    """'P' + stream: its items; 'W' + items: their stream; 'O' + items: the oldest payload."""
    mode, rest = data[:1], data[1:]
    if mode == b"P":
        return lines_from_items(read_stream(rest))
    if mode == b"W":
        return write_stream(items_from_lines(rest))
    if mode == b"O":
        return write_oldest(items_from_lines(rest))
    raise ValueError("unknown mode")
