// The copy of the drop file: its bytes, line by line, and how it gets into the shared directory.
#include "drop_copy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/logon_fixture.h"

#ifdef _WIN32
#include <algorithm>

#include "platform/windows/windows_platform.h"
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keldrix::logon::testing {
namespace {

namespace fs = std::filesystem;

// Lines joined with `end` after each.
std::string Lines(int first, int last, std::string_view end) {
  std::string out;
  for (int i = first; i <= last; ++i) out += "line " + std::to_string(i) + std::string(end);
  return out;
}

struct CopyCase {
  const char* What;
  bool Utf8;
  std::string In;
  std::string Out;
  std::string Level;
};

// Feeds the input in pieces of `chunk` bytes, much as WriteDoorSys passes on its reads, so that
// the state in DropCopy has to carry from one piece to the next. `chunk` must not be 0, or the
// loop would never advance.
std::string Copied(const CopyCase& c, std::size_t chunk, std::string* level) {
  DropCopy copy;
  copy.Utf8 = c.Utf8;
  std::string out;
  for (std::size_t i = 0; i < c.In.size(); i += chunk) {
    CopyDropBytes(copy, std::string_view(c.In).substr(i, chunk), out);
  }
  FinishDropCopy(copy, out);
  *level = copy.SecurityLevel;
  return out;
}

TEST(DropCopyTest, LinesOneToFifteenWithCrLfAndTwelveToFourteenEmpty) {
  const std::string crlf_12_14 = "\r\n\r\n\r\n";
  const CopyCase cases[] = {
      {"LF-only lines", false, Lines(1, 20, "\n"),
       Lines(1, 11, "\r\n") + crlf_12_14 + "line 15\r\n", "line 15"},
      {"CR LF lines, 52 of them", false, Lines(1, 52, "\r\n"),
       Lines(1, 11, "\r\n") + crlf_12_14 + "line 15\r\n", "line 15"},
      {"CR alone ends a line; its LF-less end is kept", false, Lines(1, 16, "\r"),
       Lines(1, 11, "\r") + "\r\r\r" + "line 15\r", "line 15"},
      {"mixed ends: CR CR LF is two lines, LF CR LF is two", false,
       "a\r\r\nb\n\r\nc\nd\r\ne\nf\ng\nh\ni\nj\nk\nl\r\nm\r\nn\nlevel\nrest\n",
       "a\r\r\nb\r\n\r\nc\r\nd\r\ne\r\nf\r\ng\r\nh\r\ni\r\n\r\n\r\n\r\nm\r\n", "m"},
      {"bytes 0 and others stay; the level leaves 0 out", false,
       Lines(1, 9, "\n") + Bytes("N\0me\tx\x81\n") + "from\n12\n13\n14\n" +
           Bytes("2\x00"
                 "0\n"),
       Lines(1, 9, "\r\n") + Bytes("N\0me\tx\x81\r\n") + "from\r\n" + crlf_12_14 +
           Bytes("2\x00"
                 "0\r\n"),
       "20"},
      {"a byte 26 ends the input", false, Lines(1, 8, "\n") + "\x1Aline 9\n", Lines(1, 8, "\r\n"),
       ""},
      {"fewer than 15 lines, the last without its end", false, Lines(1, 4, "\n") + "five",
       Lines(1, 4, "\r\n") + "five", ""},
      {"an emptied line cut short stays a line", false, Lines(1, 11, "\n") + "555-0142",
       Lines(1, 11, "\r\n") + "\r\n", ""},
      {"an emptied line that never began is no line", false, Lines(1, 11, "\n"),
       Lines(1, 11, "\r\n"), ""},
      {"line 15 without its end", false, Lines(1, 14, "\n") + "99",
       Lines(1, 11, "\r\n") + crlf_12_14 + "99", "99"},
      {"UTF-8 lines 10 and 11 in code page 437, no other line", true,
       Lines(1, 8, "\n") + "\xC3\xA9\n" + "Jos\xC3\xA9 \xE2\x82\xAC\n" + "\xC3\x85se\r\n" +
           "\xC3\xA9\n\xC3\xA9\n\xC3\xA9\n\xC3\xA9\n",
       Lines(1, 8, "\r\n") + "\xC3\xA9\r\n" + "Jos\x82 ?\r\n" +
           "\x8F"
           "se\r\n" +
           crlf_12_14 + "\xC3\xA9\r\n",
       "\xC3\xA9"},
      {"a UTF-8 line cut short at the end", true, Lines(1, 9, "\n") + "\xC3\xA9\xC3",
       Lines(1, 9, "\r\n") + "\x82\xC3", ""},
      // Line 1 ends in CR LF or LF: a CR alone, or an LF alone after CR LF, is a byte of its
      // line, a space in the copy, and no line moves (the password to line 15).
      {"CR LF lines: a CR alone and an LF alone inside lines", false,
       Lines(1, 9, "\r\n") + "Ann\rLee\r\nSpring\nfield\r\n12\r\n13\r\nSEC\rRET\r\n10\r\n",
       Lines(1, 9, "\r\n") + "Ann Lee\r\nSpring field\r\n" + crlf_12_14 + "10\r\n", "10"},
      {"LF lines: a CR alone inside lines, CR LF as a line end", false,
       Lines(1, 9, "\n") + "Ann\rLee\r\nfrom\n12\n1\r3\n14\n1\r0\n",
       Lines(1, 9, "\r\n") + "Ann Lee\r\nfrom\r\n" + crlf_12_14 + "1 0\r\n", "1 0"},
      {"a CR alone as the last byte, or before a byte 26, ends its line", false,
       Lines(1, 14, "\r\n") + "10\r\x1A", Lines(1, 11, "\r\n") + crlf_12_14 + "10\r", "10"},
  };
  for (const CopyCase& c : cases) {
    // First everything in one piece; then single bytes, which part every CR from its LF and every
    // UTF-8 character in the middle; then threes, which cut at other places.
    for (std::size_t chunk : {c.In.size() + 1, std::size_t{1}, std::size_t{3}}) {
      SCOPED_TRACE(std::string(c.What) + ", chunks of " + std::to_string(chunk));
      std::string level;
      EXPECT_EQ(Copied(c, chunk, &level), c.Out);
      EXPECT_EQ(level, c.Level);
    }
  }
}

// Door.Sys as the run's steps find it, looked at while the run is held at its first look at
// KELDRIX.CFG, which comes after the copy.
class DoorSysTest : public LogonTest {
 protected:
  const std::vector<std::string> kArguments = {std::string(kDropPath), std::string(kSharedDir)};
  // Call it only after looking at Door.Sys, which is gone once the run has ended.
  RunResult Release(RunningChild* run) {
    ResumeHeld(*run);
    return FinishChild(run);
  }
};

TEST_F(DoorSysTest, KeldrixReadsAPrivateCopyThatIsGoneAfterTheRun) {
  const std::string as_written =
      Lines(1, 9, "\n") + "Kim Lee\nOslo\n555-0142\n555-0199\nSECRET\n10\n" + Lines(16, 52, "\n");
  WriteFileBytes(Node("DOOR.SYS"), as_written);
  RunningChild run;
  START_HELD(&run, "KELDRIX.CFG", kArguments);
  EXPECT_EQ(ReadFileBytes(Shared("Door.Sys")),
            Lines(1, 9, "\r\n") + "Kim Lee\r\nOslo\r\n\r\n\r\n\r\n10\r\n");
  // The whole listing is compared, so a new file left under a temporary name would fail here. The
  // lock file already exists at this point and outlives the run.
  EXPECT_EQ(Names(Shared()), (std::vector<std::string>{"Door.Sys", "KELDRIX.CFG", "Keldrix.lck"}));
#ifndef _WIN32
  struct stat status;
  ASSERT_EQ(stat(Shared("Door.Sys").c_str(), &status), 0);
  // The mask also covers the set-user-ID, set-group-ID and sticky bits, so none of them may be set
  // either.
  EXPECT_EQ(status.st_mode & 07777, 0600u);
#endif
  const RunResult done = Release(&run);
  EXPECT_EQ(done.ExitStatus, 0);
  ExpectLogLine(done, kSharedDir, kDropPath, "recorded");
  EXPECT_EQ(Record(10), StoredRecord("Kim Lee", "line 2", "Oslo"));
  EXPECT_EQ(Names(Shared()),
            (std::vector<std::string>{"KELDRIX.CFG", "KELDRIX.RIP", "Keldrix.dat", "Keldrix.lck"}));
  // The BBS's own file keeps its LF ends, phone numbers and password: only the copy is changed.
  EXPECT_EQ(ReadFileBytes(Node("DOOR.SYS")), as_written);
}

TEST_F(DoorSysTest, TheCopyIsOnlyTheOwnersWhateverTheUmask) {
#ifdef _WIN32
  if (keldrix::testing::UnderWine()) {
    GTEST_SKIP() << "wine keeps no access lists: it shows one of its own for every file";
  }
  // Its access list, protected from what the directory passes on: full access for its owner
  // (OWNER RIGHTS, whom a share of another PC knows too) and for the user who ran it.
  RunningChild run;
  START_HELD(&run, "KELDRIX.CFG", kArguments);  // skips: no run can be held on Windows yet
  std::wstring path;
  ASSERT_TRUE(windows::WidePath(Shared("Door.Sys"), &path));
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // This call returns the error code itself, not a BOOL to be followed by GetLastError. The
  // descriptor it allocates is released with LocalFree below.
  ASSERT_EQ(GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, nullptr, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  LPWSTR text = nullptr;
  ASSERT_TRUE(ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr));
  // Copied first, because LocalFree releases the memory that `text` points to.
  const std::wstring sddl(text);
  LocalFree(text);
  LocalFree(descriptor);
  // rfind from position 0 tests for a prefix. "D:P" is a protected access list and "FA" full
  // access; the user's SID differs from one account to another, so only its beginning is compared.
  EXPECT_EQ(sddl.rfind(L"D:P(A;;FA;;;OW)(A;;FA;;;S-1-5-", 0), 0u) << fs::path(sddl).string();
  // Each entry opens with one parenthesis, so a third entry after the expected two would show
  // here.
  EXPECT_EQ(std::count(sddl.begin(), sddl.end(), L'('), 2);
  EXPECT_EQ(Release(&run).ExitStatus, 0);
#else
  // A umask of 0 takes no permission bits away, so the 0600 found below must come from the run
  // itself and not from the tester's umask.
  const mode_t saved = umask(0);  // inherited by the run
  RunningChild run;
  START_HELD(&run, "KELDRIX.CFG", kArguments);
  // The run has its own umask by now; putting this one back keeps later files of the test process
  // from being created with open permissions.
  umask(saved);
  struct stat status;
  ASSERT_EQ(stat(Shared("Door.Sys").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  EXPECT_EQ(Release(&run).ExitStatus, 0);
#endif
}

TEST_F(DoorSysTest, ALinkOrFifoAtDoorSysIsReplacedNeverFollowed) {
  if (OnWindows()) {
    GTEST_SKIP() << "symbolic links and FIFOs are POSIX files";
  }
#ifndef _WIN32
  const std::string victim = Root() + "/victim";
  WriteFileBytes(victim, "the victim's bytes");
  // Each round needs the name Door.Sys to be free again, which the run of the round before sees to
  // by removing its copy.
  for (const char* planted : {"link", "dangling link", "fifo"}) {
    SCOPED_TRACE(planted);
    const std::string what = planted;
    if (what == "link") fs::create_symlink(victim, Shared("Door.Sys"));
    // Opening this link to create a file would make the missing target, which the check on
    // "/nothing" after the run would find.
    if (what == "dangling link") fs::create_symlink(Root() + "/nothing", Shared("Door.Sys"));
    if (what == "fifo") {
      // Opening a FIFO for writing waits until a reader comes, so a run that opened this one
      // instead of replacing it could hang.
      ASSERT_EQ(mkfifo(Shared("Door.Sys").c_str(), 0666), 0);
    }
    const RunResult run = Logon();
    EXPECT_EQ(run.ExitStatus, 0);
    ExpectLogLine(run, kSharedDir, kDropPath, "recorded");
    EXPECT_FALSE(PathExists(Shared("Door.Sys")));
    EXPECT_FALSE(PathExists(Root() + "/nothing"));
    EXPECT_EQ(ReadFileBytes(victim), "the victim's bytes");
    EXPECT_EQ(Record(10), StoredRecord("Ann Lee", "2400", "Springfield"));
  }
  // After three runs neither a planted file nor a temporary one may remain.
  EXPECT_EQ(Names(Shared()),
            (std::vector<std::string>{"KELDRIX.CFG", "KELDRIX.RIP", "Keldrix.dat", "Keldrix.lck"}));
#endif
}

}  // namespace
}  // namespace keldrix::logon::testing
