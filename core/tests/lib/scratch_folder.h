// A test's own empty folder under /tmp, removed after it, with small helpers to read and write files there.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvel::testing {

class ScratchFolder : public ::testing::Test {
 protected:
  std::filesystem::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/korvel-files-XXXXXX";
    dir = ::mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::string p(const char* name) const { return (dir / name).string(); }
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void write(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }
  size_t entries() const { return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir), {})); }
};

}  // namespace korvel::testing
