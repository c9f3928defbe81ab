// Scenario files: what the controller simulator plays, and what the render
// tool draws. The format is described in scenarios/README.md.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/records.h"

constexpr int kMaxSteps = 512;
constexpr int kMaxAssignments = 2048;
constexpr int kNameBytes = 32, kValueBytes = 48;

struct Assignment {
  char name[kNameBytes];     // as written: "FV", "EEPROM[5]", "DATA4.XRAM[0]"
  char value[kValueBytes];
  const RecordMember* member;
  int line;
};

enum class StepKind : uint8_t {
  Set,       // assignments take effect at once
  Hold,      // keep sending for `seconds`
  Move,      // the assignments' members move to their values over `seconds`
  Silence,   // send nothing for `seconds`: the display loses the link
  WaitKey,   // keep sending while any panel key is held
};

struct Step {
  StepKind kind;
  double seconds;
  int first, count;          // its assignments
  int line;
};

struct Scenario {
  char path[256];
  Step steps[kMaxSteps];
  int step_count;
  Assignment assignments[kMaxAssignments];
  int assignment_count;
  bool sets_lcd;             // the scenario writes LCD1 or LCD2 itself
};

// Reads and checks a scenario: every name and value is tried on the records
// (which are left as they were). False with "file:line: problem" in `err`.
// A bare name ("tour") is also looked for among the installed scenarios.
bool LoadScenario(const char* name, Scenario* sc, char* err, size_t errcap);

// Applies one assignment (checked by LoadScenario, so it cannot fail then).
void Apply(const Assignment& a);

// The raw number a numeric member holds (24-bit signed, 16- or 8-bit
// unsigned), and storing one back.
int32_t MemberRaw(const RecordMember& m);
void SetMemberRaw(const RecordMember& m, int32_t raw);
bool MemberIsNumeric(const RecordMember& m);

// Puts the records into the state the scenario ends in: every assignment in
// order, moves at their end values.
void ApplyScenarioEnd(const Scenario& sc);
