// The NeuQuant quantizer: Dekker's Kohonen self-organising network (1994) trained on a
// sample of the picture's pixels, then every pixel mapped to the nearest network colour
// through an index on green.
#include "quant_true.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace colorquant {
namespace {

// Trains a row of n colours on sampled pixels and then uses them as the palette. Learn pulls the
// winning row and its neighbours towards each sample, in ever smaller steps over an ever narrower
// range. Unbias then turns the result into 8-bit colours with row numbers, and Palette copies them
// out. BuildIndex sorts the rows by green so that Search can start near the answer and stop early.
// Palette has to run before BuildIndex, because the sort destroys the row order that the palette
// indices refer to.
constexpr int kNetBiasShift = 4;  // network values carry 4 fraction bits
constexpr int kCycles = 100;      // learning cycles
constexpr int kIntBiasShift = 16;
constexpr int kIntBias = 1 << kIntBiasShift;
constexpr int kGammaShift = 10;
constexpr int kBetaShift = 10;
constexpr int kBeta = kIntBias >> kBetaShift;                       // 64
constexpr int kBetaGamma = kIntBias << (kGammaShift - kBetaShift);  // 65536
constexpr int kRadiusBiasShift = 6;
constexpr int kRadiusBias = 1 << kRadiusBiasShift;  // 64
constexpr int kRadiusDec = 30;
constexpr int kAlphaBiasShift = 10;
constexpr int kInitAlpha = 1 << kAlphaBiasShift;  // 1024
constexpr int kRadBiasShift = 8;
constexpr int kRadBias = 1 << kRadBiasShift;                           // 256
constexpr int kAlphaRadBias = 1 << (kAlphaBiasShift + kRadBiasShift);  // 262144
constexpr int kPrime1 = 499, kPrime2 = 491, kPrime3 = 487, kPrime4 = 503;

class Network {
 public:
  explicit Network(int n)
      : n_(n),
        net_(static_cast<size_t>(n)),
        blue_(static_cast<size_t>(n)),
        green_(static_cast<size_t>(n)),
        red_(static_cast<size_t>(n)),
        dist_(static_cast<size_t>(n)),
        biasDist_(static_cast<size_t>(n)),
        bias_(static_cast<size_t>(n), 0),
        freq_(static_cast<size_t>(n), kIntBias / n),
        radpower_(static_cast<size_t>((n >> 3) > 0 ? (n >> 3) : 1), 0) {
    for (int i = 0; i < n; ++i) {
      // The rows start as an even grey ramp with fraction bits: for n = 256, row 128 starts at
      // 2048, which is level 128.
      const int32_t v = (i << (kNetBiasShift + 8)) / n;
      blue_[static_cast<size_t>(i)] = green_[static_cast<size_t>(i)] =
          red_[static_cast<size_t>(i)] = v;
    }
  }

  void Learn(const TrueColourJob& job, int sampling);
  // Drops the fraction bits and numbers the rows.
  void Unbias() {
    // Training moves values only towards samples of 0 to 4080 and never past them, so the shifted
    // results fit 0 to 255.
    for (size_t i = 0; i < static_cast<size_t>(n_); ++i)
      net_[i] = {blue_[i] >> kNetBiasShift, green_[i] >> kNetBiasShift, red_[i] >> kNetBiasShift,
                 static_cast<int32_t>(i)};
  }
  // Red, green, blue of each row in row order.
  void Palette(BYTE (*rgb)[3]) const {
    for (int i = 0; i < n_; ++i) {
      const auto& r = net_[static_cast<size_t>(i)];
      rgb[i][0] = static_cast<BYTE>(r[2]);
      rgb[i][1] = static_cast<BYTE>(r[1]);
      rgb[i][2] = static_cast<BYTE>(r[0]);
    }
  }
  void BuildIndex();
  int Search(int b, int g, int r) const;

 private:
  using Row = std::array<int32_t, 4>;  // blue, green, red, palette index
  // Returns the row with the least biased distance, while the frequency credit goes to the row
  // that is truly nearest; the two may differ.
  int Contest(int b, int g, int r);
  // Moves row i towards the colour by a / divisor of the difference.
  void Move(size_t i, int32_t a, int32_t divisor, int b, int g, int r) {
    // The largest product is 262144 x 4080, about 1.07 billion, which still fits 32 bits. Division
    // truncates towards zero, so a row cannot overshoot the sample.
    blue_[i] -= (a * (blue_[i] - b)) / divisor;
    green_[i] -= (a * (green_[i] - g)) / divisor;
    red_[i] -= (a * (red_[i] - r)) / divisor;
  }
  void AlterSingle(int alpha, int i, int b, int g, int r) {
    Move(static_cast<size_t>(i), alpha, kInitAlpha, b, g, r);
  }
  void AlterNeighbours(int rad, int i, int b, int g, int r);
  // Fills in the pull on rows m places from the winner, falling off with the square of m. For rad
  // 32 and m 16 the factor is 192 of 256, so the neighbour moves by three quarters of alpha. With
  // rad 0 the loop does not run, which also avoids the division by zero.
  void RadPower(int alpha, int rad) {
    for (int m = 0; m < rad; ++m)
      radpower_[static_cast<size_t>(m)] = alpha * (((rad * rad - m * m) * kRadBias) / (rad * rad));
  }

