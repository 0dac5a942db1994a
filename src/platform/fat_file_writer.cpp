#include "platform/fat_file_writer.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/dos_codes.h"
#include "platform/fat_device.h"

namespace qb {

namespace {

// An older file with one of these is not replaced, as DOS would not.
constexpr int kKeptAttributes =
    dos::kAttrDirectory | dos::kAttrReadOnly | dos::kAttrHidden | dos::kAttrSystem;

// A FAT entry records the size in 32 bits.
constexpr std::uint32_t kMaxFileBytes = UINT32_MAX;

}  // namespace

FatFileWriter::FatFileWriter(std::shared_ptr<FatDevice> device, std::shared_ptr<FatTable> fat,
                             const FatGeometry& geometry, std::uint32_t folder, const FatName& name)
    : device_(std::move(device)),
      fat_(std::move(fat)),
      geometry_(geometry),
      folder_(folder),
      name_(name) {}

FatFileWriter::~FatFileWriter() {
  // A committed chain is the table's now; one given up was never entered.
  if (committed_) return;
  for (const std::uint32_t cluster : chain_) fat_->Release(cluster);
}

int FatFileWriter::Find(Place& place) {
  place = Place{};
  if (const int rc = ReadDirectory(*device_, *fat_, geometry_, folder_, place.slots)) return rc;
  if (const FatSlot* slot = EntryNamed(place.slots, name_)) {
    if (!Replaces(*slot)) return dos::kAccessDenied;
    place.olderSlot = static_cast<std::size_t>(slot - place.slots.data());
    const std::uint32_t first = slot->FirstCluster(geometry_.fatBits);
    // A broken chain is left alone: freeing it could free someone else's clusters.
    if (first != 0) return fat_->Chain(first, 0, place.olderChain);
    return 0;
  }
  if (const long free = FreeSlot(place.slots); free >= 0) {
    place.freeSlot = static_cast<std::size_t>(free);
    return 0;
  }
  // A full directory grows by a cluster, except the fixed root.
  if (folder_ == 0 && geometry_.fatBits != 32) return dos::kAccessDenied;
  const std::size_t perCluster = geometry_.clusterBytes / kDirEntryBytes;
  if (place.slots.size() + perCluster > kMaxDirEntries) return dos::kAccessDenied;
  return 0;
}

bool FatFileWriter::Replaces(const FatSlot& slot) {
  return (slot.Attribute() & kKeptAttributes) == 0;
}

int FatFileWriter::Check() {
  Place place;
  return Find(place);
}

int FatFileWriter::Write(const char* data, std::size_t size) {
  if (committed_) return dos::kGeneralFailure;
  if (failure_ != 0) return failure_;
  if (size > kMaxFileBytes - size_) return failure_ = dos::kGeneralFailure;
  const std::uint32_t clusterBytes = geometry_.clusterBytes;
  while (size > 0) {
    if (static_cast<std::uint64_t>(chain_.size()) * clusterBytes == size_) {
      // First fit: nothing below the last cluster taken was free.
      const std::uint32_t from = chain_.empty() ? 2 : chain_.back() + 1;
      std::uint32_t cluster = 0;
      if (const int rc = fat_->TakeFree(from, cluster)) return failure_ = rc;
      if (cluster == 0) return failure_ = dos::kGeneralFailure;  // the volume is full
      chain_.push_back(cluster);
    }
    const std::uint32_t within = size_ % clusterBytes;
    const std::size_t piece = std::min<std::size_t>(size, clusterBytes - within);
    const std::uint32_t cluster = chain_.back();
    if (const int rc = device_->Write(geometry_.ClusterExtent(cluster),
                                      geometry_.ClusterOffset(cluster) + within, data, piece)) {
      return failure_ = rc;
    }
    size_ += static_cast<std::uint32_t>(piece);
    data += piece;
    size -= piece;
  }
  return 0;
}

int FatFileWriter::Commit(const FileTime& time) {
  if (committed_) return dos::kGeneralFailure;
  if (failure_ != 0) return failure_;
  undo_.clear();
  summary_.reset();
  const int rc = Enter(time);
  // The step that failed is what the caller hears of; a medium that failed
  // it may well fail the undoing too, and then nothing more can be done.
  if (rc != 0) static_cast<void>(Undo());
  // The directory's new cluster is entered in the table now, or free again.
  if (grown_ != 0) fat_->Release(std::exchange(grown_, 0));
  if (rc != 0) return failure_ = rc;
  committed_ = true;
  for (const std::uint32_t cluster : chain_) fat_->Release(cluster);
  return 0;
}

int FatFileWriter::Enter(const FileTime& time) {
  Place place;
  if (const int rc = Find(place)) return rc;
  for (std::size_t i = 0; i < chain_.size(); ++i) {
    const std::uint32_t next = i + 1 < chain_.size() ? chain_[i + 1] : fat_->EndMark();
    if (const int rc = SetLogged(chain_[i], next)) return rc;
  }
  if (!place.olderSlot && !place.freeSlot) {
    if (const int rc = Grow(place)) return rc;
  }
  const std::uint32_t lastTaken = grown_ != 0 ? grown_ : (chain_.empty() ? 0 : chain_.back());
  FatTable::FreeSummary before;
  if (const int rc = fat_->ReadFreeSummary(before)) return rc;
  if (lastTaken != 0) {
    summary_ = before;
    if (const int rc = fat_->WriteFreeSummary(lastTaken)) return rc;
  }

  const std::size_t index = place.olderSlot ? *place.olderSlot : *place.freeSlot;
  LogSlot(place.slots, index);
  if (index + 1 < place.slots.size()) LogSlot(place.slots, index + 1);
  if (const int rc = PutEntry(*device_, geometry_, place.slots, index, Entry(place, time))) {
    return rc;
  }
  if (!place.olderChain.empty()) {
    for (const std::uint32_t cluster : place.olderChain) {
      if (const int rc = SetLogged(cluster, 0)) return rc;
    }
    summary_ = before;
    if (const int rc = fat_->WriteFreeSummary()) return rc;
  }
  return device_->Flush();
}

int FatFileWriter::Grow(Place& place) {
  if (place.slots.empty()) return dos::kDataError;
  const std::uint32_t last = place.slots.back().cluster;
  std::uint32_t cluster = 0;
  if (const int rc = fat_->TakeFree(2, cluster)) return rc;
  if (cluster == 0) return dos::kGeneralFailure;  // no cluster left for the directory
  grown_ = cluster;
  const std::vector<std::uint8_t> zeros(geometry_.clusterBytes, 0);
  if (const int rc = device_->Write(geometry_.DirectoryExtent(cluster),
                                    geometry_.ClusterOffset(cluster), zeros.data(), zeros.size())) {
    return rc;
  }
  if (const int rc = SetLogged(cluster, fat_->EndMark())) return rc;
  if (const int rc = SetLogged(last, cluster)) return rc;
  place.freeSlot = place.slots.size();
  for (std::uint32_t at = 0; at < geometry_.clusterBytes; at += kDirEntryBytes) {
    FatSlot slot;
    slot.offset = geometry_.ClusterOffset(cluster) + at;
    slot.cluster = cluster;
    place.slots.push_back(slot);
  }
  return 0;
}

FatSlot FatFileWriter::Entry(const Place& place, const FileTime& time) const {
  FatSlot entry;
  if (place.olderSlot) {
    // The stored name and its case stay: long-name pieces before the entry
    // carry a check of the stored name.
    const FatSlot& older = place.slots[*place.olderSlot];
    std::copy_n(older.bytes.begin(), name_.size(), entry.bytes.begin());
    entry.bytes[12] = older.bytes[12];
  } else {
    StoreName(entry, name_);
  }
  entry.bytes[11] = dos::kAttrArchive;
  std::uint32_t nowDate = 0, nowTime = 0;
  DosNow(nowDate, nowTime);
  std::uint32_t date = 0, stamp = 0;
  ToDosTime(time, date, stamp);
  const std::uint32_t first = chain_.empty() ? 0 : chain_.front();
  PutLe16(entry.bytes.data() + 14, nowTime);  // created
  PutLe16(entry.bytes.data() + 16, nowDate);
  PutLe16(entry.bytes.data() + 18, nowDate);  // last access
  if (geometry_.fatBits == 32) PutLe16(entry.bytes.data() + 20, first >> 16);
  PutLe16(entry.bytes.data() + 22, stamp);  // written
  PutLe16(entry.bytes.data() + 24, date);
  PutLe16(entry.bytes.data() + 26, first & 0xFFFF);
  PutLe32(entry.bytes.data() + 28, size_);
  return entry;
}

int FatFileWriter::SetLogged(std::uint32_t cluster, std::uint32_t value) {
  std::uint32_t old = 0;
  if (const int rc = fat_->Get(cluster, old)) return rc;
  undo_.push_back(Change{cluster, old, std::nullopt});
  return fat_->Set(cluster, value);
}

void FatFileWriter::LogSlot(const std::vector<FatSlot>& slots, std::size_t index) {
  undo_.push_back(Change{0, 0, slots[index]});
}

int FatFileWriter::Undo() {
  // Every change is put back even when one fails; the first failure is told.
  int first = 0;
  const auto keep = [&first](int rc) {
    if (first == 0) first = rc;
  };
  for (auto it = undo_.rbegin(); it != undo_.rend(); ++it) {
    if (it->slot) {
      keep(WriteSlot(*device_, geometry_, *it->slot, it->slot->bytes.data(), kDirEntryBytes));
    } else {
      keep(fat_->Set(it->cluster, it->old));
    }
  }
  undo_.clear();
  if (summary_ && summary_->present) keep(fat_->WriteFreeSummary(summary_->hint));
  summary_.reset();
  keep(device_->Flush());
  return first;
}

}  // namespace qb
