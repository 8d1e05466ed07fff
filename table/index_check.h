// A checker of an open index's B-tree, for tests and diagnosis.
#pragma once

#include <string>

#include "table/engine_pool.h"
#include "table/status.h"

namespace table {

// The depths of a tree's leaves (the root is at depth 1). Insertions keep
// them all equal; a deletion that bypasses an interior node left with its
// rightmost pointer only lifts the leaves below it one level.
struct IndexShape {
  int shallowest_leaf = 0;
  int deepest_leaf = 0;
};

// Walks the whole tree of the open index handle and checks what every tree
// this engine writes keeps: each node lies below next free and is reached
// once, no count exceeds the maximum, keys ascend over the whole tree
// (strictly in a unique index), only the root may be an empty leaf, every
// interior node has entries, every interior entry has a child and holds the
// largest key and record number of that child's subtree. Returns "" when all
// hold, otherwise a description of the first fault found; shape receives
// the leaf depths.
std::string CheckIndexTree(EnginePool& pool, FileHandle handle, IndexShape* shape = nullptr);

}  // namespace table
