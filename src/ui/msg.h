// The message strip: link state, errors, warnings and help texts.
#pragma once
#include <cstdint>

void Msg(uint8_t mode, uint8_t msg);
void PrintMsg(const char* msg, uint8_t color);
void PrintHelp(const char* help);

// The text tables (Kamenicky); each has the number of entries its name says.
extern const char* const ComErrMsg[1];
extern const char* const ErrMsg[51];
extern const char* const WarnMsg[24];
extern const char* const HelpB1[14];
extern const char* const HelpB2[17];
extern const char* const HelpB5[10];
extern const char* const HelpB6[2];
extern const char* const HelpB7[3];
extern const char* const HelpB10[12];
extern const char* const HelpB11[3];
extern const char* const HelpC[2];
extern const char* const HelpJ4[1];
extern const char* const HelpP[59];
