/*
 * Verifies an index tree by one depth-first walk from the root, taking the leaves from left to
 * right, and describes the first fault met. Each subtree hands its largest entry up for comparison
 * with the entry that points to it, while the last key seen carries over from one leaf to the
 * next. The blocks seen and the previous key are never reset, so each check needs a fresh
 * TreeChecker.
 */
#include "table/index_check.h"

#include <cstring>
#include <set>
#include <vector>

#include "table/index_tree.h"

namespace table {
namespace {

class TreeChecker {
 public:
  TreeChecker(EnginePool& pool, FileHandle handle)
      : tree_(pool, handle), layout_(tree_.key_layout()) {}

  std::string Run(IndexShape* shape) {
    std::vector<uint8_t> largest;
    // shape is left untouched when a fault ends the walk.
    if (!Walk(tree_.root(), 1, largest)) return fault_;
    if (shape) *shape = shape_;
    return "";
  }

 private:
  bool Fail(uint16_t block, const std::string& what) {
    fault_ = "block " + std::to_string(block) + ": " + what;
    return false;
  }

  // Checks the subtree at block; largest receives the record number and key
  // bytes of its last entry (empty for an empty subtree).
  bool Walk(uint16_t block, int depth, std::vector<uint8_t>& largest) {
    if (depth > ndx::kMaxDepth) return Fail(block, "deeper than any real tree");
    if (!seen_.insert(block).second) return Fail(block, "reached twice");
    IndexNode node;
    if (StatusCode status = tree_.ReadNode(block, node)) {
      return Fail(block, "unreadable, status " + std::to_string(status));
    }
    int count = tree_.Count(node);
    bool leaf = tree_.Child(node, 0) == 0;
    if (leaf) {
      // 0 means no leaf has been met yet, since depths start at 1.
      if (shape_.shallowest_leaf == 0 || depth < shape_.shallowest_leaf) {
        shape_.shallowest_leaf = depth;
      }
      if (depth > shape_.deepest_leaf) shape_.deepest_leaf = depth;
      if (count == 0 && block != tree_.root()) return Fail(block, "empty leaf below the root");
      for (int i = 0; i <= count; ++i) {
        if (tree_.Child(node, i) != 0) return Fail(block, "leaf with a child");
      }
      for (int i = 0; i < count; ++i) {
        if (!Visit(block, node, i)) return false;
      }
      if (count > 0) largest = Tail(node, count - 1);
      return true;
    }
    if (count == 0) return Fail(block, "interior node without entries");
    for (int i = 0; i <= count; ++i) {
      uint16_t child = tree_.Child(node, i);
      if (child == 0) return Fail(block, "interior entry without a child");
      std::vector<uint8_t> below;
      if (!Walk(child, depth + 1, below)) return false;
      if (i < count) {
        // Record number and key are compared byte for byte, so among equal keys the entry must
        // name the record of the subtree's last entry, not just its key.
        if (below != Tail(node, i)) {
          return Fail(block, "entry " + std::to_string(i) + " is not its subtree's largest");
        }
      } else {
        // The rightmost child has no entry in this node, so its largest is passed up for an
        // ancestor's entry to match.
        largest = below.empty() && count > 0 ? Tail(node, count - 1) : below;
      }
    }
    return true;
  }

  // Record number and key of an entry.
  std::vector<uint8_t> Tail(const IndexNode& node, int i) {
    // Leaves out the child pointer, which differs between a leaf entry and its copy above, and the
    // padding after the key.
    const uint8_t* entry = tree_.Entry(node, i);
    return std::vector<uint8_t>(entry + tree_.child_width(),
                                tree_.Key(node, i) + layout_.key_length);
  }

  // Checks that entry i of a leaf does not come before the previous one.
  bool Visit(uint16_t block, const IndexNode& node, int i) {
    const uint8_t* key = tree_.Key(node, i);
    if (!previous_.empty()) {
      int order = CompareKey(layout_, SearchKeyOfEntry(layout_, previous_.data()), key);
      // Equal keys pass unless the index is unique; their record numbers are not compared.
      if (order > 0 || (order == 0 && tree_.unique())) {
        return Fail(block, "entry " + std::to_string(i) + " out of order");
      }
    }
    previous_.assign(key, key + layout_.key_length);
    return true;
  }

  // Must stay declared before layout_, which the constructor fills from it.
  IndexTree tree_;
  KeyLayout layout_;
  std::set<uint16_t> seen_;
  IndexShape shape_;
  std::vector<uint8_t> previous_;
  std::string fault_;
};

}  // namespace

std::string CheckIndexTree(EnginePool& pool, FileHandle handle, IndexShape* shape) {
  if (StatusCode status = FindIndexSlot(pool, handle)) {
    return "not an open index, status " + std::to_string(status);
  }
  return TreeChecker(pool, handle).Run(shape);
}

}  // namespace table
