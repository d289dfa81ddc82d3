// The DIB_ dispatchers: checks, records with their defaults, row tables, one worker each.
#include "fx_internal.h"
#include "pixeffects.h"

namespace {

// The checks of the row-table dispatchers and their source and destination tables.
struct Tables {
  // Held together in one local object so that both tables outlive the worker call that uses them.
  fx::Rows src, dst;
  // Must return true before get() is used on either table. The destination takes the source's size
  // but is 24-bit whatever the source depth.
  bool Make(const BITMAPINFOHEADER* header, const BYTE* bits, BYTE* dstBits) {
    fx::Pic pic;
    // The order matters: width, height and depth are read only after Open has accepted the header.
    return pic.Open(header, bits) && bits != nullptr && dstBits != nullptr &&
           src.Make(pic.width, pic.height, pic.depth, bits) &&
           dst.Make(pic.width, pic.height, 24, dstBits);
  }
};

}  // namespace

// The type decides which structure record points to; the cast is unchecked, so the caller must
// pass the matching one or null.
PF_EXTERN_C PF_API int DIB_Emboss(HWND context, int type, const void* record,
                                  const BITMAPINFOHEADER* header, const BYTE* bits,
                                  BYTE* dstBits) try {
  Tables t;
  if (!t.Make(header, bits, dstBits)) return 0;
  BYTE** src = t.src.get();
  BYTE** dst = t.dst.get();
  int result;
  switch (type) {
    case EMBOSS_LIGHT: {
      LightEmbossParam p{fx::kAzimuth, fx::kElevation, fx::kDepth, nullptr, nullptr};
      // A given record replaces all the defaults at once; after that only a depth of zero or less
      // falls back.
      if (record != nullptr) p = *static_cast<const LightEmbossParam*>(record);
      // A flat colour wins over a texture when the record holds both.
      if (p.colour != nullptr) p.texture = nullptr;
      // Declared outside the condition because its rows must last until kqImgEmboss2 returns.
      fx::Rows texture;
      // The texture is read as 24-bit with the size of the picture. If its table cannot be made,
      // the emboss goes on without it.
      const bool textured =
          p.texture != nullptr && texture.Make(header->biWidth, header->biHeight, 24, p.texture);
      result = kqImgEmboss2(context, p.azimuth, p.elevation, p.depth > 0 ? p.depth : fx::kDepth,
                            p.colour, header, src, textured ? texture.get() : nullptr, dst);
      break;
    }
    case EMBOSS_NAMEDCOLOR:
    case EMBOSS_GOLD: {
      // Only the named colour type reads the record; the gold type uses gold4 whatever the caller
      // passes.
      const char* name = type == EMBOSS_NAMEDCOLOR && record != nullptr
                             ? static_cast<const NamedColorParam*>(record)->name
                             : "gold4";
      const MetalColor* metal = FindNamedColor(name);
      // An unknown or null name falls back to gold4, which is in the table of metal colours, so
      // metal is not null below.
      if (metal == nullptr) metal = FindNamedColor("gold4");
      // rgbBlue is the first byte of the RGBQUAD, so its address serves as a blue, green, red
      // array.
      result = kqImgColorEmboss(context, &metal->colour.rgbBlue, header, src, dst);
      break;
    }
    case EMBOSS_SILVER:
      // Takes the diagonal table version, not the colour-ramp kqImgEmbossSilver.
      result = kqImgEmbossSilver2(context, header, src, dst);
      break;
    case EMBOSS_COPPER:
      result = kqImgEmbossCopper(context, header, src, dst);
      break;
    default: {
      // Direction 3, gain 1, signed relief, from luminance. Direction 3 subtracts the upper left
      // neighbour from the lower right one.
      EmbossParam p{3, 1, 0, 1};
      if (record != nullptr) p = *static_cast<const EmbossParam*>(record);
      result = kqImgEmboss(context, p.direction, p.gain, p.absolute, p.luminance, header, src, dst);
      break;
    }
  }
  // Reduces the worker's result to 0 or 1.
  return result != 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Shade(HWND context, int, const ShadeParam* record,
                                 const BITMAPINFOHEADER* header, const BYTE* bits,
                                 BYTE* dstBits) try {
  Tables t;
  if (!t.Make(header, bits, dstBits)) return 0;
  ShadeParam p{fx::kAzimuth, fx::kElevation, fx::kDepth};
  if (record != nullptr) p = *record;
  // Only the depth is checked here; the angles go on as the record gives them.
  return kqImgShade(context, p.azimuth, p.elevation, p.depth > 0 ? p.depth : fx::kDepth, header,
                    t.src.get(), t.dst.get()) != 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_Spread(HWND context, int, const SpreadParam* record,
                                  const BITMAPINFOHEADER* header, const BYTE* bits,
                                  BYTE* dstBits) try {
  Tables t;
  if (!t.Make(header, bits, dstBits)) return 0;
  int amount = record != nullptr ? record->amount : 2;
  // Out-of-range amounts return to the default instead of the nearest limit: 1000 becomes 2, not
  // 999.
  if (amount < 1 || amount > 999) amount = 2;
  return kqImgSpread(context, amount, header, t.src.get(), header, t.dst.get()) != 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_ArtPaint(HWND context, int, const OilPaintParam* record,
                                    const BITMAPINFOHEADER* header, const BYTE* bits,
                                    BYTE* dstBits) try {
  Tables t;
  if (!t.Make(header, bits, dstBits)) return 0;
  // The unsigned cast turns a negative radius into a huge one, so the single upper test below
  // catches it: -1 becomes 4294967295 and then 3.
  UINT radius = record != nullptr ? UINT(record->radius) : 3;
  if (radius == 0 || radius > 50) radius = 3;
  return kqImgOilPaint(context, radius, header, t.src.get(), t.dst.get()) != 0;
}
PF_BOUNDARY(0)

PF_EXTERN_C PF_API int DIB_AddNoise(HWND context, int type, const NoiseParam* record,
                                    const BITMAPINFOHEADER* header, const BYTE* bits,
                                    BYTE* dstBits) {
  // These point into the caller's record, or are null without one, so the workers can tell a
  // missing parameter from a zero. No row tables are made here, as the noise workers take the bits
  // directly.
  const double* first = record != nullptr ? &record->first : nullptr;
  const double* second = record != nullptr ? &record->second.value : nullptr;
  int result;
  switch (type) {
    case 6:
      // Gamma noise reads the second parameter through its order member, where the other
      // two-parameter types read value.
      result =
          kqImgAddGammaNoise(context, first, record != nullptr ? &record->second.order : nullptr,
                             header, bits, dstBits);
      break;
    case 7:
      result = kqImgAddGaussianNoise(context, first, second, header, bits, dstBits);
      break;
    case 8:
      result = kqImgAddNegExpNoise(context, first, header, bits, dstBits);
      break;
    case 9:
      result = kqImgAddRayleighNoise(context, first, header, bits, dstBits);
      break;
    case 10:
      result = kqImgAddSpeckleNoise(context, first, second, header, bits, dstBits);
      break;
    case 11:
      result = kqImgAddUniformNoise(context, first, second, header, bits, dstBits);
      break;
    default:
      // A type outside 6 ... 11 is passed on unchanged, so kqImgAddNoise has to interpret it.
      result = kqImgAddNoise(context, type, header, bits, dstBits);
      break;
  }
  return result != 0;
}

// As with the emboss, the type fixes the record's structure. Without a record most types still
// run, on the defaults of their worker.
PF_EXTERN_C PF_API int DIB_Transparent(HWND context, int type, const void* record,
                                       const BITMAPINFOHEADER* header, const BYTE* bits,
                                       BYTE* dstBits) {
  int result;
  switch (type) {
    case TRANSPARENT_WEIGHTS: {
      const auto* p = static_cast<const TransparentWeightsParam*>(record);
      // The weights are stored as an RGBQUAD and passed as bytes from blue on, the channel order
      // of the pixels. Null weights mean 0.75 in all three channels.
      result = p != nullptr ? kqImgTransparent2(context, &p->weights.rgbBlue, &p->colour, header,
                                                bits, dstBits)
                            : kqImgTransparent2(context, nullptr, nullptr, header, bits, dstBits);
      break;
    }
    case TRANSPARENT_MASK: {
      const auto* p = static_cast<const TransparentMaskParam*>(record);
      // Without mask bytes the picture becomes its own mask, the fallback that kqImgTransparent4
      // takes for a null mask header.
      if (p != nullptr && p->mask != nullptr)
        result = kqImgTransparent3(context, p->mask, &p->colour, header, bits, dstBits);
      else
        result = kqImgTransparent4(context, nullptr, nullptr, p != nullptr ? &p->colour : nullptr,
                                   header, bits, dstBits);
      break;
    }
    case TRANSPARENT_IMAGEMASK: {
      const auto* p = static_cast<const TransparentImageParam*>(record);
      // The mask pointers in the record may be null or describe another size; kqImgTransparent4
      // then uses the picture itself.
      result = p != nullptr
                   ? kqImgTransparent4(context, p->maskHeader, p->maskBits, &p->colour, header,
                                       bits, dstBits)
                   : kqImgTransparent4(context, nullptr, nullptr, nullptr, header, bits, dstBits);
      break;
    }
    case TRANSPARENT_LUMINANCE: {
      const auto* p = static_cast<const TransparentLumaParam*>(record);
      result =
          kqImgTransparent5(context, p != nullptr ? &p->colour : nullptr, header, bits, dstBits);
      break;
    }
    default: {
      const auto* p = static_cast<const TransparentParam*>(record);
      // A record leads to the percentage mix. Without one the pixel is averaged with black, so 201
      // becomes 100.
      result = p != nullptr
                   ? kqImgTransparent(context, &p->percentage, &p->colour, header, bits, dstBits)
                   : kqImgTranslucence(context, nullptr, header, bits, dstBits);
      break;
    }
  }
  return result != 0;
}
