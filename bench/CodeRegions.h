#pragma once
// Which part of the process a code address belongs to, from the objects loaded when the map was
// taken: our program, the sensor (OpenNI and its modules), the window layer (SDL), the graphics
// driver (Mesa, LLVM and the GL dispatch libraries; code outside every object is the driver's
// JIT-compiled shaders) or the system libraries that any of them call. Lookups neither allocate
// nor lock, so signal handlers and allocation hooks may use them.
#include <array>
#include <cstddef>
#include <cstdint>

namespace bench {

enum class CodeOwner { Program, Sensor, Window, Driver, System, kCount };

inline constexpr std::size_t kCodeOwnerCount = static_cast<std::size_t>(CodeOwner::kCount);

const char* CodeOwnerName(CodeOwner owner);

class CodeRegions {
 public:
  // Maps every object loaded now.
  void Take();
  bool Taken() const { return count_ > 0; }
  CodeOwner OwnerOf(std::uintptr_t address) const;

 private:
  struct Region {
    std::uintptr_t begin;
    std::uintptr_t end;
    CodeOwner owner;
  };
  static constexpr std::size_t kMaxRegions = 512;
  std::array<Region, kMaxRegions> regions_{};
  std::size_t count_ = 0;
};

// How CPU samples or allocations fall on the owners.
struct OwnerCounts {
  std::array<std::uint64_t, kCodeOwnerCount> counts{};
  std::uint64_t& operator[](CodeOwner owner) { return counts[static_cast<std::size_t>(owner)]; }
  std::uint64_t operator[](CodeOwner owner) const {
    return counts[static_cast<std::size_t>(owner)];
  }
  std::uint64_t Total() const;
  // Everything but the driver.
  std::uint64_t OutsideDriver() const { return Total() - (*this)[CodeOwner::Driver]; }
};

}  // namespace bench
