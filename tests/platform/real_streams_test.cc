// The real standard streams and signal dispositions, on pipes and /dev/full in this process.
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/real_process.h"
#include "platform/real_standard_streams.h"
#include "support/child_process.h"

namespace linevet::platform {
namespace {

// Owns both ends and closes whichever number is not negative. A test that closes an end itself
// stores -1 in its place, or the destructor would close that number again, perhaps after something
// else had taken it.
struct Pipe {
  Pipe() {
    if (pipe2(fds, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
    // Only the read end is non-blocking. Drain can then return on an empty pipe whose write end is
    // still open, where a plain read would wait forever.
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
  }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  std::string Drain() const {
    std::string bytes;
    char buffer[1024];
    ssize_t n;
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
    return bytes;
  }
  int fds[2] = {-1, -1};
};

TEST(RealStandardStreamsTest, GathersOutputUntilAFullBufferWhenNotATerminal) {
  Pipe out;
  Pipe in;
  RealStandardStreams streams(in.fds[0], out.fds[1]);
  EXPECT_TRUE(streams.InputRedirected());
  EXPECT_TRUE(streams.OutputRedirected());
  EXPECT_TRUE(streams.Write("abc"));
  EXPECT_TRUE(streams.Write("\r\n"));
  EXPECT_EQ(out.Drain(), "");
  // Five bytes are already held, so kBufferSize - 6 more leave the buffer one short of full and
  // nothing comes out. The single "y" fills it, and everything goes out in order.
  EXPECT_TRUE(streams.Write(std::string(RealStandardStreams::kBufferSize - 6, 'x')));
  EXPECT_EQ(out.Drain(), "");
  EXPECT_TRUE(streams.Write("y"));
  EXPECT_EQ(out.Drain(), "abc\r\n" + std::string(RealStandardStreams::kBufferSize - 6, 'x') + "y");
  EXPECT_TRUE(streams.Write("\a"));
  EXPECT_TRUE(streams.Flush());
  EXPECT_EQ(out.Drain(), "\a");
}

TEST(RealStandardStreamsTest, AtATerminalALineEndWritesOut) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  termios modes{};
  tcgetattr(slave, &modes);
  // Raw mode turns off output processing, which could otherwise turn "\n" into "\r\n" and make the
  // master see "\r\r\n".
  cfmakeraw(&modes);
  tcsetattr(slave, TCSANOW, &modes);
  fcntl(master, F_SETFL, O_NONBLOCK);
  auto drain = [&] {
    std::string bytes;
    char buffer[1024];
    // Waits about 100 ms at most (50 tries, 2 ms apart) for the first bytes. Once some have
    // arrived, the next empty read ends the wait.
    for (int tries = 0; tries < 50; ++tries) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (!bytes.empty()) break;
      usleep(2000);
    }
    return bytes;
  };
  {
    Pipe in;
    RealStandardStreams streams(in.fds[0], slave);
    // The slave is a terminal but, opened with O_NOCTTY, not the controlling one. It therefore
    // counts as redirected, yet the line end below still writes out without a Flush.
    EXPECT_TRUE(streams.OutputRedirected()) << "not the controlling terminal";
    EXPECT_TRUE(streams.Write("abc"));
    EXPECT_TRUE(streams.Write("\r\n"));
    EXPECT_EQ(drain(), "abc\r\n");
  }
  close(slave);
  close(master);
}

TEST(RealStandardStreamsTest, ReadingFlushesAndStopsAtEachByte) {
  Pipe out;
  Pipe in;
  ASSERT_EQ(write(in.fds[1], "a\r\n", 3), 3);
  // With the only write end closed, the reader meets the end of input after three bytes instead of
  // waiting for more.
  close(in.fds[1]);
  in.fds[1] = -1;
  // Undoes the non-blocking mode set by Pipe, so the streams read from an ordinary blocking input.
  fcntl(in.fds[0], F_SETFL, 0);
  RealStandardStreams streams(in.fds[0], out.fds[1]);
  EXPECT_TRUE(streams.Write("prompt"));
  EXPECT_EQ(streams.ReadInputByte(), 'a');
  // "prompt" has no line end and does not fill the buffer, so only the read before this can have
  // pushed it out.
  EXPECT_EQ(out.Drain(), "prompt");
  EXPECT_EQ(streams.ReadInputByte(), '\r');
  EXPECT_EQ(streams.ReadInputByte(), '\n');
  EXPECT_EQ(streams.ReadInputByte(), StandardStreams::kEnd);
  EXPECT_EQ(streams.ReadInputByte(), StandardStreams::kEnd);
}

TEST(RealStandardStreamsTest, AFailedWriteStaysFailed) {
  // This device opens normally but fails each write with ENOSPC.
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  {
    RealStandardStreams streams(full, full);
    // Succeeds because the bytes are only gathered; the failure first shows at the Flush. After
    // that even one byte, which would fit in the buffer, is refused.
    EXPECT_TRUE(streams.Write("no line end yet"));
    EXPECT_FALSE(streams.Flush());
    EXPECT_FALSE(streams.Write("x"));
    EXPECT_FALSE(streams.Flush());
  }
  close(full);

  // A pipe nobody reads: EPIPE comes back as a failure once SIGPIPE is ignored, as the program
  // ignores it.
  signal(SIGPIPE, SIG_IGN);
  Pipe out;
  close(out.fds[0]);
  out.fds[0] = -1;
  RealStandardStreams streams(0, out.fds[1]);
  EXPECT_TRUE(streams.Write("line\r\n"));
  EXPECT_FALSE(streams.Flush());
  EXPECT_FALSE(streams.Write("line\r\n"));
}

// Started with standard streams closed: each closed number is held for the run, so nothing the
// program opens later takes it; a closed input is at its end and a closed output fails.
TEST(RealStandardStreamsTest, ClosedStandardDescriptorsStayClosedForTheRun) {
  for (std::string closed : {"0", "1", "2", "012"}) {
    // Runs in a child because closing 0 to 2 here would cut off the test runner itself. The
    // returned number becomes the exit status and names the step that failed, for example 11 when
    // descriptor 1 was left unheld.
    const testing::ProgramRun run = testing::RunInChild(
        [&] {
          for (char c : closed) close(c - '0');
          RealStandardStreams streams;
          for (int fd = 0; fd <= 2; ++fd) {
            if (fcntl(fd, F_GETFD) == -1) return 10 + fd;
          }
          // open takes the lowest free number, so a result of 0 to 2 means one was left free. A
          // failed open gives -1 and ends in the same branch.
          const int next = open("/dev/null", O_RDONLY);
          if (next <= 2) return 20;
          const bool input = closed.find('0') != std::string::npos;
          const bool output = closed.find('1') != std::string::npos;
          if (input &&
              (!streams.InputRedirected() || streams.ReadInputByte() != StandardStreams::kEnd)) {
            return 30;
          }
          if (output && (!streams.OutputRedirected() || streams.OutputIsTerminal() ||
                         !streams.Write("x") || streams.Flush() || streams.Write("y"))) {
            return 40;
          }
          return 0;
        },
        "standard streams with " + closed + " closed");
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)
        << closed << " closed: step " << WEXITSTATUS(run.status);
  }
}

// Uses plain write, which may be called while a signal is being handled; stdio may not. The length
// leaves out the terminating zero: 9 - 1 = 8 bytes.
void RecordRestore() {
  const char text[] = "restored";
  ssize_t ignored = write(2, text, sizeof text - 1);
  (void)ignored;
}

TEST(RealProcessDeathTest, TerminationRestoresThenDiesOfTheSignal) {
  for (int signal_number : {SIGTERM, SIGHUP}) {
    // The statement runs in a child process. _exit(0) is reached only if the signal did not kill
    // it, and the exit check then fails.
    EXPECT_EXIT(
        {
          RealProcess process;
          process.OnTerminationSignal(&RecordRestore);
          raise(signal_number);
          _exit(0);
        },
        ::testing::KilledBySignal(signal_number), "restored");
  }
}

TEST(RealProcessDeathTest, InterruptKeysAreIgnored) {
  // Each of these signals ends a process by default, so status 7 is reached only if all three are
  // ignored.
  EXPECT_EXIT(
      {
        RealProcess().IgnoreInterruptKeys();
        raise(SIGINT);
        raise(SIGQUIT);
        raise(SIGXFSZ);
        _exit(7);
      },
      ::testing::ExitedWithCode(7), "");
}

void DoNothing() {}

// nohup, and a shell starting a background job without job control, leave these ignored: the
// run must not put a handler of its own in their place.
TEST(RealProcessDeathTest, ASignalIgnoredAtStartStaysIgnored) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGTSTP}) {
    // Status 7 means the signal is still ignored after both registrations, 8 that something
    // replaced it. The empty error output shows that RecordRestore did not run either.
    EXPECT_EXIT(
        {
          signal(signal_number, SIG_IGN);
          RealProcess process;
          process.IgnoreInterruptKeys();
          process.OnTerminationSignal(&RecordRestore);
          process.OnJobControl(&DoNothing, &DoNothing);
          raise(signal_number);
          struct sigaction now {};
          sigaction(signal_number, nullptr, &now);
          _exit(now.sa_handler == SIG_IGN ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "^$");
  }
}

}  // namespace
}  // namespace linevet::platform
