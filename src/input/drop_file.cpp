#include "input/drop_file.h"

#include "failure/run_failure.h"
#include "textfile/data_file.h"
#include "textfile/try_file.h"

namespace keldrix {

DropFileLines ReadDropFile() {
  DataFile& file = FileNumberOne();
  BeginAction(kOpenDropFile);
  // A guarded run reads only the copy its companion wrote; when that went with the lock (another
  // node's run replaced or removed it), the run starts over.
  CheckRunLock();
  const FileErrorKind kind =
      TryOpenDataFile(file, kDropFileName, DataOpen::kRead, Links::kTrustedOwned);
  if (kind != FileErrorKind::kNone) {
    CheckRunLock();
    Fail(OpenFailureMessage(RunFile::kDropFile, kind));
  }
  CheckDropCopy(file.Handle);

  // Only a line's position says what it means; every line up to 15 is read. Of the speed,
  // name and location no more is kept than a history record can hold: a line of any length
  // costs no memory. The security level is compared whole with the skip list.
  DropFileLines read;
  for (int line = 1; line <= 15; ++line) {
    BeginAction(ReadDropFileLine(line));
    switch (line) {
      case 2:
        read.Caller.Bps = ReadTextLine(file, kBpsWidth);
        break;
      case 10:
        read.Caller.CallerName = ReadTextLine(file, kNameWidth);
        break;
      case 11:
        read.Caller.CallingFrom = ReadTextLine(file, kFromWidth);
        break;
      case 15:
        read.SecurityLevel = ReadTextLine(file);
        break;
      default:
        SkipTextLine(file);
    }
  }
  BeginAction(kCloseDropFile);
  CloseDataFile(file);
  return read;
}

}  // namespace keldrix
