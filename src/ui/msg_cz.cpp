// The message strip at the bottom of the screens: link state, the data-change
// warning, the controller's error or warning, or a help text for the selected
// parameter. Texts are Kamenicky; a CR breaks a text into two lines.
#include <iterator>

#include "core/records.h"
#include "core/shared.h"
#include "graphics/graphapi.h"
#include "ui/grutil.h"
#include "ui/kamenicky.h"
#include "ui/msg.h"
#include "ui/util.h"

namespace {

// Picks one thing to show in the strip and draws it inside a newly drawn frame. Msg takes the
// first condition that holds, in the order link down, data changed, error, warning, help, so a
// later one stays hidden while an earlier one lasts. Alerts fill the field with colour and go to
// PrintMsg, which centres them; help goes through ModeHelp to PrintHelp, which sets it beside a
// pictogram. Texts come from constant tables or are composed in the shared buffer s, where both
// printing functions also put the first line of a text.
constexpr uint8_t kBlack = 0, kDarkCyan = 6, kCyan = 7, kRed = 9, kMagenta = 11, kYellow = 13;
constexpr char kCR = '\r';

// The strip: an etched frame and the field inside it, left of the buttons.
constexpr uint16_t kFieldL = 10, kFieldR = 260, kMsgMid = 135, kHelpX = 43;
// A single line at 210 sits midway between the two-line positions 205 and 215. Centred text uses
// the middle of the field, (10 + 260) / 2 = 135.
constexpr uint8_t kFieldT = 205, kFieldB = 228, kOneLineY = 210, kUpperY = 205, kLowerY = 215;

// ERROD: 0 nothing, 1..99 an error, 100 + k warning k.
constexpr uint8_t kFirstWarning = 100;
// As msg this asks for no help, which leaves 0 to 254 as rows. It does not silence errors or
// warnings from the controller, which are tested first.
constexpr uint8_t kNoHelp = 255;
constexpr uint8_t kDataChanged = 0x01;   // BITY bit 0

// The program menu always shows the same help; mode 200 carries a warning
// code chosen by the screen in place of a row.
constexpr uint8_t kModeMenu = 3, kModeWarning = 200;

// A screen whose strip shows the help text of its selected row.
struct HelpTable {
  uint8_t mode;
  const char* const* texts;
  // Bounds the row before texts is indexed, because the row comes from the caller and may lie
  // beyond the table.
  uint8_t count;
};

// Taking the array by reference lets N be deduced, so the count follows a table that is resized.
// The cast holds up to 255 entries; 256 would become 0 and hide the whole table.
template <size_t N>
constexpr HelpTable Help(uint8_t mode, const char* const (&texts)[N]) {
  return {mode, texts, static_cast<uint8_t>(N)};
}

}  // namespace

// The link is down.
const char* const ComErrMsg[1] = {
    "Obrazovka není aktualizována"_k,
};

