/*
 * Cuts a path after its last separator, and reads the running program's own path from a symbolic
 * link. Both functions clear the caller's buffer first and fill it only through FormatInto, so a
 * failure leaves it all zero.
 */
#include "platform/Paths.h"

#include <unistd.h>

#include <string>

namespace {

constexpr std::size_t kMaxDrive = 2;
constexpr std::size_t kMaxPart = 255;

}  // namespace

HRESULT GetPathDirectory(std::u16string_view fullPath, TextBuffer& out) {
  out.fill(u'\0');
  // This platform has no drives; the directory runs up to and including the last separator.
  const std::u16string_view drive;
  const std::size_t lastSeparator = fullPath.find_last_of(kPathSeparator);
  const std::u16string_view directory =
      lastSeparator == std::u16string_view::npos ? std::u16string_view()
                                                 : fullPath.substr(0, lastSeparator + 1);
  const std::u16string_view fileAndExtension =
      lastSeparator == std::u16string_view::npos ? fullPath : fullPath.substr(lastSeparator + 1);
  // The extension starts at the last dot after the last separator: "/opt/a.b/run.tar.gz" splits
  // into "/opt/a.b/", "run.tar" and ".gz". File name and extension serve only the length check.
  const std::size_t dot = fileAndExtension.find_last_of(u'.');
  const std::u16string_view fileName =
      dot == std::u16string_view::npos ? fileAndExtension : fileAndExtension.substr(0, dot);
  const std::u16string_view extension =
      dot == std::u16string_view::npos ? std::u16string_view() : fileAndExtension.substr(dot);
  if (drive.size() > kMaxDrive || directory.size() > kMaxPart || fileName.size() > kMaxPart ||
      extension.size() > kMaxPart) {
    return E_UNEXPECTED;
  }
  return FormatInto(out, {drive, directory});
}

HRESULT GetExecutablePath(TextBuffer& out) {
  out.fill(u'\0');
  std::string narrow(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", narrow.data(), narrow.size());
  // readlink adds no NUL and cuts a long target silently, so a result that fills all 4096 bytes
  // counts as cut.
  if (length <= 0 || static_cast<std::size_t>(length) >= narrow.size()) return E_UNEXPECTED;
  narrow.resize(static_cast<std::size_t>(length));
  std::u16string wide;
  if (!WidenFromUtf8(narrow, wide)) return E_UNEXPECTED;
  return FormatInto(out, {wide});
}
