/*
 * Carries out the DOS-style file, folder, label, search and handle services, both over drives
 * mapped to host paths and over plain host paths. Each service turns its name into a Target (a
 * Volume opened for that one call, plus the path on it) and runs inside CriticalErrorGuard, so an
 * exception comes back as that service's failure code. Impl holds the shared state: drive mappings
 * and current folders, the results of the last FindFirst that FindNext steps through, open read
 * handles, the drive HoldDrive keeps open and lends to each call, and the diskettes a write of
 * this command found damaged. Writes pass RefuseIfDamaged before and Written after, so a diskette
 * found damaged refuses later writes until EndCommand.
 */
#include "platform/dos_services.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "platform/dos_errors.h"
#include "platform/drive_backend.h"
#include "platform/host_path_resolver.h"
#include "platform/short_names.h"

namespace qb {

namespace {

// Drive paths are cut where DOS cut them; host paths are not, since a
// Linux path may well be longer than a DOS one.
constexpr std::size_t kNameLimit = dos::kMaxPathLength;
// DirectoryExists and ChangeDirectory cut their names at this many characters rather than at
// kNameLimit.
constexpr std::size_t kDirectoryLimit = 66;
// CopyFile moves data in blocks of this size, and a block shorter than this ends the copy.
constexpr std::size_t kCopyBlock = 1024;
constexpr int kFirstHandle = 5;  // 0-4 belong to the standard devices
// OpenHandle returns 4 once this many handles are open.
constexpr std::size_t kMaxHandles = 64;

// A caller's string may carry a NUL; it and everything after it are ignored: "A:X\0junk" reads as
// "A:X".
std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Either case of a letter gives 0 to 25, so 'c' and 'C' both give 2; anything else gives -1.
int DriveIndex(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// The place of a drive in the drive tables: an index DriveIndex gave and
// the caller found to be a drive (0 or more).
std::size_t DriveSlot(int drive) { return static_cast<std::size_t>(drive); }

// "A:" and "b:\\X" are drive paths; "C", "1:" and "/tmp" are not, and those go to the host.
bool IsDrivePath(std::string_view path) {
  return path.size() >= 2 && DriveIndex(path[0]) >= 0 && path[1] == ':';
}

// The guard around every service: whatever goes wrong inside comes back as
// the failure result, never as an exception past the caller.
template <typename T, typename Body>
T CriticalErrorGuard(T onFailure, Body&& body) noexcept {
  // The function is noexcept, so the catch-all here is what stops a throw from the body from
  // ending the program.
  try {
    return body();
  } catch (...) {
    return onFailure;
  }
}

// A label in the form a directory search shows it: a dot before its 9th character.
std::string LabelEntryName(const std::string& label) {
  // "MYDISKETTE1" becomes "MYDISKET.TE1"; a label of 8 or fewer characters stays as it is.
  if (label.size() <= 8) return label;
  return label.substr(0, 8) + "." + label.substr(8);
}

bool Found(const DirEntry& entry, int attribute) {
  return dos::FoundBySearch(entry.attribute, attribute);
}

// Why a write was refused on a damaged diskette, for the user.
std::string DamageSentence(int drive, const VolumeDamage& damage) {
  // Drive 0 with path {"UTIL", "X.COM"} names the entry "A:\UTIL\X.COM"; an empty path names "the
  // root folder of A:".
  const std::string letter = std::string(1, static_cast<char>('A' + drive)) + ":";
  std::string entry = damage.path.empty() ? "the root folder of " + letter : letter;
  for (const std::string& name : damage.path) entry += "\\" + name;
  const char* what = "";
  switch (damage.kind) {
    case VolumeDamage::Kind::kSharedWithFile: what = "shares clusters with another file"; break;
    case VolumeDamage::Kind::kSharedWithFolder: what = "shares clusters with a folder"; break;
    case VolumeDamage::Kind::kLoops: what = "has a cluster chain that loops"; break;
    case VolumeDamage::Kind::kStray:
      what = "reaches a cluster that is free, reserved or out of range";
      break;
    case VolumeDamage::Kind::kTooLong: what = "has more clusters than its size needs"; break;
    case VolumeDamage::Kind::kNone: break;
  }
  return "This disk is damaged (" + entry + " " + what + "); nothing was written.";
}

// Where a name leads: a volume and the path on it.
struct Target {
  // volume owns whatever was opened; for a host path, host points at that same object, and drive
  // stays -1.
  std::unique_ptr<Volume> volume;
  HostPathResolver* host = nullptr;  // set for host paths
  DosPath path;
  int drive = -1;
};

// A host path: from "/" or from the working directory, names as given.
int ResolveHost(std::string_view name, Target& target) {
  // The resolver is owned by target.volume while host keeps a plain pointer to it. drive stays -1,
  // so damage checks skip host paths, and this step never fails.
  auto folder = HostPathResolver::From(name);
  target.host = folder.get();
  target.volume = std::move(folder);
  target.path = SplitDosPath(name);
  return dos::kOk;
}

}  // namespace

// A held volume lent to one service call, which cannot close it.
class LentVolume : public Volume {
 public:
  // Passes every call on to the held volume; destroying this object leaves the held volume open
  // for the next call.
  explicit LentVolume(Volume& held) : held_(held) {}
  int List(const DosPath& dir, std::vector<DirEntry>& entries, int& damaged) override {
    return held_.List(dir, entries, damaged);
  }
  int Stat(const DosPath& path, DirEntry& entry) override { return held_.Stat(path, entry); }
  int OpenFile(const DosPath& file, std::unique_ptr<FileReader>& reader) override {
    return held_.OpenFile(file, reader);
  }
  int CreateFile(const DosPath& file, std::unique_ptr<FileWriter>& writer) override {
    return held_.CreateFile(file, writer);
  }
  int CreateEmptyFile(const DosPath& file) override { return held_.CreateEmptyFile(file); }
  int DeleteFile(const DosPath& file) override { return held_.DeleteFile(file); }
  int ReadLabel(std::string& label) override { return held_.ReadLabel(label); }
  int WriteLabel(std::string_view label) override { return held_.WriteLabel(label); }
  int DeleteLabel() override { return held_.DeleteLabel(); }
  int FreeSpace(std::uint64_t& bytes) override { return held_.FreeSpace(bytes); }
  int Identity(VolumeIdentity& identity) override { return held_.Identity(identity); }
  int Facts(VolumeFacts& facts) override { return held_.Facts(facts); }
  void ProtectOwnFiles(const OwnFileRule* rule, std::string* refused) override {
    held_.ProtectOwnFiles(rule, refused);
  }
  VolumeDamage WriteDamage() const override { return held_.WriteDamage(); }
  VolumeSectors* Sectors() override { return held_.Sectors(); }

