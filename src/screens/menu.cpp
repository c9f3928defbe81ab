// The program menu ScrC (REZIM 3): the controller walks its menu and reports
// the item in PROGRAM; the display mirrors it with the item highlighted, a
// label, a one-line summary of the item, and behind the last item the access
// prompt and the machine-parameter list P1..P59.
#include <iterator>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "screens/screen.h"
#include "ui/grutil.h"
#include "ui/kamenicky.h"
#include "ui/msg.h"
#include "ui/util.h"

uint8_t PgmListCPos, PPos;

namespace {
const char* const PgmListC[] = {
    "Pgm 0",  "Pgm 1",  "Pgm 2",  "Pgm 3",  "Pgm 4",
    "Pgm 5",  "Pgm 6",  "Pgm 7",  "Pgm 8",  "Pgm 9",
    "A",      "P",      "Skupinové broušení"_k, "Rovinné orovnávání"_k,
    "Sériová komunikace"_k, "Šířka kotouče"_k,   "Set Up", "Parametry",
};
constexpr uint8_t kMenuItems = std::size(PgmListC);

const char* const TxtC[] = {
    "Zápich"_k, "Podélné broušení"_k, "Zadej heslo: "_k, "Postupný zápich"_k,
    "Koonkáv/Konvexní broušení"_k,
};
enum TxtCEntry : uint8_t { kPlunge = 0, kLongitudinal = 1, kPrompt = 2, kProgressive = 3 };

constexpr uint8_t kNone = 255;
constexpr uint8_t kTlacEditing = 0x01;   // the controller is changing the value
constexpr uint8_t kBityProgressive = 0x02;
constexpr uint8_t kWarnNotProgrammed = 109;
constexpr uint8_t kWarnConfiguration = 123;

// The option bits of a menu item.
constexpr uint8_t kShowInfo = 0x10;      // draw the information line
constexpr uint8_t kWheelAtInfo = 0x20;   // the hand wheel beside it (while editing)
constexpr uint8_t kWheelMode = 0x0F;     // the hand-wheel mark shown there

// Message-strip modes: errors and warnings only; a warning of the screen's
// own; the help of the selected machine parameter.
constexpr uint8_t kMsgMenu = 32, kMsgWarning = 200, kMsgParams = 224;

// Places of the hand-wheel symbol (HWPos).
constexpr uint8_t kWheelAtList = 5, kWheelBesideInfo = 6;

constexpr uint16_t kListX = 25, kListW = 236, kInfoX = 25, kInfoW = 236, kParamsW = 120;
constexpr uint8_t kListY = 63, kMenuRows = 8, kInfoY = 178, kParamsRows = 9;
constexpr uint8_t kParams = std::size(PrmListP);
constexpr uint8_t kParamRows = std::size(PrmTblP);

constexpr char kPictogram[] = "\x20\x21";
constexpr char kDia[] = "D\x7F" "A";   // DIA with the narrow I of LARGE

// The letter of a program's kind, by its type code.
struct Kind {
  uint8_t type;
  char letter;
};
constexpr Kind kKinds[] = {{4, 'P'}, {36, 'P'}, {9, 'A'}, {18, '#'}, {19, '#'}, {50, '#'}, {65, 'W'}};

char KindLetter(uint8_t type) {
  for (const Kind& k : kKinds)
    if (k.type == type) return k.letter;
  return ' ';
}

// What the information line of an item summarises.
enum class Info : uint8_t { None, Program, Longitudinal, Plunge, WheelWidth, Prompt };

// One item, or the run of the programs 0..9, of the controller's menu: the
// PROGRAM values it covers, the menu row of the first, the label (a program's
// is its kind letter and digit), the captions that it sets, its option bits,
// what it summarises, and whether it brings the configuration warning.
struct Item {
  uint8_t first, last;
  uint8_t row;
  const char* label;   // nullptr: none
  const char* keys[kBtns];
  uint8_t mode;
  Info info;
  bool warn;   // the display's and the controller's configurations differ
};

constexpr Item kItems[] = {
    {0, 9, 0, nullptr, {}, kShowInfo, Info::Program, false},
    {10, 10, 10, "A", {}, kShowInfo, Info::Longitudinal, false},
    {11, 11, 11, "P", {}, kShowInfo, Info::Plunge, false},
    {12, 12, 12, nullptr, {}, 0, Info::None, true},
    {13, 13, 12, "G", {}, 0, Info::None, false},
    {15, 15, 13, nullptr, {}, 0, Info::None, true},
    {16, 16, 13, kDia, {nullptr, nullptr, "ADJ", "DIA"}, 0, Info::None, false},
    {21, 21, 14, nullptr, {}, 0, Info::None, true},
    {22, 22, 14, nullptr, {}, 0, Info::None, false},
    {23, 23, 15, nullptr, {nullptr, nullptr, "RES", nullptr, "SET"}, 0x33, Info::WheelWidth, false},
    {31, 31, 16, nullptr, {nullptr, nullptr, "SET", "UP"}, 0, Info::None, false},
    {32, 32, 17, nullptr, {nullptr, nullptr, nullptr, nullptr, "SET"}, 0x30, Info::Prompt, false},
};
constexpr Item kNoItem = {0, 0, kNone, nullptr, {}, 0, Info::None, false};

const Item& FindItem(uint8_t program) {
  for (const Item& i : kItems)
    if (program >= i.first && program <= i.last) return i;
  return kNoItem;
}

void ProgramInfo() {
  const uint8_t type = DATA3.TYP_PGM;
  TxtCEntry kind = kPlunge;
  if (type & 0x01)
    kind = kLongitudinal;
  else if ((DATA3.BITY & kBityProgressive) && (type & 0x20))
    kind = kProgressive;
  strcpy_(s, TxtC[kind]);
  if (DATA3.ERROD == kWarnNotProgrammed) return;   // nothing programmed to summarise
  strcat_(s, "  FV = ");
  f2s(t, DATA1.FV, 0);
  strcat_(s, t);
}

// Composes the summary of the item in s.
void ComposeInfo(Info info) {
  switch (info) {
    case Info::Program:
      return ProgramInfo();
    case Info::Longitudinal:
      strcpy_(s, TxtC[kLongitudinal]);
      strcat_(s, "  INCL = ");
      c2s(t, &DATA1.F1[1], 0);
      strcat_(s, t);
      strcat_(s, "  INCP = ");
      c2s(t, &DATA1.F2[1], 0);
      return strcat_(s, t);
    case Info::Plunge:
      strcpy_(s, TxtC[kPlunge]);
      strcat_(s, "  SPEED = ");
      d2s(t, DATA1.F1, 0);
      return strcat_(s, t);
    case Info::WheelWidth:
      strcpy_(s, "B = ");
      f2s(t, DATA3.VAR, 0);
      strcat_(s, t);
      return strcat_(s, "  mm");
    case Info::Prompt:
      strcpy_(s, TxtC[kPrompt]);
      t2s(t, DATA3.VAR, 0);
      return strcat_(s, t);
    case Info::None:
      return;
  }
}

void WheelAt(uint8_t place, uint8_t mode) {
  HandWheel(HWPos[place].x, static_cast<uint8_t>(HWPos[place].y), mode);
}

// The controller has granted access: the machine parameters with the help of
// the selected one.
void ParamList() {
  const uint8_t sel = PrmRow(PrmTblP, kParamRows, DATA3.PARAMETR).n;
  Label("PRM");
  Btns[2] = "RES";
  Btns[4] = "SET";
  Buttons(Btns);
  prm2s(PrmTblP, kParamRows);
  List(kListX, kListY, kParamsW, kParamsRows, PrmListP, PrmP, kParams, sel, &PPos,
       DATA3.TLAC & kTlacEditing);
  WheelAt(kWheelAtList, 0);
  Msg(kMsgParams, sel < kParams ? sel : kNone);
}

void Menu() {
  const uint8_t program = DATA3.PROGRAM;
  const uint8_t tlac = DATA3.TLAC;
  const Item& item = FindItem(program);
  const uint8_t sel = item.row == kNone ? kNone : static_cast<uint8_t>(item.row + program - item.first);
  uint8_t mode = item.mode;
  // The access prompt shows only while the controller takes the number.
  if (item.info == Info::Prompt && !(tlac & kTlacEditing)) mode = 0;
  if (item.info == Info::Program) {
    const char label[] = {KindLetter(DATA3.TYP_PGM), static_cast<char>('0' + program), 0};
    PgmLabel(label);
  } else if (item.label) {
    PgmLabel(item.label);
  }
  for (int k = 0; k < kBtns; ++k)
    if (item.keys[k]) Btns[k] = item.keys[k];
  if (mode & kShowInfo) ComposeInfo(item.info);
  if (item.warn) Msg(kMsgWarning, kWarnConfiguration);

  Text(15, 20, kPictogram, SYMBOL, 0);
  Buttons(Btns);
  List(kListX, kListY, kListW, kMenuRows, PgmListC, nullptr, kMenuItems, sel, &PgmListCPos, 0);
  if (mode & kShowInfo) PgmInfo(kInfoX, kInfoY, kInfoW, s);
  if ((mode & kWheelAtInfo) && (tlac & kTlacEditing))
    WheelAt(kWheelBesideInfo, mode & kWheelMode);
  else
    WheelAt(kWheelAtList, 0);
  Msg(kMsgMenu, 0);
}
}  // namespace

void ScrC() {
  ScrBkgr();
  if (DATA3.PROGRAM == 32 && DATA3.PARAMETR != 0)
    ParamList();
  else
    Menu();
}
