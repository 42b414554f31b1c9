/*
 * Checks how a channel table closes its channels, refuses numbers and recognises open files, using
 * fake channels that log their id in a vector shared with the test. The vector is declared before
 * the table so that it outlives the channels referring to it.
 */
#include "common/channel_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/run_time_error.h"

namespace linevet {
namespace {

class FakeChannel : public Channel {
 public:
  FakeChannel(std::vector<int>& closed, int id, bool output, bool fail)
      : closed_(closed), id_(id), output_(output), fail_(fail) {}
  bool IsOutput() const override { return output_; }
  std::optional<FileIdentity> Identity() const override { return FileIdentity{1, 100u + id_}; }
  void Close() override {
    // Logged before the failure is raised, so a close that fails still counts as run.
    closed_.push_back(id_);
    if (fail_) Raise(kDiskFull);
  }

 private:
  std::vector<int>& closed_;
  int id_;
  bool output_;
  bool fail_;
};

TEST(ChannelTableTest, CloseAllReleasesEachChannelBeforeItsCloseRuns) {
  std::vector<int> closed;
  ChannelTable table;
  table.Bind(1, std::make_unique<FakeChannel>(closed, 1, false, false));
  // Bound out of order, and the failing one has the highest number: the log 1, 2, 3 shows that
  // closing follows the numbers.
  table.Bind(3, std::make_unique<FakeChannel>(closed, 3, true, true));
  table.Bind(2, std::make_unique<FakeChannel>(closed, 2, false, false));

  EXPECT_THROW(table.CloseAll(), RunTimeError);
  EXPECT_EQ(closed, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(table.IsBound(3));  // the failing channel is already free
  table.CloseAll();                // so the second pass finds nothing
  EXPECT_EQ(closed.size(), 3u);
}

TEST(ChannelTableTest, NumbersAndFileIdentity) {
  std::vector<int> closed;
  ChannelTable table;
  EXPECT_FALSE(ChannelTable::ValidNumber(0));
  EXPECT_FALSE(ChannelTable::ValidNumber(256));
  EXPECT_EQ(table.Get(0), nullptr);
  EXPECT_EQ(table.Get(256), nullptr);
  table.Close(7);  // a free channel closes silently

  table.Bind(1, std::make_unique<FakeChannel>(closed, 1, false, false));
  table.Bind(3, std::make_unique<FakeChannel>(closed, 3, true, false));
  EXPECT_TRUE(table.HoldsFile({1, 101}, false));
  // With true only output channels count, and channel 1 is an input. The last check differs in the
  // identity's first field alone.
  EXPECT_FALSE(table.HoldsFile({1, 101}, true));
  EXPECT_TRUE(table.HoldsFile({1, 103}, true));
  EXPECT_FALSE(table.HoldsFile({2, 103}, false));
}

}  // namespace
}  // namespace linevet
