// Pull-style block encoder and decoder for mail bodies: the input comes one byte at a time
// from a callback, each call fills the caller's block buffer, and a unit that does not fit
// waits in the record for the next call.
#include "basekit.h"
#include "codings_internal.h"
#include "text_internal.h"

#include <cstring>

namespace {

enum Kind { kSjis = 0, kBase64 = 1, kQp = 2, kJis = 3, kEuc = 4 };

int KindOf(LPCSTR name) {
  if (lstrcmpiA(name, "MS932") == 0 || lstrcmpiA(name, "SJIS") == 0 ||
      lstrcmpiA(name, "Shift-JIS") == 0)
    return kSjis;
  if (lstrcmpiA(name, "base64") == 0) return kBase64;
  if (lstrcmpiA(name, "quoted-printable") == 0) return kQp;
  if (lstrcmpiA(name, "EUC") == 0 || lstrcmpiA(name, "euc-jp") == 0) return kEuc;
  return kJis;
}

using basekit::kHexDigits;

// The callback's next byte, for the encoder's and the decoder's records; its end is remembered.
template <class Param>
bool ReadInput(Param* p, BYTE& b) {
  if (p->end) return false;
  if (p->read(p->context, &b) == 0) {
    p->end = 1;
    return false;
  }
  return true;
}

// The next input byte: pending bytes first, then the callback.
bool Next(EncodeParam* p, BYTE& b) {
  if (p->pendingCount > 0) {
    b = p->pending[0];
    std::memmove(p->pending, p->pending + 1, 3);
    --p->pendingCount;
    return true;
  }
  return ReadInput(p, b);
}

// Puts bytes back in front of the pending bytes (at most 4 in all).
void PutBack(EncodeParam* p, const BYTE* bytes, int n) {
  std::memmove(p->pending + n, p->pending, static_cast<size_t>(p->pendingCount));
  std::memcpy(p->pending, bytes, static_cast<size_t>(n));
  p->pendingCount += n;
}

bool InputDone(const EncodeParam* p) { return p->end && p->pendingCount == 0; }

int EncodeResult(const EncodeParam* p, int written) {
  if (written == 0) return 0;
  return InputDone(p) ? 2 : 1;
}

// Kinds 0 and 4: whole characters, Shift-JIS copied or EUC-JP converted.
int EncodeChars(EncodeParam* p, BYTE* out, int& o, bool euc) {
  const int room = p->blockSize;
  for (;;) {
    BYTE c;
    if (!Next(p, c)) break;
    BYTE unit[2] = {c, 0};
    int n = 1;
    if (IsDBCSLeadByte(c)) {
      BYTE t;
      if (!Next(p, t)) return -1;  // the trail byte is missing
      unit[1] = t;
      n = 2;
    }
    BYTE enc[2];
    int need = n;
    if (!euc || c < 0x80) {
      enc[0] = unit[0];
      enc[1] = unit[1];
    } else if (n == 2) {
      enc[0] = unit[0];
      enc[1] = unit[1];
      basekit::SjisToJis(enc[0], enc[1]);
      enc[0] |= 0x80;
      enc[1] |= 0x80;
    } else {
      enc[0] = 0x8E;
      enc[1] = c;
      need = 2;
    }
    if (o + need > room) {
      PutBack(p, unit, n);
      break;
    }
    std::memcpy(out + o, enc, static_cast<size_t>(need));
    o += need;
  }
  return 0;
}

int EncodeBase64(EncodeParam* p, BYTE* out, int& o) {
  const int room = p->continuous ? p->blockSize : p->blockSize - 2;
  if (room < 4) return -1;  // not even one group fits
  if (p->pendingCount > 0) {
    // Encoded characters held back from the previous block.
    if (p->pendingCount > room) return -1;
    std::memcpy(out, p->pending, static_cast<size_t>(p->pendingCount));
    o = p->pendingCount;
    p->pendingCount = 0;
  }
  while (o + 4 <= room) {
    BYTE in[3];
    int n = 0;
    while (n < 3 && Next(p, in[n])) ++n;
    if (n == 0) break;
    basekit::Base64Group(in, static_cast<size_t>(n), reinterpret_cast<char*>(out + o));
    o += 4;
  }
  if (!p->continuous && o > 0) {
    out[o++] = '\r';
    out[o++] = '\n';
  }
  return 0;
}

bool QpPlain(BYTE c) { return c == ' ' || c == '\t' || (c >= '!' && c <= '~' && c != '='); }

int EncodeQp(EncodeParam* p, BYTE* out, int& o) {
  const bool line = !p->continuous;
  const int room = line ? p->blockSize - 2 : p->blockSize;
  bool broke = false;
  for (;;) {
    BYTE c;
    if (!Next(p, c)) break;
    if (c == '\r' || c == '\n') {
      if (o + 2 > (line ? room + 2 : room)) {
        PutBack(p, &c, 1);
        break;
      }
      if (c == '\r') {
        BYTE d;
        if (Next(p, d) && d != '\n') PutBack(p, &d, 1);
      }
      out[o++] = '\r';
      out[o++] = '\n';
      broke = true;
      break;
    }
    // Look at the next byte: is c the last of its line?
    BYTE d = 0;
    bool haveNext = Next(p, d);
    if (haveNext) PutBack(p, &d, 1);
    const bool last = haveNext && (d == '\r' || d == '\n');
    // A blank before a line break is escaped, so that it survives transports.
    const bool escape = !QpPlain(c) || ((c == ' ' || c == '\t') && last);
    if ((c == ' ' || c == '\t') && !last && room - o <= 1) {
      PutBack(p, &c, 1);
      break;
    }
    int need = escape ? 3 : 1;
    if (line && !last) ++need;  // the soft line break's position
    if (o + need > room) {
      PutBack(p, &c, 1);
      break;
    }
    if (escape) {
      out[o++] = '=';
      out[o++] = static_cast<BYTE>(kHexDigits[c >> 4]);
      out[o++] = static_cast<BYTE>(kHexDigits[c & 15]);
    } else {
      out[o++] = c;
    }
  }
  if (line && !broke && o > 0) {
    out[o++] = '=';
    out[o++] = '\r';
    out[o++] = '\n';
  }
  return 0;
}

// Room a JIS character needs: table by class, mode change and block state.
int JisNeed(int cls, bool sameMode, bool empty, bool line) {
  static const int kLine[3][3] = {{1, 1, 4}, {5, 8, 8}, {4, 7, 7}};
  static const int kCont[3][3] = {{1, 1, 4}, {2, 2, 5}, {1, 1, 4}};
  int column = sameMode ? (empty ? 1 : 0) : 2;
  return line ? kLine[cls][column] : kCont[cls][column];
}

int EncodeJisBlock(EncodeParam* p, BYTE* out, int& o) {
  const bool line = !p->continuous;
  const int room = p->blockSize;
  for (;;) {
    BYTE c;
    if (!Next(p, c)) break;
    int cls = basekit::JisClass(c);
    BYTE unit[2] = {c, 0};
    int n = 1;
    if (cls == 1) {
      if (!Next(p, unit[1])) return -1;  // the trail byte is missing
      n = 2;
    }
    const bool same = cls == p->jisMode;
    if (o + JisNeed(cls, same, o == 0, line) > room) {
      PutBack(p, unit, n);
      break;
    }
    if (!same || (line && o == 0 && cls != 0)) {
      std::memcpy(out + o, basekit::JisEscape(cls), 3);
      o += 3;
      p->jisMode = cls;
    }
    if (cls == 1) {
      BYTE a = unit[0], b = unit[1];
      basekit::SjisToJis(a, b);
      out[o++] = a;
      out[o++] = b;
    } else {
      out[o++] = cls == 2 ? static_cast<BYTE>(c & 0x7F) : c;
    }
  }
  if (p->jisMode != 0 && (line || InputDone(p))) {
    if (o + 3 > room) {
      // The closing escape goes into the next block when this one has data.
      if (o == 0) return -1;
      return 1;
    }
    std::memcpy(out + o, basekit::JisEscape(0), 3);
    o += 3;
    p->jisMode = 0;
  }
  return 0;
}

// The common start of a block call: no length yet, the caller's block handed back, and
// whether the call can go on.
template <class Param>
bool StartBuff(Param* param, int* length, BYTE** block) {
  if (length) *length = 0;
  if (param != nullptr && block != nullptr) *block = param->block;
  return param != nullptr && length != nullptr && block != nullptr && param->block != nullptr &&
         param->blockSize > 0;
}

}  // namespace

