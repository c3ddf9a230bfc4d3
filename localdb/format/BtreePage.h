#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What an SQLite database page says of the pages below it, read from its bytes alone: enough to
// know which pages a walk of its b-tree wants next. Every offset is checked against the page, so
// a page that is no interior b-tree page, or one that is malformed, gives what it soundly holds
// (often nothing); whether it is sound is the integrity check's business, not this.
namespace localdb::format::btree {

// The pages the interior b-tree page `page` (`size` bytes; its header at `headerAt`: 100 on the
// database's first page, 0 on any other) points to, in the order a walk visits them: each
// cell's left child, then the right-most child. Nothing for any other page.
std::vector<std::uint32_t> childPages(const unsigned char* page, std::size_t size,
                                      std::size_t headerAt);

}  // namespace localdb::format::btree
