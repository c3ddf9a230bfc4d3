/*
 * Lists the child page numbers of an interior b-tree page from its raw bytes. The page type and
 * the extent of the cell pointer array are checked before the array is read; the numbers found are
 * returned as they stand, not compared with the size of the database.
 */
#include "localdb/format/BtreePage.h"

namespace localdb::format::btree {
namespace {

constexpr unsigned char kInteriorIndexPage = 0x02;
constexpr unsigned char kInteriorTablePage = 0x05;
constexpr std::size_t kInteriorHeaderSize = 12;

// Integers in a database page are big-endian.
std::uint32_t get16(const unsigned char* p) {
    return std::uint32_t(p[0]) << 8 | p[1];
}

std::uint32_t get32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

}  // namespace

std::vector<std::uint32_t> childPages(const unsigned char* page, std::size_t size,
                                      std::size_t headerAt) {
    std::vector<std::uint32_t> children;
    if (headerAt + kInteriorHeaderSize > size) {
        return children;
    }
    const unsigned char* header = page + headerAt;
    if (header[0] != kInteriorIndexPage && header[0] != kInteriorTablePage) {
        return children;
    }
    // With the header at 100 and 3 cells, the pointers take bytes 112 to 117.
    const std::size_t cells = get16(header + 3);
    const std::size_t pointers = headerAt + kInteriorHeaderSize;
    if (pointers + 2 * cells > size) {
        return children;
    }
    children.reserve(cells + 1);
    for (std::size_t i = 0; i < cells; ++i) {
        // Cell offsets count from the start of the page, not from its header, which matters on the
        // first page.
        const std::size_t cell = get16(page + pointers + 2 * i);
        if (cell + 4 <= size) {
            children.push_back(get32(page + cell));
        }
    }
    children.push_back(get32(header + 8));
    return children;
}

}  // namespace localdb::format::btree
