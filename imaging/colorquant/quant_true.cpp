// Argument checks and the colour table of the NeuQuant and octree quantizers.
#include "quant_true.h"

#include <cstring>

namespace colorquant {

bool TrueColourJob::Prepare(const BITMAPINFOHEADER* sh, const BYTE* sb, BITMAPINFOHEADER* dh,
                            BYTE* db) {
  if (sh == nullptr || sb == nullptr || dh == nullptr || db == nullptr) return false;
  const int s = sh->biBitCount;
  const int d = dh->biBitCount;
  if (d != 4 && d != 8 && d != 24) return false;
  if (s != 1 && s != 4 && s != 8 && s != 24) return false;
  if (!Begin(sh, dh, db)) return false;
  // A palette source is expanded to 24 bits; a 4-bit destination is worked on as 8 bits.
  if (!TakeSource(sh, sb, 24)) return false;
  if (!TakeDestination(d == 4 ? 8 : d)) return false;
  MakeRows();
  return true;
}

void TrueColourJob::SetTable(const BYTE (*rgb)[3], int n) {
  if (dstDepth != 8) return;
  BYTE* t = reinterpret_cast<BYTE*>(dst) + 40;
  std::memset(t, 0, 256 * 4);
  for (int i = 0; i < n; ++i) {
    t[4 * i + 0] = rgb[i][2];
    t[4 * i + 1] = rgb[i][1];
    t[4 * i + 2] = rgb[i][0];
  }
}

}  // namespace colorquant
