// A large part file's save sent in pieces: the pieces kept in order, the whole written by the checked save that
// names the upload, and uploads that are never finished let go of.
#include "save_uploads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_host.h"
#include "file_stamp.h"
#include "json.h"
#include "scratch_folder.h"

namespace korvel {
namespace {

using testing::call;
using testing::FakeHost;
using Clock = SaveUploads::Clock;

// Tests SaveUploads first by itself, then through the host commands that use it. An upload goes
// from begin, which names it, through add, which takes pieces by index, to bytes, which gives them
// joined, and ends with end. The direct tests pass the time in, so the idle limit is reached
// without waiting. The UploadedSave tests send the same steps as JSON, where save_text_checked
// names the upload to write.
TEST(SaveUploads, PiecesAreJoinedInTheirOrderAndRefusedOutOfIt) {
  SaveUploads uploads;
  const auto t = Clock::now();
  auto a = uploads.begin(t);
  auto b = uploads.begin(t);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->size(), 32u);
  EXPECT_NE(*a, *b);
  EXPECT_TRUE(uploads.add(*a, 0, "{\"format\":", t).ok());
  EXPECT_TRUE(uploads.add(*b, 0, "other", t).ok());
  EXPECT_TRUE(uploads.add(*a, 1, "\"korvel\"}", t).ok());
  const struct {
    size_t index;
    const char* text;
  } wrong[] = {{0, "piece 0 came where piece 2 was due"},
               {1, "piece 1 came where piece 2 was due"},
               {3, "piece 3 came where piece 2 was due"}};
  // Pieces 0 and 1 are in, so 2 is due: a repeat and a gap are both refused. The joined text
  // checked next shows that no "x" was kept.
  for (const auto& w : wrong) {
    auto r = uploads.add(*a, w.index, "x", t);
    ASSERT_FALSE(r.ok()) << w.index;
    EXPECT_EQ(r.error(), w.text);
  }
  EXPECT_EQ(*uploads.bytes(*a, t), "{\"format\":\"korvel\"}");
  EXPECT_EQ(*uploads.bytes(*b, t), "other");
  // an empty piece is a piece
  EXPECT_TRUE(uploads.add(*a, 2, "", t).ok());
  // The empty piece used up index 2 though it added no bytes, so 3 is now due.
  EXPECT_TRUE(uploads.add(*a, 3, "!", t).ok());
  EXPECT_EQ(*uploads.bytes(*a, t), "{\"format\":\"korvel\"}!");
  uploads.end(*a);
  // Ending an upload that is already gone does no harm.
  uploads.end(*a);
  EXPECT_EQ(uploads.bytes(*a, t), nullptr);
  EXPECT_EQ(uploads.add(*a, 4, "x", t).error(), "no such upload; the save must begin again");
  EXPECT_EQ(uploads.add("", 0, "x", t).error(), "no such upload; the save must begin again");
  // Only the second upload is left; the failed adds opened nothing.
  EXPECT_EQ(uploads.open(), 1u);
}

TEST(SaveUploads, AFileLargerThanADocumentCanBeIsRefusedAndLetGo) {
  // The limit here is 10 bytes: two pieces of 5 fill it exactly and are accepted, and the eleventh
  // byte is refused.
  SaveUploads uploads(10);
  auto a = uploads.begin();
  ASSERT_TRUE(a.ok());
  EXPECT_TRUE(uploads.add(*a, 0, "12345", Clock::now()).ok());
  EXPECT_TRUE(uploads.add(*a, 1, "67890", Clock::now()).ok());
  auto over = uploads.add(*a, 2, "1", Clock::now());
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), "the part file is larger than the 512 MB a document can be");
  // Going over the limit drops the whole upload, not just the last piece.
  EXPECT_EQ(uploads.bytes(*a), nullptr);
}

TEST(SaveUploads, AnUploadLeftIdleIsDroppedAndOnlySoManyAreOpenAtOnce) {
  SaveUploads uploads;
  const auto t = Clock::now();
  auto idle = uploads.begin(t);
  auto busy = uploads.begin(t);
  ASSERT_TRUE(idle.ok() && busy.ok());
  // touched, the busy one lives on
  EXPECT_TRUE(uploads.add(*busy, 0, "a", t + SaveUploads::kIdleLimit - std::chrono::seconds(1)).ok());
  // Touched one second before the limit, the busy upload has been idle for only two seconds here,
  // while the other has been idle since t, one second past the limit.
  EXPECT_NE(uploads.bytes(*busy, t + SaveUploads::kIdleLimit + std::chrono::seconds(1)), nullptr);
  EXPECT_EQ(uploads.bytes(*idle, t + SaveUploads::kIdleLimit + std::chrono::seconds(1)), nullptr);
  // The expired upload no longer counts as open, so it doesn't use up one of the kMostAtOnce
  // places.
  EXPECT_EQ(uploads.open(), 1u);

  std::vector<std::string> names;
  while (uploads.open() < SaveUploads::kMostAtOnce) names.push_back(*uploads.begin(t));
  auto refused = uploads.begin(t);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "too many saves at once; wait for one to finish");
  // Ending one upload frees its place at once, so the next begin succeeds.
  uploads.end(names.front());
  EXPECT_TRUE(uploads.begin(t).ok());
}

