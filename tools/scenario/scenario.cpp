/*
 * Turns the text of a scenario into two flat arrays, steps and assignments, where a step owns a
 * contiguous run of assignments. LoadScenario clears the result and settles the path, LoadFile
 * reads line by line, and ParseLine makes steps or calls LoadFile again for an include, which
 * appends to the same arrays. Assignments are tried on the global records while loading and undone
 * at once; Apply and ApplyScenarioEnd write them for good later. During loading sc.path names the
 * file being read, for both error texts and relative includes.
 */
#include "scenario/scenario.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scenario/locate.h"

namespace {
// The scenario itself is depth 0, so a file at depth 4 may include nothing more. This also ends a
// file that includes itself with an error.
constexpr int kMaxIncludeDepth = 4;

// The records as a whole, to try assignments on and put back.
struct Snapshot {
  Data1Rec d1;
  Data2Rec d2;
  Data3Rec d3;
  Data4Rec d4;
  Data5Rec d5;
  Data6Rec d6;
};

Snapshot Save() { return {DATA1, DATA2, DATA3, DATA4, DATA5, DATA6}; }
void Restore(const Snapshot& s) {
  DATA1 = s.d1, DATA2 = s.d2, DATA3 = s.d3, DATA4 = s.d4, DATA5 = s.d5, DATA6 = s.d6;
}

bool Error(char* err, size_t cap, const Scenario& sc, int line, const char* what) {
  std::snprintf(err, cap, "%s:%d: %s", sc.path, line, what);
  return false;
}

// Splits a line into words; a double-quoted part keeps its blanks.
int Words(char* line, char* words[], int max) {
  // Works in place: the words point into the line and live only as long as its buffer. The output
  // pointer falls behind at each quote dropped, so NAME="a b" becomes the single word NAME=a b. A
  // # starts a comment only at the beginning of a word.
  int n = 0;
  char* p = line;
  while (*p && n < max) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p || *p == '#') break;
    words[n++] = p;
    bool quoted = false;
    char* out = p;
    for (; *p && (quoted || !std::isspace(static_cast<unsigned char>(*p))); ++p) {
      if (*p == '"') {
        quoted = !quoted;
        continue;
      }
      *out++ = *p;
    }
    // Step past the blank before ending the word: without quotes both pointers meet here, and
    // writing the zero first would stop the outer loop after one word.
    if (*p) ++p;
    *out = 0;
  }
  return n;
}

bool ParseSeconds(const char* w, double* s) {
  char* end = nullptr;
  *s = std::strtod(w, &end);
  // Refuses empty text, trailing characters such as "2s", and NaN or infinity, which fail the
  // range test.
  return end != w && *end == 0 && *s >= 0 && *s <= 86400;
}

bool AddAssignment(Scenario& sc, const char* word, int line, bool numeric_only, char* err, size_t cap) {
  const char* eq = std::strchr(word, '=');
  if (!eq || eq == word) return Error(err, cap, sc, line, "expected NAME=VALUE");
  if (sc.assignment_count == kMaxAssignments) return Error(err, cap, sc, line, "too many assignments");
  // Filled in beyond the counted entries; the count rises only at the end, so a refused assignment
  // is never counted.
  Assignment& a = sc.assignments[sc.assignment_count];
  size_t nlen = static_cast<size_t>(eq - word);
  if (nlen >= sizeof a.name || std::strlen(eq + 1) >= sizeof a.value)
    return Error(err, cap, sc, line, "name or value too long");
  std::memcpy(a.name, word, nlen);
  a.name[nlen] = 0;
  std::strcpy(a.value, eq + 1);
  a.line = line;
  char why[160];
  // Put back after success too, so each assignment is checked against the records as they were
  // before loading, not on top of earlier ones.
  Snapshot before = Save();
  bool ok = SetMember(a.name, a.value, why, sizeof why);
  Restore(before);
  if (!ok) return Error(err, cap, sc, line, why);
  char base[kNameBytes];
  std::snprintf(base, sizeof base, "%.*s", static_cast<int>(std::strcspn(a.name, "[")), a.name);
  const char* dot = std::strchr(base, '.');
  // "DATA4.XRAM[0]" is cut to "DATA4.XRAM" and gives record 3; a name without a dot gives -1.
  int record = dot ? base[4] - '1' : -1;
  a.member = FindMember(dot ? dot + 1 : base, record);
  if (numeric_only && (!a.member || !MemberIsNumeric(*a.member) || std::strchr(a.name, '[')))
    return Error(err, cap, sc, line, "only numbers can move");
  if (a.member && (std::strcmp(a.member->name, "LCD1") == 0 || std::strcmp(a.member->name, "LCD2") == 0))
    sc.sets_lcd = true;
  ++sc.assignment_count;
  return true;
}

bool LoadFile(Scenario& sc, const char* path, int depth, char* err, size_t cap, int included_at);

