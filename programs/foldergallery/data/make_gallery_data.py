#!/usr/bin/env python3
"""The folder gallery's delivered data, written next to the binaries.

  make_gallery_data.py <bin folder>

SYS: the master foldergallery.INI (the gallery's design defaults; the gallery copies it into
the install folder at its first start). The gallery's help topic (context 8 of the index
VISTRA) is written with the frames' help documents.
"""
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', '..',
                                'frames', 'albumwindow', 'data'))
from make_frame_data import INI as FRAME_INI  # noqa: E402

# The frames' design defaults, without item lines, and the folder tree's width.
INI = FRAME_INI.replace("LineCount=6\n", "LineCount=0\n") + "[OVBRSPOS]\nTreeView.cx=200\n"


def main():
    out = sys.argv[1]
    sysdir = os.path.join(out, 'SYS')
    os.makedirs(sysdir, exist_ok=True)
    with open(os.path.join(sysdir, 'foldergallery.INI'), 'wb') as f:
        f.write(INI.replace('\n', '\r\n').encode('cp932'))


if __name__ == '__main__':
    main()