 private:
  Volume& held_;
};

struct DosServices::Impl {
  // Indexed by drive letter, 0 for A to 25 for Z; mapped tells which drives have a host path, and
  // directories holds each drive's current folder as names from its root.
  std::array<std::string, 26> drives;
  std::array<bool, 26> mapped{};
  std::array<DosPath, 26> directories;
  // Drive A until the first mapping moves it.
  int current = 0;
  bool anyMapped = false;

  // FindFirst fills results, FindNext hands them out in order through nextResult, and found is the
  // last one handed out.
  std::vector<DirEntry> results;
  std::size_t nextResult = 0;
  int damaged = 0;
  DirEntry found;

  struct Handle {
    std::unique_ptr<FileReader> reader;
    // The 0-based byte position of the next read; SeekHandle and TellHandle show it to the caller
    // 1-based.
    std::uint32_t offset = 0;
  };
  // Handle numbers start at kFirstHandle, and the lowest free one is reused.
  std::map<int, Handle> handles;
  std::string programPath;
  const OwnFileRule* ownFiles = nullptr;
  // What the write under way refused to touch.
  mutable std::string refusedOwnFile;
  // Set by every opening of a drive; read right after one failed.
  mutable std::string problem;
  // The volume HoldDrive keeps open, its drive, and the number of the hold
  // that took it (each hold its own).
  std::unique_ptr<Volume> held;
  // -1 when no drive is held.
  int heldDrive = -1;
  // Rises with each hold taken, so a DriveHold from an earlier hold cannot release a later one.
  std::uint64_t holdSerial = 0;
  // The diskettes a write of this command found damaged, by drive, and why.
  struct Damaged {
    int drive = -1;
    VolumeIdentity identity;
    std::string why;
  };
  std::vector<Damaged> damagedDiskettes;

  // Before a write to the volume in drive: 19 when a write of this command
  // found that diskette damaged (problem says why); else 0.
  int RefuseIfDamaged(int drive, Volume& volume) const {
    // Host paths (drive -1) and a command with no damage found are never refused, and neither is a
    // volume whose identity cannot be read.
    if (drive < 0 || damagedDiskettes.empty()) return dos::kOk;
    VolumeIdentity identity;
    if (volume.Identity(identity) != dos::kOk) return dos::kOk;
    for (const Damaged& d : damagedDiskettes) {
      // Both the drive and the identity must match, so another diskette put into the same drive
      // can still be written.
      if (d.drive == drive && d.identity == identity) {
        problem = d.why;
        return dos::kWriteProtected;
      }
    }
    return dos::kOk;
  }

