// Opening a log file as a source, and the plain file's source: what opens and what is turned
// away (without blocking), how a file's first bytes choose its format, and a plain file read
// as the mailer appends to it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "log/file_system.h"
#include "log/open_log_source.h"
#include "log/plain_file_source.h"
#include "support/fixture.h"
#include "support/source_reads.h"

namespace kdw::test {
namespace {

class OpenLogSourceTest : public KdwTest {};

TEST_F(OpenLogSourceTest, TurnsAwayWhatIsNoRegularFileWithoutBlocking) {
  ASSERT_EQ(::mkfifo("pipe", 0600), 0);
  ::mkdir("folder", 0700);
  const struct {
    const char* path;
    int error;
  } cases[] = {
      {"missing.log", ENOENT},
      {"folder", EISDIR},
      // Nobody writes to the FIFO: a blocking open would wait for ever.
      {"pipe", EINVAL},
      {"/dev/null", EINVAL},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const OpenedSource opened = openLogSource(c.path);
    EXPECT_FALSE(opened.source);
    EXPECT_EQ(opened.error, c.error);
  }
}

TEST_F(OpenLogSourceTest, OpensARegularFileBlockingAndClosedOnExec) {
  const int fd = openRegularFileNoWait("new.txt", O_RDWR | O_CREAT | O_EXCL);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  ::close(fd);
  EXPECT_EQ(openRegularFileNoWait("new.txt", O_RDWR | O_CREAT | O_EXCL), -1);
  EXPECT_EQ(errno, EEXIST);
}

TEST(CompressionOfTest, KnowsEachFormatByItsFirstBytesAlone) {
  const struct {
    std::string head;
    Compression format;
  } cases[] = {
      {"\x1f\x8b\x08\x08", Compression::Gzip},
      {"\x1f\x8b", Compression::None},  // too short to tell
      {"\xfd"
       "7zXZ" +
           std::string(1, '\0'),
       Compression::Xz},
      {"\xfd"
       "7zXY" +
           std::string(1, '\0'),
       Compression::None},
      {"\x28\xb5\x2f\xfd", Compression::Zstd},
      {"\x5e\x2a\x4d\x18", Compression::Zstd},  // a skippable frame first
      {"BZh9\x31\x41\x59\x26\x53\x59", Compression::Bzip2},
      {"BZh1\x17\x72\x45\x38\x50\x90", Compression::Bzip2},  // an empty stream
      {"BZh9 is no mark", Compression::None},
      {"BZh0\x31\x41\x59\x26\x53\x59", Compression::None},
      {"18/10/24 00:01:39 [2,MDM] CLIP", Compression::None},
      {"", Compression::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compressionOf(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size()),
              c.format)
        << c.head;
  }
}

TEST_F(OpenLogSourceTest, ReadsAPlainFileAsTheMailerAppendsToIt) {
  writeFile("orvex.log", "18/10/24 one\n");
  OpenedSource opened = openLogSource("orvex.log");
  ASSERT_TRUE(opened.source);
  LogSource& source = *opened.source;
  EXPECT_FALSE(source.compressed());
  EXPECT_EQ(readAt(source, 3, 100).bytes, "10/24 one\n");
  EXPECT_TRUE(readAt(source, 13, 100).ended);
  {
    FILE* mailer = std::fopen("orvex.log", "ab");
    ASSERT_TRUE(mailer);
    std::fputs("18/10/24 two\n", mailer);
    std::fclose(mailer);
  }
  EXPECT_EQ(source.size().bytes, 26);
  EXPECT_TRUE(source.size().complete);
  EXPECT_EQ(readAt(source, 13, 100).bytes, "18/10/24 two\n");
  EXPECT_EQ(readAt(source, -1, 100).error, EINVAL);
}

TEST_F(OpenLogSourceTest, LeavesABorrowedDescriptorOpen) {
  writeFile("orvex.log", "text");
  const int fd = ::open("orvex.log", O_RDONLY);
  ASSERT_GE(fd, 0);
  { PlainFileSource borrowed(fd, "orvex.log", PlainFileSource::Descriptor::Borrowed); }
  EXPECT_NE(::fcntl(fd, F_GETFD), -1);
  { PlainFileSource owned(fd, "orvex.log"); }
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
}  // namespace kdw::test
