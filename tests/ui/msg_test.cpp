// The message strip on the picture's pixels: what wins, on which colour, in
// which lines; help texts by screen; codes without a text of their own.
#include "ui/msg.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "core/records.h"
#include "graphics/graphapi.h"
#include "screens/screen.h"
#include "ui/grutil.h"
#include "ui/kamenicky.h"
#include "ui/pixels.h"

namespace {

constexpr uint8_t kBackground = 4;   // tells "nothing drawn" from light grey
// The inside of the strip, both corners included: 251 x 24 pixels within the frame that Expected
// draws from (8, 203) to (261, 229).
constexpr Rect kField = {10, 205, 260, 228};
// Passed as `msg` when no row is selected, so that only the status records can put something in
// the strip.
constexpr uint8_t kNoRow = 255;

bool InField(int x, int y) {
  return x >= kField.x0 && x <= kField.x1 && y >= kField.y0 && y <= kField.y1;
}

enum class Kind { kFrameOnly, kMessage, kHelp };

// What one case should show. `field` and `colour` count only for a message; help has fixed colours
// and no fill, so its -1 never reaches FillWin.
struct Want {
  Kind kind;
  int field = -1;       // fill colour of a message, -1 none
  uint8_t colour = 0;   // text colour of a message
  const char* upper = "";
  const char* lower = nullptr;   // second line, or none
};

// The strip drawn from the primitives, as the operator should see it.
Snapshot Expected(const Want& w) {
  // Built without calling Msg, so a mistake there cannot hide in the expectation as well. Both
  // pictures start from kBackground, which makes a missing fill show up as a difference.
  return Drawn(
      [&] {
        Box(8, 203, 261, 229);
        if (w.kind == Kind::kMessage) {
          FillWin(10, 205, 260, 228, static_cast<uint8_t>(w.field));
          // Two lines stand at y 205 and 215, a single one halfway at 210. Help differs: its
          // single line stays at 205. The x of 135 is the middle of the field, (10 + 260) / 2.
          if (w.lower) {
            CText(135, 205, w.upper, SMALL, w.colour);
            CText(135, 215, w.lower, SMALL, w.colour);
          } else {
            CText(135, 210, w.upper, SMALL, w.colour);
          }
        } else if (w.kind == Kind::kHelp) {
          // The help symbol is put together from characters 0x16 to 0x1D in five calls, each with
          // its own colour. Keep their order: where pieces overlap, the later one covers the
          // earlier. The help text starts to the right of it, at x 43.
          Text(12, 207, "\x16\x17", SYMBOL, 0);
          Text(12, 207, "\x18\x19", SYMBOL, 11);
          Char(12, 207, 0x1A, SYMBOL, 7);
          Char(26, 207, 0x1B, SYMBOL, 6);
          Text(12, 207, "\x1C\x1D", SYMBOL, 13);
          Text(43, 205, w.upper, SMALL, 0);
          if (w.lower) Text(43, 215, w.lower, SMALL, 0);
        }
      },
      kBackground);
}

// The three inputs that can outrank the screen's own text; all zero means no link fault, no data
// change and no error.
struct State {
  uint8_t comErr = 0, bity = 0, errod = 0;
};

// The records are reset first and ComErr is set on every call, so no case sees the state of the
// one before.
Snapshot Shown(State st, uint8_t mode, uint8_t msg) {
  ResetRecords();
  ComErr = st.comErr;
  DATA3.BITY = st.bity;
  DATA3.ERROD = st.errod;
  return Drawn([&] { Msg(mode, msg); }, kBackground);
}

struct Case {
  const char* name;
  State st;
  uint8_t mode, msg;
  Want want;
};

// Comparing the difference text with "" makes a failure print the first wrong pixel and both
// colours, under the name of the case.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstDiff(Shown(c.st, c.mode, c.msg), Expected(c.want)), "");
  }
}

// Colour 13 is the text here but the fill in Yellow, so a mix-up of the two kinds shows in the
// field as well as in the letters.
Want Red(const char* upper, const char* lower = nullptr) {
  return {Kind::kMessage, 9, 13, upper, lower};
}
Want Yellow(const char* upper, const char* lower = nullptr) {
  return {Kind::kMessage, 13, 0, upper, lower};
}
Want Help(const char* upper, const char* lower = nullptr) {
  return {Kind::kHelp, -1, 0, upper, lower};
}
const Want kFrameOnly = {Kind::kFrameOnly};