  // The result of a write to the volume in drive, passed on: a refusal for
  // damage is worded in problem and remembered for the rest of the command.
  int Written(int drive, Volume& volume, int rc) {
    // Only a 19 from a drive-based write is looked into; a 19 with no damage behind it, e.g. a
    // write-protected diskette, passes on unchanged with problem untouched.
    if (rc != dos::kWriteProtected || drive < 0) return rc;
    const VolumeDamage damage = volume.WriteDamage();
    if (damage.kind == VolumeDamage::Kind::kNone) return rc;
    problem = DamageSentence(drive, damage);
    VolumeIdentity identity;
    // The damage is remembered only when the diskette's identity can be read; the sentence is
    // still set either way.
    if (volume.Identity(identity) == dos::kOk)
      damagedDiskettes.push_back({drive, identity, problem});
    return rc;
  }

  int OpenDrive(int drive, std::unique_ptr<Volume>& volume) const {
    // Cleared first, so DriveProblem tells only about this opening.
    problem.clear();
    if (drive < 0) return dos::kInvalidDrive;
    // The held drive is never opened again: each call gets a lender over the one held volume.
    if (held && drive == heldDrive) {
      volume = std::make_unique<LentVolume>(*held);
      return dos::kOk;
    }
    // A and B are diskette drives even without a diskette in them.
    if (!mapped[DriveSlot(drive)]) return drive < 2 ? dos::kNotReady : dos::kInvalidDrive;
    // OpenVolume may set problem to say why the drive could not be opened.
    return OpenVolume(drives[DriveSlot(drive)], volume, &problem);
  }

  int Resolve(std::string_view name, std::size_t limit, Target& target) const {
    const int rc = ResolveVolume(name, limit, target);
    // Every resolved volume gets the own-file rule, and whatever it refuses is written to
    // refusedOwnFile.
    if (rc == dos::kOk) target.volume->ProtectOwnFiles(ownFiles, &refusedOwnFile);
    return rc;
  }

  int ResolveVolume(std::string_view name, std::size_t limit, Target& target) const {
    name = UpToNul(name);
    if (name.empty()) return dos::kFileNotFound;
    if (IsDrivePath(name)) {
      // The cut counts the "A:" prefix too, and comes only after the name was found to be a drive
      // path.
      name = name.substr(0, limit);
      target.drive = DriveIndex(name[0]);
      if (const int rc = OpenDrive(target.drive, target.volume)) return rc;
      const std::string_view rest = name.substr(2);
      // A separator right after "A:" starts from the root; otherwise the path starts from the
      // drive's current folder. With A:'s current folder {"UTIL"}, "A:..\\GAMES\\X" gives
      // {"GAMES", "X"} and "A:\\X" gives {"X"}.
      target.path = !rest.empty() && IsPathSeparator(rest[0])
                        ? DosPath{}
                        : directories[DriveSlot(target.drive)];
      for (std::string& part : SplitDosPath(rest)) {
        if (part == ".") continue;
        // "." is skipped, and ".." drops the last name but stays at the root when the path is
        // already empty.
        if (part == "..") {
          // Never above the drive's root.
          if (!target.path.empty()) target.path.pop_back();
          continue;
        }
        target.path.push_back(std::move(part));
      }
      return dos::kOk;
    }
    // Any name that is not a drive path is a host path, and it is not cut.
    return ResolveHost(name, target);
  }

  // The folder of a search pattern and the mask after it.
  int ResolvePattern(std::string_view pattern, Target& target, std::string& mask) const {
    std::size_t cut = std::string_view::npos;
    // The cut is the last separator: "A:\\UTIL\\*.*" lists "A:\\UTIL\\" with mask "*.*"; "A:*.*"
    // has no separator, so it cuts after the colon; a bare "*.*" lists the host working folder.
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      if (IsPathSeparator(pattern[i])) cut = i;
    }
    if (cut == std::string_view::npos && IsDrivePath(pattern)) cut = 1;
    mask = std::string(cut == std::string_view::npos ? pattern : pattern.substr(cut + 1));
    if (cut == std::string_view::npos) return ResolveHost("", target);
    // No limit here, since FindFirst has already cut drive patterns to kNameLimit.
    return Resolve(pattern.substr(0, cut + 1), std::numeric_limits<std::size_t>::max(), target);
  }

  int Drive(std::string_view drive) const {
    drive = UpToNul(drive);
    // An empty name means the current drive; otherwise the first character decides, and a
    // non-letter gives -1, which OpenDrive refuses with 15.
    return drive.empty() ? current : DriveIndex(drive[0]);
  }
};

DosServices::DosServices() : impl_(std::make_unique<Impl>()) {
  // A write past the file size limit must fail with EFBIG like any other
  // write error, not end the program.
  struct sigaction old {};
  // Only the default disposition is changed; a handler or ignore set elsewhere is left in place.
  if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    std::signal(SIGXFSZ, SIG_IGN);
  }
}

