// A JSON text composed into a fixed buffer. Writing past the end marks the
// text as cut, and a cut text is never sent.
#pragma once
#include <cstddef>
#include <cstdint>

struct JsonOut {
  char* buf;
  size_t cap;
  size_t len = 0;
  bool cut = false;
  bool plain = false;   // a text of its own, not JSON: nothing escaped
};

void JsonRaw(JsonOut& j, const char* text);
void JsonInt(JsonOut& j, long v);
void JsonMilli(JsonOut& j, int32_t thousandths);   // a number with three decimals
void JsonBool(JsonOut& j, bool v);
// A string from UTF-8 bytes, escaped.
void JsonUtf8(JsonOut& j, const char* text);
// A string from the display's Kamenicky text, converted to UTF-8 and escaped.
// A CR (the strip's line break) becomes a blank, or nothing beside a blank.
void JsonKamenicky(JsonOut& j, const char* text);
// The same text as plain UTF-8, without quotes and escapes, into a text of
// its own (for the Sparkplug metrics); false when it does not fit `cap`.
bool Utf8FromKamenicky(const char* text, char* buf, size_t cap);
// `"name":` with a comma before it unless it opens the object.
void JsonKey(JsonOut& j, const char* name);
// NUL-terminates; false when the text was cut.
bool JsonEnd(JsonOut& j);
