// The child pages read off an interior b-tree page, which the verify's check reads ahead: the
// children in the order the page holds them, and nothing read outside the page, however
// malformed it is.
#include "localdb/format/BtreePage.h"

#include <gtest/gtest.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using localdb::format::btree::childPages;

constexpr std::size_t kPage = 512;

void put16(std::vector<unsigned char>& p, std::size_t at, std::uint32_t v) {
    p[at] = static_cast<unsigned char>(v >> 8);
    p[at + 1] = static_cast<unsigned char>(v);
}

void put32(std::vector<unsigned char>& p, std::size_t at, std::uint32_t v) {
    put16(p, at, v >> 16);
    put16(p, at + 2, v & 0xffff);
}

// A page of `type` whose header is at `headerAt`, with cells at the given offsets, each
// beginning with its left child, and the right-most child `right`.
std::vector<unsigned char> page(unsigned char type, std::size_t headerAt,
                                const std::vector<std::pair<std::size_t, std::uint32_t>>& cells,
                                std::uint32_t right, std::size_t cellCount = SIZE_MAX) {
    std::vector<unsigned char> p(kPage, 0);
    p[headerAt] = type;
    put16(p, headerAt + 3, std::uint32_t(cellCount == SIZE_MAX ? cells.size() : cellCount));
    put32(p, headerAt + 8, right);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        put16(p, headerAt + 12 + 2 * i, std::uint32_t(cells[i].first));
        if (cells[i].first + 4 <= kPage) {
            put32(p, cells[i].first, cells[i].second);
        }
    }
    return p;
}

struct Case {
    std::string label;
    std::vector<unsigned char> bytes;
    std::size_t headerAt;
    std::vector<std::uint32_t> children;
};

TEST(LocalDbBtreePage, ChildPagesInTheOrderThePageHoldsThem) {
    const std::vector<Case> cases = {
        {"interior_table_page",
         page(0x05, 0, {{400, 7}, {300, 9}, {200, 4}}, 12),
         0,
         {7, 9, 4, 12}},
        {"interior_index_page", page(0x02, 0, {{480, 3}}, 5), 0, {3, 5}},
        {"first_page_after_the_file_header", page(0x05, 100, {{450, 2}}, 3), 100, {2, 3}},
        {"no_cells", page(0x05, 0, {}, 8), 0, {8}},
        {"table_leaf", page(0x0d, 0, {{400, 7}}, 12), 0, {}},
        {"index_leaf", page(0x0a, 0, {{400, 7}}, 12), 0, {}},
        {"no_b_tree_page", page(0x07, 0, {{400, 7}}, 12), 0, {}},
        {"cell_past_the_page", page(0x05, 0, {{510, 7}, {300, 9}}, 12), 0, {9, 12}},
        {"more_cells_than_the_page_holds", page(0x05, 0, {{400, 7}}, 12, 300), 0, {}},
        {"header_past_the_page", std::vector<unsigned char>(100, 0x05), 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(childPages(c.bytes.data(), c.bytes.size(), c.headerAt), c.children);
    }
}

}  // namespace