DosServices::~DosServices() = default;

void DosServices::MapDrive(char letter, std::string hostPath) {
  const int drive = DriveIndex(letter);
  if (drive < 0) return;
  // Remapping the held drive releases the hold first, so no later call keeps using the volume of
  // the old path.
  if (drive == impl_->heldDrive) ReleaseDrive();
  // An empty host path unmaps the drive.
  impl_->mapped[DriveSlot(drive)] = !hostPath.empty();
  impl_->drives[DriveSlot(drive)] = std::move(hostPath);
  // Each remapping puts the drive's current folder back at its root.
  impl_->directories[DriveSlot(drive)].clear();
  // The first drive ever mapped becomes the current drive; later mappings leave the current drive
  // alone.
  if (impl_->mapped[DriveSlot(drive)] && !impl_->anyMapped) {
    impl_->anyMapped = true;
    impl_->current = drive;
  }
}

std::string DosServices::DrivePath(char letter) const {
  const int drive = DriveIndex(letter);
  // Empty for a non-letter or for a drive that is not mapped.
  return drive < 0 ? std::string() : impl_->drives[DriveSlot(drive)];
}

void DosServices::SetProgramPath(std::string path) { impl_->programPath = std::move(path); }

void DosServices::ProtectOwnFiles(const OwnFileRule* rule) { impl_->ownFiles = rule; }

const std::string& DosServices::RefusedOwnFile() const { return impl_->refusedOwnFile; }

// Every failure returns 2; writeFailure tells whether it happened at the destination and with
// which code. A write-protected destination drive gives 2 with *writeFailure = 19. A destination
// failure that does not pass through failedAt (an empty destination name or path) leaves the code
// at 31.
int DosServices::CopyFile(std::string_view source, std::string_view destination,
                          int* writeFailure) {
  // Whether the step under way works on the destination, so that a failure
  // can be told apart from one of the source, and the destination's code.
  bool atDestination = false;
  impl_->refusedOwnFile.clear();
  int destinationCode = dos::kGeneralFailure;
  const auto failedAt = [&](int rc) {
    destinationCode = rc;
    return dos::kFileNotFound;
  };
  const int result = CriticalErrorGuard(dos::kFileNotFound, [&] {
    if (UpToNul(source).empty()) return dos::kFileNotFound;
    if (UpToNul(destination).empty()) {
      atDestination = true;
      return dos::kFileNotFound;
    }
    Target from;
    if (const int rc = impl_->Resolve(source, kNameLimit, from)) return rc;
    std::unique_ptr<FileReader> reader;
    // A drive's root is no file to copy.
    if (from.path.empty()) return dos::kFileNotFound;
    if (const int rc = from.volume->OpenFile(from.path, reader)) return rc;
    // From here on every failure is 2, and the writer removes its partial file.
    atDestination = true;
    Target to;
    if (const int rc = impl_->Resolve(destination, kNameLimit, to)) return failedAt(rc);
    if (to.path.empty()) return dos::kFileNotFound;
    if (const int rc = impl_->RefuseIfDamaged(to.drive, *to.volume)) return failedAt(rc);
    std::unique_ptr<FileWriter> writer;
    if (const int rc =
            impl_->Written(to.drive, *to.volume, to.volume->CreateFile(to.path, writer))) {
      return failedAt(rc);
    }
    // One 1 KiB block on the stack is reused for the whole copy.
    char block[kCopyBlock];
    std::uint32_t offset = 0;
    for (;;) {
      std::size_t count = 0;
      // The flag is false while reading, so a read error counts against the source and
      // writeFailure stays 0.
      atDestination = false;
      if (reader->ReadAt(offset, block, sizeof block, count) != dos::kOk) return dos::kFileNotFound;
      atDestination = true;
      if (count == 0) break;
      if (const int rc = writer->Write(block, count)) return failedAt(rc);
      offset += static_cast<std::uint32_t>(count);
      // A short block is the last one, so no read is made past it; a source whose size is an exact
      // multiple of the block ends on a read of 0 bytes.
      if (count < sizeof block) break;
    }
    // The destination is committed with the source's time.
    const int rc = writer->Commit(reader->Time());
    return rc == dos::kOk ? rc : failedAt(rc);
  });
  // 0 on success or on a failure at the source.
  if (writeFailure != nullptr) {
    *writeFailure = result != dos::kOk && atDestination ? destinationCode : dos::kOk;
  }
  return result;
}

