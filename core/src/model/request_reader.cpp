// The readers of the assembly request and of drawing view requests, straight from the text.
#include "model/direct.h"
#include "model/requests.h"

namespace korvel {
namespace {

using json::Reader;

bool read_vec3(Reader& r, Vec3& v) { return json::read_array(r, v); }

// The statement of each entry sees the reader as `r` and the record being filled as `rec`; a new
// field needs its entry here to be read.
const json::DirectField<SectionReq> kSectionReq[] = {
    DIRECT(SectionReq, origin, true, return read_vec3(r, rec.origin);),
};

bool read_section_req(Reader& r, SectionReq& s) { return json::read_direct(r, s, "SectionReq", kSectionReq); }

// `section` lands in an optional, so a view without a cut stays apart from one cut through the
// origin, whose SectionReq is all zeros too.
const json::DirectField<ViewReq> kViewReq[] = {
    DIRECT(ViewReq, dir, true, return read_vec3(r, rec.dir);),
    DIRECT(ViewReq, x, true, return read_vec3(r, rec.x);),
    DIRECT(ViewReq, section, false, return json::read_optional(r, rec.section, read_section_req);),
};

bool read_view_req(Reader& r, ViewReq& v) { return json::read_direct(r, v, "ViewReq", kViewReq); }

// `doc` is taken as text alone, so a mistake inside that inner JSON does not show up here. A
// colour is an optional per body and an empty one holds its place: in [red, none, blue], blue
// still belongs to body 2.
const json::DirectField<Part> kPart[] = {
    DIRECT(Part, doc, true, return json::read_text(r, rec.doc);),
    DIRECT(Part, name, false, return json::read_text(r, rec.name);),
    DIRECT(Part, names, false, return json::read_list(r, rec.names, json::read_text);),
    DIRECT(
        Part, colors, false,
        return json::read_list(
            r, rec.colors, [](Reader& rr, std::optional<Vec3>& c) { return json::read_optional(rr, c, read_vec3); });),
};

bool read_part(Reader& r, Part& p) { return json::read_direct(r, p, "Part", kPart); }

// `m` is row-major, so the translation sits at indices 3, 7 and 11.
const json::DirectField<Inst> kInst[] = {
    DIRECT(Inst, part, true, return json::read_index(r, rec.part);),
    DIRECT(Inst, name, false, return json::read_text(r, rec.name);),
    DIRECT(Inst, m, true, return json::read_array(r, rec.m);),
};

bool read_inst(Reader& r, Inst& i) { return json::read_direct(r, i, "Inst", kInst); }

const json::DirectField<Req> kReq[] = {
    DIRECT(Req, parts, true, return json::read_list(r, rec.parts, read_part);),
    DIRECT(Req, insts, true, return json::read_list(r, rec.insts, read_inst);),
    DIRECT(Req, name, false, return json::read_text(r, rec.name);),
    DIRECT(Req, path, false, return json::read_text(r, rec.path);),
    DIRECT(Req, views, false, return json::read_list(r, rec.views, read_view_req);),
};

}  // namespace

// `finish` runs only once the record has been read, so the error text belongs to the step that
// failed first. A half-filled `req` is dropped on failure.
Result<Req> assembly_request_from_json(std::string_view text) {
  Reader r(text);
  Req req;
  if (json::read_direct(r, req, "Req", kReq) && r.finish()) return req;
  return fail(r.error_text());
}

// The top-level value is a list here, so `value_start` is called by hand before `read_list`; the
// record reader above goes straight to `read_direct`.
Result<std::vector<ViewReq>> view_reqs_from_json(std::string_view text) {
  Reader r(text);
  std::vector<ViewReq> views;
  if (r.value_start() && json::read_list(r, views, read_view_req) && r.finish()) return views;
  return fail(r.error_text());
}

}  // namespace korvel
