#include "common/channel_table.h"

#include <utility>

namespace linevet {

void ChannelTable::Bind(int number, std::unique_ptr<Channel> channel) {
  slots_[number] = std::move(channel);
  if (number > highest_bound_) highest_bound_ = number;
}

void ChannelTable::Close(int number) {
  if (!ValidNumber(number)) return;
  std::unique_ptr<Channel> channel = std::move(slots_[number]);
  if (channel) channel->Close();
}

void ChannelTable::CloseAll() {
  for (int number = kFirst; number <= kLast; ++number) Close(number);
}

bool ChannelTable::HoldsFile(const FileIdentity& identity, bool output_only) const {
  for (int number = kFirst; number <= highest_bound_; ++number) {
    const std::unique_ptr<Channel>& channel = slots_[number];
    if (!channel || (output_only && !channel->IsOutput())) continue;
    if (auto held = channel->Identity(); held && *held == identity) return true;
  }
  return false;
}

}  // namespace linevet
