// What a failure report means to a sysop: for every failure address, what the program was doing
// there and a sentence that names the file and what to do about it. This table is the one list
// of the addresses: keldrix-logon's log line and keldrix-view's check say its sentences, and a
// test holds the address tables of docs/formats.md and of the manual page to it.
#ifndef KELDRIX_FAILURE_FAILURE_ADVICE_H_
#define KELDRIX_FAILURE_FAILURE_ADVICE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "failure/actions.h"
#include "failure/messages.h"

namespace keldrix {

// One address or a run of them (FirstAction, FirstAction + Stride, ... LastAction) within a
// step, and one message reported there, or every other message when Message is empty. The rows
// of an address come together, the one with an empty Message last; only that one says what the
// program was doing.
struct FailureAdvice {
  ActionPlace FirstAction;  // failure/actions.h
  ActionPlace LastAction;   // of the same step
  std::uint16_t Stride;     // 1, or kRecordActionStride for one action of each history record
  std::string_view Message;
  std::string_view Doing;   // what the program was doing there (rows with no Message)
  std::string_view Advice;  // the file and what to do: one sentence, without its full stop
  std::string_view WindowsAdvice = {};  // the same on Windows, where it differs
};

// How to give KELDRIX.CFG the CR LF line ends it needs, on Linux and on Windows.
inline constexpr std::string_view kCrLfByLinux =
    "unix2dos KELDRIX.CFG, or sed -i 's/$/\\r/' KELDRIX.CFG";
inline constexpr std::string_view kCrLfByWindows =
    "in PowerShell: (Get-Content -Encoding Oem KELDRIX.CFG) | Set-Content -Encoding Oem "
    "KELDRIX.CFG";

// The one of them for the system this program was built for.
std::string_view CrLfAdvice();

// clang-format off
inline constexpr FailureAdvice kFailureAdvice[] = {
    {kOpenConfig, kOpenConfig, 1, "", "opening KELDRIX.CFG to read the BBS name and scene path",
     "KELDRIX.CFG cannot be opened, so keldrix writes its default lines: let the user the BBS "
     "runs as read KELDRIX.CFG"},
    {kReadBbsName, kReadBbsName, 1, kInputPastEnd, "",
     "KELDRIX.CFG is empty: write the BBS name on line 1 and the scene path on line 2, each "
     "ended by CR LF"},
    {kReadBbsName, kReadBbsName, 1, "", "reading line 1 (the BBS name) of KELDRIX.CFG",
     "KELDRIX.CFG cannot be read: let the user the BBS runs as read it, and check the disk"},
    {kReadScenePath, kReadScenePath, 1, kInputPastEnd, "",
     "KELDRIX.CFG has no line 2: when its lines end in LF alone, convert them to CR LF "
     "(unix2dos KELDRIX.CFG); else write the scene path on line 2",
     "KELDRIX.CFG has no line 2: when its lines end in LF alone, convert them to CR LF (in "
     "PowerShell: (Get-Content -Encoding Oem KELDRIX.CFG) | Set-Content -Encoding Oem "
     "KELDRIX.CFG); else write the scene path on line 2"},
    {kReadScenePath, kReadScenePath, 1, "", "reading line 2 (the scene path) of KELDRIX.CFG",
     "KELDRIX.CFG cannot be read: let the user the BBS runs as read it, and check the disk"},
    {kCloseConfig, kCloseConfig, 1, "", "closing KELDRIX.CFG",
     "KELDRIX.CFG cannot be closed: check the disk of the shared directory"},
    {kShowConfigMissing, kShowConfigMissing, 1, "", "showing that KELDRIX.CFG is missing",
     "KELDRIX.CFG cannot be opened: let the user the BBS runs as read it"},
    {kCreateConfig, kCreateConfig, 1, "",
     "opening (creating) KELDRIX.CFG to write the default lines",
     "KELDRIX.CFG can be neither read nor written by the user the BBS runs as, and is left as "
     "it is: let that user read it (a KELDRIX.CFG made by root or another user is the usual "
     "cause), or for a new one write the shared directory",
     "KELDRIX.CFG can be neither read nor written by the user the BBS runs as, and is left as "
     "it is: let that user read it (in the Security tab of its Properties: a file moved there "
     "from another account's folder keeps that folder's access list), or for a new one write "
     "the shared directory"},
    {kFindDefaultLinesPlace, kFindDefaultLinesPlace, 1, "",
     "finding where the default lines go (length, last 128 bytes, position)",
     "the default lines cannot be added to KELDRIX.CFG: let the user the BBS runs as read and "
     "write it, or write it yourself"},
    {kWriteDefaultLines, kWriteDefaultLines, 1, kDiskFull, "",
     "the disk of the shared directory is full: free space, then check that KELDRIX.CFG holds "
     "two whole lines"},
    {kWriteDefaultLines, kWriteDefaultLines, 1, "", "writing the default lines",
     "the default lines cannot be written to KELDRIX.CFG: let the user the BBS runs as write "
     "it, or write it yourself"},
    {kCloseDefaultConfig, kCloseDefaultConfig, 1, "",
     "closing KELDRIX.CFG after writing the default lines",
     "the default lines may not have reached KELDRIX.CFG: free space on the disk of the shared "
     "directory and check the file"},
    {kReopenConfig, kReopenConfig, 1, "",
     "opening KELDRIX.CFG again after the default lines were written",
     "KELDRIX.CFG was written but cannot be read: let the user the BBS runs as read it"},
    {kOpenDropFile, kOpenDropFile, 1, kFileNotFound, "",
     "there is no Door.Sys in the shared directory: run keldrix through keldrix-logon, which "
     "copies the node's drop file there, from an event that runs while the BBS's drop file "
     "exists"},
    {kOpenDropFile, kOpenDropFile, 1, "", "opening Door.Sys",
     "Door.Sys cannot be read: let the user the BBS runs as read it (keldrix-logon writes a "
     "copy that this user can read)"},
    {ReadDropFileLine(1), ReadDropFileLine(15), 1, kInputPastEnd, "",
     "Door.Sys has fewer than 15 lines: have the BBS write the full DOOR.SYS, and run keldrix "
     "through keldrix-logon where its lines end in LF alone"},
    {ReadDropFileLine(1), ReadDropFileLine(15), 1, "",
     "reading line 1 to line 15 of Door.Sys (0x10 + the line number)",
     "Door.Sys cannot be read: check the disk of the shared directory"},
    {kCloseDropFile, kCloseDropFile, 1, "", "closing Door.Sys",
     "Door.Sys cannot be closed: check the disk of the shared directory"},
    {kOpenSkipList, kOpenSkipList, 1, kFileNotFound, "",
     "KELDRIX.CFG went missing during the run: leave it in place while the BBS runs keldrix"},
    {kOpenSkipList, kOpenSkipList, 1, "", "opening KELDRIX.CFG to check the skip list",
     "KELDRIX.CFG cannot be read any more: let the user the BBS runs as read it"},
    {kPassBbsName, kPassScenePath, 1, "",
     "reading lines 1 and 2 of KELDRIX.CFG, which the skip list passes over",
     "KELDRIX.CFG changed or cannot be read during the run: leave it alone while the BBS runs "
     "keldrix, and check the disk"},
    {kReadSkipEntry, kReadSkipEntry, 1, "", "reading the skip list entries, line 3 on",
     "the skip list of KELDRIX.CFG cannot be read: check the disk of the shared directory"},
    {kCloseSkipList, kCloseSkipList, 1, "", "closing KELDRIX.CFG",
     "KELDRIX.CFG cannot be closed: check the disk of the shared directory"},
    {kOpenHistoryToAppend, kOpenHistoryToAppend, 1, kPathNotFound, "",
     "the shared directory is gone: create it again and put KELDRIX.CFG in it"},
    {kOpenHistoryToAppend, kOpenHistoryToAppend, 1, "",
     "opening (creating) Keldrix.dat to add the caller",
     "Keldrix.dat cannot be opened for writing by the user the BBS runs as: give it and the "
     "shared directory to that user (a run as root leaves Keldrix.dat root's)",
     "Keldrix.dat cannot be opened for writing by the user the BBS runs as: clear its "
     "read-only attribute (attrib -r Keldrix.dat), and let that user modify it and the shared "
     "directory (in the Security tab of their Properties)"},
    {kTakeHistoryLength, kTakeHistoryLength, 1, "", "taking the length of Keldrix.dat",
     "the length of Keldrix.dat cannot be taken: check the disk of the shared directory"},
    {kWriteNewRecord, kWriteNewRecord, 1, kDiskFull, "",
     "the disk of the shared directory is full: free space; the caller was not recorded"},
    {kWriteNewRecord, kWriteNewRecord, 1, "", "writing the caller as a new record",
     "Keldrix.dat cannot be written by the user the BBS runs as: give it to that user or make "
     "it writable (a run as root leaves it root's)",
     "Keldrix.dat cannot be written by the user the BBS runs as: clear its read-only "
     "attribute (attrib -r Keldrix.dat), or let that user modify it (in the Security tab of "
     "its Properties)"},
    {kCloseAfterAppend, kCloseAfterAppend, 1, "", "closing Keldrix.dat",
     "the new record may not have reached Keldrix.dat: free space on the disk of the shared "
     "directory"},
    {kCloseLeftOpenHistory, kCloseLeftOpenHistory, 1, "",
     "closing Keldrix.dat, left open when no record was added",
     "Keldrix.dat cannot be closed: check the disk of the shared directory"},
    {OpenToReadRecord(1), OpenToReadRecord(10), kRecordActionStride, kPathNotFound, "",
     "the shared directory is gone: create it again and put KELDRIX.CFG in it"},
    {OpenToReadRecord(1), OpenToReadRecord(10), kRecordActionStride, "",
     "opening Keldrix.dat to read record k (k = A for record 10 down to 1)",
     "Keldrix.dat cannot be read by the user the BBS runs as: give it to that user (a run as "
     "root leaves it root's)",
     "Keldrix.dat cannot be read by the user the BBS runs as: let that user read it (in the "
     "Security tab of its Properties)"},
    {ReadStoredRecord(1), ReadStoredRecord(10), kRecordActionStride, "",
     "reading record k of Keldrix.dat",
     "Keldrix.dat cannot be read: check the disk of the shared directory"},
    {CloseAfterReadingRecord(1), CloseAfterReadingRecord(10), kRecordActionStride, "",
     "closing Keldrix.dat after reading record k",
     "Keldrix.dat cannot be closed: check the disk of the shared directory"},
    {kOpenToRotate, kOpenToRotate, 1, "", "opening Keldrix.dat to write the ten rotated records",
     "Keldrix.dat cannot be written by the user the BBS runs as: give it to that user or make "
     "it writable (a run as root leaves it root's)",
     "Keldrix.dat cannot be written by the user the BBS runs as: clear its read-only "
     "attribute (attrib -r Keldrix.dat), or let that user modify it (in the Security tab of "
     "its Properties)"},
    {WriteRotatedRecord(1), WriteRotatedRecord(10), 1, kDiskFull, "",
     "the disk of the shared directory is full: free space; the next recorded run rotates the "
     "history again"},
    {WriteRotatedRecord(1), WriteRotatedRecord(10), 1, "",
     "writing record 1 to record 10 of Keldrix.dat",
     "Keldrix.dat cannot be written by the user the BBS runs as: give it to that user or make "
     "it writable (a run as root leaves it root's)",
     "Keldrix.dat cannot be written by the user the BBS runs as: clear its read-only "
     "attribute (attrib -r Keldrix.dat), or let that user modify it (in the Security tab of "
     "its Properties)"},
    {kCloseAfterRotation, kCloseAfterRotation, 1, "", "closing Keldrix.dat after the rotation",
     "the rotated history may not have reached Keldrix.dat: free space on the disk of the "
     "shared directory"},
    {kCheckScenePath, kCheckScenePath, 1, kBadFileNameOrNumber, "",
     "line 2 of KELDRIX.CFG, the scene path, is empty: write the scene's path there"},
    {kCheckScenePath, kCheckScenePath, 1, "", "checking the scene path",
     "the scene path, line 2 of KELDRIX.CFG, holds * ? < > | \" or a control byte, or is too "
     "long: correct it"},
    {kOpenScene, kOpenScene, 1, kPathNotFound, "",
     "a directory of the scene path, line 2 of KELDRIX.CFG, does not exist: correct line 2 or "
     "create the directory"},
    {kOpenScene, kOpenScene, 1, "",
     "replacing the scene by a new file, and when it cannot be replaced, opening the scene "
     "that is there to write it in place",
     "the scene file at the path of line 2 of KELDRIX.CFG cannot be written by the user the "
     "BBS runs as, or the path names a directory or device: give the file and its directory to "
     "that user, or correct line 2",
     "the scene file at the path of line 2 of KELDRIX.CFG cannot be written by the user the "
     "BBS runs as, or the path names a directory or device: clear a read-only scene's "
     "attribute (attrib -r), let that user modify the file and its directory (in the Security "
     "tab of their Properties), or correct line 2"},
    {kMakeRoomForScene, kMakeRoomForScene, 1, kDiskFull, "",
     "the disk of the scene's directory is full, or the scene would pass the file-size limit "
     "(ulimit -f): free space; the old scene stays whole (a first scene is not made), and the "
     "next recorded run writes it afresh",
     "the disk of the scene's directory is full: free space; the old scene stays whole (a "
     "first scene is not made), and the next recorded run writes it afresh"},
    {kMakeRoomForScene, kMakeRoomForScene, 1, "",
     "getting room on the disk for the whole new scene: writing it beside the old one, or, "
     "where it is written in place, giving the old file the new length first",
     "the scene could not be given its room on the disk: check the disk of the scene's "
     "directory; the old scene stays as it was"},
    {WriteSceneLine(1), WriteSceneLine(17), 1, "",
     "writing line 1 to line 17 of the scene in place (0x10 + the line number)",
     "the scene was not written in full (usually a full disk): free space; the next recorded run "
     "writes it afresh"},
    {kCloseScene, kCloseScene, 1, "",
     "closing the scene file written in place, writing out what is still held back",
     "the scene was not written in full (usually a full disk): free space; the next recorded run "
     "writes it afresh"},
};
// clang-format on

// The advice for `message` reported at `step`:`action`, for the system this program was built
// for: the row for that message, else the address's row for every other message; none for an
// address the table does not hold (the start of a step, where only "Out of memory" or "Internal
// error" can be reported).
std::optional<std::string_view> AdviceFor(std::string_view message, ActionPlace action);

// The same for an address as a report gives it, "0007:00C1"; none when it is no such address.
std::optional<std::string_view> AdviceFor(std::string_view message, std::string_view address);

// The address or addresses of a row as the documents give them: "0003:0001",
// "0004:0011 to 0004:001F", or "0007:00k1" for one action of each history record.
std::string AdviceAddress(const FailureAdvice& row);

// The table of addresses as docs/formats.md holds it (Markdown) and as the manual page holds
// it (roff): one entry per address, with what the program was doing and what to do.
std::string FailureAddressTableMarkdown();
std::string FailureAddressTableRoff();

}  // namespace keldrix

#endif  // KELDRIX_FAILURE_FAILURE_ADVICE_H_
