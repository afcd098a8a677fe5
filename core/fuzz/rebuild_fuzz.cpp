// Fuzzes the rebuild: small structured documents (doc_gen) rebuilt into bundles and projected into drawing
// views, each twice in fresh processes set up as the kernel worker is (signal handling, time limit), for a
// bounded time. A run reports crashes, calls over the time limit, bundles that differ between the two runs
// and error texts that name OpenCASCADE's insides, and keeps each such document. Not part of CI.
//
//   korvel_rebuild_fuzz [--seconds S] [--jobs J] [--limit L] [--timeout T] [--seed N] [--out DIR]
//   korvel_rebuild_fuzz --one FILE [--limit L]   rebuilds one document (first line; the second holds the
//                                                view list) and prints its bundle's hash and error texts
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "doc_gen.h"
#include "drawing/projection.h"
#include "model/requests.h"
#include "occt/kernel_error.h"
#include "occt/kernel_process.h"
#include "rebuild/rebuild.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Runs generated documents through the kernel in child processes and sorts out what went wrong.
// The main loop writes each document with its views to a file, starts this same program twice on
// it with --one, polls the children without blocking and judges the pair once both have ended. A
// child's standard output is all that its parent learns besides the exit status, so what run_one
// prints and what judge reads must change together: first a hash or "refused", then one text per
// line. Counts gather in one record that decides the exit code.
std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t h = 1469598103934665603ull;
  // Unsigned multiplication wraps around, so the result is defined and equal for equal bytes in
  // both children.
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// The error texts of the bundle's summary, as they stand in its JSON.
std::vector<std::string> error_texts(std::string_view bundle) {
  std::vector<std::string> out;
  if (bundle.size() < 4) return out;
  // The first four bytes hold the header's length, lowest byte first: 2C 01 00 00 is 44 + 256 =
  // 300. The last byte is widened before its shift, since 24 places could reach the sign bit of an
  // int.
  const std::uint32_t n = static_cast<unsigned char>(bundle[0]) | static_cast<unsigned char>(bundle[1]) << 8 |
                          static_cast<unsigned char>(bundle[2]) << 16 |
                          static_cast<std::uint32_t>(static_cast<unsigned char>(bundle[3])) << 24;
  // substr cuts the length down to what is there, so a bundle shorter than it claims is still read
  // without an exception.
  const std::string_view header = bundle.substr(4, n);
  const std::string_view key = "\"error\":\"";
  for (std::size_t at = header.find(key); at != std::string_view::npos; at = header.find(key, at + 1)) {
    // The scan below steps over a backslash together with the character after it, so an escaped
    // quote does not end the text. Escapes are kept as written, which also keeps a text with a
    // line break on one output line.
    std::size_t end = at + key.size();
    while (end < header.size() && header[end] != '"') end += header[end] == '\\' ? 2 : 1;
    out.emplace_back(header.substr(at + key.size(), end - at - key.size()));
  }
  return out;
}

int run_one(const char* path, double limit) {
  korvel::install_kernel_signal_handling();
  korvel::set_kernel_time_limit(limit);
  std::ifstream in(path, std::ios::binary);
  // The first line is the document and the second the view list; a file with one line leaves views
  // empty and ends the run after the rebuild.
  std::string doc, views;
  std::getline(in, doc);
  std::getline(in, views);
  auto bundle = korvel::build_rebuild_bundle(doc);
  if (!bundle) {
    std::cout << "refused\n" << bundle.error() << "\n";
    return 0;
  }
  std::cout << "hash " << fnv1a(*bundle) << "\n";
  for (const std::string& e : error_texts(*bundle)) std::cout << e << "\n";
  // A crash during projection would lose whatever is still buffered, so the rebuild's results are
  // pushed out first.
  std::cout.flush();
  if (views.empty()) return 0;
  auto requests = korvel::view_reqs_from_json(views);
  if (!requests) return 0;
  auto projected = korvel::project_views_body(doc, *requests);
  if (!projected) {
    std::cout << projected.error() << "\n";
    return 0;
  }
  for (const korvel::ViewLines& v : *projected) {
    if (v.error) std::cout << *v.error << "\n";
    // The count makes two runs with different projections print different output; judge leaves
    // these lines out of its text statistics.
    std::cout << "view lines " << v.lines.size() << "\n";
  }
  return 0;
}

// The kind stays ok for a child that exits by itself, whatever its exit code. A signal makes it a
// crash, and being killed by the parent for lateness a timeout.
struct Outcome {
  enum Kind { ok, crash, timeout } kind = ok;
  int signal = 0;
  std::string output;
};