PF_EXTERN_C PF_API int kqReadFileMemCallBack(void* file, BYTE* byte) {
  if (file == nullptr || byte == nullptr) return 0;
  DWORD got = 0;
  int r = kqReadFileMem(static_cast<MemFile*>(file), byte, 1, &got, nullptr);
  return (r == 1 && got == 1) ? 1 : 0;
}

PF_EXTERN_C PF_API int kqCreateEncodeParam(LPCSTR name, int continuous, int blockSize, BYTE* block,
                                           MimeReadProc read, void* context, EncodeParam* param) {
  if (param != nullptr) std::memset(param, 0, sizeof *param);
  if (name == nullptr || block == nullptr || param == nullptr || read == nullptr) return 0;
  param->kind = KindOf(name);
  param->blockSize = blockSize;
  param->block = block;
  param->continuous = continuous;
  param->read = read;
  param->context = context;
  param->last = 1;
  return 1;
}

PF_EXTERN_C PF_API int kqGetEncodeBuff(EncodeParam* param, int* length, BYTE** block) {
  if (!StartBuff(param, length, block)) return 0;
  if (param->kind == kBase64 && InputDone(param) && param->pendingCount == 0 && param->end) {
    return 2;
  }
  const bool lineReserve = !param->continuous && (param->kind == kBase64 || param->kind == kQp);
  if (lineReserve && param->blockSize < 3) return 0;
  int o = 0;
  int bad = 0;
  switch (param->kind) {
    case kSjis:
      bad = EncodeChars(param, param->block, o, false);
      break;
    case kEuc:
      bad = EncodeChars(param, param->block, o, true);
      break;
    case kBase64:
      bad = EncodeBase64(param, param->block, o);
      break;
    case kQp:
      bad = EncodeQp(param, param->block, o);
      break;
    default:
      bad = EncodeJisBlock(param, param->block, o);
      break;
  }
  *length = o;
  if (bad < 0) return 0;
  if (bad > 0) return 1;  // more follows (a closing escape that did not fit)
  if (param->kind == kBase64) return (o == 0 && InputDone(param)) ? 2 : 1;
  return EncodeResult(param, o);
}

