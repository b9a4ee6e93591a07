// Holding standard error back while the sound device opens, and what of it is passed on.
#include "host/window/held_stderr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// Standard error is redirected at descriptor level, so stdio output and direct writes both reach
// the temporary file. One holder is released and hands back its text; the other is destroyed
// unreleased, and its text must turn up in the file. The filter for ALSA lines is tested
// separately on plain strings.
TEST(HeldStderr, KeepsWhatIsWrittenUntilReleasedAndPassesOnWhatIsNotTaken) {
  // The test's own standard error goes to a file while it runs, to see what reaches it.
  std::FILE* seen = std::tmpfile();
  ASSERT_NE(seen, nullptr);
  std::fflush(stderr);
  // Keeps the real standard error open so that it can be put back afterwards.
  const int real = dup(STDERR_FILENO);
  ASSERT_GE(real, 0);
  ASSERT_GE(dup2(fileno(seen), STDERR_FILENO), 0);

  std::string released;
  {
    pc::HeldStderr held;
    std::fprintf(stderr, "through stdio\n");
    ASSERT_EQ(write(STDERR_FILENO, "straight to the descriptor\n", 27), 27);
    released = held.release();
    std::fprintf(stderr, "after the release\n");
  }
  {
    pc::HeldStderr held;
    std::fprintf(stderr, "never taken\n");
  }

  // Flushed before the descriptor is restored, or buffered text would miss the file.
  std::fflush(stderr);
  dup2(real, STDERR_FILENO);
  close(real);
  EXPECT_EQ(released, "through stdio\nstraight to the descriptor\n");
  // The duplicated descriptor shares its file offset with this stream, so the writes left it at
  // the end.
  std::rewind(seen);
  std::string reached;
  char chunk[256];
  for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, seen)) > 0;) reached.append(chunk, got);
  std::fclose(seen);
  EXPECT_EQ(reached, "after the release\nnever taken\n");
}

TEST(HeldStderr, OnlyTheAlsaLibrarysLinesAreDropped) {
  struct Case {
    std::string text, kept;
  };
  // A line goes only when it starts with the library's prefix, with or without a closing newline.
  const Case cases[] = {
      {"ALSA lib confmisc.c:855:(parse_card) cannot find card '0'\n"
       "ALSA lib pcm.c:2666:(snd_pcm_open_noupdate) Unknown PCM default\n",
       ""},
      {"quarlix: one\nALSA lib conf.c:5180:(x) error\nsomething else\n",
       "quarlix: one\nsomething else\n"},
      {"ends without a newline", "ends without a newline"},
      {"first\nALSA lib last line without a newline", "first\n"},
      {"an ALSA lib mention inside a line\n", "an ALSA lib mention inside a line\n"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(pc::without_alsa_lines(c.text), c.kept) << c.text;
}

}  // namespace