// The cases fix the order: ComErr, then bit 0 of BITY, then ERROD, then what the screen asks for
// through `mode` and `msg`. Each sets at least one lower source too, except the one for the data
// change alone. BITY 0xFE has bit 0 clear, so ERROD 5 shows through.
TEST(Msg, TheMostUrgentStateWins) {
  const Want linkDown = {Kind::kMessage, 7, 0, "Obrazovka není aktualizována"_k};
  const Want dataChanged = Red("POZOR, některá data nebo polohy os "_k, "mohou být změněny"_k);
  Check({
      {"link down over an error", {1, 0, 5}, 16, 0, linkDown},
      {"link down over a data change", {1, 1, 116}, 16, 0, linkDown},
      {"data change over a warning", {0, 1, 116}, 16, 0, dataChanged},
      {"data change alone, two lines", {0, 0x01, 0}, 16, 0, dataChanged},
      {"other BITY bits are no data change", {0, 0xFE, 5}, 16, 0,
       Red("ERROR 6a: Chyba programu (wdog)")},
      {"an error over help", {0, 0, 3}, 16, 0,
       Red("ERROR 3: Zadní poloha "_k, "kuličkového šroubu"_k)},
      {"a warning over help", {0, 0, 116}, 3, 0, Yellow("M74 -> PC")},
      {"an error over the screen's warning", {0, 0, 1}, 200, 122,
       Red("ERROR 1: Během pohybu os vypnuto"_k)},
  });
}

// Codes below 100 are red, and from 100 on yellow with the table counted from 100, so 116 is
// warning entry 16. The number in a text need not be the code: ERROD 5 reads "ERROR 6a". The cases
// stand on both sides of each table's end, 50 and 51, 123 and 124, where the text gives way to the
// bare number.
TEST(Msg, ErrorAndWarningCodes) {
  Check({
      {"ERROD 5 is entry 5", {0, 0, 5}, 16, kNoRow, Red("ERROR 6a: Chyba programu (wdog)")},
      {"ERROD 12: red and empty", {0, 0, 12}, 16, kNoRow, Red("")},
      {"ERROD 50: the last error text", {0, 0, 50}, 16, kNoRow,
       Red("ERROR 50: Hodnota je mimo", " očekávané hranice."_k)},
      {"ERROD 51 has no text", {0, 0, 51}, 16, kNoRow, Red("ERROR 51")},
      {"ERROD 57", {0, 0, 57}, 16, kNoRow, Red("ERROR 57")},
      {"ERROD 99", {0, 0, 99}, 16, kNoRow, Red("ERROR 99")},
      {"ERROD 100: the first warning", {0, 0, 100}, 16, kNoRow,
       Yellow("Napájení je vypnuto"_k, "Stiskni START a GO")},
      {"ERROD 116", {0, 0, 116}, 16, kNoRow, Yellow("M74 -> PC")},
      {"ERROD 123: the last warning text", {0, 0, 123}, 16, kNoRow,
       Yellow("Nesoulad konfigurací programu"_k, " displeje a systemu")},
      {"ERROD 124 has no text", {0, 0, 124}, 16, kNoRow, Yellow("WARNING 124")},
      {"ERROD 130", {0, 0, 130}, 16, kNoRow, Yellow("WARNING 130")},
      {"ERROD 255", {0, 0, 255}, 16, kNoRow, Yellow("WARNING 255")},
  });
}

// With the status all zero, `mode` picks the help table and `msg` the row, counted from 0: in mode
// 224 row 58 is P59. Several tables are tried at their last row and one past it, where only the
// frame may remain. Mode 3 is the exception, as row 0 already shows entry 1.
TEST(Msg, HelpByScreen) {
  Check({
      {"no selected row", {}, 16, kNoRow, kFrameOnly},
      {"plunge setting, row 13", {}, 16, 13,
       Help("ZOFF = axiální posun "_k, "       0=vyp.  1=zap.")},
      {"one line stands on the upper line", {}, 16, 2, Help("X1 = Konec hrubování"_k)},
      {"a row beyond the table", {}, 16, 14, kFrameOnly},
      {"longitudinal setting, last row", {}, 17, 16,
       Help("Oz4 = override rychlosti Z", "      axiálního broušení [%]"_k)},
      {"position setting", {}, 35, 9, Help("X8 = Pozice", "     vztažená k absolutní ose A"_k)},
      {"editing 21", {}, 21, 1, Help("T = Vyjiskření v nule"_k)},
      {"editing 22", {}, 22, 2, Help("DW = Počet vyjiskřovacích zdvihů"_k, "     v nule")},
      {"editing 25", {}, 25, 11, Help("SPE1 = rychlost přesunu"_k)},
      {"editing 26", {}, 26, 1,
       Help("KAUD = Bezpečnostní vzdálenost pro"_k, "       návrat po orovnání v cyklu"_k)},
      {"editing 26 beyond", {}, 26, 3, kFrameOnly},
      {"dressing position", {}, 131, 0, Help("Poloha diamantu se nastaví"_k)},
      {"dressing position beyond", {}, 131, 1, kFrameOnly},
      {"parameters, last row", {}, 224, 58, Help("P59 = ")},
      {"parameters beyond", {}, 224, 59, kFrameOnly},
      {"program menu: entry 1 whatever the row", {}, 3, 0, Help("SD  prumer brusneeho kotouce")},
      {"program menu, no row", {}, 3, kNoRow, kFrameOnly},
      {"a screen without help", {}, 48, 0, kFrameOnly},
  });
}

