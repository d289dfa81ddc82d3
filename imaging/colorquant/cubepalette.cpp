// Fixed palettes: equal-step colour cubes, the 16 VGA colours and the 20 reserved system
// colours followed by a 6 x 6 x 6 cube.
#include "colorquant.h"
#include "quant_internal.h"

#include <cstring>

namespace colorquant {

const BYTE kVgaPalette[16][3] = {  // red, green, blue
    {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
    {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
    {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

int CubeLevel(int j, int n) { return (j * 255 + (n - 1) / 2) / (n - 1); }

}  // namespace colorquant

namespace {

const BYTE kReserved[20][3] = {  // red, green, blue
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};

struct CubeType {
  int red, green, blue;  // levels; 0 for the VGA table
  int entries;
};
const CubeType kTypes[7] = {{7, 8, 4, 224}, {8, 8, 4, 256}, {8, 8, 4, 256}, {6, 6, 6, 216},
                            {5, 5, 5, 125}, {0, 0, 0, 16},  {6, 6, 6, 236}};

void SetEntry(RGBQUAD* e, int r, int g, int b) {
  e->rgbRed = static_cast<BYTE>(r);
  e->rgbGreen = static_cast<BYTE>(g);
  e->rgbBlue = static_cast<BYTE>(b);
  e->rgbReserved = 0;
}

// Writes the cube in cube order (red slowest, blue fastest) from `out` on.
void WriteCube(const CubeType& t, RGBQUAD* out) {
  using colorquant::CubeLevel;
  for (int r = 0; r < t.red; ++r)
    for (int g = 0; g < t.green; ++g)
      for (int b = 0; b < t.blue; ++b)
        SetEntry(out++, CubeLevel(r, t.red), CubeLevel(g, t.green), CubeLevel(b, t.blue));
}

}  // namespace

PF_EXTERN_C PF_API int DIB_CreateCubePalette(unsigned int type, RGBQUAD* table) {
  if (type > CUBEPAL_SYSTEM236) return 0;
  const CubeType& t = kTypes[type];
  if (table == nullptr) return t.entries;
  if (type == CUBEPAL_VGA16) {
    for (int i = 0; i < 16; ++i) {
      const BYTE* c = colorquant::kVgaPalette[i];
      SetEntry(table + i, c[0], c[1], c[2]);
    }
    return 16;
  }
  if (type == CUBEPAL_SYSTEM236) {
    std::memset(table, 0, sizeof(RGBQUAD) * 236);
    WriteCube(t, table + 20);
    for (int i = 0; i < 20; ++i)
      SetEntry(table + i, kReserved[i][0], kReserved[i][1], kReserved[i][2]);
    return 236;
  }
  WriteCube(t, table);
  return t.entries;
}
