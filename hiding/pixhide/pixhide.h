// The steganography engine: hides a byte stream (header, optional password digest, name and
// payload, plain or enciphered) in the bits of a DIB and finds and extracts it again.
//
//   Methods: 0 plain (bit 0 of every colour byte), 1 and 2 bit-plane complexity (8x8 blocks
//   of every bit plane), 11-18 the k lowest bit planes, 41-43 and 81-87 colour maps (palette
//   variants that carry data in the low colour bits).
//   HipBuffer: the same stream serialised in memory, built, parsed, tested and deciphered
//   without a picture, and written into one with DIB_SetHipBuffer.
//
// Every export folds its worker's result: above 0 becomes 1, 0 and negative values pass. Bad
// arguments give 0 with DIBERR_INVALIDPARAM (the probe and the capacity functions give 0 and,
// for non-positive picture sizes, store DIBERR_INVALIDPARAM). The image core's last error is
// set on failure only, never cleared. Names, data and buffers handed out are kqAlloc blocks
// the caller frees with kqFree. The engine keeps no state between calls and never logs a
// password or key. hiding/pixhide/README.md states the limits of the stored format.
#pragma once

#include <windows.h>
#include <string.h>

#define STEGO_SIGNATURE 20017
#define STEGO_HEADER_SIZE 20
#define STEGO_MAX_NAME 10000
#define STEGO_TAG_V1 "PQ00.00.01"
#define STEGO_TAG_V2 "PQ00.00.02"
#define STEGO_TAG_V3 "PQ00.00.03"
// A payload tag of one of this suite's three container versions.
static inline int StegoIsSuiteTag(const char* tag) {
  return tag && (strcmp(tag, STEGO_TAG_V3) == 0 || strcmp(tag, STEGO_TAG_V2) == 0 ||
                 strcmp(tag, STEGO_TAG_V1) == 0);
}

#define STEGO_METHOD_AUTO (-1)
#define STEGO_METHOD_PLAIN 0
#define STEGO_METHOD_BPCS_LEGACY 1
#define STEGO_METHOD_BPCS 2
#define STEGO_METHOD_LSB1 11
#define STEGO_METHOD_LSB3 13
#define STEGO_METHOD_LSB8 18
#define STEGO_METHOD_COLORMAP4_2 41
#define STEGO_METHOD_COLORMAP4_4 42
#define STEGO_METHOD_COLORMAP4_8 43
#define STEGO_METHOD_COLORMAP8_2 81
#define STEGO_METHOD_COLORMAP8_128 87

#define stgPasswordNone 0
#define stgPasswordMD5 1
#define stgSecurityNone 0
#define stgSecurityIDEA 1
#define stgSecurityCAST 2

// Probe result bits.
#define STEGO_FOUND 1
#define STEGO_HAS_PASSWORD 2
#define STEGO_NEWER_VERSION 4

// wParam of the IPD_Progress messages of methods 0 and 1.
#define PROGRESS_OP_EMBED 13

// The 20-byte stream header (stored little-endian field by field).
typedef struct StegoHeader {
  WORD signature;   // STEGO_SIGNATURE
  WORD headerSize;  // STEGO_HEADER_SIZE
  WORD method;
  WORD version;         // 1: methods 0, 1, 11-18; 0: methods 2, 41-43, 81-87
  DWORD auxLength;      // method 2: its hiding length; others: the caller's value
  DWORD payloadLength;  // plain payload bytes
  WORD passwordMode;    // stgPasswordNone or stgPasswordMD5
  WORD cipher;          // stgSecurity*
} StegoHeader;

// Digest and name as the readers return them (name: kqAlloc, zero-terminated, or null).
typedef struct StegoNameRecord {
  BYTE digest[16];
  WORD nameLength;
  char* name;
} StegoNameRecord;

// The probe's description of a found stream (method 0xFFFF when none was found).
typedef struct StegoInfo {
  WORD method;
  DWORD auxLength;
  DWORD payloadLength;
  WORD passwordMode;
  WORD cipher;
} StegoInfo;

// The per-method working record of DIB_InitializeStego (five fields whose meaning depends on
// the method; released by DIB_ExitStego).
typedef struct StegoContext {
  LONG_PTR field[5];
} StegoContext;

// Where an animation frame belongs in the picture (rows counted from the top).
typedef struct StegoFramePos {
  INT x;
  INT y;
} StegoFramePos;

typedef struct StegoAnimation StegoAnimation;

// ---- The STG_ generation: an enciphered stream found only by its tag and identity ---------
#define STG_MARKER 0x70
#define STG_SIGNATURE 12627
// Probe result bits.
#define STG_FOUND 1
#define STG_HAS_PASSWORD 2
#define STG_NEWER_VERSION 4
#define STG_HAS_SECONDKEY 8

