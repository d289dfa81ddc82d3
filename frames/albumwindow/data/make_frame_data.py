#!/usr/bin/env python3
"""The album frames' delivered data, written next to the binaries.

  make_frame_data.py <bin folder> <design writer program>

SYS: the master albumwindow.INI (the design record's defaults), the page pictures of the two
album designs (drawn here) turned into album designs by the suite's own album writer, and the
splash picture "splashkit". HELP: the help documents the frames open (one anchor per context
id). PLUG: the plug-in folder.
"""
import os
import struct
import subprocess
import sys


def bmp(path, width, height, colour):
    """A 24-bit BMP whose pixel (x, y) from the top is colour(x, y) = (r, g, b)."""
    stride = (width * 3 + 3) // 4 * 4
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = colour(x, y)
            row += bytes((b, g, r))
        rows.append(bytes(row) + b'\0' * (stride - width * 3))
    bits = b''.join(rows)
    header = struct.pack('<2sIHHI', b'BM', 54 + len(bits), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + bits)


def album_page(width, height, pages):
    """A bound album's spread: cream pages with a soft edge and a dark gutter between them."""
    page = width // pages

    def colour(x, y):
        px = x % page
        edge = min(px, page - 1 - px, y, height - 1 - y)
        if pages == 2 and (x == page - 1 or x == page):
            return (70, 50, 40)
        if edge < 6:
            shade = 120 + edge * 12
            return (shade, shade - 20, shade - 40)
        return (246, 240, 222) if (x // 8 + y // 8) % 2 else (242, 236, 216)
    return colour


def splash(x, y):
    return (40 + x * 150 // 320, 80 + y * 120 // 200, 160)


# The design record's defaults, in the writer's order (a fresh install reads the same record).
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
LineCount=6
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
"""

# The controls of the file pick dialogs (the folder tree beside a thumbnail grid), by their
# context ids.
FILE_PICK_TOPICS = [
    (1801, 'ファイルのフォルダ', 'サムネイルを表示しているフォルダです。'),
    (1802, 'フォルダ', 'フォルダを選ぶと、その中の画像がサムネイルで表示されます。'),
    (1803, '案内', 'ここに操作の案内が表示されます。'),
    (1804, 'サムネイル', 'ファイルを選びます。Ctrl キーやShift キーを押しながらクリックすると'
                         '複数のファイルを選べます。'),
    (1805, 'ディスクにコピー', 'ファイルをディスクにコピーしてからサムネイルを登録します。'),
    (1806, 'コピー先のフォルダ', 'ファイルのコピー先のフォルダです。'),
    (1807, '参照', 'コピー先のフォルダを選びます。'),
    (1808, 'コピー先のファイル名', 'コピーしたファイルの名前の付け方を選びます。'),
    (1809, '作成日時から作成', 'ファイルの作成日時からファイル名を作ります。'),
    (1810, 'オリジナルと同じファイル名', '元のファイルと同じ名前でコピーします。'),
    (1811, 'ファイルの種類', '表示する画像の形式を選びます。'),
    (1812, 'ツールバー', 'サムネイルの選択や並べ替えなどを行います。'),
    (1813, 'サムネイルの登録位置', 'サムネイルを追加する位置を指定します。'),
    (1814, '最後尾に追加', 'サムネイルを最後に追加します。'),
    (1815, '登録位置', 'サムネイルを追加する位置の番号です。'),
    (1816, 'OK', '選んだファイルで操作を続けます。'),
    (1817, 'キャンセル', 'ファイルを選ばずに閉じます。'),
    (1818, 'メモリーカード', 'メモリーカードのファイルはディスクにコピーしてから追加することをお勧めします。'),
    (1819, 'ワイルドカード', '表示するファイルの名前のパターンを変更します。'),
    (1820, '読み取り専用', 'ファイルを読み取り専用で開きます。'),
]

# The controls of the print dialog (page setup with its preview), by their context ids.
PRINT_TOPICS = [
    (1901, '用紙', '印刷に使う用紙の大きさと給紙方法を選びます。'),
    (1902, '印刷の向き', '用紙を縦に使うか横に使うかを選びます。'),
    (1903, '余白', '用紙の端から印刷する範囲までの余白です。'),
    (1904, '印刷サイズ', '画像を印刷する大きさと位置です。'),
    (1905, '左に回転', '画像を左に90度回転して印刷します。'),
    (1906, '右に回転', '画像を右に90度回転して印刷します。'),
    (1907, '左右反転', '画像を左右に反転して印刷します。'),
    (1908, '上下反転', '画像を上下に反転して印刷します。'),
    (1909, 'ピクセルサイズ', '画像をプリンターのピクセルと同じ大きさで印刷します。'),
    (1910, '最大サイズ', '画像を印刷範囲に収まる最大の大きさで印刷します。'),
    (1911, '選択範囲', '画像の選択している部分だけを印刷します。'),
    (1912, '単位', '大きさと位置を表す単位を選びます。'),
    (1913, '単位', '余白を表す単位を選びます。'),
    (1914, '部数', '印刷する部数です。'),
    (1915, '画質', '印刷する画像の画質を選びます。'),
    (1916, 'ファイルへ出力', 'プリンターではなく画像ファイルに出力します。'),
    (1917, '出力するファイル', '出力する画像ファイルの名前と形式です。'),
    (1918, '印刷', '設定した内容で印刷します。'),
    (1919, 'キャンセル', '印刷せずに閉じます。'),
    (1920, 'プリンター', '印刷に使うプリンターを選びます。'),
    (1921, 'プレビュー', '用紙に印刷される画像の配置を表示します。'),
]

# Help documents: the index (VISTRA.HLP: the frames' context 7, the folder gallery's 8) and the
# process's help topic
# (albumwindow.HLP) that the design and settings dialogs open at their controls' context ids.
HELP = {
    'VISTRA.html': ('ピクタボ ヘルプ', [
        (7, '索引', 'アルバムのウィンドウ、サムネイルの追加と整理、デザインと環境設定の使い方の一覧です。'),
        (8, 'フォルダギャラリー', '左のフォルダツリーで選んだフォルダの画像をサムネイルで一覧します。'
                                 'フィルターの一覧でサムネイルの色調を変え、ファイルメニューからアルバムとして保存できます。'),
    ]),
    'albumwindow.html': ('アルバムウィンドウ ヘルプ', [
        (0, 'アルバムウィンドウ', 'アルバムのサムネイルを表示するウィンドウです。'),
    ] + FILE_PICK_TOPICS + PRINT_TOPICS),
}


def help_document(title, topics):
    body = ''.join(f'<h2 id="{cid}">{name}</h2>\n<p>{text}</p>\n' for cid, name, text in topics)
    return (f'<!DOCTYPE html>\n<html lang="ja"><head><meta charset="utf-8">'
            f'<title>{title}</title></head>\n<body>\n<h1>{title}</h1>\n{body}</body></html>\n')


def main():
    out, writer = sys.argv[1], sys.argv[2]
    sysdir, helpdir, plugdir = (os.path.join(out, d) for d in ('SYS', 'HELP', 'PLUG'))
    for d in (sysdir, helpdir, plugdir):
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(sysdir, 'albumwindow.INI'), 'wb') as f:
        f.write(INI.replace('\n', '\r\n').encode('cp932'))
    back_t = os.path.join(sysdir, 'albumpage_T.bmp')
    back_y = os.path.join(sysdir, 'albumpage_Y.bmp')
    bmp(back_t, 480, 640, album_page(480, 640, 1))
    bmp(back_y, 900, 620, album_page(900, 620, 2))
    bmp(os.path.join(sysdir, 'splashkit'), 320, 200, splash)
    for name, (title, topics) in HELP.items():
        with open(os.path.join(helpdir, name), 'w', encoding='utf-8') as f:
            f.write(help_document(title, topics))
    subprocess.run([writer, sysdir, back_t, back_y], check=True)
    for picture in (back_t, back_y):
        os.remove(picture)


if __name__ == '__main__':
    main()
