// Every document the front end's model writes (npm run fixtures) must read as a kernel document.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/document.h"

namespace fs = std::filesystem;

namespace {

const fs::path kDir = KORVEL_FRONTEND_DOCUMENTS;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<std::string> json_files() {
  std::vector<std::string> out;
  if (fs::is_directory(kDir)) {
    for (const auto& e : fs::directory_iterator(kDir)) {
      if (e.path().extension() == ".json") out.push_back(e.path().filename().string());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// One test over the folder, so a file added by npm run fixtures is read without re-running discovery.
TEST(FrontendDocuments, EveryJsonFileReadsAsAKernelDocument) {
  const auto files = json_files();
  ASSERT_FALSE(files.empty()) << kDir;
  for (const auto& name : files) {
    const auto doc = korvel::document_from_json(read_file(kDir / name));
    EXPECT_TRUE(doc.ok()) << name << ": " << (doc.ok() ? "" : doc.error());
  }
}

TEST(FrontendDocuments, TheFolderHoldsThePartFilesTheModelWrites) {
  const auto files = json_files();
  for (const char* name : {"new-part.json", "every-kind.json", "every-kind.kernel.json", "default-drafts.kernel.json",
                           "older-release.json", "older-release-saved.json", "older-release-rebuilt.json"}) {
    EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
  }
}

TEST(FrontendDocuments, EveryKindArrivesInTheKindOrder) {
  for (const char* name : {"every-kind.json", "every-kind.kernel.json"}) {
    const auto doc = korvel::document_from_json(read_file(kDir / name));
    ASSERT_TRUE(doc.ok()) << doc.error();
    ASSERT_EQ(doc->features.size(), 40u) << name;
    for (std::size_t i = 0; i < doc->features.size(); ++i) EXPECT_EQ(doc->features[i].kind.index(), i) << name;
  }
}

TEST(FrontendDocuments, TheKernelDocumentCarriesTheMeshOfMeshToSolid) {
  const auto doc = korvel::document_from_json(read_file(kDir / "every-kind.kernel.json"));
  ASSERT_TRUE(doc.ok()) << doc.error();
  ASSERT_EQ(doc->meshes.size(), 1u);
  EXPECT_EQ(doc->meshes[0].id, "m1");
  EXPECT_EQ(doc->meshes[0].positions.size(), 12u);
  EXPECT_EQ(doc->meshes[0].indices, (std::vector<std::uint32_t>{0, 2, 1, 0, 1, 3, 1, 2, 3, 0, 3, 2}));
}

// A part file with mesh bodies holds their arrays as Base64 text: a derive of it fails to read.
TEST(FrontendDocuments, APartFileWithMeshBodiesDoesNotDerive) {
  const auto doc = korvel::document_from_json(read_file(kDir / "scan-part.korvel"));
  ASSERT_FALSE(doc.ok());
  EXPECT_NE(doc.error().find("expected a sequence"), std::string::npos) << doc.error();
}

}  // namespace