  int n_;
  std::vector<Row> net_;  // after training
  // During training: the channels of the rows, and the distances of the current sample.
  std::vector<int32_t> blue_, green_, red_, dist_, biasDist_;
  // bias_ and freq_ are in units of 1/65536; radpower_ is scaled by kAlphaRadBias.
  std::vector<int32_t> bias_, freq_, radpower_;
  // For each green value, the sorted row at which Search starts.
  int index_[256] = {};
};

// Finds the row nearest to the colour and the row of least biased distance (each the first
// strict minimum), and lets every row's frequency decay into its bias.
int Network::Contest(int b, int g, int r) {
  const size_t n = static_cast<size_t>(n_);
  const int32_t* pb = blue_.data();
  const int32_t* pg = green_.data();
  const int32_t* pr = red_.data();
  int32_t* dist = dist_.data();
  int32_t* biasDist = biasDist_.data();
  int32_t* bias = bias_.data();
  int32_t* freq = freq_.data();
  for (size_t i = 0; i < n; ++i) {
    const int32_t d = std::abs(pb[i] - b) + std::abs(pg[i] - g) + std::abs(pr[i] - r);
    dist[i] = d;
    // The shift brings the bias to the 4 fraction bits of the distances. Rows that seldom win gain
    // bias and look closer than they are, so they get drawn into use.
    biasDist[i] = d - (bias[i] >> (kIntBiasShift - kNetBiasShift));
    const int32_t betafreq = freq[i] >> kBetaShift;
    freq[i] -= betafreq;
    bias[i] += betafreq << kGammaShift;
  }
  int32_t bestd = INT32_MAX, bestbiasd = INT32_MAX;
  for (size_t i = 0; i < n; ++i) {
    bestd = std::min(bestd, dist[i]);
    bestbiasd = std::min(bestbiasd, biasDist[i]);
  }
  size_t bestpos = 0, bestbiaspos = 0;
  while (dist[bestpos] != bestd) ++bestpos;
  while (biasDist[bestbiaspos] != bestbiasd) ++bestbiaspos;
  freq[bestpos] += kBeta;
  // One win costs 65536, or 16 after the shift above: the row looks one full colour level farther
  // away next time.
  bias[bestpos] -= kBetaGamma;
  return static_cast<int>(bestbiaspos);
}

void Network::AlterNeighbours(int rad, int i, int b, int g, int r) {
  // Both limits are exclusive, so neighbours reach at most rad - 1 places away and m stays inside
  // the filled part of radpower_.
  const int lo = i - rad < -1 ? -1 : i - rad;
  const int hi = i + rad > n_ ? n_ : i + rad;
  int j = i + 1, k = i - 1, m = 1;
  while (j < hi || k > lo) {
    const int32_t a = radpower_[static_cast<size_t>(m++)];
    if (j < hi) Move(static_cast<size_t>(j++), a, kAlphaRadBias, b, g, r);
    if (k > lo) Move(static_cast<size_t>(k--), a, kAlphaRadBias, b, g, r);
  }
}

void Network::Learn(const TrueColourJob& job, int sampling) {
  const int64_t pixels = int64_t{job.width} * job.height;
  // With fewer pixels than the sampling factor this is 0, no training takes place and the palette
  // remains the grey ramp.
  const int64_t samples = pixels / sampling;
  // Alpha and radius shrink once every delta samples. A 640 x 480 picture with sampling 10 gives
  // 30720 samples and a delta of 307. The minimum of 1 keeps the modulo below valid for tiny
  // pictures.
  int64_t delta = samples / kCycles;
  if (delta < 1) delta = 1;
  int alpha = kInitAlpha;
  // Coarser sampling makes alpha fall more slowly: the divisor is 30 for sampling 1, 33 for 10 and
  // 39 for 30.
  const int alphadec = 30 + (sampling - 1) / 3;
  int radius = (n_ >> 3) * kRadiusBias;
  int rad = radius >> kRadiusBiasShift;
  // A radius of 1 would reach no neighbour, so it is treated as 0 and only the winner moves.
  if (rad <= 1) rad = 0;
  RadPower(alpha, rad);
  int64_t step;
  // A prime that does not divide the pixel count shares no factor with it, so the walk visits
  // every pixel before repeating one and spreads the samples over the picture.
  if (pixels % kPrime1 != 0)
    step = kPrime1;
  else if (pixels % kPrime2 != 0)
    step = kPrime2;
  else if (pixels % kPrime3 != 0)
    step = kPrime3;
  else
    step = kPrime4;
  // On a picture of fewer pixels than the step a single subtraction would not bring the
  // position back inside: the position is taken modulo the pixel count.
  step %= pixels;

  int64_t pos = 0;
  for (int64_t i = 0; i < samples;) {
    const BYTE* p = job.srcRows[static_cast<size_t>(pos / job.width)] + 3 * (pos % job.width);
    const int b = p[0] << kNetBiasShift;
    const int g = p[1] << kNetBiasShift;
    const int r = p[2] << kNetBiasShift;
    const int j = Contest(b, g, r);
    AlterSingle(alpha, j, b, g, r);
    if (rad != 0) AlterNeighbours(rad, j, b, g, r);
    pos += step;
    if (pos >= pixels) pos -= pixels;
    ++i;
    // For n = 256 and sampling 10, the first reduction takes alpha from 1024 to 993 and radius
    // from 2048 to 1980, so rad goes from 32 to 30.
    if (i % delta == 0) {
      alpha -= alpha / alphadec;
      radius -= radius / kRadiusDec;
      rad = radius >> kRadiusBiasShift;
      if (rad <= 1) rad = 0;
      RadPower(alpha, rad);
    }
  }
}

// Selection sort by green that fills index_ on the way. A green value in use points at the middle
// of its run of rows, a gap at the next higher row. Greens 10, 10, 10, 40 give index_[10] = 1,
// index_[11] to index_[39] = 3, and 3 from 40 upwards.
void Network::BuildIndex() {
  int previous = 0, start = 0;
  for (int i = 0; i < n_; ++i) {
    int smallpos = i;
    int32_t smallval = net_[static_cast<size_t>(i)][1];
    for (int j = i + 1; j < n_; ++j)
      if (net_[static_cast<size_t>(j)][1] < smallval) {
        smallpos = j;
        smallval = net_[static_cast<size_t>(j)][1];
      }
    // The whole row is swapped, so its original number in the fourth element travels with it.
    if (smallpos != i) std::swap(net_[static_cast<size_t>(i)], net_[static_cast<size_t>(smallpos)]);
    if (smallval != previous) {
      index_[previous] = (start + i) >> 1;
      for (int j = previous + 1; j < smallval; ++j) index_[j] = i;
      previous = smallval;
      start = i;
    }
  }
  index_[previous] = (start + n_ - 1) >> 1;
  for (int j = previous + 1; j < 256; ++j) index_[j] = n_ - 1;
}

// Walks outwards from the start row in both directions, comparing sums of absolute differences.
// Returns the palette index stored in the row, not its sorted position.
int Network::Search(int b, int g, int r) const {
  int32_t bestd = 1000;  // above the largest distance, 3 x 255
  int best = -1;
  int i = index_[g];
  int j = i - 1;
  while (i < n_ || j >= 0) {
    if (i < n_) {
      const Row& p = net_[static_cast<size_t>(i)];
      int32_t dist = p[1] - g;
      // Rows are in green order, so once green alone is as far as the best total, no later row on
      // this side can win. Setting i to n_ closes the side.
      if (dist >= bestd) {
        i = n_;
      } else {
        ++i;
        // For a green above the highest in the network, the start row lies below it and the
        // difference is negative.
        if (dist < 0) dist = -dist;
        dist += std::abs(p[0] - b);
        // Red is added only if green and blue together still beat the best.
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
    if (j >= 0) {
      const Row& p = net_[static_cast<size_t>(j)];
      int32_t dist = g - p[1];
      if (dist >= bestd) {
        j = -1;
      } else {
        --j;
        if (dist < 0) dist = -dist;
        dist += std::abs(p[0] - b);
        if (dist < bestd) {
          dist += std::abs(p[2] - r);
          if (dist < bestd) {
            bestd = dist;
            best = p[3];
          }
        }
      }
    }
  }
  return best;
}

}  // namespace
}  // namespace colorquant

using namespace colorquant;

PF_EXTERN_C PF_API int DIB_NeuQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                        int colors, int sampling, int reserved,
                                        BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  (void)reserved;
  return Guarded([&]() -> int {
    TrueColourJob job;
    if (!job.Prepare(srcHeader, srcBits, dstHeader, dstBits)) return 0;
    const int n = job.Colours(colors);
    // Values outside 1 to 30 fall back to using one pixel in ten.
    if (sampling < 1 || sampling > 30) sampling = 10;

    Network net(n);
    net.Learn(job, sampling);
    net.Unbias();
    BYTE palette[256][3];
    net.Palette(palette);
    job.SetTable(palette, n);
    net.BuildIndex();
    // The callback receives red first while Search takes blue first, so the arguments are reversed
    // here.
    job.MapPixels(palette, [&net](int r, int g, int b) { return net.Search(b, g, r); });
    return job.Finish() ? n : 0;
  });
}
PF_BOUNDARY(0)