// A pid below zero marks a child that has been collected or was not started. out is the parent's
// end of the pipe, open as long as the child is being watched.
struct Child {
  pid_t pid = -1;
  int out = -1;
  Clock::time_point started;
  std::string output;
};

Child spawn(const std::string& self, const std::string& doc_path, const std::string& limit) {
  int fds[2];
  if (pipe(fds) != 0) std::exit(2);
  Child c;
  c.started = Clock::now();
  c.pid = fork();
  if (c.pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDERR_FILENO);
    close(fds[0]);
    // Replacing the process image gives each rebuild a fresh address layout and no kernel state
    // from the parent. The cast is needed because a variadic call does not turn a bare null into a
    // pointer by itself.
    execl(self.c_str(), self.c_str(), "--one", doc_path.c_str(), "--limit", limit.c_str(), static_cast<char*>(nullptr));
    // Reached only if exec fails. _exit leaves the parent's copied output buffers unwritten and
    // runs no exit handlers.
    _exit(127);
  }
  close(fds[1]);
  // Reads must return at once when the pipe is empty, or one slow child would hold up the polling
  // of all the others.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  c.out = fds[0];
  return c;
}

// Has to be called while the child still runs: a pipe holds a limited amount, and a child blocked
// on a full one would look like a timeout.
void drain(Child& c) {
  char buf[4096];
  for (ssize_t n; (n = read(c.out, buf, sizeof buf)) > 0;) c.output.append(buf, static_cast<std::size_t>(n));
}

// One document, rebuilt in two fresh processes (different address layouts) at the same time.
struct Job {
  std::uint64_t seed = 0;
  std::string path;
  Child runs[2];
  Outcome outcomes[2];
  int finished = 0;
};

struct Figures {
  long documents = 0, rebuilds = 0, crashes = 0, timeouts = 0, differing = 0, bad_texts = 0, refused = 0;
  std::map<std::string, long> texts;
};

void keep(const fs::path& out, const char* folder, const Job& job, const std::string& why) {
  const fs::path dir = out / folder;
  fs::create_directories(dir);
  const std::string name = "seed-" + std::to_string(job.seed);
  // A document with several bad texts is kept more than once in the same folder. Overwriting
  // allows that, and the .txt file then holds the last reason.
  fs::copy_file(job.path, dir / (name + ".json"), fs::copy_options::overwrite_existing);
  std::ofstream(dir / (name + ".txt")) << why << "\n";
}

void judge(const fs::path& out, Job& job, Figures& f) {
  ++f.documents;
  f.rebuilds += 2;
  const Outcome& a = job.outcomes[0];
  const Outcome& b = job.outcomes[1];
  // The first failed run settles the document, so two crashes of the same document count as one
  // and no texts are read from it.
  for (const Outcome* o : {&a, &b}) {
    if (o->kind == Outcome::crash) {
      ++f.crashes;
      keep(out, "crashes", job, "signal " + std::to_string(o->signal) + " (" + strsignal(o->signal) + ")");
      return;
    }
    if (o->kind == Outcome::timeout) {
      ++f.timeouts;
      keep(out, "timeouts", job, "no answer within the time limit");
      return;
    }
  }
  if (a.output != b.output) {
    ++f.differing;
    keep(out, "differing", job, "first run:\n" + a.output + "\nsecond run:\n" + b.output);
  }
  std::istringstream lines(a.output);
  std::string line;
  std::getline(lines, line);
  if (line == "refused") ++f.refused;
  while (std::getline(lines, line)) {
    if (line.starts_with("view lines ")) continue;
    // One document per text, to look at what each message is given for.
    if (f.texts[line]++ == 0) {
      const fs::path dir = out / "examples";
      fs::create_directories(dir);
      std::ofstream(dir / ("text-" + std::to_string(f.texts.size()) + ".txt")) << line << "\n";
      fs::copy_file(job.path, dir / ("text-" + std::to_string(f.texts.size()) + ".json"),
                    fs::copy_options::overwrite_existing);
    }
    if (line.empty() || korvel::names_kernel_class(line) || line == "kernel error") {
      ++f.bad_texts;
      keep(out, "texts", job, line);
    }
  }
}

