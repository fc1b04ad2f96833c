/*
 * Turns the executable segments of the loaded objects into a table of address ranges sorted by
 * start, then finds the owner of a code address by binary search. Take fills the table, classing
 * each object by its file name, and OwnerOf reads it, so Take comes first: on an empty table every
 * address counts as the driver's. Objects loaded later are unknown until Take runs again.
 */
#include "bench/CodeRegions.h"

#include <link.h>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace bench {

namespace {

struct NamePattern {
  const char* part;
  CodeOwner owner;
};

// Matched against the object's file name, first match wins; the main program has an empty name.
constexpr NamePattern kPatterns[] = {
    {"libOpenNI", CodeOwner::Sensor},  {"libSorvelinReplay", CodeOwner::Sensor},
    {"libnim", CodeOwner::Sensor},     {"libXnVCNITE", CodeOwner::Sensor},
    {"libSDL2", CodeOwner::Window},    {"_dri.so", CodeOwner::Driver},
    {"gallium", CodeOwner::Driver},    {"libLLVM", CodeOwner::Driver},
    {"mesa", CodeOwner::Driver},       {"libglapi", CodeOwner::Driver},
    {"libGL", CodeOwner::Driver},      {"libEGL", CodeOwner::Driver},
    {"libepoxy", CodeOwner::Driver},   {"libgbm", CodeOwner::Driver},
    {"libdrm", CodeOwner::Driver},     {"libX", CodeOwner::Driver},
    {"libxcb", CodeOwner::Driver},     {"libxshmfence", CodeOwner::Driver},
    {"libwayland", CodeOwner::Driver}, {"libz.", CodeOwner::Driver},
    {"libzstd", CodeOwner::Driver},    {"libexpat", CodeOwner::Driver},
    {"libsensors", CodeOwner::Driver}, {"libelf", CodeOwner::Driver},
    {"libffi", CodeOwner::Driver},     {"libtinfo", CodeOwner::Driver},
    {"libedit", CodeOwner::Driver},    {"libbsd", CodeOwner::Driver},
    {"libc.so", CodeOwner::System},    {"libm.so", CodeOwner::System},
    {"libstdc++", CodeOwner::System},  {"libgcc_s", CodeOwner::System},
    {"ld-linux", CodeOwner::System},   {"linux-vdso", CodeOwner::System},
    {"libpthread", CodeOwner::System}, {"libdl", CodeOwner::System},
};

CodeOwner OwnerOfObject(const char* name) {
  if (name == nullptr || name[0] == '\0') return CodeOwner::Program;
  // Order matters where patterns overlap: libXnVCNITE also contains libX, and is the sensor's only
  // because its entry stands earlier.
  for (const NamePattern& pattern : kPatterns) {
    if (std::strstr(name, pattern.part) != nullptr) return pattern.owner;
  }
  // Anything else the program links (libpng, stb, assimp) works for the program.
  return CodeOwner::Program;
}

}  // namespace

const char* CodeOwnerName(CodeOwner owner) {
  switch (owner) {
    case CodeOwner::Program:
      return "program";
    case CodeOwner::Sensor:
      return "sensor";
    case CodeOwner::Window:
      return "window";
    case CodeOwner::Driver:
      return "driver";
    case CodeOwner::System:
      return "system";
    case CodeOwner::kCount:
      break;
  }
  return "?";
}

void CodeRegions::Take() {
  count_ = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* data) {
        auto& self = *static_cast<CodeRegions*>(data);
        const CodeOwner owner = OwnerOfObject(info->dlpi_name);
        for (int i = 0; i < info->dlpi_phnum && self.count_ < kMaxRegions; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD || (segment.p_flags & PF_X) == 0) continue;
          // Segment addresses are relative to where the object was loaded: base 0x7000 with
          // p_vaddr 0x1000 and p_memsz 0x500 gives 0x8000 up to, but not including, 0x8500.
          const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
          self.regions_[self.count_++] = {begin, begin + segment.p_memsz, owner};
        }
        // Any other value would end the walk before the remaining objects.
        return 0;
      },
      this);
  // The binary search in OwnerOf needs this order; entries past count_ are unused and stay out of
  // the sort.
  std::sort(regions_.begin(), regions_.begin() + static_cast<std::ptrdiff_t>(count_),
            [](const Region& a, const Region& b) { return a.begin < b.begin; });
}

CodeOwner CodeRegions::OwnerOf(std::uintptr_t address) const {
  const auto* first = regions_.data();
  const auto* last = first + count_;
  // Finds the first region that starts after the address, so only the one before it can hold the
  // address. With regions 100-200 and 300-400, address 250 gets the second, and the first ends at
  // 200, so no object holds it.
  const auto* after =
      std::upper_bound(first, last, address,
                       [](std::uintptr_t at, const Region& region) { return at < region.begin; });
  if (after != first && address < (after - 1)->end) return (after - 1)->owner;
  // Not in any object: code generated at run time, which only the driver does here.
  return CodeOwner::Driver;
}

std::uint64_t OwnerCounts::Total() const {
  // The 64-bit start value sets the type of the sum; a plain 0 would add in int.
  return std::accumulate(counts.begin(), counts.end(), std::uint64_t{0});
}

}  // namespace bench
