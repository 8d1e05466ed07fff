#include "table/table_engine.h"

namespace table {

// The pool is set up by the first operation, not here, so that a failure
// to get its memory comes back as that operation's status.
TableEngine::TableEngine(console::System& system) : system_(system), pool_(system) {}

TableEngine::~TableEngine() = default;

}  // namespace table