// Entry 0 the data-change warning, entry k error code k.
const char* const ErrMsg[51] = {
    "POZOR, některá data nebo polohy os \rmohou být změněny"_k,
    "ERROR 1: Během pohybu os vypnuto"_k,
    "ERROR 2: Přední poloha \rkuličkového šroubu"_k,
    "ERROR 3: Zadní poloha \rkuličkového šroubu"_k,
    "ERROR 4: Chyba kontrolního součtu \rv paměti EPROM"_k,
    "ERROR 6a: Chyba programu (wdog)"_k,
    "ERROR 6: Chyba programu (zabloudění)"_k,
    "ERROR 7: Chyba kontrolního součtu XRAM"_k,
    "ERROR 6b: Diagnostika zjistila \rchybu funkce"_k,
    "ERROR 6c: Diagnostika zjistila \rchybu funkce"_k,
    ""_k,
    ""_k,
    ""_k,
    ""_k,
    ""_k,
    ""_k,
    ""_k,
    ""_k,
    ""_k,
    ""_k,
    "ERROR 20: Chyba komunikace \rs deskou vstupů/výstupů"_k,
    "ERROR 21: Cyba potenciometrů"_k,
    "ERROR 22: Levá krajní poloha stolu"_k,
    "ERROR 23: Pravá krajní poloha stolu"_k,
    "ERROR 24: čeká na převzetí příkazu"_k,
    "ERROR 25: Servo X vypnuto s chybou"_k,
    "ERROR 26: Servo Z vypnuto s chybou"_k,
    "ERROR 27: Chyba inicializace serv"_k,
    "ERROR 28: Chyba nastavování narážek"_k,
    "ERROR 29: chybný stav stolu (zstav=..)"_k,
    "ERROR 30: Chyba programu \r(nečekané použití podprogramu)"_k,
    "ERROR 31: Chyba programu \r(registová banka1)"_k,
    "ERROR 32: Chyba programu \r(registová banka2)"_k,
    "ERROR 33: Chyba programu \r(registová banka 3)"_k,
    "ERROR 34: Chyba encoderu osy X "_k,
    "ERROR 35: Chyba encoderu osy Z "_k,
    "ERROR 36: Překročení regulační \rodchylky osy X"_k,
    "ERROR 37: Překročení regulační \rodchylky osy Z"_k,
    "ERROR 38: Chyba servo X"_k,
    "ERROR 39: Chyba servo Z"_k,
    "ERROR 40: Chyba servo X"_k,
    "ERROR 41: Chyba servo Z"_k,
    "ERROR 42: Chybná kontrolní suma \rprvní části EEPROM"_k,
    "ERROR 43: Chybná kontrolní suma \rdruhé části EEPROM"_k,
    "ERROR 44:"_k,
    "ERROR 45: Objížďka je příliš malá"_k,
    "ERROR 46: Ztráta polohy úvratí \r(chybná kontrolní suma)"_k,
    "ERROR 47: Chyba EEPROM"_k,
    "ERROR 48: Chyba orovnávání, požadavek\rna automatické nelze akceptovat"_k,
    "ERROR 49: Chyba orovnávání"_k,
    "ERROR 50: Hodnota je mimo\r očekávané hranice."_k,
};

// Entry k warning code 100 + k.
const char* const WarnMsg[24] = {
    "Napájení je vypnuto\rStiskni START a GO"_k,
    "Napájení je vypnuto\rStiskni START a GO"_k,
    "Stiskni START a GO"_k,
    "Stiskni GO"_k,
    "Čekání 1"_k,
    "Čekání 2"_k,
    "Není ve WSP"_k,
    "Mimo narážky stolu"_k,
    "KAC = 1 (Signal konec AC je sepnut)"_k,
    "Program není naprogramován"_k,
    "Špatný postup"_k,
    "Ruční koleč o zamčeno"_k,
    "Kryt zavřen"_k,
    "Špatné heslo"_k,
    "Povolení obrábění vypnuto"_k,
    "Vymenen kotouc?"_k,
    "M74 -> PC"_k,
    "PC -> M74"_k,
    "Uspěsný prenos"_k,
    "Chyba prenosu"_k,
    "Komunikace navázána"_k,
    "Nový program"_k,
    "Probíhá ucení"_k,
    "Nesoulad konfigurací programu\r displeje a systemu"_k,
};

// Help texts by list row of the setting, editing, dressing and parameter screens.
const char* const HelpB1[14] = {
    "FV = Konečný průměr obrobku\r     vztažený k absolutní ose A"_k,
    "X0 = Přídavek na broušení +\r     bezpečnost"_k,
    "X1 = Konec hrubování"_k,
    "X2 = Konec broušení"_k,
    "F1 = Hrubovací rychlost přísuvu"_k,
    "F2 = Brousicí rychlost"_k,
    "F3 = Dobrušovací rychlost"_k,
    "T1 = Vyjiskřování v X1"_k,
    "T2 = Vyjiskřování v X2"_k,
    "T3 = Vyjiskřování v nule"_k,
    "Oz1 = override rychlosti Z\r      do X1 [%]"_k,
    "Oz2 = override rychlosti Z\r      do X2 [%]"_k,
    "Oz3 = override rychlosti Z\r      do nuly [%]"_k,
    "ZOFF = axiální posun \r       0=vyp.  1=zap."_k,
};