// A tag, identity, password or second key; no value when the record or its bytes are null or
// the length is 0.
typedef struct StgKeyRecord {
  DWORD length;
  const BYTE* bytes;
} StgKeyRecord;

// What the probe reports of a found stream.
typedef struct StgHideInfo {
  WORD signature;
  WORD method;
  WORD cipher;
  WORD version;
  DWORD userValue;
  DWORD payloadLength;
  DWORD accessFlags;
  BYTE secondKeyDigest[16];
} StgHideInfo;

// Results of DIB_Embed beside 1 and 0, and the flags of DIB_Extract (at most one a call).
#define DIBEMBED_TOOLARGE (-2)
#define DIBEMBED_MISMATCH (-3)
#define EXTRACT_NEWER_VERSION 0x04
#define EXTRACT_PASSWORD 0x10
#define EXTRACT_KEY_REQUIRED 0x20
#define EXTRACT_BAD_KEY 0x40
#define EXTRACT_DIGEST_MISMATCH 0x80

PF_BEGIN_DECLS
// ---- HipBuffer: 20-byte header, digest (mode 1), u16 name length, name, u32 stored length,
// stored payload. Results: 1 done; 0 bad arguments or a buffer shorter than its fields; -1
// out of memory (and, in kqImgExtractHipBuffer, a wrong password). No error code is stored.
int kqImgCreateHipBuffer(WORD method, DWORD auxLength, DWORD payloadLength, const BYTE* payload,
                         WORD passwordMode, DWORD passwordLength, const BYTE* password, WORD cipher,
                         LPCSTR name, DWORD* size, BYTE** buffer);
int kqImgExjectHipBuffer(DWORD size, const BYTE* buffer, StegoHeader* header, StegoNameRecord* name,
                         DWORD* storedLength, const BYTE** stored);
int kqImgIsHipBuffer(DWORD size, const BYTE* buffer, char** name);
int kqImgExtractHipBuffer(DWORD reserved, DWORD size, const BYTE* buffer, DWORD passwordLength,
                          const BYTE* password, DWORD* auxLength, DWORD* length, BYTE** data,
                          char** name);

// ---- Pictures ---------------------------------------------------------------------------
// Probe: 0, 1, 3 or 4 for 24-, 8- and 4-bit pictures (32-bit: the low-bit-plane methods).
int DIB_IsHidedStego(const BITMAPINFOHEADER* header, const BYTE* bits, char** name);
int DIB_IsHidedStegoEx(const BITMAPINFOHEADER* header, const BYTE* bits, char** name,
                       StegoInfo* info);
int DIB_InitializeStego(WORD method, BITMAPINFOHEADER* header, BYTE* bits, StegoContext* context);
void DIB_ExitStego(WORD method, StegoContext* context);
// Capacity in payload bytes for the name, password mode and cipher (method 1: for a payload
// of trialLength bytes).
DWORD DIB_GetHidingLength(WORD method, DWORD trialLength, SHORT passwordMode, WORD cipher,
                          LPCSTR name, StegoContext* context);
// Hides the payload; a stream that does not fit is refused (DIBERR_TOOSMALL) before the
// picture is touched.
int DIB_Steganography(HWND window, WORD method, DWORD auxLength, DWORD payloadLength,
                      const BYTE* payload, WORD passwordMode, DWORD passwordLength,
                      const BYTE* password, WORD cipher, LPCSTR name, StegoContext* context,
                      BITMAPINFOHEADER* header, BYTE* bits);
// *length: 0 the name only, 0xFFFFFFFF the whole payload, else at most that many bytes.
int DIB_ExtractStego(DWORD reserved, const BITMAPINFOHEADER* header, const BYTE* bits,
                     DWORD passwordLength, const BYTE* password, DWORD* auxLength, DWORD* length,
                     BYTE** data, char** name);
// 1 written, 2 written but cut to the capacity, 0 nothing written, -1 failure.
int DIB_SetHipBuffer(HWND window, DWORD size, const BYTE* buffer, BITMAPINFOHEADER* header,
                     BYTE* bits);
int DIB_GetStegoRange(WORD method, DWORD payloadLength, WORD passwordMode, LPCSTR name,
                      const BITMAPINFOHEADER* header, const BYTE* bits, WORD* range, DWORD* count);
DWORD kqImgGetHidingLengthB(DWORD unused, WORD passwordMode, LPCSTR name, StegoContext* context);
DWORD kqImgGetHidingLengthC(WORD passwordMode, WORD cipher, LPCSTR name, INT colors, INT depth,
                            INT width, INT height);
