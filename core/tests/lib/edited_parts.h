// Numbers and points as the tables of edited parts write them, and what those tables read off a rebuild bundle: the
// features whose picks carry stored names, the failures, every body's measures and every work feature's placement; and
// how a part differs from the one picked fresh.
#pragma once

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/json/json_text.h"
#include "json.h"
#include "kernel_worker.h"
#include "worker_rebuild.h"

namespace korvel::testing {

// A number as a document holds it, to the last digit; a point of three.
inline std::string num(double v) {
  std::ostringstream o;
  o.precision(17);
  o << v;
  return o.str();
}
inline std::string vec(double x, double y, double z) { return "[" + num(x) + "," + num(y) + "," + num(z) + "]"; }

// The features whose picks carry stored names: the picking features of an edit.
inline std::vector<std::string> picking_features(const std::string& doc) {
  std::vector<std::string> out;
  auto v = json::parse_value(doc);
  if (!v.ok()) return out;
  for (const Value& f : member(*v, "features")->items)
    for (const char* key : {"edges", "faces", "edge"}) {
      const Value* picks = member(f, key);
      if (picks == nullptr) continue;
      const std::vector<Value> list = picks->type == Value::Type::Array ? picks->items : std::vector<Value>{*picks};
      if (std::any_of(list.begin(), list.end(), [](const Value& p) { return member(p, "name") != nullptr; }))
        out.push_back(member(f, "id")->s);
    }
  return out;
}

struct BodyMeasures {
  double volume = 0, area = 0;
  std::vector<double> cog;
};
struct BuiltPart {
  std::vector<std::pair<std::string, std::string>> failed;  // id, error
  std::vector<BodyMeasures> bodies;
  std::vector<std::pair<std::string, std::vector<double>>> refs;  // a work feature's id, its refs' numbers
};

inline BuiltPart summary_of(const std::string& bundle) {
  BuiltPart out;
  auto header = json::parse_value(bundle_summary(bundle));
  EXPECT_TRUE(header.ok());
  if (!header.ok()) return out;
  for (const Value& s : member(*header, "features")->items) {
    if (!member(s, "ok")->b) out.failed.emplace_back(member(s, "id")->s, member(s, "error")->s);
    if (const Value* refs = member(s, "refs"); refs != nullptr && refs->type == Value::Type::Array) {
      std::vector<double> numbers;
      for (const Value& r : refs->items)
        for (const Value& n : r.items) numbers.push_back(n.number());
      out.refs.emplace_back(member(s, "id")->s, std::move(numbers));
    }
  }
  for (const Value& b : member(*header, "bodies")->items) {
    BodyMeasures body{member(b, "volume")->number(), member(b, "area")->number(), {}};
    for (const Value& c : member(b, "cog")->items) body.cog.push_back(c.number());
    out.bodies.push_back(std::move(body));
  }
  return out;
}

inline std::string rebuilt(KernelWorker& worker, const std::string& doc) {
  const Reply r = rebuild_in(worker, doc);
  EXPECT_EQ(r.kind, Reply::Kind::Bytes) << r.body;
  return r.body;
}

// How a part differs from the one picked fresh: volume and area to a millionth, the centre of mass to `cog_within` mm,
// every work feature's placement to 1e-4; empty when it does not.
inline std::string difference(const BuiltPart& got, const BuiltPart& want, double cog_within) {
  if (got.bodies.size() != want.bodies.size())
    return std::to_string(got.bodies.size()) + " bodies instead of " + std::to_string(want.bodies.size());
  const auto relative = [](double g, double w) { return std::abs(g - w) <= 1e-6 * std::max(1.0, std::abs(w)); };
  std::ostringstream o;
  o.precision(12);
  for (std::size_t i = 0; i < want.bodies.size(); ++i) {
    const BodyMeasures &g = got.bodies[i], &w = want.bodies[i];
    if (!relative(g.volume, w.volume))
      o << "body " << i << ": volume " << g.volume << " instead of " << w.volume << "; ";
    if (!relative(g.area, w.area)) o << "body " << i << ": area " << g.area << " instead of " << w.area << "; ";
    for (std::size_t k = 0; k < 3; ++k)
      if (std::abs(g.cog.at(k) - w.cog.at(k)) > cog_within)
        o << "body " << i << ": centre of mass " << k << " " << g.cog[k] << " instead of " << w.cog[k] << "; ";
  }
  if (got.refs.size() != want.refs.size()) o << got.refs.size() << " placed work features of " << want.refs.size();
  for (std::size_t i = 0; i < std::min(got.refs.size(), want.refs.size()); ++i) {
    const auto &g = got.refs[i].second, &w = want.refs[i].second;
    bool same = g.size() == w.size();
    for (std::size_t k = 0; same && k < g.size(); ++k) same = std::abs(g[k] - w[k]) <= 1e-4;
    if (!same) o << got.refs[i].first << " placed otherwise; ";
  }
  return o.str();
}

}  // namespace korvel::testing
