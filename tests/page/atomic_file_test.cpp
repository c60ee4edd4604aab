/*
 * Checks, on real files in a temporary folder, that ReplaceFile swaps a page in whole or leaves
 * the folder as it was, and that ReadExisting tells absent, unreadable and oversized files apart.
 * The fixture makes a fresh folder for each test and clears it afterwards. Tests compare the
 * folder's full list of names with the expected one, so a leftover temporary file shows up as an
 * extra name.
 */
#include "rates-page/atomic_file.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace rates_page {
namespace {

class AtomicFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X's, so it needs this writable local string. It is
    // copied to folder_ only after the call has succeeded.
    std::string folder = testing::TempDir() + "rates_page_atomic.XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    folder_ = folder;
    path_ = folder_ + "/index.html";
  }
  void TearDown() override {
    // unlink removes files but not folders, and rmdir needs an empty folder. A test that makes a
    // subfolder must therefore remove it itself.
    for (const std::string& name : Names()) ::unlink((folder_ + "/" + name).c_str());
    ::chmod(folder_.c_str(), 0700);
    ::rmdir(folder_.c_str());
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    DIR* dir = ::opendir(folder_.c_str());
    // A folder that can't be opened gives an empty set, which also lets TearDown run after a
    // failed SetUp.
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(dir);
    return names;
  }
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::string folder_;
  std::string path_;
};

TEST_F(AtomicFile, ReplacesWithMode0644WhateverTheUmaskAndLeavesNothingElse) {
  // Under this mask a file created with mode 0644 would end up as 0600, so the check below fails
  // unless the mode is set regardless of the mask.
  const mode_t old_mask = ::umask(077);
  ASSERT_TRUE(ReplaceFile(path_, "first").ok());
  ASSERT_TRUE(ReplaceFile(path_, "second page").ok());
  ::umask(old_mask);
  EXPECT_EQ(Read(), "second page");
  struct stat status {};
  ASSERT_EQ(::stat(path_.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
  EXPECT_EQ(Names(), std::set<std::string>{"index.html"});
}

TEST_F(AtomicFile, AFolderThatCannotBeWrittenKeepsTheOldPage) {
  ASSERT_TRUE(ReplaceFile(path_, "old").ok());
  ASSERT_EQ(::chmod(folder_.c_str(), 0500), 0);
  // Mode 0500 does not stop root, so the write would succeed and the refusal below could not be
  // seen.
  if (::access(folder_.c_str(), W_OK) == 0) GTEST_SKIP() << "root writes anywhere";
  const Result<bool> replaced = ReplaceFile(path_, "new");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.refusal().cause, Cause::kPageWrite);
  EXPECT_EQ(Read(), "old");
  EXPECT_EQ(Names(), std::set<std::string>{"index.html"});
}

TEST_F(AtomicFile, AFailedRenameTakesTheTemporaryFileAway) {
  // A folder in the page's place: rename refuses it, even for root.
  ASSERT_EQ(::mkdir(path_.c_str(), 0755), 0);
  const std::string inside = path_ + "/kept";
  // The unnamed stream is destroyed at the end of this statement, so the byte is on file and the
  // folder is not empty when ReplaceFile runs.
  std::ofstream(inside) << "x";
  const Result<bool> replaced = ReplaceFile(path_, "new");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.refusal().cause, Cause::kPageWrite);
  EXPECT_EQ(Names(), std::set<std::string>{"index.html"});
  ::unlink(inside.c_str());
  ::rmdir(path_.c_str());
}

TEST_F(AtomicFile, AMissingFolderIsRefused) {
  const Result<bool> replaced = ReplaceFile(folder_ + "/no/such/index.html", "x");
  ASSERT_FALSE(replaced.ok());
  EXPECT_EQ(replaced.refusal().cause, Cause::kPageWrite);
}

TEST_F(AtomicFile, ReadExistingTellsAbsentFromUnreadable) {
  const Result<std::optional<ExistingFile>> absent = ReadExisting(path_, 100);
  ASSERT_TRUE(absent.ok());
  EXPECT_FALSE(absent.value().has_value());

  const Result<std::optional<ExistingFile>> folder = ReadExisting(folder_, 100);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.refusal().cause, Cause::kPageUnreadable);

  ASSERT_TRUE(ReplaceFile(path_, "page").ok());
  const Result<std::optional<ExistingFile>> page = ReadExisting(path_, 100);
  ASSERT_TRUE(page.ok() && page.value().has_value());
  EXPECT_EQ(page.value()->bytes, "page");
  EXPECT_TRUE(page.value()->whole);
  EXPECT_GT(page.value()->modified, 0);
}

TEST_F(AtomicFile, ReadExistingKeepsNothingOfAFilePastItsBound) {
  // Past the 64 KiB read buffer too, so that a second read is what crosses the bound.
  for (const std::size_t size : {std::size_t{100}, std::size_t{100'000}}) {
    ASSERT_TRUE(ReplaceFile(path_, std::string(size, 'x')).ok());
    const Result<std::optional<ExistingFile>> at = ReadExisting(path_, size);
    ASSERT_TRUE(at.ok() && at.value().has_value());
    EXPECT_TRUE(at.value()->whole);
    EXPECT_EQ(at.value()->bytes.size(), size);
    // One byte below the size: a 100-byte file read with a bound of 99 is still a success, but
    // comes back with whole false and no bytes rather than the first 99.
    const Result<std::optional<ExistingFile>> past = ReadExisting(path_, size - 1);
    ASSERT_TRUE(past.ok() && past.value().has_value());
    EXPECT_FALSE(past.value()->whole);
    EXPECT_EQ(past.value()->bytes, "");
  }
}

}  // namespace
}  // namespace rates_page
