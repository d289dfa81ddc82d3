// Ciphers, digests, printable encoding and compressed streams of the suite.
//
//   Block ciphers: CAST-128 (RFC 2144, 128-bit key, 16 rounds) and IDEA, with the derivation of
//   a cipher key from a password and a simple enciphered stream over memory files.
//   Digests: MD5 (RFC 1321) and SHA-1 (FIPS 180-1).
//   Printable encoding: the base64 alphabet of RFC 1421, no line breaks.
//   Compressed streams: plain zlib data (RFC 1950/1951) between memory files.
//
// Compatibility note. The formats here are kept bit-exact so that data written by earlier
// versions still decodes, and that includes their known weaknesses, which are kept on
// purpose and must not be relied on for real secrecy:
//   - a password is used directly as the cipher key (CAST5_GetUserkey copies up to 16
//     bytes, IDEA_GetUserkey overlaps up to 8 bytes into the key words): no salt, no
//     stretching, short passwords give weak keys;
//   - the cipher streams are plain ECB, one block after another with no chaining and no
//     integrity check, so equal blocks encipher alike and a wrong key is not detected;
//   - the steganography engine stores an unsalted MD5 digest of the password as its
//     password verifier.
// New formats should not be built on these functions.
//
// The library keeps no key, salt or password of its own; every key comes from the caller.
#pragma once

#include <windows.h>

#include "basekit.h"

#define CAST5_KEY_BYTES 16       // CAST-128 user key
#define CAST5_SCHEDULE_WORDS 32  // mask 1, rotation 1, mask 2, rotation 2, ... rotation 16
#define CAST5_BLOCK_BYTES 8
#define IDEA_KEY_WORDS 8      // IDEA user key: 8 16-bit words (16 bytes)
#define IDEA_SUBKEY_WORDS 52  // encryption or decryption subkeys
#define IDEA_BLOCK_WORDS 4
#define MD5_DIGEST_BYTES 16
#define SHA_DIGEST_BYTES 20

PF_BEGIN_DECLS

// ---- Password to key -----------------------------------------------------------------------
// Zero the 16-byte key, then copy the first min(length, 16) password bytes into it.
// Returns the number of bytes taken, 0 for a length of 0 or less (or a null password).
int CAST5_GetUserkey(int length, LPCSTR password, BYTE* key);
// Zero the 8 key words, then word 0 = p[0] * 256 and word i = p[i] * 256 + p[i-1] for the
// first min(length, 8) bytes. Returns min(length, 8), 0 for a length of 0 or less.
int IDEA_GetUserkey(int length, LPCSTR password, WORD* key);
// Zero the 16 bytes, copy the first min(length, 16) password bytes, and read them as 8 words,
// low byte first. Returns min(length, 16), 0 for a length of 0 or less.
int IDEA_GetUserkey128(int length, LPCSTR password, WORD* key);

// ---- CAST-128 block functions -------------------------------------------------------------
// Blocks are 8 bytes, each half most significant byte first (RFC 2144 byte order). The output
// block may be the input block. A schedule may be shared by several threads.
void cast5Key(DWORD* schedule, const BYTE* key);
void cast5Encrypt(const DWORD* schedule, const BYTE* in, BYTE* out);
void cast5Decrypt(const DWORD* schedule, const BYTE* in, BYTE* out);

// ---- IDEA block functions -----------------------------------------------------------------
// User key: 8 words; subkeys: 52 words; block: 4 words, all in host order.
void en_key_idea(const WORD* userkey, WORD* encrypt_subkeys);
void de_key_idea(const WORD* encrypt_subkeys, WORD* decrypt_subkeys);
// Runs 8 rounds and the output transformation with the given subkeys (encryption or
// decryption). The output block may be the input block.
void cipher_idea(const WORD* in, WORD* out, const WORD* subkeys);

// ---- Cipher streams over memory files -----------------------------------------------------
// Layout written from the destination's position: u32 little-endian size of the whole source
// (kqGetFileSizeMem), then one 8-byte enciphered block for every 8 bytes read from the
// source's position to its end (the last block zero-filled). CAST-128 blocks are stored in
// RFC 2144 byte order; IDEA takes plaintext byte pairs high byte first and stores each
// ciphertext word low byte first. The first argument is ignored.
// Results: 1 done; -1 when the source size cannot be read; otherwise the failing read or
// write result (0 or -1). Deciphering returns 0 when the input ends before the length that
// its header announces (what was deciphered until then stays written).
int CAST5_CipherFile(int unused, MemFile* src, MemFile* dst, const BYTE* key);
int CAST5_DecipherFile(int unused, MemFile* src, MemFile* dst, const BYTE* key);
int IDEA_CipherFile(int unused, MemFile* src, MemFile* dst, const WORD* userkey);
int IDEA_DecipherFile(int unused, MemFile* src, MemFile* dst, const WORD* userkey);
// The same with the key derived from a password (CAST5_GetUserkey / IDEA_GetUserkey).
// 0 when the source or destination is null; positive results are reported as 1.
int CAST5_Encrypt(int unused, MemFile* src, MemFile* dst, int length, LPCSTR password);
int CAST5_Decrypt(int unused, MemFile* src, MemFile* dst, int length, LPCSTR password);
int IDEA_Encrypt(int unused, MemFile* src, MemFile* dst, int length, LPCSTR password);
int IDEA_Decrypt(int unused, MemFile* src, MemFile* dst, int length, LPCSTR password);

// ---- Digests ------------------------------------------------------------------------------
// The standard digest of `length` bytes (16 bytes for MD5, 20 for SHA-1). A length of 0 gives
// the digest of the empty message (data may then be null). Returns 1; 0 (digest untouched)
// when the digest pointer is null or the data pointer is null with a non-zero length.
int MD5_Hash(const void* data, DWORD length, BYTE* digest);
int SHA_Hash(const void* data, DWORD length, BYTE* digest);

// ---- Printable encoding -------------------------------------------------------------------
// Encodes `length` bytes as base64 characters (no line breaks, no terminating zero), padded
// with "=" unless no_padding is non-zero. Returns the number of characters written, or
// needed when out is null; 0 for null data, length 0, or an output that would not fit in
// 32 bits.
DWORD PEM_PrintableEncode(const void* data, DWORD length, int no_padding, LPSTR out);
// Decodes printable text: blanks, line breaks and every other byte outside the alphabet are
// skipped, "=" closes a group. Returns the number of bytes written; with a null output, the
// room the output needs, which is never less than what a decode of the same text writes.
// 0 for null text or length 0.
DWORD PEM_PrintableDecode(LPCSTR text, DWORD length, BYTE* out);

// ---- Compressed streams -------------------------------------------------------------------
// Deflates everything from the source's position to its end into the destination (from its
// position); level 0-9, any other value means zlib's default level. ZLIB_Decompress inflates
// such a stream. Both leave the source's position where it was. The window handle is only
// handed on to the allocator.
// Results: 1 done; 0 for a null source or destination, a zlib error, or (decompression) a
// damaged or truncated stream; -1 when the source position or memory cannot be had or a read
// or write fails or falls short. The destination keeps what was written up to a failure.
int ZLIB_Compress(HWND hwnd, MemFile* src, MemFile* dst, int level);
int ZLIB_Decompress(HWND hwnd, MemFile* src, MemFile* dst);

PF_END_DECLS
