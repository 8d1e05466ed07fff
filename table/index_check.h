// A checker of an open index's B-tree, for tests and diagnosis.
#pragma once

#include <string>

#include "table/engine_pool.h"
#include "table/status.h"

namespace table {

// Walks the whole tree of the open index handle and checks what every tree
// this engine writes keeps: each node lies below next free and is reached
// once, no count exceeds the maximum, keys ascend over the whole tree
// (strictly in a unique index), all leaves lie at the same depth and only
// the root may be an empty leaf, every interior entry has a child and holds
// the largest key and record number of that child's subtree. Returns "" when
// all hold, otherwise a description of the first fault found.
std::string CheckIndexTree(EnginePool& pool, FileHandle handle);

}  // namespace table
