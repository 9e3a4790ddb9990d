// Format names, extensions and signatures.
#include "image/decode/image_format.hpp"

#include <algorithm>

namespace vorx {

std::string_view format_name(ImageFormat format) {
    switch (format) {
    case ImageFormat::Png: return "Png";
    case ImageFormat::Jpeg: return "Jpeg";
    case ImageFormat::Gif: return "Gif";
    case ImageFormat::WebP: return "WebP";
    case ImageFormat::Tiff: return "Tiff";
    case ImageFormat::Tga: return "Tga";
    case ImageFormat::Dds: return "Dds";
    case ImageFormat::Bmp: return "Bmp";
    case ImageFormat::Ico: return "Ico";
    case ImageFormat::Hdr: return "Hdr";
    case ImageFormat::OpenExr: return "OpenExr";
    case ImageFormat::Pnm: return "Pnm";
    case ImageFormat::Farbfeld: return "Farbfeld";
    case ImageFormat::Qoi: return "Qoi";
    case ImageFormat::Avif: return "Avif";
    }
    // Reached only by a value outside the enumerators, for example one cast from a stray integer,
    // which is then named "Png".
    return "Png";
}

std::optional<std::string_view> path_extension(std::string_view path) {
    // The last component, ignoring empty components (repeated or trailing slashes) and "."
    // references, which do not name a file.
    std::string_view name;
    size_t end = path.size();
    // Walks components from the end: "a/b.png//" gives two empty components, then "b.png"; "/" and
    // "" leave name empty.
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
        const std::string_view component = path.substr(begin, end - begin);
        if (!component.empty() && component != ".") {
            name = component;
            break;
        }
        if (slash == std::string_view::npos) break;
        end = slash;
    }
    // A last component of ".." names a parent directory, not a file, so it has no extension.
    if (name.empty() || name == "..") return std::nullopt;
    const size_t dot = name.rfind('.');
    // ".bashrc" has its only dot at 0 and "a." ends with it, so both give none; "a.tar.gz" gives
    // "gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return std::nullopt;
    return name.substr(dot + 1);
}

std::optional<ImageFormat> format_from_extension(std::string_view extension) {
    struct Entry {
        std::string_view extension;
        ImageFormat format;
    };
    // Searched in order with a linear scan; more than one extension may map to a format, as png
    // and apng do.
    static constexpr Entry kEntries[] = {
        {"png", ImageFormat::Png},   {"apng", ImageFormat::Png},     {"jpg", ImageFormat::Jpeg},
        {"jpeg", ImageFormat::Jpeg}, {"jfif", ImageFormat::Jpeg},    {"gif", ImageFormat::Gif},
        {"webp", ImageFormat::WebP}, {"tif", ImageFormat::Tiff},     {"tiff", ImageFormat::Tiff},
        {"tga", ImageFormat::Tga},   {"dds", ImageFormat::Dds},      {"bmp", ImageFormat::Bmp},
        {"ico", ImageFormat::Ico},   {"hdr", ImageFormat::Hdr},      {"exr", ImageFormat::OpenExr},
        {"pbm", ImageFormat::Pnm},   {"pam", ImageFormat::Pnm},      {"ppm", ImageFormat::Pnm},
        {"pgm", ImageFormat::Pnm},   {"pnm", ImageFormat::Pnm},      {"ff", ImageFormat::Farbfeld},
        {"qoi", ImageFormat::Qoi},   {"avif", ImageFormat::Avif},
    };
    const auto same_ascii_letters = [](std::string_view a, std::string_view b) {
        // std::equal over both ranges compares lengths too, so "pn" or "pngx" never match "png".
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // Only A to Z are folded; other bytes, including non-ASCII ones, must match exactly.
            const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
            return lower(x) == lower(y);
        });
    };
    for (const Entry& entry : kEntries) {
        if (same_ascii_letters(extension, entry.extension)) return entry.format;
    }
    return std::nullopt;
}

std::optional<ImageFormat> format_from_signature(std::span<const uint8_t> data) {
    struct Signature {
        std::string_view bytes;
        std::string_view mask;  // a 0 byte accepts anything there; positions past it must match
        ImageFormat format;
    };
    using namespace std::string_view_literals;
    // The sv literals keep their embedded zero bytes in the length, where a view built from a
    // plain char pointer would stop at the first one. The first matching entry wins.
    static constexpr Signature kSignatures[] = {
        {"\x89PNG\r\n\x1a\n"sv, ""sv, ImageFormat::Png},
        {"\xff\xd8\xff"sv, ""sv, ImageFormat::Jpeg},
        {"GIF89a"sv, ""sv, ImageFormat::Gif},
        {"GIF87a"sv, ""sv, ImageFormat::Gif},
        {"RIFF\0\0\0\0WEBP"sv, "\xff\xff\xff\xff\0\0\0\0"sv, ImageFormat::WebP},
        {"MM\0*"sv, ""sv, ImageFormat::Tiff},
        {"II*\0"sv, ""sv, ImageFormat::Tiff},
        {"DDS "sv, ""sv, ImageFormat::Dds},
        {"BM"sv, ""sv, ImageFormat::Bmp},
        {"\0\0\x01\0"sv, ""sv, ImageFormat::Ico},
        {"#?RADIANCE"sv, ""sv, ImageFormat::Hdr},
        {"\0\0\0\0ftypavif"sv, "\xff\xff\0\0"sv, ImageFormat::Avif},
        {"\x76\x2f\x31\x01"sv, ""sv, ImageFormat::OpenExr},
        {"qoif"sv, ""sv, ImageFormat::Qoi},
        {"P1"sv, ""sv, ImageFormat::Pnm},
        {"P2"sv, ""sv, ImageFormat::Pnm},
        {"P3"sv, ""sv, ImageFormat::Pnm},
        {"P4"sv, ""sv, ImageFormat::Pnm},
        {"P5"sv, ""sv, ImageFormat::Pnm},
        {"P6"sv, ""sv, ImageFormat::Pnm},
        {"P7"sv, ""sv, ImageFormat::Pnm},
        {"farbfeld"sv, ""sv, ImageFormat::Farbfeld},
    };
    for (const Signature& signature : kSignatures) {
        // A buffer shorter than a signature cannot match it, so the two bytes "BM" are enough for
        // Bmp, but a shorter prefix of a longer signature gives none.
        if (data.size() < signature.bytes.size()) continue;
        bool match = true;
        for (size_t i = 0; i < signature.bytes.size() && match; ++i) {
            const auto want = static_cast<uint8_t>(signature.bytes[i]);
            // For the WebP entry the mask has zeros at 4 to 7, so those data bytes may hold
            // anything while bytes 8 to 11 must read "WEBP".
            const bool any = i < signature.mask.size() && signature.mask[i] == '\0';
            match = any || data[i] == want;
        }
        if (match) return signature.format;
    }
    return std::nullopt;
}

} // namespace vorx
