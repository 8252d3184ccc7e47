#pragma once

// Windows icon files built in memory for the tests of the icon decoding.
#include <cstdint>
#include <string>
#include <vector>

namespace jem::test {

inline void put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

inline void put32(std::string& out, uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// An icon file of one uncompressed bitmap frame; `pixel` gives B, G, R, A (or B, G, R) of
// each pixel, rows from the top.
inline std::string bitmapIcon(int width, int height, int bitCount, uint32_t (*pixel)(int x, int y)) {
    const int bytesPerPixel = bitCount / 8;
    const int rowBytes = (width * bytesPerPixel + 3) / 4 * 4;
    const int maskRowBytes = (width + 31) / 32 * 4;
    std::string frame;
    put32(frame, 40);
    put32(frame, static_cast<uint32_t>(width));
    put32(frame, static_cast<uint32_t>(2 * height));
    put16(frame, 1);
    put16(frame, static_cast<unsigned>(bitCount));
    for (int i = 0; i < 6; ++i)
        put32(frame, 0);
    for (int y = height - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < width; ++x)
            for (int b = 0; b < bytesPerPixel; ++b)
                row += static_cast<char>((pixel(x, y) >> (8 * b)) & 0xFF);
        row.resize(static_cast<size_t>(rowBytes), '\0');
        frame += row;
    }
    for (int y = 0; y < height; ++y)
        frame += std::string(static_cast<size_t>(maskRowBytes), y % 2 ? '\xF0' : '\0');
    std::string file;
    put16(file, 0);
    put16(file, 1);
    put16(file, 1);
    file += static_cast<char>(width);
    file += static_cast<char>(height);
    file += std::string(2, '\0');
    put16(file, 1);
    put16(file, static_cast<unsigned>(bitCount));
    put32(file, static_cast<uint32_t>(frame.size()));
    put32(file, 22);
    return file + frame;
}

// An icon file with one frame of each size in `sizes`, in that order; each frame's pixels are
// of a colour of its own.
inline std::string multiFrameIcon(const std::vector<int>& sizes, int bitCount) {
    std::vector<std::string> frames;
    for (const int size : sizes) {
        uint32_t (*pixel)(int, int) = size >= 48 ? +[](int, int) { return uint32_t{0xFF2080E0}; }
                                                 : +[](int, int) { return uint32_t{0xFFE08020}; };
        frames.push_back(bitmapIcon(size, size, bitCount, pixel).substr(22));
    }
    std::string file;
    put16(file, 0);
    put16(file, 1);
    put16(file, static_cast<unsigned>(sizes.size()));
    uint32_t offset = static_cast<uint32_t>(6 + 16 * sizes.size());
    for (size_t i = 0; i < sizes.size(); ++i) {
        file += static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]);
        file += static_cast<char>(sizes[i] >= 256 ? 0 : sizes[i]);
        file += std::string(2, '\0');
        put16(file, 1);
        put16(file, static_cast<unsigned>(bitCount));
        put32(file, static_cast<uint32_t>(frames[i].size()));
        put32(file, offset);
        offset += static_cast<uint32_t>(frames[i].size());
    }
    for (const std::string& frame : frames)
        file += frame;
    return file;
}

} // namespace jem::test
