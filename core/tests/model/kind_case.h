// Reading one feature's parameters through a whole document, for the kind and record tables.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/document.h"

namespace korvel::test {

// A feature {"id": "f", <params>} inside a one-feature document.
inline std::string doc_with(const std::string& params) { return R"({"features": [{"id": "f", )" + params + "}]}"; }

// Every fault of a feature's parameters is placed just after the feature's closing brace.
inline std::string at_feature_end(const std::string& message, const std::string& doc) {
  return message + " at line 1 column " + std::to_string(doc.size() - 2);
}

// One key of a record: a value that reads, the expecting text of its form, and whether it is required.
struct Key {
  const char* key;
  const char* good;
  const char* expecting;
  bool required;
};

// The members of every key with its good value, in order ("\"k\": v, ..."); `skip` leaves one key out,
// `skip_required` every required one.
inline std::string members(const std::vector<Key>& keys, const char* skip = nullptr, bool skip_required = false) {
  std::string out;
  for (const Key& k : keys) {
    if ((skip && std::string(skip) == k.key) || (skip_required && k.required)) continue;
    out += std::string(out.empty() ? "" : ", ") + "\"" + k.key + "\": " + k.good;
  }
  return out;
}

// The message of a failed read without its position, which must be `column` of line 1; "read" when it read.
template <class R>
std::string message_at(const R& r, std::size_t column) {
  if (r.ok()) return "read";
  const std::string tail = " at line 1 column " + std::to_string(column);
  const std::string& e = r.error();
  if (e.size() < tail.size() || e.compare(e.size() - tail.size(), tail.size(), tail) != 0) return "misplaced: " + e;
  return e.substr(0, e.size() - tail.size());
}

struct KindCase {
  const char* name;
  std::string params;                      // the feature's keys besides "id"
  const char* error;                       // message without position; null when it reads
  std::function<void(const Kind&)> check;  // the fields read
};

inline void run_kind_case(const KindCase& c) {
  const std::string doc = doc_with(c.params);
  auto r = document_from_json(doc);
  if (c.error) {
    ASSERT_FALSE(r.ok()) << "read parameters that should fail: " << c.params;
    EXPECT_EQ(r.error(), at_feature_end(c.error, doc));
  } else {
    ASSERT_TRUE(r.ok()) << r.error();
    ASSERT_EQ(r->features.size(), 1u);
    c.check(r->features[0].kind);
  }
}

template <class T>
const T& as(const Kind& k) {
  const T* p = std::get_if<T>(&k);
  if (!p) ADD_FAILURE() << "read as kind " << k.index();
  static const T empty{};
  return p ? *p : empty;
}

}  // namespace korvel::test
