// The display's shared state beside the records.
#include "core/shared.h"

char s[kSBytes];
char t[kTBytes];

int32_t X;
