// Writes the program's images for embedding (the status sprite sheet and the two window icons)
// and the icon at the sizes launchers draw, all of one design.
// Usage: sorvelin-make-resource-images <output folder>
#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Colour {
  std::uint8_t r, g, b;
};

// An indexed image whose palette index 0 is fully transparent and every other index opaque.
struct IndexedImage {
  int width = 0;
  int height = 0;
  int bitDepth = 8;
  std::vector<Colour> palette;
  std::vector<std::uint8_t> pixels;  // one index a pixel, rows top to bottom

  void Set(int x, int y, std::uint8_t index) {
    pixels[static_cast<std::size_t>(y * width + x)] = index;
  }
};

IndexedImage BlankImage(int width, int height, int bitDepth, std::size_t paletteSize) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.bitDepth = bitDepth;
  image.palette.assign(paletteSize, Colour{0, 0, 0});
  image.pixels.assign(static_cast<std::size_t>(width * height), 0);
  return image;
}

// Only plain data lives in this frame, so libpng's long jump on an error skips no destructor.
bool WritePng(const IndexedImage& image, std::FILE* file, const png_bytep* rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), image.bitDepth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, reinterpret_cast<png_const_colorp>(image.palette.data()),
               static_cast<int>(image.palette.size()));
  png_byte transparentFirst = 0;
  png_set_tRNS(png, info, &transparentFirst, 1, nullptr);
  png_write_info(png, info);
  png_set_packing(png);  // rows hold one index a byte; libpng packs them to the bit depth
  png_write_image(png, const_cast<png_bytepp>(rows));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool WriteImage(const IndexedImage& image, const std::string& path) {
  static_assert(sizeof(Colour) == sizeof(png_color));
  std::vector<png_bytep> rows;
  for (int y = 0; y < image.height; ++y) {
    rows.push_back(const_cast<png_bytep>(&image.pixels[static_cast<std::size_t>(y * image.width)]));
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
  }
  const bool written = WritePng(image, file, rows.data());
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) std::fprintf(stderr, "writing %s failed\n", path.c_str());
  return written && closed;
}

// The pixels whose centres lie within the disc that fills the size x size cell.
void FillDisc(IndexedImage& image, int cellX, int cellY, int size, std::uint8_t index) {
  const double radius = size / 2.0;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x + 0.5 - radius;
      const double dy = y + 0.5 - radius;
      if (dx * dx + dy * dy <= radius * radius) image.Set(cellX + x, cellY + y, index);
    }
  }
}

IndexedImage StatusSheet() {
  constexpr std::uint8_t kRed = 249;
  constexpr std::uint8_t kYellow = 251;
  IndexedImage sheet = BlankImage(256, 256, 8, 256);
  sheet.palette[kRed] = {255, 0, 0};
  sheet.palette[kYellow] = {255, 255, 0};
  FillDisc(sheet, 0, 0, 32, kYellow);
  FillDisc(sheet, 32, 0, 32, kRed);
  return sheet;
}

// A thick line from (x0, y0) to (x1, y1): the pixels whose centres lie within radius of it.
void Stroke(IndexedImage& image, double x0, double y0, double x1, double y1, double radius,
            std::uint8_t index) {
  const double dx = x1 - x0;
  const double dy = y1 - y0;
  const double lengthSquared = dx * dx + dy * dy;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const double px = x + 0.5 - x0;
      const double py = y + 0.5 - y0;
      double t = lengthSquared > 0.0 ? (px * dx + py * dy) / lengthSquared : 0.0;
      t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
      const double ex = px - t * dx;
      const double ey = py - t * dy;
      if (ex * ex + ey * ey <= radius * radius) image.Set(x, y, index);
    }
  }
}

// A dancer with raised arms and one knee bent, as in the program's line-up, drawn on a 32-unit
// grid scaled by scale.
void DrawDancer(IndexedImage& icon, double scale, std::uint8_t body, std::uint8_t head) {
  struct Line {
    double x0, y0, x1, y1, radius;
  };
  constexpr Line kBody[] = {
      {16.0, 10.5, 16.0, 19.0, 2.0},  // torso
      {16.0, 12.0, 9.0, 5.0, 1.3},    // arms
      {16.0, 12.0, 23.0, 5.0, 1.3},
      {16.0, 19.0, 11.0, 24.0, 1.5},  // left leg, bent
      {11.0, 24.0, 12.0, 29.5, 1.5},
      {16.0, 19.0, 21.0, 29.5, 1.5},  // right leg
  };
  for (const Line& line : kBody) {
    Stroke(icon, line.x0 * scale, line.y0 * scale, line.x1 * scale, line.y1 * scale,
           line.radius * scale, body);
  }
  Stroke(icon, 16.0 * scale, 6.5 * scale, 16.0 * scale, 6.5 * scale, 3.0 * scale, head);
}

// size x size in 16 colours.
IndexedImage Icon(int size, bool withBackdrop) {
  constexpr std::uint8_t kBackdrop = 1;
  constexpr std::uint8_t kBody = 2;
  constexpr std::uint8_t kHead = 3;
  IndexedImage icon = BlankImage(size, size, 4, 16);
  icon.palette[kBackdrop] = {32, 40, 96};
  icon.palette[kBody] = {255, 160, 32};
  icon.palette[kHead] = {255, 220, 160};
  if (withBackdrop) FillDisc(icon, 0, 0, size, kBackdrop);
  DrawDancer(icon, size / 32.0, kBody, kHead);
  return icon;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  bool written = WriteImage(StatusSheet(), folder + "/StatusSheet.png") &&
                 WriteImage(Icon(32, true), folder + "/IconApp.png") &&
                 WriteImage(Icon(32, false), folder + "/IconAppMin.png");
  for (int size : {32, 48, 64, 128, 256}) {
    const std::string name = folder + "/Icon" + std::to_string(size) + ".png";
    written = written && WriteImage(Icon(size, true), name);
  }
  return written ? 0 : 1;
}