// ZOFF in row 15 is a distance in um, while in HelpB1 it is an on/off switch, so the two tables
// cannot share that text. The array size is fixed: dropping a text without lowering the size
// leaves a null pointer at the end, which strccpy would read through.
const char* const HelpB2[17] = {
    "FV = Konečný průměr obrobku\r     vztažený k absolutní ose A"_k,
    "X0 = Přídavek na broušení +\r     bezpečnost"_k,
    "X1 = Konec hrubování"_k,
    "X2 = Konec broušení"_k,
    "RIN = Hrubovací inkrement "_k,
    "MIN = Brousicí inkrement"_k,
    "FIN = Dobrušovací inkrement"_k,
    "FINC = Rychlost provedení inkrementů"_k,
    "DW1 = Počet vyjiskřovacích zdvihů\r      v X1"_k,
    "DW2 = Počet vyjiskřovacích zdvihů\r      v X2"_k,
    "DW3 = Počet vyjiskřovacích zdvihů\r      v nule"_k,
    "UVR = Volba uvrati pro přidávání\r 0= v obou, 1= levá, 2= pravá "_k,
    "Oz1 = override rychlosti Z\r      do X1 [%]"_k,
    "Oz2 = override rychlosti Z\r      do X2 [%]"_k,
    "Oz3 = override rychlosti Z\r      do nuly [%]"_k,
    "ZOFF = axiální posun [um] \r   (vzdálenost od leve uvrate)"_k,
    "Oz4 = override rychlosti Z\r      axiálního broušení [%]"_k,
};

// Rows 2 to 9 repeat the same words for X1 to X8 because ModeHelp indexes directly by row, with no
// mapping in between.
const char* const HelpB5[10] = {
    "FV = Konečný průměr obrobku\r     vztažený k absolutní ose A"_k,
    "X0 = Přídavek na broušení +\r     bezpečnost"_k,
    "X1 = Pozice\r     vztažená k absolutní ose A"_k,
    "X2 = Pozice\r     vztažená k absolutní ose A"_k,
    "X3 = Pozice\r     vztažená k absolutní ose A"_k,
    "X4 = Pozice\r     vztažená k absolutní ose A"_k,
    "X5 = Pozice\r     vztažená k absolutní ose A"_k,
    "X6 = Pozice\r     vztažená k absolutní ose A"_k,
    "X7 = Pozice\r     vztažená k absolutní ose A"_k,
    "X8 = Pozice\r     vztažená k absolutní ose A"_k,
};

const char* const HelpB6[2] = {
    "F = Brousicí rychlost"_k,
    "T = Vyjiskření v nule"_k,
};

const char* const HelpB7[3] = {
    "INCL = Brousicí inkrement vlevo"_k,
    "INCR = Brousicí inkrement vpravo"_k,
    "DW = Počet vyjiskřovacích zdvihů\r     v nule"_k,
};

// The ten group programs take rows 0 to 9 and the two settings follow at 10 and 11, so a text
// inserted among the programs would shift both.
const char* const HelpB10[12] = {
    "Skupinový program 0"_k,
    "Skupinový program 1"_k,
    "Skupinový program 2"_k,
    "Skupinový program 3"_k,
    "Skupinový program 4"_k,
    "Skupinový program 5"_k,
    "Skupinový program 6"_k,
    "Skupinový program 7"_k,
    "Skupinový program 8"_k,
    "Skupinový program 9"_k,
    "TP = velikost objíždky"_k,
    "SPE1 = rychlost přesunu"_k,
};

// PrintHelp starts both lines at the same x, so the spaces after a CR are what indents the second
// line under the description.
const char* const HelpB11[3] = {
    "ABI = Orovnávací inkrement"_k,
    "KAUD = Bezpečnostní vzdálenost pro\r       návrat po orovnání v cyklu"_k,
    "NXD = Počet orovnání"_k,
};

// ModeHelp shows entry 1 in the program menu by a fixed index, so swapping these two changes what
// the menu says.
const char* const HelpC[2] = {
    "SP  obvodova rychlost"_k,
    "SD  prumer brusneeho kotouce"_k,
};

const char* const HelpJ4[1] = {
    "Poloha diamantu se nastaví"_k,
};

