"""The README's script example, run as a person runs it, and the module's conventions.

  suitecom_example.py <README.md> <binaries folder>

In a fresh data folder (its own registry) the server is registered with regsvr32; the README's
Python example (the first ```python block of its "Scripts" section) runs in a folder holding
cover.png and notes.txt, with the module of <binaries folder>/python. Checked independently:
Pillow reads the written picture, the extracted file has the original bytes and the picture's
pixels differ from the cover only in their low bits. A second script checks the module's
conventions: names without case, constants, indexed properties, failures as exceptions.
"""
import os
import random
import re
import subprocess
import sys
import tempfile

from PIL import Image


def example(readme):
    text = open(readme, encoding='utf-8').read()
    section = text.split('\n## Scripts', 1)[1].split('\n## ', 1)[0]
    return re.search(r'```python\n(.*?)```', section, re.S).group(1)


CONVENTIONS = r'''
import suitecom
s = suitecom.Dispatch("hidecom.Stegano")
c = suitecom.constants(s)
# Constants by name without case; stgCompress and stgEmbed as the library keeps them.
assert (c.stgRgbAuto, c.STGINDEX8, c.stgCompress, c.StgEmbed, c.stgEmbedPasswordNotVersion) == (0, 8, 6, 1, 7)
assert sorted(c.enumerations) == ["StgAlgorithm", "StgCompress", "StgContentsType", "StgEmbed",
                                  "StgPassword", "StgSecurity"]
assert c.enumerations["StgSecurity"] == {"stgSecurityNone": 0, "stgSecurityIDEA": 1, "stgSecurityCAST": 2}
try:
    c.stgNothing
    raise SystemExit("an unknown constant was found")
except AttributeError:
    pass
# Members by name without case; a failed read answers False, an unknown member raises.
assert s.readimagefile("no such file.png") is False
assert s.IsEmbeded() == c.stgEmbedNone
try:
    s.NoSuchMember
    raise SystemExit("an unknown member was found")
except AttributeError:
    pass
# Indexed properties: read by call or index, written by index; byte arrays as bytes.
t = suitecom.Dispatch("hidecom.SteganoContents")
assert t.AddItem(c.stgText, "hello", "a comment", "hello.txt") == 0
assert t.ItemCount == 1 and t.ItemType(0) == c.stgText
t.ItemComment[0] = "another comment"
assert t.ItemComment[0] == "another comment"
assert t.ItemData[0] == b"hello"
t.ItemCompression[0] = c.stgCompressNone
assert t.ItemCompression(0) == 0
stream = t.FormatContents
assert isinstance(stream, bytes) and len(stream) > 5
u = suitecom.Dispatch("hidecom.SteganoContents")
u.FormatContents = stream
assert u.ItemFilename(0) == "hello.txt"
# Failures: a wrong argument type names its argument; an unknown class says so.
try:
    t.ItemType("not a number")
    raise SystemExit("a text was taken as an index")
except suitecom.ComError as e:
    assert e.hresult == -2147352571 and "argument 1" in str(e), e  # DISP_E_TYPEMISMATCH
try:
    suitecom.Dispatch("hidecom.NoSuchClass")
    raise SystemExit("an unknown class was created")
except suitecom.ComError as e:
    assert "registered" in str(e)
print("conventions held")
'''


def run(args, env, cwd=None):
    done = subprocess.run(args, env=env, cwd=cwd, capture_output=True, text=True, timeout=100)
    if done.returncode != 0:
        sys.exit(f'{args[0]} failed ({done.returncode}):\n{done.stdout}\n{done.stderr}')
    return done.stdout


def main():
    readme, binaries = sys.argv[1], os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as root:
        env = dict(os.environ, IMAGESUITE_DATA=os.path.join(root, 'data'), DISPLAY='',
                   IMAGESUITE_DISPLAY='none', PYTHONPATH=os.path.join(binaries, 'python'))
        env.pop('IMAGESUITE_LIBDIR', None)
        run([os.path.join(binaries, 'regsvr32'), '-s', os.path.join(binaries, 'libhidecom.so')],
            env)
        work = os.path.join(root, 'work')
        os.mkdir(work)
        random.seed(5)
        cover = Image.new('RGB', (200, 150))
        cover.putdata([(x * 5 % 256, (y * 3 + random.randrange(60)) % 256, (x ^ y) % 256)
                       for y in range(150) for x in range(200)])
        cover.save(os.path.join(work, 'cover.png'))
        notes = b'Meeting at noon.\n\x00\x01\x02 binary tail\xff' * 20
        with open(os.path.join(work, 'notes.txt'), 'wb') as f:
            f.write(notes)

        out = run(['/usr/bin/python3', '-c', example(readme)], env, cwd=work)
        if out.split() != ['1', 'notes.txt']:
            sys.exit(f'the example printed {out!r}')
        with open(os.path.join(work, 'extracted', 'notes.txt'), 'rb') as f:
            if f.read() != notes:
                sys.exit('the extracted file differs from the embedded one')
        hidden = Image.open(os.path.join(work, 'hidden.png')).convert('RGB')
        if hidden.size != cover.size:
            sys.exit(f'the written picture is {hidden.size}')
        pairs = list(zip(cover.getdata(), hidden.getdata()))
        changed = sum(a != b for a, b in pairs)
        largest = max(abs(p - q) for a, b in pairs for p, q in zip(a, b))
        if changed == 0 or largest > 7:
            sys.exit(f'{changed} pixels changed, by up to {largest}')

        out = run(['/usr/bin/python3', '-c', CONVENTIONS], env, cwd=work)
        if out.strip() != 'conventions held':
            sys.exit(out)
    print('the README example and the conventions held')


if __name__ == '__main__':
    main()
