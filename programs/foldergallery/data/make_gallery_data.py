#!/usr/bin/env python3
"""The folder gallery's delivered data, written next to the binaries.

  make_gallery_data.py <bin folder>

SYS: the master foldergallery.INI (the gallery's design defaults; the gallery copies it into
the install folder at its first start). The gallery's help topic (context 8 of the index
VISTRA) is written with the frames' help documents.
"""
import os
import sys

INI = """[GLOBALPARAMS]
Style=262
DupCheck=17
MaxInstance=0
ExcImageTypeCount=0
ImageCount=0
DblClkCmd=1024
HintType=65536
FooterType=65536
FileMode=0
Filter=0
MaxDIB=1000
MoviePos=196608
UIMode=4096
Bmp_Format=1
Bmp_Comp=0
Jpeg_Quality=75
Jpeg_Smoothing=0
Jpeg_OptEncode=0
Jpeg_Progressive=1
Png_Interlace=1
ImagePath=[OVAPP_INSTALLPATH]IMAGE
ItemImagePath=[OVAPP_INSTALLPATH]ITEMIMAGE
DesignPath=[OVAPP_INSTALLPATH]DESIGN
SplashFile=splashkit
[DESIGN]
ItemStyle=155664
LineCount=0
DefImage=1
ItemSize.cx=78
ItemSize.cy=98
ItemFgndRect.left=3
ItemFgndRect.top=13
ItemFgndRect.right=75
ItemFgndRect.bottom=85
ItemImageSize.cx=72
ItemImageSize.cy=72
ItemMargin.cx=0
ItemMargin.cy=4
BackMargin.left=4
BackMargin.top=4
BackMargin.right=4
BackMargin.bottom=4
ItemFgndColor=16777215
SelectColor=8388863
SelectLineWidth=2
BkImgBlt=0
BackColor=16777215
szItemBkImg=
szBkImg=
[OVBRSPOS]
TreeView.cx=200
"""


def main():
    out = sys.argv[1]
    sysdir = os.path.join(out, 'SYS')
    os.makedirs(sysdir, exist_ok=True)
    with open(os.path.join(sysdir, 'foldergallery.INI'), 'wb') as f:
        f.write(INI.replace('\n', '\r\n').encode('cp932'))


if __name__ == '__main__':
    main()