int DosServices::DeleteFile(std::string_view name) {
  impl_->refusedOwnFile.clear();
  return CriticalErrorGuard(dos::kGeneralFailure, [&] {
    Target target;
    if (const int rc = impl_->Resolve(name, kNameLimit, target)) return rc;
    // A drive root cannot be deleted (2); CreateEmptyFile answers the same case with 5.
    if (target.path.empty()) return dos::kFileNotFound;
    if (const int rc = impl_->RefuseIfDamaged(target.drive, *target.volume)) return rc;
    return impl_->Written(target.drive, *target.volume, target.volume->DeleteFile(target.path));
  });
}

int DosServices::CreateEmptyFile(std::string_view name) {
  impl_->refusedOwnFile.clear();
  return CriticalErrorGuard(dos::kGeneralFailure, [&] {
    Target target;
    if (const int rc = impl_->Resolve(name, kNameLimit, target)) return rc;
    if (target.path.empty()) return dos::kAccessDenied;
    if (const int rc = impl_->RefuseIfDamaged(target.drive, *target.volume)) return rc;
    return impl_->Written(target.drive, *target.volume,
                          target.volume->CreateEmptyFile(target.path));
  });
}

int DosServices::FindFirst(std::string_view pattern, int attribute) {
  return CriticalErrorGuard(dos::kGeneralFailure, [&] {
    Impl& s = *impl_;
    // The last search is cleared first, so after a failed FindFirst, FindNext returns 18.
    s.results.clear();
    s.nextResult = 0;
    s.damaged = 0;
    pattern = UpToNul(pattern);
    if (pattern.empty()) return dos::kFileNotFound;
    // Drive patterns are cut to kNameLimit; host patterns keep their full length.
    if (IsDrivePath(pattern)) pattern = pattern.substr(0, kNameLimit);
    Target target;
    std::string mask;
    if (const int rc = s.ResolvePattern(pattern, target, mask)) return rc;
    std::vector<DirEntry> entries;
    if (const int rc = target.volume->List(target.path, entries, s.damaged)) return rc;
    // A pattern ending in a separator, such as "A:\\UTIL\\", returns 18, but only after the folder
    // was listed, so a missing folder still reports its own error.
    if (mask.empty()) return dos::kNoMoreFiles;
    // The label counts only in the root of a drive, only when bit 08h is asked for, and only when
    // it matches the mask; it comes before every file.
    if ((attribute & dos::kAttrVolume) != 0 && target.drive >= 0 && target.path.empty()) {
      std::string label;
      if (target.volume->ReadLabel(label) == dos::kOk) {
        DirEntry entry;
        entry.name = LabelEntryName(label);
        entry.attribute = dos::kAttrVolume;
        if (MatchesSearch(mask, entry.name)) s.results.push_back(std::move(entry));
      }
    }
    // Attribute 08h alone asks for the label and nothing else.
    if (attribute != dos::kAttrVolume) {
      for (DirEntry& entry : entries) {
        if (Found(entry, attribute) && MatchesSearch(mask, entry.name)) {
          s.results.push_back(std::move(entry));
        }
      }
    }
    // FindFirst hands out the first result itself: 0 with it in found, or 18 when nothing matched.
    return FindNext();
  });
}

int DosServices::FindNext() {
  Impl& s = *impl_;
  // Past the end, found keeps the last result it held.
  if (s.nextResult >= s.results.size()) return dos::kNoMoreFiles;
  s.found = s.results[s.nextResult++];
  return dos::kOk;
}

int DosServices::FoundAttribute() const { return impl_->found.attribute; }

int DosServices::FoundName(std::string& destination) const {
  // The destination must hold at least 12 characters, or the result is -1. Up to 12 characters of
  // the name are written over its start, the rest is left as it was, and the count written is
  // returned.
  if (destination.size() < 12) return -1;
  const std::string& name = impl_->found.name;
  const std::size_t count = std::min<std::size_t>(name.size(), 12);
  destination.replace(0, count, name, 0, count);
  return static_cast<int>(count);
}

std::uint32_t DosServices::FoundSize() const { return impl_->found.size; }

const DirEntry& DosServices::FoundEntry() const { return impl_->found; }

int DosServices::DamagedEntries() const { return impl_->damaged; }

int DosServices::ProgramPath(std::string& destination) const {
  const std::string& path = impl_->programPath;
  // 0 when no path was set; a destination that is too short is grown with spaces.
  if (path.empty()) return 0;
  // Stored as it is: a Linux path keeps its case and may be longer than 80.
  if (destination.size() < path.size()) destination.resize(path.size(), ' ');
  destination.replace(0, path.size(), path);
  return static_cast<int>(path.size());
}

