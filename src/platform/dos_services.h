// The DOS file and disk services: DOS paths ("A:\UTIL\X.COM") over a drive
// table of host folders and FAT volumes, with DOS result codes. No service
// throws or ends the program; failures come back as codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_codes.h"
#include "platform/drive_backend.h"
#include "platform/result.h"
#include "platform/volume_sectors.h"

namespace qb {

class OwnFileRule;
class DosServices;

// A drive kept open by DosServices::HoldDrive; the hold ends when this goes
// (or at Release). It must not outlive the services that gave it.
class [[nodiscard]] DriveHold {
 public:
  // Holds nothing.
  DriveHold() = default;
  DriveHold(DriveHold&& other) noexcept;
  DriveHold& operator=(DriveHold&& other) noexcept;
  DriveHold(const DriveHold&) = delete;
  DriveHold& operator=(const DriveHold&) = delete;
  ~DriveHold();

  // Ends the hold now; nothing when it holds nothing or the drive was
  // mapped anew since (which ended the hold already).
  void Release();

 private:
  friend class DosServices;
  DriveHold(DosServices& dos, std::uint64_t serial) : dos_(&dos), serial_(serial) {}

  DosServices* dos_ = nullptr;
  std::uint64_t serial_ = 0;
};

class DosServices {
 public:
  DosServices();
  ~DosServices();
  DosServices(const DosServices&) = delete;
  DosServices& operator=(const DosServices&) = delete;

  // Maps a drive letter to a host folder, FAT image or block device. The path
  // is looked at again on every call: a missing path is an empty drive.
  void MapDrive(char letter, std::string hostPath);
  // The host path drive letter is mapped to; empty when it is not mapped.
  std::string DrivePath(char letter) const;
  // The path ProgramPath reports: a file inside the program's home.
  void SetProgramPath(std::string path);
  // The program's own files, which no copy or delete through a drive or to
  // a host path may delete, replace or make (nullptr: none are kept out).
  void ProtectOwnFiles(const OwnFileRule* rule);
  // The own file that the last CopyFile, DeleteFile or CreateEmptyFile
  // refused to touch (its result was 5 then); empty when it refused none.
  const std::string& RefusedOwnFile() const;

  // Keeps the diskette in drive open until the hold given ends, so that a
  // run of calls (the walk of a whole diskette) reads one opened volume
  // instead of opening it at every call. A diskette swapped meanwhile is not
  // seen before the hold ends: callers compare its identity before the hold
  // and after it. A drive already held stays held as it is, by the hold
  // that took it (the one given then holds nothing); mapping the drive anew
  // ends a hold. Fails with the code of a drive that cannot be read.
  Result<DriveHold> HoldDrive(std::string_view drive);
  // The sectors beneath the volume held in drive: its bad sectors found so
  // far and where its files lie. nullptr when drive is not held or holds a
  // folder. Valid until the hold ends.
  VolumeSectors* HeldSectors(std::string_view drive);
  // Where the bytes of the file or folder name ("A:\SUB\NOTE.TXT") lie in
  // its diskette's image (the held volume's when its drive is held). Fails
  // with the code another service gives for the name, or 5 on a drive that
  // holds a folder or a host path: their files lie in no image.
  Result<std::vector<ImageRun>> ByteRuns(std::string_view name);

  // Copies a file; the destination appears only once it is complete (a
  // failure leaves any older file of that name as it was). writeFailure,
  // when given, gets the destination's own code when a failure lay there (it
  // could not be created, written or put in place: 19 when it is
  // write-protected or refused as damaged), or 0 when the failure lay in the
  // source or there was none.
  [[nodiscard]] int CopyFile(std::string_view source, std::string_view destination,
                             int* writeFailure = nullptr);
  [[nodiscard]] int DeleteFile(std::string_view name);
  // Creates an empty file that must not exist yet (a write test): 0 or the
  // error code (5 when the name is taken, 19 on a write-protected diskette).
  [[nodiscard]] int CreateEmptyFile(std::string_view name);
  [[nodiscard]] int FindFirst(std::string_view pattern, int attribute);
  [[nodiscard]] int FindNext();
  [[nodiscard]] int FoundAttribute() const;
  // Stores the found 8.3 name at the start of destination (at least 12 chars);
  // the number of characters stored, or -1.
  int FoundName(std::string& destination) const;
  std::uint32_t FoundSize() const;
  // The whole entry found last: its date, time and first cluster too.
  const DirEntry& FoundEntry() const;
  // Entries of the directory the last FindFirst searched that the drive left
  // out as damaged (names no DOS could have written).
  [[nodiscard]] int DamagedEntries() const;
  // Stores the program's path at the start of destination; its length, or 0.
  [[nodiscard]] int ProgramPath(std::string& destination) const;
  [[nodiscard]] int DirectoryExists(std::string_view path);
  // Free bytes, or -1 on error or when the figure does not fit 32 bits.
  std::int32_t DriveFreeSpace(std::string_view drive);
  // Free bytes in 64 bits, for figures shown whole; -1 on error.
  std::int64_t DriveFreeBytes(std::string_view drive);
  [[nodiscard]] int FileExists(std::string_view name);
  // Error code; the label goes into the start of label (at least 11 chars).
  [[nodiscard]] int ReadVolumeLabel(std::string_view drive, std::string& label, int& length);
  [[nodiscard]] int WriteVolumeLabel(std::string_view drive, std::string_view label);
  [[nodiscard]] int DeleteVolumeLabel(std::string_view drive);
  // What tells the diskette in a drive from another one: 0 or the code of a
  // drive that cannot be read.
  [[nodiscard]] int IdentifyVolume(std::string_view drive, VolumeIdentity& identity);
  // What the boot sector of the diskette in a drive says of it: 0, 5 for a
  // folder, or the code of a drive that cannot be read.
  [[nodiscard]] int DescribeVolume(std::string_view drive, VolumeFacts& facts);
  // Why the drive opened last could not be read or refused a write, when
  // its code alone does not tell (an archive of several images, an image
  // too large, a damaged diskette): a sentence for the user; empty
  // otherwise.
  const std::string& DriveProblem() const;
  // A command is over. A write that finds the diskette damaged (a cluster
  // chain it would free or write into is shared, loops, strays or is too
  // long) makes the drive read-only for the rest of the command, so that
  // nothing more is written to it; the next command checks it afresh.
  void EndCommand();
  // The current drive: the first drive mapped, A before any is.
  std::string CurrentDrive() const;
  [[nodiscard]] int CurrentDirectory(std::string_view drive, std::string& destination, int& length);
  [[nodiscard]] int ChangeDirectory(std::string_view path);

  // Error code; handle is 0 on failure. Handles are for reading: access 1
  // and 2 are refused with 5 (the program writes its own files with File).
  [[nodiscard]] int OpenHandle(std::string_view name, int access, int sharing, int& handle);
  void CloseHandle(int handle);
  // Fills buffer (its length is the request): status 0 filled, -1 short, else error.
  void ReadHandle(int handle, std::string& buffer, int& count, int& status);
  void SeekHandle(int handle, std::int32_t position);
  std::int32_t TellHandle(int handle);
  // The size in bytes of the file open as handle; fails with 6 when no
  // file is open as it.
  Result<std::uint32_t> HandleSize(int handle) const;

 private:
  friend class DriveHold;
  // Ends the hold numbered serial when it is the one in force.
  void EndHold(std::uint64_t serial);
  void ReleaseDrive();

  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qb
