// The LZW compression of a GIF picture: what giflib's writer does for a
// picture, several times faster (a table indexed by code and colour
// instead of a hash), so that a recording keeps up with the drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Compresses `n` colour indices, each below 1 << code_size (code_size 2 to
// 8: that of the picture's colour table, at least 2), into `out`: the data
// sub-blocks, each after its length byte, without the code size byte that
// precedes them nor the empty block that ends them.
void gif_lzw_compress(const uint8_t* pixels, size_t n, int code_size, std::string& out);