// Entry k belongs to P(k + 1): row 0 is P1 and row 58 is P59. Numbers without a description keep
// their entry, since removing one would move each later text up by a row.
const char* const HelpP[59] = {
    "P1 = BAD X"_k,
    "P2 = BAD Z"_k,
    "P3 = Kp X (proporciální složka)"_k,
    "P4 = Kd X (derivační složka)"_k,
    "P5 = offset X"_k,
    "P6 = zrychlovací rampa X"_k,
    "P7 = zpomalovací rampa X"_k,
    "P8 = omezení rychlosti X"_k,
    "P9 = Kp Z (proporciální složka)"_k,
    "P10 = Kd Z (derivační složka)"_k,
    "P11 = offset Z"_k,
    "P12 = zrychlovací rampa Z"_k,
    "P13 = zpomalovací rampa Z"_k,
    "P14 = omezení rychlosti Z"_k,
    "P15 = jazyk"_k,
    "P16 = nula potenciometrů"_k,
    "P17 = milimetry / palce"_k,
    "P18 = měření laserem"_k,
    "P19 = konfigurace přepínače"_k,
    "P20 = min. průměr kotouče"_k,
    "P21 = max. průměr kotouče"_k,
    "P22 = čitatel převodu Z"_k,
    "P23 = jmenovatel převodu Z"_k,
    "P24 = zdvih přísuvu"_k,
    "P25 = prodlevy v úvratích"_k,
    "P26 = "_k,
    "P27 = "_k,
    "P28 = čitatel převodu X"_k,
    "P29 = jmenovatel převodu X"_k,
    "P30 = "_k,
    "P31 = "_k,
    "P32 = broušení pod úhlem"_k,
    "P33 = postupný zápich"_k,
    "P34 = konkáv / konvex"_k,
    "P35 = otáčky kotouče"_k,
    "P36 = "_k,
    "P37 = sériový přenos"_k,
    "P38 = "_k,
    "P39 = podélné vyjiskření"_k,
    "P40 = "_k,
    "P41 = "_k,
    "P42 = "_k,
    "P43 = "_k,
    "P44 = "_k,
    "P45 = "_k,
    "P46 = "_k,
    "P47 = "_k,
    "P48 = typ programu Pgm0"_k,
    "P49 = typ programu Pgm1"_k,
    "P50 = typ programu Pgm2"_k,
    "P51 = typ programu Pgm3"_k,
    "P52 = typ programu Pgm4"_k,
    "P53 = typ programu Pgm5"_k,
    "P54 = typ programu Pgm6"_k,
    "P55 = typ programu Pgm7"_k,
    "P56 = typ programu Pgm8"_k,
    "P57 = typ programu Pgm9"_k,
    "P58 = "_k,
    "P59 = "_k,
};

