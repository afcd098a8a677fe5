// Handles, their release, the per-thread error text and the core's side of the contract.
#include <gtest/gtest.h>

#include <Standard_ConstructionError.hxx>
#include <Standard_DomainError.hxx>
#include <TopoDS_Shape.hxx>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <thread>
#include <vector>

#include "kernel/naming/registry.h"
#include "kernel/occt.h"
#include "kernel/runtime/guard.h"
#include "kernel_test.h"
#include "occt/kernel_error.h"
#include "occt/shape_handle.h"

namespace korvel {
namespace {

using testing::KernelTest;

// Drives the kernel's integer-handle entries and checks what they leave behind in two pieces of
// shared state: the registry of live shapes and the calling thread's error text. Most tests store
// a small cylinder, copy or release its id, and then read back the id, the registry count or the
// text. Raw ids have to be released by hand, whereas a ShapeHandle releases its own when it goes
// out of scope. Since the registry is shared, counts are compared with a value read at the start
// of the test, not with a fixed number. The last tests cover the guard that turns exceptions into
// failure values, and the text and path helpers.
const double kOrigin[3] = {0, 0, 0};
const double kUp[3] = {0, 0, 1};

// Returns a bare id that nothing owns, so the caller must release it or adopt it into a
// ShapeHandle. Radius 2 and height 5 give the volume of pi * 4 * 5 expected further down.
int raw_cylinder() { return occt_make_cylinder(kOrigin, kUp, 2.0, 5.0); }

TEST_F(KernelTest, HandlesGrowByOneAndAreNeverReused) {
  int a = raw_cylinder();
  ASSERT_GT(a, 0);
  int b = occt_copy_handle(a);
  // Exact only because no other thread stores a shape between the two calls.
  EXPECT_EQ(b, a + 1);
  occt_release(a);
  occt_release(b);
  int c = raw_cylinder();
  EXPECT_EQ(c, b + 1) << "a released id must never come back";
  occt_release(c);
}

TEST_F(KernelTest, ReleaseOfUnknownIdsIsIgnoredAndKeepsTheErrorText) {
  int a = raw_cylinder();
  EXPECT_EQ(occt_copy_handle(0), 0);  // leaves "invalid shape handle"
  std::string before = error_text();
  occt_release(a);
  // Covers the zero id, an id that was already released, the same one again, and a number far
  // above those handed out here.
  for (int id : {0, a, a, 0x7fffff00}) occt_release(id);
  EXPECT_EQ(error_text(), before);
}

TEST_F(KernelTest, CopyOfUnknownHandleFailsWithText) {
  int a = raw_cylinder();
  occt_release(a);
  EXPECT_EQ(occt_copy_handle(a), 0);
  EXPECT_EQ(error_text(), "invalid shape handle");
}

TEST_F(KernelTest, CopySurvivesReleaseOfTheOriginal) {
  int a = raw_cylinder();
  int b = occt_copy_handle(a);
  occt_release(a);
  double out[5];
  ASSERT_EQ(occt_mass_properties(b, out), 1);
  // Pi times radius squared times height, about 62.83; the volume is the first element.
  EXPECT_NEAR(out[0], std::numbers::pi * 4 * 5, 1e-6);
  occt_release(b);
}

TEST_F(KernelTest, ErrorTextIsPerThreadAndBelongsToTheLastCall) {
  std::string fresh = "unset";
  // Joining before the check makes the write to the captured string visible here. A new thread is
  // needed because this one may already have failed a call.
  std::thread([&] { fresh = occt_last_error(); }).join();
  EXPECT_EQ(fresh, "") << "a thread without failures reads an empty text";

  EXPECT_EQ(occt_copy_handle(0), 0);
  int a = raw_cylinder();
  EXPECT_EQ(error_text(), "") << "a success after a failure must not hand on the failure's text";
  EXPECT_EQ(occt_copy_handle(0), 0);
  std::thread([] {
    const double zero[3] = {0, 0, 0};
    // The zero axis direction makes this fail for a reason other than a bad handle, so the two
    // threads end up holding different texts and a leak would show.
    EXPECT_EQ(occt_make_cylinder(zero, zero, 1, 1), 0);
    EXPECT_NE(std::string(occt_last_error()), "invalid shape handle");
  }).join();
  EXPECT_EQ(error_text(), "invalid shape handle") << "another thread's failure leaked into this one";
  occt_release(a);
}

TEST_F(KernelTest, CoreReportsKernelErrorWhenTheThreadHasNoText) {
  std::string text;
  // An empty text is replaced by a general one, so a caller that reports a failure has something
  // to show.
  std::thread([&] { text = last_kernel_error(); }).join();
  EXPECT_EQ(text, "kernel error");
}

TEST_F(KernelTest, OwnerReleasesExactlyOnce) {
  int before = occt_registry_count();
  {
    auto h = adopt_handle(raw_cylinder());
    ASSERT_TRUE(h.ok());
    EXPECT_EQ(occt_registry_count(), before + 1);
    ShapeHandle moved = std::move(*h);
    // The move must empty its source; otherwise both objects would release the same id.
    EXPECT_FALSE(*h);
    auto copy = moved.copy();
    ASSERT_TRUE(copy.ok());
    EXPECT_EQ(occt_registry_count(), before + 2);
    std::vector<ShapeHandle> list;
    list.push_back(std::move(moved));
    list.push_back(std::move(*copy));
    // Erasing the first of two elements moves the second one down over it, so move assignment has
    // to release the id it overwrites. The count goes from two above the start to one.
    list.erase(list.begin());  // a draining removal releases what it removes
    EXPECT_EQ(occt_registry_count(), before + 1);
  }
  EXPECT_EQ(occt_registry_count(), before);
}

TEST_F(KernelTest, ConcurrentStoresNeverShareAnId) {
  constexpr int kThreads = 4, kEach = 200;
  std::vector<std::vector<int>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The thread number is captured by value because the loop goes on changing it. Each thread
    // appends only to its own inner vector, and the outer one is sized beforehand, so no lock is
    // needed.
    threads.emplace_back([&, t] {
      int first = raw_cylinder();
      for (int i = 0; i < kEach; ++i) {
        int id = occt_copy_handle(first);
        ids[t].push_back(id);
        if (i % 2) occt_release(id);  // releases interleave with stores on the other threads
      }
      occt_release(first);
    });
  }
  for (std::thread& t : threads) t.join();
  std::vector<int> all;
  for (const auto& v : ids) all.insert(all.end(), v.begin(), v.end());
  std::sort(all.begin(), all.end());
  // Sorting puts equal ids side by side, so one pass over neighbours finds a duplicate from
  // whichever threads it came.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "an id was issued twice";
  EXPECT_GT(all.front(), 0);
  for (const auto& v : ids) {
    // The odd positions were released inside the threads; this frees the even ones, 100 per
    // thread.
    for (std::size_t i = 0; i < v.size(); i += 2) occt_release(v[i]);
  }
}

// Every entry that takes a handle answers a released one with its own failure value and the
// registry's text, and stores nothing.
TEST_F(KernelTest, EveryEntryRefusesAReleasedHandle) {
  const int gone = raw_cylinder();
  occt_release(gone);
  // Entries that take two shapes get this one as the valid partner, so the released handle is the
  // only cause of failure.
  const int live = raw_cylinder();
  const double p[3] = {0, 0, 0}, d[3] = {0, 0, 1}, x[3] = {1, 0, 0};
  // The identity as three rows of four, with the translation in the last column.
  const double m[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  double out[6];
  std::uint8_t* buffer = nullptr;
  std::size_t length = 0;
  struct Case {
    const char* name;
    // Returning double lets entries with int and double results share one table; 0 and -1 convert
    // exactly.
    std::function<double()> call;
    double failure;
  };
  const std::vector<Case> cases = {
      {"copy_handle", [&] { return occt_copy_handle(gone); }, 0},
      {"bounding_box", [&] { return occt_bounding_box(gone, out); }, 0},
      {"mass_properties", [&] { return occt_mass_properties(gone, out); }, 0},
      {"count_solids", [&] { return occt_count_solids(gone); }, -1},
      {"distance, first", [&] { return occt_distance(gone, live); }, -1},
      {"distance, second", [&] { return occt_distance(live, gone); }, -1},
      {"transform", [&] { return occt_transform(gone, m); }, 0},
      {"make_compound",
       [&] {
         const int ids[] = {live, gone};
         return occt_make_compound(2, ids);
       },
       0},
      {"boolean, a", [&] { return occt_boolean(gone, live, 1); }, 0},
      {"boolean, b", [&] { return occt_boolean(live, gone, 2); }, 0},
      {"split", [&] { return occt_split(gone, p, d); }, 0},
      {"section", [&] { return occt_section(gone, p, d); }, 0},
      {"extrude", [&] { return occt_extrude(gone, 0, 0, 1); }, 0},
      {"tapered_prism", [&] { return occt_tapered_prism(gone, 0, 0, 1, 5); }, 0},
      {"revolve", [&] { return occt_revolve(gone, p, d, 1); }, 0},
      {"loft",
       [&] {
         const int ids[] = {gone, live};
         return occt_loft(2, ids, 1, 0);
       },
       0},
      {"tessellate", [&] { return occt_tessellate(gone, 0.1, 0.3, &buffer, &length); }, 0},
      {"hidden_lines", [&] { return occt_hidden_lines(gone, d, x, 0.1, &buffer, &length); }, 0},
  };
  const int before = occt_registry_count();
  for (const Case& c : cases) {
    // Resetting the text first proves that each entry wrote the message itself and did not inherit
    // it from the case before.
    kernel::set_last_error("before");
    EXPECT_EQ(c.call(), c.failure) << c.name;
    EXPECT_STREQ(occt_last_error(), "invalid shape handle") << c.name;
    EXPECT_EQ(occt_registry_count(), before) << c.name;
  }
  EXPECT_EQ(buffer, nullptr);
  occt_release(live);
}

TEST_F(KernelTest, NullShapeIsNeverStored) {
  int before = occt_registry_count();
  // A default-constructed TopoDS_Shape is null, which stands for an operation that yielded
  // nothing.
  EXPECT_EQ(kernel::registry_put(TopoDS_Shape()), 0);
  EXPECT_EQ(error_text(), "operation produced an empty shape");
  EXPECT_EQ(occt_registry_count(), before);
}

// Every exception inside an entry becomes the thread's text, and the entry gives its failure value.
TEST(KernelEntryGuard, EveryExceptionBecomesTheErrorText) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*raise)();
    const char* text;
  };
  const Case cases[] = {
      {"kernel failure with a message",
       [] { throw Standard_ConstructionError("gp_Dir() - input vector has zero norm"); },
       "gp_Dir() - input vector has zero norm"},
      {"kernel failure without a message", [] { throw Standard_DomainError(); }, "Standard_DomainError"},
      {"kernel failure with an empty message", [] { throw Standard_ConstructionError(""); },
       "Standard_ConstructionError"},
      {"standard exception", [] { throw std::runtime_error("out of range"); }, "out of range"},
      {"anything else", [] { throw 42; }, "unknown kernel error"},
  };
  for (const Case& c : cases) {
    kernel::set_last_error("before");
    // The body would return 7 if nothing were thrown, so -1 can only come from the guard.
    EXPECT_EQ(kernel::guarded(-1,
                              [&] {
                                c.raise();
                                return 7;
                              }),
              -1)
        << c.name;
    EXPECT_STREQ(occt_last_error(), c.text) << c.name;
    // The silent form, as the distance entry uses it, leaves the text alone.
    kernel::set_last_error("before");
    EXPECT_EQ(kernel::guarded(
                  -1.0,
                  [&] {
                    c.raise();
                    return 1.0;
                  },
                  /*silent=*/true),
              -1.0)
        << c.name;
    EXPECT_STREQ(occt_last_error(), "before") << c.name;
  }
}

