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

#include "failure/messages.h"

namespace keldrix {

// One address or a run of them (FirstAction, FirstAction + Stride, ... LastAction) within a
// step, and one message reported there, or every other message when Message is empty. The rows
// of an address come together, the one with an empty Message last; only that one says what the
// program was doing.
struct FailureAdvice {
  std::uint16_t Step;
  std::uint16_t FirstAction;
  std::uint16_t LastAction;
  std::uint16_t Stride;  // 1, or 0x10 for one action of each history record
  std::string_view Message;
  std::string_view Doing;   // what the program was doing there (rows with no Message)
  std::string_view Advice;  // the file and what to do: one sentence, without its full stop
};

// clang-format off
inline constexpr FailureAdvice kFailureAdvice[] = {
    {3, 0x01, 0x01, 1, "", "opening KELDRIX.CFG to read the BBS name and scene path",
     "KELDRIX.CFG cannot be opened, so keldrix writes its default lines: let the user the BBS "
     "runs as read KELDRIX.CFG"},
    {3, 0x11, 0x11, 1, kInputPastEnd, "",
     "KELDRIX.CFG is empty: write the BBS name on line 1 and the scene path on line 2, each "
     "ended by CR LF"},
    {3, 0x11, 0x11, 1, "", "reading line 1 (the BBS name) of KELDRIX.CFG",
     "KELDRIX.CFG cannot be read: let the user the BBS runs as read it, and check the disk"},
    {3, 0x12, 0x12, 1, kInputPastEnd, "",
     "KELDRIX.CFG has no line 2: when its lines end in LF alone, convert them to CR LF "
     "(unix2dos KELDRIX.CFG); else write the scene path on line 2"},
    {3, 0x12, 0x12, 1, "", "reading line 2 (the scene path) of KELDRIX.CFG",
     "KELDRIX.CFG cannot be read: let the user the BBS runs as read it, and check the disk"},
    {3, 0x02, 0x02, 1, "", "closing KELDRIX.CFG",
     "KELDRIX.CFG cannot be closed: check the disk of the shared directory"},
    {3, 0x21, 0x21, 1, "", "showing that KELDRIX.CFG is missing",
     "KELDRIX.CFG cannot be opened: let the user the BBS runs as read it"},
    {3, 0x22, 0x22, 1, "", "opening (creating) KELDRIX.CFG to write the default lines",
     "KELDRIX.CFG can be neither read nor written by the user the BBS runs as, and is left as "
     "it is: let that user read it (a KELDRIX.CFG made by root or another user is the usual "
     "cause), or for a new one write the shared directory"},
    {3, 0x23, 0x23, 1, "",
     "finding where the default lines go (length, last 128 bytes, position)",
     "the default lines cannot be added to KELDRIX.CFG: let the user the BBS runs as read and "
     "write it, or write it yourself"},
    {3, 0x24, 0x24, 1, kDiskFull, "",
     "the disk of the shared directory is full: free space, then check that KELDRIX.CFG holds "
     "two whole lines"},
    {3, 0x24, 0x24, 1, "", "writing the default lines",
     "the default lines cannot be written to KELDRIX.CFG: let the user the BBS runs as write "
     "it, or write it yourself"},
    {3, 0x25, 0x25, 1, "", "closing KELDRIX.CFG after writing the default lines",
     "the default lines may not have reached KELDRIX.CFG: free space on the disk of the shared "
     "directory and check the file"},
    {3, 0x03, 0x03, 1, "", "opening KELDRIX.CFG again after the default lines were written",
     "KELDRIX.CFG was written but cannot be read: let the user the BBS runs as read it"},
    {4, 0x01, 0x01, 1, kFileNotFound, "",
     "there is no Door.Sys in the shared directory: run keldrix through keldrix-logon, which "
     "copies the node's drop file there, from an event that runs while the BBS's drop file "
     "exists"},
    {4, 0x01, 0x01, 1, "", "opening Door.Sys",
     "Door.Sys cannot be read: let the user the BBS runs as read it (keldrix-logon writes a "
     "copy that this user can read)"},
    {4, 0x11, 0x1F, 1, kInputPastEnd, "",
     "Door.Sys has fewer than 15 lines: have the BBS write the full DOOR.SYS, and run keldrix "
     "through keldrix-logon where its lines end in LF alone"},
    {4, 0x11, 0x1F, 1, "", "reading line 1 to line 15 of Door.Sys (0x10 + the line number)",
     "Door.Sys cannot be read: check the disk of the shared directory"},
    {4, 0x02, 0x02, 1, "", "closing Door.Sys",
     "Door.Sys cannot be closed: check the disk of the shared directory"},
    {5, 0x01, 0x01, 1, kFileNotFound, "",
     "KELDRIX.CFG went missing during the run: leave it in place while the BBS runs keldrix"},
    {5, 0x01, 0x01, 1, "", "opening KELDRIX.CFG to check the skip list",
     "KELDRIX.CFG cannot be read any more: let the user the BBS runs as read it"},
    {5, 0x11, 0x12, 1, "",
     "reading lines 1 and 2 of KELDRIX.CFG, which the skip list passes over",
     "KELDRIX.CFG changed or cannot be read during the run: leave it alone while the BBS runs "
     "keldrix, and check the disk"},
    {5, 0x13, 0x13, 1, "", "reading the skip list entries, line 3 on",
     "the skip list of KELDRIX.CFG cannot be read: check the disk of the shared directory"},
    {5, 0x02, 0x02, 1, "", "closing KELDRIX.CFG",
     "KELDRIX.CFG cannot be closed: check the disk of the shared directory"},
    {6, 0x01, 0x01, 1, kPathNotFound, "",
     "the shared directory is gone: create it again and put KELDRIX.CFG in it"},
    {6, 0x01, 0x01, 1, "", "opening (creating) Keldrix.dat to add the caller",
     "Keldrix.dat cannot be opened for writing by the user the BBS runs as: give it and the "
     "shared directory to that user (a run as root leaves Keldrix.dat root's)"},
    {6, 0x02, 0x02, 1, "", "taking the length of Keldrix.dat",
     "the length of Keldrix.dat cannot be taken: check the disk of the shared directory"},
    {6, 0x03, 0x03, 1, kDiskFull, "",
     "the disk of the shared directory is full: free space; the caller was not recorded"},
    {6, 0x03, 0x03, 1, "", "writing the caller as a new record",
     "Keldrix.dat cannot be written by the user the BBS runs as: give it to that user or make "
     "it writable (a run as root leaves it root's)"},
    {6, 0x04, 0x04, 1, "", "closing Keldrix.dat",
     "the new record may not have reached Keldrix.dat: free space on the disk of the shared "
     "directory"},
    {7, 0x01, 0x01, 1, "", "closing Keldrix.dat, left open when no record was added",
     "Keldrix.dat cannot be closed: check the disk of the shared directory"},
    {7, 0x11, 0xA1, 0x10, kPathNotFound, "",
     "the shared directory is gone: create it again and put KELDRIX.CFG in it"},
    {7, 0x11, 0xA1, 0x10, "", "opening Keldrix.dat to read record k (k = A for record 10 "
     "down to 1)",
     "Keldrix.dat cannot be read by the user the BBS runs as: give it to that user (a run as "
     "root leaves it root's)"},
    {7, 0x12, 0xA2, 0x10, "", "reading record k of Keldrix.dat",
     "Keldrix.dat cannot be read: check the disk of the shared directory"},
    {7, 0x13, 0xA3, 0x10, "", "closing Keldrix.dat after reading record k",
     "Keldrix.dat cannot be closed: check the disk of the shared directory"},
    {7, 0xB0, 0xB0, 1, "", "opening Keldrix.dat to write the ten rotated records",
     "Keldrix.dat cannot be written by the user the BBS runs as: give it to that user or make "
     "it writable (a run as root leaves it root's)"},
    {7, 0xC1, 0xCA, 1, kDiskFull, "",
     "the disk of the shared directory is full: free space; the next recorded run rotates the "
     "history again"},
    {7, 0xC1, 0xCA, 1, "", "writing record 1 to record 10 of Keldrix.dat",
     "Keldrix.dat cannot be written by the user the BBS runs as: give it to that user or make "
     "it writable (a run as root leaves it root's)"},
    {7, 0xD0, 0xD0, 1, "", "closing Keldrix.dat after the rotation",
     "the rotated history may not have reached Keldrix.dat: free space on the disk of the "
     "shared directory"},
    {8, 0x01, 0x01, 1, kBadFileNameOrNumber, "",
     "line 2 of KELDRIX.CFG, the scene path, is empty: write the scene's path there"},
    {8, 0x01, 0x01, 1, "", "checking the scene path",
     "the scene path, line 2 of KELDRIX.CFG, holds * ? < > | \" or a control byte, or is too "
     "long: correct it"},
    {8, 0x02, 0x02, 1, kPathNotFound, "",
     "a directory of the scene path, line 2 of KELDRIX.CFG, does not exist: correct line 2 or "
     "create the directory"},
    {8, 0x02, 0x02, 1, "",
     "replacing the scene, and when it cannot be replaced, opening (creating or emptying) the "
     "scene file to write it in place",
     "the scene file at the path of line 2 of KELDRIX.CFG cannot be written by the user the "
     "BBS runs as, or the path names a directory or device: give the file and its directory to "
     "that user, or correct line 2"},
    {8, 0x04, 0x04, 1, kDiskFull, "",
     "the disk of the scene's directory is full, or the scene would pass the file-size limit "
     "(ulimit -f): free space; the old scene stays whole (a first scene is not made), and the "
     "next recorded run writes it afresh"},
    {8, 0x04, 0x04, 1, "",
     "getting room on the disk for the whole new scene: writing it beside the old one, or, "
     "where it is written in place, giving the old file the new length first",
     "the scene could not be given its room on the disk: check the disk of the scene's "
     "directory; the old scene stays as it was"},
    {8, 0x11, 0x21, 1, "",
     "writing line 1 to line 17 of the scene in place (0x10 + the line number)",
     "the scene was not written in full (usually a full disk): free space; the next recorded run "
     "writes it afresh"},
    {8, 0x03, 0x03, 1, "",
     "closing the scene file written in place, writing out what is still held back",
     "the scene was not written in full (usually a full disk): free space; the next recorded run "
     "writes it afresh"},
};
// clang-format on

// The advice for `message` reported at `step`:`action`: the row for that message, else the
// address's row for every other message; none for an address the table does not hold (the
// start of a step, where only "Out of memory" or "Internal error" can be reported).
std::optional<std::string_view> AdviceFor(std::string_view message, std::uint16_t step,
                                          std::uint16_t action);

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