DWORD kqImgGetHidingLengthD(WORD passwordMode, WORD cipher, LPCSTR name, INT planes, INT width,
                            INT height);

// ---- Animation of the hiding (methods 0 and 1) ---------------------------------------------
int DIB_InitAniStego(WORD method, DWORD unused, DWORD payloadLength, const BYTE* payload,
                     WORD passwordMode, DWORD passwordLength, const BYTE* password, WORD cipher,
                     LPCSTR name, BITMAPINFOHEADER* header, BYTE* bits, StegoAnimation** context,
                     BITMAPINFOHEADER** frameHeader, BYTE** frameBits);
int DIB_AnimationStego(StegoAnimation* context, StegoFramePos* position,
                       BITMAPINFOHEADER* frameHeader, BYTE* frameBits);
void DIB_ExitAniStego(StegoAnimation* context, BITMAPINFOHEADER* frameHeader, BYTE* frameBits);

// ---- STG_ interface. Methods 2 and 11-18 carry the stream in pictures. Contexts live from
// STG_Initialize to STG_Exit; the picture must not change in between. Extractors: *length -1
// asks for the whole payload, another value >= 0 for at most that many bytes; the data is a
// kqAlloc block. fillerBytes must stay below 2^31 - 1.
int STG_Initialize(WORD method, BITMAPINFOHEADER* header, BYTE* bits, StegoContext* context);
void STG_Exit(WORD method, StegoContext* context);
DWORD STG_GetHidingLength(WORD method, DWORD fillerBytes, StegoContext* context);
// 1 written; 2 written but cut short; -1 no memory; 0 bad argument (DIBERR_INVALIDPARAM).
int STG_Embed(WORD method, const StgKeyRecord* tag, const StgKeyRecord* identity,
              const StgKeyRecord* password, const StgKeyRecord* secondKey, DWORD accessFlags,
              WORD cipher, DWORD fillerBytes, DWORD length, const BYTE* data, DWORD userValue,
              StegoContext* context, BITMAPINFOHEADER* header, BYTE* bits);
int STG_GetHideInfo(const BITMAPINFOHEADER* header, const BYTE* bits, const StgKeyRecord* tag,
                    const StgKeyRecord* identity, StgHideInfo* info);
int STG_GetHideInfoEx(const BITMAPINFOHEADER* header, const BYTE* bits, const StgKeyRecord* tag,
                      int identityCount, const StgKeyRecord* const* identities, int* matched,
                      StgHideInfo* info);
int STG_Extract(const BITMAPINFOHEADER* header, const BYTE* bits, const StgKeyRecord* tag,
                const StgKeyRecord* identity, const StgKeyRecord* password,
                const StgKeyRecord* secondKey, DWORD grantedFlags, DWORD* userValue, int* length,
                BYTE** data, int* digestMatches);
int STG_GetMinimumImageSize(WORD method, DWORD fillerBytes, DWORD length, const SIZE* aspect,
                            SIZE* size);
int STG_SetHipBuffer(DWORD size, const BYTE* buffer, const StgKeyRecord* tag,
                     const StgKeyRecord* identity, StegoContext* context, BITMAPINFOHEADER* header,
                     BYTE* bits);
int STG_CreateHipBuffer(WORD method, const StgKeyRecord* tag, const StgKeyRecord* identity,
                        const StgKeyRecord* password, const StgKeyRecord* secondKey,
                        DWORD accessFlags, WORD cipher, DWORD length, const BYTE* data,
                        DWORD userValue, DWORD fillerBytes, DWORD* size, BYTE** buffer);
int STG_GetHideInfoHipBuffer(DWORD size, const BYTE* buffer, const StgKeyRecord* tag,
                             const StgKeyRecord* identity, StgHideInfo* info);
int STG_GetHideInfoHipBufferEx(DWORD size, const BYTE* buffer, const StgKeyRecord* tag,
                               int identityCount, const StgKeyRecord* const* identities,
                               int* matched, StgHideInfo* info);
int STG_ExtractHipBuffer(DWORD size, const BYTE* buffer, const StgKeyRecord* tag,
                         const StgKeyRecord* identity, const StgKeyRecord* password,
                         const StgKeyRecord* secondKey, DWORD grantedFlags, DWORD* userValue,
                         int* length, BYTE** data, int* digestMatches);

// ---- Whole pictures of any depth over the STG_ functions (method -1: the automatic choice
// of 2 and 13). DIB_Embed works on a copy of 24 bits (8 bits for the colour-map methods, a
// deeper picture reduced to the method's colours) and hands it over only on result 1: in
// place when the caller's picture has the copy's depth, else in place of the caller's
// pointers. On any other result the caller's picture is untouched.
int DIB_GetValidHidingLength(const BITMAPINFOHEADER* header, const BYTE* bits, DWORD fillerBytes,
                             int* method);