// ---- decoding -------------------------------------------------------------------------

namespace {

// The decoder's one byte of look-ahead lives in the record's otherwise unused fourth field
// (0x100 | byte while a byte is held).
constexpr int kHeld = 0x100;

bool NextD(DecodeParam* p, BYTE& b) {
  if (p->continuous & kHeld) {
    b = static_cast<BYTE>(p->continuous & 0xFF);
    p->continuous = 0;
    return true;
  }
  return ReadInput(p, b);
}

// Writes a unit's output or keeps it pending. False when it did not fit.
bool Emit(DecodeParam* p, BYTE* out, int& o, const BYTE* bytes, int n) {
  if (o + n > p->blockSize) {
    std::memcpy(p->pending, bytes, static_cast<size_t>(n));
    p->pendingCount = n;
    return false;
  }
  std::memcpy(out + o, bytes, static_cast<size_t>(n));
  o += n;
  return true;
}

void Hold(DecodeParam* p, BYTE b) { p->continuous = kHeld | b; }

// Decodes units until the block is full. -1 invalid input.
int DecodeUnits(DecodeParam* p, BYTE* out, int& o) {
  for (;;) {
    BYTE c;
    if (!NextD(p, c)) return 0;
    BYTE buf[3];
    int n = 0;
    switch (p->kind) {
      case kSjis: {
        buf[n++] = c;
        BYTE t;
        if (IsDBCSLeadByte(c) && NextD(p, t)) buf[n++] = t;
        break;
      }
      case kBase64: {
        if (c == '\r' || c == '\n') continue;
        int v[4];
        v[0] = basekit::Base64Value(c);
        if (v[0] < 0) return -1;
        for (int k = 1; k < 4; ++k) {
          BYTE d;
          if (!NextD(p, d)) return -1;  // a group cut short
          v[k] = basekit::Base64Value(d);
          if (v[k] < 0) return -1;
        }
        n = static_cast<int>(basekit::Base64Ungroup(v, 4, buf));
        break;
      }
      case kQp: {
        if (c != '=') {
          buf[n++] = c;  // underscores stay: "_" is a space only in header words
          break;
        }
        BYTE a;
        if (!NextD(p, a)) break;  // "=" at the very end gives nothing
        if (a == '\n') break;     // soft line break "=" LF
        if (a == '\r') {          // soft line break "=" CR LF or "=" CR
          BYTE b;
          if (NextD(p, b) && b != '\n') Hold(p, b);
          break;
        }
        BYTE b;
        if (!NextD(p, b)) {
          buf[n++] = '=';  // a broken escape at the end is kept as written
          buf[n++] = a;
          break;
        }
        char hex[4] = {'x', static_cast<char>(a), static_cast<char>(b), '\0'};
        buf[n++] = static_cast<BYTE>(kqHexCharToLong(hex) & 0xFF);
        break;
      }
      case kJis: {
        if (c == 0x1B) {
          BYTE e[3] = {c, 0, 0};
          if (!NextD(p, e[1]) || !NextD(p, e[2])) return -1;
          int m = basekit::JisEscapeMode(e);
          if (m < 0) return -1;
          p->jisMode = m;
          continue;
        }
        if (p->jisMode == 1) {
          BYTE t;
          if (!NextD(p, t)) return -1;  // half a pair
          BYTE a = c, b = t;
          basekit::JisToSjis(a, b);
          buf[n++] = a;
          buf[n++] = b;
        } else {
          buf[n++] = p->jisMode == 2 ? static_cast<BYTE>(c | 0x80) : c;
        }
        break;
      }
      default: {  // EUC-JP
        if (c < 0x80) {
          buf[n++] = c;
          break;
        }
        BYTE t;
        if (!NextD(p, t)) return -1;  // half a pair
        if (c == 0x8E) {
          buf[n++] = static_cast<BYTE>(t | 0x80);
        } else {
          BYTE a = static_cast<BYTE>(c & 0x7F), b = static_cast<BYTE>(t & 0x7F);
          basekit::JisToSjis(a, b);
          buf[n++] = a;
          buf[n++] = b;
        }
        break;
      }
    }
    if (n > 0 && !Emit(p, out, o, buf, n)) return 1;
  }
}

}  // namespace

PF_EXTERN_C PF_API int kqCreateDecodeParam(LPCSTR name, int blockSize, BYTE* block,
                                           MimeReadProc read, void* context, DecodeParam* param) {
  if (param != nullptr) std::memset(param, 0, sizeof *param);
  if (name == nullptr || block == nullptr || param == nullptr || read == nullptr) return 0;
  param->kind = KindOf(name);
  param->blockSize = blockSize;
  param->block = block;
  param->read = read;
  param->context = context;
  return 1;
}

PF_EXTERN_C PF_API int kqGetDecodeBuff(DecodeParam* param, int* length, BYTE** block) {
  if (!StartBuff(param, length, block)) return 0;
  int o = 0;
  if (param->pendingCount > 0) {
    if (param->pendingCount > param->blockSize) return 0;
    std::memcpy(param->block, param->pending, static_cast<size_t>(param->pendingCount));
    o = param->pendingCount;
    param->pendingCount = 0;
  } else if (param->end && !(param->continuous & kHeld)) {
    return 2;
  }
  int r = DecodeUnits(param, param->block, o);
  *length = o;
  if (r < 0) return 0;
  if (o == 0) return r > 0 ? 0 : 2;  // a unit larger than the block, or the end
  return 1;
}
