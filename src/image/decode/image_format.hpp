// Image formats by name: which format a file name's extension or an encoded image's leading
// bytes stand for. Only PNG and JPEG are decoded; the others are named in error messages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vorx {

enum class ImageFormat : uint8_t {
    Png, Jpeg, Gif, WebP, Tiff, Tga, Dds, Bmp, Ico, Hdr, OpenExr, Pnm, Farbfeld, Qoi, Avif,
};

// The name in messages: "Png", "Jpeg", "Gif", "WebP", "OpenExr", "Farbfeld", ...
std::string_view format_name(ImageFormat format);

// The extension of the last component of `path`: the bytes after the last dot of a plain file
// name. None for the root, "." and "..", a name without a dot, a hidden-file name whose only
// dot is its first byte, and a name that ends with its last dot.
std::optional<std::string_view> path_extension(std::string_view path);

// The format an extension names (ASCII letters in any case); none for an unknown extension.
std::optional<ImageFormat> format_from_extension(std::string_view extension);

// The format whose signature the data starts with; none when no signature matches.
std::optional<ImageFormat> format_from_signature(std::span<const uint8_t> data);

} // namespace vorx
