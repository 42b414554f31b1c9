// The lines a patch is made of are the lines the comparison reads, byte for byte, whatever the
// file's mix of line ends, NULs and end marks.
#include "report/physical_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/channel_table.h"
#include "compare/text_files.h"
#include "names/name_lookup.h"
#include "support/in_memory_file_system.h"

namespace linevet::report {
namespace {

using testing::InMemoryFileSystem;

std::vector<std::string> AsTheComparisonReads(InMemoryFileSystem& disk) {
  names::NameLookup names(disk);
  ChannelTable channels;
  compare::TextFiles text(disk, names, channels);
  text.OpenInput("F.PRG", 1);
  std::vector<std::string> lines;
  reading::InputChannel& reader = text.Reader(1);
  while (!reader.AtEnd()) lines.emplace_back(reader.NextLine());
  text.CloseChannels({1});
  return lines;
}

TEST(LineStream, FindsTheLinesTheComparisonReads) {
  std::mt19937 random(36);
  const std::string alphabet = "ab *\r\n\r\n\r\n\r\n";
  for (int round = 0; round < 300; ++round) {
    // Across the reads of 64 KiB, now and then.
    const std::size_t size = round % 10 == 0 ? 70000 + random() % 140000 : random() % 300;
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
      const auto roll = random() % 1000;
      bytes.push_back(roll == 0 ? '\x1A' : roll < 4 ? '\0' : alphabet[roll % alphabet.size()]);
    }
    InMemoryFileSystem disk;
    disk.AddFile("/c/F.PRG", bytes);
    const std::vector<std::string> expected = AsTheComparisonReads(disk);

    LineStream stream(disk);
    ASSERT_FALSE(stream.Open("F.PRG").Failed());
    std::vector<std::string> found;
    PhysicalLine line;
    while (stream.Next(line)) {
      std::string content(stream.Bytes(line.begin, line.content));
      std::erase(content, '\0');
      found.push_back(content);
      EXPECT_EQ(line.flaws & kNulByte,
                stream.Bytes(line.begin, line.content).find('\0') != std::string_view::npos
                    ? kNulByte
                    : 0);
    }
    EXPECT_FALSE(stream.Error().Failed());
    ASSERT_EQ(found, expected) << "round " << round;
    EXPECT_EQ(stream.LinesRead(), static_cast<std::int64_t>(expected.size()));
  }
}

}  // namespace
}  // namespace linevet::report