int DosServices::DirectoryExists(std::string_view path) {
  return CriticalErrorGuard(dos::kFalse, [&] {
    Target target;
    if (impl_->Resolve(path, kDirectoryLimit, target) != dos::kOk) return dos::kFalse;
    DirEntry entry;
    if (target.volume->Stat(target.path, entry) != dos::kOk) return dos::kFalse;
    return (entry.attribute & dos::kAttrDirectory) != 0 ? dos::kTrue : dos::kFalse;
  });
}

std::int32_t DosServices::DriveFreeSpace(std::string_view drive) {
  // 3 GiB free, for example, comes back as -1, just as a failure does.
  const std::int64_t bytes = DriveFreeBytes(drive);
  // A figure the 32-bit result cannot hold is unknown to the caller.
  if (bytes > std::numeric_limits<std::int32_t>::max()) return -1;
  return static_cast<std::int32_t>(bytes);
}

std::int64_t DosServices::DriveFreeBytes(std::string_view drive) {
  return CriticalErrorGuard<std::int64_t>(-1, [&]() -> std::int64_t {
    std::unique_ptr<Volume> volume;
    // Any failure, from opening the drive or reading its free space, is -1.
    if (impl_->OpenDrive(impl_->Drive(drive), volume) != dos::kOk) return -1;
    std::uint64_t bytes = 0;
    if (volume->FreeSpace(bytes) != dos::kOk) return -1;
    // Held to the largest int64 value, so the cast cannot turn a huge count negative.
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(bytes, std::numeric_limits<std::int64_t>::max()));
  });
}

int DosServices::FileExists(std::string_view name) {
  return CriticalErrorGuard(dos::kFalse, [&] {
    Target target;
    if (impl_->Resolve(name, kNameLimit, target) != dos::kOk) return dos::kFalse;
    std::unique_ptr<FileReader> reader;
    // A file exists here when it can be opened for reading; a drive root never does.
    if (target.path.empty() || target.volume->OpenFile(target.path, reader) != dos::kOk) {
      return dos::kFalse;
    }
    return dos::kTrue;
  });
}

int DosServices::ReadVolumeLabel(std::string_view drive, std::string& label, int& length) {
  length = 0;
  return CriticalErrorGuard(dos::kGeneralFailure, [&] {
    drive = UpToNul(drive);
    // An empty name or '@' means the current drive.
    const int index = drive.empty() || drive[0] == '@' ? impl_->current : DriveIndex(drive[0]);
    std::unique_ptr<Volume> volume;
    if (const int rc = impl_->OpenDrive(index, volume)) return rc;
    std::string text;
    if (const int rc = volume->ReadLabel(text)) return rc;
    // The buffer is checked only after the label was read, so a drive error wins over a short
    // buffer; only text.size() characters of it are written.
    if (label.size() < 11) return -1;
    label.replace(0, text.size(), text);
    length = static_cast<int>(text.size());
    return dos::kOk;
  });
}

int DosServices::WriteVolumeLabel(std::string_view drive, std::string_view label) {
  return CriticalErrorGuard(-1, [&] {
    drive = UpToNul(drive);
    if (drive.empty()) return -1;
    const int index = DriveIndex(drive[0]);
    std::unique_ptr<Volume> volume;
    if (impl_->OpenDrive(index, volume) != dos::kOk) return -1;
    if (impl_->RefuseIfDamaged(index, *volume) != dos::kOk) return -1;
    // The label is cut or padded with spaces to exactly 11 characters: "WORK" becomes "WORK"
    // followed by 7 spaces.
    std::string text(label.substr(0, 11));
    text.resize(11, ' ');
    // The caller gets only 0 or -1; why a damaged diskette was refused is left in DriveProblem.
    return impl_->Written(index, *volume, volume->WriteLabel(text)) == dos::kOk ? 0 : -1;
  });
}

int DosServices::DeleteVolumeLabel(std::string_view drive) {
  return CriticalErrorGuard(-1, [&] {
    drive = UpToNul(drive);
    if (drive.empty()) return -1;
    const int index = DriveIndex(drive[0]);
    std::unique_ptr<Volume> volume;
    if (impl_->OpenDrive(index, volume) != dos::kOk) return -1;
    if (impl_->RefuseIfDamaged(index, *volume) != dos::kOk) return -1;
    return impl_->Written(index, *volume, volume->DeleteLabel()) == dos::kOk ? 0 : -1;
  });
}

