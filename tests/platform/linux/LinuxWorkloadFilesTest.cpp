// Tests of where workload programs are found and which files a root controller refuses.
#include "platform/linux/LinuxWorkloadFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace calyra::linux_workloads {
namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "corewl1.exe";
// Mode 0755: the owner may read, write and run the file, while group and others may read and run
// it but not write it. This is the mode the strict checks accept.
constexpr fs::perms kRunnable = fs::perms::owner_all | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec;
// A user id used as someone other than the test's own user. When the test runs under this very id,
// the owner test steps one below it.
constexpr uid_t kAnotherUser = 65534;

// An installation in a scratch folder: bin/ holds calyra, libexec/calyra/ the installed workloads.
class WorkloadFiles : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the created folder's
    // name. A failed ASSERT here ends the test before any file is planted.
    char pattern[] = "/tmp/calyra-files-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(Bin());
    fs::create_directories(Installed());
  }
  // Removes the whole scratch installation after every test, whatever that test planted.
  void TearDown() override { fs::remove_all(root_); }

  fs::path Bin() const { return root_ / "bin"; }
  fs::path Installed() const { return root_ / "libexec" / "calyra"; }

  // The content is written before the mode is set, so even a mode without owner write still yields
  // a file with content.
  static void Plant(const fs::path& file, fs::perms mode = kRunnable) {
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, mode);
  }

  // Searches starting from Bin() as calyra's own folder. strict turns on the ownership and
  // permission checks, and trustedOwner names the user besides root whose files are accepted.
  LookupResult Find(bool strict, uid_t trustedOwner = 0) const {
    return FindWorkload(Bin().string(), kName, Trust{strict, trustedOwner});
  }

  fs::path root_;
};

TEST_F(WorkloadFiles, BesideCalyraFirstThenInstalledAndNowhereElse) {
  const LookupResult missing = Find(false);
  EXPECT_EQ(missing.outcome, Lookup::kMissing);
  // The message names both places in search order: beside calyra first, then the installed folder.
  EXPECT_EQ(missing.problem,
            "not found at " + (Bin() / kName).string() + " or " + (Installed() / kName).string());

  Plant(Installed() / kName);
  EXPECT_EQ(Find(false).outcome, Lookup::kFound);
  EXPECT_EQ(Find(false).path, (Installed() / kName).string());

  // With a copy in both places, the one beside calyra wins, and a successful lookup carries no
  // problem text.
  Plant(Bin() / kName);
  EXPECT_EQ(Find(false).path, (Bin() / kName).string());
  EXPECT_TRUE(Find(false).problem.empty());

  // With no calyra folder given, the lookup reports kMissing.
  EXPECT_EQ(FindWorkload("", kName, Trust{}).outcome, Lookup::kMissing);
}

TEST_F(WorkloadFiles, TheFirstFileOfTheNameDecidesWhetherItMayBeRun) {
  Plant(Installed() / kName);
  // The copy beside calyra may only be read. Lookup stops at it and reports it instead of falling
  // back to the runnable installed copy.
  Plant(Bin() / kName, fs::perms::owner_read);
  EXPECT_EQ(Find(false).outcome, Lookup::kNotRunnable);
  EXPECT_EQ(Find(false).problem, (Bin() / kName).string() + " may not be run");
  fs::remove(Bin() / kName);
  // A folder with the workload's name is refused for not being a regular file, again without
  // falling back.
  fs::create_directory(Bin() / kName);
  EXPECT_EQ(Find(false).outcome, Lookup::kNotRunnable);
  EXPECT_EQ(Find(false).problem, (Bin() / kName).string() + " is not a regular file");
}

// Running as root, neither the file nor its folder may be writable by others, nor belong to a
// user other than root and calyra's owner; for a link, the file it leads to counts as well.
TEST_F(WorkloadFiles, RootRefusesWhatOthersCouldChange) {
  const std::string rule =
      "; a root calyra runs only workloads that no one but root and calyra's owner can change";
  const uid_t me = geteuid();
  // stranger always differs from the test's own user, so the last case names a trusted owner who
  // does not own the file.
  const uid_t stranger = me == kAnotherUser ? kAnotherUser - 1 : kAnotherUser;
  const fs::path file = Bin() / kName;
  struct Case {
    const char* what;
    fs::perms fileMode;
    fs::perms folderMode;
    uid_t trustedOwner;
    std::string problem;  // empty: run
  };
  // In the last case the file belongs to the test's user while the trusted owner is someone else.
  // A test running as root is accepted because root may own it, while any other user is named in
  // the problem.
  const Case cases[] = {
      {"safe", kRunnable, kRunnable, me, ""},
      {"group-writable file", kRunnable | fs::perms::group_write, kRunnable, me,
       file.string() + " is writable by its group or others"},
      {"world-writable file", kRunnable | fs::perms::others_write, kRunnable, me,
       file.string() + " is writable by its group or others"},
      {"group-writable folder", kRunnable, kRunnable | fs::perms::group_write, me,
       Bin().string() + " is writable by its group or others"},
      {"owned by someone else", kRunnable, kRunnable, stranger,
       me == 0 ? "" : file.string() + " belongs to user " + std::to_string(me)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plant(file, c.fileMode);
    // The folder mode is set on every pass, so a writable folder from one case does not carry into
    // the next.
    fs::permissions(Bin(), c.folderMode);
    const LookupResult strict = Find(true, c.trustedOwner);
    EXPECT_EQ(strict.outcome, c.problem.empty() ? Lookup::kFound : Lookup::kUnsafe);
    // Every strict refusal ends with the same rule sentence, appended after the specific problem.
    EXPECT_EQ(strict.problem, c.problem.empty() ? "" : c.problem + rule);
    // The non-strict lookup sees the same files and must find them in every case.
    EXPECT_EQ(Find(false, c.trustedOwner).outcome, Lookup::kFound) << "only root is this strict";
    fs::remove(file);
  }
}

TEST_F(WorkloadFiles, RootFollowsALinkOnlyIntoASafeFolder) {
  const fs::path shared = root_ / "shared";
  fs::create_directory(shared);
  Plant(shared / kName);
  // The name beside calyra is a link into a separate folder, so the folder that holds the target
  // is checked as well as Bin.
  fs::create_symlink(shared / kName, Bin() / kName);
  EXPECT_EQ(Find(true, geteuid()).outcome, Lookup::kFound);
  fs::permissions(shared, kRunnable | fs::perms::others_write);
  const LookupResult refused = Find(true, geteuid());
  EXPECT_EQ(refused.outcome, Lookup::kUnsafe);
  // The problem must begin with the target's folder, not with Bin or the link, which shows where
  // the check stopped.
  EXPECT_TRUE(refused.problem.starts_with(shared.string() + " is writable by its group or others"))
      << refused.problem;
}

TEST_F(WorkloadFiles, RootRefusesAFileOfAnotherUser) {
  // Changing a file's owner to another user needs root.
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  Plant(Bin() / kName);
  ASSERT_EQ(chown((Bin() / kName).c_str(), kAnotherUser, kAnotherUser), 0);
  const LookupResult refused = Find(true, 0);
  EXPECT_EQ(refused.outcome, Lookup::kUnsafe);
  EXPECT_TRUE(refused.problem.starts_with((Bin() / kName).string() + " belongs to user 65534"))
      << refused.problem;
  // The same file passes once its owner is the trusted owner.
  EXPECT_EQ(Find(true, kAnotherUser).outcome, Lookup::kFound) << "calyra's owner may own it";
}

}  // namespace
}  // namespace calyra::linux_workloads
