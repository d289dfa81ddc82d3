// The octree quantizer: Gervautz and Purgathofer's colour octree built from every pixel,
// reduced by pruning the nodes of least quantization error, then every pixel mapped to the
// nearest colour of the subtree its colour leads to. Classify, reduce, assign.
#include "quant_true.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace colorquant {
namespace {

constexpr int kMaxDepth = 8;
constexpr int kMaxNodes = 266817;  // live nodes before the deepest level is pruned
constexpr int kBlockNodes = 2048;  // nodes per allocation block
constexpr int32_t kFarthest = 3 * 256 * 256;

struct OctreeNode {
  BYTE id;      // child number within the parent: (red bit << 2) | (green bit << 1) | blue bit
  BYTE level;   // 0 for the root
  BYTE census;  // bit i set when child i exists
  BYTE midRed, midGreen, midBlue;
  BYTE live;  // cleared when merged
  uint32_t colorNumber;
  uint32_t pixels;  // pixels that end in this node
  double error;     // quantization error
  double sumRed, sumGreen, sumBlue;
  OctreeNode* parent;
  OctreeNode* child[8];
};

// The tree and its counters, made for one call.
class Octree {
 public:
  Octree(int depth, int wanted) : depth_(depth), wanted_(wanted) {
    for (int i = -255; i <= 255; ++i) squares_[i + 255] = i * i;
    root_ = NewNode();
    root_->midRed = root_->midGreen = root_->midBlue = 128;
    root_->parent = root_;
    live_ = 0;
  }

  void Classify(const TrueColourJob& job);
  void Reduce();
  // Numbers the colours and returns how many there are; rgb receives red, green, blue.
  int MakeColourMap(BYTE (*rgb)[3]);
  int Assign(int r, int g, int b);

 private:
  OctreeNode* NewNode();
  void Merge(OctreeNode* node, bool nested = false);
  void Collect(OctreeNode* node, std::vector<OctreeNode*>& out);
  void PruneLevel(OctreeNode* node);
  int CountColours(const OctreeNode* node) const;
  void Number(OctreeNode* node, BYTE (*rgb)[3]);
  void Closest(const OctreeNode* node);
  int Square(int d) const { return squares_[d + 255]; }