namespace {

// ModeHelp searches from the front and stops at the first match, so a second entry for the same
// mode would never be reached. Nor would one for mode 3 or 200, which are handled before the
// search.
const HelpTable kHelp[] = {
    Help(16, HelpB1), Help(17, HelpB2),  Help(21, HelpB6),  Help(22, HelpB7),  Help(25, HelpB10),
    Help(26, HelpB11), Help(35, HelpB5), Help(131, HelpJ4), Help(224, HelpP),
};

// Has to run before the text is drawn, as the fill covers the whole field.
void Field(uint8_t color) { FillWin(kFieldL, kFieldT, kFieldR, kFieldB, color); }

// A code without a text of its own shows as the word and the number, composed
// in the shared buffer: "ERROR 57", "WARNING 130".
const char* CodeText(const char* word, uint8_t code) {
  // Three digits and the terminator, enough for the largest code, 255.
  char digits[4];
  b2s(digits, &code, 0);
  // Overwrites s, so the returned text lasts only until s is next written.
  strcpy_(s, word);
  strcat_(s, digits);
  return s;
}

// The table ends at 50, so codes 51 to 99 are composed. Code 0 would fetch the data-change text;
// Msg keeps it out by testing for zero first.
const char* ErrorText(uint8_t code) {
  return code < std::size(ErrMsg) ? ErrMsg[code] : CodeText("ERROR ", code);
}

// Warning code 100 + k has text k; any other code shows itself.
const char* WarningText(uint8_t code) {
  // Code 123 gives k = 23, the last text, while 124 gives 24 and is composed. Below 100 the
  // unsigned subtraction wraps to a huge number, and the lower bound in the condition rejects such
  // codes as well.
  unsigned k = static_cast<unsigned>(code) - kFirstWarning;
  return code >= kFirstWarning && k < std::size(WarnMsg) ? WarnMsg[k] : CodeText("WARNING ", code);
}

void Warning(uint8_t code) {
  Field(kYellow);
  PrintMsg(WarningText(code), kBlack);
}

// The meaning of msg depends on the mode: it is ignored in the menu, a warning code in mode 200
// and a row elsewhere. A mode without a table draws nothing, which leaves the strip as Box left
// it.
void ModeHelp(uint8_t mode, uint8_t msg) {
  if (mode == kModeMenu) {
    PrintHelp(HelpC[1]);
    return;
  }
  // Codes below 100 are accepted here too and show by number, so 42 reads "WARNING 42".
  if (mode == kModeWarning) {
    Warning(msg);
    return;
  }
  for (const HelpTable& h : kHelp)
    if (h.mode == mode) {
      if (msg < h.count) PrintHelp(h.texts[msg]);   // a row beyond the table has no help
      return;
    }
}

}  // namespace

// With the link up, nothing reported and msg at 255, only the frame is drawn.
void Msg(uint8_t mode, uint8_t msg) {
  Box(8, 203, 261, 229);
  // One copy serves both the range tests and the text lookup, so they work on the same code.
  uint8_t code = DATA3.ERROD;
  if (ComErr) {
    Field(kCyan);
    PrintMsg(ComErrMsg[0], kBlack);
  } else if (DATA3.BITY & kDataChanged) {
    Field(kRed);
    PrintMsg(ErrMsg[0], kYellow);
  } else if (code != 0 && code < kFirstWarning) {
    Field(kRed);
    PrintMsg(ErrorText(code), kYellow);
  } else if (code >= kFirstWarning) {
    Warning(code);
  } else if (msg != kNoHelp) {
    // Reached only when the link is up, bit 0 of BITY is clear and ERROD is 0. A warning chosen by
    // the screen through mode 200 therefore yields to the controller's own reports.
    ModeHelp(mode, msg);
  }
}

void PrintMsg(const char* msg, uint8_t color) {
  // For a composed text msg is s itself, and the copy puts each character back onto itself. That
  // works because such texts hold no CR; with one, the terminator written at i would replace it
  // before the test below.
  uint8_t i = strccpy(s, msg, kCR);
  if (msg[i] == kCR) {
    CText(kMsgMid, kUpperY, s, SMALL, color);
    // The second line starts just past the CR: for "AB\rCD" i is 2, s holds "AB" and msg + 3
    // points at "CD".
    CText(kMsgMid, kLowerY, msg + i + 1, SMALL, color);
  } else {
    CText(kMsgMid, kOneLineY, s, SMALL, color);
  }
}

void PrintHelp(const char* help) {
  uint8_t i = strccpy(s, help, kCR);
  // The pictogram: four layers of one picture, each in its own colour.
  Text(12, 207, "\x16\x17", SYMBOL, kBlack);
  // Each call draws in a single colour, hence one call per layer. The order matters where layers
  // overlap, since the later one is drawn over the earlier.
  Text(12, 207, "\x18\x19", SYMBOL, kMagenta);
  // This layer takes two calls because its halves differ in colour; the right half starts 14
  // further on, at x = 26.
  Char(12, 207, 0x1A, SYMBOL, kCyan);
  Char(26, 207, 0x1B, SYMBOL, kDarkCyan);
  Text(12, 207, "\x1C\x1D", SYMBOL, kYellow);
  // A one-line help stands on the upper line.
  Text(kHelpX, kUpperY, s, SMALL, kBlack);
  // The test looks at help, not at s, because s already ends where the CR stood.
  if (help[i] == kCR) Text(kHelpX, kLowerY, help + i + 1, SMALL, kBlack);
}