int DIB_Embed(const StgKeyRecord* tag, const StgKeyRecord* identity, const StgKeyRecord* password,
              const StgKeyRecord* secondKey, DWORD accessFlags, WORD cipher, DWORD fillerBytes,
              DWORD length, const BYTE* data, BITMAPINFOHEADER** header, BYTE** bits, int* method,
              int verify);
int DIB_IsEmbeded(const BITMAPINFOHEADER* header, const BYTE* bits, const StgKeyRecord* tag,
                  const StgKeyRecord* identity, StgHideInfo* info, DWORD* flags);
int DIB_IsEmbededEx(const BITMAPINFOHEADER* header, const BYTE* bits, const StgKeyRecord* tag,
                    int identityCount, const StgKeyRecord* const* identities, int* matched,
                    StgHideInfo* info, DWORD* flags);
int DIB_Extract(const BITMAPINFOHEADER* header, const BYTE* bits, const StgKeyRecord* tag,
                const StgKeyRecord* identity, const StgKeyRecord* password,
                const StgKeyRecord* secondKey, DWORD grantedFlags, BYTE** data, DWORD* flags);

// ---- The oldest interface (no stream shared with the above). Failures of the functions with
// a reserved first argument are also stored as the image core's last error (0 or -1).
// mode: 1 red, 2 green, 4 blue, else the luminance; plane 0-7 (clamped). Both pictures
// 24-bit of one size.
int kqImgBitPlane(INT reserved, INT mode, INT plane, const BITMAPINFOHEADER* srcHeader,
                  const BYTE* srcBits, BITMAPINFOHEADER* dstHeader, BYTE* dstBits);
// RMS error, SNR and PSNR (dB) of the luminance of B against the reference A.
int kqImgPictureQuality(const BITMAPINFOHEADER* headerA, const BYTE* bitsA,
                        const BITMAPINFOHEADER* headerB, const BYTE* bitsB, double* rms,
                        double* snr, double* psnr);
// Method 1: the secret's luminance planes, most significant first, repeated over the cover.
int kqImgSteganography1(INT reserved, const BITMAPINFOHEADER* secretHeader, const BYTE* secretBits,
                        BITMAPINFOHEADER* coverHeader, BYTE* coverBits);
int kqImgExtractStego1(INT reserved, const BITMAPINFOHEADER* stegoHeader, const BYTE* stegoBits,
                       BITMAPINFOHEADER* outHeader, BYTE* outBits);
// Method 2: a whole 1-, 4-, 8- or 24-bit picture behind an IDEA-enciphered header; refused
// (0) unless it fits whole. Extraction returns the bit count and a DIB_Alloc picture.
int kqImgIsHidingStego2(const BITMAPINFOHEADER* secretHeader, const BITMAPINFOHEADER* coverHeader);
int kqImgSteganography2(INT reserved, const BITMAPINFOHEADER* secretHeader, const BYTE* secretBits,
                        INT passwordLength, const BYTE* password, BITMAPINFOHEADER* coverHeader,
                        BYTE* coverBits);
int kqImgExtractStego2(INT reserved, const BITMAPINFOHEADER* stegoHeader, const BYTE* stegoBits,
                       INT passwordLength, const BYTE* password, INT reserved2,
                       BITMAPINFOHEADER** outHeader, BYTE** outBits);
// Method 3: a file of at most 65535 bytes and the capacity, IDEA-enciphered; refused (0)
// unless it fits whole.
int kqImgGetHideDataLength3(const BITMAPINFOHEADER* coverHeader);
int kqImgSteganography3(INT reserved, HANDLE file, INT passwordLength, const BYTE* password,
                        BITMAPINFOHEADER* coverHeader, BYTE* coverBits);
int kqImgExtractStego3(INT reserved, const BITMAPINFOHEADER* stegoHeader, const BYTE* stegoBits,
                       INT passwordLength, const BYTE* password, HANDLE file);
// Method 4: bytes in complex 8x8 bit-plane blocks after a map area (length and conjugation
// bits). The carrier map (kqAlloc) marks the blocks an embedding of `length` bytes uses.
int kqImgIsHidingStego4(DWORD length, const BITMAPINFOHEADER* header, const BYTE* bits, BYTE** map);
int kqImgSteganography4(INT reserved, DWORD length, const BYTE* data, const BYTE* map,
                        BITMAPINFOHEADER* header, BYTE* bits);
int kqImgExtractStego4(INT reserved, const BITMAPINFOHEADER* header, const BYTE* bits,
                       DWORD* length, BYTE** data);
PF_END_DECLS