// A save writing the bytes it was handed keeps them as they were, whatever comes after.
TEST(SaveUploads, BytesHandedToASaveDoNotChangeUnderIt) {
  SaveUploads uploads;
  auto a = *uploads.begin();
  ASSERT_TRUE(uploads.add(a, 0, "first", Clock::now()).ok());
  auto held = uploads.bytes(a);
  ASSERT_TRUE(uploads.add(a, 1, " second", Clock::now()).ok());
  // What bytes returned before the second piece still reads as it did then; a fresh call is needed
  // to see both.
  EXPECT_EQ(*held, "first");
  EXPECT_EQ(*uploads.bytes(a), "first second");
}

// Builds the JSON arguments for the upload commands and runs them against the fixture's host, with
// files kept in the scratch folder.
class UploadedSave : public testing::ScratchFolder {
 protected:
  FakeHost host;
  // A command the host doesn't know becomes an error reply, so the checks on kind and body report
  // it instead of reading an empty result.
  Reply run(const std::string& command, const std::string& args) {
    auto r = call(host, command, args);
    return r ? *r : Reply::error("command not found");
  }
  std::string begin() {
    auto r = run("save_upload_begin", "{}");
    EXPECT_EQ(r.kind, Reply::Kind::Json) << r.body;
    // The reply is a JSON string; parsing takes off its quotes to leave the bare upload name.
    return json::parse_value(r.body)->s;
  }
  Reply piece(const std::string& upload, int index, const std::string& text) {
    return run("save_upload_piece", R"({"upload":)" + json_quote(upload) + R"(,"index":)" + std::to_string(index) +
                                        R"(,"text":)" + json_quote(text) + "}");
  }
};

// The file written is the pieces joined, byte for byte, UTF-8 and JSON escapes included; a save that finds
// another version keeps the upload for the second try the user agrees to, and a written one lets it go.
TEST_F(UploadedSave, TheCheckedSaveWritesThePiecesJoinedAndKeepsThemUntilWritten) {
  const std::string path = p("scan.korvel");
  // The first piece holds characters outside ASCII and backslashes of its own, which json_quote
  // escapes once more for the trip and the command must undo exactly once.
  const std::vector<std::string> pieces = {"{\"name\":\"é \\\"q\\\" 😀\",\"positions\":\"", std::string(70000, 'A'),
                                           "QUJD\"}"};
  const std::string upload = begin();
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(piece(upload, int(i), pieces[i]).body, "null");
  std::string whole;
  for (const auto& x : pieces) whole += x;

  write(path, "another program's version");
  // The object is left open so that each save below can add its own expect value and the closing
  // brace.
  const std::string args = R"({"path":)" + json_quote(path) + R"(,"upload":)" + json_quote(upload);
  // The empty expect doesn't match the stamp of the file already there, so nothing is written and
  // the reply carries the stamp that was found.
  auto kept = run("save_text_checked", args + R"(,"expect":""})");
  EXPECT_EQ(kept.body, R"({"written":false,"found":)" + json_quote(**file_stamp(path)) + "}");
  EXPECT_EQ(read(path), "another program's version");
  // Saves again with the stamp now on disk and without sending the pieces a second time.
  auto again = run("save_text_checked", args + R"(,"expect":)" + json_quote(**file_stamp(path)) + "}");
  // The stamp is read here after the save, so it is that of the newly written file.
  EXPECT_EQ(again.body, R"({"written":true,"stamp":)" + json_quote(**file_stamp(path)) + "}");
  EXPECT_EQ(read(path), whole);
  // written, the upload is gone; its end is a no-op
  auto gone = run("save_text_checked", args + R"(,"expect":null})");
  EXPECT_EQ(gone.kind, Reply::Kind::Error);
  EXPECT_EQ(gone.body, "no such upload; the save must begin again");
  EXPECT_EQ(run("save_upload_end", R"({"upload":)" + json_quote(upload) + "}").body, "null");
}

TEST_F(UploadedSave, ArgumentsThatCannotBeMetAreRefused) {
  // Already quoted, so it goes into the argument strings below as it is.
  const std::string path = json_quote(p("a.korvel"));
  const std::string upload = begin();
  // Leaves piece 1 due, which the last row's message and the final piece depend on.
  ASSERT_EQ(piece(upload, 0, "{}").body, "null");
  const struct {
    std::string command;
    std::string args;
    const char* text;
  } cases[] = {
      {"save_text_checked", R"({"path":)" + path + R"(,"text":"{}","upload":)" + json_quote(upload) + "}",
       "give the text or an upload, not both"},
      {"save_text_checked", R"({"path":)" + path + R"(,"upload":"0123"})", "no such upload; the save must begin again"},
      {"save_upload_piece", R"({"upload":)" + json_quote(upload) + R"(,"index":1.5,"text":"x"})",
       "index must be a whole number from 0"},
      {"save_upload_piece", R"({"upload":)" + json_quote(upload) + R"(,"index":-1,"text":"x"})",
       "index must be a whole number from 0"},
      {"save_upload_piece", R"({"upload":)" + json_quote(upload) + R"(,"index":0,"text":"x"})",
       "piece 0 came where piece 1 was due"},
  };
  for (const auto& c : cases) {
    auto r = run(c.command, c.args);
    EXPECT_EQ(r.kind, Reply::Kind::Error) << c.args;
    EXPECT_EQ(r.body, c.text) << c.args;
  }
  EXPECT_FALSE(std::filesystem::exists(p("a.korvel")));
  // the upload took none of the refused pieces
  EXPECT_EQ(piece(upload, 1, "!").body, "null");
  EXPECT_EQ(run("save_text_checked", R"({"path":)" + path + R"(,"upload":)" + json_quote(upload) + "}").kind,
            Reply::Kind::Json);
  EXPECT_EQ(read(p("a.korvel")), "{}!");
}

}  // namespace
}  // namespace korvel
