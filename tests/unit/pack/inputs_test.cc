// An input is opened without blocking and checked on the open descriptor:
// what takes its place after it was listed is refused at once.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "pack/byte_source.h"
#include "pack/pack_os.h"
#include "support/temp_dir.h"

namespace pack {
namespace {

TEST(InputsTest, WhatReplacedAListedFileIsRefusedWithoutWaiting) {
  test_support::TempDir dir;
  std::string listed = dir.WriteFile("listed.txt", "listed\n");
  FileInfo info;
  std::string reason;
  ASSERT_TRUE(Inspect(listed, true, &info, &reason));
  // Kept alive under another name, so that no new file can get its inode.
  ASSERT_EQ(link(listed.c_str(), dir.Join("kept").c_str()), 0);

  // A FIFO in its place would block a plain open until a writer came.
  ASSERT_EQ(unlink(listed.c_str()), 0);
  ASSERT_EQ(mkfifo(listed.c_str(), 0644), 0);
  auto fifo = FileSource(listed, info.id);
  EXPECT_FALSE(fifo->Open());
  EXPECT_EQ(fifo->error(), "cannot read " + listed + ": not a regular file");

  // Another file under the same name is not the one that was listed.
  ASSERT_EQ(unlink(listed.c_str()), 0);
  std::string other = dir.WriteFile("other.txt", "other\n");
  ASSERT_EQ(rename(other.c_str(), listed.c_str()), 0);
  auto replaced = FileSource(listed, info.id);
  EXPECT_FALSE(replaced->Open());
  EXPECT_EQ(replaced->error(),
            "cannot read " + listed +
                ": it was replaced by another file after it was listed");
}

}  // namespace
}  // namespace pack
