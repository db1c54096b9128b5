#include "host/png_writer.h"

#include "machine/output_file.h"

#ifdef ORBEX_HAVE_PNG

#include <png.h>

#include <csetjmp>
#include <vector>

namespace orbex::host {
namespace {

void OnPngError(png_structp png, png_const_charp message) {
    *static_cast<std::string*>(png_get_error_ptr(png)) = message;
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

void Append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}
void NoFlush(png_structp) {}

// Everything that must survive the longjmp of a libpng error lives outside
// this function's frame.
bool Encode(const Frame& frame, const std::vector<uint8_t>& rgb, std::string& file, std::string& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
    if (!png) return error = "out of memory", false;
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        if (error.empty()) error = "out of memory";
        return false;
    }
    png_set_write_fn(png, &file, Append, NoFlush);
    png_set_IHDR(png, info, frame.width, frame.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (uint32_t y = 0; y < frame.height; ++y)
        png_write_row(png, rgb.data() + size_t{y} * frame.width * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The PNG file of the frame, whole in memory: the file is written only
// once the encoder has finished.
bool EncodePng(const Frame& frame, std::string& file, std::string& error) {
    if (frame.width == 0 || frame.height == 0) return error = "empty screen", false;
    std::vector<uint8_t> rgb(size_t{frame.width} * frame.height * 3);
    for (size_t i = 0; i < frame.pixels.size(); ++i) {
        uint32_t p = frame.pixels[i];
        rgb[i * 3] = uint8_t(p >> 16);
        rgb[i * 3 + 1] = uint8_t(p >> 8);
        rgb[i * 3 + 2] = uint8_t(p);
    }
    return Encode(frame, rgb, file, error);
}

}  // namespace

bool WritePng(const std::string& path, const Frame& frame, std::string& error) {
    error.clear();
    std::string file;
    return EncodePng(frame, file, error) && machine::WriteWholeFile(path, file, error);
}

}  // namespace orbex::host

#else  // no libpng in this build

namespace orbex::host {

bool WritePng(const std::string&, const Frame&, std::string& error) {
    error = "built without PNG screenshots";
    return false;
}

}  // namespace orbex::host

#endif