// In mode 200 `msg` is itself a warning code, and the strip is yellow whatever its value: 57 gives
// a yellow "WARNING 57", while ERROD 57 is red. Likewise 255 means no message here, but as ERROD
// it is shown as "WARNING 255".
TEST(Msg, WarningChosenByTheScreen) {
  Check({
      {"122", {}, 200, 122, Yellow("Probíhá ucení"_k)},
      {"100", {}, 200, 100, Yellow("Napájení je vypnuto"_k, "Stiskni START a GO")},
      {"123", {}, 200, 123, Yellow("Nesoulad konfigurací programu"_k, " displeje a systemu")},
      {"beyond the table", {}, 200, 130, Yellow("WARNING 130")},
      {"below the warnings", {}, 200, 57, Yellow("WARNING 57")},
      {"255 is no message", {}, 200, kNoRow, kFrameOnly},
  });
}

// Every status the controller can send: the strip stays inside its frame,
// takes the colour of its kind, and shows a text wherever the table has one.
TEST(Msg, EveryErrorCodeWithAndWithoutLink) {
  // One frame serves for every code, because only pixels outside the field are compared with it.
  Snapshot frame = Expected(kFrameOnly);
  for (uint8_t comErr : {0, 1}) {
    for (int code = 0; code < 256; ++code) {
      SCOPED_TRACE("ComErr " + std::to_string(comErr) + " ERROD " + std::to_string(code));
      Snapshot pic = Shown({comErr, 0, static_cast<uint8_t>(code)}, 16, kNoRow);
      // Starts eight rows above the frame and runs to the bottom of the screen, so text that
      // spills over on either side is caught.
      for (int y = 195; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
          if (!InField(x, y)) {
            ASSERT_EQ(pic.at(x, y), frame.at(x, y)) << "outside the field at " << x << ", " << y;
          }
      // A link fault decides first. Without one, code 0 leaves the background, 57 gives fill 9
      // with ink 13, and 116 gives fill 13 with ink 0.
      int field = comErr ? 7 : code == 0 ? kBackground : code < 100 ? 9 : 13;
      uint8_t ink = comErr ? 0 : code < 100 ? 13 : 0;
      // Opposite corners together show that the fill reaches the field's edges.
      EXPECT_EQ(pic.at(kField.x0, kField.y0), field);
      EXPECT_EQ(pic.at(kField.x1, kField.y1), field);
      // Codes 10 to 19 colour the field but have no text, like ERROD 12 above; a link fault brings
      // its own text whatever the code.
      bool text = comErr || (code != 0 && (code < 10 || code > 19));
      EXPECT_EQ(!InkOf(pic, ink, kField).empty(), text);
    }
  }
}

// The tables differ in length, so each is held as a pointer with its count. `help` selects the
// function that prints its texts.
struct Table {
  const char* name;
  const char* const* texts;
  size_t count;
  bool help;
};

// Taking the array by reference lets N follow the table, so entries added to it are tested without
// a change here.
template <size_t N>
Table T(const char* name, const char* const (&texts)[N], bool help) {
  return {name, texts, N, help};
}

// Every text of every table: at most one line break, and both lines inside
// the field where the strip puts them.
TEST(Msg, EveryTableTextFitsTheField) {
  const Table tables[] = {
      T("ComErrMsg", ComErrMsg, false), T("ErrMsg", ErrMsg, false), T("WarnMsg", WarnMsg, false),
      T("HelpB1", HelpB1, true),        T("HelpB2", HelpB2, true),  T("HelpB5", HelpB5, true),
      T("HelpB6", HelpB6, true),        T("HelpB7", HelpB7, true),  T("HelpB10", HelpB10, true),
      T("HelpB11", HelpB11, true),      T("HelpC", HelpC, true),    T("HelpJ4", HelpJ4, true),
      T("HelpP", HelpP, true),
  };
  for (const Table& tbl : tables) {
    for (size_t i = 0; i < tbl.count; ++i) {
      SCOPED_TRACE(std::string(tbl.name) + "[" + std::to_string(i) + "]");
      std::string text = tbl.texts[i];
      size_t cr = text.find('\r');
      EXPECT_TRUE(cr == std::string::npos || text.find('\r', cr + 1) == std::string::npos);
      // Printed directly rather than through Msg, so an entry is tested even if no mode leads to
      // it. Neither the frame nor a fill is expected here, and message ink 0 stands out against
      // background 4.
      Snapshot pic = Drawn([&] { tbl.help ? PrintHelp(tbl.texts[i]) : PrintMsg(tbl.texts[i], 0); },
                           kBackground);
      // Goes over the whole buffer and not just the visible picture, so a text too long for the
      // strip is caught wherever it ends.
      for (int y = 0; y < kBufH; ++y)
        for (int x = 0; x < kBufW; ++x)
          if (!InField(x, y)) {
            ASSERT_EQ(pic.at(x, y), kBackground) << "ink outside the field at " << x << ", " << y;
          }
    }
  }
}

}  // namespace
