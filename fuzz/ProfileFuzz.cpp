// The configuration file is the user's to edit: any bytes must give each asset value or a
// status, never a crash, a hang or a leak. The reads are the ones start-up makes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzScratch.h"
#include "platform/Ini.h"
#include "platform/Text.h"

namespace {

bool IsAllZero(const TextBuffer& buffer) {
  for (char16_t unit : buffer) {
    if (unit != u'\0') return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::u16string path = ToUtf16(SharedScratch().Write("Sorvelin.ini", data, size).string());
  const struct {
    std::u16string_view section;
    std::u16string_view key;
  } reads[] = {{u"VELKOSTRANDI_FILE_NAME", u"CENTER"},
               {u"VELKOSTRANDI_FILE_NAME", u"LEFT"},
               {u"VELKOSTRANDI_FILE_NAME", u"RIGHT"},
               {u"IMAGE_FILE_NAME", u"BACK"}};
  for (const auto& read : reads) {
    TextBuffer value;
    value.fill(u'?');
    const HRESULT status = ReadProfileString(read.section, read.key, path, value);
    if (status == S_OK) {
      Require(BoundedLength(value.data(), value.size()) < value.size(), "the value ends in NUL");
    } else {
      Require(status == E_UNEXPECTED, "a failure is E_UNEXPECTED");
      Require(IsAllZero(value), "a failure leaves the value all zero");
    }
  }
  return 0;
}