Result<DriveHold> DosServices::HoldDrive(std::string_view drive) {
  const int index = impl_->Drive(drive);
  // Asking again for the drive already held returns an empty DriveHold, which releases nothing, so
  // the first hold stays in charge.
  if (impl_->held && index == impl_->heldDrive) return DriveHold{};
  // Only one drive is held at a time, so a hold on another drive ends the current one even when
  // the new opening fails.
  ReleaseDrive();
  const int rc = CriticalErrorGuard(dos::kGeneralFailure, [&] {
    std::unique_ptr<Volume> volume;
    if (const int opened = impl_->OpenDrive(index, volume)) return opened;
    impl_->held = std::move(volume);
    impl_->heldDrive = index;
    return dos::kOk;
  });
  if (rc != dos::kOk) return Fail(rc);
  // Each successful hold gets a new serial number.
  return DriveHold(*this, ++impl_->holdSerial);
}

void DosServices::EndHold(std::uint64_t serial) {
  // A DriveHold whose serial is no longer current does nothing.
  if (impl_->held && serial == impl_->holdSerial) ReleaseDrive();
}

VolumeSectors* DosServices::HeldSectors(std::string_view drive) {
  // nullptr unless the named drive is the held one.
  if (!impl_->held || impl_->Drive(drive) != impl_->heldDrive) return nullptr;
  return impl_->held->Sectors();
}

Result<std::vector<ImageRun>> DosServices::ByteRuns(std::string_view name) {
  return CriticalErrorGuard(Result<std::vector<ImageRun>>(Fail(dos::kGeneralFailure)),
                            [&]() -> Result<std::vector<ImageRun>> {
                              Target target;
                              if (const int rc = impl_->Resolve(name, kNameLimit, target)) {
                                return Fail(rc);
                              }
                              VolumeSectors* sectors =
                                  target.host != nullptr ? nullptr : target.volume->Sectors();
                              if (sectors == nullptr) return Fail(dos::kAccessDenied);
                              return sectors->Runs(target.path);
                            });
}

void DosServices::ReleaseDrive() {
  impl_->held.reset();
  impl_->heldDrive = -1;
}

// The source is left with a null pointer, so its destructor releases nothing.
DriveHold::DriveHold(DriveHold&& other) noexcept
    : dos_(std::exchange(other.dos_, nullptr)), serial_(other.serial_) {}

DriveHold& DriveHold::operator=(DriveHold&& other) noexcept {
  if (this != &other) {
    // The hold this object had is ended before it takes the other's.
    Release();
    dos_ = std::exchange(other.dos_, nullptr);
    serial_ = other.serial_;
  }
  return *this;
}

DriveHold::~DriveHold() { Release(); }

void DriveHold::Release() {
  if (dos_ != nullptr) std::exchange(dos_, nullptr)->EndHold(serial_);
}

int DosServices::IdentifyVolume(std::string_view drive, VolumeIdentity& identity) {
  // Reset first, so any failure leaves an empty identity behind.
  identity = VolumeIdentity{};
  return CriticalErrorGuard(dos::kGeneralFailure, [&] {
    std::unique_ptr<Volume> volume;
    if (const int rc = impl_->OpenDrive(impl_->Drive(drive), volume)) return rc;
    return volume->Identity(identity);
  });
}

int DosServices::DescribeVolume(std::string_view drive, VolumeFacts& facts) {
  facts = VolumeFacts{};
  return CriticalErrorGuard(dos::kGeneralFailure, [&] {
    std::unique_ptr<Volume> volume;
    if (const int rc = impl_->OpenDrive(impl_->Drive(drive), volume)) return rc;
    return volume->Facts(facts);
  });
}

const std::string& DosServices::DriveProblem() const { return impl_->problem; }

// Forgets the damaged diskettes, so the next command tries writing to them again.
void DosServices::EndCommand() { impl_->damagedDiskettes.clear(); }

std::string DosServices::CurrentDrive() const {
  // Current index 2 gives "C".
  return std::string(1, static_cast<char>('A' + impl_->current));
}

int DosServices::CurrentDirectory(std::string_view drive, std::string& destination, int& length) {
  length = 0;
  // An unmapped A: or B: still has a current folder; its root is "\\".
  const int index = impl_->Drive(drive);
  // The current directory is known without reading the diskette, so an
  // empty A: or B: has one; a letter that names no drive has none.
  if (index < 0 || (!impl_->mapped[DriveSlot(index)] && index >= 2)) return dos::kInvalidDrive;
  std::string text;
  // {"UTIL", "BIN"} gives "\\UTIL\\BIN"; the destination is grown with spaces when it is shorter.
  for (const std::string& name : impl_->directories[DriveSlot(index)]) text += "\\" + name;
  if (text.empty()) text = "\\";
  if (destination.size() < text.size()) destination.resize(text.size(), ' ');
  destination.replace(0, text.size(), text);
  length = static_cast<int>(text.size());
  return dos::kOk;
}

