// The reading stages as ItemDecoder assembles them, on archives the engine makes in memory:
// whole items and windows of them, damage, a local header that is not there, and the
// password asked of the events.
#include "archive/data/read/item_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "archive/archive_error.h"
#include "archive/directory/dir_manager.h"
#include "archive/zip_archiver.h"
#include "platform/memory_stream.h"

namespace qm::archive::testing {
namespace {

using platform::MemoryStream;

struct ScriptedEvents final : ItemDataEvents {
  bool Progress(std::int64_t, std::int64_t) override { return true; }
  bool DiskFull() override { return false; }
  bool AskPassword(std::string& password) override {
    ++asked;
    if (!answer) return false;
    password = *answer;
    return true;
  }
  std::optional<std::string> answer;
  int asked = 0;
};

std::string Text(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; text.size() < size; ++i) text += "line " + std::to_string(i) + "\n";
  text.resize(size);
  return text;
}

// An archive of one item made by the engine, and the item's directory entry.
struct OneItemArchive {
  OneItemArchive(const std::string& data, std::uint8_t mode, const std::string& password = {}) {
    ZipArchiver writer;
    writer.SetCompressionMode(mode);
    writer.SetPassword(password);
    writer.SetEncryptionMethod(CryptoAlgorithm::caAES_256);
    writer.OpenArchive(archive, true);
    writer.AddFromBuffer(u"item.txt", data.data(), static_cast<std::int32_t>(data.size()), 0x20, 0);
    item = writer.DMHandle()->CDir.GetItem(0);
    directory_offset = writer.DMHandle()->CentralDirOffset();
    writer.CloseArchive();
  }

  // Decodes the item (a window of it when `count` is above 0) with `password` into `out`.
  bool Decode(MemoryStream& out, ScriptedEvents& events, const std::string& password = {},
              std::int64_t start = 0, std::int32_t count = 0) {
    archive.SetPosition(static_cast<std::int64_t>(item.LocalHeaderOffset()));
    ItemDecoder decoder(DecodeSettings{.directory_offset = directory_offset, .password = password},
                        events);
    return decoder.Decode(archive, out, start, count, item);
  }

  MemoryStream archive;
  DirItem item;
  std::int64_t directory_offset = 0;
};

std::string Contents(const MemoryStream& stream) {
  return {stream.Data().begin(), stream.Data().end()};
}

TEST(ItemDecoder, WholeItemsAndWindowsOfThem) {
  const std::string data = Text(300000);
  for (const std::uint8_t mode : {0, 1, 9}) {
    SCOPED_TRACE(int(mode));
    OneItemArchive zip(data, mode);
    ScriptedEvents events;
    MemoryStream whole;
    EXPECT_TRUE(zip.Decode(whole, events));
    EXPECT_EQ(Contents(whole), data);

    MemoryStream window;
    EXPECT_TRUE(zip.Decode(window, events, {}, 123456, 1000));
    const std::string got = Contents(window);
    ASSERT_GE(got.size(), 1000u);
    // The window starts at the stream's position the decoder leaves.
    EXPECT_EQ(got.substr(static_cast<std::size_t>(window.Position()), 1000),
              data.substr(123456, 1000));
  }
}

TEST(ItemDecoder, DamagedDataIsFalseAndAMissingHeaderAnError) {
  const std::string data = Text(50000);
  for (const std::uint8_t mode : {0, 6}) {
    SCOPED_TRACE(int(mode));
    OneItemArchive zip(data, mode);
    // A byte in the middle of the item's data.
    const auto middle = static_cast<std::size_t>(zip.item.LocalHeaderOffset()) + 30 + 8 +
                        static_cast<std::size_t>(zip.item.CompressedSize() / 2);
    zip.archive.Data()[middle] ^= 0x55;
    ScriptedEvents events;
    MemoryStream out;
    EXPECT_FALSE(zip.Decode(out, events));

    // An offset that leads into other bytes is never decoded from there.
    OneItemArchive moved(data, mode);
    moved.item.CentralDir.relOffsetLH += 1;
    EXPECT_THROW(moved.Decode(out, events), ArchiveError);
  }
}

TEST(ItemDecoder, AWrongPasswordAsksTheEventsAndASkipIsFalse) {
  const std::string data = Text(20000);
  OneItemArchive zip(data, 6, "right");
  {
    ScriptedEvents events;
    events.answer = "right";
    MemoryStream out;
    EXPECT_TRUE(zip.Decode(out, events, "wrong"));
    EXPECT_EQ(events.asked, 1);
    EXPECT_EQ(Contents(out), data);
  }
  ScriptedEvents skipping;
  MemoryStream out;
  EXPECT_FALSE(zip.Decode(out, skipping, "wrong"));
  EXPECT_EQ(skipping.asked, 1);
  EXPECT_TRUE(out.Data().empty());
}

}  // namespace
}  // namespace qm::archive::testing