TEST(KernelRegistryExit, ShapesStillRegisteredAtExitAreDestroyedCleanly) {
  // The threadsafe style runs the statement in a freshly started process instead of a bare fork,
  // which matters in a binary whose tests start threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // std::exit runs static destructors while three shapes are still registered. A crash there would
  // end the child by a signal or another code; the empty pattern accepts whatever it prints.
  EXPECT_EXIT(
      {
        for (int i = 0; i < 3; ++i) raw_cylinder();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(KernelErrorText, InvalidUtf8IsReplaced) {
  struct Case {
    std::string in, out;
  };
  // A malformed sequence becomes one U+FFFD (EF BF BD) as a whole, not one per byte: the three
  // surrogate bytes give a single replacement. In new cases, a hex escape swallows any hex digits
  // that follow it, so the next character must not be one.
  const Case cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
      {"cut\xE2\x82", "cut\xEF\xBF\xBD"},          // truncated sequence at the end
      {"\xC0\xAF", "\xEF\xBF\xBD"},                // overlong slash
      {"\xED\xA0\x80", "\xEF\xBF\xBD"},            // surrogate
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80!"},  // four-byte form
  };
  for (const Case& c : cases) EXPECT_EQ(sanitize_utf8(c.in), c.out) << c.in;
}

TEST(KernelErrorText, NulInsideATextIsAnInvalidPath) {
  // The explicit length keeps the NUL inside the view; built from the literal alone, it would end
  // after the first letter and pass as a valid path.
  auto bad = path_to_cstring(std::string_view("a\0b", 3));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "invalid path");
  auto good = path_to_cstring("/tmp/x.step");
  ASSERT_TRUE(good.ok());
  EXPECT_STREQ(good->c_str(), "/tmp/x.step");
}

}  // namespace
}  // namespace korvel
