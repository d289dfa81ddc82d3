// links: basekit uikit platform
// Decodes arbitrary bytes as a mail header and as an address list, and encodes them as a
// header value; every result is a terminated text or a clean refusal.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "basekit.h"
#include "uikit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0x10000) return 0;
  const char* text = reinterpret_cast<const char*>(data);
  const int n = static_cast<int>(size);
  char* h = kqDecode_HeaderText(text, n);
  if (h == nullptr) abort();
  kqFree(h);
  MailAddressList list{};
  if (kqDecode_MailAddress(text, n, &list)) {
    for (int i = 0; i < list.count; ++i)
      if (list.addresses[i] == nullptr) abort();
    kqFree(kqEncode_MailAddress(&list, "iso-2022-jp", nullptr));
  }
  kqFree_MailAddress(&list);
  static const char* const kSets[] = {"iso-2022-jp", "MS932", "EUC"};
  const char* cs = kSets[size % 3];
  char* enc = kqEncode_HeaderText(text, n, 20 + static_cast<int>(size % 60), cs,
                                  (size & 1) ? "base64" : "quoted-printable");
  if (enc != nullptr) {
    if (std::strpbrk(enc, "\r\n") != nullptr) {
      // Only folds (CR LF TAB) may appear.
      for (const char* p = std::strstr(enc, "\r\n"); p; p = std::strstr(p + 2, "\r\n"))
        if (p[2] != '\t') abort();
    }
    kqFree(kqDecode_HeaderText(enc, -1));
    kqFree(enc);
  }
  return 0;
}
