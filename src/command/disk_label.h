// The first steps of the diskette commands: asking for a diskette in the data
// drive, reading its label, and telling the user when it cannot be read.
#pragma once

#include <string>
#include <string_view>

#include "command/root_files.h"
#include "command/session.h"

namespace qb {

// The data drive as prompts name it, such as "A:".
std::string DataDriveName(const Session& session);

// Clears the messageLine, asks the user to put a diskette into the data drive
// and repaints the dialog rows with the background. False when the user
// pressed Esc.
bool PromptForDisk(Session& session);
// PromptForDisk for the next diskette to catalogue: with a shelf, the first
// shelf diskette in path order not yet read in this run is put into the
// drive first, and counts as read once the user has pressed Return.
bool PromptForNextDisk(Session& session);

// How a look at the label of the diskette in the data drive ended.
enum class LabelRead { kLabel, kNoLabel, kUnreadable };

// Reads the label of the diskette in the data drive and tells nothing. On
// kLabel, label holds its 11 characters, blank-padded; else it is empty. A
// label of blanks is no label: it names no diskette, and every such
// diskette would share one slot.
LabelRead ReadDriveLabel(Session& session, std::string& label);

// label becomes the label of the diskette in the data drive, 11 characters,
// blank-padded, or empty when it has none. False when the drive or diskette
// cannot be read: the user has been told (ReportDiskReadError) and the
// command ends.
bool ReadDataDiskLabel(Session& session, std::string& label);

// " Disk drive or diskette read error -- unable to add to database.", with
// what the drive can tell of the reason (an image file can say more than a
// drive can: an archive of several images): problem, or the one the data
// drive gave last.
std::string DiskReadErrorText(std::string_view problem);
std::string DiskReadErrorText(Session& session);

// Tells the user that the drive or diskette cannot be read: the warning
// sound, the messageLine and a notice that waits for Return.
void ReportDiskReadError(Session& session);

// How asking for a catalogued diskette ended: it is in the drive, the user
// pressed Esc, or the drive or diskette could not be read (the user has
// been told, as by ReportDiskReadError).
enum class DiskStep { kReady, kEsc, kUnreadable };

// Asks for the diskette named disk (without trailing blanks) until the one
// in the drive is that disk, with the warning sound after each other one:
// a diskette labelled disk, or one without a label whose file or folder
// name gives disk by the rule of add --label-from-name (the drive's path,
// or the file a link there leads to). label receives the label as read
// (11 characters; empty for a diskette known by its name). With a shelf, a
// diskette of that name found on it is put into the drive before the
// prompt, which then says so and shows its path: found once, that one;
// found more than once, the one whose files walked are the catalogued
// list of disk (none or several such: none, and the command's message
// names the paths). The shelf is indexed beside the first prompt that
// needs it, and again beside a prompt whose name it did not hold or whose
// shelf diskette was replaced or removed before Return.
DiskStep AskForDisk(Session& session, const std::string& disk, std::string& label);

}  // namespace qb
