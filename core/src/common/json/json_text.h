// A strict pull reader over JSON text: syntax, positions, nesting limit and the texts that describe a found value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json/value.h"
#include "common/result.h"

namespace korvel::json {

// The description of a value in an error text ("null", "integer `3`", "string \"a\"", "map", ...).
std::string describe(const Value& v);
std::string describe_string(std::string_view s);
// "{message} at line {L} column {C}" for a byte position in `text`.
std::string with_position(std::string_view text, std::string_view message, std::size_t pos);

// A whole JSON text (one value, whitespace around it) buffered as written, or the reader's error text.
Result<Value> parse_value(std::string_view text);

struct Number {
  enum class Kind : std::uint8_t { UInt, Int, Float } kind = Kind::UInt;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
};
std::string describe(const Number& n);

class Reader {
 public:
  explicit Reader(std::string_view text) : s_(text) {}

  // The first fault, with its position; once failed, every call keeps returning false.
  bool failed() const { return failed_; }
  std::string error_text() const { return with_position(s_, message_, fault_pos_); }
  bool fail(std::string message, std::size_t pos);

  std::size_t pos() const { return pos_; }
  // The text between two positions, as written.
  std::string_view slice(std::size_t from, std::size_t to) const { return s_.substr(from, to - from); }
  bool at_end() const { return pos_ >= s_.size(); }

  void skip_ws() {
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return;
      ++pos_;
    }
  }
  // Skips whitespace; at the end of the text fails with "EOF while parsing a value".
  bool value_start();
  // The byte at the cursor; only valid when not at the end.
  char peek() const { return s_[pos_]; }

  // Nesting: every list or object decoded (not skipped) takes one level.
  bool enter();  // cursor on the opening bracket; consumes it
  void leave() { ++depth_; }

  // Lists: after enter(); 1 = an element follows, 0 = the list ended (bracket consumed), -1 = fault.
  int list_first();
  int list_next();
  std::size_t surplus_pos() const { return pos_ + 1; }  // where a surplus element is reported
  // Objects: after enter(); reads the key and the colon. 1 = a member follows, 0 = ended, -1 = fault.
  int object_first(std::string& key);
  int object_next(std::string& key);
  std::size_t key_end() const { return key_end_; }

  // Values at the cursor (whitespace already skipped, not at the end).
  bool string(std::string* out);
  bool number(Number& out);
  bool skip_value();              // tests syntax only; never recurses and takes no nesting level
  bool buffer_value(Value& out);  // keeps the value as written
  // Fails with "invalid type: {found}, expected {expecting}", reading the offending value to describe it.
  bool fail_type(std::string_view expecting);
  bool fail_value(std::string_view found, std::string_view expecting, std::size_t pos);

  // After the top-level value: only whitespace may follow.
  bool finish();

 private:
  bool literal(std::string_view word);
  bool escape(std::string* out, std::size_t& i);
  bool hex4(std::size_t& i, unsigned& v);
  bool utf8(std::size_t& i);
  bool key(std::string& out);
  bool scalar_skip();
  // After a list element or object member: 1 = another follows (cursor on it), 0 = closed, -1 = fault.
  int after_element(char close, const char* eof, const char* separator);

  std::string_view s_;
  std::size_t pos_ = 0;
  int depth_ = 128;
  std::size_t key_end_ = 0;
  bool failed_ = false;
  std::string message_;
  std::size_t fault_pos_ = 0;
};

}  // namespace korvel::json