bool ParseLine(Scenario& sc, char* text, int line, int depth, char* err, size_t cap) {
  char* w[64];
  int n = Words(text, w, 64);
  if (n == 0) return true;
  if (std::strcmp(w[0], "include") == 0) {
    if (n != 2) return Error(err, cap, sc, line, "include takes one file name");
    if (depth == kMaxIncludeDepth) return Error(err, cap, sc, line, "includes nested too deep");
    // Relative to the including file's folder.
    char path[sizeof sc.path];
    // From "a/b.m74", including "c.m74" opens "a/c.m74"; without a slash the name is used as it
    // is.
    const char* slash = std::strrchr(sc.path, '/');
    int dirlen = slash ? static_cast<int>(slash - sc.path + 1) : 0;
    if (std::snprintf(path, sizeof path, "%.*s%s", dirlen, sc.path, w[1]) >= static_cast<int>(sizeof path))
      return Error(err, cap, sc, line, "file name too long");
    char outer[sizeof sc.path];
    // LoadFile overwrites sc.path, so it is put back for the lines that follow the include.
    std::memcpy(outer, sc.path, sizeof outer);
    bool ok = LoadFile(sc, path, depth + 1, err, cap, line);
    std::memcpy(sc.path, outer, sizeof outer);
    return ok;
  }
  if (sc.step_count == kMaxSteps) return Error(err, cap, sc, line, "too many steps");
  Step& st = sc.steps[sc.step_count];
  // With 5 assignments stored, "move 2 A=1 B=2" gets first 5 and count 2.
  st = Step{StepKind::Set, 0, sc.assignment_count, 0, line};
  int from = 0;
  if (std::strcmp(w[0], "hold") == 0 || std::strcmp(w[0], "silence") == 0 || std::strcmp(w[0], "move") == 0) {
    st.kind = w[0][0] == 'h' ? StepKind::Hold : w[0][0] == 's' ? StepKind::Silence : StepKind::Move;
    if (n < 2 || !ParseSeconds(w[1], &st.seconds)) return Error(err, cap, sc, line, "expected a time in seconds");
    from = 2;
  } else if (std::strcmp(w[0], "waitkey") == 0) {
    st.kind = StepKind::WaitKey;
    from = 1;
  } else if (!std::strchr(w[0], '=')) {
    return Error(err, cap, sc, line, "unknown command (hold, move, silence, waitkey, include or NAME=VALUE)");
  }
  if (st.kind == StepKind::Move && from == n) return Error(err, cap, sc, line, "move what?");
  if ((st.kind == StepKind::Silence || st.kind == StepKind::WaitKey || st.kind == StepKind::Hold) && from != n)
    return Error(err, cap, sc, line, "nothing may follow here");
  for (int i = from; i < n; ++i)
    if (!AddAssignment(sc, w[i], line, st.kind == StepKind::Move, err, cap)) return false;
  st.count = sc.assignment_count - st.first;
  ++sc.step_count;
  return true;
}
}  // namespace

bool MemberIsNumeric(const RecordMember& m) {
  return m.kind == MemberKind::Byte || m.kind == MemberKind::Flags || m.kind == MemberKind::Word ||
         m.kind == MemberKind::Int24 || m.kind == MemberKind::Dec24;
}

// Bytes are stored high first. Three bytes are signed: FF FF FE reads as 16777214 - 16777216 = -2.
int32_t MemberRaw(const RecordMember& m) {
  const uint8_t* p = RecordBytes(m.record) + m.offset;
  if (m.width == 1) return p[0];
  if (m.width == 2) return p[0] << 8 | p[1];
  int32_t raw = p[0] << 16 | p[1] << 8 | p[2];
  return raw & 0x800000 ? raw - 0x1000000 : raw;
}

// Fills from the last byte backwards, so 300 in two bytes becomes 01 2C. Bits above the member's
// width are dropped without notice.
void SetMemberRaw(const RecordMember& m, int32_t raw) {
  uint8_t* p = RecordBytes(m.record) + m.offset;
  for (int i = m.width - 1; i >= 0; --i, raw >>= 8) p[i] = static_cast<uint8_t>(raw & 0xFF);
}

namespace {
// A file that cannot be read is told at the line that includes it (`included_at`
// of the file named in sc.path), or by its name alone when it is the scenario.
bool LoadFile(Scenario& sc, const char* path, int depth, char* err, size_t cap, int included_at) {
  FILE* f = std::fopen(path, "r");
  if (!f) {
    if (depth == 0) std::snprintf(err, cap, "%s: cannot be read", path);
    else std::snprintf(err, cap, "%s:%d: include %s: cannot be read", sc.path, included_at, path);
    return false;
  }
  // Only after the file has opened, since the message above still needs the including file's name.
  std::snprintf(sc.path, sizeof sc.path, "%s", path);
  char text[1024];
  int line = 0;
  bool ok = true;
  while (ok && std::fgets(text, sizeof text, f)) {
    ++line;
    // A last line without a newline is accepted, because the end of the file has been reached.
    if (!std::strchr(text, '\n') && !std::feof(f)) {
      ok = Error(err, cap, sc, line, "line too long");
      break;
    }
    ok = ParseLine(sc, text, line, depth, err, cap);
  }
  std::fclose(f);
  return ok;
}
}  // namespace

bool LoadScenario(const char* name, Scenario* sc, char* err, size_t errcap) {
  std::memset(sc, 0, sizeof *sc);
  char found[sizeof sc->path];
  const char* path = LocateScenario(name, found, sizeof found);
  bool ok = LoadFile(*sc, path, 0, err, errcap, 0);
  // If the scenario could not be opened, the path is still empty here and gets its name now.
  std::snprintf(sc->path, sizeof sc->path, "%s", path);
  return ok;
}

void Apply(const Assignment& a) {
  char why[8];
  SetMember(a.name, a.value, why, sizeof why);
}

// Steps are not consulted: included assignments already stand in reading order, and the last one
// to write a member wins.
void ApplyScenarioEnd(const Scenario& sc) {
  for (int i = 0; i < sc.assignment_count; ++i) Apply(sc.assignments[i]);
}