  std::vector<std::unique_ptr<OctreeNode[]>> blocks_;
  int usedInBlock_ = kBlockNodes;
  std::vector<OctreeNode*> spare_;  // merged nodes, taken again before a new block
  OctreeNode* root_ = nullptr;
  int live_ = 0;
  int depth_;
  int wanted_;
  int colours_ = 0;
  int pixelNodes_ = 0;  // live nodes holding pixels
  int overcount_ = 0;   // nodes of a pass counted as colours, then merged by an ancestor
  int32_t squares_[511];
  double pruning_ = 0.0, nextPruning_ = 0.0;
  BYTE (*cmap_)[3] = nullptr;
  // The search of the assignment.
  int findRed_ = 0, findGreen_ = 0, findBlue_ = 0;
  int32_t bestDistance_ = 0;
  uint32_t bestColour_ = 0;
};

OctreeNode* Octree::NewNode() {
  OctreeNode* n;
  if (!spare_.empty()) {
    n = spare_.back();
    spare_.pop_back();
  } else {
    if (usedInBlock_ == kBlockNodes) {
      blocks_.emplace_back(new OctreeNode[kBlockNodes]);
      usedInBlock_ = 0;
    }
    n = &blocks_.back()[static_cast<size_t>(usedInBlock_++)];
  }
  *n = OctreeNode{};
  n->live = 1;
  ++live_;
  return n;
}

// Merges a node into its parent. Children still hanging under it are merged into it first,
// so that no pixel leaves the tree with a pruned branch; such a nested node holding pixels
// was counted as a colour when the reduction pass visited it (`nested`).
void Octree::Merge(OctreeNode* node, bool nested) {
  if (nested && node->pixels != 0) ++overcount_;
  for (int id = 0; id < 8; ++id)
    if (node->census & (1 << id)) Merge(node->child[id], true);
  OctreeNode* parent = node->parent;
  parent->census = static_cast<BYTE>(parent->census & ~(1 << node->id));
  parent->child[node->id] = nullptr;
  const int before = (node->pixels != 0) + (parent->pixels != 0);
  parent->pixels += node->pixels;
  parent->sumRed += node->sumRed;
  parent->sumGreen += node->sumGreen;
  parent->sumBlue += node->sumBlue;
  pixelNodes_ += (parent->pixels != 0) - before;
  node->live = 0;
  --live_;
  spare_.push_back(node);
}

void Octree::PruneLevel(OctreeNode* node) {
  for (int id = 0; id < 8; ++id)
    if (node->census & (1 << id)) PruneLevel(node->child[id]);
  if (node->level == depth_) Merge(node);
}

void Octree::Classify(const TrueColourJob& job) {
  root_->error += 196608.0 * job.width * job.height;
  for (int y = 0; y < job.height; ++y) {
    const BYTE* p = job.srcRows[static_cast<size_t>(y)];
    for (int x = 0; x < job.width; ++x, p += 3) {
      const int b = p[0], g = p[1], r = p[2];
      if (live_ > kMaxNodes) {
        PruneLevel(root_);
        --depth_;
      }
      OctreeNode* node = root_;
      for (int level = 1; level <= depth_; ++level) {
        const int shift = 8 - level;
        const int id = (((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) | ((b >> shift) & 1);
        if (!(node->census & (1 << id))) {
          OctreeNode* c = NewNode();
          const int half = (1 << shift) >> 1;
          c->id = static_cast<BYTE>(id);
          c->level = static_cast<BYTE>(level);
          c->midRed = static_cast<BYTE>(node->midRed + ((id & 4) ? half : -half));
          c->midGreen = static_cast<BYTE>(node->midGreen + ((id & 2) ? half : -half));
          c->midBlue = static_cast<BYTE>(node->midBlue + ((id & 1) ? half : -half));
          c->parent = node;
          node->census = static_cast<BYTE>(node->census | (1 << id));
          node->child[id] = c;
        }
        node = node->child[id];
        node->error +=
            Square(r - node->midRed) + Square(g - node->midGreen) + Square(b - node->midBlue);
      }
      ++node->pixels;
      node->sumRed += r;
      node->sumGreen += g;
      node->sumBlue += b;
    }
  }
}

int Octree::CountColours(const OctreeNode* node) const {
  int n = node->pixels != 0;
  for (int id = 0; id < 8; ++id)
    if (node->census & (1 << id)) n += CountColours(node->child[id]);
  return n;
}

void Octree::Collect(OctreeNode* node, std::vector<OctreeNode*>& out) {
  for (int id = 0; id < 8; ++id)
    if (node->census & (1 << id)) Collect(node->child[id], out);
  if (node != root_) out.push_back(node);
}

// The reduction passes: each pass takes the pruning threshold from the next threshold, sets
// the next threshold to the root's error - 1, and visits the tree in post-order, merging
// every node whose error is at most the threshold into its parent; any other node counts
// as a colour when it holds pixels and lowers the next threshold to its error. Errors do
// not change while nodes merge, so a pass merges exactly the live nodes of error up to the
// threshold, and its next threshold is the least error above it among the nodes live when
// it began: the passes are run from a list of the nodes ordered by error, touching only the
// nodes each pass merges, with the same thresholds, merges and colour counts as the visits.
void Octree::Reduce() {
  colours_ = CountColours(root_);
  if (colours_ <= wanted_) return;
  std::vector<OctreeNode*> order;
  order.reserve(static_cast<size_t>(live_));
  Collect(root_, order);
  std::stable_sort(order.begin(), order.end(),
                   [](const OctreeNode* a, const OctreeNode* b) { return a->error < b->error; });
  pixelNodes_ = colours_;
  const double ceiling = root_->error - 1;
  nextPruning_ = 1.0;
  size_t first = 0;  // every node before it is merged
  std::vector<OctreeNode*> batch;
  while (colours_ > wanted_) {
    pruning_ = nextPruning_;
    batch.clear();
    size_t end = first;
    for (; end < order.size() && order[end]->error <= pruning_; ++end)
      if (order[end]->live) batch.push_back(order[end]);
    size_t k = end;
    while (k < order.size() && !order[k]->live) ++k;
    nextPruning_ = (k < order.size() && order[k]->error < ceiling) ? order[k]->error : ceiling;
    first = end;
    // Deeper nodes first, so that a node's merged descendants are merged before it.
    std::stable_sort(batch.begin(), batch.end(),
                     [](const OctreeNode* a, const OctreeNode* b) { return a->level > b->level; });
    overcount_ = 0;
    for (OctreeNode* node : batch) Merge(node);
    colours_ = pixelNodes_ + overcount_;
  }
}

void Octree::Number(OctreeNode* node, BYTE (*rgb)[3]) {
  for (int id = 0; id < 8; ++id)
    if (node->census & (1 << id)) Number(node->child[id], rgb);
  if (node->pixels != 0) {
    const double half = static_cast<double>(node->pixels / 2);
    const double count = node->pixels;
    rgb[colours_][0] = static_cast<BYTE>((node->sumRed + half) / count);
    rgb[colours_][1] = static_cast<BYTE>((node->sumGreen + half) / count);
    rgb[colours_][2] = static_cast<BYTE>((node->sumBlue + half) / count);
    node->colorNumber = static_cast<uint32_t>(colours_++);
  }
}

int Octree::MakeColourMap(BYTE (*rgb)[3]) {
  colours_ = 0;
  Number(root_, rgb);
  cmap_ = rgb;
  return colours_;
}

void Octree::Closest(const OctreeNode* node) {
  if (bestDistance_ == 0) return;  // an exact match cannot be beaten
  for (int id = 0; id < 8; ++id)
    if (node->census & (1 << id)) Closest(node->child[id]);
  if (node->pixels != 0) {
    const BYTE* c = cmap_[node->colorNumber];
    const int32_t d =
        Square(c[0] - findRed_) + Square(c[1] - findGreen_) + Square(c[2] - findBlue_);
    if (d < bestDistance_) {
      bestDistance_ = d;
      bestColour_ = node->colorNumber;
    }
  }
}

int Octree::Assign(int r, int g, int b) {
  const OctreeNode* node = root_;
  for (int bit = kMaxDepth - 1; bit > 0; --bit) {
    const int id = (((r >> bit) & 1) << 2) | (((g >> bit) & 1) << 1) | ((b >> bit) & 1);
    if (!(node->census & (1 << id))) break;
    node = node->child[id];
  }
  findRed_ = r;
  findGreen_ = g;
  findBlue_ = b;
  bestDistance_ = kFarthest;
  bestColour_ = 0;
  Closest(node->parent);
  return static_cast<int>(bestColour_);
}

}  // namespace
}  // namespace colorquant

using namespace colorquant;

PF_EXTERN_C PF_API int DIB_OctreeQuantizer(const BITMAPINFOHEADER* srcHeader, const BYTE* srcBits,
                                           int colors, int depth, int reserved,
                                           BITMAPINFOHEADER* dstHeader, BYTE* dstBits) try {
  (void)reserved;
  return Guarded([&]() -> int {
    TrueColourJob job;
    if (!job.Prepare(srcHeader, srcBits, dstHeader, dstBits)) return 0;
    const int wanted = job.Colours(colors);
    if (depth == 0) {
      depth = 1;
      for (int c = wanted; c != 0; c >>= 2) ++depth;
      depth += 2;
    }
    if (depth > kMaxDepth) depth = kMaxDepth;
    if (depth < 2) depth = 2;

    Octree tree(depth, wanted);
    tree.Classify(job);
    tree.Reduce();
    BYTE palette[256][3] = {};
    const int n = tree.MakeColourMap(palette);
    job.SetTable(palette, n);
    job.MapPixels(palette, [&tree](int r, int g, int b) { return tree.Assign(r, g, b); });
    return job.Finish() ? n : 0;
  });
}
PF_BOUNDARY(0)