int fuzz(int seconds, int jobs, double limit, double timeout, std::uint64_t seed, const fs::path& out) {
  const std::string limit_text = std::to_string(limit);
  const std::string self = fs::read_symlink("/proc/self/exe");
  const fs::path docs = out / "docs";
  fs::create_directories(docs);
  Figures f;
  std::vector<Job> running;
  const auto stop = Clock::now() + std::chrono::seconds(seconds);
  std::uint64_t next = seed;
  // Once the time is up no new documents start, but the loop goes on until the running ones have
  // finished or timed out.
  while (Clock::now() < stop || !running.empty()) {
    // jobs counts processes, two per document: 4 allows two documents at a time, 5 allows three.
    while (Clock::now() < stop && static_cast<int>(running.size()) * 2 < jobs) {
      Job job;
      job.seed = next++;
      job.path = (docs / ("seed-" + std::to_string(job.seed) + ".json")).string();
      // The unnamed stream closes at the end of this statement, so the file is complete before the
      // children open it.
      std::ofstream(job.path) << korvel::fuzz::random_document(job.seed) << "\n"
                              << korvel::fuzz::random_views(job.seed) << "\n";
      for (Child& c : job.runs) c = spawn(self, job.path, limit_text);
      running.push_back(std::move(job));
    }
    for (auto it = running.begin(); it != running.end();) {
      Job& job = *it;
      for (int i = 0; i < 2; ++i) {
        Child& c = job.runs[i];
        if (c.pid < 0) continue;
        drain(c);
        int status = 0;
        const pid_t done = waitpid(c.pid, &status, WNOHANG);
        Outcome& o = job.outcomes[i];
        if (done == c.pid) {
          // The child may have written between the first drain and its end; after its exit the
          // rest is waiting in the pipe.
          drain(c);
          o.output = c.output;
          if (WIFSIGNALED(status)) o.kind = Outcome::crash, o.signal = WTERMSIG(status);
        } else if (std::chrono::duration<double>(Clock::now() - c.started).count() > timeout) {
          kill(c.pid, SIGKILL);
          // This wait blocks until the killed child is collected, so it does not linger as a
          // zombie.
          waitpid(c.pid, &status, 0);
          o.kind = Outcome::timeout;
        } else {
          continue;
        }
        close(c.out);
        c.pid = -1;
        ++job.finished;
      }
      if (job.finished == 2) {
        // Judging comes before the removal because keep and the examples copy the document from
        // this path.
        judge(out, job, f);
        fs::remove(job.path);
        it = running.erase(it);
      } else {
        ++it;
      }
    }
    usleep(2000);
  }
  std::cout << "documents " << f.documents << ", rebuilds " << f.rebuilds << ", crashes " << f.crashes
            << ", calls over the time limit of " << limit << " s (no answer within " << timeout << " s) " << f.timeouts
            << ", bundles differing between runs " << f.differing << ", OpenCASCADE or empty texts " << f.bad_texts
            << ", documents refused by the reader " << f.refused << "\n";
  std::cout << "feature texts (count, text):\n";
  std::vector<std::pair<long, std::string>> sorted;
  for (const auto& [text, n] : f.texts) sorted.push_back({n, text});
  // Sorting through reverse iterators puts the most frequent texts first.
  std::sort(sorted.rbegin(), sorted.rend());
  for (const auto& [n, text] : sorted) std::cout << "  " << n << "  " << text << "\n";
  // Refused documents do not count against the run; any of the other four figures makes the exit
  // code 1.
  return f.crashes + f.timeouts + f.differing + f.bad_texts == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 600, jobs = 4;
  // The worker's own limit, and its host's grace past it (a quarter of the limit, 1 to 15 s).
  double limit = 20, timeout = 0;
  std::uint64_t seed = 1;
  fs::path out = "rebuild-fuzz-out";
  const char* one = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (!v) break;
    if (a == "--one")
      one = v;
    else if (a == "--limit")
      limit = std::atof(v);
    else if (a == "--seconds")
      seconds = std::atoi(v);
    else if (a == "--jobs")
      jobs = std::max(2, std::atoi(v));
    else if (a == "--timeout")
      timeout = std::atof(v);
    else if (a == "--seed")
      seed = std::strtoull(v, nullptr, 10);
    else if (a == "--out")
      out = v;
    else {
      std::cerr << "unknown argument " << a << "\n";
      return 2;
    }
    ++i;
  }
  if (one) return run_one(one, limit);
  // A limit of 20 gives 20 + 5 = 25 s, a limit of 2 gives 3 s and a limit of 100 gives 115 s. A
  // timeout given as zero or less is replaced in the same way.
  if (timeout <= 0) timeout = limit + std::clamp(limit / 4, 1.0, 15.0);
  return fuzz(seconds, jobs, limit, timeout, seed, out);
}
