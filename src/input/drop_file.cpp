#include "input/drop_file.h"

#include "failure/run_failure.h"
#include "history/caller_record.h"
#include "textfile/data_file.h"

namespace keldrix {

void ReadDropFile(std::string& caller_name, std::string& bps, std::string& calling_from,
                  std::string& security_level) {
  DataFile& file = FileNumberOne();
  BeginAction(kStepReadDropFile, 0x01);
  OpenDataFileOrFail(file, kDropFileName, DataOpen::kRead, RunFile::kDropFile);

  // Only a line's position says what it means; every line up to 15 is read. Of the speed,
  // name and location no more is kept than a history record can hold: a line of any length
  // costs no memory. The security level is compared whole with the skip list.
  std::string values[4];
  for (int line = 1; line <= 15; ++line) {
    BeginAction(kStepReadDropFile, static_cast<std::uint16_t>(0x10 + line));
    switch (line) {
      case 2:
        values[0] = ReadTextLine(file, kBpsWidth);
        break;
      case 10:
        values[1] = ReadTextLine(file, kNameWidth);
        break;
      case 11:
        values[2] = ReadTextLine(file, kFromWidth);
        break;
      case 15:
        values[3] = ReadTextLine(file);
        break;
      default:
        SkipTextLine(file);
    }
  }
  BeginAction(kStepReadDropFile, 0x02);
  CloseDataFile(file);
  bps = std::move(values[0]);
  caller_name = std::move(values[1]);
  calling_from = std::move(values[2]);
  security_level = std::move(values[3]);
}

}  // namespace keldrix