int DosServices::ChangeDirectory(std::string_view path) {
  return CriticalErrorGuard(dos::kGeneralFailure, [&] {
    Target target;
    if (const int rc = impl_->Resolve(path, kDirectoryLimit, target)) return rc;
    // A host path changes the process's working folder, from which later host names are resolved;
    // ENOENT is given as 3 instead of 2.
    if (target.host != nullptr) {
      std::string host;
      if (const int rc = target.host->HostPath(target.path, host)) return rc;
      if (::chdir(host.c_str()) != 0) {
        return errno == ENOENT ? dos::kPathNotFound : DosCodeFromErrno(errno);
      }
      return dos::kOk;
    }
    // Keep the names as the drive shows them, not as typed.
    DosPath shown;
    // Each level is looked up in turn, so a missing level or a file along the path gives 3, and
    // the names are stored with the spelling Stat returns.
    for (std::size_t i = 1; i <= target.path.size(); ++i) {
      DirEntry entry;
      const DosPath prefix(target.path.begin(), target.path.begin() + static_cast<long>(i));
      const int rc = target.volume->Stat(prefix, entry);
      if (rc == dos::kFileNotFound) return dos::kPathNotFound;
      if (rc != dos::kOk) return rc;
      if ((entry.attribute & dos::kAttrDirectory) == 0) return dos::kPathNotFound;
      shown.push_back(entry.name);
    }
    DirEntry root;
    // The root is looked up even for "A:\\", so an unreadable drive fails before the current
    // folder changes.
    if (const int rc = target.volume->Stat({}, root)) return rc;
    impl_->directories[DriveSlot(target.drive)] = std::move(shown);
    return dos::kOk;
  });
}

int DosServices::OpenHandle(std::string_view name, int access, int sharing, int& handle) {
  (void)sharing;  // no mandatory locks on Linux; readers never write anyway
  handle = 0;
  return CriticalErrorGuard(dos::kGeneralFailure, [&] {
    Impl& s = *impl_;
    if (UpToNul(name).empty()) return dos::kFileNotFound;
    // Only access 0 (reading) is accepted; anything else is refused with 5 before the name is
    // looked at.
    if (access != 0) return dos::kAccessDenied;
    Target target;
    if (const int rc = s.Resolve(name, kNameLimit, target)) return rc;
    if (target.path.empty()) return dos::kAccessDenied;
    if (s.handles.size() >= kMaxHandles) return dos::kTooManyOpenFiles;
    std::unique_ptr<FileReader> reader;
    if (const int rc = target.volume->OpenFile(target.path, reader)) return rc;
    // With 5 and 6 open and 5 then closed, the next handle is 5 again.
    int number = kFirstHandle;
    while (s.handles.count(number) != 0) ++number;
    s.handles[number] = Impl::Handle{std::move(reader), 0};
    handle = number;
    return dos::kOk;
  });
}

// An unknown handle is ignored.
void DosServices::CloseHandle(int handle) { impl_->handles.erase(handle); }

void DosServices::ReadHandle(int handle, std::string& buffer, int& count, int& status) {
  // An empty buffer returns at once, leaving count and status as they were.
  if (buffer.empty()) return;
  count = 0;
  const auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) {
    status = dos::kInvalidHandle;
    return;
  }
  Impl::Handle& h = it->second;
  std::size_t got = 0;
  const int rc = CriticalErrorGuard(dos::kGeneralFailure, [&] {
    return h.reader->ReadAt(h.offset, buffer.data(), buffer.size(), got);
  });
  if (rc != dos::kOk) {
    status = rc;
    return;
  }
  h.offset += static_cast<std::uint32_t>(got);
  count = static_cast<int>(got);
  // Status 0 for a full buffer and -1 for a short read, as at the end of the file.
  status = got == buffer.size() ? 0 : -1;
}

void DosServices::SeekHandle(int handle, std::int32_t position) {
  const auto it = impl_->handles.find(handle);
  // Positions are 1-based: 1 is the first byte. A position below 1, or an unknown handle, changes
  // nothing.
  if (it == impl_->handles.end() || position < 1) return;
  it->second.offset = static_cast<std::uint32_t>(position - 1);
}

std::int32_t DosServices::TellHandle(int handle) {
  const auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) return 0;
  // 1-based, like SeekHandle; 0 for an unknown handle.
  return static_cast<std::int32_t>(it->second.offset + 1);
}

Result<std::uint32_t> DosServices::HandleSize(int handle) const {
  const auto it = impl_->handles.find(handle);
  if (it == impl_->handles.end()) return Fail(dos::kInvalidHandle);
  // The size comes from the handle's reader, whatever the current offset.
  return it->second.reader->Size();
}

}  // namespace qb
