#include "host/headless/snapshot_png.h"

#include <fcntl.h>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "raster/palette.h"
#include "machine/output_descriptor.h"
#include "machine/printable.h"

namespace pc {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Creates a temporary file in the folder that no other file had; its name, hidden and short, fits
// any file system beside any snapshot name.
int create_temporary(int folder_fd, std::string& name) {
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = ".quarlix-" + std::to_string(getpid()) + "-" + std::to_string(++counter) + ".tmp";
    const int fd = openat(folder_fd, name.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes the PNG to `file`; false when libpng or the file fails.
bool write_png(std::FILE* file, const Frame& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    errno = ENOMEM;
    return false;
  }
  // libpng reports its errors by longjmp; nothing with a destructor is created after this point.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kScreenWidth, kScreenHeight, 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::array<png_color, kPalette.size()> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = {kPalette[i].r, kPalette[i].g, kPalette[i].b};
  }
  png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
  png_write_info(png, info);
  for (int y = 0; y < kScreenHeight; ++y) {
    png_write_row(png, const_cast<png_bytep>(picture.row(y)));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return std::fflush(file) == 0 && !std::ferror(file);
}

bool cannot_write(const std::string& shown, int error, std::string& why) {
  why = "cannot write the snapshot " + printable(shown) + ": " + std::strerror(error);
  return false;
}

// Writes the PNG onto `fd`, which it closes; 0, or the errno of what failed.
int write_png_onto(int fd, const Frame& picture) {
  std::unique_ptr<std::FILE, FileCloser> file(fdopen(fd, "wb"));
  if (!file) {
    const int error = errno;
    close(fd);
    return error;
  }
  errno = EIO;  // what a libpng failure that leaves errno alone reports
  const bool written = write_png(file.get(), picture);
  const int error = errno;
  if (std::fclose(file.release()) != 0 && written) return errno;
  return written ? 0 : error;
}

}  // namespace

bool write_snapshot_png_to(int fd, const std::string& shown, const Frame& picture, std::string& why) {
  const int own = own_writable_copy(fd);
  if (own < 0) return cannot_write(shown, errno, why);
  const int error = write_png_onto(own, picture);
  return error == 0 || cannot_write(shown, error, why);
}

bool write_snapshot_png(int folder_fd, const std::string& name, const std::string& shown,
                        const Frame& picture, std::string& why) {
  const auto fail = [&](int error) { return cannot_write(shown, error, why); };
  // The rename would replace a link rather than follow it; still, a link there is not the file the
  // user asked for, and it stays as it is.
  struct stat there {};
  if (fstatat(folder_fd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(there.st_mode)) {
    why = "cannot write the snapshot " + printable(shown) + ": it is a symbolic link";
    return false;
  }

  std::string temporary;
  const int fd = create_temporary(folder_fd, temporary);
  if (fd < 0) return fail(errno);
  int error = write_png_onto(fd, picture);
  if (error == 0 && renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) != 0) error = errno;
  if (error != 0) {
    unlinkat(folder_fd, temporary.c_str(), 0);
    return fail(error);
  }
  return true;
}

}  // namespace pc
