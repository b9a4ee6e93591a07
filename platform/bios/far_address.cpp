// Far addresses for pointers the program hands to services in registers. Each pointer gets the
// next free address the first time it is seen and keeps it, so that a segment:offset pair comes
// back as the same pointer however often it is passed around. Handlers live in a code segment
// range, data in a data segment range; 0000:0000 is null.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "bios/interrupts.h"

namespace {

// Sixteen bytes apart, 4096 addresses per segment.
constexpr std::uint16_t kCodeSegment = 0x1000;
constexpr std::uint16_t kDataSegment = 0x5000;
constexpr std::size_t kPerSegment = 0x1000;
constexpr std::size_t kSegmentsPerKind = 0x4000;

template <typename Pointer>
class AddressTable {
 public:
  explicit AddressTable(std::uint16_t first_segment) : first_segment_(first_segment) {}

  FarAddress address_of(Pointer pointer) {
    if (!pointer) return {};
    auto [found, inserted] = index_.try_emplace(pointer, pointers_.size());
    if (inserted) {
      if (pointers_.size() >= kPerSegment * kSegmentsPerKind) {
        index_.erase(found);
        return {};  // out of addresses: the pointer passes as null
      }
      pointers_.push_back(pointer);
    }
    const std::size_t slot = found->second;
    return {static_cast<std::uint16_t>(first_segment_ + slot / kPerSegment),
            static_cast<std::uint16_t>((slot % kPerSegment) * 16)};
  }

  Pointer pointer_at(FarAddress address) const {
    if (address.segment < first_segment_ || address.offset % 16 != 0) return nullptr;
    const std::size_t segment_index = address.segment - first_segment_;
    if (segment_index >= kSegmentsPerKind) return nullptr;
    const std::size_t slot = segment_index * kPerSegment + address.offset / 16;
    return slot < pointers_.size() ? pointers_[slot] : nullptr;
  }

 private:
  std::uint16_t first_segment_;
  std::unordered_map<Pointer, std::size_t> index_;
  std::vector<Pointer> pointers_;
};

AddressTable<FarHandler>& handlers() {
  static AddressTable<FarHandler> table(kCodeSegment);
  return table;
}

AddressTable<const void*>& data() {
  static AddressTable<const void*> table(kDataSegment);
  return table;
}

}  // namespace

FarAddress far_address(const void* pointer) { return data().address_of(pointer); }
FarAddress far_address(FarHandler handler) { return handlers().address_of(handler); }
const void* far_data(FarAddress address) { return data().pointer_at(address); }
FarHandler far_handler(FarAddress address) { return handlers().pointer_at(address); }
