// Cipher streams: a 4-byte little-endian length, then the source enciphered in 8-byte blocks
// (ECB, the last block zero-filled). The layout is fixed by files written by earlier versions.
#include <cstring>

#include "cast5_internal.h"
#include "cryptkit.h"
#include "platform/byteorder.h"
#include "stream_internal.h"

using namespace cryptkit;

namespace {

constexpr DWORD kBlock = 8;

void PutLE32(BYTE* p, DWORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
  p[2] = BYTE(v >> 16);
  p[3] = BYTE(v >> 24);
}

// Writes the header: the whole size of the source. 1, or the failing result.
int WriteHeader(MemFile* src, MemFile* dst) {
  const DWORD size = SourceSize(src);
  if (size == 0xFFFFFFFFu) return -1;
  BYTE header[4];
  PutLE32(header, size);
  const int r = kqWriteFileMem(dst, header, sizeof header, nullptr, nullptr);
  return r <= 0 ? r : 1;
}

// Enciphers the source from its position to its end; `encipher` turns one 8-byte plaintext
// block into the 8 bytes to store.
template <class Encipher>
int CipherStream(MemFile* src, MemFile* dst, Encipher encipher) {
  int r = WriteHeader(src, dst);
  if (r <= 0) return r;
  for (;;) {
    BYTE block[kBlock] = {};
    DWORD got = 0;
    r = ReadSome(src, block, kBlock, &got);
    if (r < 0) return r;
    if (got == 0) return 1;
    encipher(block);
    r = kqWriteFileMem(dst, block, kBlock, nullptr, nullptr);
    if (r <= 0) return r;
    if (got < kBlock) return 1;
  }
}

// Deciphers a stream written by CipherStream (`decipher` turns `count` stored 8-byte blocks
// back into plaintext in place). Writes exactly the header's length when the input
// holds enough whole blocks; blocks after that length are read and dropped. An input that ends
// before the header's length (including a cut final block) ends the call with 0, keeping what
// was written: no block is invented for missing input. The header's length is therefore never
// more output than the input itself carries. The blocks are read, deciphered and written a run
// of them at a time: a read that stops inside a block is the input's end, as for one block.
template <class Decipher>
int DecipherStream(MemFile* src, MemFile* dst, Decipher decipher) {
  BYTE header[4];
  DWORD got = 0;
  int r = ReadSome(src, header, sizeof header, &got);
  if (r < 0) return r;
  if (got < sizeof header) return 0;
  DWORD remaining = PfReadLE32(header);
  constexpr DWORD kRun = 4096 * kBlock;
  BYTE run[kRun];
  for (;;) {
    r = ReadSome(src, run, kRun, &got);
    if (r < 0) return r;
    const DWORD whole = got - got % kBlock;
    const DWORD n = remaining < whole ? remaining : whole;  // the bytes to keep
    decipher(run, (n + kBlock - 1) / kBlock);  // the last block kept may be kept in part
    if (n != 0) {
      r = kqWriteFileMem(dst, run, n, nullptr, nullptr);
      if (r <= 0) return r;
      remaining -= n;
    }
    if (whole == 0 || whole != got) return remaining == 0 ? 1 : 0;
  }
}

// The password forms: the key derived from the password, then the file form; 1 for any
// positive result.
template <typename Key, int N>
int WithPassword(int unused, MemFile* src, MemFile* dst, int length, LPCSTR password,
                 int (*derive)(int, LPCSTR, Key*),
                 int (*run)(int, MemFile*, MemFile*, const Key*)) {
  if (src == nullptr || dst == nullptr) return 0;
  Key key[N];
  derive(length, password, key);
  const int r = run(unused, src, dst, key);
  return r > 0 ? 1 : r;
}

}  // namespace

PF_EXTERN_C PF_API int CAST5_CipherFile(int, MemFile* src, MemFile* dst, const BYTE* key) {
  DWORD ks[CAST5_SCHEDULE_WORDS];
  cast5Key(ks, key);
  return CipherStream(src, dst, [&](BYTE* block) { cast5Encrypt(ks, block, block); });
}

PF_EXTERN_C PF_API int CAST5_DecipherFile(int, MemFile* src, MemFile* dst, const BYTE* key) {
  DWORD ks[CAST5_SCHEDULE_WORDS];
  cast5Key(ks, key);
  return DecipherStream(src, dst,
                        [&](BYTE* blocks, DWORD count) { Cast5DecryptBlocks(ks, blocks, count); });
}

// IDEA blocks: each plaintext byte pair is one word, first byte high; each ciphertext word is
// stored low byte first.
PF_EXTERN_C PF_API int IDEA_CipherFile(int, MemFile* src, MemFile* dst, const WORD* userkey) {
  WORD ek[IDEA_SUBKEY_WORDS];
  en_key_idea(userkey, ek);
  return CipherStream(src, dst, [&](BYTE* block) {
    WORD w[IDEA_BLOCK_WORDS];
    for (int i = 0; i < IDEA_BLOCK_WORDS; ++i) w[i] = WORD((block[2 * i] << 8) | block[2 * i + 1]);
    cipher_idea(w, w, ek);
    for (int i = 0; i < IDEA_BLOCK_WORDS; ++i) {
      block[2 * i] = BYTE(w[i]);
      block[2 * i + 1] = BYTE(w[i] >> 8);
    }
  });
}

PF_EXTERN_C PF_API int IDEA_DecipherFile(int, MemFile* src, MemFile* dst, const WORD* userkey) {
  WORD ek[IDEA_SUBKEY_WORDS], dk[IDEA_SUBKEY_WORDS];
  en_key_idea(userkey, ek);
  de_key_idea(ek, dk);
  return DecipherStream(src, dst, [&](BYTE* blocks, DWORD count) {
    for (BYTE* block = blocks; block != blocks + count * kBlock; block += kBlock) {
      WORD w[IDEA_BLOCK_WORDS];
      for (int i = 0; i < IDEA_BLOCK_WORDS; ++i)
        w[i] = WORD(block[2 * i] | (block[2 * i + 1] << 8));
      cipher_idea(w, w, dk);
      for (int i = 0; i < IDEA_BLOCK_WORDS; ++i) {
        block[2 * i] = BYTE(w[i] >> 8);
        block[2 * i + 1] = BYTE(w[i]);
      }
    }
  });
}

PF_EXTERN_C PF_API int CAST5_Encrypt(int unused, MemFile* src, MemFile* dst, int length,
                                     LPCSTR password) {
  return WithPassword<BYTE, CAST5_KEY_BYTES>(unused, src, dst, length, password, CAST5_GetUserkey,
                                             CAST5_CipherFile);
}

PF_EXTERN_C PF_API int CAST5_Decrypt(int unused, MemFile* src, MemFile* dst, int length,
                                     LPCSTR password) {
  return WithPassword<BYTE, CAST5_KEY_BYTES>(unused, src, dst, length, password, CAST5_GetUserkey,
                                             CAST5_DecipherFile);
}

PF_EXTERN_C PF_API int IDEA_Encrypt(int unused, MemFile* src, MemFile* dst, int length,
                                    LPCSTR password) {
  return WithPassword<WORD, IDEA_KEY_WORDS>(unused, src, dst, length, password, IDEA_GetUserkey,
                                            IDEA_CipherFile);
}

PF_EXTERN_C PF_API int IDEA_Decrypt(int unused, MemFile* src, MemFile* dst, int length,
                                    LPCSTR password) {
  return WithPassword<WORD, IDEA_KEY_WORDS>(unused, src, dst, length, password, IDEA_GetUserkey,
                                            IDEA_DecipherFile);
}
