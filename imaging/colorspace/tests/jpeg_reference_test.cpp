// The YCbCr conversions against libjpeg-turbo's own colour converters. Forward: a picture
// compressed from RGB (libjpeg converts) and the same picture converted here and compressed
// as YCbCr (libjpeg does not convert) give identical JPEG streams. Inverse: a JPEG decoded
// to YCbCr samples and converted here equals the same JPEG decoded to RGB by libjpeg.
#include <colorspace.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

// The platform headers already define INT32; XMD_H keeps jmorecfg.h from redefining it.
#define XMD_H
#include <jpeglib.h>

namespace jpeg_reference_test {  // one unity batch may hold several test files

namespace {

constexpr int kWidth = 96;  // a multiple of 4: 24-bit rows carry no padding
constexpr int kHeight = 40;

std::vector<uint8_t> Compress(const std::vector<uint8_t>& pixels, J_COLOR_SPACE space) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = kWidth;
  c.image_height = kHeight;
  c.input_components = 3;
  c.in_color_space = space;
  jpeg_set_defaults(&c);
  jpeg_set_colorspace(&c, JCS_YCbCr);
  for (int i = 0; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
  jpeg_set_quality(&c, 90, TRUE);
  c.dct_method = JDCT_ISLOW;
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + c.next_scanline * kWidth * 3);
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

std::vector<uint8_t> Decompress(const std::vector<uint8_t>& jpeg, J_COLOR_SPACE space) {
  jpeg_decompress_struct d;
  jpeg_error_mgr err;
  d.err = jpeg_std_error(&err);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = space;
  d.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&d);
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = pixels.data() + d.output_scanline * kWidth * 3;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return pixels;
}

// Many distinct colours, corners of the cube included.
std::vector<uint8_t> Picture() {
  std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
  uint32_t s = 99;
  for (size_t i = 0; i < rgb.size(); ++i) {
    s = s * 1103515245u + 12345u;
    rgb[i] = static_cast<uint8_t>(s >> 16);
  }
  const uint8_t corners[8][3] = {{0, 0, 0},     {255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                 {255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {255, 255, 255}};
  for (int k = 0; k < 8; ++k)
    for (int c = 0; c < 3; ++c) rgb[3 * k + c] = corners[k][c];
  return rgb;
}

// RGB rows (top first, R G B) to a bottom-up 24-bit DIB (B G R) and back.
std::vector<uint8_t> ToDib(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> dib(rgb.size());
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x)
      for (int c = 0; c < 3; ++c)
        dib[((kHeight - 1 - y) * kWidth + x) * 3 + c] = rgb[(y * kWidth + x) * 3 + 2 - c];
  return dib;
}

BITMAPINFOHEADER Header() {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biPlanes = 1;
  h.biBitCount = 24;
  return h;
}

TEST(JpegReference, ForwardConversionEqualsLibjpeg) {
  const std::vector<uint8_t> rgb = Picture();
  std::vector<uint8_t> dib = ToDib(rgb);
  const BITMAPINFOHEADER h = Header();
  std::vector<uint8_t> ycc(dib.size());
  ASSERT_EQ(DIB_RGBtoYCbCr(&h, dib.data(), ycc.data()), 1);
  // Back to rows from the top, Y Cb Cr in order.
  std::vector<uint8_t> rows(ycc.size());
  for (int y = 0; y < kHeight; ++y)
    for (int i = 0; i < kWidth * 3; ++i)
      rows[y * kWidth * 3 + i] = ycc[(kHeight - 1 - y) * kWidth * 3 + i];
  EXPECT_EQ(Compress(rows, JCS_YCbCr), Compress(rgb, JCS_RGB));
}

TEST(JpegReference, InverseConversionEqualsLibjpeg) {
  const std::vector<uint8_t> jpeg = Compress(Picture(), JCS_RGB);
  const std::vector<uint8_t> ycc = Decompress(jpeg, JCS_YCbCr);
  const std::vector<uint8_t> rgb = Decompress(jpeg, JCS_RGB);
  std::vector<uint8_t> out(ycc.size());
  ASSERT_EQ(DIB_YCbCrtoRGB(kWidth, kHeight, ycc.data(), out.data()), 1);
  // Both are rows from the top here; ours are B G R.
  for (size_t i = 0; i < out.size(); i += 3) {
    ASSERT_EQ(out[i + 2], rgb[i]) << i;
    ASSERT_EQ(out[i + 1], rgb[i + 1]) << i;
    ASSERT_EQ(out[i], rgb[i + 2]) << i;
  }
}

}  // namespace

}  // namespace jpeg_reference_test
