// Reading NumPy .npy files of float32.
#include "support/npy.hpp"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>

namespace vorx::rt::testing {

std::optional<NpyArray> read_npy(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file reads as no bytes and fails the size check below.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Magic, version 1.0, a 16-bit header length, then a Python dict literal.
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "\x93NUMPY\x01\x00", 8) != 0) return std::nullopt;
    // A little-endian 16-bit length from bytes 8 and 9; bytes 0x76 and 0x00 give 118, so the data
    // starts at offset 128.
    const size_t header_len = static_cast<uint8_t>(bytes[8]) | (static_cast<size_t>(static_cast<uint8_t>(bytes[9])) << 8);
    if (bytes.size() < 10 + header_len) return std::nullopt;
    const std::string header(bytes.data() + 10, header_len);
    // Plain substring checks: only little-endian float32 in C order is accepted.
    if (header.find("'descr': '<f4'") == std::string::npos || header.find("'fortran_order': False") == std::string::npos) {
        return std::nullopt;
    }
    const size_t open = header.find('(', header.find("'shape'"));
    const size_t close = header.find(')', open);
    if (open == std::string::npos || close == std::string::npos) return std::nullopt;
    NpyArray a;
    size_t count = 1;
    // Reads the integers between the parentheses and skips spaces and commas: "(2, 3)" gives dims
    // [2, 3] and count 6, "(5,)" gives [5], and "()" gives no dims and count 1.
    for (size_t p = open + 1; p < close;) {
        while (p < close && (header[p] == ' ' || header[p] == ',')) ++p;
        if (p >= close) break;
        const int d = std::stoi(header.substr(p));
        a.dims.push_back(d);
        count *= static_cast<size_t>(d);
        while (p < close && header[p] != ',') ++p;
    }
    const size_t data = 10 + header_len;
    // The file must end exactly after count floats; the bytes are copied as they lie, which
    // matches '<f4' on a little-endian host.
    if (bytes.size() != data + count * sizeof(float)) return std::nullopt;
    a.values.resize(count);
    std::memcpy(a.values.data(), bytes.data() + data, count * sizeof(float));
    return a;
}

} // namespace vorx::rt::testing
